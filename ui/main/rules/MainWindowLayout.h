#pragma once

// Where every child of the main window sits, as a pure function of the window size, the synth mode,
// which side the chord grid is on and the few widths the widgets measure themselves. Kept free of
// JUCE so that it is tested without a display; the window's resized() only applies it.

namespace zavrin::ui
{

struct LayoutRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool operator==(const LayoutRect&) const = default;
};

struct MainWindowLayoutInput
{
    int width = 0;
    int height = 0;
    bool simplifiedMode = false;
    bool chordsOnLeft = true;
    int feedbackPreferredWidth = 0;   // the feedback button's preferred width for its caption
    int updatePreferredWidth = 0;     // the update badge's preferred width
    float logoOutlineWidth = 0.0f;    // width of the logo outline in logo units (bars and word mark)
    int selectorContentWidth = 0;     // the performance selector's preferred width for its content
    bool saveVisible = false;         // the performance save button shows
    bool deleteVisible = false;       // the performance delete button shows
};

struct MainWindowLayout
{
    LayoutRect fullWindow; // every dialog and the MIDI-learn overlay
    int headerHeight = 0;
    LayoutRect feedbackButton;
    LayoutRect settingsButton;
    LayoutRect helpButton;
    LayoutRect updateButton;
    LayoutRect performanceSelector;
    LayoutRect savePerformanceButton; // meaningful when the save button shows
    LayoutRect savePerformanceAsButton;
    LayoutRect deletePerformanceButton; // meaningful when the delete button shows
    LayoutRect footer;
    bool modMatrixLaidOut = false; // false in Simplified mode: the page keeps its old bounds
    LayoutRect modMatrixPanel;
    LayoutRect synthCard;
    LayoutRect synthPanel;
    LayoutRect phraseEditorCard;
    LayoutRect phraseEditor;
    LayoutRect lowerBand;
    LayoutRect chordGridArea;
    LayoutRect phraseGridArea;
    LayoutRect lfoPanel;
    LayoutRect performancePanel;
};

MainWindowLayout computeMainWindowLayout(const MainWindowLayoutInput& input);

// Round half to even, as the badge position asks for.
int roundHalfToEven(float value);

} // namespace zavrin::ui
