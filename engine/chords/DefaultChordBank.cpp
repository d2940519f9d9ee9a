#include "engine/chords/DefaultChordBank.h"

#include "engine/chords/ChordLibrary.h"

#include <string_view>

namespace zavrin
{

namespace
{

struct DefaultPad
{
    std::string_view name;
    std::array<std::int8_t, 4> notes;
    int count;
};

constexpr std::array<DefaultPad, 16> kDefaultPads = {{
    {"C", {48, 52, 55, 0}, 3},
    {"Dm", {50, 53, 57, 0}, 3},
    {"Em", {52, 55, 59, 0}, 3},
    {"F", {53, 57, 60, 0}, 3},
    {"G", {55, 59, 62, 0}, 3},
    {"Am", {57, 60, 64, 0}, 3},
    {"Bdim", {59, 62, 65, 0}, 3},
    {"Cadd9", {48, 50, 52, 55}, 4},
    {"C7", {48, 52, 55, 58}, 4},
    {"D", {50, 54, 57, 0}, 3},
    {"E", {52, 56, 59, 0}, 3},
    {"Fm", {53, 56, 60, 0}, 3},
    {"G7", {55, 59, 62, 65}, 4},
    {"A7", {57, 61, 64, 67}, 4},
    {"Bb", {58, 62, 65, 0}, 3},
    {"C5", {48, 55, 0, 0}, 2},
}};

// The notes are given as voiced on the pads; root and form come from reading the name, so the
// bank always agrees with the catalogue. The label is left empty for the editor to fill.
Chord makeDefaultChord(const DefaultPad& pad)
{
    Chord chord;
    for (std::size_t i = 0; i < pad.notes.size(); ++i)
        chord.notes[i] = pad.notes[i];
    chord.count = pad.count;
    copyFixedText(chord.name, pad.name);
    if (const auto id = ChordLibrary::parseChordName(pad.name))
    {
        chord.rootPc = id->rootPc;
        chord.formId = id->formId;
    }
    return chord;
}

} // namespace

std::array<Chord, 16> defaultChordBank()
{
    std::array<Chord, 16> bank{};
    for (std::size_t i = 0; i < bank.size(); ++i)
        bank[i] = makeDefaultChord(kDefaultPads[i]);
    return bank;
}

} // namespace zavrin
