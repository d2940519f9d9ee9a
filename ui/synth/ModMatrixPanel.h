#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "engine/core/ModMatrix.h"
#include "ui/synth/ModMatrixGrid.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/KnobWithLabel.h"
#include "ui/toolkit/ModDisplayRegistry.h"
#include "ui/toolkit/SectionHeader.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace zavrin::ui
{

// A cell's text: the amount as a rounded percent, signed for a bipolar source ("+25%", "-40%",
// "60%"); empty at 0 % and outside the matrix.
juce::String modCellText(int source, int dest, float amount);

// The AMOUNT knob's value texts for a knob position 0..1: a signed percent of -100..+100 ("+0%",
// "-35%") for a bipolar source, a plain one of 0..100 ("75%") for a joystick axis.
juce::String bipolarAmountFormatter(float position);
juce::String unipolarAmountFormatter(float position);

// Where the page's parts go in a page of width x height: CLEAR ALL right-aligned at the top, the
// header band under it, the grid below, and the AMOUNT knob in the grid's top-left corner above the
// row labels.
struct ModMatrixPanelLayout
{
    juce::Rectangle<int> clearAll;
    juce::Rectangle<int> header;
    juce::Rectangle<int> grid;
    juce::Rectangle<int> knob;
};
ModMatrixPanelLayout layoutModMatrixPanel(int width, int height, int clearAllWidth, int headerGap,
                                          int labelColumnWidth, int knobHeight);

// The modulation-matrix page: its grid of nineteen destination rows, the AMOUNT knob of the selected
// cell (kept in the processor, so it survives a new window) and CLEAR ALL. Dragging a cell or turning
// the knob writes the amount into the engine's matrix under the lock; the page paints from its own
// copy of the cells, taken under the lock every tick, since a host restoring the state rewrites them
// on its own thread. Turning a knob of a listed destination elsewhere selects that destination's row.
class ModMatrixPanel : public juce::Component, private juce::Timer
{
public:
    ModMatrixPanel(ZavrinAudioProcessor& processor, ModDisplayRegistry* registry);
    ~ModMatrixPanel() override;

    void resized() override;

    // CLEAR ALL was pressed while the processor asks before clearing.
    std::function<void()> onClearAllPressed;

    // Re-reads the matrix and the processor's selected cell, dropping a selection without a row.
    void refreshFromProcessor();
    // Sets the AMOUNT knob up for the processor's selected cell.
    void refreshControlsForSelection();
    // CLEAR ALL: clears at once when the processor does not ask first, else asks the window.
    void pressClearAll();

    ZavrinAudioProcessor& processor;
    ModDisplayRegistry* const registry;
    SectionHeader header{"Modulation Matrix"};
    Button clearAllButton{"CLEAR ALL", ButtonSize::Small};
    std::unique_ptr<KnobWithLabel> amountKnob;
    ModMatrixGrid grid;
    std::unique_ptr<juce::ParameterAttachment> filterModeAttachment;
    std::unique_ptr<juce::ParameterAttachment> spreadModeAttachment;
    // The cells as last copied under the engine lock; what the grid shows.
    std::array<std::array<float, kModDestCount>, kModSourceCount> amounts{};
    float dragStartAmount = 0.0f;

    // Public so that tests can step the page without waiting for the clock.
    void timerCallback() override;
    // Hands the stepping to the window's poll, which calls timerCallback() on its own tick: the
    // message thread then wakes once a tick for the whole window instead of once more per page.
    void stopOwnClock() { stopTimer(); }
    // The grid's and the knob's callbacks, public for the tests that drive them.
    void selectCell(int dest, int source);
    void dragSelectedCell(float pixelsUp);
    bool resetSelectedCell();
    void writeCellFromKnob(float position);
    // Whether the processor's selection names a source and one of the grid's rows.
    bool selectionIsValid() const;

private:
    void copyAmounts();
    float liveAmount(int source, int dest) const;
    void takeSelectionIntoGrid();
    void showClearAllWhileAnyCell();
    bool editable() const;
    void selectDestinationOfGesture(ModDest dest);
};

} // namespace zavrin::ui
