#pragma once

#include "engine/core/ModMatrix.h"
#include "ui/toolkit/AuditableTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zavrin::ui
{

// The crossbar of the modulation-matrix page: six source columns across, one row per destination
// down, a cell at every crossing showing how strongly that source moves that destination (a dot
// mixed toward the accent by the amount, or the amount as text). The user selects a cell, a column
// (its cap) or a row (its cap), drags the selected cell's amount and double-clicks to reset it. It
// holds no modulation state: amounts and texts come through callbacks, and every gesture goes to
// the owner, which repaints it every tick. Message thread only.
class ModMatrixGrid : public juce::Component, public AuditableTarget
{
public:
    struct DestRow
    {
        const char* label = "";
        ModDest dest = ModDest::filterCutoff;
        bool tealAccent = false; // the phrase rows
    };

    // A cap under a point: kind 0 none, 1 a source column's, 2 a destination row's.
    struct EndCap
    {
        int kind = 0;
        int index = -1;
        bool operator==(const EndCap&) const = default;
    };

    struct Geometry
    {
        int labelColumnWidth = 0;
        float columnWidth = 0.0f;
        float rowHeight = 0.0f;
        float headerHeight = 0.0f;
        float gridLeft = 0.0f;
        float gridBottom = 0.0f;
    };

    // The slots the owner binds: a cell chosen, a column or row chosen, an amount dragged or reset.
    static constexpr GestureSlot kCellSelectSlot{0};
    static constexpr GestureSlot kDestinationSelectSlot{1};
    static constexpr GestureSlot kAmountDragSlot{2};
    static constexpr GestureSlot kAmountResetSlot{8};

    ModMatrixGrid();
    ~ModMatrixGrid() override;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    std::vector<GestureSlot> auditableSlots() const override;

    // Takes the rows; the label column widens to the widest label.
    void setDestinations(std::vector<DestRow> newRows);
    // Relabels every row of a destination.
    void setRowLabel(ModDest dest, const char* label);
    Geometry computeGeometry() const;
    EndCap endCapAt(juce::Point<float> point) const;
    // Whether `dest` is one of the rows.
    bool listsDestination(ModDest dest) const;
    // The row and column under a point: {row index, column}, or {-1, -1} outside every cell.
    std::pair<int, int> cellAt(juce::Point<float> point) const;

    std::function<float(int source, int dest)> cellAmount;
    std::function<juce::String(int source, int dest)> cellText;
    std::function<void()> onCellPressed;
    std::function<void(float pixelsUp)> onCellDrag;
    std::function<void()> onCellReleased;
    std::function<bool()> onResetCell;
    std::function<void(int dest, int source)> onSelectionChanged;

    std::vector<DestRow> destRows;
    int labelWidth = 2;
    int selectedDestination = -1; // a ModDest, -1 none
    int selectedSource = -1;      // a ModSource, -1 none
    bool showAmounts = false;
    bool pressed = false;
    float dragStartY = 0.0f;
    bool dragged = false;
    EndCap hoverCap;
    EndCap activeCap;
    // The cell number of the gesture being reported, for the owner's value providers.
    int reportedCell = -1;

private:
    void report(GestureSlot slot, int cell);
};

} // namespace zavrin::ui
