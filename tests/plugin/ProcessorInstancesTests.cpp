#include "ProcessorTestSupport.h"
#include "QuillomereAudioProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace
{
constexpr int blockSize = 256;
constexpr int numBlocks = 120;

// A second performance, unlike busyPhrase: a held chord restruck at other velocities.
std::vector<TimedMessage> chordPhrase(double rate)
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
    double rate;
    std::vector<juce::MidiBuffer> blocks;
    Rendered alone;
};

Rendered renderAlone(const Performance& performance)
{
    QuillomereAudioProcessor p;
    p.prepareToPlay(performance.rate, blockSize);
    return renderBlocks(p, performance.blocks, blockSize);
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

// Two instances in one process, each with its own MIDI and rate: block by block in turn on one
// thread (every draw interleaved with the other's), and each on a thread of its own, as a host
// runs two tracks. Each renders exactly what it renders alone, whether or not their rates agree.
TEST(ProcessorInstances, TwoInstancesRenderWhatEachRendersAlone)
{
    for (const double secondRate : {48000.0, 96000.0})
    {
        Performance first{48000.0, splitIntoBlocks(busyPhrase(48000.0), numBlocks, blockSize), {}};
        Performance second{
            secondRate, splitIntoBlocks(chordPhrase(secondRate), numBlocks, blockSize), {}};
        first.alone = renderAlone(first);
        second.alone = renderAlone(second);
        ASSERT_NE(first.alone.left, second.alone.left) << "the two performances must differ";

        for (const bool onThreads : {false, true})
        {
            QuillomereAudioProcessor a;
            QuillomereAudioProcessor b;
            a.prepareToPlay(first.rate, blockSize);
            b.prepareToPlay(second.rate, blockSize);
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
            const std::string how = std::string(onThreads ? "on two threads" : "in turn") +
                                    ", second at " + std::to_string(secondRate);
            expectSameBits(outA, first.alone, how.c_str());
            expectSameBits(outB, second.alone, how.c_str());
        }
    }
}
