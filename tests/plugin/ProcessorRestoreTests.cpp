// A restored state must sound the same whether the host restores it before or after it prepares
// the plug-in, and a restore while the plug-in plays must reach the engine at the next block.

#include "ProcessorTestSupport.h"
#include "QuillomereAudioProcessor.h"
#include "RestoredStates.h"
#include "formant/FormantChannel.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 256;

// Restores a state blob built from the given values, passing its full size.
void restore(QuillomereAudioProcessor& p, const std::vector<float>& values)
{
    const auto blob = stateOf(values);
    p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
}

// What the engine holds, bit for bit, integers and floats alike.
std::vector<int32_t> engineValues(QuillomereAudioProcessor& p)
{
    std::vector<int32_t> bits;
    for (int i = 0; i < QuillomereAudioProcessor::numParameters; ++i)
        bits.push_back(p.synthChannel->getParameterValue(i).i);
    return bits;
}

bool silent(const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample(ch, i) != 0.0f)
                return false;
    return true;
}

enum class Order
{
    restoreThenPrepare,
    prepareThenRestore,
    noRestore
};

// Snapshots of the engine just before and just after the first block, plus the whole render.
struct Played
{
    std::vector<int32_t> engineBeforeFirstBlock, engineAfterFirstBlock;
    Rendered out;
};

// Renders 100 blocks of the busy phrase. The first block is rendered alone so the engine can be
// read in between, and the rest is then appended.
Played play(const std::vector<float>& values, Order order)
{
    const auto blocks = splitIntoBlocks(busyPhrase(rate), 100, blockSize);
    QuillomereAudioProcessor p;
    if (order == Order::restoreThenPrepare)
        restore(p, values);
    // The prepare always runs; the order only decides whether the restore comes before it or after
    // it.
    p.prepareToPlay(rate, blockSize);
    if (order == Order::prepareThenRestore)
        restore(p, values);

    Played played;
    played.engineBeforeFirstBlock = engineValues(p);
    played.out = renderBlocks(p, {blocks.front()}, blockSize);
    played.engineAfterFirstBlock = engineValues(p);
    const auto rest =
        renderBlocks(p, std::vector<juce::MidiBuffer>(blocks.begin() + 1, blocks.end()), blockSize);
    played.out.left.insert(played.out.left.end(), rest.left.begin(), rest.left.end());
    played.out.right.insert(played.out.right.end(), rest.right.begin(), rest.right.end());
    return played;
}
} // namespace

TEST(ProcessorRestore, AfterPrepareSoundsBitForBitAsBeforePrepare)
{
    using namespace EngineParameter;
    // Values chosen to catch a mapping that differs between a restore before prepare and one
    // after: tiny denormals, a NaN, a value above 1, and -0.
    auto odd = farFromDefaults();
    // A denormal maps to a value of its own only with denormals on, as a prepare maps it.
    odd[volume] = floatOfBits(0x00000400u);
    odd[formantDepth] = floatOfBits(0x00000001u);
    odd[attack] = std::numeric_limits<float>::quiet_NaN();
    odd[formantSharpness] = 4.0f;
    odd[sustain] = -0.0f;

    struct Case
    {
        const char* name;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"far from the defaults", farFromDefaults()},
        {"denormal, NaN and out-of-range values", odd},
        {"the defaults but a quiet volume", defaultsWith(volume, 0.1f)},
    };

    // Default values with no restore: the baseline for what the engine holds after a prepare
    // alone.
    const auto untouched = play(defaultValues(), Order::noRestore);
    for (const auto& c : cases)
    {
        const auto before = play(c.values, Order::restoreThenPrepare);
        const auto after = play(c.values, Order::prepareThenRestore);

        // Before the first block, the engine restored late still holds the plain prepared
        // defaults.
        EXPECT_EQ(after.engineBeforeFirstBlock, untouched.engineBeforeFirstBlock)
            << c.name << ": the restore itself leaves the engine alone";
        // After one block, both orders hold the same values and from then on render the same bits.
        EXPECT_EQ(after.engineAfterFirstBlock, before.engineAfterFirstBlock) << c.name;
        EXPECT_EQ(bitsOfAll(after.out.left), bitsOfAll(before.out.left)) << c.name;
        EXPECT_EQ(bitsOfAll(after.out.right), bitsOfAll(before.out.right)) << c.name;
        EXPECT_NE(before.out.left, untouched.out.left) << c.name << ": the state is heard";
    }
}

TEST(ProcessorRestore, DuringPlaybackTakesEffectAtTheNextBlock)
{
    using namespace EngineParameter;
    // No reverb: with the wet level at 0 the output is the engine's, scaled by the dry level.
    const auto dry = defaultsWith(space, 0.0f);
    // The same values as dry but silent, so the restore's effect shows as the output dropping to
    // zero.
    auto muted = dry;
    muted[volume] = 0.0f;

    // Reference engine: the full far-from-defaults set, handed over by a prepare.
    QuillomereAudioProcessor reference;
    restore(reference, farFromDefaults());
    reference.prepareToPlay(rate, blockSize);

    QuillomereAudioProcessor p;
    restore(p, dry);
    p.prepareToPlay(rate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    const auto playBlock = [&p, &buffer](juce::MidiBuffer midi = {})
    {
        buffer.clear();
        p.processBlock(buffer, midi);
    };

    juce::MidiBuffer chord;
    for (int note : {55, 62, 67})
        chord.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
    playBlock(chord);
    // Eight more blocks, so the chord is well past its onset.
    for (int b = 0; b < 8; ++b)
        playBlock();
    ASSERT_FALSE(silent(buffer)) << "the chord sounds";

    const auto engineBefore = engineValues(p);
    restore(p, muted);
    // The restore only stores values; the engine is unchanged until the next processBlock.
    EXPECT_EQ(engineValues(p), engineBefore) << "nothing reaches the engine before the block";
    playBlock();
    EXPECT_TRUE(silent(buffer)) << "muted from the first sample of the next block";

    // Every restore, not only the first after a prepare.
    restore(p, dry);
    playBlock();
    EXPECT_FALSE(silent(buffer)) << "heard again";

    restore(p, farFromDefaults());
    playBlock();
    // After one block, the restored set matches the engine of a processor that was prepared with
    // it.
    EXPECT_EQ(engineValues(p), engineValues(reference))
        << "the whole set, as a prepare hands it over";
}
