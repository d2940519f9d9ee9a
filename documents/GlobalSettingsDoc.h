#pragma once

// The per-user settings every running instance shares: chord size, MIDI input channel and switched-off
// inputs, the controller bindings and the profile last applied, host-sync switches, hold latches, the
// synth-page mode, window and keyboard layout, which first-run and help pages were shown, which
// confirmations are still wanted, and the values of the global-scope parameters.
//
// The reader follows fixed per-key rules: seven keys are required (missing or mistyped makes the
// document unreadable), most others optional with a reading default, and `polyphony` and
// `metronomeEnabled` tolerant (any unusable value falls back). Binding records inside are lenient
// about their source and target and strict about the rest.

#include "documents/BindingDocs.h"
#include "documents/ParamMap.h"
#include "engine/core/PolyphonyCount.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zavrin
{

inline constexpr std::int32_t kGlobalSettingsSchemaVersion = 19;
// Documents of this version or older predate following the host's transport; loading turns it on.
inline constexpr std::int32_t kGlobalSettingsLastUnupgradedVersion = 14;

// The words a binding record stores; the MIDI layer converts them to and from its enumerations.
// "pad" is the older behaviour word of a note binding and reads as trigger there.
namespace bindingWords
{
inline constexpr std::string_view absolute = "absolute";
inline constexpr std::string_view trigger = "trigger";
inline constexpr std::string_view toggle = "toggle";
inline constexpr std::string_view gate = "gate";
inline constexpr std::string_view pad = "pad";
inline constexpr std::string_view centered = "centered";
inline constexpr std::string_view unipolarModWheel = "unipolarModWheel";
inline constexpr std::string_view surfaceControl = "surfaceControl";
inline constexpr std::string_view legacyKeyboard = "legacyKeyboard";
inline constexpr std::string_view bind = "bind";
inline constexpr std::string_view consume = "consume";
} // namespace bindingWords

struct GlobalSettingsDoc
{
    std::int32_t schemaVersion = kGlobalSettingsSchemaVersion;
    std::string productId = "zavrin";
    std::string writerVersion; // the program version that wrote it
    ParamMap params;           // global-scope parameter values by serialized name
    bool tempoSyncEnabled = false;
    bool hostTransportEnabled = true;
    std::int32_t midiInputChannel = 0; // 0 all channels, 1 to 16 one channel; checked when applied
    std::vector<MidiCcBindingDoc> midiCcMap;
    std::vector<MidiNoteBindingDoc> midiNoteMap;
    std::string lastAppliedControllerId; // empty: no profile applied
    std::int32_t lastAppliedControllerRevision = 0;
    bool showUnsavedChangesPrompts = true;
    bool simplifiedSynthMode = false;
    bool showModAmountsInMatrix = true;
    bool gridLayout = false;    // which computer-keyboard pad layout; stored as 0 or 1
    std::uint8_t uiScale = 0;   // index of the window scale, 0 to 7
    bool hasCompletedOrientation = false;
    bool usesMidiController = false;
    bool controllerQuestionAnswered = false;
    bool hasSeenChordBankOrientation = false;
    bool hasSeenPhraseBankOrientation = false;
    bool chordHoldLatch = false;
    bool phraseHoldLatch = false;
    std::vector<std::string> disabledMidiInputs;
    bool showModMatrixClearAllPrompts = true;
    bool showControllerMappingApplyPrompts = true;
    PolyphonyCount polyphony = 6; // 4, 5 or 6 after reading
    bool metronomeEnabled = false;

    // Every member but the schema version, which says how a file was written, not what it holds.
    bool operator==(const GlobalSettingsDoc& other) const;
};

// The default document with `params` holding the default of every global-scope parameter, in
// registry order. What the program runs on when no readable settings file exists.
GlobalSettingsDoc blankGlobalSettingsDoc();

// The JSON objects: every key always written, in the library's byte order. `from_json` throws the
// JSON library's error for a missing required key or a mistyped value; the binding readers are also
// used for the binding arrays older plug-in states carry.
void to_json(nlohmann::json& json, const GlobalSettingsDoc& doc);
void from_json(const nlohmann::json& json, GlobalSettingsDoc& doc);
void to_json(nlohmann::json& json, const MidiCcBindingDoc& binding);
void from_json(const nlohmann::json& json, MidiCcBindingDoc& binding);
void to_json(nlohmann::json& json, const MidiNoteBindingDoc& binding);
void from_json(const nlohmann::json& json, MidiNoteBindingDoc& binding);

// The text form: sorted keys, indent 2, LF line ends, no final line end (the settings file turns
// every LF into CR LF). The indent argument is accepted for the callers' sake and ignored.
std::string toJsonString(const GlobalSettingsDoc& doc, int indent = 2);

// Parses and converts `text`; on success replaces `doc` and returns true, on any failure returns
// false and leaves `doc` exactly as it was.
bool fromJsonString(std::string_view text, GlobalSettingsDoc& doc) noexcept;

// The three-way merge of a save: starting from `theirs` (the copy on disk), every setting on which
// `mine` differs from `base` takes mine's value; parameters are decided one name at a time, binding
// lists and `disabledMidiInputs` as whole values. The schema version, product and writer always come
// from mine. The result is read back through the reading rules.
GlobalSettingsDoc mergeGlobalSettings(const GlobalSettingsDoc& base, const GlobalSettingsDoc& mine,
                                      const GlobalSettingsDoc& theirs);

// The same merge on the JSON forms: `theirs` is changed in place. Keys only `theirs` holds are left
// as they are, so a caller can keep what a newer program wrote.
void mergeGlobalSettingsJson(const nlohmann::json& base, const nlohmann::json& mine, nlohmann::json& theirs);

// The names of the keys a settings document consists of, in written (byte) order.
const std::vector<std::string>& globalSettingsKeys();

} // namespace zavrin
