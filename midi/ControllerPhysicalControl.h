#pragma once

#include "midi/ControllerBinding.h"
#include "midi/MidiSourceAddress.h"

#include <cstdint>
#include <string>

namespace zavrin
{

// What kind of hardware element sends a control's messages. Role resolution ranks the elements
// that compete for the joystick by it.
enum class ControllerSurfaceKind : std::int32_t
{
    pad = 1,
    knob = 2,
    fader = 3,
    button = 4,
    wheel = 5, // a wheel or a touch strip
    pedal = 6,
    joystickAxis = 7,
};

// One MIDI source that a controller sends, with what it should drive. A plain value.
struct ControllerPhysicalControl
{
    std::string id;                           // "cc-16", "note-36", "note-10-36"; never empty
    MidiSourceKind kind = MidiSourceKind::cc; // control change or note
    std::int32_t channel = 0;                 // 1..16; 0 any channel
    std::int32_t number = -1;                 // controller or note number 0..127
    ControllerSurfaceKind surface = ControllerSurfaceKind::button;
    std::int32_t index = 0; // position within its group; descriptive only
    std::int32_t group = 0; // row, bank or group; descriptive only
    // A target id, optionally after "param:": a parameter's serialized name, "action:<id>",
    // "chordPad:<n>" or "phrasePad:<n>". Not read for a consumed control.
    std::string role;
    std::int32_t priority = 0; // base rank when two controls would drive the same target
    MidiBindingDisposition disposition = MidiBindingDisposition::bind;
    // Both left absolute: the target's defaults apply. Setting either keeps both as set.
    MidiInputBehavior behavior = MidiInputBehavior::absolute;
    MidiValueTransform transform = MidiValueTransform::absolute;
    MidiRoutingClass routingClass = MidiRoutingClass::surfaceControl;

    bool operator==(const ControllerPhysicalControl& other) const = default;
};

} // namespace zavrin
