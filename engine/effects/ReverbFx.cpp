/*
 * Turns the chain signal, less a send, into reverb and mixes it back in place. A sample first
 * passes the asleep and idle checks and the diffusion, then finishSample() applies the control
 * tick, the ducking gain, one or two families, the side high-pass and the mix. Family changes are
 * decided once per 32 samples in controlTick(), which sets gain ramps for the samples that follow.
 * A long silence ends in reset(), after which samples take a short way out until they are needed
 * again. processPiece() and processSilence() are cheaper routes through the same per-sample work.
 */
#include "engine/effects/ReverbFx.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zavrin
{

namespace
{

constexpr float kSilence = 1e-6f;
constexpr float kInputSilence = 1e-15f;
constexpr float kQuarterTurn = 1.5707963f;

} // namespace

// Each factor covers about 95 % of the distance in its time, since exp(-3) is about 0.05. The peak
// follower steps on each sample, but attack and release step once per 32, hence 96 = 3 * 32; at 48
// kHz attack is 1 - exp(-2), about 0.86.
void ReverbDucker::prepare(double rate) noexcept
{
    sampleRate = static_cast<float>(rate);
    peakRelease = static_cast<float>(1.0 - std::exp(-3.0 / (0.02 * rate)));
    holdSamples = static_cast<int>(0.012 * rate);
    attack = static_cast<float>(1.0 - std::exp(-96.0 / (0.001 * rate)));
    release = static_cast<float>(1.0 - std::exp(-96.0 / (0.11 * rate)));
    clear();
}

void ReverbDucker::clear() noexcept
{
    holdCounter = 0;
    peak = 0.0f;
    reductionDb = 0.0f;
    gain = 1.0f;
    gainStep = 0.0f;
    active = false;
    countdown = 0;
}

float ReverbDucker::retarget() noexcept
{
    // The level in dB above -15 dBFS. The knee meets both straight parts: at -3 it gives 0, at 3
    // it gives 36 / 24 = 1.5, the same as 3 / 2. A peak of 1.0 gives 15 here and a target of 7.5
    // dB.
    const float over = 20.0f * std::log10(std::max(1e-6f, peak)) + 15.0f;
    float reduction = 0.0f;
    if (over <= -3.0f)
        reduction = 0.0f;
    else if (over < 3.0f)
        reduction = (over + 3.0f) * (over + 3.0f) / 24.0f;
    else
        reduction = over / 2.0f;
    const float target = std::min(12.0f, reduction);
    reductionDb += (target - reductionDb) * (target > reductionDb ? attack : release);

    const bool wasActive = active;
    active = reductionDb >= 0.001f;
    if (active)
        gainStep = (std::pow(10.0f, -reductionDb / 20.0f) - gain) / 32.0f;
    else
    {
        reductionDb = 0.0f;
        // Once the reduction has died away, one last ramp brings the gain back to 1. The retarget
        // after it writes exactly 1, which drops the rounding left by the additions.
        if (wasActive)
            gainStep = (1.0f - gain) / 32.0f;
        else
        {
            gain = 1.0f;
            gainStep = 0.0f;
        }
    }
    // This call makes the first of the 32 steps and process() the other 31, so the ramp reaches
    // its target just before the next retarget.
    countdown = 31;
    gain += gainStep;
    return gain;
}

ReverbFx::ReverbFx()
    : spring(std::make_unique<ReverbSpring>()), plate(std::make_unique<ReverbPlate>()),
      room(std::make_unique<ReverbRoomCloud>())
{
}

void ReverbFx::prepare(double rate)
{
    sampleRate = rate;
    silenceLimit = static_cast<int>(0.75 * rate);
    // At 48 kHz the fade is 3840 samples in ticks of 32, so 120 ticks. The minimum of 1 keeps the
    // division in controlTick() defined.
    fadeTicks = std::max(1L, std::lround(0.08 * rate * 0.03125));
    ducker.prepare(rate);
    sideHighpass = ReverbBiquad{};
    sideHighpass.designHighpass(160.0f, static_cast<float>(rate));
    spring->prepare(rate);
    plate->prepare(rate);
    room->prepare(rate);
    sympathize.prepare(rate, 32);
    reset();
}

// Leaves idle set and asleep clear, so a caller that wants the sleeping state must set asleep
// afterwards. The next sample with a mix above 0 adopts its family directly, without a crossfade,
// since no tail is left to fade.
void ReverbFx::reset() noexcept
{
    ducker.clear();
    sideHighpass.clearState();
    spring->clear();
    plate->reset();
    room->reset();
    sympathize.clear();
    tickCountdown = 0;
    silentSamples = 0;
    quietSamples = 0;
    asleep = false;
    idle = true;
    fading = false;
    fadeStep = 0;
    currentGain = 1.0f;
    previousGain = 0.0f;
    currentGainStep = 0.0f;
    previousGainStep = 0.0f;
}

void ReverbFx::clear(ReverbFamily family) noexcept
{
    switch (family)
    {
    case ReverbFamily::spring:
        spring->clear();
        break;
    case ReverbFamily::plate:
        plate->reset();
        break;
    case ReverbFamily::room:
        room->reset();
        break;
    }
}

bool ReverbFx::installSpringImpulse(const float* left, const float* right, int frames, double rate)
{
    if (!spring->installImpulse(left, right, frames, rate))
        return false;
    if (sampleRate > 0.0)
        spring->prepare(sampleRate);
    return true;
}

void ReverbFx::controlTick(ReverbFamily requested) noexcept
{
    // Tested on the tick after the last step, so the final ramp has played in full before the old
    // family is cleared. A request that had to wait can then start its own fade in this same call.
    if (fading && fadeStep >= fadeTicks)
    {
        clear(previousFamily);
        fading = false;
        currentGain = 1.0f;
        previousGain = 0.0f;
        currentGainStep = 0.0f;
        previousGainStep = 0.0f;
    }

    if (fading)
    {
        // Going back to the family being faded out turns the running fade round from where it
        // stands; any other request waits until this fade has ended.
        if (requested == previousFamily)
        {
            std::swap(currentFamily, previousFamily);
            // Mirrors the step so that sine and cosine carry on from the swapped gains: at step 30
            // of 120 they are 0.38 and 0.92, and step 90 gives the same two the other way round.
            fadeStep = fadeTicks - fadeStep;
            std::swap(currentGain, previousGain);
        }
    }
    else
    {
        if (requested == currentFamily)
            return;
        previousFamily = currentFamily;
        currentFamily = requested;
        fading = true;
        fadeStep = 0;
        currentGain = 0.0f;
        previousGain = 1.0f;
    }

    ++fadeStep;
    const float theta = static_cast<float>(fadeStep) * kQuarterTurn / static_cast<float>(fadeTicks);
    currentGainStep = (std::sin(theta) - currentGain) / 32.0f;
    previousGainStep = (std::cos(theta) - previousGain) / 32.0f;
}

// Inlined into the per-sample path, which calls it on every sample.
[[gnu::always_inline]] inline void ReverbFx::renderFamily(ReverbFamily family, float inL, float inR,
                                                          float amount, float character, float duck,
                                                          bool sympathizeOn, float& outL,
                                                          float& outR) noexcept
{
    // Room and plate take the early and tail gains themselves; the spring takes none, so its
    // output is scaled by the tail gain here. The character offset reaches only the plate, which
    // gets the value inverted, and the spring.
    float gainX = duck;
    float gainE = duck;
    float shiftedCharacter = character;
    if (sympathizeOn)
    {
        gainX = duck * sympathize.tailGain.current;
        gainE = duck * sympathize.earlyGain.current;
        shiftedCharacter = std::clamp(character + sympathize.characterOffset, 0.0f, 1.0f);
    }
    switch (family)
    {
    case ReverbFamily::room:
        room->process(inL, inR, amount, character, outL, outR, gainE, gainX);
        break;
    case ReverbFamily::plate:
        plate->process(inL, inR, 1.0f - std::clamp(shiftedCharacter, 0.0f, 1.0f), outL, outR, gainE, gainX);
        break;
    case ReverbFamily::spring:
        spring->process(inL, inR, shiftedCharacter, outL, outR);
        outL *= gainX;
        outR *= gainX;
        break;
    }
}

// What a sample does once the reverb is awake, from the family's tick on, given its input after the
// chord-tuned diffusion.
[[gnu::always_inline]] inline void ReverbFx::finishSample(float& left, float& right, ReverbFamily family,
                                                          float space, float character, float mix, float inL,
                                                          float inR, bool sympathizeOn) noexcept
{
    // Maps space 0.25 to 0 and 1 to 1, so 0.625 gives 0.5. Other families leave it alone, so a
    // room that is fading out keeps its last amount.
    if (family == ReverbFamily::room)
        roomAmount = std::clamp((space - 0.25f) / 0.75f, 0.0f, 1.0f);

    if (tickCountdown == 0)
    {
        controlTick(family);
        tickCountdown = 32;
    }
    --tickCountdown;

    const float duck = ducker.process(left, right);

    float wetL = 0.0f;
    float wetR = 0.0f;
    renderFamily(currentFamily, inL, inR, roomAmount, character, duck, sympathizeOn, wetL, wetR);

    if (fading)
    {
        currentGain += currentGainStep;
        previousGain += previousGainStep;
        float oldL = 0.0f;
        float oldR = 0.0f;
        renderFamily(previousFamily, 0.0f, 0.0f, roomAmount, character, duck, sympathizeOn, oldL, oldR);
        wetL = wetL * currentGain + oldL * previousGain;
        wetR = wetR * currentGain + oldR * previousGain;
    }

    const float mid = (wetL + wetR) * 0.5f;
    const float side = sideHighpass.process((wetL - wetR) * 0.5f);
    wetL = mid + side;
    wetR = mid - side;

    if (sympathizeOn)
    {
        sympathize.shape(wetL, wetR);
        sympathize.advanceRamps();
    }

    // Mixed out, the dry signal stays as it came, while the families run on until the wet signal
    // has been silent for silenceLimit samples in a row; reset() then makes the reverb idle.
    if (mix <= 0.0f)
    {
        if (std::fabs(wetL) < kSilence && std::fabs(wetR) < kSilence)
            ++silentSamples;
        else
            silentSamples = 0;
        if (silentSamples >= silenceLimit)
            reset();
        return;
    }

    silentSamples = 0;
    // Equal power: a mix of 0.6 keeps 0.8 of the dry signal, as 0.36 + 0.64 = 1.
    const float dry = mix >= 1.0f ? 0.0f : std::sqrt(1.0f - mix * mix);
    if (std::fabs(inL) < kInputSilence && std::fabs(inR) < kInputSilence && std::fabs(wetL) < kSilence &&
        std::fabs(wetR) < kSilence)
    {
        if (++quietSamples >= silenceLimit)
        {
            reset();
            asleep = true;
        }
    }
    else
    {
        quietSamples = 0;
    }
    const float wet = std::min(1.0f, mix);
    left = left * dry + wetL * wet;
    right = right * dry + wetR * wet;
}

ZAVRIN_WIDE_CLONES void ReverbFx::processSample(float& left, float& right, ReverbFamily family, float space,
                                                float character, float mix, float sendL, float sendR) noexcept
{
    if (asleep)
    {
        if (mix > 0.0f && std::fabs(left - sendL) < kInputSilence && std::fabs(right - sendR) < kInputSilence)
        {
            const float dry = mix >= 1.0f ? 0.0f : std::sqrt(1.0f - mix * mix);
            left *= dry;
            right *= dry;
            return;
        }
        // The reset() before sleep left idle set, so a waking sample goes on into the check below,
        // which either rests at mix 0 or adopts the requested family.
        asleep = false;
    }
    if (idle)
    {
        if (mix <= 0.0f)
            return;
        idle = false;
        currentFamily = family;
    }

    float inL = 0.0f;
    float inR = 0.0f;
    if (mix > 0.0f)
    {
        inL = left - sendL;
        inR = right - sendR;
    }

    bool sympathizeOn = false;
    if (sympathize.isAudible())
    {
        sympathize.diffuse(inL, inR);
        sympathizeOn = true;
    }
    finishSample(left, right, family, space, character, mix, inL, inR, sympathizeOn);
}

// Awake, and too far from the silence limit to be parked within the piece, every sample of the
// piece takes the full path: the inputs of the whole piece are then known before its first sample
// runs, and the chord-tuned diffusion (which depends only on them and its own lines) runs over
// them at once.
ZAVRIN_WIDE_CLONES void ReverbFx::processPiece(float* left, float* right, int count, ReverbFamily family,
                                               const float* space, const float* character, const float* mix,
                                               const float* sendL, const float* sendR) noexcept
{
    int i = 0;
    while (i < count)
    {
        const int run = std::min(count - i, ReverbSympathize::kMaxRun);
        // Either counter rises by at most one a sample, so below this bound no sample of the run
        // can reach the limit and reset the reverb midway. Closer to it, samples go one at a time,
        // each with its own asleep and idle checks.
        if (asleep || idle || std::max(silentSamples, quietSamples) + run >= silenceLimit)
        {
            processSample(left[i], right[i], family, space[i], character[i], mix[i], sendL[i], sendR[i]);
            ++i;
            continue;
        }
        float inL[ReverbSympathize::kMaxRun];
        float inR[ReverbSympathize::kMaxRun];
        for (int j = 0; j < run; ++j)
        {
            const bool fed = mix[i + j] > 0.0f;
            inL[j] = fed ? left[i + j] - sendL[i + j] : 0.0f;
            inR[j] = fed ? right[i + j] - sendR[i + j] : 0.0f;
        }
        const bool sympathizeOn = sympathize.isAudible();
        if (sympathizeOn)
            sympathize.diffuseRun(inL, inR, run);
        for (int j = 0; j < run; ++j)
            finishSample(left[i + j], right[i + j], family, space[i + j], character[i + j], mix[i + j],
                         inL[j], inR[j], sympathizeOn);
        i += run;
    }
}

void ReverbFx::processSilence(float* left, float* right, int count, ReverbFamily family, float space,
                              float character, float mix, const float* sendL, const float* sendR) noexcept
{
    if (!asleep && idle && mix <= 0.0f)
        return; // every sample would return at once
    if (asleep && mix > 0.0f)
    {
        // A single sample above the threshold sends the whole stretch through processSample(),
        // which then wakes at the right sample.
        bool quiet = true;
        for (int i = 0; i < count; ++i)
            quiet = quiet && std::fabs(left[i] - sendL[i]) < kInputSilence &&
                    std::fabs(right[i] - sendR[i]) < kInputSilence;
        if (quiet)
            return; // a zero times the dry gain (finite, not negative) is itself
    }
    for (int i = 0; i < count; ++i)
        processSample(left[i], right[i], family, space, character, mix, sendL[i], sendR[i]);
}

} // namespace zavrin
