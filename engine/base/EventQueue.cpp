#include "base/SynthBase.h"

namespace SynthBase
{

void Channel::queueEvent(SynthEvent event)
{
    queueEvent(false, event);
}

void Channel::queueEvent(bool alreadyLocked, SynthEvent event)
{
    if (!alreadyLocked)
        lockHook(1, lockHookUserData);
    if (numIncomingEvents < maxEvents)
        incomingEvents[numIncomingEvents++] = event;
    if (!alreadyLocked)
        lockHook(0, lockHookUserData);
}

int Channel::compareEvents(const void* a, const void* b)
{
    const int32_t x = static_cast<const SynthEvent*>(a)->sampleOffset;
    const int32_t y = static_cast<const SynthEvent*>(b)->sampleOffset;
    return x < y ? -1 : (x > y ? 1 : 0);
}

namespace
{
// Stable bottom-up merge sort that ping-pongs between the two fixed queues, so it needs no
// memory of its own; the sorted events end up in `out`.
void sortEventsInto(SynthEvent* in, SynthEvent* out, int n)
{
    SynthEvent* src = in;
    SynthEvent* dst = out;
    for (int width = 1; width < n; width *= 2)
    {
        for (int lo = 0; lo < n; lo += 2 * width)
        {
            const int mid = lo + width < n ? lo + width : n;
            const int hi = lo + 2 * width < n ? lo + 2 * width : n;
            int i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                dst[k++] = Channel::compareEvents(&src[j], &src[i]) < 0 ? src[j++] : src[i++];
            while (i < mid)
                dst[k++] = src[i++];
            while (j < hi)
                dst[k++] = src[j++];
        }
        SynthEvent* t = src;
        src = dst;
        dst = t;
    }
    // After an even number of passes (or none) the result sits in `in`.
    if (src != out)
        for (int k = 0; k < n; ++k)
            out[k] = src[k];
}
} // namespace

void Channel::beginBlock(int64_t startPosition, int numSamples)
{
    blockLength = static_cast<double>(numSamples);
    flushParameterChanges();
    blockStartPosition = startPosition;
    if (numSamples > 0)
        moveQueueToBlock(numSamples);
    else
        numBlockEvents =
            0; // a block without samples dispatches nothing: keep the queue for the next
    nextBlockEvent = 0;
}

void Channel::flushParameterChanges()
{
    const int n = parameterBank->numChanges;
    for (int k = 0; k < n; ++k)
        flushedIndices[static_cast<size_t>(k)] = parameterBank->changeList[static_cast<size_t>(k)];
    parameterBank->clearChangeList();
    for (int k = 0; k < n; ++k)
    {
        const int index = flushedIndices[static_cast<size_t>(k)];
        parameterChanged(index, parameterBank->records[static_cast<size_t>(index)].value);
    }
}

void Channel::moveQueueToBlock(int numSamples)
{
    if (numIncomingEvents == 0)
    {
        numBlockEvents = 0;
        return;
    }
    lockHook(1, lockHookUserData);
    const int n = numIncomingEvents;
    sortEventsInto(incomingEvents, blockEvents, n);
    // Every queued event is dispatched in this block: offsets past its end play on its last sample.
    const int32_t last = numSamples - 1;
    for (int k = 0; k < n; ++k)
    {
        int32_t& offset = blockEvents[k].sampleOffset;
        if (offset > last)
            offset = last;
        else if (offset < 0)
            offset = 0;
    }
    numBlockEvents = n;
    numIncomingEvents = 0;
    lockHook(0, lockHookUserData);
}

} // namespace SynthBase
