/*
 * Decodes a three-byte MIDI message by its status nibble into the channel's note, controller and
 * pitch-bend calls, passing on the MIDI channel from the low nibble.
 */
#include "base/SynthBase.h"

namespace SynthBase
{

void Channel::handleMidiMessage(uint8_t status, uint8_t data1, uint8_t data2, int sampleOffset,
                                bool alreadyLocked)
{
    const int ch = status & 0x0F;
    const bool validData = data1 < 0x80 && data2 < 0x80;
    switch (status >> 4)
    {
    case 0x8:
        if (validData)
            noteOff(ch, data1, static_cast<float>(data2) / 127.0f, sampleOffset, alreadyLocked);
        break;
    case 0x9:
        if (!validData)
            break;
        // A note-on with velocity 0 is taken as a note-off at full release velocity.
        if (data2 > 0)
            noteOn(ch, data1, static_cast<float>(data2) / 127.0f, sampleOffset, alreadyLocked);
        else
            noteOff(ch, data1, 1.0f, sampleOffset, alreadyLocked);
        break;
    case 0xB:
        controllerChange(ch, data1, static_cast<float>(data2) / 127.0f, sampleOffset,
                         alreadyLocked);
        break;
    case 0xE:
    {
        // The two 7-bit bytes form a 14-bit value, which is mapped to -1..1. For example, data1 0
        // and data2 64 give 8192/16383 ≈ 0.50003, which becomes ≈ +0.00006. The value 0 gives -1
        // and 16383 gives +1.
        const float q = static_cast<float>(data2 * 128 + data1) / 16383.0f;
        pitchBend(ch, (q + q) + -1.0f, sampleOffset, alreadyLocked);
        break;
    }
    default:
        break;
    }
}

} // namespace SynthBase
