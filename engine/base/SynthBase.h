#pragma once

#include "base/InstanceMemory.h"
#include "base/ParameterBank.h"
#include "base/SynthEvent.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace SynthBase
{

class Channel;

class alignas(instanceSeparation) Voice
{
public:
    explicit Voice(Channel* ownerChannel) : owner(ownerChannel) {}
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;
    virtual ~Voice() = default;

    virtual void setParameter(int index, float normalised) = 0;
    virtual void setParameterSmoothed(int index, float normalised, double seconds) = 0;
    virtual float getParameter(int index) = 0;
    virtual bool isSustained() = 0;
    virtual void start() = 0;
    virtual void release() = 0;
    virtual bool isKeyDown() = 0;
    // Writes (does not add to) frame[0 .. numOutputs-1]; true when the voice has finished.
    virtual bool render(int numOutputs, float* frame) = 0;

    Channel* owner;
    int note = 0;
    int isFree = 0;
    Voice* next = nullptr;
    Voice* prev = nullptr;
};

class alignas(instanceSeparation) Channel
{
public:
    static constexpr int maxEvents = 4096;
    static constexpr int numNotes = 128;
    static constexpr int maxOutputs = 16;

    Channel(LockHook hook, void* userData);
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    virtual ~Channel();

    // Voice pool.
    virtual Voice* allocateVoice(int note);
    virtual Voice* releaseNote(int note);
    virtual Voice* getHeldVoice(int n);
    virtual void setSustainPedal(float value);
    virtual float getSustainPedal();
    virtual int getVoiceMode();

    // MIDI input.
    virtual void noteOn(int midiChannel, int note, float velocity, int sampleOffset,
                        bool alreadyLocked) = 0;
    virtual void noteOff(int midiChannel, int note, float velocity, int sampleOffset,
                         bool alreadyLocked) = 0;
    virtual void pitchBend(int midiChannel, float value, int sampleOffset, bool alreadyLocked) = 0;
    virtual void controllerChange(int midiChannel, int controller, float value, int sampleOffset,
                                  bool alreadyLocked) = 0;
    virtual void handleMidiMessage(uint8_t status, uint8_t data1, uint8_t data2, int sampleOffset,
                                   bool alreadyLocked);

    // Parameters.
    virtual void setParameter(int index, float normalised);
    virtual void setParameterSmoothed(int index, float normalised, double seconds);
    virtual void setParameterValue(int index, ParameterValue value);
    virtual void setParameterValueSmoothed(int index, ParameterValue value, double seconds);
    virtual float getParameter(int index);
    virtual float getParameterNormalised(int index, bool live);
    virtual ParameterValue getParameterValue(int index);
    virtual int getNumParameters() = 0;
    virtual ParameterInfo getParameterInfo(int index) = 0;
    virtual void parameterChanged(int index, ParameterValue value) = 0;

    // Events.
    virtual int processEvent(const SynthEvent& event) = 0;
    virtual void queueEvent(SynthEvent event);
    virtual void queueEvent(bool alreadyLocked, SynthEvent event);

    virtual void finishFrame(float* frame);
    virtual void sampleRateChanged();

    void initialise(const std::vector<Voice*>& voiceList);
    void setSampleRate(double rate);
    void renderSample(int64_t position, float* frame);
    void beginBlock(int64_t startPosition, int numSamples);

    static int compareEvents(const void* a, const void* b);

    // Where the voices, the banks and their vectors live; declared first, so that it goes last and
    // destroys them after everything else of the channel. A derived channel builds its voices here
    // (memory.make) and hands them to initialise(), which seals it.
    InstanceMemory memory;
    SynthEvent incomingEvents[maxEvents];
    SynthEvent blockEvents[maxEvents];
    int numIncomingEvents = 0;
    int numBlockEvents = 0;
    int nextBlockEvent = 0;
    int64_t blockStartPosition = 0;
    SeparateVector<Voice*> voices;
    Voice* freeVoices = nullptr;
    Voice* activeVoices = nullptr;
    // Counts changes to the active list, so that a copy of the list knows when it is stale.
    uint32_t activeListChanges = 0;
    double sampleRate = 44100.0;
    double invSampleRate = 1.0 / 44100.0;
    int numOutputs = 2;
    Voice* voiceForNote[numNotes] = {};
    ParameterBank* parameterBank = nullptr; // in memory
    double blockLength = 256.0;
    float sustainPedalValue = 0.0f;
    void* lockHookUserData;
    LockHook lockHook;

protected:
    // Renders every active voice, newest first, adds each into frame and returns finished
    // voices to the free list. A channel may override it to render its voices in another way
    // with the same result.
    virtual void renderVoices(float* frame);
    void returnToFreeList(Voice* voice);

private:
    void addVoice(Voice* voice);
    void pushFree(Voice* voice);
    void unlinkActive(Voice* voice);
    void flushParameterChanges();
    void moveQueueToBlock(int numSamples);

    SeparateVector<int32_t> flushedIndices;
};

} // namespace SynthBase
