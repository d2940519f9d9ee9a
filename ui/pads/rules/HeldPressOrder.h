#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zavrin
{

// The order in which the pads of a grid were pressed and are still held, so that letting go of the
// newest held pad can hand the sound back to the one held before it. Each press takes the next
// stamp; a larger stamp is a later press and 0 means the pad is not held.
template <int N>
struct HeldPressOrder
{
    std::array<std::uint64_t, N> stamps{};
    std::uint64_t lastStamp = 0;

    static constexpr bool isPad(int pad) noexcept { return static_cast<unsigned>(pad) < static_cast<unsigned>(N); }

    // Stamps the pad as the newest press; a pad outside the grid is ignored.
    void press(int pad) noexcept
    {
        if (!isPad(pad))
            return;
        stamps[static_cast<std::size_t>(pad)] = ++lastStamp;
    }

    // Lets the pad go. Returns the pad that is now the newest one held when the released pad was the
    // newest (the pad to hand the sound back to), else -1; -1 also for a pad not held or outside.
    int release(int pad) noexcept
    {
        if (!isPad(pad))
            return -1;
        const std::uint64_t released = stamps[static_cast<std::size_t>(pad)];
        if (released == 0)
            return -1;
        stamps[static_cast<std::size_t>(pad)] = 0;
        std::uint64_t newest = 0;
        int newestPad = -1;
        for (int i = 0; i < N; ++i)
            if (stamps[static_cast<std::size_t>(i)] > newest)
            {
                newest = stamps[static_cast<std::size_t>(i)];
                newestPad = i;
            }
        return newest > released ? -1 : newestPad;
    }

    void clear() noexcept
    {
        stamps.fill(0);
        lastStamp = 0;
    }
};

} // namespace zavrin
