#pragma once

#include "engine/core/ExpSmoother2D.h"
#include "ui/pads/DragGhost.h"
#include "ui/pads/rules/GridGeometry.h"
#include "ui/pads/rules/HoverDwell.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

// Reorders the pads of a grid by dragging, in edit mode. A press arms it; once the pointer has moved
// 6 px a floating card (the ghost) follows the pointer, the other pads glide aside to preview where
// everything will go (a preview that pushes pads aside waits for the pointer to rest over a slot
// for a quarter second), a dashed marker stands on the slot the pad would land in, and the release
// commits the move through the grid, after which the card flies into its slot and the pads settle.
// It knows nothing of chords or phrases: it reads and moves the grid through ten hooks, which the
// grid sets before the first press. The window's poll steps its animations with tick(), 1/30 s each.
class GridDragController
{
public:
    explicit GridDragController(juce::Component& host);
    ~GridDragController();

    GridDragController(const GridDragController&) = delete;
    GridDragController& operator=(const GridDragController&) = delete;

    // ---- Hooks the grid sets: the first two are required --------------------------------------
    std::function<zavrin::GridGeometry()> gridGeometry;
    std::function<juce::Rectangle<float>(int slot)> slotBounds; // the slot's home cell
    std::function<void(int pad, juce::Point<int> topLeft)> placePad;
    std::function<void(int pad, bool visible)> setPadVisible;
    std::function<juce::String(int slot)> labelFor;
    std::function<bool(int slot)> isSlotEmpty;
    std::function<juce::Colour(int slot)> colourFor;
    std::function<void(int slot)> onDragStarted;
    std::function<void(int from, int to)> onMove; // commit the move of the pad in `from` to `to`
    std::function<void(int slot)> onLanded;

    // ---- Operations -------------------------------------------------------------------------------
    // A pad of the grid was pressed in edit mode: it may be dragged. Ends a flight or a settle at once.
    void beginPress(int slot);
    // The pressed pad's drag and mouse-up events.
    void dragTo(const juce::MouseEvent& event);
    void dropAt(const juce::MouseEvent& event);
    // Ends the press. Returns the slot the dragged pad landed in (its home slot when the move was not
    // valid), or -1 when no drag was in progress.
    int release();
    // Back to idle without committing anything.
    void cancel();
    // One 1/30 s step of the flight, the settle and the live preview; the argument is not used.
    void tick(float unused = 0.0f);
    // The dashed marker on the slot the dragged pad would land in; the grid's paint calls it.
    void paintVacatedSlotMarker(juce::Graphics& g) const;

    static constexpr int kSlots = zavrin::kGridSlots;
    static constexpr float kStep = 1.0f / 30.0f;
    static constexpr int kFlightSteps = 5;  // 0.15 s
    static constexpr int kSettleSteps = 9;  // 0.3 s
    static constexpr float kDragThreshold = 6.0f;

    // ---- State ------------------------------------------------------------------------------------
    juce::Component& host;
    DragGhost ghost;
    std::int32_t pressedSlot = -1; // the drag source
    bool dragging = false;         // the pointer moved far enough from the press
    juce::Point<float> grabOffset; // the press point inside the pressed pad
    juce::Point<float> dragOffset; // the dragged cell's top-left in the host
    zavrin::HoverDwell dwell;
    std::array<bool, kSlots> slotEmpty{}; // taken when the drag starts
    std::int32_t dropSlot = -1;
    bool dropped = false;
    bool flying = false; // the ghost flies into its landing slot
    std::int32_t flightSlot = -1;
    zavrin::ExpSmoother2D ghostSmoother{30.0f, {}};
    // Flight and settle are counted in whole steps: summing 1/30 in float can fall just short of the
    // end time and run a step late.
    int flightSteps = 0;
    std::array<zavrin::ExpSmoother2D, kSlots> slotSmoothers; // shown top-left of each home slot's pad
    std::array<juce::Point<float>, kSlots> settleFrom{};     // per home slot: where its new content was shown
    std::array<bool, kSlots> settleActive{};                 // settleFrom not yet used by the grid's layout
    bool settling = false;
    int settleSteps = 0;

private:
    bool hooksReady() const { return gridGeometry && slotBounds; }
    void snapPadsHome();
    // The ghost's bounds for a cell whose top-left is at the point.
    void placeGhost(juce::Point<float> topLeft, float cellWidth, float cellHeight);
    juce::Point<float> eventPositionInHost(const juce::MouseEvent& event) const;
};
