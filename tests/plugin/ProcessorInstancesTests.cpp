#include "ProcessorTestSupport.h"
#include "QuillomereAudioProcessor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int numBlocks = 120;

// A second performance, unlike busyPhrase: a held chord restruck at other velocities.
std::vector<TimedMessage> chordPhrase()
{
    std::vector<TimedMessage> phrase;
    for (int n = 0; n < 6; ++n)
        phrase.push_back({11 * n, juce::MidiMessage::noteOn(
                                      1, 48 + 5 * n, static_cast<juce::uint8>(40 + 13 * n))});
    for (int n = 0; n < 6; ++n)
        phrase.push_back(
            {static_cast<int>(0.3 * rate) + 17 * n,
             juce::MidiMessage::noteOn(1, 48 + 5 * n, static_cast<juce::uint8>(120 - 9 * n))});
    return phrase;
}

struct Performance
{
    std::vector<juce::MidiBuffer> blocks;
    Rendered alone;
};

Rendered renderAlone(const std::vector<juce::MidiBuffer>& blocks)
{
    QuillomereAudioProcessor p;
    p.prepareToPlay(rate, blockSize);
    return renderBlocks(p, blocks, blockSize);
}

// Plays one block through `p` and appends its output to `out`.
void playBlock(QuillomereAudioProcessor& p, const juce::MidiBuffer& block, Rendered& out)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi(block);
    p.processBlock(buffer, midi);
    out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
    out.right.insert(out.right.end(), buffer.getReadPointer(1),
                     buffer.getReadPointer(1) + blockSize);
}

void expectSameBits(const Rendered& actual, const Rendered& expected, const char* what)
{
    ASSERT_EQ(actual.left.size(), expected.left.size()) << what;
    for (size_t i = 0; i < expected.left.size(); ++i)
    {
        ASSERT_EQ(bitsOf(actual.left[i]), bitsOf(expected.left[i])) << what << ", left " << i;
        ASSERT_EQ(bitsOf(actual.right[i]), bitsOf(expected.right[i])) << what << ", right " << i;
    }
}
} // namespace

// Two instances in one process, prepared at the same rate, each play their own MIDI: block by
// block in turn on one thread (every draw interleaved with the other's), and each on a thread of
// its own, as a host runs two tracks. Each renders exactly what it renders alone.
TEST(ProcessorInstances, TwoInstancesRenderWhatEachRendersAlone)
{
    Performance first{splitIntoBlocks(busyPhrase(rate), numBlocks, blockSize), {}};
    Performance second{splitIntoBlocks(chordPhrase(), numBlocks, blockSize), {}};
    first.alone = renderAlone(first.blocks);
    second.alone = renderAlone(second.blocks);
    ASSERT_NE(first.alone.left, second.alone.left) << "the two performances must differ";

    for (const bool onThreads : {false, true})
    {
        QuillomereAudioProcessor a;
        QuillomereAudioProcessor b;
        a.prepareToPlay(rate, blockSize);
        b.prepareToPlay(rate, blockSize);
        Rendered outA, outB;
        if (onThreads)
        {
            std::thread ta([&] { outA = renderBlocks(a, first.blocks, blockSize); });
            std::thread tb([&] { outB = renderBlocks(b, second.blocks, blockSize); });
            ta.join();
            tb.join();
        }
        else
        {
            for (int i = 0; i < numBlocks; ++i)
            {
                playBlock(a, first.blocks[static_cast<size_t>(i)], outA);
                playBlock(b, second.blocks[static_cast<size_t>(i)], outB);
            }
        }
        const char* how = onThreads ? "on two threads" : "in turn";
        expectSameBits(outA, first.alone, how);
        expectSameBits(outB, second.alone, how);
    }
}
