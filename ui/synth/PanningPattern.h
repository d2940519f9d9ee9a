#pragma once

// The PANNING knob shows the six stereo patterns of "spread_mode" in an order of its own, at six
// equally spaced positions: 0 SPREAD (L2R), 0.2 SPREAD (ALT), 0.4 SIDES, 0.6 PAIR, 0.8 PING-PONG,
// 1 RANDOM. The parameter keeps its stored order (raw 0..5), so presets stay as they are.

namespace zavrin
{

inline constexpr int kPanningPatternCount = 6;

// The raw "spread_mode" of the pattern nearest to a knob position (a position outside 0..1 counts
// as the nearer end; one that is not a number as 0).
float panningRawFromVisual(float position) noexcept;

// The knob position of a raw "spread_mode" (rounded to the nearest pattern, limited to 0..5; one
// that is not a number counts as 0).
float panningVisualFromRaw(float raw) noexcept;

// The pattern index 0..5 of a raw value: rounded half away from zero and limited to the patterns.
int panningPatternIndex(float raw) noexcept;

} // namespace zavrin
