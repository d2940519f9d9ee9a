#pragma once

#include <array>

// Where the phrase editor's step grid puts its cells: sixteen steps across, grouped by beat with a
// wider gap between beats, and one row per shown chord voice, scaled to the height. A pure function
// of the size, the chord size and the phrase's subdivision, so painting and hit testing share it.

namespace zavrin
{

inline constexpr int kStepGridSteps = 16;
inline constexpr int kStepGridMaxRows = 6;
inline constexpr float kStepGridFallbackHeight = 124.0f; // a grid not yet laid out
inline constexpr float kStepGridBeatGap = 12.0f;
inline constexpr float kStepGridStepGap = 8.0f;

// Steps per beat of a subdivision value: 3 for the triplets (1, 3 and 5), else 4. Values of 8 or
// more are not subdivisions a phrase keeps; they are grouped by 4 like the plain ones.
int stepGroupSize(int subdivision) noexcept;

// The number of rows shown for a chord size, 1..6.
int shownRowCount(int polyphony) noexcept;

// The phrase row that holds chord voice `voice` (0 the lowest): rows 3..0 for voices 0..3, rows 4
// and 5 for voices 4 and 5; the sequencer plays voices from the same rows.
int laneForVoice(int voice) noexcept;
// The phrase row shown in visual row `row` (0 at the top) of a grid of `rows` rows: the lowest voice
// sits in the bottom row.
int laneForRow(int row, int rows) noexcept;
// The visual row showing a phrase row, or -1 when that row is not shown.
int rowForLane(int lane, int rows) noexcept;

struct StepGridGeometry
{
    int rows = 4;
    float cellWidth = 0.0f; // 0 when the width does not even hold the gaps: nothing is drawn or hit
    std::array<float, kStepGridSteps> stepX{};
    float height = kStepGridFallbackHeight;
    float scale = 1.0f;

    float rowTop(int row) const noexcept { return float(row) * 33.0f * scale; }
    float rowHeight() const noexcept { return 25.0f * scale; }
    // The bar joining two cells of one note, centred in the row.
    float connectorTop(int row) const noexcept { return rowTop(row) + 8.0f * scale; }
    float connectorHeight() const noexcept { return 9.0f * scale; }
    bool drawable() const noexcept { return cellWidth > 0.0f; }
};

StepGridGeometry computeStepGridGeometry(float width, float height, int polyphony, int subdivision) noexcept;

struct StepGridCell
{
    int row = 0;
    int step = 0;
};

// The cell under a point of a grid `width` by `height`: false outside it, for a point that is not a
// number and for a grid too narrow to have cells. A gap belongs to the step after it and to the row
// below it.
bool stepGridCellAt(const StepGridGeometry& geometry, float width, float height, float x, float y,
                    StepGridCell& cell) noexcept;

// The cell under a point clamped into the grid, for paint gestures that carry on past its edges.
StepGridCell stepGridCellNearest(const StepGridGeometry& geometry, float width, float height, float x,
                                 float y) noexcept;

// The strum arrow of a step: a triangle in the bottom row pointing up for +1, in the top row pointing
// down for -1, sized to the cell.
struct StrumTriangle
{
    float tipX = 0, tipY = 0;
    float baseLeftX = 0, baseRightX = 0, baseY = 0;
};
StrumTriangle strumTriangle(const StepGridGeometry& geometry, int step, int direction) noexcept;

} // namespace zavrin
