#include "ui/synth/ModMatrixPanel.h"

#include "ui/toolkit/StandInCard.h"

#include <algorithm>

namespace zavrin::ui
{

ModMatrixPanel::ModMatrixPanel(ZavrinAudioProcessor& owner, ModDisplayRegistry* modRegistry)
    : processor(owner), registry(modRegistry)
{
    addAndMakeVisible(grid);
    addAndMakeVisible(clearAllButton);
    clearAllButton.onClick = [this] { pressClearAll(); };
    if (registry != nullptr)
        registry->onGestureBegin = [this](ModDest dest) { selectDestinationOfGesture(dest); };
    refreshFromProcessor();
    calls.clear();
}

ModMatrixPanel::~ModMatrixPanel()
{
    stopTimer();
    if (registry != nullptr)
        registry->onGestureBegin = nullptr;
}

void ModMatrixPanel::paint(juce::Graphics& g) { paintStandInCard(g, getLocalBounds(), "MOD MATRIX"); }

void ModMatrixPanel::resized()
{
    auto area = getLocalBounds().reduced(8);
    auto tools = area.removeFromTop(28);
    clearAllButton.setBounds(tools.removeFromRight(90).reduced(2));
    grid.setBounds(area.withTrimmedTop(4));
}

void ModMatrixPanel::refreshFromProcessor()
{
    calls.push_back("refreshFromProcessor()");
    {
        const EngineLockGuard guard(processor.engineLock);
        grid.amounts = processor.engine.modMatrix.amounts;
    }
    grid.selectedDestination = processor.modMatrixSelection.destination;
    grid.selectedSource = processor.modMatrixSelection.source;
    grid.repaint();
}

void ModMatrixPanel::refreshControlsForSelection() { calls.push_back("refreshControlsForSelection()"); }

void ModMatrixPanel::pressClearAll()
{
    if (processor.globalSettings.showModMatrixClearAllPrompts)
    {
        if (onClearAllPressed)
            onClearAllPressed();
        return;
    }
    {
        const EngineLockGuard guard(processor.engineLock);
        processor.engine.modMatrix.clearAll();
    }
    refreshFromProcessor();
}

void ModMatrixPanel::selectDestinationOfGesture(ModDest dest)
{
    if (!isShowing() || processor.engine.simplifiedMode || !grid.listsDestination(dest))
        return;
    const int destination = static_cast<int>(dest);
    const int source = std::max(grid.selectedSource, 0);
    const bool changed = grid.selectedDestination != destination || grid.selectedSource != source;
    grid.selectedDestination = destination;
    grid.selectedSource = source;
    if (changed)
        grid.repaint();
    refreshControlsForSelection();
}

} // namespace zavrin::ui
