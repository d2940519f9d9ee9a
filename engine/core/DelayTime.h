#pragma once

#include <array>

namespace zavrin
{

// The musical divisions the Delay Time control snaps to: where each sits on the control, its length
// in quarter-note beats and the text shown for it.
inline constexpr std::array<float, 7> kDelayDivisionPositions = {0.1f,  0.25f, 0.375f, 0.5f,
                                                                 0.65f, 0.8f,  1.0f};
inline constexpr std::array<float, 7> kDelayDivisionBeats = {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 4.0f};
inline constexpr std::array<const char*, 7> kDelayDivisionLabels = {"1/16", "1/8", "1/8.", "1/4",
                                                                    "1/4.", "1/2", "1 BAR"};

// What a Delay Time control value means at a tempo.
struct DelayTimeTarget
{
    float ms = 500.0f;      // 1..8000
    int division = -1;      // the division the control sits on exactly, -1 between divisions
    bool atMinimum = false; // the control is exactly 0 (shown as "1/64")
    bool clamped = false;   // the time was limited to 1 or 8000 ms
};

// Maps the control (0..1) to a time at `bpm`: from a 1/64 note at 0 up to a 1/16 note at 0.1 on an
// exponential curve, then linearly between the divisions. A non-finite control counts as 0.5 and a
// tempo that is not finite or not above 0 as 120 bpm. Pure; safe on any thread.
DelayTimeTarget delayTimeTargetFor(float control, double bpm) noexcept;

} // namespace zavrin
