#pragma once

#include "engine/chords/Chord.h"
#include "engine/chords/ChordRealization.h"
#include "engine/chords/ChordVoicer.h"

namespace zavrin
{

// What a chord-pad press was authored from: the stored pad chord, its realizations and a copy of
// the voicer's memory at the press. Copied into every scheduled event and sequencer chord slot.
struct AuthoredChordSource
{
    Chord chord;
    ChordRealizationSet realizations;
    bool valid = false; // false in an empty record
    ChordVoicer voicer;
};

// True when both records are valid and their chords would be voiced alike: the same name, shape,
// no-root flag, inversion, captured flag, inversion basis, root, form and notes. Labels, spellings,
// realization sets and voicer copies do not count.
bool sameAuthoredVoicingSource(const AuthoredChordSource& a, const AuthoredChordSource& b) noexcept;

} // namespace zavrin
