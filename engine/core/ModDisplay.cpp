/*
 * Holds a plain copy of the modulated values for drawing and answers questions about it per
 * parameter. capture refreshes the whole frame from the matrix, and the queries read only that
 * copy, so their answers stay the same until the next capture or clear. The free functions convert
 * between knob positions and cell amounts and work out an indicator's brightness.
 */
#include "engine/core/ModDisplay.h"

#include <algorithm>

namespace zavrin
{

namespace
{

constexpr float kUnmodulated = -1.0f;

} // namespace

void ModDisplayFrame::clear() noexcept
{
    values.fill(kUnmodulated);
}

void ModDisplayFrame::capture(const ModMatrix& matrix) noexcept
{
    for (int d = 0; d < kModDestCount; ++d)
    {
        const auto dest = static_cast<ModDest>(d);
        const auto i = static_cast<std::size_t>(d);
        // A live destination can still load -1, for instance when simplified mode holds it back,
        // and then counts as unmodulated as well.
        values[i] = matrix.isDestinationLive(dest) ? matrix.modulated[i].load(std::memory_order_relaxed)
                                                   : kUnmodulated;
    }
}

bool ModDisplayFrame::anyModulated() const noexcept
{
    return std::any_of(values.begin(), values.end(), [](float v) { return v != kUnmodulated; });
}

bool ModDisplayFrame::isModulated(ParamID id) const noexcept
{
    const auto dest = modDestForParamId(id);
    return dest && rawNormalized(*dest) != kUnmodulated;
}

float ModDisplayFrame::normalizedFor(ParamID id, float fallback) const noexcept
{
    const auto dest = modDestForParamId(id);
    if (!dest)
        return fallback;
    const float value = rawNormalized(*dest);
    return value == kUnmodulated ? fallback : value;
}

float ModDisplayFrame::signedDeviationFor(ParamID id, float base) const noexcept
{
    const auto dest = modDestForParamId(id);
    if (!dest)
        return 0.0f;
    const float value = rawNormalized(*dest);
    // `base` has to be normalised too: a value of 0.75 over a base of 0.5 gives 0.25.
    return value == kUnmodulated ? 0.0f : value - base;
}

float ModDisplayFrame::rawNormalized(ModDest dest) const noexcept
{
    // A negative destination wraps to a large unsigned number and fails the same range test.
    const auto i = static_cast<std::uint32_t>(dest);
    return i < values.size() ? values[i] : kUnmodulated;
}

float modAmountFromNormalized(float normalized, bool bipolar) noexcept
{
    return bipolar ? 2.0f * normalized - 1.0f : normalized;
}

float modNormalizedFromAmount(float amount, bool bipolar) noexcept
{
    return bipolar ? (amount + 1.0f) * 0.5f : amount;
}

float modAmountAfterDrag(float amount, float delta, bool bipolar, float scale) noexcept
{
    // A bipolar amount of 0.5 sits at position 0.75; a drag of 0.1 at scale 1 moves it to 0.85,
    // which is an amount of 0.7.
    const float position = std::clamp(modNormalizedFromAmount(amount, bipolar) + delta * scale, 0.0f, 1.0f);
    return modAmountFromNormalized(position, bipolar);
}

float modIndicatorLevel(float base, float depth, bool enabled) noexcept
{
    if (!enabled)
        return base;
    // With a base of 0.4, depth 1 reaches 0.9 and is capped at 0.55, while depth -1 reaches -0.1
    // and gives 0. A base above 0.55 is its own cap, so depth can only dim it.
    const float reach = depth * 0.5f + std::max(0.25f, base);
    if (reach < 0.0f)
        return 0.0f;
    return std::min(std::max(0.55f, base), reach);
}

} // namespace zavrin
