/*
 * Turns the panel's size and the preferred widths of its controls into rectangles, keeping no
 * state between calls. Along a row or column, a running remainder holds the space still free and a
 * cursor the next position; each control takes the smaller of what it wants and what remains, so
 * those placed first win when space is short. layoutSynthPage fills the preset row, then either
 * the simplified body or the columns through layoutColumn. The Filter pills come after the columns
 * because they sit in the first column's lower header, and the Effects column comes last.
 */
#include "ui/synth/SynthPageLayout.h"

#include <algorithm>

namespace zavrin::ui
{

namespace
{

using Rect = juce::Rectangle<int>;

int atLeastZero(int value)
{
    return std::max(value, 0);
}

// Places one column: the sound source on top, the lower section under it.
SynthColumnBounds layoutColumn(const SynthPageSizes& sizes, const SynthColumnWidths& widths, Rect area)
{
    SynthColumnBounds out;
    const int x = area.getX(), y = area.getY(), w = atLeastZero(area.getWidth()), h = atLeastZero(area.getHeight());
    const int inner = atLeastZero(w - 8);

    // A full upper section is 117 px: a 41 px header band and a 76 px knob row. In a column 300 px
    // high the lower section then starts at 125, after its 8 px gap, and is also 117 px high.
    const int upperHeight = atLeastZero(std::min(h, 117));
    const int band = std::min(upperHeight, 41);
    const int rowY = y + band;
    const int rowHeight = upperHeight - band;

    out.enableToggle = {x + 4, y + 3, 20, 12};
    out.header = {x + 4, y, inner, band};

    // Header pills from the right edge: VINTAGE, then FILTER after an 8 px gap.
    const int right = x + 4 + inner;
    const int vintageWidth = std::min(inner, atLeastZero(widths.vintage));
    out.vintage = {right - vintageWidth, y, vintageWidth, 18};
    if (widths.filter >= 0)
    {
        const int left = inner - vintageWidth;
        const int gap = std::min(left, 8);
        const int filterWidth = atLeastZero(std::min(left - gap, widths.filter));
        out.filter = {right - vintageWidth - gap - filterWidth, y, filterWidth, 18};
    }

    // The knob row from the right; the source menu takes what is left.
    int free = inner;
    int edge = right;
    // Keeps edge equal to x + 4 + free: both shrink by the knob's width and by the gap after it.
    // With 200 px free, a 50 px VOLUME leaves 138. The order of the calls is the order from right
    // to left, and the last gap separates the source menu from the knobs.
    const auto placeKnob = [&](int preferred) {
        const int width = atLeastZero(std::min(free, preferred));
        const Rect r{edge - width, rowY, width, rowHeight};
        free -= width;
        edge -= width;
        const int gap = std::min(free, 12);
        free -= gap;
        edge -= gap;
        return r;
    };
    out.volume = placeKnob(widths.volume);
    if (widths.thicken >= 0)
        out.thicken = placeKnob(widths.thicken);
    out.extra = placeKnob(widths.extra);
    out.source = {x + 4, rowY, atLeastZero(free), std::min(rowHeight, 28)};

    // The lower section: a header band, then four knobs in quarters of its width.
    const int gapBelow = std::min(h - upperHeight, 8);
    const int lowerTop = y + upperHeight + gapBelow;
    const int lowerHeight = atLeastZero(std::min(h - upperHeight - gapBelow, 117));
    const int lowerBand = std::min(lowerHeight, 41);
    const int span = atLeastZero(w - 12);
    out.lowerHeader = {x + 4, lowerTop, span + 2, lowerBand};

    const int quarter = span / 4;
    for (int k = 0; k < 4; ++k)
    {
        const int quarterX = x + 6 + k * quarter;
        // The last quarter takes the remainder of the division: a span of 203 gives 50, 50, 50 and
        // 53.
        const int quarterWidth = k == 3 ? span - 3 * quarter : quarter;
        // A knob wider than its quarter keeps its width and stays centred: 60 px in a quarter of
        // 50 starts 5 px before it.
        const int width = atLeastZero(std::max(widths.lowerKnobs[static_cast<std::size_t>(k)], quarterWidth - 4));
        out.lowerKnobs[static_cast<std::size_t>(k)] = {quarterX + (quarterWidth - width) / 2, lowerTop + lowerBand,
                                                       width, lowerHeight - lowerBand};
    }
    // Line the first dial up with the column's inner edge.
    const Rect& first = out.lowerKnobs[0];
    // Stored before the loop, since first refers to a knob the loop moves. All four shift by the
    // same amount, so their spacing is kept.
    const int dialLeft = first.getX() + first.getWidth() / 2 - sizes.dialDiameter / 2;
    for (auto& knob : out.lowerKnobs)
        knob.translate(x + 4 - dialLeft, 0);
    // Under a voice, spread the last three so that the fourth ends where VOLUME ends.
    if (widths.thicken >= 0)
    {
        const int spread = out.volume.getRight() - out.lowerKnobs[3].getRight();
        // A spread of 30 moves the knobs by 10, 20 and 30. Multiplying before dividing gives the
        // last one the full spread with no rounding loss.
        for (int k = 1; k < 4; ++k)
            out.lowerKnobs[static_cast<std::size_t>(k)].translate(spread * k / 3, 0);
    }
    return out;
}

} // namespace

SynthPageBounds layoutSynthPage(const SynthPageSizes& sizes)
{
    SynthPageBounds out;
    const int W = sizes.width, H = sizes.height;
    const int iw = atLeastZero(W - 16), ih = atLeastZero(H - 16);
    const int rowH = std::min(ih, 43), itemH = std::min(ih, 28);

    // The preset row, left to right.
    int free = iw;
    int x = 8;
    const int selectorWidth = atLeastZero(std::min(iw, sizes.selector));
    out.selector = {8, 8, selectorWidth, itemH};
    free -= selectorWidth;
    x += selectorWidth;
    // Here the gap goes before the item, so a hidden SAVE or DELETE button leaves no hole in the
    // row.
    const auto placeRowItem = [&](int preferred) {
        const int gap = std::min(free, 10);
        const int width = atLeastZero(std::min(free - gap, preferred));
        const Rect r{x + gap, 8, width, itemH};
        free -= gap + width;
        x += gap + width;
        return r;
    };
    if (sizes.saveVisible)
        out.save = placeRowItem(28);
    out.saveAs = placeRowItem(64);
    if (sizes.deleteVisible)
        out.deleteButton = placeRowItem(28);

    // WIDTH flush right, PANNING 12 px left of it.
    const int widthWidth = atLeastZero(std::min(free, sizes.panningWidth));
    out.panningWidth = {W - 8 - widthWidth, 8, widthWidth, rowH};
    const int beside = free - widthWidth;
    const int knobGap = std::min(beside, 12);
    const int panningWidth = atLeastZero(std::min(beside - knobGap, sizes.panning));
    out.panning = {out.panningWidth.getX() - knobGap - panningWidth, 8, panningWidth, rowH};

    if (sizes.simplified)
    {
        const int gap = std::min(ih - rowH, 8);
        out.simplifiedBody = {8, rowH + 8 + gap, iw, atLeastZero(ih - rowH - gap)};
        return out;
    }

    const int y0 = rowH + 8;
    const int ch = ih - rowH;

    // The Effects column on the right, the three columns in what is left.
    const int ew = std::min(iw, 253);
    const int xe = 8 + iw - ew;
    const int left = iw - ew;
    const int la = left - std::min(left, 24);
    const int p = atLeastZero(sizes.columns[0].thicken);
    // Makes each voice column wider than the third by one THICKEN knob and its 12 px gap; the 72
    // is two 24 px column gaps plus those two 12 px gaps. With la = 760 and p = 44 the voices get
    // 256 and the third 200.
    const int columnWidth = atLeastZero(p + (la - 2 * p - 72) / 3 + 12);
    int rest = la;
    int columnX = 8;
    std::array<Rect, 3> columns;
    for (int c = 0; c < 3; ++c)
    {
        const int width = c < 2 ? std::min(rest, columnWidth) : rest;
        columns[static_cast<std::size_t>(c)] = {columnX, y0, width, ch};
        rest -= width;
        columnX += width;
        const int gap = std::min(rest, 24);
        rest -= gap;
        columnX += gap;
    }
    for (std::size_t c = 0; c < 3; ++c)
        out.columns[c] = layoutColumn(sizes, sizes.columns[c], columns[c]);

    // The Filter header's pills: the structure pair at its right, DRIVE left of them.
    const Rect filterLine = out.columns[0].lowerHeader;
    const int hw = filterLine.getWidth();
    // Both pills take the wider label's width, so the pair stays even.
    const int pillWidth = std::max(sizes.structureA, sizes.structureB);
    const int d1 = atLeastZero(std::min(hw, pillWidth));
    const int d2 = atLeastZero(std::min(hw - d1, pillWidth));
    out.structureB = {filterLine.getRight() - d1, filterLine.getY(), d1, 18};
    out.structureA = {out.structureB.getX() - d2, filterLine.getY(), d2, 18};
    const int driveRoom = hw - d1 - d2;
    const int driveGap = std::min(driveRoom, 8);
    const int driveWidth = atLeastZero(std::min(driveRoom - driveGap, sizes.drive));
    out.drive = {out.structureA.getX() - driveGap - driveWidth, filterLine.getY(), driveWidth, 18};

    // The Effects column: header, then the rows in the order BITCRUSHER, COMPRESSION, SATURATION,
    // DELAY, REVERB, with the shared knobs stacked beside them.
    const int headerHeight = atLeastZero(std::min(ch, 41));
    out.effectsHeader = {xe, y0, ew, headerHeight};
    const int sympathizeWidth = atLeastZero(std::min(ew, sizes.sympathize));
    out.sympathize = {xe + ew - sympathizeWidth, y0, sympathizeWidth, 18};
    int widest = 0;
    for (const int w : sizes.effectButtons)
        widest = std::max(widest, w);
    const int nw = std::min(ew, widest + 28);
    const int rowsTop = y0 + headerHeight;
    int rowsLeft = atLeastZero(ch - headerHeight);
    int rowY = rowsTop;
    // Maps the row on screen to the effect slot. Results are stored by slot, so reordering the
    // rows here does not change how callers index them.
    constexpr std::array<int, 5> kRowSlots{2, 0, 1, 3, 4};
    for (std::size_t row = 0; row < kRowSlots.size(); ++row)
    {
        const auto slot = static_cast<std::size_t>(kRowSlots[row]);
        const int height = std::min(rowsLeft, 28);
        out.effectPills[slot] = {xe, rowY + (height - 12) / 2, std::min(nw, 20), 12};
        out.effectButtons[slot] = {xe + 28, rowY, atLeastZero(nw - 28), height};
        rowsLeft -= height;
        rowY += height;
        const int gap = std::min(rowsLeft, 8);
        rowsLeft -= gap;
        rowY += gap;
    }
    const int stackGap = atLeastZero(std::min(ew - nw, 16));
    const int knobX = xe + nw + stackGap;
    const int knobWidth = atLeastZero(ew - nw - stackGap);
    int knobsLeft = atLeastZero(ch - headerHeight);
    // The 16 is the two 8 px gaps between three knobs: 259 px gives 81 each.
    const int knobHeight = atLeastZero((knobsLeft - 16) / 3);
    int knobY = rowsTop;
    for (auto& knob : out.effectKnobs)
    {
        const int height = std::min(knobsLeft, knobHeight);
        knob = {knobX, knobY, knobWidth, height};
        knobsLeft -= height;
        knobY += height;
        const int gap = std::min(knobsLeft, 8);
        knobsLeft -= gap;
        knobY += gap;
    }
    return out;
}

} // namespace zavrin::ui
