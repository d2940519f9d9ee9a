/*
 * Maps between voices, lanes, visual rows and pixels for the step grid. computeStepGridGeometry()
 * fixes the column positions and vertical scale once, and the hit tests and strum triangle then
 * read that result, so they agree on where cells lie. Callers must pass the hit tests the same
 * width and height the geometry was computed from.
 */
#include "ui/pads/rules/StepGridGeometry.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

int stepGroupSize(int subdivision) noexcept
{
    return subdivision == 1 || subdivision == 3 || subdivision == 5 ? 3 : 4;
}

int shownRowCount(int polyphony) noexcept { return std::clamp(polyphony, 1, kStepGridMaxRows); }

// The first four voices are stored in reverse, voice 0 in lane 3 and voice 3 in lane 0; from voice
// 4 on, lane and voice are equal.
int laneForVoice(int voice) noexcept { return voice < 4 ? 3 - voice : voice; }

// Voice 0 sits on the bottom row: with 6 rows, row 5 gives lane 3 and row 0 gives lane 5.
int laneForRow(int row, int rows) noexcept { return laneForVoice(rows - 1 - row); }

int rowForLane(int lane, int rows) noexcept
{
    for (int row = 0; row < rows; ++row)
        if (laneForRow(row, rows) == lane)
            return row;
    return -1;
}

StepGridGeometry computeStepGridGeometry(float width, float height, int polyphony, int subdivision) noexcept
{
    StepGridGeometry g;
    g.rows = shownRowCount(polyphony);
    const int group = stepGroupSize(subdivision);
    float gaps = 0.0f;
    for (int k = 1; k < kStepGridSteps; ++k)
        gaps += k % group == 0 ? kStepGridBeatGap : kStepGridStepGap;
    const float cell = (width - gaps) / float(kStepGridSteps);
    g.cellWidth = cell > 0.0f ? cell : 0.0f;
    for (int k = 0; k < kStepGridSteps; ++k)
    {
        const int beats = k / group;
        // Counts the gaps to the left of step k: in groups of 4, step 5 has one beat gap and four
        // step gaps before it.
        g.stepX[std::size_t(k)] =
            float(k) * g.cellWidth + kStepGridBeatGap * float(beats) + kStepGridStepGap * float(k - beats);
    }
    g.height = height > 0.0f ? height : kStepGridFallbackHeight;
    // Unscaled, a row is 25 high and a gap 8, so 4 rows need 124 and a height of 248 gives scale
    // 2.
    g.scale = g.height / (25.0f * float(g.rows) + 8.0f * float(g.rows - 1));
    return g;
}

namespace
{
int stepAt(const StepGridGeometry& g, float x) noexcept
{
    // Only right edges are compared, so a point in a gap belongs to the cell after it.
    for (int k = 0; k < kStepGridSteps; ++k)
        if (x < g.stepX[std::size_t(k)] + g.cellWidth)
            return k;
    return kStepGridSteps - 1;
}

int rowAt(const StepGridGeometry& g, float y) noexcept
{
    for (int r = 0; r < g.rows; ++r)
        if (y < g.rowTop(r) + g.rowHeight())
            return r;
    return g.rows - 1;
}
} // namespace

bool stepGridCellAt(const StepGridGeometry& g, float width, float height, float x, float y,
                    StepGridCell& cell) noexcept
{
    // Written so that a coordinate that is not a number fails every test.
    if (!(x >= 0.0f && y >= 0.0f && x < width && y < height) || !g.drawable())
        return false;
    cell = {rowAt(g, y), stepAt(g, x)};
    return true;
}

StepGridCell stepGridCellNearest(const StepGridGeometry& g, float width, float height, float x, float y) noexcept
{
    // A negative or NaN coordinate fails the comparison and becomes 0, the first column.
    const float cx = x >= 0.0f ? std::min(x, std::max(0.0f, width - 1.0f)) : 0.0f;
    const float cy = y >= 0.0f ? std::min(y, std::max(0.0f, height - 1.0f)) : 0.0f;
    return {rowAt(g, cy), stepAt(g, cx)};
}

StrumTriangle strumTriangle(const StepGridGeometry& g, int step, int direction) noexcept
{
    const int k = std::clamp(step, 0, kStepGridSteps - 1);
    // The smaller limit keeps the triangle inside its cell both ways. With t = 6 it is 6 high and
    // 8 wide at the base.
    const float t = std::min(0.3f * g.cellWidth, 0.4f * g.rowHeight());
    const float centreX = g.stepX[std::size_t(k)] + g.cellWidth * 0.5f;
    const int row = direction > 0 ? g.rows - 1 : 0;
    const float centreY = g.rowTop(row) + g.rowHeight() * 0.5f;
    const float half = t / 2.0f;
    StrumTriangle tri;
    tri.tipX = centreX;
    tri.baseLeftX = centreX - 2.0f * t / 3.0f;
    tri.baseRightX = centreX + 2.0f * t / 3.0f;
    tri.tipY = direction > 0 ? centreY - half : centreY + half;
    tri.baseY = direction > 0 ? centreY + half : centreY - half;
    return tri;
}

} // namespace zavrin
