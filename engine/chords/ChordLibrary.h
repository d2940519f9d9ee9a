#pragma once

#include "engine/chords/Chord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zavrin
{

// Chord families; the transform cycles are indexed by them.
enum class ChordFamily : int
{
    major = 0,          // triad, sixths, major sevenths and extensions, added notes, power chord
    minor = 1,          //
    dominant = 2,       // sevenths, extensions, alterations, the sus forms and maj7sus4
    halfDiminished = 3, //
    diminished = 4,     // including m9b5 and m11b5
    augmented = 5,      //
};

// One chord form: its symbol after the root, the spellings a user may type, its intervals in the
// order they are chosen when fewer voices are available, its family and its recognition cost.
struct ChordFormEntry
{
    std::string symbol;
    std::vector<std::string> aliases;
    std::vector<int> intervals;
    ChordFamily family = ChordFamily::major;
    int weight = 0;
};

// The intervals a chord of a given note count takes from a form, ascending.
struct IntervalSelection
{
    std::array<int, 6> intervals{};
    int count = 0;
};

// What recognition made of played notes.
struct ChordReading
{
    ChordId id;
    std::int8_t bassPc = -1; // slash bass pitch class, -1 in root position or from the fallback
    bool exact = false;      // the reading accounts for every pitch class played
};

// How a typed root was read.
struct ParsedRoot
{
    int pitchClass = 0;
    std::string_view rest; // text after root and accidental, leading blanks removed
    ChordSpelling spelling = ChordSpelling::canonical;
};

namespace ChordLibrary
{

inline constexpr int kFormCount = 57;

// The catalogue: 57 rows, built once on first use, constant afterwards. A form's id is its row.
const std::vector<ChordFormEntry>& formTable();

int formCount();
ChordFamily formFamily(short formId);
const std::vector<int>& prioritizedIntervals(short formId);
IntervalSelection selectIntervals(short formId, int count, bool noRoot);
bool formSupportsNoRoot(short formId);

// Chord names.
std::optional<ChordId> parseChordName(std::string_view name);
std::optional<short> findForm(std::string_view quality);
std::optional<ParsedRoot> parseRoot(std::string_view text);
std::string normalizeQuality(std::string_view quality);
// Normalised quality text -> form id, from every symbol and alias of the catalogue.
const std::unordered_map<std::string, short>& aliasIndex();

// Building and recognition. These allocate nothing once the catalogue exists.
Chord makeChord(int rootPc, short formId, bool noRoot, int count);
Chord makeChord(int rootPc, short formId);
Chord makeChord(int rootPc, short formId, bool noRoot);
std::optional<ChordReading> readChord(const std::int8_t* notes, int count, int realizedSize);
std::optional<ChordId> detectChord(const std::int8_t* notes, int count, int realizedSize);

} // namespace ChordLibrary

// A captured pad chord of the first at most 6 notes, named from what recognition reads in them.
Chord makeCapturedChord(const std::int8_t* notes, int count, int realizedSize);

// The notes of a chord as names with octave numbers, e.g. "C3, E3, G3" (at most 35 characters).
std::array<char, 36> capturedChordNoteList(const Chord& chord);

} // namespace zavrin
