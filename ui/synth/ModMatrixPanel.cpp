#include "ui/synth/ModMatrixPanel.h"

#include "engine/core/ModDisplay.h"
#include "online/registries/ControlRegistry.h"
#include "ui/synth/rules/ModCellNumber.h"
#include "ui/toolkit/StandInCard.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{

namespace
{

// The rows, top to bottom; the macro destinations 12 to 17 have none.
const std::vector<ModMatrixGrid::DestRow> kModMatrixRows{
    {"VOICE 1 VOL.", ModDest::voice1Volume, false},
    {"VOICE 2 VOL.", ModDest::voice2Volume, false},
    {"VOICE 1 THICKEN", ModDest::voice1Thicken, false},
    {"VOICE 2 THICKEN", ModDest::voice2Thicken, false},
    {"PERCUSSION VOL.", ModDest::percVolume, false},
    {"CUTOFF", ModDest::filterCutoff, false},
    {"FILTER AMT.", ModDest::filterEnvAmount, false},
    {"AMP DECAY", ModDest::ampEnvDecay, false},
    {"BITCRUSHER RATE", ModDest::fxCrushCtrl2, false},
    {"BITCRUSHER WET", ModDest::fxCrushMix, false},
    {"COMPRESSION", ModDest::fxCompMix, false},
    {"SATURATION HARMONICS", ModDest::fxSatCtrl2, false},
    {"SATURATION AMOUNT", ModDest::fxSatMix, false},
    {"DELAY WET", ModDest::fxDelayMix, false},
    {"REVERB SPACE", ModDest::fxReverbCtrl1, false},
    {"REVERB WET", ModDest::fxReverbMix, false},
    {"PANNING", ModDest::spread, false},
    {"GATE", ModDest::phraseGate, true},
    {"STRUM AMOUNT", ModDest::phraseStrum, true},
};

bool inMatrix(int source, int dest)
{
    return source >= 0 && source < kModSourceCount && dest >= 0 && dest < kModDestCount;
}

} // namespace

// The text of a cell: the rounded percent, signed for a bipolar source; empty at 0 % or outside.
juce::String modCellText(int source, int dest, float amount)
{
    if (!inMatrix(source, dest) || !std::isfinite(amount))
        return {};
    // Halves to the even neighbour, as every percent of the page.
    const auto p = static_cast<long>(std::nearbyint(std::clamp(amount, -1.0f, 1.0f) * 100.0f));
    if (p == 0)
        return {};
    const juce::String sign = p < 0 ? "-" : (isBipolarModSource(source) ? "+" : "");
    return sign + juce::String(std::abs(p)) + "%";
}

ModMatrixPanel::ModMatrixPanel(ZavrinAudioProcessor& owner, ModDisplayRegistry* modRegistry)
    : processor(owner), registry(modRegistry)
{
    addAndMakeVisible(grid);
    addChildComponent(clearAllButton);
    clearAllButton.onClick = [this] { pressClearAll(); };

    grid.cellAmount = [this](int source, int dest) {
        return inMatrix(source, dest) ? amounts[static_cast<std::size_t>(source)][static_cast<std::size_t>(dest)] : 0.0f;
    };
    grid.cellText = [this](int source, int dest) { return modCellText(source, dest, grid.cellAmount(source, dest)); };
    grid.onSelectionChanged = [this](int dest, int source) { selectCell(dest, source); };
    grid.onCellPressed = [this] {
        const auto& s = processor.modMatrixSelection;
        dragStartAmount = 0.0f;
        if (!inMatrix(s.source, s.destination))
            return;
        // The live cell, not the tick's copy: the drag starts from what the engine holds now.
        const EngineLockGuard guard(processor.engineLock);
        dragStartAmount = processor.engine.modMatrix.amount(static_cast<ModSource>(s.source), static_cast<ModDest>(s.destination));
    };
    grid.onCellDrag = [this](float pixelsUp) { dragSelectedCell(pixelsUp); };
    grid.onResetCell = [this] { return resetSelectedCell(); };
    grid.setDestinations(kModMatrixRows);
    const auto cell = [this] { return grid.reportedCell; };
    grid.bindAnalytics(ModMatrixGrid::kCellSelectSlot,
                       analyticsBindingFor(ControlId::ModMatrixCellToggle, std::nullopt, cell));
    grid.bindAnalytics(ModMatrixGrid::kDestinationSelectSlot,
                       analyticsBindingFor(ControlId::ModMatrixDestinationSelect, std::nullopt, cell));
    grid.bindAnalytics(ModMatrixGrid::kAmountDragSlot,
                       analyticsBindingFor(ControlId::ModMatrixCellAmountDrag, std::nullopt, cell));
    clearAllButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ModMatrixClearAll));

    if (registry != nullptr)
        registry->onGestureBegin = [this](ModDest dest) { selectDestinationOfGesture(dest); };
    refreshFromProcessor();
    calls.clear();
    startTimer(33);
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

void ModMatrixPanel::copyAmounts()
{
    const EngineLockGuard guard(processor.engineLock);
    amounts = processor.engine.modMatrix.amounts;
}

bool ModMatrixPanel::selectionIsValid() const
{
    const auto& s = processor.modMatrixSelection;
    return s.source >= 0 && s.source < kModSourceCount && s.destination >= 0 && s.destination < kModDestCount
           && grid.listsDestination(static_cast<ModDest>(s.destination));
}

void ModMatrixPanel::refreshFromProcessor()
{
    calls.push_back("refreshFromProcessor()");
    copyAmounts();
    // A selection the grid does not list (a restored macro destination, say) is dropped.
    if (!selectionIsValid())
        processor.modMatrixSelection = {-1, -1};
    grid.selectedDestination = processor.modMatrixSelection.destination;
    grid.selectedSource = processor.modMatrixSelection.source;
    grid.showAmounts = processor.globalSettings.showModAmountsInMatrix;
    timerCallback();
    grid.repaint();
    refreshControlsForSelection();
}

void ModMatrixPanel::refreshControlsForSelection() { calls.push_back("refreshControlsForSelection()"); }

void ModMatrixPanel::timerCallback()
{
    const auto before = amounts;
    copyAmounts();
    const bool anyCell = std::any_of(amounts.begin(), amounts.end(), [](const auto& row) {
        return std::any_of(row.begin(), row.end(), [](float a) { return a != 0.0f; });
    });
    if (clearAllButton.isVisible() != anyCell)
        clearAllButton.setVisible(anyCell);
    const bool showAmounts = processor.globalSettings.showModAmountsInMatrix;
    if (before != amounts || grid.showAmounts != showAmounts)
    {
        grid.showAmounts = showAmounts;
        grid.repaint();
    }
}

void ModMatrixPanel::selectCell(int dest, int source)
{
    processor.modMatrixSelection = {source, dest};
    if (grid.selectedDestination != dest || grid.selectedSource != source)
    {
        grid.selectedDestination = dest;
        grid.selectedSource = source;
        grid.repaint();
    }
    refreshControlsForSelection();
}

void ModMatrixPanel::dragSelectedCell(float pixelsUp)
{
    if (!isVisible() || processor.engine.simplifiedMode || !selectionIsValid() || !std::isfinite(pixelsUp))
        return;
    const auto& s = processor.modMatrixSelection;
    const float amount = modAmountAfterDrag(dragStartAmount, pixelsUp, isBipolarModSource(s.source), 0.005f);
    {
        const EngineLockGuard guard(processor.engineLock);
        processor.engine.modMatrix.setCell(static_cast<ModSource>(s.source), static_cast<ModDest>(s.destination), amount);
    }
    timerCallback();
}

bool ModMatrixPanel::resetSelectedCell()
{
    if (!isVisible() || processor.engine.simplifiedMode || !selectionIsValid())
        return false;
    const auto& s = processor.modMatrixSelection;
    if (grid.cellAmount(s.source, s.destination) == 0.0f)
        return false;
    {
        const EngineLockGuard guard(processor.engineLock);
        processor.engine.modMatrix.setCell(static_cast<ModSource>(s.source), static_cast<ModDest>(s.destination), 0.0f);
    }
    timerCallback();
    refreshControlsForSelection();
    grid.repaint();
    return true;
}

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
        processor.engine.modMatrix.snapSmoothing();
    }
    refreshFromProcessor();
}

void ModMatrixPanel::selectDestinationOfGesture(ModDest dest)
{
    if (!isShowing() || processor.engine.simplifiedMode || !grid.listsDestination(dest))
        return;
    // The turned knob's row, keeping the chosen source (Velocity when none).
    selectCell(static_cast<int>(dest), std::max(grid.selectedSource, 0));
}

} // namespace zavrin::ui
