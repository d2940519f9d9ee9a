#pragma once

#include <cstdint>
#include <string>

namespace zavrin
{
struct Chord;
enum class ChordSpelling : std::uint8_t;
} // namespace zavrin

// Small rules of the main window's 33 ms poll, kept apart from the window so that they are tested
// without a display.

namespace zavrin::ui
{

// Every animation of the poll advances by this step, however late the tick came.
inline constexpr float kPollStepSeconds = 1.0f / 30.0f;

// The poll's pace. It ticks every 33 ms while anything it shows moves (sound on the meter, a phrase
// stepping, a pad breathing, a toast, a drag, modulation rings, the paused transport's glow); after a
// second in which nothing moved it rests, ticking only often enough to catch a change that no event
// announces (a host automating a switch). MIDI, the keyboard, the pointer and the processor's hooks
// wake it at once.
inline constexpr int kPollIntervalMs = 33;
inline constexpr int kRestingPollIntervalMs = 250;
inline constexpr int kQuietTicksBeforeRest = 30;

// The interval until the next tick after `quietTicks` ticks in a row in which nothing moved.
int pollIntervalAfterQuietTicks(int quietTicks) noexcept;

// The chord size the window works with: 5 and 6 as set, anything else 4.
int shownChordSize(int polyphony) noexcept;

// Beats of a bar the phrase knobs edit for a phrase's subdivision: 3 on the triplet grids, else 4
// (also for an index outside the table).
int beatsPerSubdivision(int subdivision) noexcept;

// The parameter whose knob draws a modulation destination's ring, or -1 for a destination outside
// 0..24. The shared panning destination is drawn on the spread-width knob.
int modRingParamFor(int destination) noexcept;

// A notice that shows fully for a while and then fades out.
struct ToastAge
{
    float elapsedSeconds = 0.0f;
    bool visible = true;
    bool fading = false;  // when set, `opacity` is what the toast shows now
    float opacity = 1.0f; // 0..1
};

inline constexpr float kToastHoldSeconds = 2.5f;
inline constexpr float kToastFadeSeconds = 0.4f;

// One tick of a visible toast that is not held: its age grows by `step`; past the hold it fades
// linearly and is hidden once the fade is over.
ToastAge ageToast(float elapsedSeconds, float step) noexcept;

// The capture toast while chord capture runs: how many notes are still needed, or, once the held
// notes fill the chord, the held chord's name spelled as the pad shows chords.
std::string captureToastText(bool complete, int notesMissing, const Chord& heldChord, ChordSpelling spelling);

} // namespace zavrin::ui
