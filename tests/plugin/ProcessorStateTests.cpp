/*
 * Checks the processor's saved state and what becomes of restored values. A save appends one
 * little-endian float per parameter, raw bits included, to whatever the block already holds. A
 * restore of any size copies what it can, zero-fills the rest and keeps the stored bits untouched.
 * Only prepareToPlay hands values to the engine, pitch bend excepted, clamped to 0..1 and with a
 * NaN replaced by that parameter's default. The last test renders a loud chord under hostile
 * states to check that the output stays finite and bounded.
 */
#include "ProcessorTestSupport.h"
#include "QuillomereAudioProcessor.h"
#include "formant/FormantChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
// Seventeen parameters, so a full state is 68 bytes.
constexpr int numParameters = QuillomereAudioProcessor::numParameters;

std::vector<float> defaults()
{
    return {std::begin(QuillomereAudioProcessor::defaultParameterValues),
            std::end(QuillomereAudioProcessor::defaultParameterValues)};
}

juce::MemoryBlock saved(QuillomereAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Compares bit patterns, so NaNs and -0 compare exactly.
std::vector<uint32_t> storedBits(QuillomereAudioProcessor& p)
{
    std::vector<uint32_t> bits;
    for (const auto& v : p.parameterValues)
        bits.push_back(bitsOf(v.load()));
    return bits;
}

std::vector<float> filled(float v)
{
    return std::vector<float>(numParameters, v);
}

const float quietNaN = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST(ProcessorState, NewInstanceSavesTheDefaultsAsLittleEndianBits)
{
    QuillomereAudioProcessor p;
    const auto block = saved(p);

    // 17 values of 4 bytes each.
    ASSERT_EQ(block.getSize(), 68u);
    EXPECT_EQ(block, stateOf(defaults()));
    // 0.2f, the second value.
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    // 0.2f is 0x3E4CCCCD, stored low byte first at bytes 4 to 7.
    EXPECT_EQ(bytes[4], 0xCD);
    EXPECT_EQ(bytes[5], 0xCC);
    EXPECT_EQ(bytes[6], 0x4C);
    EXPECT_EQ(bytes[7], 0x3E);
}

TEST(ProcessorState, SavingAppendsToWhatTheBlockAlreadyHolds)
{
    QuillomereAudioProcessor p;
    juce::MemoryBlock block;
    block.setSize(10);
    block.fillWith(0xAB);

    p.getStateInformation(block);

    // The 10 bytes already there plus the 68 bytes of the state.
    ASSERT_EQ(block.getSize(), 78u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(static_cast<uint8_t>(block[i]), 0xAB) << "byte " << i;
    // The state itself starts right after the existing bytes.
    EXPECT_EQ(juce::MemoryBlock(block.begin() + 10, 68), stateOf(defaults()));
}

TEST(ProcessorState, RestoresWhateverBlobItIsGiven)
{
    std::vector<float> seventeen;
    for (int i = 0; i < numParameters; ++i)
        seventeen.push_back(0.05f * static_cast<float>(i));

    // Two floats plus two 0xFF bytes make 10 bytes; the half-filled third value must come back as
    // zero, not as partial bits.
    juce::MemoryBlock tenBytes = stateOf({0.75f, 0.25f});
    tenBytes.append("\xFF\xFF", 2);

    juce::MemoryBlock hundredBytes = stateOf(seventeen);
    // A full state followed by 32 more bytes, 100 in all; the extra bytes are ignored.
    hundredBytes.append(stateOf(filled(0.9f)).getData(), 32);

    std::vector<float> oddBits;
    for (uint32_t b : {0x7FC12345u, 0xFFA00001u, 0x80000000u, 0x00000001u, 0x7F800000u, 0xFF800000u,
                       0x7F7FFFFFu, 0xBF800000u})
        oddBits.push_back(floatOfBits(b));
    // Padded to seventeen entries with one repeated bit pattern.
    while (oddBits.size() < numParameters)
        oddBits.push_back(floatOfBits(0x7FFFFFFFu));

    std::vector<float> firstTwoThenZero(numParameters, 0.0f);
    firstTwoThenZero[0] = 0.75f;
    firstTwoThenZero[1] = 0.25f;

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        int size;
        std::vector<float> expected;
    };
    // Short blobs leave the missing values at zero, long ones are cut at 68 bytes, and a zero or
    // negative size clears every value.
    const std::vector<Case> cases = {
        {"exact size", stateOf(seventeen), 68, seventeen},
        {"ten bytes: two values, the cut third and the rest are zero", tenBytes, 10,
         firstTwoThenZero},
        {"a hundred bytes: the first 68 count", hundredBytes, 100, seventeen},
        {"NaN payloads, -0, denormals and infinities as they are", stateOf(oddBits), 68, oddBits},
        {"empty", {}, 0, filled(0.0f)},
        {"negative size counts as empty", stateOf(seventeen), -5, filled(0.0f)},
    };

    for (const auto& c : cases)
    {
        QuillomereAudioProcessor p;
        p.setStateInformation(c.blob.getData(), c.size);
        EXPECT_EQ(storedBits(p), bitsOfAll(c.expected)) << c.name;
        // Saving gives back the restored bits unchanged.
        EXPECT_EQ(saved(p), stateOf(c.expected)) << c.name;
    }
}

TEST(ProcessorState, PrepareHandsTheEngineTheProcessorDefaults)
{
    QuillomereAudioProcessor p;
    // A reference to the engine inside the processor, read both before and after prepare.
    FormantChannel& engine = *p.synthChannel;

    // Construction pushes nothing: the engine still has its own defaults.
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ(engine.getParameter(i), FormantChannel::parameterDefaults[i]) << "index " << i;
    // The engine starts in poly; the processor's defaults switch it to mono legato at prepare.
    EXPECT_EQ(engine.getVoiceMode(), static_cast<int>(VoiceMode::poly));

    p.prepareToPlay(44100.0, 512);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ(engine.getParameter(i), QuillomereAudioProcessor::defaultParameterValues[i])
            << "index " << i;
    EXPECT_EQ(engine.getVoiceMode(), static_cast<int>(VoiceMode::monoLegato));
}

TEST(ProcessorState, PrepareNeverPushesThePitchBend)
{
    QuillomereAudioProcessor p;
    auto values = defaults();
    values[EngineParameter::pitchBend] = 0.9f;
    const auto blob = stateOf(values);
    p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));

    // Pitch bend is stored, but prepare leaves the engine at its own default.
    p.prepareToPlay(44100.0, 512);

    EXPECT_EQ(p.synthChannel->getParameter(EngineParameter::pitchBend),
              FormantChannel::parameterDefaults[EngineParameter::pitchBend]);
    EXPECT_EQ(p.parameterValues[EngineParameter::pitchBend].load(), 0.9f);
}

// Restored values outside 0..1 are kept as they are, but the engine and the reverb only ever
// see them clamped, and a NaN as that parameter's default.
TEST(ProcessorState, OutOfRangeValuesReachTheEngineClamped)
{
    struct Case
    {
        int index;
        float stored;
        float seenByEngine;
    };
    using namespace EngineParameter;
    const float* defaultValue = QuillomereAudioProcessor::defaultParameterValues;
    // A NaN of any sign or payload maps to the default, infinities and huge values clamp to the
    // nearer end, -0 reads as 0, and 0.3 passes through unchanged.
    const Case cases[] = {
        {voiceMode, quietNaN, defaultValue[voiceMode]},
        {voiceMode, floatOfBits(0xFFC00001u), defaultValue[voiceMode]},
        {volume, 7.0f, 1.0f},
        {attack, -3.0f, 0.0f},
        {formantSharpness, infinity, 1.0f},
        {formantDepth, -infinity, 0.0f},
        {bendRange, 1e30f, 1.0f},
        {release, -0.0f, 0.0f},
        {sustain, 0.3f, 0.3f},
        {space, quietNaN, defaultValue[space]},
    };

    for (const auto& c : cases)
    {
        QuillomereAudioProcessor p;
        auto values = defaults();
        values[static_cast<size_t>(c.index)] = c.stored;
        const auto blob = stateOf(values);
        p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));

        p.prepareToPlay(44100.0, 512);

        EXPECT_EQ(p.synthChannel->getParameter(c.index), c.seenByEngine)
            << "index " << c.index << " stored " << c.stored;
        // Clamping only affects what the engine sees; the saved blob equals the restored one.
        EXPECT_EQ(saved(p), blob) << "the stored bits stay as restored";
    }
}

TEST(ProcessorState, NoRestoredStateMakesTheOutputRunAway)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 256;
    // Seven notes at full velocity, from key 36 up to 127, are bent fully up at sample 3000 and
    // fully down at 9000, then released at 20000. The 120 blocks of 256 samples cover 30720
    // samples.
    std::vector<TimedMessage> chord;
    for (int note : {36, 60, 64, 67, 71, 96, 127})
        chord.push_back({10, juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(127))});
    chord.push_back({3000, juce::MidiMessage::pitchWheel(1, 16383)});
    chord.push_back({9000, juce::MidiMessage::pitchWheel(1, 0)});
    for (int note : {36, 60, 64, 67, 71, 96, 127})
        chord.push_back({20000, juce::MidiMessage::noteOff(1, note, static_cast<juce::uint8>(0))});
    const auto blocks = splitIntoBlocks(chord, 120, blockSize);

    std::vector<float> mixed;
    // Every third value is a NaN, the next minus infinity and the next 3.5, so every value is out
    // of range.
    for (int i = 0; i < numParameters; ++i)
        mixed.push_back(i % 3 == 0 ? quietNaN : (i % 3 == 1 ? -infinity : 3.5f));

    struct Case
    {
        const char* name;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"quiet NaN", filled(quietNaN)},
        {"NaN with a payload", filled(floatOfBits(0x7F812345u))},
        {"negative NaN", filled(floatOfBits(0xFFC00000u))},
        {"plus infinity", filled(infinity)},
        {"minus infinity", filled(-infinity)},
        {"huge", filled(1e30f)},
        {"hugely negative", filled(-1e30f)},
        {"just above one", filled(1.0000001f)},
        {"all zero", filled(0.0f)},
        {"all one", filled(1.0f)},
        {"mixed", mixed},
    };

    const auto render = [&blocks](const std::vector<float>& values)
    {
        QuillomereAudioProcessor p;
        const auto blob = stateOf(values);
        p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        p.prepareToPlay(rate, blockSize);
        return renderBlocks(p, blocks, blockSize);
    };

    for (const auto& c : cases)
    {
        // The same state as the processor would use it, mapped through usableParameterValue.
        std::vector<float> clamped;
        for (size_t i = 0; i < c.values.size(); ++i)
            clamped.push_back(
                QuillomereAudioProcessor::usableParameterValue(static_cast<int>(i), c.values[i]));
        const auto out = render(c.values);

        // No NaN or infinity anywhere in the output.
        EXPECT_TRUE(out.allFinite()) << c.name;
        // Seven loud notes with every setting at an end of its range stay near 7.
        EXPECT_LT(out.peak(), 16.0f) << c.name;
        // Only the left channel is compared with the render of the clamped state.
        EXPECT_EQ(out.left, render(clamped).left) << c.name << ": plays as its clamped twin";
    }
}
