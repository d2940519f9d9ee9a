/*
 * Turns a typed chord name into a root pitch class and a catalogue row. The root is split off
 * first, and whatever follows it must match a known spelling as a whole. Typed text and catalogue
 * spellings pass through the same normalisation, so they meet as equal keys in an index built on
 * first use. Failure at either stage yields no chord at all, not a partial one.
 */
#include "engine/chords/ChordLibrary.h"

namespace zavrin::ChordLibrary
{

namespace
{

// Only the space character counts as a blank in typed chord names.
std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::string_view trimLeadingBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// Bytes outside A to Z pass through unchanged, so the result does not depend on the locale.
char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Only the text is folded to lower case, so the word to look for must already be in lower case.
bool startsWithWord(std::string_view text, std::string_view lowerWord)
{
    if (text.size() < lowerWord.size())
        return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i)
        if (asciiLower(text[i]) != lowerWord[i])
            return false;
    return true;
}

std::unordered_map<std::string, short> buildAliasIndex()
{
    std::unordered_map<std::string, short> index;
    const auto& table = formTable();
    for (std::size_t id = 0; id < table.size(); ++id)
    {
        const auto formId = static_cast<short>(id);
        // Assignment through the index operator overwrites, so if two rows normalise to the same
        // key, the later row wins.
        index[normalizeQuality(table[id].symbol)] = formId;
        for (const auto& alias : table[id].aliases)
            index[normalizeQuality(alias)] = formId;
    }
    return index;
}

} // namespace

// The letter is read from the very first character, which is why parseChordName trims before
// calling. The rest in the result is a view into the caller's text and must not outlive it.
std::optional<ParsedRoot> parseRoot(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    char letter = text[0];
    if (letter >= 'a' && letter <= 'g')
        letter = static_cast<char>(letter - 'a' + 'A');
    const int letterPc = letterPitchClass(letter);
    if (letterPc < 0)
        return std::nullopt;

    ParsedRoot root;
    // Returning here also guarantees that the text after the letter is not empty, which the calls
    // to front() below rely on.
    if (text.size() == 1)
    {
        root.pitchClass = letterPc;
        return root;
    }

    int accidental = 0;
    std::string_view rest = text.substr(1);

    // A spelled-out accidental may stand one blank away from the letter ("C sharp", "Gflat").
    std::string_view word = rest;
    if (word.front() == ' ')
        word.remove_prefix(1);
    if (word.size() >= 5 && startsWithWord(word, "sharp"))
    {
        accidental = 1;
        root.spelling = ChordSpelling::sharps;
        rest = word.substr(5);
    }
    else if (word.size() >= 4 && startsWithWord(word, "flat"))
    {
        // A flat is stored as 11 rather than -1, so the sum taken modulo 12 below cannot be
        // negative: 0 + 11 gives 11.
        accidental = 11;
        root.spelling = ChordSpelling::flats;
        rest = word.substr(4);
    }
    else if (rest.front() == '#')
    {
        // The sign must touch the letter. "C#5" is a power chord on C sharp, while "C #5" keeps C
        // as the root and finds the augmented form through its alias "#5".
        accidental = 1;
        root.spelling = ChordSpelling::sharps;
        rest.remove_prefix(1);
    }
    else if (rest.front() == 'b')
    {
        // A "b" right after the letter is always a flat: Cb5 is a C-flat power chord.
        accidental = 11;
        root.spelling = ChordSpelling::flats;
        rest.remove_prefix(1);
    }

    root.pitchClass = (letterPc + accidental) % 12;
    root.rest = trimLeadingBlanks(rest);
    return root;
}

// The capital M has to be handled before lower-casing, or "M7" would become "m7" and name a minor
// seventh. Replacing M by "maj" adds two characters, hence the extra room reserved.
std::string normalizeQuality(std::string_view quality)
{
    std::string out;
    out.reserve(quality.size() + 2);
    // A capital M that does not start a word ("M", "M7", "M#11") means major; "Maj7" and "MIN" are
    // spelled out and only lower-cased.
    if (!quality.empty() && quality[0] == 'M' && (quality.size() == 1 || !isAsciiLetter(quality[1])))
    {
        out += "maj";
        quality.remove_prefix(1);
    }
    for (const char c : quality)
    {
        if (c == ' ')
            continue;
        out += asciiLower(c);
    }
    return out;
}

const std::unordered_map<std::string, short>& aliasIndex()
{
    static const std::unordered_map<std::string, short> index = buildAliasIndex();
    return index;
}

std::optional<short> findForm(std::string_view quality)
{
    const auto& index = aliasIndex();
    const auto it = index.find(normalizeQuality(quality));
    if (it == index.end())
        return std::nullopt;
    return it->second;
}

// "Bb m7" gives (11 + 11) % 12 = 10 and the row of "m7". The way the root was spelled is not part
// of the id.
std::optional<ChordId> parseChordName(std::string_view name)
{
    const auto root = parseRoot(trimBlanks(name));
    if (!root)
        return std::nullopt;
    const auto form = findForm(root->rest);
    if (!form)
        return std::nullopt;
    return ChordId{static_cast<std::int8_t>(root->pitchClass), *form};
}

} // namespace zavrin::ChordLibrary
