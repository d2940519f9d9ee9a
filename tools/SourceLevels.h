#pragma once

// How loud a voice source or a percussion sound plays through the engine, measured the same way by
// the developer report and by the tests of the installed material: a 4-note chord or one note at a
// velocity, held, as maximum momentary loudness (LUFS), and percussion hits as their peaks. The
// caller installs the material and sets the source in the parameters. Plain C++ over the engine.

#include "engine/core/TickRecords.h"
#include "engine/voices/SynthEngine.h"
#include "tools/LoudnessMeter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace zavrin::levels
{

inline constexpr double kRate = 48000.0;
inline constexpr float kVelocity100 = 100.0f / 127.0f;
inline constexpr std::array<int, 4> kChord = {60, 64, 67, 71}; // Cmaj7 around middle C

struct StereoRender
{
    std::vector<float> left;
    std::vector<float> right;
};

// The notes started together as one chord of notes.size() lanes and held for `seconds`.
inline StereoRender renderHeld(const VoiceParams& params, const std::vector<int>& notes, float velocity,
                               double seconds, int laneCount)
{
    auto engine = std::make_unique<SynthEngine>();
    engine->prepare(kRate);
    for (std::size_t i = 0; i < notes.size(); ++i)
        engine->noteOn(notes[i], velocity, static_cast<int>(i), laneCount);
    const auto total = static_cast<std::size_t>(seconds * kRate);
    StereoRender out{std::vector<float>(total, 0.0f), std::vector<float>(total, 0.0f)};
    for (std::size_t start = 0; start < total; start += 32)
        engine->render(out.left.data() + start, out.right.data() + start,
                       static_cast<int>(std::min<std::size_t>(32, total - start)), params, nullptr, nullptr);
    return out;
}

inline double loudnessOf(const StereoRender& render)
{
    return loudness::maxMomentaryLufs({render.left.data(), render.right.data()}, render.left.size(), kRate);
}

// The 4-note chord at velocity 100, held two seconds.
inline double chordLufs(const VoiceParams& params)
{
    return loudnessOf(renderHeld(params, {kChord.begin(), kChord.end()}, kVelocity100, 2.0, 4));
}

// One note of a 4-note chord's lane at a velocity, held one second: where velocity layers switch.
inline double noteLufs(const VoiceParams& params, int note, float velocity)
{
    return loudnessOf(renderHeld(params, {note}, velocity, 1.0, 4));
}

// Hits of the percussion sound params.percSound at velocity 100, one a second (the pool takes the
// sound's takes in turn), each as its peak in dBFS.
inline std::vector<double> percussionPeaksDb(const VoiceParams& params, int hits)
{
    auto engine = std::make_unique<SynthEngine>();
    engine->prepare(kRate);
    const auto perHit = static_cast<std::size_t>(kRate);
    std::vector<float> left(perHit), right(perHit);
    std::vector<double> peaks;
    for (int hit = 0; hit < hits; ++hit)
    {
        engine->percussionNoteOn(60, kVelocity100, 0, 4);
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        for (std::size_t start = 0; start < perHit; start += 32)
            engine->render(left.data() + start, right.data() + start,
                           static_cast<int>(std::min<std::size_t>(32, perHit - start)), params, nullptr,
                           nullptr);
        float peak = 0.0f;
        for (std::size_t i = 0; i < perHit; ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        peaks.push_back(peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -200.0);
    }
    return peaks;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

} // namespace zavrin::levels
