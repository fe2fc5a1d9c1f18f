/*
 * The channel's voice pool. Voices move between a free list and an active list that is headed by
 * the newest voice. voiceForNote maps each held note to its voice, and allocation steals a voice
 * when none is free. activeListChanges counts every push onto the active list.
 */
#include "base/SynthBase.h"

namespace SynthBase
{

namespace
{
constexpr int monoLegatoMode = 1;
}

Voice* Channel::allocateVoice(int note)
{
    // In mono legato mode, a held newest voice is simply retuned to the new note, without a new
    // start.
    if (getVoiceMode() == monoLegatoMode && activeVoices != nullptr && activeVoices->isKeyDown())
    {
        Voice* head = activeVoices;
        voiceForNote[head->note] = nullptr;
        head->note = note;
        voiceForNote[note] = head;
        return head;
    }

    // A note that already has a voice gets that same voice back.
    if (voiceForNote[note] != nullptr)
        return voiceForNote[note];

    Voice* victim = nullptr;
    if (freeVoices == nullptr)
    {
        // The oldest key-up voice, else the oldest voice.
        Voice* oldest = nullptr;
        // The walk runs newest to oldest, so the last key-up voice seen is the oldest.
        for (Voice* v = activeVoices; v != nullptr; v = v->next)
        {
            if (!v->isKeyDown())
                victim = v;
            oldest = v;
        }
        if (victim == nullptr)
            victim = oldest;

        unlinkActive(victim);
        pushFree(victim);
    }

    Voice* voice = freeVoices;
    freeVoices = voice->next;
    if (freeVoices != nullptr)
        freeVoices->prev = nullptr;
    voice->isFree = 0;
    voice->prev = nullptr;
    voice->next = activeVoices;
    if (activeVoices != nullptr)
        activeVoices->prev = voice;
    activeVoices = voice;
    ++activeListChanges;
    voiceForNote[note] = voice;

    // When the stolen voice still held another key, that note's held voice is released, and its
    // mapping is cleared so the note is not looked up again.
    if (victim != nullptr && victim->note != note && victim->isKeyDown())
    {
        const int oldNote = victim->note;
        Voice* oldVoice = voiceForNote[oldNote];
        if (oldVoice != nullptr && oldVoice->isKeyDown())
            oldVoice->release();
        if (victim->isSustained())
            victim->release();
        voiceForNote[oldNote] = nullptr;
    }

    voice->note = note;
    return voice;
}

Voice* Channel::releaseNote(int note)
{
    // The mapping is cleared even for a sustained voice. That voice keeps sounding until the pedal
    // is lifted.
    Voice* voice = voiceForNote[note];
    voiceForNote[note] = nullptr;
    if (voice == nullptr || voice->isSustained())
        return nullptr;
    return voice;
}

Voice* Channel::getHeldVoice(int n)
{
    int count = 0;
    for (Voice* v = activeVoices; v != nullptr; v = v->next)
    {
        if (!v->isKeyDown())
            continue;
        if (count == n)
            return v;
        ++count;
    }
    return nullptr;
}

void Channel::setSustainPedal(float value)
{
    sustainPedalValue = value;
    // When the pedal is lifted, voices that are still key-down but no longer mapped to a note are
    // released.
    if (value <= 0.5f)
        for (Voice* v = activeVoices; v != nullptr; v = v->next)
            if (v->isKeyDown() && voiceForNote[v->note] == nullptr)
                v->release();
}

float Channel::getSustainPedal()
{
    return sustainPedalValue;
}

int Channel::getVoiceMode()
{
    // Mode 0 is polyphonic. A channel returns monoLegatoMode (1) to get legato reuse.
    return 0;
}

} // namespace SynthBase
