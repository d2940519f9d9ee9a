#pragma once

// The stored forms of a modulation cell and of the two kinds of MIDI binding, as documents, the
// plug-in state and the engine snapshot carry them: plain values that name sources, destinations
// and targets by their text ids.

#include <cstdint>
#include <string>

namespace zavrin
{

// One modulation cell: a source id ("velocity", "aftertouch", "joystick1x", "joystick1y", "lfo",
// "lfo2"), the serialized name of the destination's parameter and the amount.
struct ModMatrixCellDoc
{
    std::string source;
    std::string dest;
    float amount = 0.0f;

    bool operator==(const ModMatrixCellDoc&) const = default;
};

// A controller number bound to a MIDI target id.
struct MidiCcBindingDoc
{
    std::int32_t cc = -1;
    std::string target;
    std::int32_t channel = 0;
    std::string simplifiedTarget;
    std::string behavior = "absolute";
    std::string transform = "absolute";
    std::string routingClass = "legacyKeyboard";
    std::string disposition = "bind";
    bool learned = true;
    std::string profileId;
    std::int32_t profileRevision = 0;

    bool operator==(const MidiCcBindingDoc&) const = default;
};

// A note number bound to a MIDI target id.
struct MidiNoteBindingDoc
{
    std::int32_t note = -1;
    std::string target;
    std::int32_t channel = 0;
    std::string simplifiedTarget;
    std::string behavior = "pad";
    std::string transform = "absolute";
    std::string routingClass = "legacyKeyboard";
    std::string disposition = "bind";
    bool learned = true;
    std::string profileId;
    std::int32_t profileRevision = 0;

    bool operator==(const MidiNoteBindingDoc&) const = default;
};

} // namespace zavrin
