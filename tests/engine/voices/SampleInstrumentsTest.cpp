/*
 * Compares the instrument tables of voice 2 and of the percussion set with expected rows kept
 * here, and requires voice 1 to have none. Rows and instruments are paired by index, so order
 * counts as much as content. For voice 2 the zones are not listed one by one: the first and last
 * names, the number of zones in each layer and a grand total stand in for them. The percussion
 * tables are regular enough for each take's name to be rebuilt from a base name and checked.
 */
#include "engine/voices/SampleBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace zavrin;

namespace
{

// Holds what differs between the instruments. What they share, such as being pitched and having no
// notch, is checked directly in the test.
struct ExpectedInstrument
{
    const char* token;
    const char* displayName;
    const char* firstZone;
    const char* lastZone;
    // The index is the layer, so the size doubles as the expected layer count: {14, 17, 17} stands
    // for three layers and 48 zones.
    std::vector<int> zonesPerLayer;
    std::vector<float> layerLevelsDb; // empty: no level table
    float longestSeconds;
    float highpassHz;
};

// The rows are built on the first call and handed out by reference, so the test can call this in
// each turn of its loop without copying them.
const std::vector<ExpectedInstrument>& expectedVoice2()
{
    // The number after _v in a zone name is not the layer index: the Mark II Rhodes ends at _v6
    // but has four layers. Nor do several layers imply a level table, as the Wurlitzer 200A has
    // two layers and no levels. Where a table is given, its last layer stands at 0 dB.
    static const std::vector<ExpectedInstrument> rows = {
        {"electric_celeste",
         "Electric Celeste",
         "Electric_Celeste_C2",
         "Electric_Celeste_C6",
         {27},
         {},
         16.2203f,
         0.0f},
        {"picked_upright",
         "Picked Upright",
         "Picked_Upright_C1",
         "Picked_Upright_A7",
         {28},
         {},
         21.7396f,
         0.0f},
        {"spoon_guitar", "Spoon Guitar", "Spoon_Guitar_C2", "Spoon_Guitar_Fs5", {8}, {}, 14.9609f, 0.0f},
        {"taped_piano", "Taped Piano", "Taped_Piano_A0", "Taped_Piano_C7", {9}, {}, 15.3801f, 0.0f},
        {"roland_ep_09", "Roland EP-09", "Roland_EP_09_C2", "Roland_EP_09_C7", {10}, {}, 5.5356f, 0.0f},
        {"bells", "Bells", "Bells_C3", "Bells_C8", {61}, {}, 0.9880f, 0.0f},
        {"cembalo", "Cembalo", "Cembalo_F1", "Cembalo_E6", {21}, {}, 17.3402f, 0.0f},
        {"chimes", "Chimes", "Chimes_C4", "Chimes_B6", {27}, {}, 8.5164f, 0.0f},
        {"choir", "Choir", "Choir_G2", "Choir_F5", {35}, {}, 7.9110f, 0.0f},
        {"dulcitone", "Dulcitone", "Dulcitone_Cs3", "Dulcitone_E7", {28}, {}, 7.5851f, 0.0f},
        {"flute", "Flute", "Flute_G3", "Flute_F6", {35}, {}, 8.3956f, 0.0f},
        {"guitar_harmonics",
         "Guitar Harmonics",
         "Guitar_Harmonics_C4",
         "Guitar_Harmonics_E5",
         {15},
         {},
         17.2712f,
         150.0f},
        {"harpsichord", "Harpsichord", "Harpsichord_F1", "Harpsichord_G6", {23}, {}, 13.2297f, 0.0f},
        {"kalimba", "Kalimba", "Kalimba_C4", "Kalimba_A5", {7}, {}, 4.7079f, 0.0f},
        {"marimba",
         "Marimba",
         "Marimba_C3_v1",
         "Marimba_C7_v3",
         {14, 17, 17},
         {-7.04f, -5.77f, 0.0f},
         1.7292f,
         0.0f},
        {"mark_ii_rhodes",
         "Mark II Rhodes",
         "Mark_II_Rhodes_E1_v1",
         "Mark_II_Rhodes_E7_v6",
         {23, 23, 23, 23},
         {-20.53f, -14.36f, -7.35f, 0.0f},
         43.3346f,
         0.0f},
        {"muted_grand", "Muted Grand", "Muted_Grand_C1", "Muted_Grand_F7", {11}, {}, 19.3618f, 0.0f},
        {"pianet",
         "Pianet",
         "Pianet_Fs1_v1",
         "Pianet_F6_v4",
         {14, 17, 18},
         {-7.03f, -4.31f, 0.0f},
         15.8853f,
         0.0f},
        {"upright_piano", "Upright Piano", "Upright_Piano_C1", "Upright_Piano_Cs8", {29}, {}, 17.1402f, 0.0f},
        {"vibraphone",
         "Vibraphone",
         "Vibraphone_C3_v1",
         "Vibraphone_F6_v3",
         {41, 42, 42},
         {-14.42f, -3.59f, 0.0f},
         2.2317f,
         0.0f},
        {"violin", "Violin", "Violin_G3", "Violin_F6", {35}, {}, 8.2084f, 0.0f},
        {"wurlitzer_200a",
         "Wurlitzer 200A",
         "Wurlitzer_200A_A1_v1",
         "Wurlitzer_200A_C7_v3",
         {22, 22},
         {},
         21.4170f,
         0.0f},
    };
    return rows;
}

// Counts by the layer stored in each zone, so neither the zone names nor their order in the table
// matter.
std::vector<int> zonesPerLayer(const SampleInstrument& instrument)
{
    // At least one counter is made, so a layer count of 0 or less can't give an empty vector or,
    // after the cast, a huge one.
    std::vector<int> counts(static_cast<std::size_t>(std::max(1, instrument.velocityLayerCount)), 0);
    for (int z = 0; z < instrument.zoneCount; ++z)
    {
        const int layer = instrument.zones[z].velocityLayer;
        // A zone whose layer lies outside the instrument's range is skipped, which keeps the index
        // valid. It still shows up: the expected counts add up to 767, while the test sums
        // zoneCount, so a stray zone would push that total higher.
        if (layer >= 0 && layer < static_cast<int>(counts.size()))
            ++counts[static_cast<std::size_t>(layer)];
    }
    return counts;
}

} // namespace

TEST(SampleInstruments, Voice2InstrumentsAreTheTwentyTwoTablesInMenuOrder)
{
    const auto instruments = voice2SampleInstruments();
    // Has to stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(instruments.size(), expectedVoice2().size());
    int zones = 0;
    for (std::size_t i = 0; i < instruments.size(); ++i)
    {
        const SampleInstrument& instrument = instruments[i];
        const ExpectedInstrument& expected = expectedVoice2()[i];
        SCOPED_TRACE(expected.token);
        EXPECT_STREQ(instrument.token, expected.token);
        EXPECT_STREQ(instrument.displayName, expected.displayName);
        EXPECT_TRUE(instrument.pitched);
        // These two checks stop the test because the first and last zones are read next; with a
        // count of 0 the last index would be -1.
        ASSERT_NE(instrument.zones, nullptr);
        ASSERT_GT(instrument.zoneCount, 0);
        EXPECT_STREQ(instrument.zones[0].sampleName, expected.firstZone);
        EXPECT_STREQ(instrument.zones[instrument.zoneCount - 1].sampleName, expected.lastZone);
        EXPECT_EQ(instrument.velocityLayerCount, static_cast<int>(expected.zonesPerLayer.size()));
        // Compared layer by layer, so a zone moved to another layer fails even though the total
        // stays the same.
        EXPECT_EQ(zonesPerLayer(instrument), expected.zonesPerLayer);
        // The length may differ by a few float steps, while the filter frequencies must match
        // exactly.
        EXPECT_FLOAT_EQ(instrument.longestZoneSeconds, expected.longestSeconds);
        EXPECT_EQ(instrument.highpassHz, expected.highpassHz);
        EXPECT_EQ(instrument.notchHz, 0.0f);
        if (expected.layerLevelsDb.empty())
        {
            // No levels means a null pointer, not a table of zeros.
            EXPECT_EQ(instrument.layerLevelsDb, nullptr);
        }
        else
        {
            ASSERT_NE(instrument.layerLevelsDb, nullptr);
            // The level table carries no length of its own. The layer count decides how many
            // floats are read, so each table needs at least that many entries.
            const std::vector<float> levels(instrument.layerLevelsDb,
                                            instrument.layerLevelsDb + instrument.velocityLayerCount);
            EXPECT_EQ(levels, expected.layerLevelsDb);
        }
        zones += instrument.zoneCount;
    }
    // The sum of all the rows, for example 27 from the first and 48 from the marimba. Adding or
    // removing a zone means changing both its row and this number.
    EXPECT_EQ(zones, 767);
}

TEST(SampleInstruments, PercussionSoundsAreUnpitchedTakesInOneLayer)
{
    struct Expected
    {
        const char* token;
        const char* displayName;
        const char* sampleName; // base of the take names
        int takes;
        float longestSeconds;
        float highpassHz;
        float notchHz;
        float notchQ;
    };
    // Brown Noise is the one row with a high-pass and the one with a single take; Stone is the one
    // with a notch.
    const Expected rows[] = {
        {"brown_noise", "Brown Noise", "Brown_Noise", 1, 0.2209f, 100.0f, 0.0f, 0.0f},
        {"bass_1", "Bass 1", "Bass_1", 3, 0.4150f, 0.0f, 0.0f, 0.0f},
        {"bass_2", "Bass 2", "Bass_2", 4, 0.5100f, 0.0f, 0.0f, 0.0f},
        {"guitar_1", "Guitar 1", "Guitar_1", 3, 0.4600f, 0.0f, 0.0f, 0.0f},
        {"guitar_2", "Guitar 2", "Guitar_2", 4, 0.4600f, 0.0f, 0.0f, 0.0f},
        {"cutting_board", "Cutting Board", "Cutting_Board", 3, 0.5650f, 0.0f, 0.0f, 0.0f},
        {"ep_attack", "EP Attack", "EP_Attack", 6, 0.1596f, 0.0f, 0.0f, 0.0f},
        {"prepared_piano", "Prepared Piano", "Prepared_Piano", 5, 0.9700f, 0.0f, 0.0f, 0.0f},
        {"pvc_pipe", "PVC Pipe", "PVC_Pipe", 5, 0.6950f, 0.0f, 0.0f, 0.0f},
        {"soda_bottle", "Soda Bottle", "Soda_Bottle", 6, 0.3774f, 0.0f, 0.0f, 0.0f},
        {"stone", "Stone", "Stone", 5, 0.7204f, 0.0f, 4056.0f, 8.0f},
        {"wood_click", "Wood Click", "Wood_Click", 2, 0.1249f, 0.0f, 0.0f, 0.0f},
    };
    const auto instruments = percussionSampleInstruments();
    // Guards rows[i] below, which is indexed by the instrument's position.
    ASSERT_EQ(instruments.size(), std::size(rows));
    int zones = 0;
    for (std::size_t i = 0; i < instruments.size(); ++i)
    {
        const SampleInstrument& instrument = instruments[i];
        const Expected& expected = rows[i];
        SCOPED_TRACE(expected.token);
        EXPECT_STREQ(instrument.token, expected.token);
        EXPECT_STREQ(instrument.displayName, expected.displayName);
        EXPECT_FALSE(instrument.pitched);
        EXPECT_EQ(instrument.velocityLayerCount, 1);
        EXPECT_EQ(instrument.layerLevelsDb, nullptr);
        EXPECT_FLOAT_EQ(instrument.longestZoneSeconds, expected.longestSeconds);
        EXPECT_EQ(instrument.highpassHz, expected.highpassHz);
        EXPECT_EQ(instrument.notchHz, expected.notchHz);
        EXPECT_EQ(instrument.notchQ, expected.notchQ);
        // Stops on a wrong count, since the names below are built from the expected number of
        // takes.
        ASSERT_EQ(instrument.zoneCount, expected.takes);
        for (int z = 0; z < instrument.zoneCount; ++z)
        {
            const SampleZone& zone = instrument.zones[z];
            // Takes are numbered from 1 while z starts at 0, so Bass 1 runs from Bass_1_Take1 to
            // Bass_1_Take3. A sound with a single take keeps the bare name, Brown_Noise.
            const std::string name = expected.takes == 1
                                         ? std::string(expected.sampleName)
                                         : std::string(expected.sampleName) + "_Take" + std::to_string(z + 1);
            // With a std::string on one side this compares the text, not the pointers.
            EXPECT_EQ(zone.sampleName, name);
            // Takes are told apart by their position and name alone, as root and layer are 0 for
            // each of them.
            EXPECT_EQ(zone.rootNote, 0.0f);
            EXPECT_EQ(zone.velocityLayer, 0);
        }
        zones += instrument.zoneCount;
    }
    EXPECT_EQ(zones, 47);
}

// Asks for null data as well as emptiness: an empty view into an existing table would pass the
// first check and fail the second.
TEST(SampleInstruments, Voice1HasNone)
{
    EXPECT_TRUE(voice1SampleInstruments().empty());
    EXPECT_EQ(voice1SampleInstruments().data(), nullptr);
}
