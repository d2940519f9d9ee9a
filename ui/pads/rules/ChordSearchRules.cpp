/*
 * Converts inversions between chord sizes, captions and steps them, and places the parts of the
 * chord search dialog. An inversion is a signed count of steps in which as many steps as the chord
 * has notes make one octave, so it is split into whole octaves and a remainder. Note counts and
 * bases below 1 are raised to 1 before they divide.
 */
#include "ui/pads/rules/ChordSearchRules.h"

#include <algorithm>
#include <cstdlib>

namespace zavrin
{

namespace
{

constexpr std::array<const char*, 6> kOrdinals = {"", "1st", "2nd", "3rd", "4th", "5th"};

std::string octaves(int count)
{
    return std::to_string(count) + (count == 1 ? " Octave" : " Octaves");
}

std::string ordinal(int index)
{
    return kOrdinals[static_cast<std::size_t>(std::clamp(index, 0, int(kOrdinals.size()) - 1))];
}

} // namespace

int searchChordSize(int polyphony) noexcept
{
    return (polyphony == 5 || polyphony == 6) ? polyphony : 4;
}

int inversionStepLimit(int noteCount) noexcept
{
    return 3 * std::max(noteCount, 1);
}

int inversionInChordSize(int steps, int basis, int noteCount) noexcept
{
    const int n = std::max(noteCount, 1);
    const int b = std::max(basis, 1);
    // Clamped before std::abs, which could not negate the lowest int.
    steps = std::clamp(steps, -3 * b, 3 * b);
    const int m = std::abs(steps);
    const int whole = m / b;
    // Counting down, r becomes the inversion above the octave reached: -1 against 4 notes gives r
    // = 3. The cap at n - 1 then stops a high inversion of a larger chord from spilling into the
    // next octave: 5 against 6 notes reads as 3 against 4.
    int r = m % b;
    if (steps < 0 && r != 0)
        r = b - r;
    r = std::min(r, n - 1);
    if (steps >= 0)
        return r + whole * n;
    // -5 against 4 notes has whole = 1 and r = 3, which for 6 notes is 3 - 6 * 2 = -9; -4 has r =
    // 0 and gives -6.
    return r == 0 ? -(whole * n) : r - n * (whole + 1);
}

std::string inversionCaption(int steps, int noteCount)
{
    if (steps == 0)
        return "Root Position";
    const int n = std::max(noteCount, 1);
    const int m = std::abs(steps);
    const int whole = m / n;
    const int r = m % n;
    if (steps > 0)
    {
        if (r == 0)
            return "+" + octaves(whole);
        return (whole >= 1 ? "+" + octaves(whole) + ", " : std::string()) + ordinal(r) + " Inversion";
    }
    if (r == 0)
        return "-" + octaves(whole);
    // Within the first octave down there is no octave part: one step down reads "-3rd Inversion".
    return (whole >= 1 ? "-" + octaves(whole) + ", " : std::string()) + "-" + ordinal(n - r) + " Inversion";
}

int steppedInversion(int steps, int direction, int noteCount) noexcept
{
    const int limit = inversionStepLimit(noteCount);
    return std::clamp(steps + (direction < 0 ? -1 : 1), -limit, limit);
}

bool canStepInversion(int steps, int direction, int noteCount) noexcept
{
    const int limit = inversionStepLimit(noteCount);
    return direction < 0 ? steps > -limit : steps < limit;
}

int authoredInversionBasis(int storedBasis, int noteCount) noexcept
{
    return storedBasis != 0 ? storedBasis : std::max(noteCount, 1);
}

int storedInversionBasis(int steps, int basis, int explicitBasis) noexcept
{
    if (explicitBasis > 0)
        return explicitBasis;
    return steps != 0 ? basis : 0;
}

namespace ui
{

ChordSearchLayout layoutChordSearch(int width, int height, const ChordSearchWidths& widths) noexcept
{
    constexpr int w = kChordSearchContentWidth;
    const int cx = width / 2;
    const int cy = height / 2;
    const int x0 = cx - w / 2;
    const int right = x0 + w;
    const auto upTo = [](int preferred, int room) { return std::clamp(preferred, 0, std::max(room, 0)); };

    ChordSearchLayout l;
    l.card = {cx - kChordSearchCardWidth / 2, cy - 391, kChordSearchCardWidth, kChordSearchCardHeight};
    l.title = {x0, cy - 365, w, 24};
    l.step1 = {x0, cy - 308, w, 20};
    l.searchInput = {x0, cy - 272, w, 28};
    l.resultList = {x0, cy - 240, w, 153};

    l.step2 = {x0, cy - 54, w, 20};
    // Left to right at their preferred widths; the gaps and then the buttons give way when the row is full.
    int x = x0;
    // Five shapes of 80 need 432 px with their gaps; the first four use 352 of the 368, so the
    // fifth gets 16 and nothing passes the right edge.
    for (std::size_t i = 0; i < l.shapes.size(); ++i)
    {
        const int shapeWidth = upTo(widths.shapes[i], right - x);
        l.shapes[i] = {x, cy - 18, shapeWidth, 28};
        x += shapeWidth;
        x += std::min(8, right - x);
    }
    l.noRoot = {x0, cy + 26, upTo(widths.noRoot, w), 28};
    l.inversionDown = {x0, cy + 70, 28, 28};
    l.inversionUp = {cx - 152, cy + 70, 28, 28};
    l.inversionLabel = {cx - 108, cy + 70, 292, 28};

    l.step3 = {x0, cy + 131, w, 20};
    const int playWidth = upTo(widths.play, w);
    l.play = {x0, cy + 167, playWidth, 28};
    // A wide play button eats into the gap first: at 360 the gap is 8 and autoPreview has width 0,
    // never negative.
    const int gap = playWidth > w - 16 ? w - playWidth : 16;
    l.autoPreview = {x0 + playWidth + gap, cy + 167, upTo(widths.autoPreview, w - playWidth - gap), 28};

    l.step4 = {x0, cy + 228, w, 20};
    l.labelInput = {x0, cy + 264, w, 28};

    const int actionWidth = upTo(std::max(widths.save, widths.close), w);
    l.save = {right - actionWidth, cy + 325, actionWidth, 40};
    // Both buttons share the wider preferred width until it passes 180; beyond that save keeps its
    // width and close shrinks, to 160 at 200.
    const int closeWidth = std::max(0, std::min(w - 8 - actionWidth, actionWidth));
    l.close = {l.save.x - 8 - closeWidth, cy + 325, closeWidth, 40};

    // Each line lies 16 px below the part above it and 17 px above the next.
    l.dividerY = {cy - 325, cy - 71, cy + 114, cy + 211, cy + 308};
    return l;
}

} // namespace ui

} // namespace zavrin
