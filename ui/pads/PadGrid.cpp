/*
 * Lays out sixteen pads in four rows of four under a row of tools, and decides what their gestures
 * do. A press goes to pressPad and, in edit mode, also arms the drag controller; a release ends
 * either the drag or the ordinary press. The cells come from gridGeometry alone, so layout,
 * dragging and marquee hits agree on where a slot is. After a drag, releaseDrag runs the layout
 * again, and resized picks up the positions from which the pads settle. The glow is tracked by one
 * queued and one lit index, with -1 for none.
 */
#include "ui/pads/PadGrid.h"

#include "ui/pads/rules/PadSelectionRules.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>

namespace
{
constexpr int kInset = 16;
// With tools 28 px high, the band leaves 16 px free above the first row of pads.
constexpr int kToolBand = 44;
constexpr int kToolHeight = 28;
constexpr float kGap = 8.0f;
constexpr float kCellHeight = 68.0f;
// Has to equal kCellHeight plus kGap, 68 + 8; layoutBottomRow repeats the 76 and 68 as plain
// numbers, so a change here must be made there too.
constexpr float kPitchY = 76.0f;
} // namespace

PadGrid::PadGrid(ZavrinAudioProcessor& owner, juce::Colour padAccent) : processor(owner), accent(padAccent)
{
    for (int i = 0; i < 16; ++i)
    {
        // The pad must exist before wirePad, which sets hooks on it.
        pads[static_cast<std::size_t>(i)] = std::make_unique<PadButton>();
        wirePad(i);
        addAndMakeVisible(pad(i));
    }
    wireDragController();
    editButton.setClickingTogglesState(true);
    // The button flips its toggle state before onClick runs, so this reads the new state.
    editButton.onClick = [this] { setEditMode(editButton.getToggleState()); };
    saveButton.onClick = [this]
    {
        // Tested at the click, so the hook may be set or replaced after construction.
        if (onSaveBank)
            onSaveBank();
    };
    saveAsButton.onClick = [this]
    {
        if (onSaveBankAs)
            onSaveBankAs();
    };
    deleteButton.onClick = [this]
    {
        if (onDeleteBank)
            onDeleteBank();
    };
    for (auto* button : {&editButton, &undoButton, &saveButton, &saveAsButton, &deleteButton})
        addAndMakeVisible(*button);
}

PadGrid::~PadGrid() = default;

void PadGrid::wirePad(int index)
{
    auto& p = pad(index);
    // The chord side's pads glow in the pads' own default colour.
    if (accent != zavrin::ui::theme().accentAmber)
        p.setHighlightColour(accent);
    p.onPress = [this, index](const juce::MouseEvent& event)
    {
        // In edit mode a press does both, because whether it becomes a drag is not known until the
        // pointer has moved.
        if (editMode)
            dragController.beginPress(index);
        pressPad(index, event.mods, zavrin::ui::InputOrigin::Mouse);
    };
    p.onDrag = [this, index](const juce::MouseEvent& event)
    {
        // Drag events are passed on just for the pad whose press the controller holds; the others
        // are dropped.
        if (editMode && dragController.pressedSlot == index)
            dragController.dragTo(event);
    };
    p.onMouseUp = [this, index](const juce::MouseEvent& event)
    {
        if (editMode && dragController.pressedSlot == index)
            dragController.dropAt(event);
    };
    p.onRelease = [this, index]
    {
        // releaseDrag changes state, so it stands last and runs only when this pad holds the
        // press. It gives -1 for a press that never became a drag, which then ends through
        // releasePad; slot 0 is a valid landing.
        if (editMode && dragController.pressedSlot == index && releaseDrag() >= 0)
        {
            // The dragged pad stopped sounding when the drag began; nothing is handed back to.
            heldPadOrder.clear();
            return;
        }
        releasePad(index);
    };
}

void PadGrid::wireDragController()
{
    auto& c = dragController;
    c.gridGeometry = [this] { return gridGeometry(); };
    c.slotBounds = [this](int slot) { return slotBounds(slot); };
    c.placePad = [this](int index, juce::Point<int> topLeft)
    {
        if (zavrin::isPadIndex(index))
            pad(index).setTopLeftPosition(topLeft);
    };
    c.setPadVisible = [this](int index, bool visible)
    {
        if (zavrin::isPadIndex(index))
            pad(index).setVisible(visible);
    };
    c.labelFor = [this](int slot) { return zavrin::isPadIndex(slot) ? pad(slot).label : juce::String(); };
    // The flag is set by the relabel methods, and just in edit mode, so the pads must have been
    // relabelled after that mode was entered for the answer to be right.
    c.isSlotEmpty = [this](int slot) { return zavrin::isPadIndex(slot) && pad(slot).emptySlot; };
    // The slot is ignored: the whole grid shares one accent.
    c.colourFor = [this](int) { return accent; };
    c.onDragStarted = [this](int slot) { dragStarted(slot); };
    c.onMove = [this](int from, int to) { padMoved(from, to); };
    c.onLanded = [this](int slot) { padLanded(slot); };
}

zavrin::GridGeometry PadGrid::gridGeometry() const
{
    const int w = getWidth();
    const int h = getHeight();
    zavrin::GridGeometry g;
    g.originX = static_cast<float>(kInset);
    // Normally 16 + 44 = 60. In a very low component the band shrinks first: at a height of 52, 20
    // px remain between the insets and the origin is 36.
    g.originY = static_cast<float>(kInset + std::min(std::max(h - 2 * kInset, 0), kToolBand));
    // At a width of 400, 368 px remain inside the insets; less three gaps of 8 that is 344, so a
    // cell is 86 wide and the pitch 94. Below 56 px the result turns negative, which slotBounds
    // clamps.
    g.cellWidth = (static_cast<float>(std::max(w - 2 * kInset, 0)) - 3.0f * kGap) / 4.0f;
    g.pitchX = g.cellWidth + kGap;
    // Rows do not stretch with the component: the pads end at 60 + 3 * 76 + 68 = 356 whatever its
    // height.
    g.cellHeight = kCellHeight;
    g.pitchY = kPitchY;
    g.columns = 4;
    g.rows = 4;
    return g;
}

juce::Rectangle<float> PadGrid::slotBounds(int slot) const
{
    if (!zavrin::isPadIndex(slot))
        return {};
    const zavrin::GridGeometry g = gridGeometry();
    // Slots run row by row: slot 6 is column 2, row 1, so at a width of 400 it starts at x = 16 +
    // 2 * 94 = 204 and y = 60 + 76 = 136.
    return {g.originX + static_cast<float>(slot % 4) * g.pitchX, g.originY + static_cast<float>(slot / 4) * g.pitchY,
            std::max(g.cellWidth, 0.0f), g.cellHeight};
}

void PadGrid::resized()
{
    const int inner = std::max(getWidth() - 2 * kInset, 0);
    auto tools = juce::Rectangle<int>(kInset, kInset, inner, std::min(std::max(getHeight() - 2 * kInset, 0), kToolHeight));
    // removeFromLeft takes no more than is left, so in a narrow grid the last tools shrink to
    // nothing instead of running past the edge.
    for (auto* button : {&editButton, &undoButton, &saveButton, &saveAsButton, &deleteButton})
        button->setBounds(tools.removeFromLeft(64).reduced(2));
    for (auto* tool : extraTools)
        tool->setBounds(tools.removeFromLeft(48).reduced(2));

    auto& c = dragController;
    for (int j = 0; j < 16; ++j)
    {
        const auto slot = static_cast<std::size_t>(j);
        const juce::Rectangle<float> cell = slotBounds(j);
        // Edges rounded one by one, so neighbouring pads keep their gaps exact.
        auto& p = pad(j);
        p.setBounds(juce::Rectangle<int>::leftTopRightBottom(
            juce::roundToInt(cell.getX()), juce::roundToInt(cell.getY()), juce::roundToInt(cell.getRight()),
            juce::roundToInt(cell.getBottom())));
        // Brings back a pad that was hidden through the setPadVisible hook.
        p.setVisible(true);
        // After a drag the pad gets its home size but starts where its new content was last shown,
        // and its smoother starts there too, so it glides home without a jump.
        if (c.settleActive[slot])
        {
            // Good for one layout: the next one puts the pad straight into its cell.
            c.settleActive[slot] = false;
            c.slotSmoothers[slot].value = {c.settleFrom[slot].x, c.settleFrom[slot].y};
            p.setTopLeftPosition(c.settleFrom[slot].roundToInt());
        }
        else
        {
            // Keeps the smoother in step with the layout, so a later preview starts from the pad's
            // real place.
            c.slotSmoothers[slot].value = {cell.getX(), cell.getY()};
        }
    }
}

void PadGrid::paint(juce::Graphics& g)
{
    dragController.paintVacatedSlotMarker(g);
}

void PadGrid::paintMarquee(juce::Graphics& g) const
{
    if (!marqueeActive)
        return;
    // The cast picks the 0 to 255 overload: 0x1F is 31, about an eighth of full opacity.
    g.setColour(accent.withAlpha(static_cast<juce::uint8>(0x1F)));
    g.fillRect(marqueeRect);
    juce::Path outline;
    outline.addRectangle(marqueeRect);
    juce::Path dashed;
    const float dashes[] = {4.0f, 3.0f};
    // The dashes, 4 px on and 3 off, come back as closed shapes, which is why the result is filled
    // and not stroked.
    juce::PathStrokeType(1.5f).createDashedStroke(dashed, outline, dashes, 2);
    g.setColour(accent);
    g.fillPath(dashed);
}

void PadGrid::beginMarquee(const juce::MouseEvent& event)
{
    marqueeActive = true;
    marqueeAnchor = event.position;
    marqueeRect = {marqueeAnchor, marqueeAnchor};
    marqueeAdditive = event.mods.isShiftDown();
    // Kept for the whole gesture, as is the Shift state, so letting go of Shift midway changes
    // nothing.
    marqueeSnapshot = selection;
}

void PadGrid::dragMarquee(const juce::MouseEvent& event)
{
    // Built from two opposite corners, so dragging up or left of the anchor also gives a valid
    // rectangle.
    marqueeRect = juce::Rectangle<float>(marqueeAnchor, event.position);
}

// Worked out afresh from the snapshot and the current rectangle, so a pad the rectangle has left
// again is not kept for having been hit earlier.
zavrin::PadSelection<16> PadGrid::marqueeSelection() const
{
    std::array<bool, 16> hits{};
    zavrin::slotsInRect(marqueeRect.getX(), marqueeRect.getY(), marqueeRect.getWidth(), marqueeRect.getHeight(),
                        gridGeometry(), hits.data());
    return zavrin::selectionFromMarquee(marqueeSnapshot, hits, marqueeAdditive);
}

// Shares the row by priority: selector, edit, undo, save, save as, delete. Each takes what it
// prefers or what is left, so in a narrow grid the later ones shrink to zero first. Hidden buttons
// take no room, so a change of visibility needs a new layout.
void PadGrid::layoutBankRow(juce::Component* selector)
{
    const int inner = std::max(getWidth() - 2 * kInset, 0);
    const int header = std::min(std::max(getHeight() - 2 * kInset, 0), kToolHeight);
    constexpr int gapX = 10;
    constexpr int iconWidth = 28;

    const int selectorWidth = std::min(inner, 232);
    // Without a selector its width stays reserved and the buttons keep their places.
    if (selector != nullptr)
        selector->setBounds(kInset, kInset, selectorWidth, header);
    const int editWidth = std::min(inner - selectorWidth, editButton.preferredBounds().getWidth());
    editButton.setBounds(kInset + inner - editWidth, kInset, editWidth, header);
    // With 600 px inside the insets and an edit button of 60, this is 600 - 232 - 60 = 308.
    int room = inner - selectorWidth - editWidth;
    if (undoButton.isVisible())
    {
        const int gap = std::min(room, gapX);
        room -= gap;
        const int width = std::min(room, undoButton.preferredBounds().getWidth());
        // Placed from the right, beside the edit button: with room 308 and a width of 70 it starts
        // at 16 + 232 + 298 - 70 = 476 and ends at 546, 10 px before the edit button at 556.
        undoButton.setBounds(kInset + selectorWidth + room - width, kInset, width, header);
        room -= width;
    }
    // From here the buttons run left to right, and cursor marks the right edge of the last one
    // placed.
    int cursor = kInset + selectorWidth;
    if (saveButton.isVisible())
    {
        const int gap = std::min(room, gapX);
        const int width = std::min(room - gap, iconWidth);
        saveButton.setBounds(cursor + gap, kInset, width, header);
        room -= gap + width;
        cursor += gap + width;
    }
    const int gap = std::min(room, gapX);
    const int saveAsWidth = std::min(room - gap, saveAsButton.preferredBounds().getWidth());
    saveAsButton.setBounds(cursor + gap, kInset, saveAsWidth, header);
    if (deleteButton.isVisible())
    {
        // room was not reduced for the save as button, so its gap and width come off here.
        const int left = room - gap - saveAsWidth;
        const int deleteGap = std::min(left, gapX);
        deleteButton.setBounds(cursor + gap + saveAsWidth + deleteGap, kInset, std::min(left - deleteGap, iconWidth),
                               header);
    }
}

// Both groups are given the same strip, so they would overlap if shown together. The pointers are
// used without a test and must not be null.
void PadGrid::layoutBottomRow(const std::array<juce::Component*, 2>& pair, const std::array<juce::Component*, 6>& edits)
{
    const int inner = std::max(getWidth() - 2 * kInset, 0);
    const int band = std::min(std::max(getHeight() - 2 * kInset, 0), kToolBand);
    // In a grid of full height this is 44 + 16 + 296 + 16 = 372, 16 px below the last row of pads.
    const int y = band + kInset + 3 * 76 + 68 + 16;
    const int half = (inner - 8) / 2;
    pair[0]->setBounds(kInset, y, half, kToolHeight);
    pair[1]->setBounds(kInset + half + 8, y, half, kToolHeight);
    // Five gaps of 8 make the 40. With 368 px inside the insets a button gets 328 / 6 = 54 and the
    // division leaves 4 px unused at the right.
    const int editWidth = (inner - 40) / 6;
    for (std::size_t n = 0; n < edits.size(); ++n)
        edits[n]->setBounds(kInset + static_cast<int>(n) * (editWidth + 8), y, editWidth, kToolHeight);
}

int PadGrid::releaseDrag()
{
    // Comes before the layout, because resized uses the settle positions the release leaves
    // behind. Repainting then removes the dashed marker.
    const int landed = dragController.release();
    if (landed >= 0)
    {
        resized();
        repaint();
    }
    return landed;
}

void PadGrid::dragStarted(int) {}

// Labels belong to slots, and a move can shift the pads in between as well, so the whole grid is
// read again.
void PadGrid::padMoved(int, int) { relabelAllPads(); }

void PadGrid::padLanded(int) {}

void PadGrid::enterEditMode()
{
    if (!editMode)
        setEditMode(true);
}

void PadGrid::relabelPad(int index)
{
    if (!zavrin::isPadIndex(index))
        return;
    pad(index).setLabel(padLabel(index));
    // Outside edit mode an empty pad keeps its normal body instead of the dashed outline.
    pad(index).setEmptySlot(editMode && padEmpty(index));
}

std::array<juce::String, 16> PadGrid::padLabels() const
{
    std::array<juce::String, 16> labels;
    for (int i = 0; i < 16; ++i)
        labels[static_cast<std::size_t>(i)] = padLabel(i);
    return labels;
}

void PadGrid::relabelAllPads()
{
    const std::array<juce::String, 16> labels = padLabels();
    for (int i = 0; i < 16; ++i)
    {
        pad(i).setLabel(labels[static_cast<std::size_t>(i)]);
        pad(i).setEmptySlot(editMode && padEmpty(i));
    }
}

void PadGrid::refreshTransformButtons() {}

void PadGrid::refreshBankSelector(bool, bool) {}

bool PadGrid::undoLastEdit(zavrin::ui::InputOrigin)
{
    return false;
}

void PadGrid::deleteSelectedPads() {}

void PadGrid::refreshUndoButton(bool historyHasEntries)
{
    const bool wasVisible = undoButton.isVisible();
    // Entries alone colour and enable the button; showing it also takes edit mode. The test below
    // therefore also notices that edit mode was switched while the history stayed the same.
    const auto state = historyHasEntries ? zavrin::ButtonVisualState::Selected : zavrin::ButtonVisualState::Normal;
    // Unchanged, it is left alone: the window asks every tick, and a repaint each time would redraw
    // the button thirty times a second.
    if (undoButton.isEnabled() == historyHasEntries && undoButton.visualState == state
        && wasVisible == (historyHasEntries && editMode))
        return;
    undoButton.setEnabled(historyHasEntries);
    undoButton.visualState = state;
    undoButton.setVisible(historyHasEntries && editMode);
    undoButton.repaint();
    // The layout depends on which buttons are visible, so it runs again just when that changed.
    if (wasVisible != undoButton.isVisible())
        resized();
}

// The index must be a valid pad, as it is not checked. Queueing the same pad again keeps its flag
// but takes the new token and restarts the glow.
void PadGrid::showQueued(int index, int token)
{
    if (queuedPad >= 0 && queuedPad != index)
        pad(queuedPad).setQueued(false);
    queuedPad = index;
    queuedToken = token;
    queuedGlow.reset();
    pad(index).setQueued(true);
}

void PadGrid::showLit(int index)
{
    // Done even when the queued pad is the one to be lit: queued wins over lit in the pad's paint,
    // so a flag left on would hold it at the breathing level instead of full glow.
    if (queuedPad >= 0)
        pad(queuedPad).setQueued(false);
    queuedPad = -1;
    if (litPad >= 0 && litPad != index)
        pad(litPad).setLit(false);
    litPad = index;
    pad(index).setLit(true);
}

void PadGrid::clearGlow()
{
    // Pad 0 is a real index, so -1 stands for none in all three.
    heldPad = litPad = queuedPad = -1;
    queuedGlow.reset();
    for (auto& p : pads)
    {
        p->setLit(false);
        p->setQueued(false);
        p->setGlowLevel(0.0f);
    }
}

void PadGrid::selectOnly(int index)
{
    selection.selected.fill(false);
    selection.selected[static_cast<std::size_t>(index)] = true;
    // The flags were written directly, so the selection has to bring its count up to date.
    selection.recount();
}

zavrin::PadSelection<16> allPadsSelection()
{
    zavrin::PadSelection<16> every;
    every.selected.fill(true);
    // Needed here too, since fill changes the flags without touching the count.
    every.recount();
    return every;
}
