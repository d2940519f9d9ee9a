#include "engine/effects/TapeFx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zavrin
{

namespace
{

using sympathetic::svfCoefficientsAt;
using sympathetic::svfHighpass;
using sympathetic::svfStep;

constexpr float kAntiAliasHz = 25400.0f;
constexpr float kLowCutHz = 23.4f;
constexpr float kBumpHz = 35.0f;
constexpr float kDipHz = 100.0f;
constexpr float kEmphasisHz = 5000.0f;
constexpr float kEmphasisGain = 1.9952624f; // +6 dB

} // namespace

void TapeFx::Channel::clearState() noexcept
{
    preInPrevious = 0.0f;
    preOutPrevious = 0.0f;
    deInPrevious = 0.0f;
    deOutPrevious = 0.0f;
    firstInterpolator.reset();
    firstDecimator.reset();
    secondInterpolator.reset();
    secondDecimator.reset();
    antiAliasState = {};
    lowCutState = {};
    bumpState = {};
    dipState = {};
}

void TapeFx::prepare(double sampleRate) noexcept
{
    const float fs = static_cast<float>(sampleRate);
    fourTimes = sampleRate <= 50000.0;
    const float oversampledRate = (fourTimes ? 4.0f : 2.0f) * fs;

    const float d = std::tan(std::numbers::pi_v<float> * std::min(0.49f * fs, kEmphasisHz) / fs);
    emphasis.b0 = (d + kEmphasisGain) / (d + 1.0f);
    emphasis.b1 = (d - kEmphasisGain) / (d + 1.0f);
    emphasis.a1 = (d - 1.0f) / (d + 1.0f);
    emphasis.inverseB0 = (d + 1.0f) / (d + kEmphasisGain);

    for (Channel& ch : channels)
    {
        ch.antiAlias = svfCoefficientsAt(std::min(kAntiAliasHz, 0.49f * oversampledRate), oversampledRate,
                                         sympathetic::kButterworthK);
        ch.lowCut = svfCoefficientsAt(std::min(kLowCutHz, 0.49f * fs), fs, 1.1764705f);
        ch.bump = svfCoefficientsAt(std::min(kBumpHz, 0.49f * fs), fs, 0.54640675f);
        ch.dip = svfCoefficientsAt(std::min(kDipHz, 0.49f * fs), fs, 1.0715193f);
    }

    fadeStep = 1.0f / (0.02f * fs);
    silenceLimit = static_cast<int>(0.5 * sampleRate);
    const int quiet = static_cast<int>(0.002 * sampleRate);
    quietLimit = quiet >= 2 ? quiet : 1;
    clearChannels();
    running = false;
    fade = 0.0f;
    silentSamples = 0;
    quietSamples = 0;
    silenced = false;
}

void TapeFx::clearChannels() noexcept
{
    for (Channel& ch : channels)
        ch.clearState();
}

float TapeFx::curve(float u) noexcept
{
    const float s = (u / 0.794f + 0.1f) * 0.459f;
    if (s >= 1.875f)
        return 1.0f;
    if (s <= -1.875f)
        return -1.0f;
    // q = (s / 1.875)^2: the polynomial meets +-1 with zero slope.
    const float q = 0.28444448f * s * s;
    return s * (1.0f - (2.0f / 3.0f - 0.2f * q) * q);
}

float TapeFx::curveSample(Channel& ch, float u) noexcept
{
    const float v = (curve(u) - curveOffset) * curveGain;
    return svfStep(ch.antiAlias, ch.antiAliasState, v).lp;
}

template <int Factor>
float TapeFx::oversampledCurve(Channel& ch, float y) noexcept
{
    static_assert(Factor == 2 || Factor == 4);
    float a = 0.0f;
    float b = 0.0f;
    ch.firstInterpolator.process(y, a, b);
    if constexpr (Factor == 2)
    {
        // Two statements: the anti-alias filter must see the samples in time order.
        const float v0 = curveSample(ch, a);
        const float v1 = curveSample(ch, b);
        return ch.firstDecimator.process(v0, v1);
    }
    else
    {
        float u0 = 0.0f;
        float u1 = 0.0f;
        float u2 = 0.0f;
        float u3 = 0.0f;
        ch.secondInterpolator.process(a, u0, u1);
        ch.secondInterpolator.process(b, u2, u3);
        const float v0 = curveSample(ch, u0);
        const float v1 = curveSample(ch, u1);
        const float v2 = curveSample(ch, u2);
        const float v3 = curveSample(ch, u3);
        const float first = ch.secondDecimator.process(v0, v1);
        const float second = ch.secondDecimator.process(v2, v3);
        return ch.firstDecimator.process(first, second);
    }
}

template float TapeFx::oversampledCurve<2>(Channel&, float) noexcept;
template float TapeFx::oversampledCurve<4>(Channel&, float) noexcept;

float TapeFx::tapeChannel(Channel& ch, float x) noexcept
{
    const float y = emphasis.b0 * x + emphasis.b1 * ch.preInPrevious - emphasis.a1 * ch.preOutPrevious;
    ch.preInPrevious = x;
    ch.preOutPrevious = y;

    const float c = fourTimes ? oversampledCurve<4>(ch, y) : oversampledCurve<2>(ch, y);

    const float z = (c + emphasis.a1 * ch.deInPrevious - emphasis.b1 * ch.deOutPrevious) * emphasis.inverseB0;
    ch.deInPrevious = c;
    ch.deOutPrevious = z;

    const float h = svfHighpass(ch.lowCut, ch.lowCutState, z);
    const float w = h + bumpGain * ch.bump.k * svfStep(ch.bump, ch.bumpState, h).bp;
    return w + dipGain * ch.dip.k * svfStep(ch.dip, ch.dipState, w).bp;
}

void TapeFx::process(float* left, float* right, int count, bool on) noexcept
{
    if (!running)
    {
        if (!on)
            return;
        clearChannels();
        fade = 0.0f;
        silentSamples = 0;
        quietSamples = 0;
        silenced = false;
        running = true;
    }

    for (int i = 0; i < count; ++i)
    {
        const float xL = left[i];
        const float xR = right[i];
        if (silenced && std::fabs(xL) < 1e-15f && std::fabs(xR) < 1e-15f)
        {
            // Parked: the channels were cleared when the silence was found and the input is still
            // silent, so the machine would only turn rounding noise into more of it. It outputs
            // silence (its part of the fade) until the first sound wakes it.
            fade = on ? std::min(1.0f, fade + fadeStep) : std::max(0.0f, fade - fadeStep);
            left[i] = xL - fade * xL;
            right[i] = xR - fade * xR;
            continue;
        }
        const float yL = tapeChannel(channels[0], xL);
        const float yR = tapeChannel(channels[1], xR);
        fade = on ? std::min(1.0f, fade + fadeStep) : std::max(0.0f, fade - fadeStep);
        float outL = yL;
        float outR = yR;
        if (fade < 1.0f)
        {
            outL = xL + fade * (yL - xL);
            outR = xR + fade * (yR - xR);
        }
        left[i] = outL;
        right[i] = outR;

        if (std::fabs(xL) >= 1e-15f || std::fabs(xR) >= 1e-15f)
        {
            silentSamples = 0;
            quietSamples = 0;
            silenced = false;
        }
        else if (!silenced)
        {
            ++silentSamples;
            quietSamples = std::fabs(outL) < 1e-7f && std::fabs(outR) < 1e-7f ? quietSamples + 1 : 0;
            if (quietSamples >= quietLimit || silentSamples >= silenceLimit)
            {
                clearChannels();
                left[i] = 0.0f;
                right[i] = 0.0f;
                silenced = true;
            }
        }
    }

    if (!on && fade <= 0.0f)
        running = false;
}

} // namespace zavrin
