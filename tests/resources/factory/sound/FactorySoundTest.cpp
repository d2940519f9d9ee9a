// The factory documents as a player first hears them, played through the whole engine with the
// embedded material: the performances and the synth presets match in loudness, keep the output
// limiter nearly idle when driven hard, and sit between left and right; and the loudness rule is
// tight enough to catch one preset whose level moved by 3 dB.

#include "app/assets/EngineAudioInstall.h"
#include "tools/FactoryTakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace zavrin;

namespace
{

class FactorySound : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        set = new takes::FactorySet(takes::readFactorySet(ZAVRIN_FACTORY_DIR));
        engine = takes::makeEngine().release();
        const EmbeddedAudioInstallResult installed = installEmbeddedAudio(*engine);
        engine->refreshSimplifiedMacroCatalog();
        materialComplete = installed.complete();
    }

    static void TearDownTestSuite()
    {
        delete engine;
        delete set;
        engine = nullptr;
        set = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(materialComplete);
        ASSERT_TRUE(set->unreadable.empty());
        ASSERT_EQ(set->presets.size(), 16u);
        ASSERT_EQ(set->performances.size(), 9u);
    }

    // The held chord of every preset, one row each (the chord take is the loudness rule's).
    static std::vector<takes::FactoryRow> presetChordRows(const std::vector<SynthPresetDoc>& presets)
    {
        std::vector<takes::FactoryRow> rows;
        for (const SynthPresetDoc& preset : presets)
        {
            takes::FactoryRow row;
            row.name = preset.name;
            row.alternating = takes::alternates(preset);
            row.standard = takes::presetChordTake(*engine, preset, 4);
            rows.push_back(row);
        }
        return rows;
    }

    static void expectNoBreaches(const std::vector<takes::FactoryRow>& rows)
    {
        for (const std::string& breach : takes::ruleBreaches(rows))
            ADD_FAILURE() << breach;
    }

    static inline takes::FactorySet* set = nullptr;
    static inline Engine* engine = nullptr;
    static inline bool materialComplete = false;
};

// The level a preset plays its voices and percussion at, moved by `db`.
SynthPresetDoc withLevelMoved(SynthPresetDoc preset, double db)
{
    const auto gain = static_cast<float>(std::pow(10.0, db / 20.0));
    for (const char* knob : {"voice1Volume", "voice2Volume", "percVolume"})
        preset.params[knob] *= gain;
    return preset;
}

TEST_F(FactorySound, PerformancesMatchInLoudnessKeepHeadroomAndSitInTheMiddle)
{
    std::vector<takes::FactoryRow> rows;
    for (const PerformanceDoc& doc : set->performances)
    {
        rows.push_back(takes::measurePerformance(*engine, doc, 4));
        // Each take sounds: a rule over silent takes would hold for nothing.
        EXPECT_GT(rows.back().standard.loudness, -40.0) << doc.name;
        EXPECT_GT(rows.back().hard.loudness, -40.0) << doc.name;
    }
    expectNoBreaches(rows);
}

TEST_F(FactorySound, PresetsMatchInLoudnessAndSitInTheMiddle)
{
    std::vector<takes::FactoryRow> rows = presetChordRows(set->presets);
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        rows[i].phrase = takes::presetPhraseTake(*engine, set->presets[i], 4);
        EXPECT_GT(rows[i].standard.loudness, -40.0) << rows[i].name;
        EXPECT_GT(rows[i].phrase.loudness, -40.0) << rows[i].name;
    }
    expectNoBreaches(rows);
}

TEST_F(FactorySound, PresetsKeepHeadroomThroughTheDensestPhrase)
{
    const Phrase dense = takes::densestFactoryPhrase(*set);
    EXPECT_GE(takes::density(dense), 96.0) << "the densest factory phrase starts at least 96 notes a bar";
    for (const SynthPresetDoc& preset : set->presets)
    {
        EXPECT_LE(takes::presetHardTake(*engine, preset, dense).limiterDb, takes::kLimiterAllowance)
            << preset.name;
    }
}

// The rule is only worth having if it notices a level that slipped: the preset nearest the
// median, moved 3 dB either way, breaks it.
TEST_F(FactorySound, APresetLevelMovedBy3dBBreaksTheLoudnessRule)
{
    const std::vector<takes::FactoryRow> rows = presetChordRows(set->presets);
    const double median = takes::medianLoudness(rows, false);
    std::size_t nearest = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const SynthPresetDoc& preset = set->presets[i];
        const bool hasLevels = !preset.simplified && preset.params.at("voice1Volume") * 1.42f <= 1.0f &&
                               preset.params.at("voice2Volume") * 1.42f <= 1.0f;
        if (hasLevels && (nearest == rows.size() || std::fabs(rows[i].standard.loudness - median) <
                                                        std::fabs(rows[nearest].standard.loudness - median)))
            nearest = i;
    }
    ASSERT_LT(nearest, rows.size());
    EXPECT_TRUE(takes::ruleBreaches(rows).empty());
    for (const double db : {3.0, -3.0})
    {
        SCOPED_TRACE(rows[nearest].name + (db > 0 ? " up" : " down"));
        std::vector<takes::FactoryRow> moved = rows;
        const std::vector<takes::FactoryRow> one =
            presetChordRows({withLevelMoved(set->presets[nearest], db)});
        moved[nearest].standard = one.front().standard;
        EXPECT_NEAR(moved[nearest].standard.loudness - rows[nearest].standard.loudness, db, 1.0);
        const auto breaches = takes::ruleBreaches(moved);
        ASSERT_EQ(breaches.size(), 1u);
        EXPECT_NE(breaches.front().find(rows[nearest].name + ": loudness"), std::string::npos)
            << breaches.front();
    }
}

} // namespace
