/*
 * Synthesises one short click into a buffer and mixes it into a stereo pair at the requested
 * offsets. prepare has to run first, because render adds nothing while the buffer is empty. The
 * read position and the active flag outlive a render call, so a click longer than one block
 * carries on in the next.
 */
#include "engine/core/Metronome.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zavrin
{

namespace
{

constexpr float kAccentRatio = 1.4983071f; // a fifth up
constexpr float kClickGain = 0.25118864f;  // -12 dB

} // namespace

void Metronome::prepare(double sampleRate)
{
    active = false;
    position = 0.0;
    increment = 1.0;
    long length = std::lround(0.06 * sampleRate);
    // Interpolation reads two neighbouring samples, so the buffer never gets shorter than two.
    if (length < 3)
        length = 2;
    const long fade = std::lround(0.005 * sampleRate);
    click.assign(static_cast<std::size_t>(length), 0.0f);

    // A noise burst of 1.5 ms over a 1250 Hz tone with a fast-decaying 3200 Hz overtone.
    std::uint32_t state = 0x01234567u;
    double peak = 0.0;
    for (long j = 0; j < length; ++j)
    {
        state = state * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(state >> 8) * 0x1p-23 - 1.0) * 0.5;
        const double t = static_cast<double>(j) / sampleRate;
        const double tone =
            0.35 * std::exp(-t / 0.004) * std::sin(20106.192982974677 * t) + std::sin(7853.981633974483 * t);
        double s = std::exp(-t / 0.0015) * noise +
                   std::exp(-t / 0.01) * (1.0 - std::exp(-t / 0.0003333333333333333)) * tone;
        const long i = length - 1 - j;
        // Ramps the tail to exactly zero: at 48000 Hz the buffer has 2880 samples and the last 240
        // are scaled from 239/240 down to 0. With a fade of 0 the division is never reached.
        if (i < fade)
            s *= static_cast<double>(i) / static_cast<double>(fade);
        click[static_cast<std::size_t>(j)] = static_cast<float>(s);
        peak = std::max(peak, std::abs(s));
    }
    if (peak > 0.0)
        for (auto& sample : click)
            sample = static_cast<float>(sample / peak);
}

void Metronome::render(float* left, float* right, int numSamples, const MetronomeClicks& clicks) noexcept
{
    if (click.empty() || numSamples <= 0)
        return;
    const double end = static_cast<double>(click.size() - 1);
    const int count = std::clamp(clicks.count, 0, kMaxMetronomeClicks);
    int next = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        // Of several clicks due on the same sample the last one wins, and a click still sounding
        // is cut off and restarted.
        while (next < count && clicks.entries[static_cast<std::size_t>(next)].offset <= i)
        {
            const bool accent = clicks.entries[static_cast<std::size_t>(next)].accent;
            position = 0.0;
            increment = accent ? static_cast<double>(kAccentRatio) : 1.0;
            active = true;
            ++next;
        }
        if (!active)
            continue;
        // Stopping at the last index keeps k + 1 inside the buffer. An accented click in a buffer
        // of 2880 samples ends after 1922 output samples.
        if (position >= end)
        {
            active = false;
            continue;
        }
        const auto k = static_cast<std::size_t>(position);
        const double frac = position - static_cast<double>(k);
        const float v = static_cast<float>(click[k] + (click[k + 1] - click[k]) * frac) * kClickGain;
        left[i] += v;
        right[i] += v;
        position += increment;
    }
}

} // namespace zavrin
