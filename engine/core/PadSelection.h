#pragma once

#include <array>
#include <cstdint>

namespace zavrin
{

// Which pads of a grid are selected in edit mode. `count` and `onlyIndex` are derived from
// `selected`; whoever changes the flags calls recount() so every reader sees them current.
template <int N>
struct PadSelection
{
    std::array<bool, N> selected{};
    std::int32_t count = 0;
    std::int32_t onlyIndex = -1; // the only selected pad when count is 1, else -1

    void recount() noexcept
    {
        count = 0;
        onlyIndex = -1;
        int last = -1;
        for (int i = 0; i < N; ++i)
        {
            if (selected[static_cast<std::size_t>(i)])
            {
                ++count;
                last = i;
            }
        }
        if (count == 1)
            onlyIndex = last;
    }
};

} // namespace zavrin
