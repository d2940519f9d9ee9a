#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "engine/core/ModMatrix.h"
#include "ui/synth/ModMatrixGrid.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ModDisplayRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace zavrin::ui
{

// A cell's text: the amount as a rounded percent, signed for a bipolar source ("+25%", "-40%",
// "60%"); empty at 0 % and outside the matrix.
juce::String modCellText(int source, int dest, float amount);

// The modulation-matrix page: its grid of nineteen destination rows, the selected cell (kept in the
// processor, so it survives a new window) and CLEAR ALL. Dragging a cell writes its amount into the
// engine's matrix under the lock; the page paints from its own copy of the cells, taken under the
// lock every tick, since a host restoring the state rewrites them on its own thread. Turning a knob
// of a listed destination selects that destination's row.
class ModMatrixPanel : public juce::Component, private juce::Timer
{
public:
    ModMatrixPanel(ZavrinAudioProcessor& processor, ModDisplayRegistry* registry);
    ~ModMatrixPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // CLEAR ALL was pressed while the processor asks before clearing.
    std::function<void()> onClearAllPressed;

    // Re-reads the matrix and mirrors the processor's selected cell.
    void refreshFromProcessor();
    void refreshControlsForSelection();
    // CLEAR ALL: clears at once when the processor does not ask first, else asks the window.
    void pressClearAll();

    ZavrinAudioProcessor& processor;
    ModDisplayRegistry* const registry;
    ModMatrixGrid grid;
    Button clearAllButton{"CLEAR ALL", ButtonSize::Small};
    std::vector<juce::String> calls;
    // The cells as last copied under the engine lock; what the grid shows.
    std::array<std::array<float, kModDestCount>, kModSourceCount> amounts{};
    float dragStartAmount = 0.0f;

    // Public so that tests can step the page without waiting for the clock.
    void timerCallback() override;
    // The grid's callbacks, public for the tests that drive them.
    void selectCell(int dest, int source);
    void dragSelectedCell(float pixelsUp);
    bool resetSelectedCell();
    // Whether the processor's selection names a source and one of the grid's rows.
    bool selectionIsValid() const;

private:
    void copyAmounts();
    void selectDestinationOfGesture(ModDest dest);
};

} // namespace zavrin::ui
