#pragma once

// The plug-in state: the engine's performance state with the loaded documents' ids and a few panel
// selections, as the UTF-8 JSON text a host (or the standalone window) keeps for the instrument.
// States from every older writer are read and brought up to date by an upgrade ladder; a state from
// a newer writer is refused whole.

#include "engine/engine/EngineSnapshot.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zavrin
{

inline constexpr std::int32_t kPluginStateSchemaVersion = 32;
inline constexpr const char* kPluginStateWriterVersion = "0.8.0";
inline constexpr const char* kPluginStateProductId = "zavrin";
// States of this version or older carried the MIDI bindings, the input channel and tempo sync.
inline constexpr std::int32_t kPluginStateLastLegacyMidiVersion = 8;

// A snapshot as a state read starts from: the current schema version, the product id, default banks
// and nothing else.
EngineSnapshot defaultPluginStateSnapshot();

// Reads a state text. A text that is too large or too deeply nested, is not a JSON object, has a
// "schemaVersion" that is not a number in range or above the current version, a product or writer
// that is not a string, or a legacy binding that is not an object of correctly typed keys is refused:
// false, and `snapshot` is left exactly as it was. Otherwise `snapshot` is replaced by what was read,
// upgraded, and true is returned; its `schemaVersion` keeps the version read (32 when absent).
bool fromJsonString(std::string_view text, EngineSnapshot& snapshot) noexcept;

// The state text: sixteen members in byte order of their names, indent 2, LF line ends, no final line
// end. The schema version, product and writer are always the current ones; global-scope parameters
// are left out, names the registry does not know are kept. The indent is accepted for the callers'
// sake; the text is always indented by 2.
std::string toJsonString(const EngineSnapshot& snapshot, int indent = 2);

// Runs every upgrade step a state of `storedVersion` needs, in the order the changes were made.
void upgradePluginState(std::int64_t storedVersion, EngineSnapshot& snapshot);

} // namespace zavrin
