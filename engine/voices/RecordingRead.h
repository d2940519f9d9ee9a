#pragma once

#include <algorithm>
#include <cstdint>

namespace zavrin
{

// A 16-bit recording as a voice reads it: the samples, their count and the gain of the layer.
struct RecordingView
{
    const std::int16_t* data = nullptr;
    std::int32_t length = 0;
    float gain = 1.0f;
};

// One sample of a recording between two of its samples, `fraction` past `position`: the cubic through
// the four neighbours, the first and last sample held beyond the ends.
inline float readRecordingAt(const RecordingView& recording, std::int32_t position, float fraction) noexcept
{
    const std::int32_t last = recording.length - 1;
    const auto at = [&](std::int32_t index) noexcept
    { return static_cast<float>(recording.data[std::clamp(index, 0, last)]) * (1.0f / 32768.0f); };
    const float y0 = at(position - 1);
    const float y1 = at(position);
    const float y2 = at(position + 1);
    const float y3 = at(position + 2);
    const float c1 = 0.5f * (y2 - y0);
    const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
    return (((c3 * fraction + c2) * fraction + c1) * fraction + y1) * recording.gain;
}

// How a read position steps at one rate, worked out once for the rate (a voice holding a note keeps
// it piece after piece). Where every sum of a fraction below 1 and the rate has one of two whole
// parts, `low` or `low` + 1, the fraction alone says which: the sum reaches `low` + 1 exactly when the
// fraction is at least `threshold`.
//
// Where the rate is at least 1/2 and the last bit of its mantissa is 0, the read can count in units
// of the rate's last bit instead (`unitShift` of them to a whole, the rate `rateUnits` of them; 0 where
// it cannot): from a fraction that is an even number of units, every sum of fraction and rate is an
// even number of units below four times the rate, which the float sum holds exactly, so the walk is
// whole-number arithmetic with no rounding and each read's place follows from its index alone.
struct RecordingStep
{
    float rate = 0.0f;
    bool twoWholes = false;
    std::int32_t low = 0;
    float threshold = 1.0f;
    int unitShift = 0;
    std::int32_t rateUnits = 0;
};

RecordingStep recordingStepFor(float rate) noexcept;

// Reads `count` (at most 64) samples from `position` + `fraction` on, `step.rate` recording samples
// per output sample, each times `sourceGain`, into `out`, and moves the position on; 0 once the read
// passes the end. Every sample has the arithmetic of readRecordingAt, and the position moves as
// `fraction += rate`, then the whole part of the fraction goes to the position. Where the processor
// has AVX the read runs in a build of the same code for it (the same arithmetic, so the same samples
// bit for bit); `wideInstructions` false keeps to the plain build, for comparing the two.
void readRecordingPiece(const RecordingView& recording, std::int32_t& position, float& fraction,
                        const RecordingStep& step, float sourceGain, float* out, int count,
                        bool wideInstructions = true) noexcept;

// The same, working out the step for `rate` first.
inline void readRecordingPiece(const RecordingView& recording, std::int32_t& position, float& fraction,
                               float rate, float sourceGain, float* out, int count,
                               bool wideInstructions = true) noexcept
{
    readRecordingPiece(recording, position, fraction, recordingStepFor(rate), sourceGain, out, count,
                       wideInstructions);
}

} // namespace zavrin
