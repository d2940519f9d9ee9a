#include "ui/pads/rules/GridGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zavrin
{
namespace
{

bool usable(const GridGeometry& g)
{
    return std::isfinite(g.originX) && std::isfinite(g.originY) && std::isfinite(g.pitchX) && std::isfinite(g.pitchY)
           && std::isfinite(g.cellWidth) && std::isfinite(g.cellHeight) && g.pitchX > 0.0f && g.pitchY > 0.0f
           && g.columns > 0 && g.rows > 0;
}

// The offset along one axis with the edge margin applied: clamped just inside the grid when it lies
// less than the margin outside, negative when it lies before the grid.
float withEdgeMargin(float d, float pitch, int count, float edgeMargin)
{
    const float span = static_cast<float>(count) * pitch;
    const float margin = std::isfinite(edgeMargin) ? edgeMargin * pitch : 0.0f;
    if (d < 0.0f)
        return d >= -margin ? 0.0f : d;
    if (d >= span && d < span + margin)
        return span - 0.001f * pitch;
    return d;
}

// The cell index along one axis, held at the current one within a quarter pitch beyond it; `count`
// when the offset lies past the grid. The index is worked out in float and compared before it
// becomes an int, so a far point cannot overflow.
int cellAlong(float d, float pitch, int count, int current)
{
    const float index = std::floor(d / pitch);
    if (!(index < static_cast<float>(count)))
        return count;
    int c = static_cast<int>(index);
    if (c >= 0 && current >= 0 && c != current)
    {
        const float start = static_cast<float>(current) * pitch;
        if (start - 0.25f * pitch < d && d < start + pitch + 0.25f * pitch)
            c = current;
    }
    return c;
}

} // namespace

std::int32_t slotIndexAt(float x, float y, const GridGeometry& g, int currentSlot, float edgeMargin)
{
    if (!usable(g) || !std::isfinite(x) || !std::isfinite(y))
        return -1;
    const float dx = withEdgeMargin(x - g.originX, g.pitchX, g.columns, edgeMargin);
    const float dy = withEdgeMargin(y - g.originY, g.pitchY, g.rows, edgeMargin);
    if (!std::isfinite(dx) || !std::isfinite(dy) || dx < 0.0f || dy < 0.0f)
        return -1;
    const bool hasCurrent = currentSlot >= 0;
    const int currentColumn = hasCurrent ? currentSlot % g.columns : -1;
    const int currentRow = hasCurrent ? currentSlot / g.columns : -1;
    const int c = cellAlong(dx, g.pitchX, g.columns, currentColumn);
    const int r = cellAlong(dy, g.pitchY, g.rows, currentRow);
    if (c >= 0 && c < g.columns && r >= 0 && r < g.rows)
        return r * g.columns + c;
    return -1;
}

void slotsInRect(float x, float y, float width, float height, const GridGeometry& g, bool* out)
{
    if (out == nullptr || g.columns <= 0 || g.rows <= 0)
        return;
    std::fill(out, out + static_cast<std::ptrdiff_t>(g.columns) * g.rows, false);
    if (!(width > 0.0f) || !(height > 0.0f) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width)
        || !std::isfinite(height))
        return;
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c)
        {
            const float left = g.originX + static_cast<float>(c) * g.pitchX;
            const float top = g.originY + static_cast<float>(r) * g.pitchY;
            out[r * g.columns + c] = left < x + width && x < left + g.cellWidth && top < y + height
                                     && y < top + g.cellHeight;
        }
}

std::array<std::int32_t, kGridSlots> computeDisplaySlots(int from, int to, const std::array<bool, kGridSlots>& emptySlots,
                                                         int slotCount)
{
    std::array<std::int32_t, kGridSlots> d{};
    for (int i = 0; i < kGridSlots; ++i)
        d[static_cast<std::size_t>(i)] = i;
    const int n = std::min(slotCount, kGridSlots);
    if (from < 0 || to == from || to >= n || to < 0 || from >= n)
        return d;
    const int step = from > to ? 1 : -1;
    int stop = to;
    while (stop != from && !emptySlots[static_cast<std::size_t>(stop)])
        stop += step;
    for (int s = to; s != stop; s += step)
        d[static_cast<std::size_t>(s)] = s + step;
    if (stop != from)
        d[static_cast<std::size_t>(stop)] = from;
    d[static_cast<std::size_t>(from)] = to;
    return d;
}

} // namespace zavrin
