#pragma once

#include "StereoReverb.h"
#include "formant/FormantChannel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class QuillomereAudioProcessor : public juce::AudioProcessor
{
public:
    // One stored value for each engine parameter, by the engine's index; the space value sets
    // the reverb's wet level.
    static constexpr int numParameters = EngineParameter::count;
    static constexpr int stateSizeInBytes = numParameters * 4;
    static const float defaultParameterValues[numParameters];

    // `randomSeed` seeds the engine: the channel's draws, and the noise table it holds, drawn from
    // that seed and shared with the instances of the same seed. Every instance a host makes has
    // the default and renders the same bits.
    explicit QuillomereAudioProcessor(uint32_t randomSeed = RandomSource::defaultSeed);
    ~QuillomereAudioProcessor() override;

    static void callbackLockHook(int lock, void* userData);

    // A stored value as the engine and the reverb may see it: inside 0..1, NaN as the default.
    static float usableParameterValue(int index, float stored);

    const juce::String getName() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    std::atomic<float> parameterValues[numParameters];
    std::atomic<float> publishedIntensity;
    std::atomic<float> publishedLevel;
    StereoReverb reverb;
    std::unique_ptr<FormantChannel> synthChannel;

private:
    // Every stored value but the pitch bend, to the engine: what a prepare hands over, and what
    // a block hands over after a restore.
    void handStoredValuesToEngine();

    // Raised by a restore once all its values are stored; the next prepare or block takes it
    // down and hands the whole set over. A restore that overlaps a block raises it again after
    // that block has looked, so the block after gets the complete set.
    std::atomic<bool> restoredValuesPending{false};
    static_assert(std::atomic<bool>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuillomereAudioProcessor)
};
