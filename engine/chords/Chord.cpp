/*
 * Derives a pad's display text from its stored chord name and brings chord fields into range. The
 * canonical name is the source and the label is derived from it, so a change to the name, root or
 * spelling needs a new sync. A sync builds a respelled copy through spelledChordName, which
 * replaces the root and then passes the copy to respellSlashBass.
 */
#include "engine/chords/Chord.h"

#include <algorithm>
#include <cstring>

namespace zavrin
{

const std::array<std::string_view, 12>& rootNamesFor(ChordSpelling spelling) noexcept
{
    switch (spelling)
    {
    case ChordSpelling::sharps:
        return kSharpRootNames;
    case ChordSpelling::flats:
        return kFlatRootNames;
    default:
        return kCanonicalRootNames;
    }
}

int letterPitchClass(char letter) noexcept
{
    // Indexed from 'A', so 'C' is entry 2 and gives 0.
    constexpr std::array<int, 7> kLetterPcs = {9, 11, 0, 2, 4, 5, 7}; // A..G
    return (letter >= 'A' && letter <= 'G') ? kLetterPcs[static_cast<std::size_t>(letter - 'A')] : -1;
}

// Compares every field, including the label and the notes beyond `count`, so chords that sound
// alike can still differ. A new field has to be added here by hand.
bool operator==(const Chord& a, const Chord& b) noexcept
{
    return a.notes == b.notes && a.count == b.count && fixedNameEquals(a.name, b.name) &&
           a.rootPc == b.rootPc && a.formId == b.formId && fixedNameEquals(a.label, b.label) &&
           a.spelling == b.spelling && a.shape == b.shape && a.noRoot == b.noRoot &&
           a.inversion == b.inversion && a.captured == b.captured && a.inversionBasis == b.inversionBasis;
}

namespace
{

// Pitch class of a bass name as stored: a single letter, or a canonical name with its accidental.
int canonicalBassPitchClass(std::string_view tail) noexcept
{
    if (tail.size() == 1)
        return letterPitchClass(tail[0]);
    if (tail.size() == 2)
    {
        // Only canonical spellings are listed, so a bass already written as "Db" is not recognised
        // and stays as it is.
        constexpr std::array<std::pair<std::string_view, int>, 5> accidentals = {
            {{"C#", 1}, {"D#", 3}, {"F#", 6}, {"G#", 8}, {"Bb", 10}}};
        for (const auto& [text, pc] : accidentals)
            if (tail == text)
                return pc;
    }
    return -1;
}

// A bool field of a chord that came from outside may hold any byte; read the byte itself.
bool boolByteIsTrue(const bool& field) noexcept
{
    // Copying the byte avoids loading a bool whose stored value is neither 0 nor 1, which is
    // undefined behaviour. A byte of 2 reads as false.
    std::uint8_t byte = 0;
    std::memcpy(&byte, &field, 1);
    return byte == 1;
}

} // namespace

void respellSlashBass(std::array<char, 16>& name, std::size_t length, ChordSpelling spelling) noexcept
{
    length = std::min(length, name.size());
    std::size_t slash = length;
    // Searches backwards because a symbol may hold more than one slash and the bass follows the
    // last.
    for (std::size_t i = length; i-- > 0;)
    {
        if (name[i] == '/')
        {
            slash = i;
            break;
        }
    }
    if (slash == length)
        return;

    const std::string_view tail(name.data() + slash + 1, length - slash - 1);
    const int pc = canonicalBassPitchClass(tail);
    // Also covers a slash that is not followed by a bass: in "C6/9" the tail "9" is no note
    // letter, so the name is kept.
    if (pc < 0)
        return;

    const std::string_view bass = rootNamesFor(spelling)[static_cast<std::size_t>(pc)];
    std::size_t pos = slash + 1;
    for (const char c : bass)
    {
        // Stops at index 14, so the terminator below always has a place.
        if (pos > 14)
            break;
        name[pos++] = c;
    }
    name[pos] = '\0';
}

// With root 1 and flats, "C#m7/G#" becomes "Dbm7/G#" after the root is replaced and "Dbm7/Ab"
// after the bass is.
std::array<char, 16> spelledChordName(const Chord& chord, ChordSpelling spelling) noexcept
{
    std::array<char, 16> display{};
    const std::string_view name = fixedTextView(chord.name);
    const bool respelled = spelling == ChordSpelling::sharps || spelling == ChordSpelling::flats;
    const std::string_view canonicalRoot =
        (chord.rootPc >= 0 && chord.rootPc <= 11) ? kCanonicalRootNames[static_cast<std::size_t>(chord.rootPc)]
                                                  : std::string_view{};
    std::size_t length = 0;
    const auto append = [&](std::string_view text)
    {
        for (const char c : text)
        {
            // The buffer starts zeroed, so stopping at 15 characters leaves it terminated.
            if (length >= 15)
                return;
            display[length++] = c;
        }
    };
    if (!respelled || canonicalRoot.empty() || !name.starts_with(canonicalRoot))
    {
        append(name);
        return display;
    }
    append(rootNamesFor(spelling)[static_cast<std::size_t>(chord.rootPc)]);
    append(name.substr(canonicalRoot.size()));
    respellSlashBass(display, length, spelling);
    return display;
}

void syncChordLabelToSymbol(Chord& chord) noexcept
{
    // The view points into a temporary array that lives until the end of this statement, so it
    // must not be stored in a variable first.
    copyFixedText(chord.label, fixedTextView(spelledChordName(chord, chord.spelling)));
}

void syncCapturedChordLabel(Chord& chord) noexcept
{
    syncChordLabelToSymbol(chord);
    if (chord.name[0] == '\0')
        copyFixedText(chord.label, "Unidentified");
}

void sanitizeChord(Chord& chord) noexcept
{
    chord.count = std::clamp(chord.count, 0, 6);
    // The type already limits notes to 127, so only negative values need correcting.
    for (auto& note : chord.notes)
        note = std::max<std::int8_t>(note, 0);
    chord.name.back() = '\0';
    chord.label.back() = '\0';
    chord.rootPc = std::clamp<std::int8_t>(chord.rootPc, -1, 11);
    chord.formId = std::max<std::int16_t>(chord.formId, -1);
    if (chord.spelling != ChordSpelling::sharps && chord.spelling != ChordSpelling::flats)
        chord.spelling = ChordSpelling::canonical;
    if (static_cast<std::uint8_t>(chord.shape) > 4)
        chord.shape = ChordVoicingShape::defaultShape;
    chord.captured = boolByteIsTrue(chord.captured);
    chord.inversionBasis = std::min<std::uint8_t>(chord.inversionBasis, 6);
    // Uses the count and basis already clamped above, so this must stay last. Basis 0 with four
    // notes allows -12..12, basis 3 allows -9..9, and an empty chord is treated as one note,
    // giving -3..3.
    const int basis = chord.inversionBasis != 0 ? chord.inversionBasis : std::max(chord.count, 1);
    chord.inversion = static_cast<std::int8_t>(std::clamp<int>(chord.inversion, -3 * basis, 3 * basis));
}

} // namespace zavrin
