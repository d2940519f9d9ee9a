/*
 * Splits a panel's size into child rectangles by handing out the remaining length piece by piece.
 * Each piece takes the smaller of what it wants and what is left, so when space runs short the
 * later pieces shrink to nothing first. The side panel's upper card is also the knob card's area,
 * and the second function lays that card out in its own coordinates, starting again from 0.
 */
#include "ui/main/PerformancePanelLayout.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kCardHeight = 171; // the knob card's height when the panel is tall enough
constexpr int kCardGap = 12;
constexpr int kInset = 16;
constexpr int kJoystickSize = 88;
constexpr int kColumnGap = 12;
constexpr int kLearnHeight = 24;
constexpr int kLearnGap = 8;
// The buttons' height of 24 plus 2 pixels of air above the disc.
constexpr int kLearnAboveDisc = 26;

constexpr int kKnobColumnGap = 40;
constexpr int kKnobRowGap = 21;
constexpr int kBeatButtonGap = 6;

int nonNegative(int v)
{
    return std::max(v, 0);
}

} // namespace

ChordPerformanceLayout layoutChordPerformancePanel(int width, int height, bool learnButtonsVisible)
{
    const int w = nonNegative(width);
    const int h = nonNegative(height);
    ChordPerformanceLayout out;
    const int top = std::min(h, kCardHeight);
    out.upperCard = {0, 0, w, top};
    out.phrasePanel = out.upperCard;
    const int gap = std::min(h - top, kCardGap);
    out.lowerCard = {0, top + gap, w, h - top - gap};

    const int innerW = nonNegative(w - 2 * kInset);
    const int innerH = nonNegative(h - top - gap - 2 * kInset);
    const int y = top + gap + kInset;

    // The 112 is the joystick and a gap on either side of it: 88 + 2 * 12. A 300 wide panel has
    // 268 inside, so the columns get (268 - 112) / 2 = 78. Below 112 the columns are 0 wide and
    // the joystick takes what the first gap leaves.
    const int colW = nonNegative(std::min(innerW, (innerW - 112) / 2));
    int rest = innerW - colW;
    const int g1 = std::min(rest, kColumnGap);
    rest -= g1;
    const int joyW = std::min(rest, kJoystickSize);
    out.joystick = {kInset + colW + g1, y, joyW, innerH};

    if (learnButtonsVisible)
    {
        // The buttons sit side by side just above the top of the joystick's disc.
        const float discRadius = static_cast<float>(std::min(joyW, innerH)) / 2.0f - 2.0f;
        // In a 300 by 400 panel innerH is 185 and y is 199; the disc's radius is 42 and its top
        // lies 50.5 below y, rounded to 51. The buttons start at 199 + 51 - 26 = 224 and end at
        // 248.
        const int learnTop = y +
                             static_cast<int>(std::lround(static_cast<float>(innerH) / 2.0f - discRadius)) -
                             kLearnAboveDisc;
        const int half = nonNegative(std::min(joyW, (joyW - kLearnGap) / 2));
        const int g = nonNegative(std::min(joyW - half, kLearnGap));
        out.learnX = {out.joystick.getX(), learnTop, half, kLearnHeight};
        out.learnY = {out.joystick.getX() + half + g, learnTop, nonNegative(joyW - half - g), kLearnHeight};
    }

    rest -= joyW;
    const int g2 = std::min(rest, kColumnGap);
    rest -= g2;
    out.leftColumn = {kInset, y, colW, innerH};
    // Takes the remainder rather than colW, so an odd pixel ends up here: a 301 wide panel gives
    // 78 on the left and 79 on the right.
    out.rightColumn = {kInset + colW + g1 + joyW + g2, y, nonNegative(rest), innerH};
    return out;
}

PhrasePerformanceLayout layoutPhrasePerformancePanel(int width, int height, int knobHeight,
                                                     const std::array<int, 6>& preferredWidths,
                                                     juce::Point<int> beatButtonSize)
{
    PhrasePerformanceLayout out;
    const int innerW = nonNegative(width - 2 * kInset);
    const int innerH = nonNegative(height - 2 * kInset);
    const int colW = nonNegative((innerW - 2 * kKnobColumnGap) / 3);

    std::array<int, 3> columnX{};
    std::array<int, 3> columnW{};
    int rest = innerW;
    int x = kInset;
    for (int c = 0; c < 3; ++c)
    {
        // The last column takes the rest of the division. At width 300, colW is (268 - 80) / 3 =
        // 62, and the columns are 62, 62 and 64 wide at x 16, 118 and 220.
        const int cw = c < 2 ? std::min(rest, colW) : rest;
        columnX[static_cast<std::size_t>(c)] = x;
        columnW[static_cast<std::size_t>(c)] = cw;
        rest -= cw;
        x += cw;
        if (c < 2)
        {
            const int gap = std::min(rest, kKnobColumnGap);
            rest -= gap;
            x += gap;
        }
    }

    // The first row is served before the gap and the second row. At height 171 there are 139
    // inside, which knobs 59 high fill exactly: 59 + 21 + 59.
    const int row1H = std::min(innerH, knobHeight);
    const int rowGap = std::min(innerH - row1H, kKnobRowGap);
    const int row2H = std::min(innerH - row1H - rowGap, knobHeight);
    const std::array<int, 2> rowY{kInset, kInset + row1H + rowGap};
    const std::array<int, 2> rowH{row1H, row2H};

    for (std::size_t i = 0; i < 6; ++i)
    {
        const std::size_t column = i % 3;
        const std::size_t row = i / 3;
        const int cw = columnW[column];
        // A knob may be wider than its column and then spreads evenly into the gaps: a preferred
        // width of 70 in the 62 wide column at x 118 starts at 114.
        const int kw = std::max(cw - 8, preferredWidths[i]);
        out.knobs[i] = {columnX[column] + (cw - kw) / 2, rowY[row], kw, rowH[row]};
    }

    const juce::Rectangle<int>& timing = out.knobs[0];
    const juce::Rectangle<int>& dynamics = out.knobs[1];
    const int bw = beatButtonSize.x;
    // Normally 6 pixels right of the timing knob, but moved left when needed to stay 6 clear of
    // the dynamics knob. With timing ending at 74 and dynamics starting at 122, a 30 wide button
    // goes to 80 and a 40 wide one to 76.
    out.beatButton = {std::min(dynamics.getX() - bw - kBeatButtonGap, timing.getRight() + kBeatButtonGap),
                      timing.getY(), bw, beatButtonSize.y};
    return out;
}
