/*
 * Renders a list of voices together by keeping each voice's changing state in its own lane of
 * VoiceLanes. The stages then run across all lanes at once and must match FormantVoice::render bit
 * for bit. A voice gets a lane when it first renders (newLaneFor loads its state into it) and
 * keeps it while it stays in the list. freeLane gives the lane back: it stores the state into the
 * voice and moves the last lane into the hole, keeping lanes 0..laneCount-1 dense. laneVoice,
 * laneStartCount and laneSeen run parallel to the lanes, and each voice's renderLane points back
 * to its lane.
 */
#include "LaneRenderer.h"

#include "FormantChannel.h"
#include "FormantVoice.h"
#include "LaneStages.h"
#include "SharedTables.h"
#include "VoiceFormulas.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

LaneRenderer::LaneRenderer()
{
    // Padding lanes are computed along with the rest; zeros keep them harmless.
    std::memset(&lanes, 0, sizeof lanes);
}

// Values shared by every voice of the channel, read once per sample; bend factor and shaping gain
// go through get with the function that computes them from their key.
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
    in.formantRate = getFormantSampleRate();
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
        // Runs only when the list differs; memcmp on the pointers tells a reordered or replaced
        // list apart from the same one.
        freeLanesNotIn(voices, count);
        std::memcpy(lastVoices, voices, sizeof(voices[0]) * count);
        lastCount = count;
    }

    // Channel inputs and the fall and rise switches come from the first voice's owner and are
    // applied to every voice in the list.
    const LaneInputs in = channelInputs(*voices[0]);
    // Kept so store can design coefficients again with the last sample's sharpness.
    lastInputs = in;
    SynthBase::Channel& channel = *voices[0]->owner;
    const bool fallOn = channel.getParameterValue(EngineParameter::releasePitchFall).i == 1;
    const bool riseOn = channel.getParameterValue(EngineParameter::attackPitchRise).i == 1;

    // Voice by voice in list order: each draws from rand in the order the voices render.
    for (int i = 0; i < count; ++i)
    {
        FormantVoice& v = *voices[i];
        // laneFor reloads a voice that has restarted, so its lane starts from the state the
        // reference render would use.
        const int lane = laneFor(v);
        voiceLane[i] = lane;

        v.currentFrequency = v.parameterBank->records[0].value.f;
        v.intensity = v.parameterBank->records[1].value.f;
        v.intensitySquared = v.intensity * v.intensity;
        EnvelopeStage stageBefore;
        v.envelopeOutput = v.stepEnvelope(stageBefore);
        v.bendFactor = in.bendFactor;

        // pitchScaled flags, as 1.0 or 0.0, whether this lane's pitch is scaled this sample; the
        // factors are those of FormantVoice::render, so 250 of 1000 release samples gives 0.75.
        lanes.pitchScaled[lane] = 1.0;
        if (stageBefore == EnvelopeStage::release && fallOn)
            lanes.pitchScale[lane] =
                1.0f - static_cast<float>(v.envelopeCounter) / static_cast<float>(v.releaseLength);
        else if (stageBefore == EnvelopeStage::attack && riseOn)
            lanes.pitchScale[lane] = std::sqrt(static_cast<float>(v.envelopeCounter) /
                                               static_cast<float>(v.attackLength));
        else
            lanes.pitchScaled[lane] = 0.0;

        // Drawn here, voice by voice, so the random sequence is consumed in the same order as when
        // each voice renders alone.
        lanes.randomDraw[lane] = static_cast<double>(v.random->next() % 10000);
        lanes.noiseSample[lane] = NoiseTable::noise[v.noiseIndex];
        v.noiseIndex = static_cast<uint16_t>(v.noiseIndex + 1);
        lanes.frequency[lane] = v.currentFrequency;
        lanes.intensity[lane] = v.intensity;
        lanes.envelope[lane] = v.envelopeOutput;
    }

    // Runs the stages across all laneCount lanes and leaves each voice's sample in lanes.output at
    // its lane.
    renderLaneStages(lanes, caches, in, laneCount);

    if (numOutputs > 0)
    {
        // A loop of its own with the first two sums in registers: beside the ramps' calls, or
        // through frame (which might alias what the voices write), each sum would go through
        // memory from voice to voice.
        float first = frame[0];
        // Sums start from what frame already holds, so these voices are added to it.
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
    for (int i = 0; i < count; ++i)
    {
        FormantVoice& v = *voices[i];
        v.parameterBank->advanceRamps();
        // Finished exactly as FormantVoice::render decides: idle, or an envelope output at or
        // below 0.
        finished[i] = v.envelopeStage == EnvelopeStage::idle || v.envelopeOutput <= 0.0f;
        if (finished[i])
            v.keyDown = false;
    }
    // Freeing moves lanes, so it waits until every voice has read its own.
    for (int i = 0; i < count; ++i)
        if (finished[i])
            freeLane(voices[i]->renderLane);
}

void LaneRenderer::freeLanesNotIn(FormantVoice* const* voices, int count)
{
    // sampleCount stamps this pass: lanes of listed voices take the new stamp, and any lane left
    // with an older one belongs to a voice no longer listed.
    ++sampleCount;
    for (int i = 0; i < count; ++i)
    {
        const int lane = voices[i]->renderLane;
        // A renderLane counts only if the lane it names still holds this voice.
        if (lane >= 0 && lane < laneCount && laneVoice[lane] == voices[i])
            laneSeen[lane] = sampleCount;
    }
    // Downward, because freeLane moves the last lane into the freed one: that lane lies above the
    // current one, so it has already been checked and kept, and none is skipped.
    for (int lane = laneCount - 1; lane >= 0; --lane)
        if (laneSeen[lane] != sampleCount)
            freeLane(lane);
}

inline int LaneRenderer::laneFor(FormantVoice& voice)
{
    const int lane = voice.renderLane;
    if (lane >= 0 && lane < laneCount && laneVoice[lane] == &voice)
    {
        // A different startCount means the voice began a new note since its lane was loaded, so
        // the lane takes the voice's fresh state.
        if (laneStartCount[lane] != voice.startCount)
            load(voice, lane);
        return lane;
    }
    return newLaneFor(voice);
}

int LaneRenderer::newLaneFor(FormantVoice& voice)
{
    // Appends at the end; render caps count at capacity and frees lanes of unlisted voices first,
    // so laneCount stays below count before this increment.
    const int lane = laneCount++;
    laneVoice[lane] = &voice;
    laneSeen[lane] = sampleCount;
    voice.renderLane = lane;
    load(voice, lane);
    return lane;
}

void LaneRenderer::load(FormantVoice& v, int lane)
{
    lanes.driftPhase[lane] = v.driftOscillator.phase;
    // Steps are stored as increment * rate, the product readSine forms, so each phase advances
    // exactly as in the reference.
    lanes.driftStep[lane] = v.driftOscillator.increment * v.driftRate;
    lanes.vibratoPhase[lane] = v.vibratoOscillator.phase;
    lanes.vibratoStep[lane] = v.vibratoOscillator.increment * v.vibratoRate;
    lanes.glottalPhase[lane] = v.glottalPhase;
    lanes.invSampleRate[lane] = v.invSampleRate;
    lanes.noiseState[lane] = v.noiseState;
    for (int k = 0; k < VoiceLanes::numFormants; ++k)
    {
        const FormantFilter& f = v.formantFilters[k];
        lanes.x1[k][lane] = f.x1;
        lanes.x2[k][lane] = f.x2;
        lanes.y1[k][lane] = f.y1;
        lanes.y2[k][lane] = f.y2;
    }
    // Records which start this state came from, for laneFor and store to compare.
    laneStartCount[lane] = v.startCount;
}

void LaneRenderer::store(int lane)
{
    FormantVoice& v = *laneVoice[lane];
    // A voice restarted since its lane last rendered keeps the fresh state its start gave it.
    if (laneStartCount[lane] != v.startCount)
        return;
    // Only the state that evolves goes back; steps, sample rate and other inputs are already held
    // by the voice.
    v.driftOscillator.phase = lanes.driftPhase[lane];
    v.vibratoOscillator.phase = lanes.vibratoPhase[lane];
    v.glottalPhase = lanes.glottalPhase[lane];
    v.noiseState = lanes.noiseState[lane];
    for (int k = 0; k < VoiceLanes::numFormants; ++k)
    {
        // The coefficients are not kept per sample; the last sample's are designed again.
        FormantFilter& f = v.formantFilters[k];
        // Built from the lane's last f0, formant frequency, cached centre sine, cosine and
        // amplitude, with sharpness from lastInputs.
        f.setCoefficients(voiceformulas::peakingCoefficients(
            lanes.formantFrequency[k][lane], lanes.f0[lane], lastInputs.sharpness,
            lanes.centreSine[k][lane], lanes.centreCosine[k][lane], lanes.amplitude[k][lane]));
        // x and y take the last input and output, which runFilter leaves equal to x1 and y1.
        f.x = lanes.x1[k][lane];
        f.y = lanes.y1[k][lane];
        f.x1 = lanes.x1[k][lane];
        f.x2 = lanes.x2[k][lane];
        f.y1 = lanes.y1[k][lane];
        f.y2 = lanes.y2[k][lane];
        v.formantFrequencies[k] = lanes.formantFrequency[k][lane];
        v.formantGains[k] = lanes.formantGain[k][lane];
    }
}

void LaneRenderer::storeAll()
{
    for (int lane = 0; lane < laneCount; ++lane)
        store(lane);
}

void LaneRenderer::freeLane(int lane)
{
    // The state goes back to the voice before its lane can be overwritten by the move.
    store(lane);
    laneVoice[lane]->renderLane = -1;
    const int last = --laneCount;
    // Keeps lanes dense: with 5 lanes, freeing lane 1 moves lane 4 into it and leaves 4; freeing
    // the last lane only drops it.
    if (lane != last)
        moveLane(last, lane);
    // Clears the vacated slot; when the freed lane was the last, this clears the freed lane
    // itself.
    laneVoice[last] = nullptr;
}

void LaneRenderer::moveLane(int from, int to)
{
    // Every parallel record moves with the lane, including the formant caches' keys, so the moved
    // voice keeps its cached values; its renderLane is then pointed at the new slot.
    lanes.copyLane(from, to);
    caches.copyLane(from, to);
    laneVoice[to] = laneVoice[from];
    laneStartCount[to] = laneStartCount[from];
    laneSeen[to] = laneSeen[from];
    laneVoice[to]->renderLane = to;
}
