/*
 * Drives an engine block by block and measures what comes out. The event builders fill a few
 * fields and leave the rest at their defaults, scheduleOf packs events, and EngineRig::render
 * passes them to the engine with refilled buffers. Each block is appended to a per-channel
 * recording that rms, allFinite and subnormalCount can read.
 */
#pragma once

// An engine on the heap (it is too large for a test's stack) with its defaults set and prepared,
// output buffers for a few channel layouts, and builders for the pad events of a block.

#include "engine/core/ParamRegistry.h"
#include "engine/engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace zavrin::test
{

inline PerformanceEvent armEvent(int offset, int pad, float midiVelocity = 100.0f,
                                 std::uint64_t gestureKey = 0)
{
    PerformanceEvent event;
    event.offset = offset;
    event.type = PerformanceEventType::armChord;
    event.pad = pad;
    event.velocity = midiVelocity;
    event.gestureKey = gestureKey;
    return event;
}

// The press is named by pressId alone; pad keeps its default, so this builder cannot aim at a pad.
inline PerformanceEvent disarmEvent(int offset, std::uint32_t pressId, std::uint64_t gestureKey = 0)
{
    PerformanceEvent event;
    event.offset = offset;
    event.type = PerformanceEventType::disarmChordPress;
    event.pressId = pressId;
    event.gestureKey = gestureKey;
    return event;
}

inline PerformanceEvent refireEvent(int offset, int pad, std::uint32_t pressId, float midiVelocity = 100.0f)
{
    PerformanceEvent event = armEvent(offset, pad, midiVelocity);
    event.type = PerformanceEventType::refireChord;
    event.pressId = pressId;
    return event;
}

inline PerformanceEvent phrasePressEvent(int offset, int pad)
{
    PerformanceEvent event;
    event.offset = offset;
    event.type = PerformanceEventType::pressPhrasePad;
    event.pad = pad;
    return event;
}

inline PerformanceEvent releasePhrasesEvent(int offset)
{
    PerformanceEvent event;
    event.offset = offset;
    event.type = PerformanceEventType::releasePhraseInput;
    return event;
}

// Keeps the order given, without sorting by offset. The list has to fit the schedule's event
// array, as its length is not checked here.
inline PerformanceSchedule scheduleOf(std::initializer_list<PerformanceEvent> events)
{
    PerformanceSchedule schedule;
    for (const PerformanceEvent& event : events)
        schedule.events[static_cast<std::size_t>(schedule.count++)] = event;
    return schedule;
}

// Covers from up to but not including to, which is cut to the vector's size: {3, 4} gives sqrt((9
// + 16) / 2), about 3.54. An empty range returns 0 before the unsigned to - from could wrap or
// divide by zero.
inline double rms(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, samples.size());
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

inline bool allFinite(const std::vector<float>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float v) { return std::isfinite(v); });
}

inline int subnormalCount(const std::vector<float>& samples)
{
    return static_cast<int>(std::count_if(samples.begin(), samples.end(),
                                          [](float v) { return std::fpclassify(v) == FP_SUBNORMAL; }));
}

struct EngineRig
{
    // Must stay declared before engine, which binds to *owned: members are initialised in
    // declaration order.
    std::unique_ptr<Engine> owned = std::make_unique<Engine>();
    Engine& engine = *owned;
    std::vector<std::vector<float>> channels;
    // A member so that its capacity, like that of channels, is reused; once the largest block has
    // been rendered, only recorded still grows.
    std::vector<float*> pointers;
    // Everything rendered so far, per channel, block after block.
    std::vector<std::vector<float>> recorded;

    explicit EngineRig(double sampleRate = 48000.0, int maxBlock = 512, int numChannels = 2)
    {
        engine.setDefaultParams();
        engine.prepare(sampleRate, maxBlock);
        channels.assign(static_cast<std::size_t>(numChannels), {});
        recorded.assign(static_cast<std::size_t>(numChannels), {});
    }

    void set(ParamID id, float value) { engine.params.setImmediate(id, value); }

    // Renders one block; the block's output stays in `channels` and is appended to `recorded`.
    void render(int numSamples, const PerformanceSchedule& schedule = {}, ChordPressResult* results = nullptr)
    {
        pointers.clear();
        for (auto& channel : channels)
        {
            // A channel the engine left unwritten would show an rms of 0.5 instead of passing for
            // silence. A negative numSamples gives empty buffers but reaches the engine unchanged.
            channel.assign(static_cast<std::size_t>(std::max(numSamples, 0)), 0.5f); // stale data
            pointers.push_back(channel.data());
        }
        AudioBlock block;
        block.channels = pointers.data();
        block.numChannels = static_cast<std::int32_t>(channels.size());
        block.numSamples = numSamples;
        engine.render(block, schedule, results);
        for (std::size_t ch = 0; ch < channels.size(); ++ch)
            recorded[ch].insert(recorded[ch].end(), channels[ch].begin(), channels[ch].end());
    }

    // Renders `total` samples in blocks of `blockSize`.
    void renderFor(int total, int blockSize = 512)
    {
        // The last block takes the remainder: 1000 samples at 512 give 512 and 488. blockSize must
        // be positive, or done would never reach total.
        for (int done = 0; done < total; done += blockSize)
            render(std::min(blockSize, total - done));
    }

    // Starts the transport and holds phrase pad `pad` through the MIDI event path.
    void startPhrase(int pad, int blockSize = 256)
    {
        // Playing is set before the block that carries the press, so the transport already runs
        // when the pad event arrives.
        engine.sequencer.setPlaying(true, engine.synth, ResumeMode::fromStart, 0.0);
        render(blockSize, scheduleOf({phrasePressEvent(0, pad)}));
    }

    const std::vector<float>& left() const { return recorded[0]; }
};

} // namespace zavrin::test
