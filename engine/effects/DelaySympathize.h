#pragma once

#include "engine/chords/HarmonyAnalysis.h"
#include "engine/effects/LoudnessMatch.h"
#include "engine/effects/SympatheticFilterBanks.h"
#include "engine/effects/TickRamp.h"

#include <array>
#include <cstdint>

namespace zavrin
{

// The chord-tuned delay's settings for one control tick.
struct DelaySympathySettings
{
    bool enabled = false;
    float echoMix = 0.75f;        // share of the echo output replaced by the chord bands
    float bandQ = 5.0f;           // at least 0.1 is used
    float generationFocus = 0.8f; // share of the band weights given to the current generation's note
    float notchDepthDb = 4.0f;    // depth of the departed-note notches in the feedback loop
    float echoSeconds = 0.125f;   // hold and release of the notches (one echo), 0.02..6
    float duckDb = 3.0f;          // output cut while the notches are fully in
    float liftDb = 0.4f;          // output lift while the stage is in
};

// Tunes the delay to the held chord. The echo output rings through band-passes on the chord's
// notes, leaning on one chord note per echo generation so that successive echoes step through the
// chord. When the chord changes, the notes that left it are notched out of the feedback loop for
// about one echo, so the old harmony fades from the repeats faster than the new one.
struct DelaySympathize
{
    enum NotchState : int
    {
        notchOff = 0,
        notchRising = 1,
        notchHolding = 2,
        notchFalling = 3,
    };

    static constexpr int kMaxDeparted = 6;

    SvfBandpassSum<6> bandsLeft;
    SvfBandpassSum<6> bandsRight;
    SvfNotchBank<6> notchLeft;
    SvfNotchBank<6> notchRight;
    // Both channels' echo bands (two bands at a time) and notches in the lanes of one vector (the
    // same result bit for bit); taken after every tick of the banks. Tests switch the lanes off to
    // compare.
    bool useLanes = true;
    SvfSumPairLanes<6> bandLanes;
    SvfBankLanes<6> notchLanes;

    // notchLeft.process(left) and notchRight.process(right), in lanes when they can.
    void notchBoth(float& left, float& right) noexcept;
    LoudnessMatch loudness;   // 0 .. +9 dB
    HarmonyAnalysis analysis; // the last valid analysis

    // The previous chord, to find the notes that left it.
    std::int32_t prevNoteCount = 0;
    std::array<std::int8_t, 12> prevNotes{};
    std::uint16_t prevMask = 0;
    std::int32_t lastChange = 0; // 0: no chord seen yet

    std::array<float, kMaxDeparted> departedHz{};
    int departedCount = 0;
    int notchState = notchOff;
    float notchLevel = 0.0f;
    int notchHold = 0; // ticks

    int echoAge = 0; // the delay's rounded echo age, written per sample while the stage is active

    double sampleRate = 48000.0;
    int tickLength = 32;
    float fadeStep = 32.0f / 960.0f;
    float riseStep = 32.0f / 1440.0f;
    float fade = 0.0f;
    int offHold = 0; // ticks the banks stay in after the fade-out
    int offHoldTicks = 55;

    TickRamp mixRamp;
    TickRamp gainRamp{1.0f, 1.0f, 0.0f}; // linear

    DelaySympathize() noexcept { prepare(48000.0, 32); }

    void prepare(double newSampleRate, int newTickLength) noexcept;

    // Clears the banks, the loudness tracking and the output ramps; the fade, the notch envelope
    // and the chord memory stay.
    void clearState() noexcept;

    // clearState, and the fade, the notch envelope and the previous chord as well.
    void reset() noexcept;

    // Once per control tick, at its start.
    void setTick(const DelaySympathySettings& settings, const HarmonyAnalysis& passed,
                 const HarmonyFrame& frame) noexcept;

    // Called by setTick: notes the chord and, with `collect`, the notes that left it.
    void trackChord(const HarmonyFrame& frame, bool collect) noexcept;

    // Called by setTick: aims the echo bands at the chord, leaning on the current generation.
    void updateEchoBands(const DelaySympathySettings& settings) noexcept;

    // The delay runs the stage (banks in the loop, output) while this holds.
    bool isActive() const noexcept { return fade > 0.0f || offHold > 0; }

    // Once per sample on the delay's echo output.
    void output(float& left, float& right) noexcept;
};

// Both run inside the delay's per-sample step: defined here, always inlined, so that each of the
// step's builds compiles them for its own target.

[[gnu::always_inline]] inline void DelaySympathize::output(float& left, float& right) noexcept
{
    const float m = mixRamp.current;
    float bandLeft = 0.0f;
    float bandRight = 0.0f;
    if (bandLanes.ready)
    {
        const FloatLanes sums = bandLanes.run(FloatLanes{left, right, 0.0f, 0.0f});
        bandLeft = sums[0];
        bandRight = sums[1];
    }
    else
    {
        bandLeft = bandsLeft.process(left);
        bandRight = bandsRight.process(right);
    }
    const float yLeft = (1.0f - m) * left + m * bandLeft;
    const float yRight = (1.0f - m) * right + m * bandRight;
    loudness.track(left, right, yLeft, yRight);
    const float gain = loudness.makeupGain * gainRamp.current;
    left = yLeft * gain;
    right = yRight * gain;
    mixRamp.advance();
    gainRamp.advance();
}

[[gnu::always_inline]] inline void DelaySympathize::notchBoth(float& left, float& right) noexcept
{
    if (!notchLanes.ready)
    {
        left = notchLeft.process(left);
        right = notchRight.process(right);
        return;
    }
    const FloatLanes out = notchLanes.run<SvfLaneMode::notches>(FloatLanes{left, right, 0.0f, 0.0f});
    left = out[0];
    right = out[1];
}

} // namespace zavrin
