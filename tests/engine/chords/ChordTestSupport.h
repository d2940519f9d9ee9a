#pragma once

// Small readers and builders the chord tests share.

#include "engine/chords/Chord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin::test
{

inline std::vector<int> notesOf(const Chord& chord)
{
    return std::vector<int>(chord.notes.begin(), chord.notes.begin() + chord.count);
}

inline std::string nameOf(const Chord& chord)
{
    return std::string(fixedTextView(chord.name));
}

inline std::string labelOf(const Chord& chord)
{
    return std::string(fixedTextView(chord.label));
}

// A chord holding just these notes, as played.
inline Chord chordWith(const std::vector<int>& notes)
{
    Chord chord;
    chord.count = static_cast<int>(notes.size());
    for (std::size_t i = 0; i < notes.size() && i < chord.notes.size(); ++i)
        chord.notes[i] = static_cast<std::int8_t>(notes[i]);
    return chord;
}

} // namespace zavrin::test
