/*
 * Names played notes by reducing them to a 12-bit set of pitch classes and comparing it with the
 * tones of each form on each of the twelve roots. Matches compete by cost, made up of the form's
 * weight and penalties for a missing root or another bass; without a match, the largest overlap
 * decides. The tone sets are derived from the catalogue once and shared by later calls. Captured
 * chords take their name from this reading but keep the notes that were played.
 */
#include "engine/chords/ChordLibrary.h"

#include <algorithm>
#include <bit>

namespace zavrin
{

namespace
{

int pitchClassOf(int value)
{
    return ((value % 12) + 12) % 12;
}

// Expects bits 0 to 11 only. Bits pushed past 11 wrap round through the shift by 12: the set 2, 6,
// 9 moved by -2 is shifted up 10 to 12, 16, 19 and ends as 0, 4, 7.
std::uint16_t rotatePcMask(std::uint16_t mask, int semitones)
{
    semitones = pitchClassOf(semitones);
    const unsigned wide = static_cast<unsigned>(mask) << semitones;
    return static_cast<std::uint16_t>((wide | (wide >> 12)) & 0xFFFu);
}

// A form's tones as recognition compares them, derived once from the catalogue.
struct FormTones
{
    std::array<int, 12> leading{}; // distinct pitch classes in priority order
    int leadingCount = 0;
    std::array<int, 12> nonRoot{}; // the same without the root
    int nonRootCount = 0;
    std::array<int, 12> intervalOfPc{}; // the form's interval of each pitch class, -1 when absent
    int size = 0;                       // leading tones taken with k = 6
    int weight = 0;

    // Mask of the leading k tones, or nothing when the form has fewer than k.
    std::optional<std::uint16_t> leadingMask(int k) const
    {
        if (k < 0 || k > leadingCount)
            return std::nullopt;
        std::uint16_t mask = 0;
        for (int i = 0; i < k; ++i)
            mask = static_cast<std::uint16_t>(mask | (1u << leading[static_cast<std::size_t>(i)]));
        return mask;
    }

    bool leadingHasRoot(int k) const
    {
        for (int i = 0; i < k && i < leadingCount; ++i)
            if (leading[static_cast<std::size_t>(i)] == 0)
                return true;
        return false;
    }

    // Mask of the root and the first k - 1 other tones, or nothing when the form has fewer.
    std::optional<std::uint16_t> rootFirstMask(int k) const
    {
        // The root takes one of the k places, so k - 1 others are needed. For form 13 and k = 4
        // this gives 0, 4, 10, 9, where leadingMask gives 4, 10, 9, 2.
        if (k < 1 || k - 1 > nonRootCount)
            return std::nullopt;
        std::uint16_t mask = 1;
        for (int i = 0; i < k - 1; ++i)
            mask = static_cast<std::uint16_t>(mask | (1u << nonRoot[static_cast<std::size_t>(i)]));
        return mask;
    }
};

const std::array<FormTones, ChordLibrary::kFormCount>& formTones()
{
    static const std::array<FormTones, ChordLibrary::kFormCount> tones = []
    {
        std::array<FormTones, ChordLibrary::kFormCount> all{};
        const auto& table = ChordLibrary::formTable();
        for (std::size_t f = 0; f < all.size(); ++f)
        {
            FormTones& t = all[f];
            t.intervalOfPc.fill(-1);
            t.weight = table[f].weight;
            for (const int interval : table[f].intervals)
            {
                const int pc = pitchClassOf(interval);
                // The first interval listed for a pitch class stays. It decides later whether that
                // tone counts as lying within the octave when it is in the bass.
                if (t.intervalOfPc[static_cast<std::size_t>(pc)] >= 0)
                    continue;
                t.intervalOfPc[static_cast<std::size_t>(pc)] = interval;
                t.leading[static_cast<std::size_t>(t.leadingCount++)] = pc;
                if (pc != 0)
                    t.nonRoot[static_cast<std::size_t>(t.nonRootCount++)] = pc;
            }
            t.size = std::min(t.leadingCount, 6);
        }
        return all;
    }();
    return tones;
}

// Writes text into a small buffer without allocating; what does not fit is dropped.
template <std::size_t N>
struct TextBuffer
{
    std::array<char, N> data{};
    std::size_t length = 0;

    void append(std::string_view text)
    {
        for (const char c : text)
        {
            // One place is kept free, so the buffer holds at most N - 1 characters and the zeroed
            // array still ends in a zero byte.
            if (length + 1 >= N)
                return;
            data[length++] = c;
        }
    }
    std::string_view view() const { return {data.data(), length}; }
};

struct Candidate
{
    ChordId id;
    std::int8_t bassPc = -1;
    int cost = 0;
};

} // namespace

namespace ChordLibrary
{

// An invalid form returns a default chord, while any root is folded into 0 to 11. Root 0 with form
// m7 and four voices gives 48, 51, 55, 58. With the highest root and the catalogue's largest
// interval the top note is 11 + 48 + 21 = 80, so the cast to eight bits loses nothing.
Chord makeChord(int rootPc, short formId, bool noRoot, int count)
{
    Chord chord;
    const auto& table = formTable();
    if (formId < 0 || formId >= kFormCount)
        return chord;

    const int root = pitchClassOf(rootPc);
    const IntervalSelection selection = selectIntervals(formId, count, noRoot);
    chord.count = selection.count;
    for (int i = 0; i < selection.count; ++i)
        chord.notes[static_cast<std::size_t>(i)] =
            static_cast<std::int8_t>(root + 48 + selection.intervals[static_cast<std::size_t>(i)]);
    chord.rootPc = static_cast<std::int8_t>(root);
    chord.formId = formId;

    TextBuffer<32> name;
    name.append(kCanonicalRootNames[static_cast<std::size_t>(root)]);
    name.append(table[static_cast<std::size_t>(formId)].symbol);
    copyFixedText(chord.name, name.view());
    return chord;
}

Chord makeChord(int rootPc, short formId)
{
    return makeChord(rootPc, formId, false, 4);
}

Chord makeChord(int rootPc, short formId, bool noRoot)
{
    return makeChord(rootPc, formId, noRoot, 4);
}

// Returns nothing only for a null pointer or a count below 1; other input gets a reading, with
// exact telling a match from a best guess. The order of the notes does not matter, since only the
// lowest note and the pitch classes are used.
std::optional<ChordReading> readChord(const std::int8_t* notes, int count, int realizedSize)
{
    if (notes == nullptr || count < 1)
        return std::nullopt;

    int lowest = notes[0];
    std::array<int, 12> notesPerPc{};
    std::uint16_t played = 0;
    for (int i = 0; i < count; ++i)
    {
        lowest = std::min<int>(lowest, notes[i]);
        const int pc = pitchClassOf(notes[i]);
        ++notesPerPc[static_cast<std::size_t>(pc)];
        played = static_cast<std::uint16_t>(played | (1u << pc));
    }
    const int bass = pitchClassOf(lowest);
    const int n = std::popcount(played);
    const auto withoutBass = static_cast<std::uint16_t>(played & ~(1u << bass));
    // The bass may be set aside as foreign only if no other note doubles its pitch class and at
    // least three pitch classes remain above it.
    const bool foreignBassAllowed = notesPerPc[static_cast<std::size_t>(bass)] == 1 && n >= 4;

    const auto& tones = formTones();
    std::optional<Candidate> best;
    const auto offer = [&](const Candidate& c)
    {
        // At equal cost a reading without a slash replaces one with a slash. Otherwise the earlier
        // one stays, which means the lower root and then the lower form id.
        if (!best || c.cost < best->cost || (c.cost == best->cost && c.bassPc == -1 && best->bassPc != -1))
            best = c;
    };

    for (int t = 0; t < 12; ++t)
    {
        const int bassInterval = pitchClassOf(bass - t);
        // Masks are compared in the form's own frame: transpose what was played down by the root.
        const std::uint16_t p = rotatePcMask(played, -t);
        const std::uint16_t q = rotatePcMask(withoutBass, -t);
        for (short f = 0; f < kFormCount; ++f)
        {
            const FormTones& form = tones[static_cast<std::size_t>(f)];
            const ChordId id{static_cast<std::int8_t>(t), f};
            // The number of tones the form yields at this chord size; a triad stays at three even
            // when four voices are asked for.
            const int realized = std::min(form.size, realizedSize);

            int bassCost = 0;
            std::int8_t slash = -1;
            if (bassInterval != 0)
            {
                const int interval = form.intervalOfPc[static_cast<std::size_t>(bassInterval)];
                // A bass from the upper extensions costs more than one within the octave. The
                // interval is -1 if the form lacks the bass, but this cost then goes unused,
                // because the full set played contains the bass and cannot equal the form's mask.
                bassCost = interval < 12 ? 10 : 30;
                slash = static_cast<std::int8_t>(bass);
            }

            // Matches exactly the tones the plain selection takes at this size, at 80 extra if the
            // root is not among them. An empty mask compares unequal, so forms with too few tones
            // drop out.
            if (n == realized && form.leadingMask(n) == p)
                offer({id, slash, form.weight + (form.leadingHasRoot(n) ? 0 : 80) + bassCost});
            // Accepts a form that is only partly played, provided the root is there. C, E, Bb from
            // the bottom up reads as C7 at cost 10, and C9 offers the same set at 25.
            if (form.rootFirstMask(n) == p)
                offer({id, slash, form.weight + bassCost});
            if (foreignBassAllowed)
            {
                const auto foreignBass = static_cast<std::int8_t>(bass);
                // The same two comparisons without the bass, for a flat 25. F# below C, E, G costs
                // 0 + 25 as C major over F#, against 35 + 30 as Cadd#11 with its own tone in the
                // bass.
                if (n - 1 == realized && form.leadingMask(n - 1) == q)
                    offer({id, foreignBass, form.weight + 25 + (form.leadingHasRoot(n - 1) ? 0 : 80)});
                if (form.rootFirstMask(n - 1) == q)
                    offer({id, foreignBass, form.weight + 25});
            }
        }
    }

    if (best)
        return ChordReading{best->id, best->bassPc, true};

    // No form accounts for every pitch class: take the default chord that shares the most of them.
    ChordId fallback{};
    // Starting at -1 lets the first chord in even if it shares nothing.
    int bestShared = -1;
    for (int t = 0; t < 12; ++t)
    {
        for (short f = 0; f < kFormCount; ++f)
        {
            const Chord chord = makeChord(t, f);
            std::uint16_t mask = 0;
            for (int i = 0; i < chord.count; ++i)
                mask = static_cast<std::uint16_t>(
                    mask | (1u << pitchClassOf(chord.notes[static_cast<std::size_t>(i)])));
            const int shared = std::popcount(static_cast<std::uint16_t>(mask & played));
            // On a tie the choice moves to a chord rooted on the bass, but only once; after that,
            // equal forms on the same root no longer replace it.
            if (shared > bestShared || (shared == bestShared && t == bass && fallback.rootPc != bass))
            {
                bestShared = shared;
                fallback = ChordId{static_cast<std::int8_t>(t), f};
            }
        }
    }
    return ChordReading{fallback, -1, false};
}

// Drops the slash bass and the exact flag, so a caller cannot tell a fallback from a full match
// here.
std::optional<ChordId> detectChord(const std::int8_t* notes, int count, int realizedSize)
{
    const auto reading = readChord(notes, count, realizedSize);
    if (!reading)
        return std::nullopt;
    return reading->id;
}

} // namespace ChordLibrary

Chord makeCapturedChord(const std::int8_t* notes, int count, int realizedSize)
{
    Chord chord;
    chord.captured = true;
    // A null pointer gives a count of 0, so the copy below reads nothing. Notes beyond the sixth
    // are cut before sorting, by their position in the input and not by pitch.
    chord.count = notes == nullptr ? 0 : std::clamp(count, 0, 6);
    std::copy_n(notes, chord.count, chord.notes.begin());
    std::sort(chord.notes.begin(), chord.notes.begin() + chord.count);

    if (const auto reading = ChordLibrary::readChord(chord.notes.data(), chord.count, realizedSize))
    {
        // Root and form are stored for naming; the captured flag keeps the realization code from
        // rebuilding the chord out of them.
        chord.rootPc = reading->id.rootPc;
        chord.formId = reading->id.formId;
        TextBuffer<40> name;
        name.append(fixedTextView(ChordLibrary::makeChord(reading->id.rootPc, reading->id.formId).name));
        if (reading->bassPc != -1)
        {
            name.append("/");
            name.append(kCanonicalRootNames[static_cast<std::size_t>(reading->bassPc)]);
        }
        copyFixedText(chord.name, name.view());
    }
    sanitizeChord(chord);
    return chord;
}

std::array<char, 36> capturedChordNoteList(const Chord& chord)
{
    const int count = std::clamp(chord.count, 0, 6);
    std::array<int, 6> notes{};
    for (int i = 0; i < count; ++i)
        notes[static_cast<std::size_t>(i)] = std::max<int>(chord.notes[static_cast<std::size_t>(i)], 0);
    std::sort(notes.begin(), notes.begin() + count);

    std::array<char, 36> text{};
    std::size_t length = 0;
    const auto put = [&](char c)
    {
        // The last byte is never written, so the text stays zero-terminated. Six names of the
        // longest kind, such as "C#-1", with five separators need 6 * 4 + 5 * 2 = 34 characters.
        if (length < 35)
            text[length++] = c;
    };
    for (int i = 0; i < count; ++i)
    {
        const int note = notes[static_cast<std::size_t>(i)];
        if (i > 0)
        {
            put(',');
            put(' ');
        }
        for (const char c : kSharpRootNames[static_cast<std::size_t>(note % 12)])
            put(c);
        // Note 48 gives 48 / 12 - 1 = 3. Notes 0 to 11 fall in octave -1 and are written out
        // separately, and 127 gives 9, so a single digit is enough for the rest.
        const int octave = note / 12 - 1;
        if (octave < 0)
        {
            put('-');
            put('1');
        }
        else
        {
            put(static_cast<char>('0' + octave));
        }
    }
    return text;
}

} // namespace zavrin
