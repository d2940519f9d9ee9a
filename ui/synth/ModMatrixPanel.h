#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/synth/ModMatrixGrid.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ModDisplayRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zavrin::ui
{

// The modulation-matrix page: its grid, the selected cell and CLEAR ALL. Turning a knob of a listed
// destination selects that destination's row.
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

private:
    void timerCallback() override {}
    void selectDestinationOfGesture(ModDest dest);
};

} // namespace zavrin::ui
