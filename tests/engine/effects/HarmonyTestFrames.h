#pragma once

// Held-chord frames and their analyses for the chord-tuned stage tests.

#include "engine/chords/HarmonyAnalysis.h"

#include <cstdint>
#include <initializer_list>

namespace zavrin::test
{

// A latched chord of ascending MIDI notes at full weight, marked as the `changeCount`-th change.
inline HarmonyFrame chordFrame(std::initializer_list<int> notes, int changeCount, std::uint32_t onsets = 0)
{
    HarmonyFrame frame;
    for (int note : notes)
    {
        const auto i = static_cast<std::size_t>(frame.heldNotes.count++);
        frame.heldNotes.notes[i] = static_cast<std::int8_t>(note);
        frame.heldNotes.weights[i] = 1.0f;
        frame.pitchClassMask = static_cast<std::uint16_t>(frame.pitchClassMask | (1u << (note % 12)));
    }
    frame.rootPitchClass = frame.heldNotes.count > 0 ? frame.heldNotes.notes[0] % 12 : -1;
    frame.active = frame.heldNotes.count > 0;
    frame.latched = frame.heldNotes.count > 0;
    frame.changeCount = changeCount;
    frame.noteOnCount = onsets;
    return frame;
}

inline HarmonyAnalysis analysisOf(const HarmonyFrame& frame, double sampleRate = 48000.0)
{
    return analyzeHarmony(frame, 8, sampleRate);
}

} // namespace zavrin::test
