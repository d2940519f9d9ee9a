#pragma once

#include "engine/core/ModMatrix.h"
#include "engine/core/ParamRegistry.h"

#include <array>

namespace zavrin
{

// The modulated values the window shows, copied from the matrix on the message thread: per
// destination the value in normalised form, or exactly -1 when it is not modulated.
struct ModDisplayFrame
{
    std::array<float, kModDestCount> values;

    ModDisplayFrame() noexcept { clear(); }

    void clear() noexcept;
    // Copies each destination's last modulated value while its modulation is live.
    void capture(const ModMatrix& matrix) noexcept;
    bool anyModulated() const noexcept;

    bool isModulated(ParamID id) const noexcept;
    float normalizedFor(ParamID id, float fallback) const noexcept;
    float signedDeviationFor(ParamID id, float base) const noexcept;
    float rawNormalized(ModDest dest) const noexcept;
};

// An amount knob's 0..1 position and the cell amount it stands for: bipolar cells span -1..1,
// unipolar ones (the joystick sources) 0..1.
float modAmountFromNormalized(float normalized, bool bipolar) noexcept;
float modNormalizedFromAmount(float amount, bool bipolar) noexcept;
// The amount after dragging its knob by `delta` (times `scale`), the position kept within 0..1.
float modAmountAfterDrag(float amount, float delta, bool bipolar, float scale) noexcept;

// Brightness of a modulation indicator around `base`, moved by half the depth and capped.
float modIndicatorLevel(float base, float depth, bool enabled) noexcept;

} // namespace zavrin
