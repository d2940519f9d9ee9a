#include "ui/pads/rules/TabsIllustrationPattern.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

MiniGridFlags miniGridFlags() noexcept
{
    MiniGridFlags flags{};
    for (int step = 0; step < kMiniGridSteps; ++step)
    {
        const MiniPatternStep& s = kPattern[std::size_t(step)];
        const int last = std::min(step + std::max(s.length, 1), kMiniGridSteps) - 1;
        for (int row = 0; row < kMiniGridRows; ++row)
        {
            if ((s.voiceMask & (1 << row)) == 0)
                continue;
            for (int k = step; k <= last; ++k)
            {
                StepCellFlags& f = flags[std::size_t(row)][std::size_t(k)];
                f.covered = true;
                f.startCap = k == step;
                f.endCap = k == last;
                f.joinNext = k < last;
            }
        }
    }
    return flags;
}

bool miniStepStartsNote(int step) noexcept
{
    return step >= 0 && step < kMiniGridSteps && kPattern[std::size_t(step)].voiceMask != 0;
}

int illustrationPanelWidth(int width) noexcept
{
    return static_cast<int>(std::lround(double(width - 100) / 3.0));
}

} // namespace zavrin
