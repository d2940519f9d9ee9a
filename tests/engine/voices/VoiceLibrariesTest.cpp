/*
 * Pins down the two voice libraries, the ordered tables in which a shape index selects an
 * oscillator, a wavetable or a sampled instrument. Index order ties the parts together: four
 * oscillators come first, then wavetables, then sampled instruments, and the token lookup, choice
 * strings, parameter ranges and menu orders all refer to those positions. Tests on the built-in
 * libraries check fixed indices, gains and sample slots, so a new or moved entry shows here. Tests
 * on small libraries from buildVoiceLibrary reach cases such as missing trims, sort ties and
 * marked tokens.
 */
#include "engine/voices/VoiceLibraries.h"

#include "engine/core/ParamRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zavrin;

namespace
{

// Splits at commas without trimming or dropping anything, so n commas give n + 1 items and an
// empty text gives one empty item. Counting the items therefore counts the choices, provided that
// no display name holds a comma.
std::vector<std::string> splitChoices(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t comma = text.find(',', start);
        // After the last comma the find result is npos. The oversized count then makes substr take
        // everything that is left.
        items.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

} // namespace

TEST(VoiceLibrary, Voice1IsFourOscillatorsThenTheTwentyFourWavetablesWithTheirTrims)
{
    const auto& library = voice1Library();
    ASSERT_EQ(library.size(), 28u);

    struct Case
    {
        int index;
        const char* token;
        const char* displayName;
        VoiceSourceKind kind;
        const char* assetName;
        float gainTrim;
    };
    // Tokens are the asset names in lower case, while display names drop the numbered prefix. The
    // trims are compared exactly, as they should pass through the builder without arithmetic.
    const Case cases[] = {
        {0, "saw", "Saw", VoiceSourceKind::Oscillator, "", 1.0f},
        {1, "square", "Square", VoiceSourceKind::Oscillator, "", 1.0f},
        {2, "triangle", "Triangle", VoiceSourceKind::Oscillator, "", 1.0f},
        {3, "sine", "Sine", VoiceSourceKind::Oscillator, "", 1.0f},
        {4, "vs_035_wmbell", "WmBell", VoiceSourceKind::Wavetable, "VS_035_WmBell", 1.95837f},
        {7, "vs_046_pulse_2", "Pulse", VoiceSourceKind::Wavetable, "VS_046_Pulse_2", 3.65648f},
        {10, "vs_052_epiano", "EPiano", VoiceSourceKind::Wavetable, "VS_052_EPiano", 4.11269f},
        {12, "vs_061_tine1", "Tine1", VoiceSourceKind::Wavetable, "VS_061_Tine1", 4.09273f},
        {14, "vs_072_ahhhhom", "AhhhHom", VoiceSourceKind::Wavetable, "VS_072_AhhhHom", 2.00359f},
        {22, "vs_104_voxpunch", "VoxPunch", VoiceSourceKind::Wavetable, "VS_104_VoxPunch", 3.20879f},
        {23, "vs_117_sine_2oct", "Sine 2 Oct", VoiceSourceKind::Wavetable, "VS_117_Sine_2Oct", 2.10944f},
        {26, "vs_129_pulse_2oct", "Pulse 2 Oct", VoiceSourceKind::Wavetable, "VS_129_Pulse_2Oct", 2.47739f},
        {27, "vs_130_triangle_2oct", "Triangle 2 Oct", VoiceSourceKind::Wavetable, "VS_130_Triangle_2Oct",
         1.97023f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        const VoiceLibraryEntry& entry = library[static_cast<std::size_t>(c.index)];
        EXPECT_EQ(entry.token, c.token);
        EXPECT_EQ(entry.displayName, c.displayName);
        EXPECT_EQ(entry.kind, c.kind);
        EXPECT_EQ(entry.assetName, c.assetName);
        EXPECT_EQ(entry.gainTrim, c.gainTrim);
    }
    for (std::size_t i = 0; i < library.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(library[i].kind, i < 4 ? VoiceSourceKind::Oscillator : VoiceSourceKind::Wavetable);
        // Entries that are not sampled carry slot -1 and no instrument, so neither field can be
        // mistaken for a real recording.
        EXPECT_EQ(library[i].firstSampleSlot, -1);
        EXPECT_EQ(library[i].instrument, nullptr);
        EXPECT_FALSE(library[i].marked);
        if (i >= 4)
        {
            EXPECT_EQ(library[i].assetName, voice1AssetNames()[i - 4]);
        }
    }
    // With no sampled entries the base is one past the last index, 28, so every index of this
    // library lies below it.
    EXPECT_EQ(voice1MultisampleBase(), 28);
    EXPECT_EQ(voice1SampleSlotCount(), 0);
}

TEST(VoiceLibrary, Voice2IsFourOscillatorsThenTheSampledInstrumentsOnConsecutiveSlots)
{
    const auto& library = voice2Library();
    const auto instruments = voice2SampleInstruments();
    ASSERT_EQ(library.size(), 26u);
    EXPECT_TRUE(voice2AssetNames().empty());
    EXPECT_EQ(library[3].token, "sine");

    // Slots are handed out without gaps: each instrument starts where the zones of the one before
    // it end.
    int nextSlot = 0;
    for (std::size_t i = 4; i < library.size(); ++i)
    {
        const VoiceLibraryEntry& entry = library[i];
        const SampleInstrument& instrument = instruments[i - 4];
        SCOPED_TRACE(instrument.token);
        EXPECT_EQ(entry.kind, VoiceSourceKind::Sampled);
        // The entry has to point at the instrument in the shared table itself, and equal contents
        // at another address would not do.
        EXPECT_EQ(entry.instrument, &instrument);
        EXPECT_EQ(entry.token, instrument.token);
        EXPECT_EQ(entry.displayName, instrument.displayName);
        EXPECT_EQ(entry.gainTrim, 1.0f);
        EXPECT_TRUE(entry.assetName.empty());
        EXPECT_EQ(entry.firstSampleSlot, nextSlot);
        nextSlot += instrument.zoneCount;
    }
    // These fixed starts give the zone counts away: 27 zones for the first instrument, 55 - 27 =
    // 28 for the second and 8 for the third. The last starts at 723 and fills 44 slots up to 767.
    EXPECT_EQ(library[5].firstSampleSlot, 27);
    EXPECT_EQ(library[6].firstSampleSlot, 55);
    EXPECT_EQ(library[7].firstSampleSlot, 63);
    EXPECT_EQ(library[25].firstSampleSlot, 723);
    EXPECT_EQ(voice2SampleSlotCount(), 767);
    EXPECT_EQ(voice2MultisampleBase(), 4);
}

TEST(VoiceLibrary, TokensAreFoundExactly)
{
    struct Case
    {
        int voice;
        const char* token;
        int index;
    };
    // The misses cover wrong case, an empty token, a shortened token, a trailing space and tokens
    // that belong to the other library. Each must give -1 and not the nearest entry.
    const Case cases[] = {
        {1, "saw", 0},
        {1, "vs_046_pulse_2", 7},
        {1, "vs_130_triangle_2oct", 27},
        {1, "Saw", -1},
        {1, "", -1},
        {1, "VS_046_Pulse_2", -1}, // the asset name is not the token
        {1, "vs_046_pulse", -1},
        {1, "electric_celeste", -1},
        {2, "sine", 3},
        {2, "electric_celeste", 4},
        {2, "wurlitzer_200a", 25},
        {2, "vs_035_wmbell", -1},
        {2, "wurlitzer_200a ", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.token) + " in voice " + std::to_string(c.voice));
        EXPECT_EQ(c.voice == 1 ? voice1IndexForToken(c.token) : voice2IndexForToken(c.token), c.index);
    }
}

TEST(VoiceLibrary, ChoicesNameEveryEntryInLibraryOrder)
{
    const std::vector<std::string> voice1 = splitChoices(voice1ChoicesString());
    const std::vector<std::string> voice2 = splitChoices(voice2ChoicesString());
    ASSERT_EQ(voice1.size(), 28u);
    ASSERT_EQ(voice2.size(), 26u);
    for (std::size_t i = 0; i < voice1.size(); ++i)
        EXPECT_EQ(voice1[i], voice1Library()[i].displayName);
    for (std::size_t i = 0; i < voice2.size(); ++i)
        EXPECT_EQ(voice2[i], voice2Library()[i].displayName);
    // rfind with position 0 can match at the very start only, so this is a prefix test.
    EXPECT_EQ(voice1ChoicesString().rfind("Saw,Square,Triangle,Sine,WmBell,", 0), 0u);
    EXPECT_EQ(voice2ChoicesString().rfind("Saw,Square,Triangle,Sine,Electric Celeste,", 0), 0u);
    EXPECT_EQ(voice2.back(), "Wurlitzer 200A");
}

TEST(VoiceLibrary, ShapeParametersOfferTheLibrariesAsTheirChoices)
{
    const auto& descriptors = paramLayoutDescriptors();
    // The descriptors are indexed by ParamID, so their order has to follow the enum.
    const auto& voice1 = descriptors[static_cast<std::size_t>(ParamID::voice1Shape)];
    const auto& voice2 = descriptors[static_cast<std::size_t>(ParamID::voice2Shape)];
    EXPECT_EQ(std::string(voice1.choices), voice1ChoicesString());
    EXPECT_EQ(std::string(voice2.choices), voice2ChoicesString());
    // One choice per value of the parameter's range.
    EXPECT_EQ(splitChoices(voice1.choices).size(), static_cast<std::size_t>(voice1.schema->maxValue) + 1);
    // Values run from 0 to maxValue, so 26 choices need a maxValue of 25. A new library entry
    // needs the range widened with it.
    EXPECT_EQ(splitChoices(voice2.choices).size(), static_cast<std::size_t>(voice2.schema->maxValue) + 1);
}

TEST(VoiceLibrary, Voice1MenuPairsEachBasicShapeWithItsTwoOctaveTableThenSortsTheRest)
{
    const VoiceMenuOrder& order = voice1MenuOrder();
    // Each basic entry is followed by its two-octave table: 7 and 26 are the two pulses, 3 and 23
    // the two sines. Together the 10 basic and 18 other indices name each of the 28 entries once.
    EXPECT_EQ(order.basicIndices, (std::vector<int>{7, 26, 3, 23, 0, 24, 1, 25, 2, 27}));
    EXPECT_EQ(order.otherIndices,
              (std::vector<int>{13, 14, 17, 18, 20, 10, 9, 5, 19, 21, 15, 8, 16, 12, 6, 22, 4, 11}));
}

TEST(VoiceLibrary, MenuSortIgnoresCasePutsPrefixesFirstKeepsTiesAndSkipsMissingBasics)
{
    const char* const names[] = {"VS_1_BelReed", "VS_2_BellVox", "VS_3_BelHrm", "VS_4_Bel",
                                 "VS_5_beta",    "VS_6_Alpha",   "VS_7_Same",   "VS_8_same"};
    // The names take indices 4 to 11 in the order given. A case-sensitive sort would put beta
    // after Same, and a sort that is not stable could swap the tie between 10 and 11.
    const auto library = buildVoiceLibrary(names, {}, {}, {});
    const VoiceMenuOrder order = buildVoiceMenuOrder(library);
    // Only the four oscillators of the basic list exist here.
    EXPECT_EQ(order.basicIndices, (std::vector<int>{3, 0, 1, 2}));
    // Alpha, Bel, BelHrm, BellVox, BelReed, beta, Same, same.
    EXPECT_EQ(order.otherIndices, (std::vector<int>{9, 7, 6, 5, 4, 8, 10, 11}));
}

TEST(VoiceLibrary, WavetableLabelsDropThePrefixUnlessTheNameIsFixed)
{
    struct Case
    {
        const char* assetName;
        const char* label;
    };
    // The prefix goes only when it is complete: VS_Pad has no number part and keeps its VS.
    // Remaining underscores become spaces, which would give "Pulse 2" for VS_046_Pulse_2 if that
    // name had no fixed label.
    const Case cases[] = {
        {"VS_035_WmBell", "WmBell"},
        {"VS_061_Tine1", "Tine1"},
        {"VS_001_Soft_Pad", "Soft Pad"},
        {"VS_Pad", "VS Pad"},
        {"Pad", "Pad"},
        {"VS_002_", ""},
        {"VS_046_Pulse_2", "Pulse"},
        {"VS_120_Saw_2Oct", "Saw 2 Oct"},
        {"VS_999_Saw_2Oct", "Saw 2Oct"}, // only the known tables have fixed labels
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.assetName);
        EXPECT_EQ(wavetableDisplayName(c.assetName), c.label);
    }
}

TEST(VoiceLibrary, BuilderGivesMissingTrimsUnityAndMarksListedTokens)
{
    const char* const names[] = {"VS_1_One", "VS_2_Two", "VS_3_Three"};
    const float trims[] = {2.0f, 3.0f};
    // Marks are matched against tokens, so the upper-case VS_3_Three marks nothing. An oscillator
    // can be marked too, which leaves indices 3 and 5.
    const std::string_view marked[] = {"vs_2_two", "sine", "VS_3_Three"};
    const auto library = buildVoiceLibrary(names, voice2SampleInstruments().first(2), trims, marked);
    ASSERT_EQ(library.size(), 9u);
    EXPECT_EQ(library[4].gainTrim, 2.0f);
    EXPECT_EQ(library[5].gainTrim, 3.0f);
    EXPECT_EQ(library[6].gainTrim, 1.0f);
    EXPECT_EQ(library[6].token, "vs_3_three");
    for (std::size_t i = 0; i < library.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(library[i].marked, i == 3 || i == 5);
    }
    // The first sampled entry follows the wavetables.
    EXPECT_EQ(multisampleBase(library), 7);
    // Slot numbers count recordings from 0 and are independent of the library index, here 7.
    EXPECT_EQ(library[7].firstSampleSlot, 0);
    EXPECT_EQ(library[8].firstSampleSlot, voice2SampleInstruments()[0].zoneCount);
    // An empty library has its base at 0, the same one-past-the-end rule as for a library without
    // sampled entries.
    EXPECT_EQ(multisampleBase({}), 0);
}
