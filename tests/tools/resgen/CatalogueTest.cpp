/*
 * Feeds loadCatalogue small tables written to temporary folders, first a set that agrees, then
 * sets where one table is replaced by a text that must be refused. The set in kValidTables is the
 * common baseline, and CatalogueFolder writes it out and swaps the one table. The last two tests
 * leave the small tables: one checks how a length in seconds turns into a sample count and back,
 * the other loads the real catalogue and plans each of its recordings.
 */
#include "tools/resgen/Catalogue.h"
#include "tools/resgen/Recipes.h"
#include "tools/resgen/SampleRenderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace zavrin::resgen;

namespace
{

// The tables must agree with each other: the 4 recordings of Mallet are two keys in each of its
// two layers, and its level list has one entry per layer. The order of rows fixes the instrument
// and zone indices that the first test expects, so a new row belongs at the end or needs those
// numbers changed.
const std::map<std::string, std::string> kValidTables = {
    {"instruments.tsv", "# kind\tinstrument\trecordings\tlongestSeconds\tlayerLevelsDb\n"
                        "voice2\tPiano\t3\t1.5\t-\n"
                        "voice2\tMallet\t4\t2.0\t-6,0\n"
                        "percussion\tKick\t2\t0.4\t-\n"
                        "percussion\tNoise\t1\t0.2\t-\n"},
    {"zones.tsv", "Piano\t0\t-\tC4,Ds4,Fs4\n"
                  "Mallet\t0\t_v1\tC3,C4\n"
                  "Mallet\t1\t_v2\tC3,As4\n"
                  "Kick\t0\t-\tTake1,Take2\n"
                  "Noise\t0\t-\t-\n"},
    {"wavetables.tsv", "Table_A\t2.0\n"},
};

// A catalogue folder of its own per test case, with one table replaced.
class CatalogueFolder
{
public:
    // The given text stands for the whole table, not for one row, and the other two tables keep
    // their valid contents. Without arguments all three are written as they are.
    explicit CatalogueFolder(const std::string& file = {}, const std::string& text = {})
    {
        static int counter = 0;
        // The process id separates test binaries that run at once, the counter separates the
        // folders made within one process.
        path = fs::temp_directory_path() /
               ("zavrin-catalogue-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path);
        for (const auto& [name, contents] : kValidTables)
            std::ofstream(path / name) << (name == file ? text : contents);
    }
    ~CatalogueFolder() { fs::remove_all(path); }
    fs::path path;
};

} // namespace

TEST(Catalogue, ReadsInstrumentsZonesAndWavetables)
{
    CatalogueFolder folder;
    Catalogue catalogue;
    std::string error;
    ASSERT_TRUE(loadCatalogue(folder.path.string(), catalogue, error)) << error;
    // The counts are ASSERTs because the loop below indexes zones by position.
    ASSERT_EQ(catalogue.instruments.size(), 4u);
    ASSERT_EQ(catalogue.zones.size(), 10u);
    ASSERT_EQ(catalogue.wavetables.size(), 1u);

    struct Case
    {
        const char* sampleName;
        int instrument;
        int layer;
        int key;
        int take;
    };
    // Zones come in the order of the rows in zones.tsv and, within a row, of its keys. An "s"
    // after the letter means sharp and C4 is 60, so Ds4 is 63 and As4 is 70. Pitched zones have
    // take 0. Percussion has key -1 and takes its number from the name, while a lone "-" gives
    // take 1 and a sample named after the instrument alone.
    const Case cases[] = {
        {"Piano_C4", 0, 0, 60, 0},      {"Piano_Ds4", 0, 0, 63, 0},    {"Piano_Fs4", 0, 0, 66, 0},
        {"Mallet_C3_v1", 1, 0, 48, 0},  {"Mallet_C4_v1", 1, 0, 60, 0}, {"Mallet_C3_v2", 1, 1, 48, 0},
        {"Mallet_As4_v2", 1, 1, 70, 0}, {"Kick_Take1", 2, 0, -1, 1},   {"Kick_Take2", 2, 0, -1, 2},
        {"Noise", 3, 0, -1, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].sampleName);
        const auto& zone = catalogue.zones[i];
        EXPECT_EQ(zone.sampleName, cases[i].sampleName);
        EXPECT_EQ(zone.instrument, cases[i].instrument);
        EXPECT_EQ(zone.layer, cases[i].layer);
        EXPECT_EQ(zone.key, cases[i].key);
        EXPECT_EQ(zone.take, cases[i].take);
    }
    EXPECT_EQ(catalogue.instruments[1].layerCount, 2);
    EXPECT_EQ(catalogue.instruments[1].layerLevelsDb, (std::vector<double>{-6.0, 0.0}));
    EXPECT_FALSE(catalogue.instruments[2].pitched);
    EXPECT_DOUBLE_EQ(catalogue.wavetables[0].gainTrim, 2.0);
}

TEST(Catalogue, RefusesTablesThatDisagree)
{
    struct Case
    {
        const char* name;
        const char* file;
        const char* text;
    };
    // Some refusals need two tables side by side: Piano claims 4 recordings while zones.tsv lists
    // 3, and Mallet gives three levels for two layers. A level list must also end at 0, so "-6,-1"
    // is refused.
    const Case cases[] = {
        {"a count the zones miss", "instruments.tsv",
         "voice2\tPiano\t4\t1.5\t-\nvoice2\tMallet\t4\t2.0\t-6,0\n"
         "percussion\tKick\t2\t0.4\t-\npercussion\tNoise\t1\t0.2\t-\n"},
        {"an unknown kind", "instruments.tsv", "voice9\tPiano\t3\t1.5\t-\n"},
        {"a length that is no number", "instruments.tsv", "voice2\tPiano\t3\tlong\t-\n"},
        {"a level table without 0 dB on top", "instruments.tsv",
         "voice2\tPiano\t3\t1.5\t-\nvoice2\tMallet\t4\t2.0\t-6,-1\npercussion\tKick\t2\t0.4\t-\n"
         "percussion\tNoise\t1\t0.2\t-\n"},
        {"more levels than layers", "instruments.tsv",
         "voice2\tPiano\t3\t1.5\t-\nvoice2\tMallet\t4\t2.0\t-9,-6,0\npercussion\tKick\t2\t0.4\t-\n"
         "percussion\tNoise\t1\t0.2\t-\n"},
        {"a missing column", "zones.tsv", "Piano\t0\tC4,Ds4,Fs4\n"},
        {"keys falling", "zones.tsv", "Piano\t0\t-\tC4,Fs4,Ds4\n"},
        {"a key that is no note", "zones.tsv", "Piano\t0\t-\tC4,H4,Fs4\n"},
        {"a layer out of order", "zones.tsv",
         "Piano\t0\t-\tC4,Ds4,Fs4\nMallet\t1\t_v2\tC3,As4\nMallet\t0\t_v1\tC3,C4\n"},
        {"zones of an unknown instrument", "zones.tsv", "Organ\t0\t-\tC4\n"},
        {"a take listed twice", "zones.tsv",
         "Piano\t0\t-\tC4,Ds4,Fs4\nMallet\t0\t_v1\tC3,C4\nMallet\t1\t_v2\tC3,As4\nKick\t0\t-\tTake1,"
         "Take1\nNoise\t0\t-\t-\n"},
        {"a percussion key that is no take", "zones.tsv",
         "Piano\t0\t-\tC4,Ds4,Fs4\nMallet\t0\t_v1\tC3,C4\nMallet\t1\t_v2\tC3,As4\nKick\t0\t-\tHit1,"
         "Hit2\nNoise\t0\t-\t-\n"},
        {"a gain trim of zero", "wavetables.tsv", "Table_A\t0\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CatalogueFolder folder(c.file, c.text);
        Catalogue catalogue;
        std::string error;
        EXPECT_FALSE(loadCatalogue(folder.path.string(), catalogue, error));
        // The wording is left open, but a refusal must always come with a message.
        EXPECT_FALSE(error.empty());
    }
    Catalogue catalogue;
    std::string error;
    EXPECT_FALSE(loadCatalogue("/nonexistent/catalogue", catalogue, error));
}

// Lengths are rounded to four decimals at 48000 samples per second. A length of 0.1249 covers
// everything below 0.12495 s, which is 5997.6 samples, so 5997 is the largest count that fits:
// 5998 samples last 0.12496 s and round to 0.1250.
TEST(Catalogue, TheLongestRecordingIsTheLargestSampleCountThatRoundsToItsLength)
{
    const std::pair<double, size_t> cases[] = {
        {43.3346, 2080063}, {0.1249, 5997}, {16.2203, 778576}, {0.988, 47426}};
    for (const auto& [seconds, samples] : cases)
    {
        SCOPED_TRACE(seconds);
        CatalogueInstrument instrument;
        instrument.longestSeconds = seconds;
        EXPECT_EQ(longestSampleCount(instrument), samples);
        EXPECT_DOUBLE_EQ(lengthSecondsOf(samples), seconds);
        // One sample more must give another length; without this check any smaller count that
        // rounds the same way would pass.
        EXPECT_NE(lengthSecondsOf(samples + 1), seconds);
    }
}

TEST(Catalogue, EveryRecordingOfTheRealCatalogueHasAPlanAndEachInstrumentOneExactLongest)
{
    Catalogue catalogue;
    std::string error;
    ASSERT_TRUE(loadCatalogue(ZAVRIN_CATALOGUE_DIR, catalogue, error)) << error;
    // These totals are fixed on purpose, so adding or removing a recording or wavetable in the
    // real tables means changing them here.
    ASSERT_EQ(catalogue.zones.size(), 814u);
    ASSERT_EQ(catalogue.wavetables.size(), 24u);
    for (const auto& instrument : catalogue.instruments)
    {
        SCOPED_TRACE(instrument.name);
        const size_t longest = longestSampleCount(instrument);
        int exact = 0;
        for (int index : instrument.zones)
        {
            RenderPlan plan;
            ASSERT_TRUE(planZone(catalogue, index, plan, error)) << error;
            EXPECT_GE(plan.key, 0);
            EXPECT_LE(plan.key, 127);
            EXPECT_LE(plan.holdSamples, plan.lengthSamples);
            // Exactly one recording per instrument takes the full length from the table, and the
            // others must be strictly shorter. Otherwise longestSeconds would not identify a
            // single recording.
            if (plan.exactLength)
            {
                ++exact;
                EXPECT_EQ(plan.lengthSamples, longest);
            }
            else
            {
                EXPECT_LT(plan.lengthSamples, longest);
            }
        }
        EXPECT_EQ(exact, 1);
    }
}
