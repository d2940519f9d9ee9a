/*
 * Turns the footer's size and the measured widths into rectangles, keeping no state between calls.
 * The left cursor runs first, because the space it leaves decides how wide the output slot is, and
 * its last control bounds the centre group on the left. A second cursor then hands out the centre
 * group.
 */
#include "ui/main/TransportFooterLayout.h"

#include <algorithm>

namespace
{

constexpr int kRowHeight = 28;
constexpr int kEdge = 16;
constexpr int kGap = 10;
constexpr int kOutputGroupWidth = 281;

// Lays pieces out left to right from `x`, each no wider than what is left of `remaining`.
struct RowCursor
{
    int x;
    int y;
    int remaining;

    void skip(int width)
    {
        const int taken = std::clamp(width, 0, remaining);
        x += taken;
        remaining -= taken;
    }

    juce::Rectangle<int> take(int width)
    {
        // std::clamp needs an upper bound no lower than its lower one, so `remaining` must start
        // at zero or more; a negative width then takes nothing.
        const int taken = std::clamp(width, 0, remaining);
        const juce::Rectangle<int> area(x, y, taken, kRowHeight);
        x += taken;
        remaining -= taken;
        return area;
    }
};

} // namespace

TransportFooterLayout layoutTransportFooter(const TransportFooterLayoutInput& input)
{
    const int width = std::max(0, input.width);
    const int rowY = 4 + (std::max(0, input.height - 8) - kRowHeight) / 2;

    TransportFooterLayout layout;
    RowCursor left{kEdge, rowY, std::max(0, width - 2 * kEdge)};
    left.skip(2);
    layout.transport = left.take(68);
    if (input.hosted)
    {
        left.skip(kGap);
        layout.sync = left.take(60);
    }
    left.skip(kGap);
    layout.midiLearn = left.take(input.midiLearnWidth);
    left.skip(kGap);
    layout.pianoMode = left.take(input.pianoModeWidth);

    const int outputWidth = std::min(kOutputGroupWidth, left.remaining);
    // With less than 281 px left the group is centred on its narrower slot: 201 left puts it 40 px
    // left of the slot's start.
    const int outputX = (width - kEdge) - outputWidth - (kOutputGroupWidth - outputWidth) / 2;
    layout.outputLabel = {outputX, rowY, 56, kRowHeight};
    layout.fader = {outputX + 64, rowY, 145, kRowHeight};
    layout.dbReadout = {outputX + 217, rowY, 64, kRowHeight};

    const int metronomeWidth = std::max(0, input.metronomeWidth);
    // The sum of the pieces and gaps below: 120 + 10 + 44 + 10 + 160 + 10 + 160 = 514, and the gap
    // before the metronome makes 524. Change them together.
    const int centreWidth = input.hosted ? 514 : 524 + metronomeWidth;
    RowCursor centre{std::max(width / 2 - centreWidth / 2, layout.pianoMode.getRight() + kEdge), rowY, centreWidth};
    layout.tempo = centre.take(120);
    centre.skip(kGap);
    layout.tap = centre.take(44);
    centre.skip(kGap);
    layout.chordQuantize = centre.take(160);
    centre.skip(kGap);
    layout.phraseQuantize = centre.take(160);
    if (!input.hosted)
    {
        centre.skip(kGap);
        layout.metronome = centre.take(metronomeWidth);
    }
    return layout;
}
