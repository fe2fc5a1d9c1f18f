#include "lanes/LaneRenderer.h"

#include "formant/FormantChannel.h"
#include "formant/FormantVoice.h"
#include "formant/SharedTables.h"
#include "formant/VoiceFormulas.h"
#include "lanes/LaneStages.h"
#include "simd/lanemath/LaneMath.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

LaneRenderer::LaneRenderer()
{
    static_assert(FormantChannel::numVoices <= VoiceLanes::capacity, "every voice needs a lane");
    // The vector maths is checked here, off the audio thread.
    lanemath::verify();
    // A lane's derived values count only once made, which their zeroed flags say they are not.
    std::memset(&lanes, 0, sizeof lanes);
}

LaneRenderer::~LaneRenderer() = default;

LaneRenderer* LaneRenderer::of(FormantChannel& channel)
{
    return dynamic_cast<LaneRenderer*>(channel.batchRenderer());
}

std::unique_ptr<VoiceBatchRenderer> rendererFor(RenderPath path)
{
    if (path == RenderPath::plain)
        return nullptr;
    return std::make_unique<LaneRenderer>();
}

LaneInputs LaneRenderer::channelInputs(FormantVoice& anyVoice)
{
    SynthBase::Channel& channel = *anyVoice.owner;
    LaneInputs in;
    in.bendFactor = bendFactor.get(channel.getParameterValue(EngineParameter::pitchBend).f,
                                   voiceformulas::bendFactorFor);
    in.voicing = channel.getParameterValue(EngineParameter::voicing).f;
    in.jitter = static_cast<double>(channel.getParameterValue(EngineParameter::jitter).f);
    in.sharpness =
        static_cast<double>(channel.getParameterValue(EngineParameter::formantSharpness).f);
    in.depth = static_cast<double>(channel.getParameterValue(EngineParameter::formantDepth).f);
    in.formantRate = static_cast<const FormantChannel&>(channel).getFormantSampleRate();
    in.sampleRate = channel.sampleRate;
    const OutputKey key{channel.getParameterNormalised(EngineParameter::formantSharpness, true),
                        channel.getParameterNormalised(EngineParameter::formantDepth, true)};
    in.shapingGain =
        shapingGain.get(key, [](const OutputKey& k)
                        { return voiceformulas::outputShapingGain(k.sharpness, k.depth); });
    return in;
}

void LaneRenderer::render(FormantVoice* const* voices, int count, int numOutputs, float* frame,
                          bool* finished)
{
    if (count <= 0)
        return;
    if (count > VoiceLanes::capacity)
        count = VoiceLanes::capacity;

    // Lanes whose voices are no longer rendered are freed first, so that new voices find room.
    // Every lane belongs to a voice of the last sample (the voices that finished have left), so
    // the same list again leaves none to free.
    if (count != lastCount || std::memcmp(voices, lastVoices, sizeof(voices[0]) * count) != 0)
    {
        freeLanesNotIn(voices, count);
        std::memcpy(lastVoices, voices, sizeof(voices[0]) * count);
        lastCount = count;
    }

    const LaneInputs in = channelInputs(*voices[0]);
    SynthBase::Channel& channel = *voices[0]->owner;
    const bool fallOn = channel.getParameterValue(EngineParameter::releasePitchFall).i == 1;
    const bool riseOn = channel.getParameterValue(EngineParameter::attackPitchRise).i == 1;

    // Voice by voice in list order: each draws its random number in the order the voices render.
    // Everything a voice does alone is done here, while its records are at hand: nothing after
    // reads what its ramps and its note's end change.
    bool anyFinished = false;
    for (int i = 0; i < count; ++i)
    {
        FormantVoice& v = *voices[i];
        const int lane = laneFor(v);
        voiceLane[i] = lane;

        ParameterBank& bank = *v.parameterBank;
        v.currentFrequency = bank.records[0].value.f;
        v.intensity = bank.records[1].value.f;
        EnvelopeStage stageBefore;
        v.envelopeOutput = v.stepEnvelope(stageBefore);
        finished[i] = v.envelopeStage == EnvelopeStage::idle || v.envelopeOutput <= 0.0f;
        if (finished[i])
        {
            v.keyDown = false;
            anyFinished = true;
        }

        // A factor of exactly 1 leaves f0's bits as they are.
        float pitchScale = 1.0f;
        if (stageBefore == EnvelopeStage::release && fallOn)
            pitchScale =
                1.0f - static_cast<float>(v.envelopeCounter) / static_cast<float>(v.releaseLength);
        else if (stageBefore == EnvelopeStage::attack && riseOn)
            pitchScale = std::sqrt(static_cast<float>(v.envelopeCounter) /
                                   static_cast<float>(v.attackLength));
        lanes.pitchScale[lane] = pitchScale;

        lanes.randomDraw[lane] = static_cast<double>(v.random->next() % 10000);
        lanes.noiseSample[lane] = (*v.noise)[v.noiseIndex];
        v.noiseIndex = static_cast<uint16_t>(v.noiseIndex + 1);
        lanes.frequency[lane] = v.currentFrequency;
        lanes.intensity[lane] = v.intensity;
        lanes.envelope[lane] = v.envelopeOutput;
        bank.advanceRamps();
    }

    renderLaneStages(lanes, caches, in, laneCount);

    if (numOutputs > 0)
    {
        // A loop of its own with the first two sums in registers: through frame (which might
        // alias what the voices write), each sum would go through memory from voice to voice.
        float first = frame[0];
        float second = numOutputs > 1 ? frame[1] : 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const FormantVoice& v = *voices[i];
            const float s = lanes.output[voiceLane[i]];
            first = first + v.firstOutputGain * s;
            if (numOutputs > 1)
                second = second + v.otherOutputsGain * s;
            for (int k = 2; k < numOutputs; ++k)
                frame[k] = frame[k] + v.otherOutputsGain * s;
        }
        frame[0] = first;
        if (numOutputs > 1)
            frame[1] = second;
    }
    // Freeing moves lanes, so it waits until every voice has read its own.
    if (anyFinished)
        for (int i = 0; i < count; ++i)
            if (finished[i])
                freeLane(laneOf(*voices[i]));

    if (coherence)
        checkThisSample();
}

void LaneRenderer::freeLanesNotIn(FormantVoice* const* voices, int count)
{
    ++freePasses;
    for (int i = 0; i < count; ++i)
        if (holdsLane(*voices[i]))
            laneSeen[laneOf(*voices[i])] = freePasses;
    for (int lane = laneCount - 1; lane >= 0; --lane)
        if (laneSeen[lane] != freePasses)
            freeLane(lane);
}

inline int LaneRenderer::laneFor(FormantVoice& voice)
{
    if (!holdsLane(voice))
        return newLaneFor(voice);
    const int lane = laneOf(voice);
    if (laneVersion[lane] != versionOf(voice))
        claim(voice, lane);
    return lane;
}

int LaneRenderer::newLaneFor(FormantVoice& voice)
{
    const int lane = laneCount++;
    laneVoice[lane] = &voice;
    laneSeen[lane] = freePasses;
    setLaneOf(voice, lane);
    claim(voice, lane);
    return lane;
}

void LaneRenderer::claim(FormantVoice& voice, int lane)
{
    lanes.claim(lane, carriedStateOf(voice));
    laneVersion[lane] = versionOf(voice);
}

void LaneRenderer::store(int lane)
{
    FormantVoice& v = *laneVoice[lane];
    // A voice whose state changed since its lane took it keeps its own.
    if (laneVersion[lane] != versionOf(v))
        return;
    lanes.handBack(lane, carriedStateOf(v));
    if (lanes.formantsKnown[lane] != 0)
        for (int k = 0; k < VoiceLanes::numFormants; ++k)
        {
            v.formantFrequencies[k] = lanes.formantFrequency[k][lane];
            v.formantGains[k] = lanes.formantGain[k][lane];
        }
}

void LaneRenderer::handBack(FormantVoice& voice)
{
    if (holdsLane(voice))
        store(laneOf(voice));
}

void LaneRenderer::storeAll()
{
    for (int lane = 0; lane < laneCount; ++lane)
        store(lane);
}

VoiceRenderState LaneRenderer::carriedState(const FormantVoice& voice) const
{
    VoiceRenderState state = voice.renderState();
    if (holdsLane(voice) && laneVersion[laneOf(voice)] == versionOf(voice))
        lanes.handBack(laneOf(voice), state);
    return state;
}

void LaneRenderer::freeLane(int lane)
{
    store(lane);
    setLaneOf(*laneVoice[lane], -1);
    const int last = --laneCount;
    if (lane != last)
        moveLane(last, lane);
    laneVoice[last] = nullptr;
}

void LaneRenderer::moveLane(int from, int to)
{
    lanes.copyLane(from, to);
    laneVoice[to] = laneVoice[from];
    laneVersion[to] = laneVersion[from];
    laneSeen[to] = laneSeen[from];
    setLaneOf(*laneVoice[to], to);
}

void LaneRenderer::checkCoherence(bool on)
{
    if (on && !coherence)
        coherence = std::make_unique<LaneCoherenceCheck>();
    else if (!on)
        coherence.reset();
}

const LaneIncoherence* LaneRenderer::firstIncoherence() const
{
    return coherence ? coherence->firstFound() : nullptr;
}

void LaneRenderer::checkThisSample()
{
    coherence->checkLanes(lanes);
    coherence->checkKeyed("bend factor", bendFactor, voiceformulas::bendFactorFor);
    coherence->checkKeyed("output shaping gain", shapingGain,
                          [](const OutputKey& k)
                          { return voiceformulas::outputShapingGain(k.sharpness, k.depth); });
    coherence->endSample();
}
