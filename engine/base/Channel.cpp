/*
 * Runs one channel sample by sample: ramps advance, block events due at this sample are processed,
 * then every active voice renders into the frame. Voices move between a free list and an active
 * list, both doubly linked through the voices. A finished voice is unlinked, pushed onto the free
 * list and dropped from every note slot. Parameter setters go through the bank and queue the index
 * in its change list, which is cleared after each frame.
 */
#include "base/SynthBase.h"

namespace SynthBase
{

Channel::Channel(LockHook hook, void* userData)
    : voices(&memory), lockHookUserData(userData), lockHook(hook), flushedIndices(&memory)
{
}

// The voices and the bank go with the memory, after everything else of the channel.
Channel::~Channel() = default;

// Called last by the derived constructor: the virtual calls below must reach it, and it ends
// construction by sealing the memory.
void Channel::initialise(const std::vector<Voice*>& voiceList)
{
    blockLength = 256.0;
    sustainPedalValue = 0.0f;
    numIncomingEvents = 0;
    numBlockEvents = 0;
    blockStartPosition = 0;
    for (auto& v : voiceForNote)
        v = nullptr;
    numOutputs = 2;

    voices.reserve(voiceList.size());
    for (Voice* v : voiceList)
        addVoice(v);

    // Each parameter's default is passed to parameterChanged, so the derived channel starts from
    // the same values the bank holds.
    const int n = getNumParameters();
    parameterBank = memory.make<ParameterBank>(n, sampleRate, &memory);
    flushedIndices.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < getNumParameters(); ++i)
    {
        parameterBank->initialiseRecord(i, getParameterInfo(i));
        parameterChanged(i, parameterBank->records[static_cast<size_t>(i)].value);
    }
    memory.seal();
}

void Channel::addVoice(Voice* voice)
{
    voices.push_back(voice);
    pushFree(voice);
}

void Channel::pushFree(Voice* voice)
{
    // Pushes at the head; prev and next are overwritten, so the voice must already be unlinked
    // from the active list.
    voice->isFree = 1;
    voice->prev = nullptr;
    voice->next = freeVoices;
    if (freeVoices != nullptr)
        freeVoices->prev = voice;
    freeVoices = voice;
}

void Channel::unlinkActive(Voice* voice)
{
    // The voice's own links are left as they were; pushFree resets them afterwards.
    ++activeListChanges;
    if (voice == activeVoices)
        activeVoices = voice->next;
    if (voice->prev != nullptr)
        voice->prev->next = voice->next;
    if (voice->next != nullptr)
        voice->next->prev = voice->prev;
}

void Channel::setSampleRate(double rate)
{
    // An unchanged rate returns early, leaving ramps in progress untouched.
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    invSampleRate = 1.0 / rate;
    parameterBank->setSampleRate(rate);
    sampleRateChanged();
}

void Channel::renderSample(int64_t position, float* frame)
{
    parameterBank->advanceRamps();

    // The offset of this sample within the block is taken in unsigned arithmetic, so a wrapped
    // position still yields it. Events due at that offset run before the voices render, and the
    // loop relies on blockEvents being ordered by offset.
    const auto rel = static_cast<int32_t>(static_cast<uint32_t>(position) -
                                          static_cast<uint32_t>(blockStartPosition));
    while (nextBlockEvent < numBlockEvents && blockEvents[nextBlockEvent].sampleOffset == rel)
    {
        processEvent(blockEvents[nextBlockEvent]);
        ++nextBlockEvent;
    }

    renderVoices(frame);
    finishFrame(frame);
}

void Channel::renderVoices(float* frame)
{
    float scratch[maxOutputs];
    Voice* v = activeVoices;
    while (v != nullptr)
    {
        const bool finished = v->render(numOutputs, scratch);
        for (int k = 0; k < numOutputs; ++k)
            frame[k] = frame[k] + scratch[k];
        // The next voice is read before returnToFreeList, whose pushFree overwrites it.
        Voice* n = v->next;
        if (finished)
            returnToFreeList(v);
        v = n;
    }
}

void Channel::returnToFreeList(Voice* v)
{
    unlinkActive(v);
    pushFree(v);
    for (auto& entry : voiceForNote)
        if (entry == v)
            entry = nullptr;
}

void Channel::finishFrame(float*)
{
    parameterBank->clearChangeList();
}

void Channel::sampleRateChanged() {}

void Channel::setParameter(int index, float normalised)
{
    parameterBank->setTarget(index, false, normalised);
    parameterBank->addToChangeList(index);
}

void Channel::setParameterSmoothed(int index, float normalised, double seconds)
{
    // Order matters: setTarget ramps only a record already in the ramp list, and it reads rampTime
    // for the step.
    parameterBank->addToRampList(index);
    parameterBank->records[static_cast<size_t>(index)].rampTime = static_cast<float>(seconds);
    parameterBank->setTarget(index, true, normalised);
    parameterBank->addToChangeList(index);
}

void Channel::setParameterValue(int index, ParameterValue value)
{
    setParameter(index, normaliseValue(parameterBank->records[static_cast<size_t>(index)], value));
}

void Channel::setParameterValueSmoothed(int index, ParameterValue value, double seconds)
{
    setParameterSmoothed(
        index, normaliseValue(parameterBank->records[static_cast<size_t>(index)], value), seconds);
}

float Channel::getParameter(int index)
{
    return parameterBank->records[static_cast<size_t>(index)].target;
}

float Channel::getParameterNormalised(int index, bool live)
{
    if (!live)
        return getParameter(index);
    // Live normalises the current value, which for a ramping non-integer parameter lies between
    // the old target and the new one.
    return normaliseValue(parameterBank->records[static_cast<size_t>(index)],
                          getParameterValue(index));
}

ParameterValue Channel::getParameterValue(int index)
{
    return parameterBank->records[static_cast<size_t>(index)].value;
}

} // namespace SynthBase
