/*
 * Filters each stereo sample, stores it in a tapped predelay and builds two paths from the taps:
 * an early sum through six allpasses per channel, and a weighted feed through four more into the
 * late network. prepare() does the rate-dependent sizing and design and ends in reset(), so it
 * must come before process(). On the first sample and then once in 32, process() calls
 * controlTick(), which turns the decay into the network's settings and a per-sample ramp of the
 * late gain.
 */
#include "engine/effects/ReverbPlate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zavrin
{

namespace
{

constexpr std::array<float, 6> kEarlyDiffuserMs = {0.37f, 0.71f, 1.31f, 2.27f, 3.53f, 4.91f};
// Samples taken off the truncated length on the right, while the left gets one more: at 48 kHz the
// third early diffuser has a base of 62, hence 63 left and 60 right.
constexpr std::array<int, 6> kEarlyRightShorter = {0, 1, 2, 0, 1, 2};
constexpr std::array<float, 4> kLateDiffuserMs = {4.13f, 3.07f, 2.21f, 1.53f};
constexpr std::array<int, 4> kLateRightShorter = {1, 2, 3, 4};

constexpr std::array<float, 10> kEarlyTapMs = {0.0f,  7.3f,  19.1f,  31.7f,  48.9f,
                                               67.3f, 91.1f, 119.3f, 151.7f, 189.9f};
constexpr std::array<float, 10> kEarlyTapGains = {0.6936045f,  -0.6376933f, 0.5566881f, -0.4815173f,
                                                  -0.3950135f, 0.3196038f,  0.2430032f, -0.1756353f,
                                                  0.1209517f,  -0.07791337f};
constexpr std::array<float, 12> kLateTapMs = {18.0f,   27.76f,  42.32f,  57.52f,  68.88f,  88.72f,
                                              100.72f, 113.36f, 130.48f, 142.96f, 161.04f, 178.0f};
constexpr std::array<float, 12> kLateTapSigns = {1.0f, -1.0f, 1.0f, 1.0f,  -1.0f, -1.0f,
                                                 1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
constexpr float kRightTapStretch = 1.037f;

// In seconds, unlike the tables above. The B lengths fall between neighbouring A lengths, so no
// two lines are equally long.
constexpr std::array<float, 8> kLateDelaysA = {0.01758f, 0.01986f, 0.02262f, 0.02514f,
                                               0.02778f, 0.03126f, 0.03522f, 0.03966f};
constexpr std::array<float, 8> kLateDelaysB = {0.01866f, 0.02118f, 0.02382f, 0.02670f,
                                               0.02946f, 0.03318f, 0.03738f, 0.04254f};

// Takes x from 0 to N - 1. The index stops at N - 2, so x = N - 1 gives the last entry with a
// fraction of 1 instead of reading past the end. Nothing here guards against a negative x; callers
// pass 0 for it.
template <std::size_t N>
float interpolate(const std::array<float, N>& table, float x) noexcept
{
    const int i = std::min(static_cast<int>(N) - 2, static_cast<int>(x));
    const auto k = static_cast<std::size_t>(i);
    return table[k] + (table[k + 1] - table[k]) * (x - static_cast<float>(i));
}

} // namespace

void ReverbPlate::prepare(double rate)
{
    sampleRate = static_cast<float>(rate);
    const double r = std::min(rate, 192000.0);

    predelay.prepare(rate, 0.25);

    std::array<int, kEarlyDiffusers> earlyL{};
    std::array<int, kEarlyDiffusers> earlyR{};
    std::array<int, kLateDiffusers> lateL{};
    std::array<int, kLateDiffusers> lateR{};
    std::size_t total = 0;
    for (std::size_t i = 0; i < kEarlyDiffusers; ++i)
    {
        const int base = static_cast<int>(kEarlyDiffuserMs[i] * 0.001 * r);
        earlyL[i] = std::max(1, base + 1);
        earlyR[i] = std::max(1, base - kEarlyRightShorter[i]);
        total += static_cast<std::size_t>(earlyL[i] + earlyR[i]);
    }
    for (std::size_t i = 0; i < kLateDiffusers; ++i)
    {
        const int base = static_cast<int>(kLateDiffuserMs[i] * 0.001 * r);
        lateL[i] = std::max(1, base + 1);
        lateR[i] = std::max(1, base - kLateRightShorter[i]);
        total += static_cast<std::size_t>(lateL[i] + lateR[i]);
    }
    // One block serves all the allpasses, so it needs its final size before its address is taken,
    // and total must cover each length placed below.
    allpassStorage.assign(total, 0.0f);
    ReverbAllpassPlacer placer{allpassStorage.data()};
    for (std::size_t i = 0; i < kEarlyDiffusers; ++i)
    {
        placer.place(earlyDiffusersL[i], earlyL[i], 0.7f);
        placer.place(earlyDiffusersR[i], earlyR[i], 0.7f);
    }
    for (std::size_t i = 0; i < kLateDiffusers; ++i)
    {
        placer.place(lateDiffusersL[i], lateL[i], 0.62f);
        placer.place(lateDiffusersR[i], lateR[i], 0.62f);
    }

    // Taps follow the full rate, but the predelay stops growing at 192 kHz, hence the limit to
    // maxTap. At 48 kHz the longest tap is about 9452 samples and the limit 11998.
    const float samplesPerMs = static_cast<float>(rate) * 0.001f;
    for (std::size_t k = 0; k < kEarlyTaps; ++k)
    {
        earlyGains[k] = kEarlyTapGains[k];
        earlyTapsL[k] = std::min(kEarlyTapMs[k] * samplesPerMs, predelay.maxTap);
        earlyTapsR[k] = std::min(kEarlyTapMs[k] * samplesPerMs * kRightTapStretch, predelay.maxTap);
    }
    for (std::size_t i = 0; i < kLateTaps; ++i)
    {
        // The squares of 1 to 12 add up to 650 and the factor is 1 / sqrt(650), so the squares of
        // the twelve gains add up to 1.
        lateGains[i] = kLateTapSigns[i] * static_cast<float>(i + 1) * 0.03922323f;
        lateTapsL[i] = std::min(kLateTapMs[i] * samplesPerMs, predelay.maxTap);
        lateTapsR[i] = std::min(kLateTapMs[i] * samplesPerMs * kRightTapStretch, predelay.maxTap);
    }

    const float fs = sampleRate;
    for (std::size_t c = 0; c < 2; ++c)
    {
        inputHighpass[c].designHighpass(160.0f, fs);
        inputBell[c].designPeaking(7500.0f, fs, 1.2589254f, 2.8f);
        inputLowpass[c].designLowpass(11000.0f, fs);
        outputLowBell[c].designPeaking(230.0f, fs, 0.70794576f, 2.0f);
        outputMidBell[c].designPeaking(460.0f, fs, 0.84139514f, 2.0f);
    }

    late.prepare(rate);
    reset();
}

// Clears the sound but keeps designs and tap positions. The zero countdown makes the next sample
// start with controlTick(), which then sets the wet gain outright because rampsPrimed is false.
void ReverbPlate::reset() noexcept
{
    predelay.clear();
    tickCountdown = 0;
    rampsPrimed = false;
    for (auto* chain : {earlyDiffusersL.data(), earlyDiffusersR.data()})
        for (int i = 0; i < kEarlyDiffusers; ++i)
            chain[i].clear();
    for (auto* chain : {lateDiffusersL.data(), lateDiffusersR.data()})
        for (int i = 0; i < kLateDiffusers; ++i)
            chain[i].clear();
    for (std::size_t c = 0; c < 2; ++c)
    {
        inputHighpass[c].clearState();
        inputBell[c].clearState();
        inputLowpass[c].clearState();
        outputLowBell[c].clearState();
        outputMidBell[c].clearState();
    }
    late.reset();
}

void ReverbPlate::controlTick(float decay) noexcept
{
    const float dm = std::min(1.0f, decay);
    // A negative decay acts as 0. At decay 0.5, t is 5 x 0.14^0.5 = 1.87 s; the correction is
    // entry 2 (0.97), so the network gets 1.81 s, and the trim is entry 3 (0.8 dB), a gain of
    // 1.10.
    const float t = decay < 0.0f ? 5.0f : 5.0f * std::pow(0.14f, dm);
    const float correction = interpolate(kReverbPlateLateT60Correction, decay < 0.0f ? 0.0f : 4.0f * dm);
    const float trimDb = interpolate(kReverbPlateWetTrimDb, decay < 0.0f ? 0.0f : 6.0f * dm);
    const float target = std::pow(10.0f, trimDb / 20.0f);

    const float lnT = std::log(t);
    // The threshold is ln 1.74, the middle time of the ratio table. For t = 1.87 s, u is 0.073 in
    // the upper section and bass 1.077. The clamp holds the end ratios, which the control does
    // reach: t runs from 0.7 to 5 s, the table from 0.88 to 4.71 s.
    const std::size_t s = lnT > 0.5538851f ? 1 : 0;
    const float lnLow = std::log(kReverbPlateRatioT60[s]);
    const float lnHigh = std::log(kReverbPlateRatioT60[s + 1]);
    const float u = std::clamp((lnT - lnLow) / (lnHigh - lnLow), 0.0f, 1.0f);
    const float bass =
        kReverbPlateBassRatio[s] + (kReverbPlateBassRatio[s + 1] - kReverbPlateBassRatio[s]) * u;
    const float high =
        kReverbPlateHighRatio[s] + (kReverbPlateHighRatio[s + 1] - kReverbPlateHighRatio[s]) * u;

    for (std::size_t j = 0; j < 8; ++j)
    {
        lateSettings.delays[j] = sampleRate * kLateDelaysA[j];
        lateSettings.delays[j + 8] = sampleRate * kLateDelaysB[j];
    }
    lateSettings.t60 = t * correction;
    lateSettings.bassRatio = (bass + 0.94f) / 2.0f;
    lateSettings.highRatio = (high + 1.16f) / 2.0f;
    // Without rotation the two groups of lines stay uncoupled, which keeps left and right apart.
    lateSettings.crossfeed = 0.0f;
    lateSettings.modDepth = sampleRate * 0.0011559725f / std::numbers::pi_v<float>;
    lateSettings.modRate = 0.5f;
    late.controlTick(lateSettings);

    // The step starts from the gain actually reached, so rounding does not build up over ticks.
    // The 32 must match the countdown in process().
    if (rampsPrimed)
        wetGainStep = (target - wetGain) / 32.0f;
    else
    {
        wetGain = target;
        wetGainStep = 0.0f;
    }
    rampsPrimed = true;
}

void ReverbPlate::process(float inL, float inR, float decay, float& outL, float& outR, float gainE,
                          float gainX) noexcept
{
    if (tickCountdown == 0)
    {
        controlTick(decay);
        tickCountdown = 32;
    }
    --tickCountdown;

    // Written before the taps are read, because the first early tap lies at 0 ms and reads this
    // very sample. advance() comes last so that the reads all count back from the same index.
    predelay.write(inputLowpass[0].process(inputBell[0].process(inputHighpass[0].process(inL))),
                   inputLowpass[1].process(inputBell[1].process(inputHighpass[1].process(inR))));

    float earlyL = 0.0f;
    float earlyR = 0.0f;
    for (std::size_t k = 0; k < kEarlyTaps; ++k)
    {
        earlyL += earlyGains[k] * predelay.readLeft(earlyTapsL[k]);
        earlyR += earlyGains[k] * predelay.readRight(earlyTapsR[k]);
    }
    float lateInL = 0.0f;
    float lateInR = 0.0f;
    for (std::size_t i = 0; i < kLateTaps; ++i)
    {
        lateInL += lateGains[i] * predelay.readLeft(lateTapsL[i]);
        lateInR += lateGains[i] * predelay.readRight(lateTapsR[i]);
    }

    for (std::size_t i = 0; i < kEarlyDiffusers; ++i)
    {
        earlyL = earlyDiffusersL[i].process(earlyL);
        earlyR = earlyDiffusersR[i].process(earlyR);
    }
    for (std::size_t i = 0; i < kLateDiffusers; ++i)
    {
        lateInL = lateDiffusersL[i].process(lateInL);
        lateInR = lateDiffusersR[i].process(lateInR);
    }

    float lateL = 0.0f;
    float lateR = 0.0f;
    late.process(lateInL, lateInR, lateL, lateR);

    wetGain += wetGainStep;
    const float mixL = earlyL * gainE + lateL * gainX * wetGain;
    const float mixR = earlyR * gainE + lateR * gainX * wetGain;
    outL = outputMidBell[0].process(outputLowBell[0].process(mixL));
    outR = outputMidBell[1].process(outputLowBell[1].process(mixR));

    predelay.advance();
}

} // namespace zavrin
