#include "DemoPhrase.h"

#include "formant/FormantChannel.h"

namespace
{
// The stored value that selects the poly voice mode.
constexpr float poly = 0.0f;

void note(juce::MidiMessageSequence& s, double on, double off, int number, int velocity)
{
    s.addEvent(juce::MidiMessage::noteOn(1, number, static_cast<juce::uint8>(velocity)), on);
    s.addEvent(juce::MidiMessage::noteOff(1, number, static_cast<juce::uint8>(64)), off);
}

// The wheel value for a bend of `semitones`; the engine bends a full octave at either end.
int wheelFor(double semitones)
{
    return 8192 + static_cast<int>(semitones / 12.0 * 8191.0);
}
} // namespace

Performance demoPhrase()
{
    Performance p;
    auto& s = p.midi;

    // One voice mode for the whole phrase: changing it means preparing the processor again,
    // which would cut the reverb's tail off mid-phrase. Poly, so that the chord is a chord.
    p.settings.push_back({EngineParameter::voiceMode, poly});

    // A line whose notes overlap a little, each on a voice of its own.
    const int line[] = {57, 60, 64, 62, 60, 64, 67, 65, 64};
    double t = 0.1;
    for (int i = 0; i < 9; ++i)
    {
        const double length = i == 8 ? 0.9 : 0.38;
        note(s, t, t + length + 0.06, line[i], 70 + 5 * (i % 4));
        t += length;
    }

    // A chord under the pedal: the keys are let go, the pedal holds it.
    s.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 4.7);
    const int chord[] = {45, 52, 57, 61, 64};
    for (int i = 0; i < 5; ++i)
        note(s, 4.8 + 0.07 * i, 5.4, chord[i], 60 + 8 * i);
    s.addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), 7.4);

    // One note bent up a whole tone and back.
    note(s, 7.8, 10.2, 62, 100);
    for (int k = 0; k <= 20; ++k)
    {
        const double up = 8.3 + 0.03 * k;
        const double down = 9.3 + 0.03 * k;
        s.addEvent(juce::MidiMessage::pitchWheel(1, wheelFor(2.0 * k / 20.0)), up);
        s.addEvent(juce::MidiMessage::pitchWheel(1, wheelFor(2.0 * (20 - k) / 20.0)), down);
    }

    s.sort();
    s.updateMatchedPairs();
    return p;
}
