#pragma once

// How many beats the phrase knobs' per-beat editor shows for a phrase's step grid: three for the
// triplet grids (1, 3 and 5), four for every other grid and for values outside the nine grids.

namespace zavrin::ui
{

constexpr int beatsPerSubdivision(int subdivision) noexcept
{
    return subdivision == 1 || subdivision == 3 || subdivision == 5 ? 3 : 4;
}

} // namespace zavrin::ui
