/*
 * Runs the drag of one pad over a grid, from press to landing animation. beginPress() arms a slot,
 * dragTo() turns the press into a drag past a threshold and feeds the dwell tracker, dropAt() may
 * fix the drop slot, and release() or cancel() ends it. Between these calls tick() moves the pads
 * and the floating card, which mouse events alone place only while dragging. The slot smoothers
 * are shared by the drag and the settling afterwards, and the grid is reached only through its
 * hooks.
 */
#include "ui/pads/GridDragController.h"

#include "ui/pads/DashedRoundedOutline.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{

constexpr float kEdgeMargin = 0.5f; // pitches outside the grid that still count for its edge slots

juce::Point<float> rounded(juce::Point<float> p)
{
    return {std::round(p.x), std::round(p.y)};
}

juce::Point<int> toInt(juce::Point<float> p)
{
    return {juce::roundToInt(p.x), juce::roundToInt(p.y)};
}

zavrin::Vec2 toVec(juce::Point<float> p)
{
    return {p.x, p.y};
}

juce::Point<float> toPoint(zavrin::Vec2 v)
{
    return {v.x, v.y};
}

} // namespace

GridDragController::GridDragController(juce::Component& grid) : host(grid)
{
    for (auto& smoother : slotSmoothers)
        smoother.rate = 20.0f;
    host.addChildComponent(ghost);
}

GridDragController::~GridDragController()
{
    host.removeChildComponent(&ghost);
}

// Ends leftover animation before the new press: a card still in flight is hidden and settling pads
// jump to their homes. The grab offset taken later in dragTo() relies on the pressed pad being at
// its home.
void GridDragController::beginPress(int slot)
{
    // The grid sets its hooks in its constructor; a press before that cannot be placed.
    jassert(hooksReady());
    if (!hooksReady() || slot < 0 || slot >= kSlots)
        return;
    pressedSlot = slot;
    dragging = dropped = false;
    if (flying)
        ghost.setVisible(false);
    flying = false;
    settleActive.fill(false);
    if (settling)
    {
        settling = false;
        snapPadsHome();
    }
}

juce::Point<float> GridDragController::eventPositionInHost(const juce::MouseEvent& event) const
{
    return rounded(event.getEventRelativeTo(&host).position);
}

void GridDragController::dragTo(const juce::MouseEvent& event)
{
    if (pressedSlot < 0)
        return;
    // Read afresh on each event, so a grid resized in mid-drag is still hit correctly.
    const zavrin::GridGeometry geometry = gridGeometry();
    const juce::Point<float> pos = eventPositionInHost(event);
    const juce::Point<float> half(0.5f * geometry.cellWidth, 0.5f * geometry.cellHeight);
    if (!dragging)
    {
        // The threshold only guards the start. Once dragging is set, moving back to the press
        // point does not turn the drag into a click again.
        if (rounded(event.mouseDownPosition).getDistanceFrom(rounded(event.position)) < kDragThreshold)
            return;
        dragging = true;
        // The press point inside the pressed pad, which sits at its home while nothing animates.
        const juce::Point<float> downInHost = event.getEventRelativeTo(&host).mouseDownPosition;
        grabOffset = rounded(downInHost - slotBounds(pressedSlot).getTopLeft());
        // Emptiness is captured once and used until release(), so previews and the final landing
        // are worked out from the same layout. Without the hook each slot counts as filled.
        for (int i = 0; i < kSlots; ++i)
            slotEmpty[static_cast<std::size_t>(i)] = isSlotEmpty ? isSlotEmpty(i) : false;
        // Slots are chosen by the card's centre, not the pointer. With a 100 by 80 cell grabbed at
        // (30, 10) and the pointer at (130, 50), the card's corner is (100, 40) and its centre
        // (150, 80).
        const juce::Point<float> centre = pos - grabOffset + half;
        dwell.reset(pressedSlot, centre.x, centre.y);
        ghost.showsEmpty = slotEmpty[static_cast<std::size_t>(pressedSlot)];
        ghost.label = labelFor ? labelFor(pressedSlot) : juce::String();
        ghost.colour = colourFor ? colourFor(pressedSlot) : zavrin::ui::theme().accentAmber;
        ghost.repaint();
        ghost.setVisible(true);
        ghost.toFront(false);
        if (onDragStarted)
            onDragStarted(pressedSlot);
    }
    dragOffset = pos - grabOffset;
    placeGhost(dragOffset, geometry.cellWidth, geometry.cellHeight);

    const juce::Point<float> centre = dragOffset + half;
    const int target = zavrin::slotIndexAt(centre.x, centre.y, geometry, dwell.candidateSlot, kEdgeMargin);
    const auto preview = zavrin::computeDisplaySlots(pressedSlot, target, slotEmpty, kSlots);
    // Only a preview that pushes a pad with content aside has to wait for the dwell.
    bool commitNow = true;
    for (int i = 0; i < kSlots; ++i)
        if (i != pressedSlot && !slotEmpty[static_cast<std::size_t>(i)] && preview[static_cast<std::size_t>(i)] != i)
            commitNow = false;
    dwell.observe(target, centre.x, centre.y, commitNow);
}

// Looks the slot up with -1 in place of the dwell's candidate, so the result rests on the final
// position alone. Without a running drag it does nothing, and release() then reports a click.
void GridDragController::dropAt(const juce::MouseEvent& event)
{
    if (!dragging)
        return;
    const zavrin::GridGeometry geometry = gridGeometry();
    const juce::Point<float> centre =
        eventPositionInHost(event) - grabOffset + juce::Point<float>(0.5f * geometry.cellWidth, 0.5f * geometry.cellHeight);
    dropSlot = zavrin::slotIndexAt(centre.x, centre.y, geometry, -1, kEdgeMargin);
    dropped = true;
}

// Returns the slot where the dragged pad lands, or -1 when the press never became a drag. Without
// a preceding dropAt() the dwell's candidate serves as target; the committed slot is not
// consulted, so a quick drop need not wait for the dwell.
int GridDragController::release()
{
    if (!dragging)
    {
        pressedSlot = -1;
        dropped = false;
        return -1;
    }
    const int target = dropped ? dropSlot : dwell.candidateSlot;
    const auto d = zavrin::computeDisplaySlots(pressedSlot, target, slotEmpty, kSlots);
    const int landing = d[static_cast<std::size_t>(pressedSlot)];

    // Each displaced pad, relabelled with its new content by the grid, starts its glide where that
    // content is shown now.
    for (int i = 0; i < kSlots; ++i)
    {
        if (i == pressedSlot || slotEmpty[static_cast<std::size_t>(i)])
            continue;
        const auto home = static_cast<std::size_t>(d[static_cast<std::size_t>(i)]);
        settleFrom[home] = toPoint(slotSmoothers[static_cast<std::size_t>(i)].value);
        settleActive[home] = true;
    }
    settling = true;
    settleSteps = 0;

    const int from = pressedSlot;
    // The flight starts where the card is now, before the hooks can change anything.
    ghostSmoother.value = toVec(dragOffset);
    flying = true;
    flightSlot = landing;
    flightSteps = 0;
    // The drag state is cleared before the hooks run, so a hook that calls release() again finds
    // no drag and gets -1. The local copy keeps the origin for them.
    pressedSlot = -1;
    dragging = dropped = false;
    if (landing != from)
    {
        // The move hook receives the raw target, the landing hook the slot computed from it; a pad
        // that lands where it started triggers neither.
        if (onMove)
            onMove(from, target);
        if (onLanded)
            onLanded(landing);
    }
    return landing;
}

// Abandons the press and any animation without calling the move or landing hooks.
void GridDragController::cancel()
{
    pressedSlot = -1;
    dragging = dropped = flying = false;
    settleActive.fill(false);
    if (settling)
    {
        settling = false;
        snapPadsHome();
    }
    ghost.setVisible(false);
    host.repaint();
}

// Ignores the elapsed time passed in and advances by the fixed kStep, so animation speed follows
// how often this is called.
void GridDragController::tick(float)
{
    if (!hooksReady())
        return;
    if (flying)
    {
        ++flightSteps;
        // The destination is looked up on each step, so the flight follows a grid that is laid out
        // anew. It ends by step count, however far the card still is.
        const juce::Rectangle<float> b = slotBounds(flightSlot);
        const juce::Point<float> p = toPoint(ghostSmoother.update(toVec(b.getTopLeft()), kStep));
        placeGhost(p, b.getWidth(), b.getHeight());
        if (flightSteps >= kFlightSteps)
        {
            flying = false;
            ghost.setVisible(false);
        }
    }
    if (settling)
    {
        ++settleSteps;
        if (settleSteps >= kSettleSteps)
        {
            settleActive.fill(false);
            settling = false;
            snapPadsHome();
        }
        else
        {
            for (int i = 0; i < kSlots; ++i)
            {
                const auto p = slotSmoothers[static_cast<std::size_t>(i)].update(toVec(slotBounds(i).getTopLeft()), kStep);
                if (placePad)
                    placePad(i, toInt(toPoint(p)));
            }
        }
    }
    if (dragging)
    {
        if (dwell.advance(kStep))
            host.repaint();
        // The pads shown follow the committed slot, which keeps them still while the pointer
        // merely passes over others.
        const auto d = zavrin::computeDisplaySlots(pressedSlot, dwell.committedSlot, slotEmpty, kSlots);
        for (int i = 0; i < kSlots; ++i)
        {
            if (i == pressedSlot)
                continue;
            auto& smoother = slotSmoothers[static_cast<std::size_t>(i)];
            const zavrin::Vec2 target = toVec(slotBounds(d[static_cast<std::size_t>(i)]).getTopLeft());
            if (slotEmpty[static_cast<std::size_t>(i)])
                smoother.value = target; // empty pads jump
            else
                smoother.update(target, kStep);
            // Only the placed position is rounded; the smoother keeps its fractions, so slow
            // movement is not lost.
            if (placePad)
                placePad(i, toInt(toPoint(smoother.value)));
        }
        if (setPadVisible)
            setPadVisible(pressedSlot, false);
        host.repaint();
    }
}

void GridDragController::paintVacatedSlotMarker(juce::Graphics& g) const
{
    if (!dragging || dwell.committedSlot < 0 || !slotBounds)
        return;
    const auto& t = zavrin::ui::theme();
    const juce::Rectangle<float> cell = slotBounds(dwell.committedSlot);
    // The 1 px inset leaves room for the outer half of the 1.5 px stroke, 0.75 px, inside the
    // cell.
    const juce::Rectangle<float> r(cell.getX() + 1.0f, cell.getY() + 1.0f, std::max(cell.getWidth() - 2.0f, 0.0f),
                                   std::max(cell.getHeight() - 2.0f, 0.0f));
    strokeDashedRoundedRectangle(g, r, t.radiusPanel, 1.5f, t.padText.withAlpha(static_cast<juce::uint8>(0x4C)));
}

// Sets the smoothers along with the pads, so the next drag starts its movement from the homes and
// not from a stale position.
void GridDragController::snapPadsHome()
{
    if (!slotBounds)
        return;
    for (int i = 0; i < kSlots; ++i)
    {
        const juce::Point<float> home = slotBounds(i).getTopLeft();
        slotSmoothers[static_cast<std::size_t>(i)].value = toVec(home);
        if (placePad)
            placePad(i, toInt(home));
    }
}

void GridDragController::placeGhost(juce::Point<float> topLeft, float cellWidth, float cellHeight)
{
    const float m = static_cast<float>(DragGhost::kMargin);
    // Rounds both edges and subtracts, so the right edge stays within half a pixel of its true
    // place. For a left of 100.4 and a width of 50.4 the edges 88.4 and 162.8 become 88 and 163,
    // 75 px wide, where rounding the width 74.4 alone would give 74.
    const int x = juce::roundToInt(topLeft.x - m);
    const int y = juce::roundToInt(topLeft.y - m);
    const int w = juce::roundToInt(topLeft.x - m + cellWidth + 2.0f * m) - x;
    const int h = juce::roundToInt(topLeft.y - m + cellHeight + 2.0f * m) - y;
    ghost.setBounds(x, y, std::max(w, 0), std::max(h, 0));
}
