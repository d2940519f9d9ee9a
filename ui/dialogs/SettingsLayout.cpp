/*
 * Computes the rectangles of the settings dialog from sizes handed in, without touching a
 * component. Each layout function starts from one rectangle and cuts strips off it with takeTop()
 * and takeBottom(), so the order of the calls is the order on screen. The frame leaves a tab area
 * between the tab row and the footer; layoutSettingsGeneralTab() divides such an area into rows,
 * and the two row functions split a single row into its label and controls.
 */
#include "ui/dialogs/SettingsLayout.h"

#include <algorithm>

namespace zavrin::ui
{

namespace
{

constexpr int kTitleHeight = 32;
constexpr int kTitleGap = 20;
constexpr int kFooterHeight = 44;
constexpr int kFooterGap = 20;
constexpr int kTabGap = 8;
constexpr int kTabAreaGap = 28;
constexpr int kSectionGap = 28;
constexpr int kDoneHeight = 40;
// The middle of the gap under the title: a margin of 26, the title's 32 and half of the 20.
constexpr int kDividerUnderTitle = 68;
// Measured up from the card's bottom: a margin of 26, the footer's 44 and half of the 20 above it.
constexpr int kDividerAboveFooter = 80;
// Card height beyond the tab row and the content: margins, title, footer and their gaps.
constexpr int kCardChrome = 2 * kSettingsMargin + kTitleHeight + kTitleGap + kTabAreaGap + kFooterGap + kFooterHeight;
// The heights and gaps come to 144, so this holds only with a margin of 26. A change to any part
// stops the build here, as a reminder that the divider offsets depend on the same numbers.
static_assert(kCardChrome == 196);

// Takes up to `height` off the top of `area`, never more than is left.
juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop(std::clamp(height, 0, area.getHeight()));
}

juce::Rectangle<int> takeBottom(juce::Rectangle<int>& area, int height)
{
    // As in takeTop(), the clamp lets a card that is too short yield smaller strips instead of
    // negative ones.
    return area.removeFromBottom(std::clamp(height, 0, area.getHeight()));
}

// A control of height h centred in a row of height r sits at row.y + (r - h) / 2.
juce::Rectangle<int> centredIn(juce::Rectangle<int> row, int x, int width, int height)
{
    return {x, row.getY() + (row.getHeight() - height) / 2, width, height};
}

} // namespace

SettingsFrameLayout layoutSettingsFrame(const SettingsFrameInput& in)
{
    SettingsFrameLayout out;
    // The taller tab decides, so switching tabs does not change the size of the card.
    const int content = std::max(in.generalHeight, in.audioMidiHeight);
    int cardHeight = in.tabRowHeight + content + kCardChrome;
    // A card taller than the window would hide its title and Done: it keeps 16 from the window's top
    // and bottom instead, and the Audio & MIDI rows scroll in what is left. General's rows do not
    // scroll, so the card never gets shorter than they need.
    if (in.height > 0 && cardHeight > in.height)
        cardHeight = std::max(in.height - 2 * kSettingsWindowMargin, in.tabRowHeight + in.generalHeight + kCardChrome);
    // An example with a tab row of 32, General 500, Audio & MIDI 800 and a window 900 high: 1028
    // does not fit, so the card gets max(868, 728) = 868. That leaves a tab area of 640, in which
    // the 800 scroll.
    out.card = {in.width / 2 - kSettingsCardWidth / 2, in.height / 2 - cardHeight / 2, kSettingsCardWidth, cardHeight};

    juce::Rectangle<int> area = out.card.reduced(kSettingsMargin);
    const int x0 = area.getX();
    out.title = takeTop(area, kTitleHeight);
    takeTop(area, kTitleGap);
    // The footer is cut off before the tab row and the tab area, so a lack of height is taken from
    // these and not from the footer.
    out.footer = takeBottom(area, kFooterHeight);
    takeBottom(area, kFooterGap);
    const juce::Rectangle<int> tabRow = takeTop(area, in.tabRowHeight);
    int x = x0;
    for (std::size_t i = 0; i < out.tabs.size(); ++i)
    {
        // A tab gets at most the width still left. With 100 left, one of 120 is cut to 100; the
        // next then starts 8 past the right edge and gets 0.
        const int left = std::max(0, area.getRight() - x);
        out.tabs[i] = {x, tabRow.getY(), std::clamp(in.tabWidths[i], 0, left), tabRow.getHeight()};
        x = out.tabs[i].getRight() + kTabGap;
    }
    takeTop(area, kTabAreaGap);
    out.tabArea = area;

    // A square flush with the right margin and centred on the title's height.
    out.close = {out.card.getRight() - kSettingsMargin - kSettingsControlHeight,
                 out.title.getY() + out.title.getHeight() / 2 - kSettingsControlHeight / 2, kSettingsControlHeight,
                 kSettingsControlHeight};
    const int doneWidth = std::clamp(in.doneWidth, 0, kSettingsContentWidth);
    out.done = {x0 + kSettingsContentWidth - doneWidth, out.footer.getY() + (kFooterHeight - kDoneHeight) / 2, doneWidth,
                kDoneHeight};

    out.dividers = settingsDividers(out.card);
    return out;
}

std::array<juce::Rectangle<int>, 2> settingsDividers(juce::Rectangle<int> card)
{
    const int lineX = card.getX() + kSettingsMargin;
    // The lines run from margin to margin; a card narrower than its two margins gives them no
    // width.
    const int lineWidth = std::max(0, card.getWidth() - 2 * kSettingsMargin);
    return {juce::Rectangle<int>{lineX, card.getY() + kDividerUnderTitle, lineWidth, 1},
            juce::Rectangle<int>{lineX, card.getBottom() - kDividerAboveFooter, lineWidth, 1}};
}

SettingsToggleRow layoutSettingsToggleRow(juce::Rectangle<int> row, std::optional<int> labelTextWidth)
{
    SettingsToggleRow out;
    out.toggle = centredIn(row, row.getRight() - kSettingsToggleWidth, kSettingsToggleWidth, kSettingsControlHeight);
    out.label = row.withWidth(std::max(0, row.getWidth() - kSettingsToggleWidth));
    // The icon stands 8 after the end of the label's text, not of the label's rectangle. Without a
    // text width it stays empty.
    if (labelTextWidth)
        out.icon = {row.getX() + std::max(0, *labelTextWidth) + 8, row.getY() + row.getHeight() / 2 - kSettingsInfoIconSize / 2,
                    kSettingsInfoIconSize, kSettingsInfoIconSize};
    return out;
}

SettingsOptionRow layoutSettingsOptionRow(juce::Rectangle<int> row, int preferred0, int preferred1)
{
    SettingsOptionRow out;
    const int p0 = std::max(0, preferred0);
    const int p1 = std::max(0, preferred1);
    // Capping the group at the row's width keeps it from starting left of the row and the label
    // from getting a negative width.
    const int group = std::min(row.getWidth(), p0 + p1 + kSettingsRowGap);
    const int groupX = row.getRight() - group;
    out.label = row.withWidth(std::max(0, row.getWidth() - group));
    out.buttons[0] = centredIn(row, groupX, p0, kSettingsControlHeight);
    out.buttons[1] = centredIn(row, groupX + p0 + kSettingsRowGap, p1, kSettingsControlHeight);
    return out;
}

SettingsGeneralLayout layoutSettingsGeneralTab(juce::Rectangle<int> tabArea, bool hosted)
{
    SettingsGeneralLayout out;
    // Only the width of the column is used, however wide the area is.
    juce::Rectangle<int> area = tabArea.withWidth(kSettingsContentWidth);
    const int x0 = area.getX();
    // A label of `labelWidth` and a control 28 high filling the rest of the 468, 8 below the row's top.
    const auto controlRow = [&](juce::Rectangle<int>& label, juce::Rectangle<int>& control, int labelWidth)
    {
        // Each call takes one row off the shared `area`, so the calls below must stay in screen
        // order, with their gaps between them.
        const juce::Rectangle<int> row = takeTop(area, kSettingsRowHeight);
        label = row.withWidth(labelWidth);
        control = centredIn(row, x0 + labelWidth, kSettingsContentWidth - labelWidth, kSettingsControlHeight);
    };
    const int selectorLabel = kSettingsContentWidth - kSettingsSelectorWidth; // 338
    const int toggleLabel = kSettingsContentWidth - kSettingsToggleWidth;     // 396

    out.interfaceHeader = takeTop(area, kSettingsHeaderHeight);
    controlRow(out.windowScaleLabel, out.windowScaleSelector, selectorLabel);
    takeTop(area, kSettingsRowGap);
    out.synthModeRow = takeTop(area, kSettingsRowHeight);
    takeTop(area, kSettingsRowGap);
    controlRow(out.restoreLabel, out.restoreButton, toggleLabel);
    takeTop(area, kSettingsRowGap);
    controlRow(out.modAmountsLabel, out.modAmountsToggle, toggleLabel);
    takeTop(area, kSettingsRowGap);
    out.gridLayoutRow = takeTop(area, kSettingsRowHeight);
    takeTop(area, kSectionGap);
    out.playbackHeader = takeTop(area, kSettingsHeaderHeight);
    controlRow(out.polyphonyLabel, out.polyphonySelector, selectorLabel);
    takeTop(area, kSettingsRowGap);
    controlRow(out.voiceLeadingLabel, out.voiceLeadingToggle, toggleLabel);
    takeTop(area, kSettingsRowGap);
    out.phraseRestartRow = takeTop(area, kSettingsRowHeight);
    takeTop(area, kSettingsRowGap);
    controlRow(out.lfo1RestartLabel, out.lfo1RestartToggle, toggleLabel);
    takeTop(area, kSettingsRowGap);
    controlRow(out.lfo2RestartLabel, out.lfo2RestartToggle, toggleLabel);
    // Outside a host the transport row takes neither height nor gap, and its rectangles stay
    // empty.
    if (hosted)
    {
        takeTop(area, kSettingsRowGap);
        controlRow(out.hostTransportLabel, out.hostTransportToggle, toggleLabel);
    }
    // The end of the last row, with no gap after it. Since takeTop() stops at the end of the area,
    // this is the full height needed only if the area passed in was tall enough.
    out.bottom = area.getY();
    return out;
}

} // namespace zavrin::ui
