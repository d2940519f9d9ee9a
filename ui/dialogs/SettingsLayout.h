#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>

// Where the settings dialog's parts sit, worked out from measured sizes only, so that the geometry is
// tested without a display. The dialog's resized() applies these rectangles and nothing else.

namespace zavrin::ui
{

constexpr int kSettingsCardWidth = 520;
constexpr int kSettingsMargin = 26;
constexpr int kSettingsContentWidth = kSettingsCardWidth - 2 * kSettingsMargin; // 468
constexpr int kSettingsRowHeight = 44;
constexpr int kSettingsRowGap = 8;
constexpr int kSettingsHeaderHeight = 41;
constexpr int kSettingsControlHeight = 28;
constexpr int kSettingsToggleWidth = 72;
constexpr int kSettingsSelectorWidth = 130;
constexpr int kSettingsInfoIconSize = 16;
// Between a card that would not fit the window and the window's top and bottom edges.
constexpr int kSettingsWindowMargin = 16;
// The General tab's rows: 614 high, or 666 with the plug-in's Host DAW row and its gap.
constexpr int kSettingsGeneralHeight = 614;
constexpr int kSettingsGeneralHostedHeight = kSettingsGeneralHeight + kSettingsRowGap + kSettingsRowHeight;

// What the frame's layout measures.
struct SettingsFrameInput
{
    int width = 0;  // the dialog's size: the whole main window
    int height = 0;
    int tabRowHeight = 0;            // the General tab button's preferred height
    std::array<int, 3> tabWidths{};  // the three tab buttons' preferred widths
    int doneWidth = 0;               // the Done button's preferred width
    int generalHeight = kSettingsGeneralHeight;
    int audioMidiHeight = 0;         // what the Audio & MIDI tab needs
};

struct SettingsFrameLayout
{
    juce::Rectangle<int> card;
    juce::Rectangle<int> title;
    juce::Rectangle<int> close;
    std::array<juce::Rectangle<int>, 3> tabs;
    juce::Rectangle<int> tabArea; // every tab's rows start at its top
    juce::Rectangle<int> footer;
    juce::Rectangle<int> done;
    // The two 1-pixel divider lines: under the title row and above the footer.
    std::array<juce::Rectangle<int>, 2> dividers;
};

// The card is 520 wide and as tall as the taller of the General and Audio & MIDI tabs needs, so that
// switching tabs never moves it; it is centred in the dialog. When that is taller than the dialog, the
// card keeps 16 from its top and bottom (but stays tall enough for General) and the Audio & MIDI rows
// scroll in the tab area left.
SettingsFrameLayout layoutSettingsFrame(const SettingsFrameInput& in);

// The card's two divider lines, 26 in from its sides: 68 below its top and 80 above its bottom.
std::array<juce::Rectangle<int>, 2> settingsDividers(juce::Rectangle<int> card);

// A row with a label and a 72 x 28 toggle at its right end; an information icon, when the row has
// one, follows the end of the label's text (its measured width, rounded up), not the label's end.
struct SettingsToggleRow
{
    juce::Rectangle<int> label;
    juce::Rectangle<int> toggle;
    juce::Rectangle<int> icon;
};
SettingsToggleRow layoutSettingsToggleRow(juce::Rectangle<int> row, std::optional<int> labelTextWidth);

// A row with a label and two option buttons at their preferred widths, 8 apart, right-aligned.
struct SettingsOptionRow
{
    juce::Rectangle<int> label;
    std::array<juce::Rectangle<int>, 2> buttons;
};
SettingsOptionRow layoutSettingsOptionRow(juce::Rectangle<int> row, int preferred0, int preferred1);

// The General tab from the top of the tab area; every row takes at most the height still left. The
// option rows and the phrase-restart row are given as whole rows for the two row layouts above.
struct SettingsGeneralLayout
{
    juce::Rectangle<int> interfaceHeader;
    juce::Rectangle<int> windowScaleLabel, windowScaleSelector;
    juce::Rectangle<int> synthModeRow;
    juce::Rectangle<int> restoreLabel, restoreButton;
    juce::Rectangle<int> modAmountsLabel, modAmountsToggle;
    juce::Rectangle<int> gridLayoutRow;
    juce::Rectangle<int> playbackHeader;
    juce::Rectangle<int> polyphonyLabel, polyphonySelector;
    juce::Rectangle<int> voiceLeadingLabel, voiceLeadingToggle;
    juce::Rectangle<int> phraseRestartRow;
    juce::Rectangle<int> lfo1RestartLabel, lfo1RestartToggle;
    juce::Rectangle<int> lfo2RestartLabel, lfo2RestartToggle;
    juce::Rectangle<int> hostTransportLabel, hostTransportToggle; // empty unless hosted
    int bottom = 0; // just under the last row
};
SettingsGeneralLayout layoutSettingsGeneralTab(juce::Rectangle<int> tabArea, bool hosted);

} // namespace zavrin::ui
