#include "ui/main/rules/MidiLearnNotice.h"

#include "engine/chords/Chord.h"

namespace zavrin
{

std::string midiNoteName(int note)
{
    // The range test comes first: the remainder of a negative note would index before the table.
    if (note < 0 || note > 127)
        return {};
    std::string name(kSharpRootNames[static_cast<std::size_t>(note % 12)]);
    name += std::to_string(note / 12 - 1);
    return name;
}

std::string controllerMappedNotice(std::string_view label, int controller)
{
    std::string text(label);
    text += " is now mapped to CC";
    text += std::to_string(controller);
    return text;
}

std::string noteMappedNotice(std::string_view label, int note)
{
    std::string text(label);
    text += " is now mapped to ";
    text += midiNoteName(note);
    return text;
}

} // namespace zavrin
