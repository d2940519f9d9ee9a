#pragma once

#include "engine/chords/Chord.h"
#include "engine/chords/ChordRealization.h"
#include "engine/core/PolyphonyCount.h"

#include <cstdint>

namespace zavrin
{

// Turns a pad chord into the notes to play for the chord size, octave, inversion and voicing shape,
// leading each voice of the previous chord to the nearest tone of the next when asked. Keeps a
// small memory between calls; it is a plain value, so copying it copies that memory.
//
// `voice` runs on the audio thread: it allocates nothing, takes no lock and its searches are
// bounded (at most three placements per voice when leading, a fixed budget for the shapes).
struct ChordVoicer
{
    Chord previousVoicing;    // the last library chord's voicing before inversion, octave and shape
    bool hasPrevious = false; // previousVoicing is valid
    float centre = 0.0f;      // register centre (mean note) that voice leading keeps near
    Chord previousSource;     // the pad chord that produced previousVoicing
    Chord lastOutput;         // the last chord handed out, which shapes stay close to
    bool lastOutputValid = false;
    std::int32_t polyphony = 0; // chord size of the last call; 0 after a reset

    // The chord to play: a copy of `chord` with its voiced notes, ascending, each 0..127.
    // `realizations` must be the set made from `chord`; `octave` shifts by 12 semitones a step.
    Chord voice(const Chord& chord, const ChordRealizationSet& realizations, bool voiceLeading, int octave,
                PolyphonyCount polyphonyCount) noexcept;

    // Forgets everything, so the next chord starts afresh without voice leading.
    void reset() noexcept;

    friend bool operator==(const ChordVoicer&, const ChordVoicer&) = default;
};

// The chord inverted by `steps`: each positive step raises the lowest note an octave, each negative
// step lowers the highest note an octave; notes stay within 0..127.
Chord applyInversion(const Chord& chord, int steps) noexcept;

namespace detail
{

// Moves each voice of `previous` to the nearest octave of the matching tone of `target`, choosing
// the assignment of least cost (movement, drift from `centre`, spread, distance from the target's
// own register). The result has `voices` (1..6) notes in voice order. `prune` cuts branches that
// cannot win; it never changes the result.
Chord voiceLeadImpl(const Chord& previous, const Chord& target, float centre, int voices,
                    bool prune) noexcept;

} // namespace detail

} // namespace zavrin
