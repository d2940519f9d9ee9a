#include "engine/effects/EffectsRack.h"

#include <algorithm>

namespace zavrin
{

namespace
{

constexpr float kSwitchOn = 0.5f;

bool switchOn(float value) noexcept
{
    return value >= kSwitchOn;
}

// Full wet at 85 % of the control, with a smooth start.
float saturationWet(float amount) noexcept
{
    const float s = std::clamp(amount / 0.85f, 0.0f, 1.0f);
    return s * s * (3.0f - 2.0f * s);
}

} // namespace

bool labSwitchOn(const EffectsLabParams& lab, float stageSwitch) noexcept
{
    return switchOn(lab.master) && (lab.forceSympathize || switchOn(stageSwitch));
}

SaturationSympathySettings saturationSympathySettings(const EffectsLabParams& lab) noexcept
{
    SaturationSympathySettings s;
    s.enabled = labSwitchOn(lab, lab.satSympathize);
    s.noteGain = lab.satValues[0];
    s.noteQ = lab.satValues[1];
    s.combinationDepth = lab.satValues[2];
    s.partialGain = lab.satValues[3];
    s.partialQ = lab.satValues[4];
    s.outputGain = lab.satValues[5];
    return s;
}

DelaySympathySettings delaySympathySettings(const EffectsLabParams& lab, double stepSeconds) noexcept
{
    DelaySympathySettings s;
    s.enabled = labSwitchOn(lab, lab.delaySympathize);
    s.echoMix = lab.delayEchoMix;
    s.bandQ = lab.delayBandQ;
    s.generationFocus = lab.delayGenerationFocus;
    s.notchDepthDb = lab.delayNotchDepthDb;
    s.echoSeconds = std::clamp(static_cast<float>(stepSeconds) * lab.delayEchoSteps, 0.02f, 6.0f);
    s.duckDb = lab.delayDuckDb;
    s.liftDb = lab.delayLiftDb;
    return s;
}

ReverbSympathySettings reverbSympathySettings(const EffectsLabParams& lab) noexcept
{
    ReverbSympathySettings s;
    s.enabled = labSwitchOn(lab, lab.reverbSympathize);
    s.tensionDepth = lab.reverbValues[0];
    s.consonanceDepth = lab.reverbValues[1];
    s.diffusionDepth = lab.reverbValues[2];
    s.shelfDepth = lab.reverbValues[3];
    s.characterDepth = lab.reverbValues[4];
    s.makeupDb = lab.reverbValues[5];
    return s;
}

SplinterSettings splinterSettings(const EffectsLabParams& lab) noexcept
{
    SplinterSettings s;
    s.on = switchOn(lab.splinterOn);
    s.grain = lab.splinterGrain;
    s.spread = lab.splinterSpread;
    s.mix = lab.splinterMix;
    s.tuned = labSwitchOn(lab, lab.splinterTuned);
    s.snap = lab.splinterSnap;
    s.clusters = lab.splinterClusters;
    s.gainDb = lab.splinterGainDb;
    return s;
}

SpectralImprintSettings spectralImprintSettings(const EffectsLabParams& lab) noexcept
{
    SpectralImprintSettings s;
    s.on = switchOn(lab.imprintOn);
    s.depth = lab.imprintDepth;
    s.memory = lab.imprintMemory;
    s.mix = lab.imprintMix;
    s.tuned = labSwitchOn(lab, lab.imprintTuned);
    s.chordFocus = lab.imprintChordFocus;
    s.recall = lab.imprintRecall;
    s.gainDb = lab.imprintGainDb;
    return s;
}

BitCrusherSettings bitCrusherSettings(const EffectsParams& params, const EffectsLabParams& lab) noexcept
{
    BitCrusherSettings s;
    s.on = params.crushMix > 0.0f;
    s.bits = params.crushBits;
    s.rate = params.crushRate;
    s.mix = params.crushMix;
    s.focus = labSwitchOn(lab, lab.crushFocus);
    s.lock = lab.crushLock;
    s.depth = lab.crushDepth;
    s.gainDb = lab.crushGainDb;
    return s;
}

void EffectsLabRack::setTick(const EffectsLabParams& lab, const HarmonyFrame& frame,
                             const HarmonyAnalysis& analysis) noexcept
{
    splinter.setTick(splinterSettings(lab), frame, analysis);
    imprint.setTick(spectralImprintSettings(lab), frame, analysis);
}

EffectsRack::EffectsRack() = default;

void EffectsRack::prepare(double sampleRate, int /*maxBlock*/)
{
    constexpr int kTick = 32;
    compressor.prepare(sampleRate);
    saturation.prepare(sampleRate);
    bitCrusher.prepare(sampleRate, kTick);
    delay.prepare(sampleRate);
    reverb.prepare(sampleRate);
    labRack.splinter.prepare(sampleRate, kTick);
    labRack.imprint.prepare(sampleRate, kTick);
    inputMeter.prepare(sampleRate);
    outputMeter.prepare(sampleRate);
}

void EffectsRack::resetSlot(int slot) noexcept
{
    switch (slot)
    {
    case 0:
        compressor.reset();
        break;
    case 1:
        saturation.reset();
        break;
    case 2:
        bitCrusher.clearState();
        bitCrusher.active = false;
        bitCrusher.onFade.current = 0.0f;
        bitCrusher.onFade.target = 0.0f;
        break;
    case 3:
        delay.reset();
        break;
    case 4:
        reverb.reset();
        break;
    default:
        break;
    }
}

void EffectsRack::setLabTick(const EffectsLabParams& newLab, const HarmonyFrame& frame,
                             const HarmonyAnalysis& analysis, double stepSeconds) noexcept
{
    lab = newLab;
    harmonyFrame = frame;
    harmonyAnalysis = analysis;
    saturation.sympathize.setTick(saturationSympathySettings(lab), analysis);
    delay.sympathize.setTick(delaySympathySettings(lab, stepSeconds), analysis, frame);
    reverb.sympathize.setTick(reverbSympathySettings(lab), analysis);
    labRack.setTick(lab, frame, analysis);
}

bool EffectsRack::rampedFieldsEqual(const EffectsParams& a, const EffectsParams& b) noexcept
{
    return a.compAttack == b.compAttack && a.compReduction == b.compReduction && a.satTight == b.satTight &&
           a.satHarmonics == b.satHarmonics && a.satAmount == b.satAmount &&
           a.delayRepeats == b.delayRepeats && a.delayMix == b.delayMix && a.reverbSpace == b.reverbSpace &&
           a.reverbCharacter == b.reverbCharacter && a.reverbMix == b.reverbMix;
}

void EffectsRack::processChain(float* left, float* right, int count, const EffectsParams& params, double bpm,
                               int tickPhase, int tickLength, const float* sendLeft,
                               const float* sendRight) noexcept
{
    if (tickPhase == 0)
        bitCrusher.setTick(bitCrusherSettings(params, lab), harmonyAnalysis);

    if (!hasLastParams)
    {
        lastParams = params;
        hasLastParams = true;
        processConstant(left, right, count, params, bpm, sendLeft, sendRight);
        return;
    }

    if (rampedFieldsEqual(params, lastParams))
        processConstant(left, right, count, params, bpm, sendLeft, sendRight);
    else
        processRamped(left, right, count, params, bpm, tickPhase, tickLength, sendLeft, sendRight);

    // Later pieces of the same tick keep ramping from the value in force when the tick began.
    if (tickPhase + count >= tickLength)
        lastParams = params;
}

void EffectsRack::processSample(float& left, float& right, const EffectsParams& values, bool delayOn,
                                double bpm, float sendL, float sendR) noexcept
{
    bitCrusher.processSample(left, right);
    compressor.processSample(left, right, values.compAttack, values.compRelease, values.compReduction, bpm);
    saturation.processDriveMix(left, right, values.satTight, values.satHarmonics,
                               std::clamp(values.satAmount, 0.0f, 1.0f), saturationWet(values.satAmount));
    if (labRack.splinter.active)
        labRack.splinter.processSample(left, right);
    if (labRack.imprint.active)
        labRack.imprint.processSample(left, right);
    delay.processSample(left, right, values.delayRepeats, values.delayMix, delayOn);
    reverb.processSample(left, right, values.reverbFamily, values.reverbSpace, values.reverbCharacter,
                         values.reverbMix, sendL, sendR);
}

void EffectsRack::processConstant(float* left, float* right, int count, const EffectsParams& params,
                                  double bpm, const float* sendLeft, const float* sendRight) noexcept
{
    delay.setTimeTarget(params.delayTime, bpm, params.restoreRevision);
    // Every stage but the compressor off and at rest: each would return at once, so only the
    // compressor's level tracking runs.
    const bool onlyCompressor = !bitCrusher.active && !saturation.running &&
                                saturationWet(params.satAmount) <= 0.0f && !labRack.splinter.active &&
                                !labRack.imprint.active && !params.delayOn &&
                                reverb.restsWhileMixedOut(params.reverbMix);
    if (onlyCompressor)
    {
        for (int i = 0; i < count; ++i)
            compressor.processSample(left[i], right[i], params.compAttack, params.compRelease,
                                     params.compReduction, bpm);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const float sendL = sendLeft != nullptr ? sendLeft[i] * kSendGain : 0.0f;
        const float sendR = sendRight != nullptr ? sendRight[i] * kSendGain : 0.0f;
        processSample(left[i], right[i], params, params.delayOn, bpm, sendL, sendR);
    }
}

void EffectsRack::processRamped(float* left, float* right, int count, const EffectsParams& params, double bpm,
                                int tickPhase, int tickLength, const float* sendLeft,
                                const float* sendRight) noexcept
{
    delay.setTimeTarget(params.delayTime, bpm, params.restoreRevision);
    const EffectsParams& from = lastParams;
    const float length = static_cast<float>(std::max(tickLength, 1));
    EffectsParams values = params; // the unramped fields come from the new record
    for (int i = 0; i < count; ++i)
    {
        const float k = static_cast<float>(tickPhase + i + 1) / length;
        const auto ramp = [k](float last, float next) { return last + (next - last) * k; };
        values.compAttack = ramp(from.compAttack, params.compAttack);
        values.compReduction = ramp(from.compReduction, params.compReduction);
        values.satTight = ramp(from.satTight, params.satTight);
        values.satHarmonics = ramp(from.satHarmonics, params.satHarmonics);
        values.satAmount = ramp(from.satAmount, params.satAmount);
        values.delayRepeats = ramp(from.delayRepeats, params.delayRepeats);
        values.delayMix = ramp(from.delayMix, params.delayMix);
        values.reverbSpace = ramp(from.reverbSpace, params.reverbSpace);
        values.reverbCharacter = ramp(from.reverbCharacter, params.reverbCharacter);
        values.reverbMix = ramp(from.reverbMix, params.reverbMix);

        // A delay switched off keeps running while its mix fades out.
        const bool delayOn = params.delayOn || (from.delayOn && values.delayMix > 0.0f);
        const float sendL = sendLeft != nullptr ? sendLeft[i] * kSendGain : 0.0f;
        const float sendR = sendRight != nullptr ? sendRight[i] * kSendGain : 0.0f;
        processSample(left[i], right[i], values, delayOn, bpm, sendL, sendR);
    }
}

} // namespace zavrin
