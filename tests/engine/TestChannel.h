/*
 * Provides a channel and a voice that record what the engine frame does to them, so tests can
 * check voice allocation, dispatch timing, parameter setup and lock calls. TestChannel builds its
 * voices in the channel's memory and hands them to initialise. Each note, bend and controller call
 * becomes a queued SynthEvent whose type number processEvent then acts on. listFrom flattens a
 * voice list for checks on its size and order.
 */
#pragma once

// A minimal channel and voice for exercising the engine frame without the formant classes.

#include "base/SynthBase.h"

#include <string>
#include <utility>
#include <vector>

struct LockLog
{
    std::vector<int> calls;
    // Every lock hook call appends its lock number to the LockLog passed as userData.
    static void hook(int lock, void* userData)
    {
        static_cast<LockLog*>(userData)->calls.push_back(lock);
    }
};

class TestVoice : public SynthBase::Voice
{
public:
    using SynthBase::Voice::Voice;

    void setParameter(int, float) override {}
    void setParameterSmoothed(int, float, double) override {}
    float getParameter(int) override { return 0.0f; }
    // Sustained while the owning channel's pedal is at least 0.5.
    bool isSustained() override { return owner->getSustainPedal() >= 0.5f; }
    void start() override
    {
        keyDown = true;
        sounding = true;
        ++starts;
    }
    void release() override
    {
        keyDown = false;
        ++releases;
    }
    bool isKeyDown() override { return keyDown; }
    // Writes output into each frame slot; with samplesLeft set, the render that counts it down to
    // zero ends the voice and returns true, so a value of 3 sounds for three renders.
    bool render(int numOutputs, float* frame) override
    {
        ++rendered;
        for (int k = 0; k < numOutputs; ++k)
            frame[k] = output;
        if (samplesLeft > 0 && --samplesLeft == 0)
        {
            keyDown = false;
            sounding = false;
            return true;
        }
        return false;
    }

    bool keyDown = false;
    bool sounding = false;
    int starts = 0;
    int releases = 0;
    int rendered = 0;
    int samplesLeft = 0; // finishes after this many renders; 0 never finishes
    float output = 1.0f;
};

class TestChannel : public SynthBase::Channel
{
public:
    // Builds numVoices TestVoices through the template constructor; a null userData makes the lock
    // hook log into this channel's own lockLog.
    explicit TestChannel(int numVoices = 4, int voiceMode = 0, LockHook hook = &LockLog::hook,
                         void* userData = nullptr)
        : TestChannel(
              numVoices, [](TestChannel& c) { return c.memory.make<TestVoice>(&c); }, voiceMode,
              hook, userData)
    {
    }

    // Voices of another kind, each built by makeVoice in the channel's memory.
    template <typename MakeVoice>
    TestChannel(int numVoices, MakeVoice makeVoice, int voiceMode = 0,
                LockHook hook = &LockLog::hook, void* userData = nullptr)
        : SynthBase::Channel(hook, userData != nullptr ? userData : &lockLog), mode(voiceMode)
    {
        // Voices are kept as TestVoice in created for the tests and as base pointers for
        // initialise.
        std::vector<SynthBase::Voice*> list;
        for (int i = 0; i < numVoices; ++i)
        {
            created.push_back(makeVoice(*this));
            list.push_back(created.back());
        }
        initialise(list);
    }

    int getVoiceMode() override { return mode; }

    void noteOn(int, int note, float velocity, int offset, bool locked) override
    {
        // Type 0 is a note-on, 1 a note-off, and 3 a pitch bend carrying the bend in the fourth
        // field; controllers queue as type 2 through the queueEvent overload without the locked
        // flag.
        queueEvent(locked, SynthEvent{0, offset, note, 0.0, velocity});
    }
    void noteOff(int, int note, float velocity, int offset, bool locked) override
    {
        queueEvent(locked, SynthEvent{1, offset, note, 0.0, velocity});
    }
    void pitchBend(int, float value, int offset, bool locked) override
    {
        queueEvent(locked, SynthEvent{3, offset, 0, value, 0.0});
    }
    void controllerChange(int, int, float value, int offset, bool) override
    {
        queueEvent(SynthEvent{2, offset, 0, value, 0.0});
    }

    int getNumParameters() override { return 3; }
    ParameterInfo getParameterInfo(int index) override
    {
        // Records true when index equals the number of parameterChanged calls so far, which holds
        // when parameter n is described after exactly n changes have been reported.
        describedBeforeChanged.push_back(static_cast<int>(changed.size()) == index);
        switch (index)
        {
        // Three parameters, one per mode: linear over 0..0.3 starting at 0.5, integer over 0..2
        // starting at 0, and squared over 0..1 starting at 1.
        case 0:
            return {ParameterMode::linear, 0.5f, ParameterValue::fromFloat(0.0f),
                    ParameterValue::fromFloat(0.3f)};
        case 1:
            return {ParameterMode::integer, 0.0f, ParameterValue::fromInt(0),
                    ParameterValue::fromInt(2)};
        default:
            return {ParameterMode::squared, 1.0f, ParameterValue::fromFloat(0.0f),
                    ParameterValue::fromFloat(1.0f)};
        }
    }
    void parameterChanged(int index, ParameterValue value) override
    {
        changed.emplace_back(index, value.f);
    }
    int processEvent(const SynthEvent& event) override
    {
        // Each dispatch records how many renders all the voices had done, which shows at which
        // sample the event was handled.
        dispatched.push_back({event, activeVoicesRenderedAtDispatch()});
        if (event.type == 0)
        {
            SynthBase::Voice* v = allocateVoice(event.note);
            // A voice that is already key-down, such as a reused voice for the same note, is not
            // restarted.
            if (!v->isKeyDown())
                v->start();
        }
        else if (event.type == 1)
        {
            // A note-off with no voice for its note does nothing.
            if (SynthBase::Voice* v = releaseNote(event.note))
                v->release();
        }
        return 0;
    }

    // Sums the renders of every created voice, whether active or not.
    int activeVoicesRenderedAtDispatch() const
    {
        int total = 0;
        for (auto* v : created)
            total += v->rendered;
        return total;
    }

    struct Dispatch
    {
        SynthEvent event;
        int rendersBefore;
    };

    int mode;
    LockLog lockLog;
    std::vector<TestVoice*> created;
    std::vector<std::pair<int, float>> changed;
    std::vector<bool> describedBeforeChanged;
    std::vector<Dispatch> dispatched;
};

inline std::vector<SynthBase::Voice*> listFrom(SynthBase::Voice* head)
{
    std::vector<SynthBase::Voice*> out;
    // Stops at 1000 entries so that a cycle in the next links cannot hang a test.
    for (auto* v = head; v != nullptr && out.size() < 1000; v = v->next)
        out.push_back(v);
    return out;
}
