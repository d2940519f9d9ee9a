#pragma once

#include "engine/core/PolyphonyCount.h"
#include "engine/phrases/Phrase.h"

#include <cstdint>

namespace zavrin
{

// A mouse press and drag over the velocity-level or strum lane of the phrase step grid, turned into
// changes of the per-step voice levels or strum directions. Columns the pointer skips between two
// events are painted by interpolation.
//
// Velocity lane rows count from the top: lane row r stands for the voice level voices - r, so the top
// row is the full chord and the bottom row one voice. `value` is the pointer position within the
// lane as 0..1, or any negative number to derive it from the row.
struct ColumnPaintGesture
{
    enum class Target : int
    {
        velocity = 0,
        strum = 1,
    };

    bool active = false;
    Target target = Target::velocity;
    int startStep = 0;
    bool moved = false;   // the pointer has left the start column
    bool erasing = false; // the first click lowered the level to 0, so the stroke paints level 0
    int lastStep = 0;
    int lastRow = 0;
    float lastValue = 0.0f;
    PolyphonyCount voices = 4; // number of lane rows

    // Starts a gesture and paints the first column; true when the phrase changed. Clicking the top
    // cell of a bar lowers it by one level.
    bool begin(Phrase& phrase, Target laneTarget, int step, int row, PolyphonyCount laneVoices,
               float value) noexcept;

    // Continues an active gesture; true when the phrase changed. Does nothing after end().
    bool drag(Phrase& phrase, int step, int row, float value) noexcept;

    void end() noexcept { active = false; }

private:
    int clampRow(int row) const noexcept;
    float resolveValue(float value, int row) const noexcept;
    bool paintLevel(Phrase& phrase, int step, int desired, bool onlyWhenLevelDiffers) const noexcept;
    static bool paintStrum(Phrase& phrase, int step, float value) noexcept;
};

} // namespace zavrin
