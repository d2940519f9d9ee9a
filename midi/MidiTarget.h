#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zavrin
{

enum class MidiTargetType : std::int32_t
{
    none = 0,
    parameter = 1, // a sound or performance parameter, by its serialized name
    chordPad = 2,
    phrasePad = 3,
    action = 4,
};

// The actions a MIDI source can drive, by their exact ids.
inline constexpr std::array<std::string_view, 14> kMidiActionIds = {
    "hold.chord",          "hold.phrase",    "joystick.x",      "joystick.y",     "octave.up",
    "octave.down",         "transport.play", "transport.stop",  "transport.sync", "transport.tap",
    "transport.playPause", "ratchet.duplet", "ratchet.triplet", "quantize.cycle",
};

bool isKnownMidiActionId(const std::string& id);

// What one MIDI source drives. Fields the type does not use keep their neutral value (empty texts,
// pad -1), so that comparing all fields is meaningful.
struct MidiTarget
{
    MidiTargetType type = MidiTargetType::none;
    std::string paramId;   // parameter targets: the parameter's serialized name
    std::int32_t pad = -1; // pad targets: 0-based pad index, not bounded here
    std::string actionId;  // action targets: one of kMidiActionIds

    static MidiTarget parameter(std::string id);
    static MidiTarget chordPad(std::int32_t index);
    static MidiTarget phrasePad(std::int32_t index);
    static MidiTarget action(std::string id);

    // The id text: the parameter name, "chordPad:<n>", "phrasePad:<n>", "action:<id>", or "" for none.
    std::string toId() const;

    // The target an id text names; a text that names nothing usable gives none.
    static MidiTarget fromId(const std::string& id);

    bool operator==(const MidiTarget& other) const = default;
};

} // namespace zavrin
