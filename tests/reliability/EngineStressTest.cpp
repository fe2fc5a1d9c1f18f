// Ten minutes of 48 kHz playing (half of one, as a sample, under an emulator) from seeded random
// MIDI that keeps more than 24 notes held, with pedal cycles and constant bends: the output stays
// finite and bounded, and once everything is released and has died away, all 24 voices are free
// again.

#include "MidiWorkout.h"

#include "formant/FormantChannel.h"
#include "formant/FormantVoice.h"
#include "lanes/LaneRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
void noLock(int, void*) {}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
#if QUILLOMERE_SAMPLED_TESTS
constexpr int seconds = 30;
#else
constexpr int seconds = 600;
#endif
constexpr int64_t totalSamples = static_cast<int64_t>(seconds * sampleRate);

// At the default settings the loudest single voice anywhere on the keyboard, at full velocity
// and full bend, peaks at about 0.144, so 24 of them peaking together stay under 3.5. This run
// peaks near 0.4; a filter that ran away or an envelope that overshot passes 4 at once.
constexpr float outputBound = 4.0f;

int countList(SynthBase::Voice* head, bool wantFree)
{
    int n = 0;
    for (auto* v = head; v != nullptr && n <= 100; v = v->next)
        n += (v->isFree != 0) == wantFree ? 1 : 100; // a voice in the wrong list spoils the count
    return n;
}
} // namespace

TEST(EngineStress, MinutesOfCrowdedPlayingStayBoundedAndFreeEveryVoice)
{
    {
        FormantChannel channel(&noLock, nullptr, rendererFor(RenderPath::lanes), 1234);
        channel.setSampleRate(sampleRate);
        workout::Lcg rng{20240611u};

        bool held[128] = {};
        int numHeld = 0;
        int fewestHeld = 128;
        float peak = 0.0f;
        int64_t firstBad = -1;
        const auto send = [&](uint8_t s, int d1, int d2, int offset) {
            channel.handleMidiMessage(s, static_cast<uint8_t>(d1), static_cast<uint8_t>(d2), offset,
                                      true);
        };

        const auto render = [&](int64_t& position, int n)
        {
            for (int j = 0; j < n; ++j)
            {
                float frame[2] = {0.0f, 0.0f};
                channel.renderSample(j, frame);
                for (float x : frame)
                {
                    const float m = std::fabs(x);
                    if (!(m <= outputBound) && firstBad < 0)
                        firstBad = position + j; // also catches NaN
                    peak = m > peak ? m : peak;
                }
            }
            position += n;
        };

        int64_t position = 0;
        while (position < totalSamples)
        {
            channel.beginBlock(0, blockSize);
            const int events = 1 + rng.below(4);
            for (int e = 0; e < events; ++e)
            {
                const int offset = rng.below(blockSize);
                const bool wantMore = numHeld < 28 || (numHeld < 40 && rng.below(2) == 0);
                if (wantMore)
                {
                    int note = 24 + rng.below(84);
                    while (held[note])
                        note = 24 + (note - 24 + 1) % 84;
                    held[note] = true;
                    ++numHeld;
                    send(0x90, note, 1 + rng.below(127), offset);
                }
                else
                {
                    int note = rng.below(128);
                    while (!held[note])
                        note = (note + 1) % 128;
                    // Released notes are struck again at once now and then: glides on live voices.
                    if (rng.below(4) == 0)
                        send(0x90, note, 1 + rng.below(127), offset);
                    else
                    {
                        held[note] = false;
                        --numHeld;
                        send(0x80, note, rng.below(128), offset);
                    }
                }
            }
            if (rng.below(2) == 0)
                send(0xE0, rng.below(128), rng.below(128), rng.below(blockSize));
            // About three seconds of pedal every seven.
            const int64_t phase = position % static_cast<int64_t>(7 * sampleRate);
            if (phase < blockSize)
                send(0xB0, 64, 127, rng.below(blockSize));
            else if (phase >= static_cast<int64_t>(3 * sampleRate) &&
                     phase < static_cast<int64_t>(3 * sampleRate) + blockSize)
                send(0xB0, 64, 0, rng.below(blockSize));

            if (position > sampleRate && numHeld < fewestHeld)
                fewestHeld = numHeld;
            render(position, blockSize);
        }
        EXPECT_GT(fewestHeld, FormantChannel::numVoices) << "the run must crowd the voices";
        EXPECT_EQ(firstBad, -1) << "first sample out of bounds or not finite";
        std::printf("peak %.4f over %lld samples\n", static_cast<double>(peak),
                    static_cast<long long>(position));

        // Everything up; the longest release at the default settings is under a second.
        channel.beginBlock(0, blockSize);
        for (int note = 0; note < 128; ++note)
            send(0x80, note, 0, 0);
        send(0xB0, 64, 0, 0);
        render(position, blockSize);
        for (int k = 0; k < static_cast<int>(3 * sampleRate) / blockSize; ++k)
        {
            channel.beginBlock(0, blockSize);
            render(position, blockSize);
        }
        EXPECT_EQ(channel.activeVoices, nullptr);
        EXPECT_EQ(countList(channel.freeVoices, true), FormantChannel::numVoices);
        for (auto* v : channel.voiceForNote)
            EXPECT_EQ(v, nullptr);
    }
}
