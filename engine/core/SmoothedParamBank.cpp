#include "engine/core/SmoothedParamBank.h"

#include <algorithm>

namespace zavrin
{

namespace
{

constexpr auto kRelaxed = std::memory_order_relaxed;

bool validIndex(ParamID id) noexcept
{
    return static_cast<std::uint32_t>(id) < static_cast<std::uint32_t>(kParamCount);
}

} // namespace

void SmoothedParamBank::prepare(double sampleRate) noexcept
{
    rampSamples = std::max(1.0f, static_cast<float>(0.02 * sampleRate));
}

void SmoothedParamBank::setTarget(ParamID id, float value) noexcept
{
    if (!validIndex(id))
        return;
    target[static_cast<std::size_t>(id)].store(value, kRelaxed);
}

void SmoothedParamBank::setImmediate(ParamID id, float value) noexcept
{
    if (!validIndex(id))
        return;
    const auto i = static_cast<std::size_t>(id);
    target[i].store(value, kRelaxed);
    current[i].store(value, kRelaxed);
    lastTarget[i].store(value, kRelaxed);
    step[i].store(0.0f, kRelaxed);
}

void SmoothedParamBank::advance(ParamID id, int samples) noexcept
{
    if (!validIndex(id) || samples <= 0)
        return;
    const auto i = static_cast<std::size_t>(id);

    // Work on locals and publish once; the listener may store a new target meanwhile, which the
    // next advance picks up.
    float now = current[i].load(kRelaxed);
    float seen = lastTarget[i].load(kRelaxed);
    float delta = step[i].load(kRelaxed);
    const float goal = target[i].load(kRelaxed);

    if (samples > 1 && goal == seen && now == goal)
    {
        step[i].store(0.0f, kRelaxed);
        return;
    }

    for (int n = 0; n < samples; ++n)
    {
        if (goal != seen)
        {
            seen = goal;
            delta = (goal - now) / rampSamples;
        }
        if (now == goal)
        {
            delta = 0.0f;
            continue;
        }
        now += delta;
        // The sum of rampSamples steps misses the goal by rounding; land on it once within half a
        // step (an overshoot included), so a glide ends exactly on target after rampSamples.
        const float remaining = goal - now;
        if ((delta > 0.0f && remaining <= 0.5f * delta) || (delta < 0.0f && remaining >= 0.5f * delta))
        {
            now = goal;
            delta = 0.0f;
        }
    }

    current[i].store(now, kRelaxed);
    lastTarget[i].store(seen, kRelaxed);
    step[i].store(delta, kRelaxed);
}

void SmoothedParamBank::advanceAll(int samples) noexcept
{
    for (int i = 0; i < kParamCount; ++i)
        advance(static_cast<ParamID>(i), samples);
}

float SmoothedParamBank::targetValue(ParamID id) const noexcept
{
    return validIndex(id) ? target[static_cast<std::size_t>(id)].load(kRelaxed) : 0.0f;
}

float SmoothedParamBank::currentValue(ParamID id) const noexcept
{
    return validIndex(id) ? current[static_cast<std::size_t>(id)].load(kRelaxed) : 0.0f;
}

} // namespace zavrin
