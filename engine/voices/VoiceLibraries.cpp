/*
 * Turns fixed tables of names and gains, together with the sample instruments, into each voice's
 * list of selectable sources, then derives menu orders, lookups and choice texts from that list. A
 * list is laid out as oscillators, wavetables, sampled instruments, and an entry's position is the
 * index used by the lookups and the menu order. The per-voice accessors hold their results in
 * function-local statics, so a derived result builds the library it needs on the way. The builders
 * themselves keep no state and work on whatever they are passed.
 */
#include "engine/voices/VoiceLibraries.h"
#include "engine/voices/LibraryTokens.h"

#include <algorithm>
#include <array>

namespace zavrin
{

namespace
{

// Position matters twice: it selects the trim in kVoice1WavetableTrim, and four plus the position
// is the library index. "VS_046_Pulse_2" at position 3 takes trim 3.65648 and index 7, so an
// insertion in the middle shifts every later index.
constexpr std::array<const char*, 24> kVoice1AssetNames = {
    "VS_035_WmBell",   "VS_042_FmtAhh",      "VS_043_TriPlus",    "VS_046_Pulse_2",       "VS_048_Ohhh",
    "VS_050_Feedback", "VS_052_EPiano",      "VS_055_WmReed",     "VS_061_Tine1",         "VS_071_AhhFem",
    "VS_072_AhhhHom",  "VS_082_Oboe",        "VS_088_Pinch",      "VS_089_BelHrm",        "VS_090_BellVox",
    "VS_092_HiReed",   "VS_093_BelReed",     "VS_097_MedPure",    "VS_104_VoxPunch",      "VS_117_Sine_2Oct",
    "VS_120_Saw_2Oct", "VS_123_Square_2Oct", "VS_129_Pulse_2Oct", "VS_130_Triangle_2Oct",
};

// Paired with kVoice1AssetNames by position only. The size is fixed at 24, so a forgotten value
// would leave a 0 at the end, not fall back to the builder's 1.
constexpr std::array<float, 24> kVoice1WavetableTrim = {
    1.95837f, 1.78953f, 2.3011f,  3.65648f, 2.44611f, 1.68805f, 4.11269f, 2.48522f,
    4.09273f, 2.42653f, 2.00359f, 2.26641f, 3.25933f, 2.09601f, 2.53423f, 3.31282f,
    3.17183f, 1.94205f, 3.20879f, 2.10944f, 2.44717f, 2.07525f, 2.47739f, 1.97023f,
};

// Each basic shape next to its two-octave table, pulse first.
constexpr std::array<std::string_view, 10> kBasicTokens = {
    "vs_046_pulse_2", "vs_129_pulse_2oct",  "sine",     "vs_117_sine_2oct",     "saw", "vs_120_saw_2oct",
    "square",         "vs_123_square_2oct", "triangle", "vs_130_triangle_2oct",
};

struct FixedLabel
{
    // Compared exactly, so it keeps the capitals of the asset name, unlike the lower-case
    // kBasicTokens.
    std::string_view assetName;
    const char* label;
};

// Tables whose names the general rule would not turn into a good label.
constexpr std::array<FixedLabel, 6> kFixedLabels = {{
    {"VS_046_Pulse_2", "Pulse"},
    {"VS_117_Sine_2Oct", "Sine 2 Oct"},
    {"VS_120_Saw_2Oct", "Saw 2 Oct"},
    {"VS_123_Square_2Oct", "Square 2 Oct"},
    {"VS_129_Pulse_2Oct", "Pulse 2 Oct"},
    {"VS_130_Triangle_2Oct", "Triangle 2 Oct"},
}};

// Changes A to Z only and ignores the locale, so tokens come out the same on every machine and the
// bytes of non-ASCII UTF-8 characters pass through untouched.
char asciiLower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string asciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = asciiLower(c);
    return lower;
}

} // namespace

std::span<const char* const> voice1AssetNames() noexcept
{
    return kVoice1AssetNames;
}

std::span<const char* const> voice2AssetNames() noexcept
{
    return {};
}

std::span<const float> voice1WavetableTrims() noexcept
{
    return kVoice1WavetableTrim;
}

std::string wavetableDisplayName(std::string_view assetName)
{
    for (const auto& fixed : kFixedLabels)
    {
        if (fixed.assetName == assetName)
            return fixed.label;
    }
    // With fewer than two underscores the whole name stays: "Sine_1" would become "Sine 1".
    std::string_view rest = assetName;
    const std::size_t first = assetName.find('_');
    const std::size_t second = first == std::string_view::npos ? first : assetName.find('_', first + 1);
    if (second != std::string_view::npos)
        rest = assetName.substr(second + 1);
    std::string label(rest);
    std::replace(label.begin(), label.end(), '_', ' ');
    return label;
}

std::vector<VoiceLibraryEntry> buildVoiceLibrary(std::span<const char* const> assetNames,
                                                 std::span<const SampleInstrument> instruments,
                                                 std::span<const float> trims,
                                                 std::span<const std::string_view> markedTokens)
{
    std::vector<VoiceLibraryEntry> library;
    library.reserve(4 + assetNames.size() + instruments.size());
    // The index of each oscillator is the voice's oscillator shape.
    for (const char* name : {"Saw", "Square", "Triangle", "Sine"})
    {
        // The defaults already describe an oscillator: no asset, trim 1, slot -1 and no
        // instrument.
        VoiceLibraryEntry entry;
        entry.token = asciiLower(name);
        entry.displayName = name;
        library.push_back(std::move(entry));
    }
    for (std::size_t i = 0; i < assetNames.size(); ++i)
    {
        VoiceLibraryEntry entry;
        entry.token = asciiLower(assetNames[i]);
        entry.displayName = wavetableDisplayName(assetNames[i]);
        entry.kind = VoiceSourceKind::Wavetable;
        entry.assetName = assetNames[i];
        entry.gainTrim = i < trims.size() ? trims[i] : 1.0f;
        library.push_back(std::move(entry));
    }
    // Running total of zones: instruments with 3 and 5 zones start at slots 0 and 3, and a third
    // would start at 8.
    int firstSlot = 0;
    for (const SampleInstrument& instrument : instruments)
    {
        VoiceLibraryEntry entry;
        entry.token = instrument.token;
        entry.displayName = instrument.displayName;
        entry.kind = VoiceSourceKind::Sampled;
        entry.firstSampleSlot = firstSlot;
        // Points into the caller's array, which must therefore outlive the library.
        entry.instrument = &instrument;
        library.push_back(std::move(entry));
        firstSlot += instrument.zoneCount;
    }
    // Runs once all three groups are in, so an entry of any kind can be marked. The match is
    // exact.
    for (auto& entry : library)
        entry.marked = std::find(markedTokens.begin(), markedTokens.end(), entry.token) != markedTokens.end();
    return library;
}

// Relies on the builder putting sampled entries last, so everything from this index on is sampled.
// Voice 1 gets 4 + 24 = 28, voice 2 gets 4.
int multisampleBase(const std::vector<VoiceLibraryEntry>& library) noexcept
{
    for (std::size_t i = 0; i < library.size(); ++i)
    {
        if (library[i].kind == VoiceSourceKind::Sampled)
            return static_cast<int>(i);
    }
    return static_cast<int>(library.size());
}

VoiceMenuOrder buildVoiceMenuOrder(const std::vector<VoiceLibraryEntry>& library)
{
    VoiceMenuOrder order;
    std::vector<bool> used(library.size(), false);
    for (std::string_view token : kBasicTokens)
    {
        const int index = libraryIndexForToken(library, token);
        // A library without this token, such as one with no wavetables, just skips it.
        if (index < 0)
            continue;
        order.basicIndices.push_back(index);
        // Keeps the entry out of the second list, so none is offered twice.
        used[static_cast<std::size_t>(index)] = true;
    }
    for (std::size_t i = 0; i < library.size(); ++i)
    {
        if (!used[i])
            order.otherIndices.push_back(static_cast<int>(i));
    }
    // Covers the whole library, not just the remaining entries, because the sort looks keys up by
    // library index. Equal names keep their library order.
    std::vector<std::string> keys;
    keys.reserve(library.size());
    for (const auto& entry : library)
        keys.push_back(asciiLower(entry.displayName));
    // std::string compares bytes, and a prefix sorts before the longer name.
    std::stable_sort(order.otherIndices.begin(), order.otherIndices.end(),
                     [&keys](int a, int b)
                     { return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)]; });
    return order;
}

const std::vector<VoiceLibraryEntry>& voice1Library()
{
    // Initialisation of a local static is thread-safe: the first call builds and allocates while
    // concurrent callers wait, and later calls only return the reference.
    static const std::vector<VoiceLibraryEntry> library =
        buildVoiceLibrary(voice1AssetNames(), voice1SampleInstruments(), voice1WavetableTrims(), {});
    return library;
}

const std::vector<VoiceLibraryEntry>& voice2Library()
{
    static const std::vector<VoiceLibraryEntry> library =
        buildVoiceLibrary(voice2AssetNames(), voice2SampleInstruments(), {}, {});
    return library;
}

int voice1IndexForToken(std::string_view token)
{
    return libraryIndexForToken(voice1Library(), token);
}

int voice2IndexForToken(std::string_view token)
{
    return libraryIndexForToken(voice2Library(), token);
}

int voice1MultisampleBase()
{
    return multisampleBase(voice1Library());
}

int voice2MultisampleBase()
{
    return multisampleBase(voice2Library());
}

int voice1SampleSlotCount()
{
    return librarySampleSlotCount(voice1Library());
}

int voice2SampleSlotCount()
{
    return librarySampleSlotCount(voice2Library());
}

const std::string& voice1ChoicesString()
{
    static const std::string choices = joinLibraryDisplayNames(voice1Library());
    return choices;
}

const std::string& voice2ChoicesString()
{
    static const std::string choices = joinLibraryDisplayNames(voice2Library());
    return choices;
}

const VoiceMenuOrder& voice1MenuOrder()
{
    // The stored indices stay valid because the library they refer to is never modified.
    static const VoiceMenuOrder order = buildVoiceMenuOrder(voice1Library());
    return order;
}

} // namespace zavrin
