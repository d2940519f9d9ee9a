#include "ui/synth/ModMatrixGrid.h"

#include "ui/toolkit/Theme.h"

#include <algorithm>

namespace zavrin::ui
{

ModMatrixGrid::ModMatrixGrid()
{
    for (int d = 0; d < kModDestCount; ++d)
        destRows.push_back({static_cast<ModDest>(d)});
}

bool ModMatrixGrid::listsDestination(ModDest dest) const
{
    return std::any_of(destRows.begin(), destRows.end(), [dest](const DestRow& row) { return row.dest == dest; });
}

void ModMatrixGrid::paint(juce::Graphics& g)
{
    const auto& t = theme();
    if (destRows.empty())
        return;
    const float cellW = static_cast<float>(getWidth()) / kModSourceCount;
    const float cellH = static_cast<float>(getHeight()) / static_cast<float>(destRows.size());
    for (std::size_t r = 0; r < destRows.size(); ++r)
    {
        const int dest = static_cast<int>(destRows[r].dest);
        for (int s = 0; s < kModSourceCount; ++s)
        {
            const juce::Rectangle<float> cell(s * cellW, static_cast<float>(r) * cellH, cellW, cellH);
            const float amount = amounts[static_cast<std::size_t>(s)][static_cast<std::size_t>(dest)];
            g.setColour(amount != 0.0f ? t.accentAmber.withAlpha(0.3f + 0.7f * std::abs(amount)) : t.sunkenFill);
            g.fillRect(cell.reduced(1.0f));
            if (dest == selectedDestination && s == selectedSource)
            {
                g.setColour(t.borderBright);
                g.drawRect(cell, 1.0f);
            }
        }
    }
}

} // namespace zavrin::ui
