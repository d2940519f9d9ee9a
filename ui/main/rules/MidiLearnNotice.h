#pragma once

#include <string>
#include <string_view>

// The sentences the main window shows when MIDI learn has bound a controller or a note to a control.

namespace zavrin
{

// The sharp name of a MIDI note with its octave, note 60 being "C4" and note 0 "C-1"; empty for
// anything outside 0 to 127, which no MIDI note can be.
std::string midiNoteName(int note);

// "<label> is now mapped to CC<number>".
std::string controllerMappedNotice(std::string_view label, int controller);

// "<label> is now mapped to <note name>".
std::string noteMappedNotice(std::string_view label, int note);

} // namespace zavrin
