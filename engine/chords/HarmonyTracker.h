#pragma once

#include "engine/chords/HarmonyAnalysis.h"

#include <cstdint>

namespace zavrin
{

// Follows the notes the synthesiser holds, one control tick at a time: a new note set becomes the
// current chord once it has stayed unchanged for 20 ms, and the chord stays current for a release
// hold after the last note ends. Runs on the audio thread: no allocation, no locks, and the costly
// analysis is redone only when the chord, its root or the harmonic limit changed.
struct HarmonyTracker
{
    double sampleRate = 0.0;
    HarmonyFrame frame;
    HarmonyAnalysis analysis;
    HeldNoteList pending;        // a new note set waiting out the debounce
    double pendingSamples = 0.0; // how long `pending` has stayed unchanged
    double releaseSamples = 0.0; // how long nothing has been held while latched
    std::int32_t analyzedHarmonicLimit = 0;
    std::int32_t analyzedRootPitchClass = -1;
    std::int32_t analyzedChangeCount = 0;

    // Stores the rate and forgets every chord.
    void prepare(double rate) noexcept;

    // One control tick of `tickSamples` samples; afterwards `frame` and `analysis` are current.
    void update(const HeldNoteList& held, int rootPitchClass, std::uint32_t noteOnCount,
                const HarmonyTiming& timing, float releaseHoldSeconds, int harmonicLimit,
                int tickSamples) noexcept;
};

} // namespace zavrin
