/*
 * Runs a dwell timer on a candidate slot: observe() restarts it when the pointer changes slot or
 * strays from the anchor, and advance() adds time and commits at the threshold.
 */
#include "ui/pads/rules/HoverDwell.h"

namespace zavrin
{

void HoverDwell::reset(int slot, float x, float y) noexcept
{
    candidateSlot = committedSlot = slot;
    anchorX = x;
    anchorY = y;
    elapsed = 0.0f;
}

void HoverDwell::observe(int slot, float x, float y, bool commitNow) noexcept
{
    const float dx = x - anchorX;
    const float dy = y - anchorY;
    if (slot != candidateSlot || dx * dx + dy * dy > radius * radius)
    {
        candidateSlot = slot;
        anchorX = x;
        anchorY = y;
        elapsed = 0.0f;
    }
    if (commitNow)
        committedSlot = slot;
}

bool HoverDwell::advance(float dt) noexcept
{
    // With nothing pending no time builds up, so each commit is reported once.
    if (candidateSlot == committedSlot)
        return false;
    elapsed += dt;
    if (elapsed < dwellSeconds)
        return false;
    committedSlot = candidateSlot;
    return true;
}

} // namespace zavrin
