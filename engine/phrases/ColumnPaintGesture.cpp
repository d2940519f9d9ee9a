/*
 * Turns pointer events into per-step velocities or strum directions. begin stores the lane, its
 * row count and the first column; drag then paints from the last stored position to the new one
 * and stores that in turn, so events must arrive in order. paintLevel and paintStrum do the writes
 * and report whether a stored value changed.
 */
#include "engine/phrases/ColumnPaintGesture.h"

#include <algorithm>
#include <cstdlib>

namespace zavrin
{

namespace
{
int clampStep(int step) noexcept
{
    return std::clamp(step, 0, kPhraseSteps - 1);
}
} // namespace

int ColumnPaintGesture::clampRow(int row) const noexcept
{
    return std::clamp(row, 0, std::max<int>(voices, 1) - 1);
}

float ColumnPaintGesture::resolveValue(float value, int row) const noexcept
{
    // A negative value becomes the centre of its row: with four rows, row 0 gives 0.125 and row 2
    // gives 0.625, which paintStrum turns into +1.
    if (value >= 0.0f)
        return std::min(value, 1.0f);
    const int m = std::min(std::max<int>(voices, 1), 6);
    return (static_cast<float>(std::min(row, m - 1)) + 0.5f) / static_cast<float>(m);
}

bool ColumnPaintGesture::paintLevel(Phrase& phrase, int step, int desired,
                                    bool onlyWhenLevelDiffers) const noexcept
{
    std::uint8_t& velocity = phrase.velocities[static_cast<std::size_t>(step)];
    // With four voices, velocity 95 already stands for level 3, so an interpolated column keeps
    // it, whereas a direct paint sets the exact 98.
    if (onlyWhenLevelDiffers && phraseVoiceLevel(velocity, voices) == desired)
        return false;
    const std::uint8_t painted = phraseLevelVelocity(desired, voices);
    const bool changed = velocity != painted;
    velocity = painted;
    return changed;
}

bool ColumnPaintGesture::paintStrum(Phrase& phrase, int step, float value) noexcept
{
    std::int8_t& direction = phrase.strumDirections[static_cast<std::size_t>(step)];
    const std::int8_t painted = value >= 0.5f ? 1 : -1;
    const bool changed = direction != painted;
    direction = painted;
    return changed;
}

bool ColumnPaintGesture::begin(Phrase& phrase, Target laneTarget, int step, int row,
                               PolyphonyCount laneVoices, float value) noexcept
{
    // Set before the row is clamped, because clampRow and resolveValue both read voices.
    voices = laneVoices;
    active = true;
    target = laneTarget;
    startStep = clampStep(step);
    lastStep = startStep;
    moved = false;
    erasing = false;
    lastRow = clampRow(row);
    lastValue = resolveValue(value, lastRow);

    if (target == Target::strum)
        return paintStrum(phrase, startStep, lastValue);

    const int current = phraseVoiceLevel(phrase.velocities[static_cast<std::size_t>(startStep)], voices);
    int desired = voices - lastRow;
    // With four voices and level 3 the top of the bar is row 1, and a click there gives level 2.
    // On row 3 at level 1 it gives 0, which starts an erasing stroke.
    if (current != 0 && lastRow == voices - current)
        desired = current - 1; // a click on the top of a bar lowers it by one level
    erasing = desired == 0;
    return paintLevel(phrase, startStep, desired, false);
}

bool ColumnPaintGesture::drag(Phrase& phrase, int step, int row, float value) noexcept
{
    if (!active)
        return false;
    step = clampStep(step);
    row = clampRow(row);
    value = resolveValue(value, row);

    // In the strum lane, movement within one row still counts, since the value can cross 0.5
    // there.
    if (step == lastStep && row == lastRow && (target == Target::velocity || value == lastValue))
        return false;

    bool changed = false;
    if (!moved && step != startStep)
    {
        // Once the stroke leaves its first column it paints, so the first column takes the plain
        // level of its row instead of the lowering a click on the top of a bar gives.
        moved = true;
        if (!erasing)
        {
            if (target == Target::strum)
                changed = paintStrum(phrase, startStep, lastValue) || changed;
            else
                changed = paintLevel(phrase, startStep, voices - lastRow, false) || changed;
        }
    }

    if (step != lastStep)
    {
        const int distance = std::abs(step - lastStep);
        const int direction = step > lastStep ? 1 : -1;
        for (int k = 1; k <= distance; ++k)
        {
            const int column = lastStep + direction * k;
            if (target == Target::strum)
            {
                const float between =
                    lastValue + static_cast<float>(k) * (value - lastValue) / static_cast<float>(distance);
                changed = paintStrum(phrase, column, between) || changed;
            }
            else
            {
                // Adding distance / 2 rounds to the nearest row: from row 0 to row 3 over two
                // columns, k = 1 gives (3 + 1) / 2 = 2.
                const int between = clampRow((lastRow * (distance - k) + row * k + distance / 2) / distance);
                changed = paintLevel(phrase, column, erasing ? 0 : voices - between, true) || changed;
            }
        }
    }
    else if (target == Target::strum)
    {
        changed = paintStrum(phrase, step, value) || changed;
    }
    else
    {
        changed = paintLevel(phrase, step, erasing ? 0 : voices - row, false) || changed;
    }

    // Stored only now, because the painting above interpolates from the old position.
    lastStep = step;
    lastRow = row;
    lastValue = value;
    return changed;
}

} // namespace zavrin
