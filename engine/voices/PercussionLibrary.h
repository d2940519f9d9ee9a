#pragma once

// The percussion menu: none, three synthesised noises and the sampled percussion instruments. The
// percSound parameter holds an entry's index; presets keep its token. Also the decay window that
// the Percussion Decay control shapes and the corner ranges of the vintage shelf. The library is
// built once on first use and never changes, so it may be read from any thread afterwards.

#include "engine/voices/SampleBank.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zavrin
{

enum class PercussionSynthKind : std::int32_t
{
    None = 0,
    Click = 1,
    WhiteNoise = 2,
    PinkNoise = 3,
};

struct PercussionLibraryEntry
{
    std::string token;
    std::string displayName;
    bool sampled = false;
    PercussionSynthKind synthKind = PercussionSynthKind::None; // None for sampled entries
    float soundSeconds = 0.0f;                                 // nominal length of the sound
    std::int32_t firstSampleSlot = -1; // first take's slot in the percussion bank; -1 if synthesised
    const SampleInstrument* instrument = nullptr;
    bool marked = false;
    bool noiseGroup = false; // listed with the noises at the top of the menu
};

// One row of the table the library is built from: a synthesised kind, or kSampledPercussion for
// a recording whose name and instrument come from the instrument with the same token.
struct PercussionMenuRow
{
    const char* token;
    std::int32_t kind;
    bool noiseGroup;
};

inline constexpr std::int32_t kSampledPercussion = -1;

// Stands for a separator in the menu layout.
inline constexpr int kPercussionMenuDivider = -1;

// The span of a hit, in source samples, over which the decay fade runs.
struct PercussionDecayWindow
{
    std::int32_t fadeStart = 0;
    std::int32_t fadeEnd = 0;
};

// The per-hit vintage variation handed to a one-shot's trigger.
struct PercussionVariation
{
    float cents = 0.0f;
    float shelfDb = 0.0f;
    float cornerHz = 4000.0f;
};

// Builds a library from menu rows; a sampled row whose token names no instrument is left out. The
// first slots follow the instruments' own order, each the sum of the take counts before it.
std::vector<PercussionLibraryEntry> buildPercussionLibrary(std::span<const PercussionMenuRow> rows,
                                                           std::span<const SampleInstrument> instruments);

// The synth page's menu of a library: "none", the noise group, a divider (only after at least one
// noise), then every other entry in library order.
std::vector<int> buildPercussionMenuLayout(const std::vector<PercussionLibraryEntry>& library);

const std::vector<PercussionLibraryEntry>& percussionLibrary();

// The display names in library order joined by ",": the host's choice texts of percSound.
const std::string& percussionChoicesString();

// Exact, case-sensitive token lookup; -1 when no entry has the token.
int percussionIndexForToken(std::string_view token);

std::vector<int> percussionMenuLayout();

// Slots the percussion sample bank needs: every take of the sampled entries.
int percussionSampleSlotCount();

// The zone of an entry's instrument for a note (always the first take of an unpitched instrument;
// the caller chooses takes). -1, with a zero offset, when the entry has no instrument.
int percussionZoneForNote(const PercussionLibraryEntry& entry, float note, float& semitoneOffset) noexcept;

// Where the decay fade runs in a hit of `length` source samples at `sourceRate`: below decay 0.15 a
// 30 ms fade that starts between the beginning (0) and the transient end (0.15); above it a fade
// from the transient end that stretches to the end of the sound at decay 1.
PercussionDecayWindow percussionDecayWindow(int transientEnd, int length, float decay,
                                            float sourceRate) noexcept;

// The fade's gain at a position: 1 up to the fade start, a normalised exponential down to 0 at the
// fade end. Inline because a sounding hit asks for it every sample.
inline float percussionDecayGain(int position, PercussionDecayWindow window) noexcept
{
    if (position <= window.fadeStart)
        return 1.0f;
    if (position >= window.fadeEnd)
        return 0.0f;
    const float u = static_cast<float>(position - window.fadeStart) /
                    static_cast<float>(window.fadeEnd - window.fadeStart);
    // exp(-2.5 u) rescaled to run from exactly 1 to 0 (0.082085 is e^-2.5).
    return (std::exp(-2.5f * u) - 0.082085f) / 0.917915f;
}

// The range (low, high) in Hz in which a sound's vintage shelf corner is drawn.
std::pair<float, float> percussionVintageCornerRange(std::string_view token) noexcept;

} // namespace zavrin
