#pragma once

#include <cstdint>

namespace zavrin
{

// How long the pointer must rest over a slot before a drag's preview follows it. The slot under the
// pointer is the candidate; it becomes the committed slot (the one the preview shows) once it has
// been held for dwellSeconds while the pointer stayed within `radius` px of where the dwell began.
struct HoverDwell
{
    float dwellSeconds = 0.25f;
    float radius = 10.0f;
    std::int32_t candidateSlot = -1;
    std::int32_t committedSlot = -1;
    float anchorX = 0.0f;
    float anchorY = 0.0f;
    float elapsed = 0.0f;

    // Both slots become `slot`, and the dwell starts again at the point.
    void reset(int slot, float x, float y) noexcept;

    // The pointer is over `slot` at the point: a new slot, or a move beyond the radius, starts the
    // dwell again there. With commitNow the slot takes effect at once.
    void observe(int slot, float x, float y, bool commitNow) noexcept;

    // Counts dt seconds of the candidate being held; true when that committed it.
    bool advance(float dt) noexcept;
};

} // namespace zavrin
