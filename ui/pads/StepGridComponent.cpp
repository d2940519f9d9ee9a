/*
 * Draws a phrase as a grid of cells and turns mouse presses and drags on it into edits of its own
 * copy, shownPhrase. The mode picks the edit: Steps toggles cells or, with Shift, edits a range of
 * one lane, while the other modes paint through paintGesture. Each mouse edit copies the phrase,
 * changes it in place and hands the copy to commitEdit, which refreshes cellFlags, repaints and
 * tells the owner. Rows are screen positions and lanes index the phrase data, so laneForRow stands
 * between a hit and a toggled cell.
 */
#include "ui/pads/StepGridComponent.h"

#include "engine/phrases/AuthoredEdit.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{

using zavrin::ui::GestureSlot;

// The two note colours, bound to the palette once.
const juce::Colour& kCellActive = zavrin::ui::theme().stepOn;
const juce::Colour& kCellVelocity = zavrin::ui::theme().stepAccent;

// Alphas out of 255, about 35% and 14%; the second is the first at kOutsideLoopAlpha (89 * 0.4 =
// 35.6, so 36). Their uint8 type matters, since withAlpha reads a float as 0 to 1.
constexpr juce::uint8 kFaintAlpha = 0x59;
constexpr juce::uint8 kFainterAlpha = 0x24;
constexpr float kOutsideLoopAlpha = 0.4f;

// pressPaint and mouseDrag test this first, because std::clamp lets a NaN through and it could
// reach the phrase as a value.
bool finitePoint(juce::Point<float> p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool inLoop(const zavrin::Phrase& phrase, int step) { return phrase.loopStart <= step && step < phrase.loopEnd; }

juce::Rectangle<float> cellRect(const zavrin::StepGridGeometry& geo, int row, int step)
{
    return {geo.stepX[std::size_t(step)], geo.rowTop(row), geo.cellWidth, geo.rowHeight()};
}

// A cell rounded only at its caps, with the bar across the gap to the next step when the note goes on.
juce::Path cellShape(const zavrin::StepGridGeometry& geo, int row, int step, const zavrin::StepCellFlags& flags,
                     bool withConnector)
{
    const juce::Rectangle<float> r = cellRect(geo, row, step);
    const float radius = zavrin::ui::theme().radiusControl;
    juce::Path path;
    path.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, flags.startCap,
                             flags.endCap, flags.startCap, flags.endCap);
    if (withConnector && flags.joinNext && step + 1 < zavrin::kStepGridSteps)
    {
        const float left = r.getRight();
        const float right = geo.stepX[std::size_t(step + 1)];
        if (right > left)
            path.addRectangle(left, geo.connectorTop(row), right - left, geo.connectorHeight());
    }
    return path;
}

juce::Path plainCell(const zavrin::StepGridGeometry& geo, int row, int step)
{
    return cellShape(geo, row, step, zavrin::StepCellFlags{}, false);
}

// A cell the playing variant has and the written phrase does not.
void paintGhost(juce::Graphics& g, const juce::Path& shape, juce::Colour fillAdjusted, juce::Colour outlineAdjusted)
{
    g.setColour(fillAdjusted);
    g.fillPath(shape);
    g.setColour(outlineAdjusted);
    g.strokePath(shape, juce::PathStrokeType(1.5f));
}

} // namespace

StepGridComponent::StepGridComponent()
{
    setName("StepGridComponent");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    bindAnalytics(GestureSlot::Main,
                  zavrin::ui::analyticsBindingFor(zavrin::ControlId::PhraseEditorStepGrid, std::int32_t(mode)));
}

StepGridComponent::~StepGridComponent() = default;

std::vector<GestureSlot> StepGridComponent::auditableSlots() const { return {GestureSlot::Main}; }

zavrin::StepGridGeometry StepGridComponent::geometry() const
{
    return zavrin::computeStepGridGeometry(float(getWidth()), float(getHeight()), shownRows(),
                                           int(shownPhrase.subdivision));
}

void StepGridComponent::setPhrase(const zavrin::Phrase& phrase)
{
    // cellFlags is derived from shownPhrase and must be recomputed with it, since drawing takes
    // the written notes' cover and caps from the flags alone. onEdit is not called, so an owner
    // may call this from onEdit without a loop.
    shownPhrase = phrase;
    cellFlags = zavrin::computeStepGridFlags(shownPhrase);
    repaint();
}

void StepGridComponent::setMode(Mode newMode)
{
    // Ends the old gesture before mode and the analytics binding change, so a pending edit is
    // completed under the mode it was made in.
    resetGesture();
    mode = newMode;
    bindAnalytics(GestureSlot::Main,
                  zavrin::ui::analyticsBindingFor(zavrin::ControlId::PhraseEditorStepGrid, std::int32_t(mode)));
    repaint();
}

void StepGridComponent::setPolyphony(zavrin::PolyphonyCount count)
{
    if (count == polyphony)
        return;
    // A new row count can map rows to other lanes, so a drag or range anchor is not carried
    // across. An unchanged count has returned above and leaves both alone.
    resetGesture();
    polyphony = count;
    cellFlags = zavrin::computeStepGridFlags(shownPhrase);
    repaint();
}

bool StepGridComponent::hitCell(juce::Point<float> point, zavrin::StepGridCell& cell) const
{
    return zavrin::stepGridCellAt(geometry(), float(getWidth()), float(getHeight()), point.x, point.y, cell);
}

bool StepGridComponent::cellAt(juce::Point<int> point, int& row, int& step) const
{
    zavrin::StepGridCell cell;
    if (!hitCell(point.toFloat(), cell))
        return false;
    row = cell.row;
    step = cell.step;
    return true;
}

void StepGridComponent::commitEdit(const zavrin::Phrase& before)
{
    // An edit that changed nothing stops here, so it neither opens an undo step nor counts as a
    // gesture.
    if (shownPhrase == before)
        return;
    cellFlags = zavrin::computeStepGridFlags(shownPhrase);
    // Keeps the overlay in step with the edit until the owner copies the playing variant again.
    if (hasLivePhrase)
        zavrin::applyAuthoredEdit(livePhrase, before, shownPhrase);
    // The old value is read before the flag is set: a drag that changes three cells calls onEdit
    // with true, false, false.
    const bool wasPending = gesturePending;
    gesturePending = true;
    repaint();
    if (onEdit)
        onEdit(!wasPending);
}

void StepGridComponent::mouseDown(const juce::MouseEvent& event)
{
    // Every press starts a new undo step.
    gesturePending = false;
    if (mode == Mode::Steps)
        pressSteps(event);
    else
        pressPaint(event.position);
}

void StepGridComponent::pressSteps(const juce::MouseEvent& event)
{
    zavrin::StepGridCell cell;
    const bool hit = hitCell(event.position, cell);
    const int lane = hit ? zavrin::laneForRow(cell.row, shownRows()) : -1;

    if (event.mods.isShiftDown())
    {
        // A Shift press outside the grid keeps the anchor. Shift presses do not set
        // toggleDragActive, so dragging on from one toggles nothing.
        if (!hit)
            return;
        // The first Shift press sets the anchor and one in another lane moves it; only a second
        // press in the same lane edits. Presses at steps 2 and then 6 pass 2 and 6 to
        // applyStepRange, and the reverse order passes 6 and 2.
        if (!rangeAnchorSet || rangeAnchorLane != lane)
        {
            rangeAnchorSet = true;
            rangeAnchorLane = lane;
            rangeAnchorStep = cell.step;
            repaint();
            return;
        }
        const zavrin::Phrase before = shownPhrase;
        zavrin::applyStepRange(shownPhrase, lane, rangeAnchorStep, cell.step);
        rangeAnchorSet = false;
        // commitEdit does not repaint when the range changed nothing, so the anchor's outline is
        // erased here.
        repaint();
        commitEdit(before);
        return;
    }

    if (rangeAnchorSet)
        repaint();
    rangeAnchorSet = false;
    // Set even when the press missed, so a drag can start outside and toggle the cells it enters.
    toggleDragActive = true;
    for (auto& row : visitedCells)
        row.fill(false);
    if (hit)
        toggleUnvisited(lane, cell.step);
}

void StepGridComponent::toggleUnvisited(int lane, int step)
{
    // A drag reports many positions within one cell; the mark lets each cell flip once per press
    // instead of back and forth. Marks are kept by lane, and pressSteps clears them.
    bool& visited = visitedCells[std::size_t(lane)][std::size_t(step)];
    if (visited)
        return;
    const zavrin::Phrase before = shownPhrase;
    zavrin::toggleStepCell(shownPhrase, lane, step);
    visited = true;
    commitEdit(before);
}

void StepGridComponent::pressPaint(juce::Point<float> point)
{
    zavrin::StepGridCell cell;
    if (!finitePoint(point) || !hitCell(point, cell))
        return;
    const zavrin::StepGridGeometry geo = geometry();
    // Measured downwards from 0 at the top: with a height of 200, a press at 50 gives 0.25.
    const float value = std::clamp(point.y / geo.height, 0.0f, 1.0f);
    const auto target = mode == Mode::Velocity ? zavrin::ColumnPaintGesture::Target::velocity
                                               : zavrin::ColumnPaintGesture::Target::strum;
    const zavrin::Phrase before = shownPhrase;
    if (paintGesture.begin(shownPhrase, target, cell.step, cell.row, zavrin::PolyphonyCount(shownRows()), value))
        commitEdit(before);
}

void StepGridComponent::mouseDrag(const juce::MouseEvent& event)
{
    const juce::Point<float> point = event.position;
    if (!finitePoint(point))
        return;
    if (mode == Mode::Steps)
    {
        zavrin::StepGridCell cell;
        if (toggleDragActive && hitCell(point, cell))
            toggleUnvisited(zavrin::laneForRow(cell.row, shownRows()), cell.step);
        return;
    }
    // A press outside the grid never begins a paint gesture, so its drag paints nothing, unlike a
    // drag in Steps.
    if (!paintGesture.active)
        return;
    // Past an edge the nearest column and row are painted.
    const zavrin::StepGridGeometry geo = geometry();
    const zavrin::StepGridCell cell =
        zavrin::stepGridCellNearest(geo, float(getWidth()), float(getHeight()), point.x, point.y);
    const float value = std::clamp(point.y / geo.height, 0.0f, 1.0f);
    const zavrin::Phrase before = shownPhrase;
    if (paintGesture.drag(shownPhrase, cell.step, cell.row, value))
        commitEdit(before);
}

void StepGridComponent::mouseUp(const juce::MouseEvent&) { finishGesture(); }

// Shared by mouseUp and resetGesture. Only a gesture that changed the phrase is reported, and
// clearing the flags makes the rest of an interrupted drag do nothing and its release report
// nothing more.
void StepGridComponent::finishGesture()
{
    if (gesturePending)
        completeGesture(GestureSlot::Main, zavrin::ui::InputOrigin::Mouse);
    gesturePending = false;
    toggleDragActive = false;
    paintGesture.end();
}

void StepGridComponent::resetGesture()
{
    finishGesture();
    if (rangeAnchorSet)
        repaint();
    rangeAnchorSet = false;
}

void StepGridComponent::paint(juce::Graphics& g)
{
    const zavrin::StepGridGeometry geo = geometry();
    if (!geo.drawable() || getHeight() <= 0)
        return;
    paintCells(g, geo);

    const zavrin::ui::Theme& t = zavrin::ui::theme();
    const int rows = shownRows();
    if (mode == Mode::Steps && rangeAnchorSet)
    {
        const int row = zavrin::rowForLane(rangeAnchorLane, rows);
        // The anchor is a public field that outlives the press, so its step is brought into range
        // before it indexes, and a lane without a row draws no outline.
        const int step = std::clamp(rangeAnchorStep, 0, zavrin::kStepGridSteps - 1);
        if (row >= 0)
        {
            g.setColour(t.stepHighlight);
            g.strokePath(cellShape(geo, row, step, cellFlags[std::size_t(rangeAnchorLane)][std::size_t(step)], false),
                         juce::PathStrokeType(2.0f));
        }
    }

    if (mode == Mode::Strum)
    {
        g.setColour(t.stepGlyph);
        for (int step = 0; step < zavrin::kStepGridSteps; ++step)
        {
            const int direction = shownPhrase.strumDirections[std::size_t(step)];
            if (direction == 0)
                continue;
            const zavrin::StrumTriangle tri = zavrin::strumTriangle(geo, step, direction);
            juce::Path arrow;
            arrow.addTriangle(tri.tipX, tri.tipY, tri.baseLeftX, tri.baseY, tri.baseRightX, tri.baseY);
            g.fillPath(arrow);
        }
    }

    if (playheadStep >= 0 && playheadStep < zavrin::kStepGridSteps)
    {
        const float x = geo.stepX[std::size_t(playheadStep)];
        const float bottom = geo.rowTop(rows - 1) + geo.rowHeight();
        g.setColour(t.stepOutline);
        // The 2 px line is centred on the rectangle's edge, so the 1 px inset keeps it inside the
        // column.
        g.drawRoundedRectangle(juce::Rectangle<float>(x, 0.0f, geo.cellWidth, bottom).reduced(1.0f), t.radiusControl,
                               2.0f);
    }
}

void StepGridComponent::paintCells(juce::Graphics& g, const zavrin::StepGridGeometry& geo) const
{
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    const int rows = shownRows();
    const zavrin::Phrase& phrase = shownPhrase;

    // Whether any shown row has a note sounding at a step: a velocity bar with nothing to play is pale.
    std::array<bool, zavrin::kPhraseSteps> anyNote{};
    for (int row = 0; row < rows; ++row)
        for (int step = 0; step < zavrin::kPhraseSteps; ++step)
            anyNote[std::size_t(step)] = anyNote[std::size_t(step)]
                                         || cellFlags[std::size_t(zavrin::laneForRow(row, rows))][std::size_t(step)].covered;

    for (int step = 0; step < zavrin::kPhraseSteps; ++step)
    {
        const bool looped = inLoop(phrase, step);
        // The order matters: withAlpha replaces the alpha, so it must come before the scalings or
        // it would undo them. A velocity cell with no note and outside the loop ends at 0.5 * 0.4
        // = 0.2 of its alpha.
        const auto adjust = [&](juce::Colour c) {
            if (mode == Mode::Strum)
                c = c.withAlpha(kFaintAlpha);
            if (mode == Mode::Velocity && !anyNote[std::size_t(step)])
                c = zavrin::ui::withScaledAlpha(c, 0.5f);
            if (!looped)
                c = zavrin::ui::withScaledAlpha(c, kOutsideLoopAlpha);
            return c;
        };
        const juce::Colour ghostFill = kCellActive.interpolatedWith(t.stepOutline, 0.55f);
        const juce::Colour ghostOutline = kCellActive.interpolatedWith(t.stepOutline, 0.7f);

        for (int row = 0; row < rows; ++row)
        {
            const int lane = zavrin::laneForRow(row, rows);
            const CellFlags& flags = cellFlags[std::size_t(lane)][std::size_t(step)];

            if (mode != Mode::Velocity)
            {
                // With a live phrase, a note only it plays is a ghost, a note only written is
                // faint, and one in both is solid. Without one, live is false and the written
                // notes are drawn plainly.
                const bool live = hasLivePhrase && zavrin::noteStartCovering(livePhrase, lane, step) >= 0;
                if (hasLivePhrase && live && !flags.covered)
                {
                    paintGhost(g, plainCell(geo, row, step), adjust(ghostFill), adjust(ghostOutline));
                    continue;
                }
                juce::Colour colour = flags.covered ? kCellActive : t.stepGridLine;
                if (hasLivePhrase && flags.covered && !live)
                    colour = kCellActive.withAlpha(kFaintAlpha);
                g.setColour(adjust(colour));
                g.fillPath(cellShape(geo, row, step, flags, true));
                continue;
            }

            g.setColour(adjust(t.stepGridLine));
            g.fillPath(plainCell(geo, row, step));
            if (flags.covered)
            {
                // adjust is not needed: a covered cell has a note at its step, so only the loop
                // dimming could apply, and kFainterAlpha already is kFaintAlpha dimmed by it.
                g.setColour(kCellActive.withAlpha(looped ? kFaintAlpha : kFainterAlpha));
                g.fillPath(cellShape(geo, row, step, flags, true));
            }
            const bool lit = zavrin::velocityRowLit(phrase.velocities[std::size_t(step)], row, rows);
            const bool liveLit =
                hasLivePhrase && zavrin::velocityRowLit(livePhrase.velocities[std::size_t(step)], row, rows);
            if (hasLivePhrase && liveLit && !lit)
            {
                paintGhost(g, plainCell(geo, row, step), adjust(kCellVelocity.interpolatedWith(t.stepOutline, 0.55f)),
                           adjust(kCellVelocity.interpolatedWith(t.stepOutline, 0.7f)));
            }
            else if (lit)
            {
                const bool onlyWritten = hasLivePhrase && !liveLit;
                g.setColour(adjust(onlyWritten ? kCellVelocity.withAlpha(kFaintAlpha) : kCellVelocity));
                g.fillPath(plainCell(geo, row, step));
            }
        }
    }
}
