// Reads chord names as a player would type them and prints what Zavrin builds from each:
// root, form, notes and the label in flat spelling; then reads the notes back.
#include "engine/chords/ChordLibrary.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace zavrin;

int main(int argc, char** argv)
{
    std::vector<std::string> names(argv + 1, argv + argc);
    if (names.empty())
        names = {"C", "Am7", "F#m7", "Bb maj7", "C sharp minor", "G7b9", "Dsus4", "Ebdim7"};

    int failures = 0;
    for (const auto& typed : names)
    {
        const auto id = ChordLibrary::parseChordName(typed);
        if (!id)
        {
            std::printf("%-16s  not a chord name\n", typed.c_str());
            ++failures;
            continue;
        }
        Chord chord = ChordLibrary::makeChord(id->rootPc, id->formId, false, 5);
        chord.spelling = ChordSpelling::flats;
        syncChordLabelToSymbol(chord);
        const auto notes = capturedChordNoteList(chord);
        const auto reading = ChordLibrary::readChord(chord.notes.data(), chord.count, chord.count);
        const Chord readBack = ChordLibrary::makeChord(reading->id.rootPc, reading->id.formId);
        std::printf("%-16s  %-10s label %-10s notes %-26s reads back as %s\n", typed.c_str(),
                    chord.name.data(), chord.label.data(), notes.data(), readBack.name.data());
    }
    return failures == 0 ? 0 : 1;
}
