#include "QuillomereAudioProcessor.h"

#include "QuillomereAudioProcessorEditor.h"
#include "formant/FormantChannel.h"
#include "formant/FormantVoice.h"
#include "lanes/LaneRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

const float QuillomereAudioProcessor::defaultParameterValues[numParameters] = {
    0.0390472486615181f,
    0.2f,
    1.0f,
    0.0454380065202713f,
    0.5f,
    0.08f,
    1.0f,
    1.0f,
    0.8551405072212219f,
    0.5f,
    0.055981360375881195f,
    0.11282610893249512f,
    0.7196269035339355f,
    0.3130839765071869f,
    0.502247154712677f,
    0.4299059510231018f,
    0.2247190773487091f};

namespace
{
constexpr double lowestReverbSampleRate = 196.0;

float floatFromBits(int32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

int32_t bitsFromFloat(float f)
{
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float voiceValue(SynthBase::Voice* head, float FormantVoice::*field)
{
    return head != nullptr ? static_cast<FormantVoice*>(head)->*field : 0.0f;
}
} // namespace

QuillomereAudioProcessor::QuillomereAudioProcessor(uint32_t randomSeed)
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    publishedIntensity.store(0.0f, std::memory_order_relaxed);
    publishedLevel.store(0.0f, std::memory_order_relaxed);
    synthChannel.reset(
        new FormantChannel(callbackLockHook, this, std::make_unique<LaneRenderer>(), randomSeed));

    // Only remembered here; prepareToPlay hands them to the engine.
    for (int i = 0; i < synthChannel->getNumParameters(); ++i)
        parameterValues[i].store(defaultParameterValues[i], std::memory_order_relaxed);
}

QuillomereAudioProcessor::~QuillomereAudioProcessor()
{
    synthChannel.reset();
}

void QuillomereAudioProcessor::callbackLockHook(int lock, void* userData)
{
    auto& lockToUse = static_cast<QuillomereAudioProcessor*>(userData)->getCallbackLock();
    if (lock != 0)
        lockToUse.enter();
    else
        lockToUse.exit();
}

float QuillomereAudioProcessor::usableParameterValue(int index, float stored)
{
    if (std::isnan(stored))
        return defaultParameterValues[index];
    // The sign bit, not a comparison: on the audio thread denormals compare as zero, and a
    // negative one would slip through `stored < 0`.
    if (std::signbit(stored))
        return 0.0f;
    return stored > 1.0f ? 1.0f : stored;
}

const juce::String QuillomereAudioProcessor::getName() const
{
    return "Quillomere";
}
double QuillomereAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool QuillomereAudioProcessor::acceptsMidi() const
{
    return true;
}
bool QuillomereAudioProcessor::producesMidi() const
{
    return false;
}
bool QuillomereAudioProcessor::isMidiEffect() const
{
    return false;
}
bool QuillomereAudioProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* QuillomereAudioProcessor::createEditor()
{
    return new QuillomereAudioProcessorEditor(*this);
}

int QuillomereAudioProcessor::getNumPrograms()
{
    return 1;
}
int QuillomereAudioProcessor::getCurrentProgram()
{
    return 0;
}
void QuillomereAudioProcessor::setCurrentProgram(int) {}
// VST3 wants every program named; hosts call a nameless one "Untitled" anyway.
const juce::String QuillomereAudioProcessor::getProgramName(int)
{
    return "Untitled";
}
void QuillomereAudioProcessor::changeProgramName(int, const juce::String&) {}

bool QuillomereAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (!layouts.inputBuses.isEmpty() && layouts.inputBuses[0].size() >= 1)
        return false;
    if (layouts.outputBuses.isEmpty())
        return false;
    return layouts.outputBuses[0].size() == 2;
}

void QuillomereAudioProcessor::prepareToPlay(double sampleRate, int)
{
    publishedIntensity.store(0.0f, std::memory_order_relaxed);
    publishedLevel.store(0.0f, std::memory_order_relaxed);
    synthChannel->setSampleRate(sampleRate);
    // JUCE's reverb sizes its shortest delay as 225 samples at 44.1 kHz: below 196 Hz that is no
    // sample at all, and it divides by zero.
    reverb.setSampleRate(std::max(sampleRate, lowestReverbSampleRate));

    // Taken down before the values are read: a restore that lands while they are read raises it
    // again, and the next block hands its values over.
    restoredValuesPending.exchange(false, std::memory_order_acquire);
    handStoredValuesToEngine();
}

void QuillomereAudioProcessor::handStoredValuesToEngine()
{
    // The pitch bend belongs to the MIDI input alone.
    for (int i = 0; i < numParameters; ++i)
        if (i != EngineParameter::pitchBend)
            synthChannel->setParameter(
                i, usableParameterValue(i, parameterValues[i].load(std::memory_order_relaxed)));
}

void QuillomereAudioProcessor::releaseResources() {}

void QuillomereAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer,
                                            juce::MidiBuffer& midi)
{
    // A state restored since the last prepare or block: the engine takes it in before the block
    // opens, just as it takes a prepare's values, and before denormals are turned off, so that a
    // denormal value maps as a prepare maps it.
    if (restoredValuesPending.exchange(false, std::memory_order_acquire))
        handStoredValuesToEngine();

    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    FormantChannel& channel = *synthChannel;

    // The block is opened before this block's MIDI is queued, so MIDI sounds one block late.
    channel.beginBlock(0, numSamples);

    for (const auto event : midi)
    {
        const juce::uint8* bytes = event.data;
        if (event.numBytes == 3)
            channel.handleMidiMessage(bytes[0], bytes[1], bytes[2], event.samplePosition, true);
        else if (event.numBytes == 2)
            channel.handleMidiMessage(bytes[0], bytes[1], 0, event.samplePosition, true);
    }

    // With no channel there is nowhere to write, but time still passes for the voices and the
    // queued events.
    float* left = numChannels >= 1 ? buffer.getWritePointer(0) : nullptr;
    float* right = numChannels >= 2 ? buffer.getWritePointer(1) : nullptr;

    for (int j = 0; j < numSamples; ++j)
    {
        float frame[2] = {0.0f, 0.0f};
        channel.renderSample(j, frame);
        publishedLevel.store(voiceValue(channel.activeVoices, &FormantVoice::envelopeOutput),
                             std::memory_order_relaxed);
        if (left != nullptr)
            left[j] = frame[0];
        if (right != nullptr)
            right[j] = frame[1];
    }

    publishedIntensity.store(voiceValue(channel.activeVoices, &FormantVoice::intensity),
                             std::memory_order_relaxed);
    if (left == nullptr)
        return;

    reverb.setWetLevel(usableParameterValue(
        EngineParameter::space,
        parameterValues[EngineParameter::space].load(std::memory_order_relaxed)));

    // The reverb's left input is our second channel.
    if (right != nullptr)
        reverb.processStereo(right, left, numSamples);
    else
        reverb.processMono(left, numSamples);
}

void QuillomereAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream out(destData, true);
    for (int i = 0; i < numParameters; ++i)
        out.writeInt(bitsFromFloat(parameterValues[i].load(std::memory_order_relaxed)));
}

void QuillomereAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // The bits are kept as they come, so a later save gives them back unchanged.
    const auto size = static_cast<size_t>(sizeInBytes > 0 ? sizeInBytes : 0);
    juce::MemoryInputStream in(data, size, false);
    for (int i = 0; i < numParameters; ++i)
        parameterValues[i].store(floatFromBits(in.readInt()), std::memory_order_relaxed);
    // The engine belongs to the audio thread: it takes the values at its next block.
    restoredValuesPending.store(true, std::memory_order_release);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillomereAudioProcessor();
}
