#pragma once

// The source menus of the two synth voices: four basic oscillators, then voice 1's single-cycle
// wavetables or voice 2's multisampled instruments. Parameters hold an entry's index; presets keep
// its token, which survives any change of order. Everything here is built once on first use and
// never changes, so it may be read from any thread afterwards.

#include "engine/voices/SampleBank.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zavrin
{

enum class VoiceSourceKind : std::int32_t
{
    Oscillator = 0,
    Wavetable = 1,
    Sampled = 2,
};

struct VoiceLibraryEntry
{
    std::string token;
    std::string displayName;
    VoiceSourceKind kind = VoiceSourceKind::Oscillator;
    std::string assetName;             // a wavetable's embedded table; empty otherwise
    float gainTrim = 1.0f;             // a wavetable's install gain; 1 otherwise
    std::int32_t firstSampleSlot = -1; // a sampled instrument's first slot in the voice's bank
    const SampleInstrument* instrument = nullptr;
    bool marked = false; // the token stood in the builder's list of marked tokens
};

// The synth page's voice 1 menu: the basic shapes in pairs with their two-octave tables, then the
// rest alphabetically.
struct VoiceMenuOrder
{
    std::vector<int> basicIndices;
    std::vector<int> otherIndices;
};

// The embedded wavetables of each voice, in library order (voice 2 has none), and the gain each of
// voice 1's tables is installed with to bring them to one loudness.
std::span<const char* const> voice1AssetNames() noexcept;
std::span<const char* const> voice2AssetNames() noexcept;
std::span<const float> voice1WavetableTrims() noexcept;

// The menu label of a wavetable: a fixed label for the pulse and two-octave tables, otherwise the
// text after the second underscore with underscores as spaces ("VS_035_WmBell" -> "WmBell").
std::string wavetableDisplayName(std::string_view assetName);

// The builder behind both libraries: the four oscillators, a wavetable per asset name (trim i, or
// 1 past the end of the trims), then a sampled entry per instrument with running first slots.
std::vector<VoiceLibraryEntry> buildVoiceLibrary(std::span<const char* const> assetNames,
                                                 std::span<const SampleInstrument> instruments,
                                                 std::span<const float> trims,
                                                 std::span<const std::string_view> markedTokens);

// Index of the first sampled entry: the library size when there is none.
int multisampleBase(const std::vector<VoiceLibraryEntry>& library) noexcept;

// The voice 1 menu order of a library: the entries of kBasicTokens that it has, then every other
// entry sorted by display name without regard to ASCII case.
VoiceMenuOrder buildVoiceMenuOrder(const std::vector<VoiceLibraryEntry>& library);

const std::vector<VoiceLibraryEntry>& voice1Library();
const std::vector<VoiceLibraryEntry>& voice2Library();

// Exact, case-sensitive token lookups; -1 when no entry has the token.
int voice1IndexForToken(std::string_view token);
int voice2IndexForToken(std::string_view token);

int voice1MultisampleBase();
int voice2MultisampleBase();

// Slots the voice's sample bank needs: every zone of its sampled instruments.
int voice1SampleSlotCount();
int voice2SampleSlotCount();

// The display names in library order joined by ",": the host's choice texts of the shape parameters.
const std::string& voice1ChoicesString();
const std::string& voice2ChoicesString();

const VoiceMenuOrder& voice1MenuOrder();

} // namespace zavrin
