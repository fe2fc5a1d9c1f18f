// The audio callback must never reach the allocator: counts every operator new made on the
// thread while it is inside processBlock.

#include "ProcessorTestSupport.h"
#include "QuillomereAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;

void* allocate(std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(AudioThread, ProcessBlockNeverAllocates)
{
    using namespace testsupport;
    const int blockSize = 128;
    const double rate = 44100.0;

    for (int voiceModeValue : {0, 1, 2})
    {
        QuillomereAudioProcessor p;
        p.parameterValues[9] = 0.5f * static_cast<float>(voiceModeValue);
        p.prepareToPlay(rate, blockSize);

        auto phrase = busyPhrase(rate);
        for (int i = 0; i < 30; ++i) // more notes than voices
            phrase.push_back({200 + 37 * i, juce::MidiMessage::noteOn(1, 40 + i, static_cast<juce::uint8>(90))});
        const auto blocks = splitIntoBlocks(phrase, 200, blockSize);

        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::AudioBuffer<float> mono(1, blockSize);
        juce::AudioBuffer<float> empty(2, 0);
        long total = 0;
        int k = 0;
        for (const auto& block : blocks)
        {
            juce::MidiBuffer midi(block);
            auto& target = (k % 7 == 3) ? mono : ((k % 11 == 5) ? empty : buffer);
            ++k;
            counting = true;
            p.processBlock(target, midi);
            counting = false;
            total += allocations;
            allocations = 0;
        }
        EXPECT_EQ(total, 0) << "voice mode " << voiceModeValue;
    }
}
