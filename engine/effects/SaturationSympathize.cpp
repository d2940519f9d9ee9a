#include "engine/effects/SaturationSympathize.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zavrin
{

namespace
{

constexpr float kCombinationNotchQ = 40.0f;

float bandHz(float hz)
{
    return hz < 20.0f ? 20.0f : std::min(hz, 16000.0f);
}

std::size_t channelIndex(int channel)
{
    return channel == 0 ? 0u : 1u;
}

} // namespace

void SaturationSympathize::prepare(double sampleRate, int newTickLength) noexcept
{
    tickLength = std::max(1, newTickLength);
    fadeStep = static_cast<float>(tickLength / (0.02 * sampleRate));
    holdTicks = static_cast<int>(0.036 * sampleRate / tickLength) + 1;
    for (std::size_t c = 0; c < 2; ++c)
    {
        preEmphasis[c].prepare(sampleRate, tickLength);
        wetDeEmphasis[c].prepare(sampleRate, tickLength);
        dryDeEmphasis[c].prepare(sampleRate, tickLength);
        combinationNotches[c].prepare(sampleRate, tickLength);
        partialBells[c].prepare(sampleRate, tickLength);
    }
    reset();
}

void SaturationSympathize::reset() noexcept
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        preEmphasis[c].reset();
        wetDeEmphasis[c].reset();
        dryDeEmphasis[c].reset();
        combinationNotches[c].reset();
        partialBells[c].reset();
    }
    fade = 0.0f;
    holdCounter = 0;
    outputGain = {};
    lanesReady = false;
}

void SaturationSympathize::setTick(const SaturationSympathySettings& settings,
                                   const HarmonyAnalysis& passed) noexcept
{
    if (passed.valid)
        analysis = passed;

    if (settings.enabled && passed.valid)
    {
        if (fade <= 0.0f && holdCounter <= 0)
            reset(); // from idle the banks start on the new chord at once
        fade = std::min(1.0f, fade + fadeStep);
        holdCounter = 0;
    }
    else if (fade > 0.0f)
    {
        fade = std::max(0.0f, fade - fadeStep);
        if (fade <= 0.0f)
            holdCounter = holdTicks;
    }
    else if (holdCounter > 0)
        --holdCounter;

    if (!isActive())
        return;

    const float a = fade;
    const int notes = std::min(std::max(static_cast<int>(analysis.noteCount), 0), 8);
    const int combinations = std::min(std::max(static_cast<int>(analysis.combinationCount), 0), 8);
    const int partials = std::min(std::max(static_cast<int>(analysis.partialCount), 0), 16);
    const float noteQ = std::max(0.1f, settings.noteQ);
    const float partialQ = std::max(0.1f, settings.partialQ);

    for (std::size_t c = 0; c < 2; ++c)
    {
        for (int i = 0; i < notes; ++i)
        {
            const auto at = static_cast<std::size_t>(i);
            const float logHz = std::log(bandHz(analysis.noteHz[at]));
            const float gain = analysis.noteWeights[at] * settings.noteGain * a;
            preEmphasis[c].aimLog(i, logHz, noteQ, gain);
            wetDeEmphasis[c].aimLog(i, logHz, noteQ, -gain);
            dryDeEmphasis[c].aimLog(i, logHz, noteQ, -gain);
        }
        preEmphasis[c].setActiveCount(notes);
        wetDeEmphasis[c].setActiveCount(notes);
        dryDeEmphasis[c].setActiveCount(notes);

        for (int j = 0; j < combinations; ++j)
        {
            const auto at = static_cast<std::size_t>(j);
            combinationNotches[c].aim(j, bandHz(analysis.combinationHz[at]), kCombinationNotchQ,
                                      analysis.combinationWeights[at] * settings.combinationDepth * a);
        }
        combinationNotches[c].setActiveCount(combinations);

        for (int k = 0; k < partials; ++k)
        {
            const auto at = static_cast<std::size_t>(k);
            partialBells[c].aim(k, bandHz(analysis.partialHz[at]), partialQ,
                                analysis.partialWeights[at] * settings.partialGain * a);
        }
        partialBells[c].setActiveCount(partials);

        preEmphasis[c].tick();
        wetDeEmphasis[c].tick();
        dryDeEmphasis[c].tick();
        combinationNotches[c].tick();
        partialBells[c].tick();
    }

    outputGain.target = std::pow(10.0f, a * settings.outputGain / 20.0f);
    outputGain.step = (outputGain.target - outputGain.current) / static_cast<float>(tickLength);
    takeLaneCoefficients();
}

namespace
{

// Gathers band i of up to four banks (null for an unused lane) into lanes; false when the bands
// are not all on or all off.
template <std::size_t N, class Bank, class Lanes>
bool gatherBand(std::size_t i, const std::array<const Bank*, 4>& banks, Lanes& lanes)
{
    const bool on = banks[0]->active[i];
    float a1[4] = {};
    float a2[4] = {};
    float a3[4] = {};
    float mix[4] = {};
    for (std::size_t lane = 0; lane < 4; ++lane)
    {
        const Bank* bank = banks[lane];
        if (bank == nullptr)
            continue;
        if (bank->active[i] != on)
            return false;
        a1[lane] = bank->coeffs[i].a1;
        a2[lane] = bank->coeffs[i].a2;
        a3[lane] = bank->coeffs[i].a3;
        mix[lane] = bank->mix[i];
    }
    lanes.active[i] = on;
    lanes.a1[i] = loadLanes(a1);
    lanes.a2[i] = loadLanes(a2);
    lanes.a3[i] = loadLanes(a3);
    lanes.mix[i] = loadLanes(mix);
    return true;
}

// The filters' flush of their states, per lane: zero below 1e-20 in magnitude, a NaN passes.
FloatLanes flushTinyLanes(FloatLanes v) noexcept
{
    const auto bits = std::bit_cast<IntLanes>(v);
    const IntLanes tiny = std::bit_cast<FloatLanes>(bits & 0x7fffffff) < 1e-20f;
    return std::bit_cast<FloatLanes>(bits & ~tiny);
}

// One state-variable step per lane (svfStep): the band-pass output; states in and out.
FloatLanes svfBandpassLanes(FloatLanes a1, FloatLanes a2, FloatLanes a3, FloatLanes& s1, FloatLanes& s2,
                            FloatLanes w) noexcept
{
    const FloatLanes d = w - s2;
    const FloatLanes bp = a1 * s1 + a2 * d;
    const FloatLanes lp = s2 + a2 * s1 + a3 * d;
    s1 = flushTinyLanes(2.0f * bp - s1);
    s2 = flushTinyLanes(2.0f * lp - s2);
    return bp;
}

// Runs the active bands of up to four banks' states over the lanes of y; bells add, notches take
// away their band.
template <bool Notch, std::size_t N, class Bank, class Lanes>
FloatLanes runLanes(const Lanes& lanes, const std::array<Bank*, 4>& banks, std::size_t used, FloatLanes y) noexcept
{
    for (std::size_t i = 0; i < N; ++i)
    {
        if (!lanes.active[i])
            continue;
        float s1[4] = {};
        float s2[4] = {};
        for (std::size_t lane = 0; lane < used; ++lane)
        {
            s1[lane] = banks[lane]->state[i].ic1eq;
            s2[lane] = banks[lane]->state[i].ic2eq;
        }
        FloatLanes v1 = loadLanes(s1);
        FloatLanes v2 = loadLanes(s2);
        const FloatLanes bp = svfBandpassLanes(lanes.a1[i], lanes.a2[i], lanes.a3[i], v1, v2, y);
        if constexpr (Notch)
            y -= lanes.mix[i] * bp;
        else
            y += lanes.mix[i] * bp;
        storeLanes(s1, v1);
        storeLanes(s2, v2);
        for (std::size_t lane = 0; lane < used; ++lane)
        {
            banks[lane]->state[i].ic1eq = s1[lane];
            banks[lane]->state[i].ic2eq = s2[lane];
        }
    }
    return y;
}

} // namespace

void SaturationSympathize::takeLaneCoefficients() noexcept
{
    lanesReady = false;
    if (!useLanes)
        return;
    const std::array<const SvfBellBank<8>*, 4> deEmphasis = {&wetDeEmphasis[0], &dryDeEmphasis[0],
                                                             &wetDeEmphasis[1], &dryDeEmphasis[1]};
    const std::array<const SvfNotchBank<8>*, 4> notches = {&combinationNotches[0], &combinationNotches[1],
                                                           nullptr, nullptr};
    const std::array<const SvfBellBank<16>*, 4> partials = {&partialBells[0], &partialBells[1], nullptr,
                                                            nullptr};
    for (std::size_t i = 0; i < 8; ++i)
    {
        if (!gatherBand<8>(i, deEmphasis, deEmphasisLanes) || !gatherBand<8>(i, notches, notchLanes))
            return;
    }
    for (std::size_t i = 0; i < 16; ++i)
    {
        if (!gatherBand<16>(i, partials, partialLanes))
            return;
    }
    lanesReady = true;
}

void SaturationSympathize::postBoth(float& wetL, float& dryL, float& wetR, float& dryR) noexcept
{
    if (!isActive())
        return;
    if (!lanesReady)
    {
        post(0, wetL, dryL);
        post(1, wetR, dryR);
        return;
    }
    const std::array<SvfBellBank<8>*, 4> deEmphasis = {&wetDeEmphasis[0], &dryDeEmphasis[0], &wetDeEmphasis[1],
                                                       &dryDeEmphasis[1]};
    const FloatLanes paths = runLanes<false, 8>(deEmphasisLanes, deEmphasis, 4, FloatLanes{wetL, dryL, wetR, dryR});
    const float wetLeft = paths[0];
    const float dryLeft = paths[1];
    const float wetRight = paths[2];
    const float dryRight = paths[3];

    const std::array<SvfNotchBank<8>*, 4> notches = {&combinationNotches[0], &combinationNotches[1], nullptr,
                                                     nullptr};
    const std::array<SvfBellBank<16>*, 4> partials = {&partialBells[0], &partialBells[1], nullptr, nullptr};
    FloatLanes distortion{wetLeft - dryLeft, wetRight - dryRight, 0.0f, 0.0f};
    distortion = runLanes<true, 8>(notchLanes, notches, 2, distortion);
    distortion = runLanes<false, 16>(partialLanes, partials, 2, distortion);

    dryL = dryLeft;
    dryR = dryRight;
    wetL = (distortion[0] + dryLeft) * outputGain.current;
    wetR = (distortion[1] + dryRight) * outputGain.current;
}

float SaturationSympathize::preEmphasize(int channel, float x) noexcept
{
    return preEmphasis[channelIndex(channel)].process(x);
}

void SaturationSympathize::post(int channel, float& wet, float& dry) noexcept
{
    // Idle means bypassed: the hold is too short for every band to glide all the way to 0, and
    // the bands left over must not colour the sound while the stage is off.
    if (!isActive())
        return;
    const std::size_t c = channelIndex(channel);
    wet = wetDeEmphasis[c].process(wet);
    dry = dryDeEmphasis[c].process(dry);
    float distortion = wet - dry;
    distortion = combinationNotches[c].process(distortion);
    distortion = partialBells[c].process(distortion);
    wet = (distortion + dry) * outputGain.current;
}

} // namespace zavrin
