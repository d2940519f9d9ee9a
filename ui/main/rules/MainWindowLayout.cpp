/*
 * Cuts the window into header, footer and body from the outside in, each strip taking its wanted
 * size or whatever is left. In the header, buttons are peeled off the right edge while the
 * performance row is centred by itself; the body is split into a top and a lower band, whose
 * columns are cut in turn. The order of the cuts is the order of priority: what is cut later
 * shrinks first as the window gets smaller.
 */
#include "ui/main/rules/MainWindowLayout.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{

namespace
{

constexpr int kHeaderHeight = 56;
constexpr int kHeaderButtonHeight = 28;
constexpr int kHeaderMargin = 16;
constexpr int kHeaderGap = 10;
constexpr int kIconButtonSize = 28;
constexpr int kLogoLeft = 32;
constexpr float kLogoScale = 0.96f;
constexpr int kSelectorHeight = 36;
constexpr int kSelectorRowReserve = 150; // room kept for the buttons beside the selector
constexpr int kSaveAsWidth = 64;
constexpr int kFooterHeight = 64;
constexpr int kTopBandHeight = 534;
constexpr int kLowerBandHeight = 416;
constexpr int kBandGap = 12;
constexpr int kSideMargin = 16;
constexpr int kMatrixWidth = 292;
constexpr int kMatrixGap = 16;
constexpr int kSynthCardHeight = 296;
constexpr int kSynthInset = 8;
constexpr int kPhraseEditorInset = 16;
constexpr int kGridColumnWidth = 559;
constexpr int kMiddleColumnWidth = 374;
constexpr int kMiddleInset = 12;
constexpr int kLfoHeight = 101;
constexpr int kPerformancePanelHeight = 303;

int take(int wanted, int left)
{
    // A negative `left` or `wanted` gives 0, so chained cuts never produce a negative size.
    return std::max(0, std::min(wanted, left));
}

LayoutRect centred(const LayoutRect& slot, int width, int height)
{
    // A slot narrower than the widget does not shrink it: the widget keeps its size and overhangs
    // on both sides.
    return {slot.x + (slot.width - width) / 2, slot.y + (slot.height - height) / 2, width, height};
}

LayoutRect inset(const LayoutRect& r, int by)
{
    return {r.x + by, r.y + by, std::max(0, r.width - 2 * by), std::max(0, r.height - 2 * by)};
}

// Takes a slot of the given width from the right of [left, right) and moves `right` past it.
LayoutRect takeFromRight(int& right, int left, int wanted, int y, int height)
{
    const int w = take(wanted, right - left);
    right -= w;
    return {right, y, w, height};
}

} // namespace

int roundHalfToEven(float value)
{
    return static_cast<int>(std::nearbyint(value)); // the default rounding mode rounds halves to even
}

MainWindowLayout computeMainWindowLayout(const MainWindowLayoutInput& in)
{
    MainWindowLayout out;
    const int W = std::max(0, in.width);
    const int H = std::max(0, in.height);
    out.fullWindow = {0, 0, W, H};

    // Header row, right side: feedback, settings, help.
    const int hh = std::min(H, kHeaderHeight);
    out.headerHeight = hh;
    const int y = (hh - kHeaderButtonHeight) / 2;
    int right = W;
    // Called only to move `right` past the margin; the returned slot is not needed.
    takeFromRight(right, 0, kHeaderMargin, 0, hh);
    out.feedbackButton = centred(takeFromRight(right, 0, in.feedbackPreferredWidth, 0, hh),
                                 in.feedbackPreferredWidth, kHeaderButtonHeight);
    takeFromRight(right, 0, kHeaderGap, 0, hh);
    out.settingsButton = centred(takeFromRight(right, 0, kIconButtonSize, 0, hh), kIconButtonSize, kIconButtonSize);
    takeFromRight(right, 0, kHeaderGap, 0, hh);
    out.helpButton = centred(takeFromRight(right, 0, kIconButtonSize, 0, hh), kIconButtonSize, kIconButtonSize);

    // The badge sits just right of the logo as painted.
    out.updateButton = {kLogoLeft + roundHalfToEven(in.logoOutlineWidth * kLogoScale), hh / 2 - 14,
                        in.updatePreferredWidth, kHeaderButtonHeight};

    // Performance row, centred on the selector and the buttons beside it.
    const int C = in.selectorContentWidth;
    // The reserve equals all three buttons with their gaps, 38 + 74 + 38 = 150, whichever are
    // shown, so the selector stays put when Save or Delete appears. With W 1280 and C 300 it
    // starts at 415.
    const int x0 = (W - C - kSelectorRowReserve) / 2;
    // Four pixels above the 28 px buttons, so that the 36 px selector shares their centre line.
    out.performanceSelector = {x0, y - 4, C, kSelectorHeight};
    int rowRight = x0 + C;
    if (in.saveVisible)
    {
        out.savePerformanceButton = {rowRight + kHeaderGap, y, kIconButtonSize, kIconButtonSize};
        rowRight += kIconButtonSize + kHeaderGap;
    }
    out.savePerformanceAsButton = {rowRight + kHeaderGap, y, kSaveAsWidth, kHeaderButtonHeight};
    if (in.deleteVisible)
        out.deletePerformanceButton = {out.savePerformanceAsButton.x + kSaveAsWidth + kHeaderGap, y,
                                       kIconButtonSize, kIconButtonSize};

    // Footer along the bottom, below the header.
    const int f = take(kFooterHeight, H - hh);
    out.footer = {0, H - f, W, f};

    // Body between header and footer: a top band, a gap, a lower band.
    const int b = std::max(0, H - hh - f);
    // A window 1082 px high leaves 962 here, exactly 534 + 12 + 416. At 900 px the body is 780:
    // the top band and the gap keep their size and the lower band drops to 234.
    const int t = take(kTopBandHeight, b);
    const int gap = take(kBandGap, b - t);
    const int lower = take(kLowerBandHeight, b - t - gap);
    const int u = W >= 2 * kSideMargin + 1 ? W - 2 * kSideMargin : 0;

    int r = u;
    // Without the matrix `r` stays at the full `u`, so the synth and phrase editor cards reach the
    // right margin.
    out.modMatrixLaidOut = !in.simplifiedMode;
    if (out.modMatrixLaidOut)
    {
        const int mw = take(kMatrixWidth, r);
        out.modMatrixPanel = {kSideMargin + u - mw, hh, mw, t};
        r -= mw;
        r -= take(kMatrixGap, r);
    }
    const int sh = take(kSynthCardHeight, t);
    out.synthCard = {kSideMargin, hh, r, sh};
    const int g = take(kBandGap, t - sh);
    out.phraseEditorCard = {kSideMargin, hh + sh + g, r, std::max(0, t - sh - g)};
    out.synthPanel = inset(out.synthCard, kSynthInset);
    out.phraseEditor = inset(out.phraseEditorCard, kPhraseEditorInset);

    // Lower band: grid, middle column, grid.
    out.lowerBand = {kSideMargin, hh + t + gap, u, lower};
    // Widths belong to the sides, not to the grids: the left column is served first and the right
    // one gets the rest. At W 1524 `u` is 1492 and both are 559; at 1280 the right one is 315.
    const int firstWidth = take(kGridColumnWidth, u);
    const int middleWidth = take(kMiddleColumnWidth, u - firstWidth);
    const LayoutRect first{kSideMargin, out.lowerBand.y, firstWidth, lower};
    const LayoutRect second{first.right() + middleWidth, out.lowerBand.y, u - firstWidth - middleWidth, lower};
    out.chordGridArea = in.chordsOnLeft ? first : second;
    out.phraseGridArea = in.chordsOnLeft ? second : first;

    const int mx = first.right() + kMiddleInset;
    const int mw = std::max(0, middleWidth - 2 * kMiddleInset);
    // 101 + 12 + 303 fills the full 416 px band; in a lower band the performance panel shrinks
    // first.
    const int lfoH = take(kLfoHeight, lower);
    out.lfoPanel = {mx, out.lowerBand.y, mw, lfoH};
    const int midGap = take(kBandGap, lower - lfoH);
    out.performancePanel = {mx, out.lowerBand.y + lfoH + midGap, mw,
                            take(kPerformancePanelHeight, lower - lfoH - midGap)};
    return out;
}

} // namespace zavrin::ui
