// Loads the built VST3 and LV2 bundles through JUCE's hosting layer and holds them to the
// processor compiled into this test: the same MIDI and the same random sequence must give
// the same samples, and a state must travel through each format unchanged.
//
// Every instance, hosted or compiled in, draws from its own generator with the default seed,
// so the same MIDI gives the same samples whatever else the process runs.

#include "ProcessorTestSupport.h"
#include "QuillomereAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>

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
//   restores a state, and LV2 has no later prepare: a restored state is stored but only the
//   reverb's wet level follows it. (Reported: a restored state should reach the engine.)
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

// The processor compiled into this test, driven the way the format's wrapper drives it.
Rendered renderInProcess(const Setting& s, const std::vector<juce::MidiBuffer>& blocks,
                         const juce::MemoryBlock* state)
{
    const auto delivery = deliveryOf(s.format);
    const auto restore = [state](QuillomereAudioProcessor& p)
    {
        if (state != nullptr)
            p.setStateInformation(state->getData(), static_cast<int>(state->getSize()));
    };
    QuillomereAudioProcessor local;
    if (!delivery.stateAfterPrepare)
        restore(local);
    local.prepareToPlay(s.sampleRate, s.blockSize);
    if (delivery.stateAfterPrepare)
        restore(local);
    return renderBlocks(local, asDelivered(blocks, delivery), s.blockSize);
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
