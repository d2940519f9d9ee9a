/*
 * Runs the effect chain over a block in place: bit crusher, compressor, saturation, splinter,
 * imprint, delay, then reverb. setLabTick turns the lab controls and the harmony into settings for
 * the stages once per tick and keeps a copy that processChain reads for the bit crusher, so it
 * belongs before the tick's first processChain. processChain then compares the new parameters with
 * lastParams and takes either the constant path or the ramped one. Both cut the block into pieces
 * and hand them to runStages, which skips work on silent input where it can.
 */
#include "engine/effects/EffectsRack.h"

#include "engine/core/FloatLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace zavrin
{

namespace
{

constexpr float kSwitchOn = 0.5f;

// Switches arrive as floats; exactly 0.5 already counts as on.
bool switchOn(float value) noexcept
{
    return value >= kSwitchOn;
}

// The saturation's controls are gathered for pieces of this many samples.
constexpr int kSaturationPiece = 64;

// Full wet at 85 % of the control, with a smooth start.
float saturationWet(float amount) noexcept
{
    // The curve is 3s² - 2s³: an amount of 0.425 gives s = 0.5 and a wet share of 0.5. Amounts of
    // 0 or less give exactly 0, which processConstant relies on to see that the saturation is out.
    const float s = std::clamp(amount / 0.85f, 0.0f, 1.0f);
    return s * s * (3.0f - 2.0f * s);
}

// Every bit set in any sample of either channel.
std::uint32_t bitsOfAll(const float* left, const float* right, int count) noexcept
{
    // One OR over the whole run needs no branch per sample. A run of no samples yields 0 and so
    // counts as silent in both tests below.
    std::uint32_t bits = 0u;
    for (int i = 0; i < count; ++i)
        bits |= std::bit_cast<std::uint32_t>(left[i]) | std::bit_cast<std::uint32_t>(right[i]);
    return bits;
}

// Whether every sample of both channels is +0 (not -0).
bool allPositiveZero(const float* left, const float* right, int count) noexcept
{
    return bitsOfAll(left, right, count) == 0u;
}

// Whether every sample of both channels is a zero of either sign.
bool allZero(const float* left, const float* right, int count) noexcept
{
    // The mask drops the sign bit, the only bit set in -0 (0x80000000). Any other value, however
    // small, keeps a bit and makes the run count as sound.
    return (bitsOfAll(left, right, count) & 0x7fffffffu) == 0u;
}

} // namespace

// The master switch gates everything; forceSympathize stands in for the stage's own switch but not
// for the master.
bool labSwitchOn(const EffectsLabParams& lab, float stageSwitch) noexcept
{
    return switchOn(lab.master) && (lab.forceSympathize || switchOn(stageSwitch));
}

SaturationSympathySettings saturationSympathySettings(const EffectsLabParams& lab) noexcept
{
    // The values are matched by position, here and in reverbSympathySettings, so reordering the
    // array without changing these indices would swap controls silently.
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
    // One echo is the step length times the number of steps: 0.125 s steps and 1.5 steps give
    // 0.1875 s. The clamp keeps the notch envelope's hold and release between 20 ms and 6 s.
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
    // The effect itself follows its own switch alone, without the master. Only the tuning goes
    // through labSwitchOn, so forcing it does not bring in an effect that is off. The imprint is
    // built the same way.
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
    // The crusher has no switch of its own: any mix above 0 turns it on. Its amounts come from the
    // main parameters, the chord focus from the lab.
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
    // The tick length handed to the crusher, splinter and imprint, whose setTick is called once
    // per control tick; their steps fit only if the caller's ticks have this length.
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

// Slot numbers do not follow the processing order: the crusher is slot 2 but runs first. Other
// numbers do nothing, and the two lab effects have no slot.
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
        // Both ends of the fade go to 0 along with the active flag, so that no half-finished fade
        // is left for the next start.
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
    // Stored before the settings are built, because the lines below read the member and
    // processChain needs it for the crusher later in the tick.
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
    // This list has to match the fields ramped in processRamped. A field ramped there but missing
    // here would jump when it is the only one to change. Fields outside the list, such as
    // compRelease or reverbFamily, take their new value at once.
    return a.compAttack == b.compAttack && a.compReduction == b.compReduction && a.satTight == b.satTight &&
           a.satHarmonics == b.satHarmonics && a.satAmount == b.satAmount &&
           a.delayRepeats == b.delayRepeats && a.delayMix == b.delayMix && a.reverbSpace == b.reverbSpace &&
           a.reverbCharacter == b.reverbCharacter && a.reverbMix == b.reverbMix;
}

void EffectsRack::processChain(float* left, float* right, int count, const EffectsParams& params, double bpm,
                               int tickPhase, int tickLength, const float* sendLeft,
                               const float* sendRight) noexcept
{
    // Only the piece that starts a tick updates the crusher, so a tick processed in several pieces
    // still advances it once.
    if (tickPhase == 0)
        bitCrusher.setTick(bitCrusherSettings(params, lab), harmonyAnalysis);

    // The previous record counts too: when the reduction goes from 0.5 to 0, the ramp is still
    // above 0 for most of the tick, and the compressor has to run until lastParams has caught up.
    compressorAsleep = !params.compOn && !(params.compReduction > 0.0f) &&
                       (!hasLastParams || (!lastParams.compOn && !(lastParams.compReduction > 0.0f)));
    if (!hasLastParams)
    {
        // The first call has nothing to ramp from, so its values apply at once.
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

// Each stage runs over the whole piece before the next one starts: a stage's output depends only on
// its own state and the samples, settings and sends handed to it, so the result is the same as
// passing every sample through the whole chain, and the code of one stage stays in the instruction
// cache for the piece instead of the whole chain's being reloaded on every sample.
template <typename Values, typename DelayOn>
void EffectsRack::runStages(float* left, float* right, int count, Values values, DelayOn delayOn, double bpm,
                            const float* sendL, const float* sendR, const EffectsParams* constant) noexcept
{
    // Silence is tested again before each stage, because an earlier stage can still be sounding on
    // a silent input. The tests differ by stage: with allPositiveZero a single -0 sends the piece
    // down the full path, with allZero it does not.
    if (bitCrusher.active && skipSilence && allPositiveZero(left, right, count))
        bitCrusher.processSilence(left, right, count);
    else
        bitCrusher.processBlock(left, right, count);
    if (!compressorAsleep)
    {
        // The shortcut takes one set of controls for the whole piece, so it needs the constant
        // record; while controls ramp, constant is null and each sample runs with its own values.
        if (constant != nullptr && skipSilence && allZero(left, right, count))
            compressor.processSilence(left, right, count, constant->compAttack, constant->compRelease,
                                      constant->compReduction, bpm);
        else if (constant != nullptr)
            compressor.processBlock(left, right, count, constant->compAttack, constant->compRelease,
                                    constant->compReduction, bpm);
        else
            for (int i = 0; i < count; ++i)
            {
                const EffectsParams& v = values(i);
                compressor.processSample(left[i], right[i], v.compAttack, v.compRelease, v.compReduction, bpm);
            }
    }
    if (constant != nullptr && skipSilence && allPositiveZero(left, right, count))
        saturation.processSilence(left, right, count, constant->satTight, constant->satHarmonics,
                                  std::clamp(constant->satAmount, 0.0f, 1.0f), saturationWet(constant->satAmount));
    else
        for (int start = 0; start < count; start += kSaturationPiece)
        {
            const int piece = std::min(kSaturationPiece, count - start);
            SaturationFx::DriveMixControls controls[kSaturationPiece];
            for (int k = 0; k < piece; ++k)
            {
                const EffectsParams& v = values(start + k);
                // The amount is clamped for the drive, while the wet share does its own clamping:
                // an amount of 0.9 drives at 0.9 and is already fully wet.
                controls[k] = {v.satTight, v.satHarmonics, std::clamp(v.satAmount, 0.0f, 1.0f),
                               saturationWet(v.satAmount)};
            }
            saturation.processDriveMixBlock(left + start, right + start, controls, piece);
        }
    // Splinter and imprint take their controls from setTick, not from the ramped parameters, so
    // their shortcut is open during a ramp as well.
    if (labRack.splinter.active && skipSilence && allZero(left, right, count))
        labRack.splinter.processSilence(left, right, count);
    else
        labRack.splinter.processBlock(left, right, count);
    if (labRack.imprint.active && skipSilence && allPositiveZero(left, right, count))
        labRack.imprint.processSilence(left, right, count);
    else
        labRack.imprint.processBlock(left, right, count);
    if (constant != nullptr && skipSilence && allZero(left, right, count))
        delay.processSilence(left, right, count, constant->delayRepeats, constant->delayMix, constant->delayOn);
    else
    {
        // Left uninitialised and filled up to count only, which is enough since processPiece gets
        // the same count. Callers must keep count within kStagePiece.
        std::array<float, kStagePiece> repeats;
        std::array<float, kStagePiece> mix;
        std::array<bool, kStagePiece> on;
        for (int i = 0; i < count; ++i)
        {
            const EffectsParams& v = values(i);
            const auto at = static_cast<std::size_t>(i);
            repeats[at] = v.delayRepeats;
            mix[at] = v.delayMix;
            // Asks delayOn rather than v.delayOn, as the ramped path keeps a switched-off delay
            // running through its fade.
            on[at] = delayOn(i);
        }
        delay.processPiece(left, right, count, repeats.data(), mix.data(), on.data());
    }
    if (constant != nullptr && skipSilence && allZero(left, right, count))
        reverb.processSilence(left, right, count, constant->reverbFamily, constant->reverbSpace,
                              constant->reverbCharacter, constant->reverbMix, sendL, sendR);
    else if (count > 0)
    {
        // The family is not ramped: every sample of the piece has the first one's.
        std::array<float, kStagePiece> space;
        std::array<float, kStagePiece> character;
        std::array<float, kStagePiece> mix;
        for (int i = 0; i < count; ++i)
        {
            const EffectsParams& v = values(i);
            const auto at = static_cast<std::size_t>(i);
            space[at] = v.reverbSpace;
            character[at] = v.reverbCharacter;
            mix[at] = v.reverbMix;
        }
        reverb.processPiece(left, right, count, values(0).reverbFamily, space.data(), character.data(),
                            mix.data(), sendL, sendR);
    }
}

void EffectsRack::processConstant(float* left, float* right, int count, const EffectsParams& params,
                                  double bpm, const float* sendLeft, const float* sendRight) noexcept
{
    // Comes before the early returns below, so the delay follows the time, tempo and revision even
    // while the whole chain rests.
    delay.setTimeTarget(params.delayTime, bpm, params.restoreRevision);
    // Every stage but the compressor off and at rest: each would return at once, so only the
    // compressor's level tracking runs, and not even that while the compressor is switched off.
    const bool onlyCompressor = !bitCrusher.active && !saturation.running &&
                                saturationWet(params.satAmount) <= 0.0f && !labRack.splinter.active &&
                                !labRack.imprint.active && !params.delayOn &&
                                reverb.restsWhileMixedOut(params.reverbMix);
    if (onlyCompressor)
    {
        // With the compressor asleep too, the buffers are left as they came in.
        if (compressorAsleep)
            return;
        if (skipSilence && allZero(left, right, count))
        {
            compressor.processSilence(left, right, count, params.compAttack, params.compRelease,
                                      params.compReduction, bpm);
            return;
        }
        compressor.processBlock(left, right, count, params.compAttack, params.compRelease,
                                params.compReduction, bpm);
        return;
    }
    for (int start = 0; start < count; start += kStagePiece)
    {
        const int n = std::min(kStagePiece, count - start);
        std::array<float, kStagePiece> sendL{};
        std::array<float, kStagePiece> sendR{};
        for (int i = 0; i < n; ++i)
        {
            // A missing send reads as silence, so the stages always get valid arrays.
            sendL[static_cast<std::size_t>(i)] = sendLeft != nullptr ? sendLeft[start + i] * kSendGain : 0.0f;
            sendR[static_cast<std::size_t>(i)] = sendRight != nullptr ? sendRight[start + i] * kSendGain : 0.0f;
        }
        // Passing the record itself as the last argument is what opens the constant-control
        // shortcuts in runStages.
        runStages(left + start, right + start, n, [&params](int) -> const EffectsParams& { return params; },
                  [&params](int) { return params.delayOn; }, bpm, sendL.data(), sendR.data(), &params);
    }
}

ZAVRIN_WIDE_CLONES void EffectsRack::processRamped(float* left, float* right, int count, const EffectsParams& params, double bpm,
                                int tickPhase, int tickLength, const float* sendLeft,
                                const float* sendRight) noexcept
{
    // The delay time is handed over unramped, once per call; DelayFx does its own gliding and
    // cross-fading.
    delay.setTimeTarget(params.delayTime, bpm, params.restoreRevision);
    const EffectsParams& from = lastParams;
    // At least 1, so that a tick length of 0 cannot divide by zero.
    const float length = static_cast<float>(std::max(tickLength, 1));
    for (int start = 0; start < count; start += kStagePiece)
    {
        const int n = std::min(kStagePiece, count - start);
        std::array<EffectsParams, kStagePiece> values;
        std::array<bool, kStagePiece> delayOn{};
        std::array<float, kStagePiece> sendL{};
        std::array<float, kStagePiece> sendR{};
        for (int j = 0; j < n; ++j)
        {
            const int i = start + j;
            const auto at = static_cast<std::size_t>(j);
            EffectsParams& v = values[at];
            v = params; // the unramped fields come from the new record
            // Counts from the start of the tick, not of the piece. In a 32-sample tick the first
            // sample gets 1/32 and the last exactly 1; a second call at phase 10 goes on at 11/32,
            // from the same lastParams.
            const float k = static_cast<float>(tickPhase + i + 1) / length;
            const auto ramp = [k](float last, float next) { return last + (next - last) * k; };
            v.compAttack = ramp(from.compAttack, params.compAttack);
            v.compReduction = ramp(from.compReduction, params.compReduction);
            v.satTight = ramp(from.satTight, params.satTight);
            v.satHarmonics = ramp(from.satHarmonics, params.satHarmonics);
            v.satAmount = ramp(from.satAmount, params.satAmount);
            v.delayRepeats = ramp(from.delayRepeats, params.delayRepeats);
            // Must be ramped before delayOn is worked out from it. When a delay is switched off
            // and its mix goes from 0.5 to 0 over 32 samples, it stays on for 31 of them and is
            // off at the last, where the mix reaches 0.
            v.delayMix = ramp(from.delayMix, params.delayMix);
            v.reverbSpace = ramp(from.reverbSpace, params.reverbSpace);
            v.reverbCharacter = ramp(from.reverbCharacter, params.reverbCharacter);
            v.reverbMix = ramp(from.reverbMix, params.reverbMix);

            // A delay switched off keeps running while its mix fades out.
            delayOn[at] = params.delayOn || (from.delayOn && v.delayMix > 0.0f);
            sendL[at] = sendLeft != nullptr ? sendLeft[i] * kSendGain : 0.0f;
            sendR[at] = sendRight != nullptr ? sendRight[i] * kSendGain : 0.0f;
        }
        runStages(left + start, right + start, n,
                  [&values](int j) -> const EffectsParams& { return values[static_cast<std::size_t>(j)]; },
                  [&delayOn](int j) { return delayOn[static_cast<std::size_t>(j)]; }, bpm, sendL.data(),
                  sendR.data(), nullptr);
    }
}

} // namespace zavrin
