/*
 * Ties the grid and the AMOUNT knob to shared state: the processor's modMatrixSelection and the
 * engine's cell amounts. Choosing a cell stores the selection in the processor; a drag, a knob
 * turn or a reset then writes the selected cell under engineLock and runs timerCallback() at once,
 * which renews the page's copy and repaints the grid if it changed. Painting reads that copy,
 * while edits start from liveAmount(). The timer leaves the knob alone, so code that changes the
 * selection or its amount updates the knob itself.
 */
#include "ui/synth/ModMatrixPanel.h"

#include "engine/core/ModDisplay.h"
#include "online/registries/ControlRegistry.h"
#include "ui/synth/rules/ModCellNumber.h"
#include "engine/voices/FilterTypeDescriptors.h"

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
    // Both lower bounds matter: -1 stands for no selection, and callers cast these numbers to
    // array indices or enum values afterwards.
    return source >= 0 && source < kModSourceCount && dest >= 0 && dest < kModDestCount;
}

constexpr const char* kAmountTip =
    "<title>Amount</title>Set modulation depth. Velocity, Aftertouch and LFO Amounts range from -100% to +100%; "
    "negative values reverse direction. Joystick Amounts range from 0% to 100%.";
constexpr const char* kPanningRowLabel = "PANNING: WIDTH";
constexpr int kHeaderGap = 12;

// A percent rounded with halves to the even neighbour, as every percent of the page.
long roundedPercent(float fraction)
{
    // In the default rounding mode 0.125 gives 12.5 and so 12, while 0.375 gives 37.5 and so 38.
    return static_cast<long>(std::nearbyint(fraction * 100.0f));
}

} // namespace

// The text of a cell: the rounded percent, signed for a bipolar source; empty at 0 % or outside.
juce::String modCellText(int source, int dest, float amount)
{
    // The finite test has to come before the rounding below: std::clamp lets a NaN through, and
    // converting a NaN to long is undefined.
    if (!inMatrix(source, dest) || !std::isfinite(amount))
        return {};
    // Halves to the even neighbour, as every percent of the page.
    const auto p = static_cast<long>(std::nearbyint(std::clamp(amount, -1.0f, 1.0f) * 100.0f));
    // Tested after rounding, so an amount of 0.004 has no text although the cell is not zero.
    if (p == 0)
        return {};
    // The sign is written apart from the digits, which come from the absolute value: -0.4 gives
    // "-" and "40". A negative amount keeps its minus for a unipolar source too.
    const juce::String sign = p < 0 ? "-" : (isBipolarModSource(source) ? "+" : "");
    return sign + juce::String(std::abs(p)) + "%";
}

juce::String bipolarAmountFormatter(float position)
{
    // Maps 0..1 onto -1..+1 before rounding: 0.625 becomes 0.25 and reads "+25%". The sign is
    // taken from the rounded number, so a position just below the centre reads "+0%", as does one
    // that is not finite.
    const long p = std::isfinite(position) ? roundedPercent(2.0f * position - 1.0f) : 0;
    return (p < 0 ? "-" : "+") + juce::String(std::abs(p)) + "%";
}

juce::String unipolarAmountFormatter(float position)
{
    const long p = std::isfinite(position) ? roundedPercent(position) : 0;
    return (p < 0 ? "-" : "") + juce::String(std::abs(p)) + "%";
}

ModMatrixPanelLayout layoutModMatrixPanel(int width, int height, int clearAllWidth, int headerGap,
                                          int labelColumnWidth, int knobHeight)
{
    ModMatrixPanelLayout out;
    // Each height is capped by what is left, so no part gets a negative one. With height 300 and a
    // gap of 12, top is 16, the band 37 and the grid takes 247 from y 53; with height 40 the band
    // shrinks to 24 and the grid to 0.
    const int top = std::min(height, 16);
    const int rest = height - top;
    // For a button 80 wide, a page of 400 gives x = 320; a page of 60 gives cw = 60 and x = -10,
    // so the button overhangs by 10 on both sides.
    const int cw = std::min(width, clearAllWidth);
    // Right-aligned while it fits, centred on the page once it is wider.
    out.clearAll = {width - cw + (cw - clearAllWidth) / 2, top, clearAllWidth, 18};
    const int band = std::min(rest, headerGap + 25);
    out.header = {0, top, width, band};
    out.grid = {0, top + band, width, rest - band};
    // The knob stays inside the label column: a column of 120 gives the full 48, one of 30 gives
    // 26, and one of 4 or less gives 0.
    out.knob = {out.grid.getX() + 4, out.grid.getY(), std::min(std::max(labelColumnWidth - 4, 0), 48), knobHeight};
    return out;
}

ModMatrixPanel::ModMatrixPanel(ZavrinAudioProcessor& owner, ModDisplayRegistry* modRegistry)
    : processor(owner), registry(modRegistry)
{
    // resized() reads this value back as the header gap of the layout.
    header.spacingBelow = kHeaderGap;
    addAndMakeVisible(header);
    clearAllButton.destructive = true;
    clearAllButton.onClick = [this] { pressClearAll(); };
    // Added hidden, and after the header so that it lies in front where the two overlap;
    // showClearAllWhileAnyCell() decides when it appears.
    addChildComponent(clearAllButton);

    // Passed as a function, so the cell number is read when the provider is called and not while
    // binding.
    const auto cell = [this] { return grid.reportedCell; };
    grid.bindAnalytics(ModMatrixGrid::kCellSelectSlot,
                       analyticsBindingFor(ControlId::ModMatrixCellSelect, std::nullopt, cell));
    grid.bindAnalytics(ModMatrixGrid::kDestinationSelectSlot,
                       analyticsBindingFor(ControlId::ModMatrixDestinationSelect, std::nullopt, cell));
    grid.bindAnalytics(ModMatrixGrid::kAmountDragSlot,
                       analyticsBindingFor(ControlId::ModMatrixCellAmountDrag, std::nullopt, cell));
    grid.bindAnalytics(ModMatrixGrid::kAmountResetSlot,
                       analyticsBindingFor(ControlId::ModMatrixCellAmountReset, std::nullopt, cell));
    // The registry is optional. The hook captures this page, so the destructor has to take it off
    // again.
    if (registry != nullptr)
        registry->onGestureBegin = [this](ModDest dest) { selectDestinationOfGesture(dest); };

    grid.cellAmount = [this](int source, int dest) {
        return inMatrix(source, dest) ? amounts[static_cast<std::size_t>(source)][static_cast<std::size_t>(dest)] : 0.0f;
    };
    // Goes through cellAmount, so the text and the dot of a cell come from the same copied amount.
    grid.cellText = [this](int source, int dest) { return modCellText(source, dest, grid.cellAmount(source, dest)); };
    grid.onSelectionChanged = [this](int dest, int source) { selectCell(dest, source); };
    grid.onCellPressed = [this] {
        const auto& s = processor.modMatrixSelection;
        // The live cell, not the tick's copy: the drag starts from what the engine holds now.
        dragStartAmount = liveAmount(s.source, s.destination);
        amountKnob->showReadout();
    };
    grid.onCellDrag = [this](float pixelsUp) { dragSelectedCell(pixelsUp); };
    grid.onCellReleased = [this] { amountKnob->returnToCaptionLater(); };
    grid.onResetCell = [this] { return resetSelectedCell(); };
    // The rows must be in place before the initial updates below relabel two of them, and before
    // selectionIsValid() looks for the selected row.
    grid.setDestinations(kModMatrixRows);

    // The cutoff row names what the filter type's first knob does; the panning row names the width.
    auto& tree = processor.valueTreeState;
    if (auto* filterMode = tree.getParameter("filter_mode"))
    {
        filterModeAttachment = std::make_unique<juce::ParameterAttachment>(*filterMode, [this](float type) {
            // The parameter value arrives as a float; rounding to the nearest keeps 1.9999 at
            // index 2, where plain truncation would give 1.
            const int index = std::isfinite(type) ? static_cast<int>(std::lround(type)) : 0;
            grid.setRowLabel(ModDest::filterCutoff, filterTypeDescriptor(index).knob1Label);
        });
        // The attachment otherwise reports changes only, so this sets the label for the present
        // filter type.
        filterModeAttachment->sendInitialUpdate();
    }
    if (auto* spreadMode = tree.getParameter("spread_mode"))
    {
        spreadModeAttachment = std::make_unique<juce::ParameterAttachment>(
            *spreadMode, [this](float) { grid.setRowLabel(ModDest::spread, kPanningRowLabel); });
        spreadModeAttachment->sendInitialUpdate();
    }
    // The selection may already be set in the processor from an earlier page, so the grid takes it
    // over here.
    takeSelectionIntoGrid();
    addAndMakeVisible(grid);

    // Starts out bipolar; refreshControlsForSelection() below adapts the range, default and
    // formatter to the selected source.
    amountKnob = std::make_unique<KnobWithLabel>("AMOUNT", bipolarAmountFormatter, KnobSize::Small);
    amountKnob->knob.bipolar = true;
    amountKnob->knob.defaultValue = 0.5f;
    amountKnob->markup = kAmountTip;
    amountKnob->options.size = HoverTipSize::Standard;
    amountKnob->side = HoverTipSide::Below;
    amountKnob->setHoverTipEnabled(true);
    amountKnob->knob.bindAnalytics(GestureSlot::Main,
                                   analyticsBindingFor(ControlId::ModMatrixAmountKnob, std::nullopt, [this] {
                                       const auto& s = processor.modMatrixSelection;
                                       return modCellNumber(s.source, s.destination);
                                   }));
    clearAllButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ModMatrixClearAll));
    amountKnob->onValueChange = [this](float position) { writeCellFromKnob(position); };
    amountKnob->onDragEnd = [this](float position) { writeCellFromKnob(position); };
    addAndMakeVisible(*amountKnob);

    // Has to precede showClearAllWhileAnyCell(), which looks at the copy and not at the engine.
    copyAmounts();
    grid.showAmounts = processor.globalSettings.showModAmountsInMatrix;
    refreshControlsForSelection();
    showClearAllWhileAnyCell();
    // About 30 ticks a second, until stopOwnClock() hands the stepping over.
    startTimer(33);
}

ModMatrixPanel::~ModMatrixPanel()
{
    stopTimer();
    // The registry must still exist here, as the hook is cleared through the raw pointer.
    if (registry != nullptr)
        registry->onGestureBegin = nullptr;
}

void ModMatrixPanel::resized()
{
    // Uses amountKnob, so the page may only be given a size once the constructor has created it.
    const int knobHeight = knobSizeMetrics(amountKnob->knob.size).diameter + 16;
    const auto l = layoutModMatrixPanel(getWidth(), getHeight(), clearAllButton.preferredBounds().getWidth(),
                                        header.spacingBelow, grid.computeGeometry().labelColumnWidth, knobHeight);
    clearAllButton.setBounds(l.clearAll);
    header.setBounds(l.header);
    grid.setBounds(l.grid);
    amountKnob->setBounds(l.knob);
}

void ModMatrixPanel::copyAmounts()
{
    // Held just for the copy, so painting and comparing the cells never keep the engine waiting.
    const EngineLockGuard guard(processor.engineLock);
    amounts = processor.engine.modMatrix.amounts;
}

float ModMatrixPanel::liveAmount(int source, int dest) const
{
    if (!inMatrix(source, dest))
        return 0.0f;
    const EngineLockGuard guard(processor.engineLock);
    return processor.engine.modMatrix.amount(static_cast<ModSource>(source), static_cast<ModDest>(dest));
}

bool ModMatrixPanel::selectionIsValid() const
{
    const auto& s = processor.modMatrixSelection;
    // The matrix bounds are checked before the cast; the row lookup then rejects destinations that
    // are in the matrix but have no row.
    return s.source >= 0 && s.source < kModSourceCount && s.destination >= 0 && s.destination < kModDestCount
           && grid.listsDestination(static_cast<ModDest>(s.destination));
}

bool ModMatrixPanel::editable() const
{
    // The gate before each write of a single cell: a hidden page, simplified mode or a selection
    // without a row leaves the matrix untouched.
    return isVisible() && !processor.engine.simplifiedMode && selectionIsValid();
}

void ModMatrixPanel::takeSelectionIntoGrid()
{
    const auto& s = processor.modMatrixSelection;
    if (grid.selectedDestination != s.destination || grid.selectedSource != s.source)
    {
        grid.selectedDestination = s.destination;
        grid.selectedSource = s.source;
        grid.repaint();
    }
}

void ModMatrixPanel::showClearAllWhileAnyCell()
{
    // Compares with exact zero, so a cell of 0.001 keeps the button available although its text is
    // empty.
    const bool anyCell = std::any_of(amounts.begin(), amounts.end(), [](const auto& row) {
        return std::any_of(row.begin(), row.end(), [](float a) { return a != 0.0f; });
    });
    if (clearAllButton.isVisible() != anyCell)
        clearAllButton.setVisible(anyCell);
}

void ModMatrixPanel::refreshFromProcessor()
{
    copyAmounts();
    // A selection the grid does not list (a restored macro destination, say) is dropped.
    if (!selectionIsValid())
        processor.modMatrixSelection = {-1, -1};
    takeSelectionIntoGrid();
    refreshControlsForSelection();
    showClearAllWhileAnyCell();
    grid.repaint();
}

void ModMatrixPanel::refreshControlsForSelection()
{
    const auto& s = processor.modMatrixSelection;
    const bool valid = selectionIsValid();
    // With no source chosen the knob acts as bipolar and rests in the centre.
    const bool bipolar = isBipolarModSource(s.source) || s.source < 0;
    auto& knob = amountKnob->knob;
    if (knob.bipolar != bipolar)
    {
        knob.bipolar = bipolar;
        knob.repaint();
    }
    // Formatter and range must change together: position 0.75 reads "+50%" for a bipolar source
    // but "75%" for a unipolar one.
    amountKnob->setCaptionAndFormatter("AMOUNT", bipolar ? bipolarAmountFormatter : unipolarAmountFormatter);
    knob.defaultValue = bipolar ? 0.5f : 0.0f;
    const float position =
        valid ? modNormalizedFromAmount(liveAmount(s.source, s.destination), bipolar) : knob.defaultValue;
    // std::clamp would pass a NaN on, so a position that is not finite falls back to the default
    // first.
    knob.value = std::clamp(std::isfinite(position) ? position : knob.defaultValue, 0.0f, 1.0f);
    knob.repaint();
    amountKnob->updateReadoutText();
    amountKnob->setEnabled(valid);
    amountKnob->setAlpha(valid ? 1.0f : 0.5f);
}

void ModMatrixPanel::timerCallback()
{
    // Kept before copyAmounts() overwrites the cells, so that the grid is repainted only when an
    // amount or the display setting has changed.
    const auto before = amounts;
    copyAmounts();
    showClearAllWhileAnyCell();
    const bool showAmounts = processor.globalSettings.showModAmountsInMatrix;
    if (before != amounts || grid.showAmounts != showAmounts)
    {
        grid.showAmounts = showAmounts;
        grid.repaint();
    }
}

void ModMatrixPanel::selectCell(int dest, int source)
{
    // The arguments come as destination, source, but the selection stores source first. It is
    // written before the two calls below because both read it.
    processor.modMatrixSelection = {source, dest};
    takeSelectionIntoGrid();
    refreshControlsForSelection();
}

void ModMatrixPanel::dragSelectedCell(float pixelsUp)
{
    if (!editable() || !std::isfinite(pixelsUp))
        return;
    const auto& s = processor.modMatrixSelection;
    const bool bipolar = isBipolarModSource(s.source);
    // Counts from the amount at the press, which stays fixed during the drag, so pixelsUp has to
    // be the whole distance since the press and not the last step.
    const float amount = modAmountAfterDrag(dragStartAmount, pixelsUp, bipolar, 0.005f);
    {
        const EngineLockGuard guard(processor.engineLock);
        processor.engine.modMatrix.setCell(static_cast<ModSource>(s.source), static_cast<ModDest>(s.destination), amount);
    }
    // The drag wrote the engine directly, so the knob and its readout are brought into line by
    // hand.
    amountKnob->knob.value = std::clamp(modNormalizedFromAmount(amount, bipolar), 0.0f, 1.0f);
    amountKnob->knob.repaint();
    amountKnob->updateReadoutText();
    // Shows the new amount now instead of at the next tick. The lock was released at the closing
    // brace above, since copyAmounts() takes it itself.
    timerCallback();
}

void ModMatrixPanel::writeCellFromKnob(float position)
{
    if (!editable() || !std::isfinite(position))
        return;
    const auto& s = processor.modMatrixSelection;
    // Clamped before the conversion, so a position of 1.2 writes the same amount as 1.0.
    const float amount = modAmountFromNormalized(std::clamp(position, 0.0f, 1.0f), isBipolarModSource(s.source));
    {
        const EngineLockGuard guard(processor.engineLock);
        processor.engine.modMatrix.setCell(static_cast<ModSource>(s.source), static_cast<ModDest>(s.destination), amount);
    }
    timerCallback();
}

bool ModMatrixPanel::resetSelectedCell()
{
    if (!editable())
        return false;
    const auto& s = processor.modMatrixSelection;
    // A cell already at zero is not written again, and false tells the grid that nothing was
    // reset.
    if (liveAmount(s.source, s.destination) == 0.0f)
        return false;
    {
        const EngineLockGuard guard(processor.engineLock);
        processor.engine.modMatrix.setCell(static_cast<ModSource>(s.source), static_cast<ModDest>(s.destination), 0.0f);
    }
    timerCallback();
    // timerCallback() renews the copy and the grid but not the knob, which still stands at the old
    // amount.
    refreshControlsForSelection();
    grid.repaint();
    return true;
}

void ModMatrixPanel::pressClearAll()
{
    // With prompts on, nothing is cleared here: the request only goes to onClearAllPressed, and
    // without a handler the press has no effect.
    if (processor.globalSettings.showModMatrixClearAllPrompts)
    {
        if (onClearAllPressed)
            onClearAllPressed();
        return;
    }
    {
        // Both calls share one hold of the lock, so no other holder can see the cleared cells
        // before snapSmoothing() has run.
        const EngineLockGuard guard(processor.engineLock);
        processor.engine.modMatrix.clearAll();
        processor.engine.modMatrix.snapSmoothing();
    }
    // The fresh copy comes first, because it is what makes the button hide itself. The selection
    // stays, with its knob now at zero amount.
    copyAmounts();
    refreshControlsForSelection();
    showClearAllWhileAnyCell();
    grid.repaint();
}

void ModMatrixPanel::selectDestinationOfGesture(ModDest dest)
{
    // isShowing() also requires the parents to be visible, so turning a knob while the page is off
    // screen leaves the selection alone. Below, a source of -1 becomes 0, while a chosen source
    // such as 3 is kept.
    if (!isShowing() || processor.engine.simplifiedMode || !grid.listsDestination(dest))
        return;
    // The turned knob's row, keeping the chosen source (Velocity when none).
    selectCell(static_cast<int>(dest), std::max(processor.modMatrixSelection.source, 0));
}

} // namespace zavrin::ui
