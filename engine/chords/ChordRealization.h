#pragma once

#include "engine/chords/Chord.h"

#include <array>
#include <cstdint>

namespace zavrin
{

// A bare note stack: only the first `count` notes are used, the rest stay 0.
struct ChordCore
{
    std::array<std::int8_t, 8> notes{};
    std::int32_t count = 0; // 0..6
};

// The notes one pad chord plays at each chord size before voicing: entry 0 for four voices, 1 for
// five, 2 for six. Built off the audio thread, so the voicer never consults the form catalogue.
struct ChordRealizationSet
{
    std::array<ChordCore, 3> entries{};
};

// Builds the realizations of a chord. A library chord is rebuilt from root, form and no-root flag
// above MIDI note 48; any other chord (captured, or without a valid root or form) plays its own
// lowest notes.
ChordRealizationSet makeChordRealizationSet(const Chord& chord);

// The realization sets of a whole bank, in pad order.
std::array<ChordRealizationSet, 16> makeBankRealizations(const std::array<Chord, 16>& bank);

// Fills a stack of at least two notes up to `size` voices (1..6) by repeating it an octave higher
// at a time; a stack of at most one note is returned as it is. Allocation-free.
ChordCore materializeStack(const ChordCore& core, int size) noexcept;

} // namespace zavrin
