// Loads the built VST3 and LV2 bundles through JUCE's hosting layer and holds them to the
// processor compiled into this test: the same MIDI and the same random sequence must give
// the same samples, and a state must travel through each format unchanged.
//
// Every instance, hosted or compiled in, draws from its own generator with the default seed,
// so the same MIDI gives the same samples whatever else the process runs.

#include "ProcessorTestSupport.h"
#include "QuillomereAudioProcessor.h"
#include "RestoredStates.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

using namespace testsupport;

namespace
{
enum class Format
{
    vst3,
    lv2
};

struct Setting
{
    Format format;
    double sampleRate;
    int blockSize;
};

void PrintTo(const Setting& s, std::ostream* os)
{
    *os << (s.format == Format::vst3 ? "VST3" : "LV2") << " at " << s.sampleRate
        << " Hz in blocks of " << s.blockSize;
}

std::string describe(const ::testing::TestParamInfo<Setting>& info)
{
    return std::string(info.param.format == Format::vst3 ? "Vst3" : "Lv2") + "_" +
           std::to_string(static_cast<int>(info.param.sampleRate)) + "Hz_" +
           std::to_string(info.param.blockSize);
}

class Host
{
public:
    explicit Host(Format f) : format(f)
    {
        if (format == Format::vst3)
        {
            pluginFormat = std::make_unique<juce::VST3PluginFormat>();
            pluginFormat->findAllTypesForFile(types, QUILLOMERE_VST3_BUNDLE);
        }
        else
        {
            pluginFormat = std::make_unique<juce::LV2PluginFormat>();
            const auto bundleDir = juce::File(QUILLOMERE_LV2_BUNDLE).getParentDirectory();
            pluginFormat->searchPathsForPlugins(juce::FileSearchPath(bundleDir.getFullPathName()),
                                                false, false);
            pluginFormat->findAllTypesForFile(types, QUILLOMERE_LV2_URI);
        }
    }

    bool found() const { return types.size() == 1; }
    const juce::PluginDescription& description() const { return *types[0]; }

    std::unique_ptr<juce::AudioPluginInstance> create(double sampleRate, int blockSize)
    {
        juce::String error;
        auto instance =
            pluginFormat->createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
        EXPECT_TRUE(error.isEmpty()) << error;
        return instance;
    }

    // Our own 68 bytes inside a state the host layer produced.
    juce::MemoryBlock ourState(const juce::MemoryBlock& hostState) const
    {
        juce::MemoryBlock ours;
        if (format == Format::vst3)
        {
            ours = componentState(hostState);
            if (ours.getSize() > QuillomereAudioProcessor::stateSizeInBytes)
                ours.setSize(QuillomereAudioProcessor::stateSizeInBytes);
        }
        else
        {
            ours.fromBase64Encoding(lv2StateString(hostState));
        }
        return ours;
    }

    // The host's state with our bytes swapped for others.
    juce::MemoryBlock withOurState(const juce::MemoryBlock& hostState,
                                   const juce::MemoryBlock& ours) const
    {
        if (format == Format::vst3)
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary(
                hostState.getData(), static_cast<int>(hostState.getSize()));
            auto component = componentState(hostState);
            juce::MemoryBlock replaced(ours);
            replaced.append(component.begin() + QuillomereAudioProcessor::stateSizeInBytes,
                            component.getSize() - QuillomereAudioProcessor::stateSizeInBytes);
            auto* element = xml->getChildByName("IComponent");
            element->deleteAllTextElements();
            element->addTextElement(replaced.toBase64Encoding());
            juce::MemoryBlock result;
            juce::AudioProcessor::copyXmlToBinary(*xml, result);
            return result;
        }

        const auto text = hostState.toString();
        const auto replaced = text.replace(lv2StateString(hostState), ours.toBase64Encoding());
        return juce::MemoryBlock(replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    }

private:
    static juce::MemoryBlock componentState(const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;
        auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(),
                                                          static_cast<int>(hostState.getSize()));
        if (xml != nullptr)
            if (auto* element = xml->getChildByName("IComponent"))
                component.fromBase64Encoding(element->getAllSubText());
        return component;
    }

    // JUCE's LV2 wrapper keeps the state as one base64 string property in the Turtle.
    static juce::String lv2StateString(const juce::MemoryBlock& hostState)
    {
        const auto text = hostState.toString();
        const auto afterKey = text.fromFirstOccurrenceOf(":StateString>", false, false);
        return afterKey.fromFirstOccurrenceOf("\"", false, false)
            .upToFirstOccurrenceOf("\"", false, false);
    }

    Format format;
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    juce::OwnedArray<juce::PluginDescription> types;
};

std::vector<float> unusualValues()
{
    std::vector<float> v(std::begin(QuillomereAudioProcessor::defaultParameterValues),
                         std::end(QuillomereAudioProcessor::defaultParameterValues));
    v[EngineParameter::attack] = 0.9f;                      // slow
    v[EngineParameter::sustain] = -0.0f;                    // none, kept as -0
    v[EngineParameter::voicing] = floatOfBits(0x7FC0ABCDu); // NaN with a payload: the default
    v[EngineParameter::voiceMode] = 0.0f;                   // poly
    v[EngineParameter::formantSharpness] = 3.0f;            // beyond its range
    v[EngineParameter::space] = 0.7f;                       // more
    return v;
}

// What each wrapper makes of the host's calls, as far as it shows in the sound:
// - JUCE's VST3 hosting sends controllers and the pitch wheel as parameter changes, which
//   reach the plug-in at the start of their block;
// - JUCE's LV2 wrapper prepares the processor when it is instantiated, before the host
//   restores a state, and LV2 has no later prepare: a restored state reaches the engine at the
//   next block.
struct Delivery
{
    bool controllersAtBlockStart;
    bool stateAfterPrepare;
};

Delivery deliveryOf(Format format)
{
    return format == Format::vst3 ? Delivery{true, false} : Delivery{false, true};
}

std::vector<juce::MidiBuffer> asDelivered(const std::vector<juce::MidiBuffer>& blocks, Delivery d)
{
    if (!d.controllersAtBlockStart)
        return blocks;
    std::vector<juce::MidiBuffer> moved;
    for (const auto& block : blocks)
    {
        juce::MidiBuffer m;
        for (const auto event : block)
        {
            const auto message = event.getMessage();
            const bool mapped = message.isController() || message.isPitchWheel();
            m.addEvent(message, mapped ? 0 : event.samplePosition);
        }
        moved.push_back(m);
    }
    return moved;
}

void restore(juce::AudioProcessor& p, const juce::MemoryBlock& state)
{
    p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

// The processor compiled into this test, driven the way the format's wrapper drives it; the
// state, if any, is restored in the wrapper's order unless the caller names one.
Rendered renderInProcess(const Setting& s, const std::vector<juce::MidiBuffer>& blocks,
                         const juce::MemoryBlock* state, std::optional<bool> stateAfterPrepare = {})
{
    const auto delivery = deliveryOf(s.format);
    const bool after = stateAfterPrepare.value_or(delivery.stateAfterPrepare);
    QuillomereAudioProcessor local;
    if (state != nullptr && !after)
        restore(local, *state);
    local.prepareToPlay(s.sampleRate, s.blockSize);
    if (state != nullptr && after)
        restore(local, *state);
    return renderBlocks(local, asDelivered(blocks, delivery), s.blockSize);
}

// The same, with the state restored between two blocks, after `blocksBefore` of them.
Rendered renderInProcessRestoringAt(const Setting& s, const std::vector<juce::MidiBuffer>& blocks,
                                    const juce::MemoryBlock& state, std::ptrdiff_t blocksBefore)
{
    const auto delivered = asDelivered(blocks, deliveryOf(s.format));
    QuillomereAudioProcessor local;
    local.prepareToPlay(s.sampleRate, s.blockSize);
    auto out =
        renderBlocks(local, {delivered.begin(), delivered.begin() + blocksBefore}, s.blockSize);
    restore(local, state);
    const auto rest =
        renderBlocks(local, {delivered.begin() + blocksBefore, delivered.end()}, s.blockSize);
    out.left.insert(out.left.end(), rest.left.begin(), rest.left.end());
    out.right.insert(out.right.end(), rest.right.begin(), rest.right.end());
    return out;
}

Rendered renderHosted(juce::AudioPluginInstance& instance, const Setting& s,
                      const std::vector<juce::MidiBuffer>& blocks)
{
    instance.enableAllBuses();
    instance.prepareToPlay(s.sampleRate, s.blockSize);
    auto out = renderBlocks(instance, blocks, s.blockSize);
    instance.releaseResources();
    return out;
}

double rmsDb(const Rendered& r)
{
    double sum = 0.0;
    for (const auto* ch : {&r.left, &r.right})
        for (float x : *ch)
            sum += static_cast<double>(x) * static_cast<double>(x);
    return 10.0 * std::log10(sum / static_cast<double>(r.left.size() + r.right.size()));
}

std::vector<juce::MidiBuffer> phraseFor(const Setting& s)
{
    const int numBlocks = static_cast<int>(0.8 * s.sampleRate) / s.blockSize;
    return splitIntoBlocks(busyPhrase(s.sampleRate), numBlocks, s.blockSize);
}

size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (testsupport::bitsOf(a[i]) != testsupport::bitsOf(b[i]))
            return i;
    return a.size() == b.size() ? std::numeric_limits<size_t>::max() : std::min(a.size(), b.size());
}

class HostedPlugin : public ::testing::TestWithParam<Setting>
{
};
} // namespace

TEST_P(HostedPlugin, IsFoundAndDescribedAsAnInstrument)
{
    Host host(GetParam().format);
    ASSERT_TRUE(host.found());
    const auto& d = host.description();
    EXPECT_EQ(d.name, "Quillomere");
    EXPECT_TRUE(d.isInstrument);
    EXPECT_EQ(d.numInputChannels, 0);
    EXPECT_EQ(d.numOutputChannels, 2);
    EXPECT_EQ(d.manufacturerName, "Quillomere Audio");
    if (GetParam().format == Format::vst3)
    {
        EXPECT_EQ(d.version, "1.0.1");
    }
}

TEST_P(HostedPlugin, PlaysSampleForSampleLikeTheProcessorInProcess)
{
    const auto s = GetParam();
    Host host(s.format);
    ASSERT_TRUE(host.found());
    const auto blocks = phraseFor(s);

    const auto expected = renderInProcess(s, blocks, nullptr);
    auto instance = host.create(s.sampleRate, s.blockSize);
    ASSERT_NE(instance, nullptr);
    const auto actual = renderHosted(*instance, s, blocks);

    EXPECT_TRUE(actual.allFinite());
    EXPECT_GT(actual.peak(), 0.01f) << "the phrase is heard";
    EXPECT_EQ(firstDifference(actual.left, expected.left), std::numeric_limits<size_t>::max());
    EXPECT_EQ(firstDifference(actual.right, expected.right), std::numeric_limits<size_t>::max());
}

TEST_P(HostedPlugin, StateTravelsThroughTheHostBitForBit)
{
    const auto s = GetParam();
    Host host(s.format);
    ASSERT_TRUE(host.found());

    juce::MemoryBlock defaultState;
    {
        auto first = host.create(s.sampleRate, s.blockSize);
        ASSERT_NE(first, nullptr);
        first->getStateInformation(defaultState);
    }
    const auto defaults = stateOf({std::begin(QuillomereAudioProcessor::defaultParameterValues),
                                   std::end(QuillomereAudioProcessor::defaultParameterValues)});
    EXPECT_EQ(host.ourState(defaultState), defaults);

    const auto custom = stateOf(unusualValues());
    const auto customHostState = host.withOurState(defaultState, custom);

    auto instance = host.create(s.sampleRate, s.blockSize);
    ASSERT_NE(instance, nullptr);
    instance->setStateInformation(customHostState.getData(),
                                  static_cast<int>(customHostState.getSize()));
    juce::MemoryBlock saved;
    instance->getStateInformation(saved);
    EXPECT_EQ(host.ourState(saved), custom);

    // Restored through the host, it plays exactly as the same state restored in process.
    const auto blocks = phraseFor(s);
    const auto actual = renderHosted(*instance, s, blocks);
    instance.reset();
    const auto expected = renderInProcess(s, blocks, &custom);
    const auto untouched = renderInProcess(s, blocks, nullptr);

    EXPECT_TRUE(actual.allFinite());
    EXPECT_NE(expected.left, untouched.left) << "the state changes the sound";
    EXPECT_EQ(firstDifference(actual.left, expected.left), std::numeric_limits<size_t>::max());
    EXPECT_EQ(firstDifference(actual.right, expected.right), std::numeric_limits<size_t>::max());
}

// A host may restore a state before or after it prepares the plug-in (an LV2 host always
// restores after, since the wrapper prepares on instantiation); either way it sounds as the
// state restored before prepare in process.
TEST_P(HostedPlugin, RestoredStateSoundsTheSameBeforeOrAfterPrepare)
{
    const auto s = GetParam();
    Host host(s.format);
    ASSERT_TRUE(host.found());
    const auto blocks = phraseFor(s);
    const auto far = stateOf(farFromDefaults());

    juce::MemoryBlock hostState;
    host.create(s.sampleRate, s.blockSize)->getStateInformation(hostState);
    hostState = host.withOurState(hostState, far);

    const auto expected = renderInProcess(s, blocks, &far, false);
    EXPECT_NE(expected.left, renderInProcess(s, blocks, nullptr).left) << "the state is heard";
    EXPECT_EQ(renderInProcess(s, blocks, &far, true).left, expected.left);

    for (const bool afterPrepare : {false, true})
    {
        SCOPED_TRACE(afterPrepare ? "restored after prepare" : "restored before prepare");
        auto instance = host.create(s.sampleRate, s.blockSize);
        ASSERT_NE(instance, nullptr);
        instance->enableAllBuses();
        if (afterPrepare)
            instance->prepareToPlay(s.sampleRate, s.blockSize);
        restore(*instance, hostState);
        if (!afterPrepare)
            instance->prepareToPlay(s.sampleRate, s.blockSize);
        const auto actual = renderBlocks(*instance, blocks, s.blockSize);
        instance->releaseResources();
        instance.reset();

        EXPECT_EQ(firstDifference(actual.left, expected.left), std::numeric_limits<size_t>::max());
        EXPECT_EQ(firstDifference(actual.right, expected.right),
                  std::numeric_limits<size_t>::max());
    }
}

TEST_P(HostedPlugin, RestoreDuringPlaybackTakesEffectAtTheNextBlock)
{
    const auto s = GetParam();
    Host host(s.format);
    ASSERT_TRUE(host.found());
    const auto blocks = phraseFor(s);
    // The reverb follows every block anyway; only the engine's values tell.
    auto values = farFromDefaults();
    values[EngineParameter::space] =
        QuillomereAudioProcessor::defaultParameterValues[EngineParameter::space];
    const auto far = stateOf(values);
    // Halfway through the phrase, while two notes sound.
    const auto blocksBefore = static_cast<std::ptrdiff_t>(blocks.size() / 2);
    const auto restoredFrom = static_cast<size_t>(blocksBefore) * static_cast<size_t>(s.blockSize);

    juce::MemoryBlock hostState;
    auto instance = host.create(s.sampleRate, s.blockSize);
    ASSERT_NE(instance, nullptr);
    instance->getStateInformation(hostState);
    hostState = host.withOurState(hostState, far);
    instance->enableAllBuses();
    instance->prepareToPlay(s.sampleRate, s.blockSize);
    auto actual =
        renderBlocks(*instance, {blocks.begin(), blocks.begin() + blocksBefore}, s.blockSize);
    restore(*instance, hostState);
    const auto rest =
        renderBlocks(*instance, {blocks.begin() + blocksBefore, blocks.end()}, s.blockSize);
    actual.left.insert(actual.left.end(), rest.left.begin(), rest.left.end());
    instance->releaseResources();
    instance.reset();

    const auto expected = renderInProcessRestoringAt(s, blocks, far, blocksBefore);
    const auto untouched = renderInProcess(s, blocks, nullptr);
    const auto firstChange = firstDifference(expected.left, untouched.left);
    EXPECT_GE(firstChange, restoredFrom) << "nothing changes before the restore";
    EXPECT_LT(firstChange, restoredFrom + static_cast<size_t>(s.blockSize))
        << "the next block sounds the restored state";
    EXPECT_EQ(firstDifference(actual.left, expected.left), std::numeric_limits<size_t>::max());
}

// A saved state with a volume of 0.1, everything else the defaults, restored as the format's
// host restores it, is heard at least 6 dB below the defaults.
TEST_P(HostedPlugin, RestoredQuietVolumeIsHeardQuieter)
{
    const auto s = GetParam();
    Host host(s.format);
    ASSERT_TRUE(host.found());
    const auto blocks = phraseFor(s);
    const auto quiet = stateOf(defaultsWith(EngineParameter::volume, 0.1f));

    juce::MemoryBlock hostState;
    host.create(s.sampleRate, s.blockSize)->getStateInformation(hostState);
    hostState = host.withOurState(hostState, quiet);

    double levels[2] = {};
    for (const bool restored : {false, true})
    {
        auto instance = host.create(s.sampleRate, s.blockSize);
        ASSERT_NE(instance, nullptr);
        if (restored)
            restore(*instance, hostState);
        levels[restored ? 1 : 0] = rmsDb(renderHosted(*instance, s, blocks));
    }

    RecordProperty("defaultsRmsDb", juce::String(levels[0], 2).toStdString());
    RecordProperty("quietRmsDb", juce::String(levels[1], 2).toStdString());
    EXPECT_LE(levels[1], levels[0] - 6.0)
        << "defaults " << levels[0] << " dBFS, volume 0.1 " << levels[1] << " dBFS";
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedPlugin,
                         ::testing::Values(Setting{Format::vst3, 44100.0, 512},
                                           Setting{Format::vst3, 48000.0, 100},
                                           Setting{Format::lv2, 44100.0, 512},
                                           Setting{Format::lv2, 48000.0, 100}),
                         describe);

int main(int argc, char** argv)
{
    // VST3 hosting wants a message thread; this one is it.
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
