#pragma once

#include "engine/voices/FilterStateLimit.h"
#include "engine/voices/OtaLadder.h"

#include <array>

namespace zavrin
{

struct OtaAllpassOut
{
    float wet; // the chain alone
    float mix; // half dry, half chain: the phaser's notches
};

// A chain of first-order allpass stages, (c + z^-1) / (1 + c z^-1) with c = 2a - 1, where a is the
// one-pole coefficient g / (1 + g) of the stage's corner. Every pair of stages starts with a
// saturator, and the saturated chain output is fed back into the input one sample later.
struct OtaAllpassChain
{
    static constexpr int kMaxStages = 8;

    std::array<float, kMaxStages> states{};
    float last = 0.0f; // the previous output, the feedback source

    void reset() noexcept
    {
        states.fill(0.0f);
        last = 0.0f;
    }

    // x the input, a the stage coefficient, feedback -0.85..0.85, drive the input level into the
    // saturators (the outputs are scaled back by it).
    template <int Stages>
    OtaAllpassOut run(float x, float a, float feedback, float drive) noexcept
    {
        static_assert(Stages == 4 || Stages == 8, "the chain runs 4 or 8 stages");
        const float v = x * drive;
        const float dry = otaSaturate(v);
        const float c = 2.0f * a - 1.0f;
        const float into = 2.0f * (1.0f - a);
        const float back = 2.0f * a;
        // The first pair's saturator is the one on the chain input.
        float in = v + feedback * last;
        for (int pair = 0; pair < Stages / 2; ++pair)
        {
            const auto i = static_cast<std::size_t>(2 * pair);
            const float first = otaSaturate(in);
            const float y1 = c * first + into * states[i];
            states[i] = limitFilterState(back * first - c * states[i]);
            const float y2 = c * y1 + into * states[i + 1];
            states[i + 1] = limitFilterState(back * y1 - c * states[i + 1]);
            in = y2;
        }
        const float out = limitFilterState(otaSaturate(in));
        last = out;
        const float inverse = 1.0f / drive;
        return {out * inverse, 0.5f * (dry + out) * inverse};
    }
};

} // namespace zavrin
