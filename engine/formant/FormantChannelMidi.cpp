/*
 * Host-facing note, bend and controller calls, each turned into a SynthEvent that is queued under
 * the lock hook; the handlers act when the event is processed. Note events carry the note's
 * frequency and the velocity.
 */
#include "formant/FormantChannel.h"

#include "formant/SharedTables.h"

void FormantChannel::noteOn(int, int note, float velocity, int sampleOffset, bool alreadyLocked)
{
    // Velocity shortens the attack: 0.005 + 0.06 × (1 − velocity), so velocity 1 gives 5 ms and
    // velocity 0 gives 65 ms. The value is written at call time, so a voice started later from the
    // queue reads whichever note-on wrote last.
    const float oneMinusVelocity = 1.0f - velocity;
    envelopeSettings.attack = static_cast<float>(static_cast<double>(oneMinusVelocity) * 0.06 +
                                                 static_cast<double>(0.005f));
    queueEvent(alreadyLocked,
               SynthEvent{static_cast<int32_t>(SynthEventType::noteOn), sampleOffset, note,
                          noteFrequencies[note], static_cast<double>(velocity)});
}

void FormantChannel::noteOff(int, int note, float velocity, int sampleOffset, bool alreadyLocked)
{
    queueEvent(alreadyLocked,
               SynthEvent{static_cast<int32_t>(SynthEventType::noteOff), sampleOffset, note,
                          noteFrequencies[note], static_cast<double>(velocity)});
}

void FormantChannel::pitchBend(int, float value, int sampleOffset, bool alreadyLocked)
{
    queueEvent(alreadyLocked, SynthEvent{static_cast<int32_t>(SynthEventType::pitchBend),
                                         sampleOffset, 0, static_cast<double>(value), 0.0});
}

// Only controller 64 is queued; every other controller is dropped.
void FormantChannel::controllerChange(int, int controller, float value, int sampleOffset, bool)
{
    // The pedal always goes through the lock hook, whatever the caller holds.
    if (controller == 64)
        queueEvent(SynthEvent{static_cast<int32_t>(SynthEventType::sustainPedal), sampleOffset, 0,
                              static_cast<double>(value), 0.0});
}
