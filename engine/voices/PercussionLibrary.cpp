/*
 * Builds the list of percussion sounds from a fixed row table and the sample instruments, then
 * answers lookups, menu order, slot counts and playback ranges from it. The list is made once, on
 * first use, and the choice string, token lookup and menu layout share its indices. Sampled
 * entries point at their instrument, while synthesised ones carry a kind and a fixed length. The
 * decay window and corner range are plain calculations that do not touch the list.
 */
#include "engine/voices/PercussionLibrary.h"
#include "engine/voices/LibraryTokens.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zavrin
{

namespace
{

// Row order becomes library order, and so the order of the choice texts. A sampled row needs an
// instrument with the same token; brown_noise is such a row although it is grouped with the
// noises.
constexpr std::array<PercussionMenuRow, 16> kMenuOrder = {{
    {"none", static_cast<std::int32_t>(PercussionSynthKind::None), false},
    {"white_noise", static_cast<std::int32_t>(PercussionSynthKind::WhiteNoise), true},
    {"pink_noise", static_cast<std::int32_t>(PercussionSynthKind::PinkNoise), true},
    {"brown_noise", kSampledPercussion, true},
    {"click", static_cast<std::int32_t>(PercussionSynthKind::Click), false},
    {"guitar_1", kSampledPercussion, false},
    {"guitar_2", kSampledPercussion, false},
    {"bass_1", kSampledPercussion, false},
    {"bass_2", kSampledPercussion, false},
    {"cutting_board", kSampledPercussion, false},
    {"ep_attack", kSampledPercussion, false},
    {"pvc_pipe", kSampledPercussion, false},
    {"prepared_piano", kSampledPercussion, false},
    {"soda_bottle", kSampledPercussion, false},
    {"stone", kSampledPercussion, false},
    {"wood_click", kSampledPercussion, false},
}};

struct CornerRange
{
    std::string_view token;
    float low;
    float high;
};

// The corners sit where each recording has the body that a darker shelf should keep.
constexpr std::array<CornerRange, 14> kCornerRanges = {{
    {"bass_1", 100.0f, 300.0f},
    {"bass_2", 100.0f, 300.0f},
    {"pvc_pipe", 100.0f, 300.0f},
    {"brown_noise", 150.0f, 800.0f},
    {"cutting_board", 1000.0f, 2400.0f},
    {"ep_attack", 150.0f, 350.0f},
    {"guitar_1", 200.0f, 600.0f},
    {"guitar_2", 150.0f, 500.0f},
    {"pink_noise", 500.0f, 2000.0f},
    {"prepared_piano", 150.0f, 450.0f},
    {"soda_bottle", 1750.0f, 4500.0f},
    {"stone", 1300.0f, 3300.0f},
    {"wood_click", 2300.0f, 5900.0f},
    {"", 1000.0f, 3000.0f},
}};

// These names are joined with commas into the choice string, so a comma inside one would read as
// two choices.
const char* synthDisplayName(PercussionSynthKind kind) noexcept
{
    switch (kind)
    {
    case PercussionSynthKind::Click:
        return "Click";
    case PercussionSynthKind::WhiteNoise:
        return "White Noise";
    case PercussionSynthKind::PinkNoise:
        return "Pink Noise";
    default:
        return "None";
    }
}

float synthSoundSeconds(PercussionSynthKind kind) noexcept
{
    switch (kind)
    {
    case PercussionSynthKind::Click:
        return 0.06f;
    case PercussionSynthKind::WhiteNoise:
    case PercussionSynthKind::PinkNoise:
        return 0.15f;
    default:
        return 0.0f;
    }
}

} // namespace

// A sampled row without a matching instrument is dropped, which moves the later entries down by
// one index. Entries keep pointers into `instruments`, so that storage must outlive the library.
std::vector<PercussionLibraryEntry> buildPercussionLibrary(std::span<const PercussionMenuRow> rows,
                                                           std::span<const SampleInstrument> instruments)
{
    std::vector<PercussionLibraryEntry> library;
    library.reserve(rows.size());
    for (const PercussionMenuRow& row : rows)
    {
        PercussionLibraryEntry entry;
        entry.token = row.token;
        entry.noiseGroup = row.noiseGroup;
        if (row.kind == kSampledPercussion)
        {
            // Slots are counted in the order of `instruments`, not of the rows: with zone counts
            // 3, 2 and 4, the third instrument starts at slot 5. The match leaves the loop before
            // its own zones are added.
            int firstSlot = 0;
            const SampleInstrument* found = nullptr;
            for (const SampleInstrument& instrument : instruments)
            {
                if (entry.token == instrument.token)
                {
                    found = &instrument;
                    break;
                }
                firstSlot += instrument.zoneCount;
            }
            if (found == nullptr)
                continue;
            entry.displayName = found->displayName;
            entry.sampled = true;
            entry.soundSeconds = found->longestZoneSeconds;
            entry.firstSampleSlot = firstSlot;
            entry.instrument = found;
        }
        else
        {
            // The range is tested before the cast, so an unknown kind becomes a silent "None"
            // entry of length 0 but keeps its row's index.
            const bool known =
                row.kind >= 0 && row.kind <= static_cast<std::int32_t>(PercussionSynthKind::PinkNoise);
            entry.synthKind = known ? static_cast<PercussionSynthKind>(row.kind) : PercussionSynthKind::None;
            entry.displayName = synthDisplayName(entry.synthKind);
            entry.soundSeconds = synthSoundSeconds(entry.synthKind);
        }
        library.push_back(std::move(entry));
    }
    return library;
}

// Gives library indices in menu order: "none", the noises, a divider if there are noises, then the
// rest in library order. The extra reserved place is for the divider.
std::vector<int> buildPercussionMenuLayout(const std::vector<PercussionLibraryEntry>& library)
{
    std::vector<int> layout;
    layout.reserve(library.size() + 1);
    const int none = libraryIndexForToken(library, "none");
    if (none >= 0)
        layout.push_back(none);
    bool anyNoise = false;
    for (std::size_t i = 0; i < library.size(); ++i)
    {
        if (library[i].noiseGroup)
        {
            layout.push_back(static_cast<int>(i));
            anyNoise = true;
        }
    }
    if (anyNoise)
        layout.push_back(kPercussionMenuDivider);
    for (std::size_t i = 0; i < library.size(); ++i)
    {
        if (!library[i].noiseGroup && static_cast<int>(i) != none)
            layout.push_back(static_cast<int>(i));
    }
    return layout;
}

const std::vector<PercussionLibraryEntry>& percussionLibrary()
{
    // The first call builds and allocates; later calls return the same object, so references and
    // indices taken from it stay valid.
    static const std::vector<PercussionLibraryEntry> library =
        buildPercussionLibrary(kMenuOrder, percussionSampleInstruments());
    return library;
}

const std::string& percussionChoicesString()
{
    static const std::string choices = joinLibraryDisplayNames(percussionLibrary());
    return choices;
}

int percussionIndexForToken(std::string_view token)
{
    return libraryIndexForToken(percussionLibrary(), token);
}

std::vector<int> percussionMenuLayout()
{
    return buildPercussionMenuLayout(percussionLibrary());
}

int percussionSampleSlotCount()
{
    return librarySampleSlotCount(percussionLibrary());
}

// An entry without an instrument gives -1 and an offset of 0, so the caller must test the result
// before using it as a zone.
int percussionZoneForNote(const PercussionLibraryEntry& entry, float note, float& semitoneOffset) noexcept
{
    semitoneOffset = 0.0f;
    if (entry.instrument == nullptr)
        return -1;
    return nearestZoneForNote(*entry.instrument, note, semitoneOffset);
}

// Below a decay of 0.15 the first position slides from 0 to the transient's end, with the second
// one fade later; above it the first stays put and the second moves towards the end of the
// recording. At 48000 Hz, length 48000 and transient end 2400, the fade is 1440: decay 0.075 gives
// {1200, 2640} and 0.575 gives about {2400, 25920}.
PercussionDecayWindow percussionDecayWindow(int transientEnd, int length, float decay,
                                            float sourceRate) noexcept
{
    const int fade = std::max(1, static_cast<int>(std::lround(sourceRate * 0.03f)));
    // Also catches a length of 0, and keeps the upper limit of the clamp below above 0.
    if (fade >= length)
        return {0, length};
    const float d = std::clamp(decay, 0.0f, 1.0f);
    // Leaves room for a whole fade after the transient, so the second position stays within the
    // recording.
    const int t = std::clamp(transientEnd, 0, length - fade);
    if (d >= 0.15f)
    {
        const float stretch = static_cast<float>(length - fade - t) * (d - 0.15f) / 0.85f;
        return {t, fade + t + static_cast<int>(std::trunc(stretch))};
    }
    const int start = static_cast<int>(std::lround(static_cast<float>(t) * d / 0.15f));
    return {start, start + fade};
}

std::pair<float, float> percussionVintageCornerRange(std::string_view token) noexcept
{
    for (const CornerRange& range : kCornerRanges)
    {
        // The row with the empty token matches whatever reaches it, so it must stay last. "click"
        // and "white_noise" have no row of their own and get its 1000 to 3000.
        if (range.token == token || range.token.empty())
            return {range.low, range.high};
    }
    return {1000.0f, 3000.0f};
}

} // namespace zavrin
