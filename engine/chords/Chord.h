#pragma once

#include "engine/core/FixedText.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zavrin
{

// How root and bass names of a pad's label are spelled; any other stored value reads as canonical.
enum class ChordSpelling : std::uint8_t
{
    canonical = 0,
    sharps = 1,
    flats = 2,
};

// The voicing shape chosen for a pad.
enum class ChordVoicingShape : std::uint8_t
{
    defaultShape = 0,
    closed = 1,
    open = 2,
    drop2 = 3,
    quartal = 4,
};

inline constexpr int kChordVoicingShapeCount = 5;
inline constexpr std::array<std::string_view, kChordVoicingShapeCount> kChordVoicingShapeLabels = {
    "Default", "Closed", "Open", "Drop 2", "Quartal"};

// Root names by pitch class. Stored chord names always use the canonical table (sharps, but "Bb");
// a pad's spelling picks the table its label is shown with.
inline constexpr std::array<std::string_view, 12> kCanonicalRootNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                         "F#", "G",  "G#", "A",  "Bb", "B"};
inline constexpr std::array<std::string_view, 12> kSharpRootNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                     "F#", "G",  "G#", "A",  "A#", "B"};
inline constexpr std::array<std::string_view, 12> kFlatRootNames = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                                    "Gb", "G",  "Ab", "A",  "Bb", "B"};

// The root-name table a spelling displays with: sharps, flats, or canonical for anything else.
const std::array<std::string_view, 12>& rootNamesFor(ChordSpelling spelling) noexcept;

// Pitch class of an upper-case note letter A..G, or -1 for anything else.
int letterPitchClass(char letter) noexcept;

// The value of one chord pad. A library chord is rebuilt from root and form; a captured chord keeps
// the notes that were played. Plain fixed-size data, copied freely between threads.
struct Chord
{
    std::array<std::int8_t, 6> notes{}; // ascending as built; entries beyond `count` stay 0
    std::int32_t count = 0;             // 0..6, 0 is an empty pad
    std::array<char, 16> name{};        // canonical chord symbol, e.g. "C#m7/G#"
    std::int8_t rootPc = -1;            // -1 or 0..11
    std::int16_t formId = -1;           // -1 or a row of the form catalogue
    std::array<char, 64> label{};       // display text in the pad's spelling
    ChordSpelling spelling = ChordSpelling::canonical;
    ChordVoicingShape shape = ChordVoicingShape::defaultShape;
    bool noRoot = false;
    std::int8_t inversion = 0; // signed steps, |inversion| <= 3 x basis
    bool captured = false;
    std::uint8_t inversionBasis = 0; // note count the inversion was authored against; 0 = `count`
};

bool operator==(const Chord& a, const Chord& b) noexcept;

// The identity of a library chord: root pitch class and catalogue row.
struct ChordId
{
    std::int8_t rootPc = 0;
    std::int16_t formId = 0;

    friend bool operator==(const ChordId&, const ChordId&) = default;
};

// The chord's canonical `name` shown in `spelling`: with sharps or flats, a name that starts with the
// canonical name of the chord's root takes that table's root name instead, and its slash bass is
// respelled too; anything else (canonical spelling, no root, a name that does not start with it) is
// the name unchanged. At most 15 characters, zero-terminated.
std::array<char, 16> spelledChordName(const Chord& chord, ChordSpelling spelling) noexcept;

// Rewrites `label` from `name` in the pad's spelling; `name` itself never changes.
void syncChordLabelToSymbol(Chord& chord) noexcept;

// As syncChordLabelToSymbol, but a chord whose notes were not recognised is labelled "Unidentified".
void syncCapturedChordLabel(Chord& chord) noexcept;

// Rewrites a canonical bass name after the last "/" of the first `length` bytes of `name` in the
// given spelling. Only single letters and the canonical two-byte names are recognised.
void respellSlashBass(std::array<char, 16>& name, std::size_t length, ChordSpelling spelling) noexcept;

// Brings every field of a chord that came from outside into its range.
void sanitizeChord(Chord& chord) noexcept;

} // namespace zavrin
