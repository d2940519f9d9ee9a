#include "engine/core/SmoothedParamBank.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zavrin
{

namespace
{

constexpr auto kRelaxed = std::memory_order_relaxed;

// The value a write stores: none for an unknown id or a value that is not finite, otherwise the
// value clamped to the parameter's range.
std::optional<float> acceptedValue(ParamID id, float value) noexcept
{
    if (!SmoothedParamBank::validIndex(id) || !std::isfinite(value))
        return std::nullopt;
    const ParamSchema* row = paramSchemaFor(id);
    if (row == nullptr)
        return std::nullopt;
    return std::clamp(value, row->minValue, row->maxValue);
}

} // namespace

void SmoothedParamBank::prepare(double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
    rampSamples = std::max(1.0f, static_cast<float>(0.02 * rate));
}

void SmoothedParamBank::setTarget(ParamID id, float value) noexcept
{
    const std::optional<float> accepted = acceptedValue(id, value);
    if (!accepted)
        return;
    target[static_cast<std::size_t>(id)].store(*accepted, kRelaxed);
    writeSerial.fetch_add(1, std::memory_order_release);
}

void SmoothedParamBank::setImmediate(ParamID id, float value) noexcept
{
    const std::optional<float> accepted = acceptedValue(id, value);
    if (!accepted)
        return;
    const auto i = static_cast<std::size_t>(id);
    const float v = *accepted;
    immediate[i].store(v, kRelaxed);
    target[i].store(v, kRelaxed);
    current[i].store(v, kRelaxed);
    lastTarget[i].store(v, kRelaxed);
    step[i].store(0.0f, kRelaxed);
    // Published last: the advancing thread that sees the new serial also sees the value above.
    immediateSerial[i].fetch_add(1, std::memory_order_release);
    writeSerial.fetch_add(1, std::memory_order_release);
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

    // An immediate set since the last advance: start from its value, whatever a glide step running
    // at the same time stored over it.
    const std::uint32_t serial = immediateSerial[i].load(std::memory_order_acquire);
    const bool jumped = serial != consumedSerial[i];
    if (jumped)
    {
        consumedSerial[i] = serial;
        now = immediate[i].load(kRelaxed);
        seen = now;
        delta = 0.0f;
    }
    const float goal = target[i].load(kRelaxed);

    if (!jumped && samples > 1 && goal == seen && now == goal)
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

void SmoothedParamBank::advanceAllBut(ParamID skipped, int samples) noexcept
{
    // Read before any parameter: a value stored during this pass bumps it past what is kept here.
    const std::uint32_t serial = writeSerial.load(std::memory_order_acquire);
    if (restShortcut && samples > 1 && atRest && serial == restSerial && skipped == restSkipped)
        return;
    bool allSettled = samples > 1;
    for (int k = 0; k < kParamCount; ++k)
    {
        const auto id = static_cast<ParamID>(k);
        if (id == skipped)
            continue;
        // Most parameters sit at their target with no new value: advance's own first test, here
        // without a call per parameter.
        const auto i = static_cast<std::size_t>(k);
        if (samples > 1 && immediateSerial[i].load(std::memory_order_acquire) == consumedSerial[i])
        {
            const float now = current[i].load(kRelaxed);
            if (target[i].load(kRelaxed) == lastTarget[i].load(kRelaxed) &&
                now == lastTarget[i].load(kRelaxed))
            {
                step[i].store(0.0f, kRelaxed);
                continue;
            }
        }
        allSettled = false;
        advance(id, samples);
    }
    atRest = allSettled;
    restSerial = serial;
    restSkipped = skipped;
}

void SmoothedParamBank::advanceAll(int samples) noexcept
{
    for (int i = 0; i < kParamCount; ++i)
        advance(static_cast<ParamID>(i), samples);
}

bool SmoothedParamBank::settled(ParamID id) const noexcept
{
    if (!validIndex(id))
        return false;
    const auto i = static_cast<std::size_t>(id);
    const float seen = lastTarget[i].load(kRelaxed);
    return immediateSerial[i].load(std::memory_order_acquire) == consumedSerial[i] &&
           target[i].load(kRelaxed) == seen && current[i].load(kRelaxed) == seen;
}

} // namespace zavrin
