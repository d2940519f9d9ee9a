// The material the generator made, judged as a player would hear it: every keyed zone in tune once
// played through its root, every recording died away when it ends, every gain where the levelling
// puts it. Reads the build's generated audio folder (or the one ZAVRIN_MATERIAL_DIR names, to judge
// other material).

#include "tools/LoudnessMeter.h"
#include "tools/resgen/AudioFiles.h"
#include "tools/resgen/Catalogue.h"
#include "tools/resgen/Dsp.h"
#include "tools/resgen/Recipes.h"
#include "tools/resgen/Tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace zavrin::resgen;

namespace
{

// A variable that is set but empty counts as unset. Both folders must have the same layout:
// recordings.tsv at the top and the FLAC files under samples.
std::string materialFolder()
{
    const char* chosen = std::getenv("ZAVRIN_MATERIAL_DIR");
    return chosen != nullptr && *chosen != '\0' ? chosen : ZAVRIN_GENERATED_AUDIO_DIR;
}

// The generator's report: one row per recording, by column name.
std::map<std::string, std::map<std::string, std::string>> readReport(const std::string& path)
{
    std::map<std::string, std::map<std::string, std::string>> rows;
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> columns;
    while (std::getline(in, line))
    {
        std::vector<std::string> cells;
        std::stringstream stream(line);
        for (std::string cell; std::getline(stream, cell, '\t');)
            cells.push_back(cell);
        // The first line with any cells names the columns. Later rows are stored under their first
        // cell, the sample name.
        if (columns.empty())
        {
            columns = cells;
            continue;
        }
        auto& row = rows[cells.empty() ? std::string() : cells[0]];
        // A short row simply lacks its last columns, and cells beyond the header are dropped. A
        // report that cannot be opened gives no rows at all, which cell() then reports as NaN.
        for (size_t i = 0; i < cells.size() && i < columns.size(); ++i)
            row[columns[i]] = cells[i];
    }
    return rows;
}

// recordings[i] is the sound of catalogue.zones[i]. If `error` is not empty, loading stopped part
// way and recordings may be shorter than zones, so each test must check it before indexing.
struct Material
{
    Catalogue catalogue;
    std::map<std::string, std::map<std::string, std::string>> report;
    std::vector<std::vector<float>> recordings; // in zone order
    std::string error;
};

// Loads everything on the first call and keeps it for the rest of the process, so the tests here
// share one decoding of the FLAC files. The result is const, which is why the gain test works on
// copies.
const Material& material()
{
    static const Material loaded = []
    {
        Material m;
        if (!loadCatalogue(ZAVRIN_CATALOGUE_DIR, m.catalogue, m.error))
            return m;
        m.report = readReport(materialFolder() + "/recordings.tsv");
        for (const auto& zone : m.catalogue.zones)
        {
            m.recordings.emplace_back();
            if (!decodeFlacFile(materialFolder() + "/samples/" + zone.sampleName + ".flac",
                                m.recordings.back(), m.error))
                return m;
        }
        return m;
    }();
    return loaded;
}

// A missing row or column gives NaN, which fails both the finite check on roots and the "greater
// than 0" check on gains. Text that is no number reads as 0, which the gain check refuses as well.
double cell(const Material& m, const std::string& sample, const std::string& column)
{
    const auto row = m.report.find(sample);
    if (row == m.report.end() || row->second.count(column) == 0)
        return std::nan("");
    return std::atof(row->second.at(column).c_str());
}

} // namespace

TEST(MaterialChecks, EveryKeyedZoneSoundsWithinTenCentsOfItsKey)
{
    const Material& m = material();
    ASSERT_TRUE(m.error.empty()) << m.error;
    std::printf("%-20s %6s %9s %10s\n", "instrument", "zones", "measured", "worst cents");
    for (const auto& instrument : m.catalogue.instruments)
    {
        if (!instrument.pitched)
            continue;
        SCOPED_TRACE(instrument.name);
        const PitchKind kind = pitchKindOf(instrument.name);
        int measured = 0;
        double worst = 0.0;
        std::string worstName = "-";
        for (int index : instrument.zones)
        {
            const auto& zone = m.catalogue.zones[static_cast<size_t>(index)];
            const double root = cell(m, zone.sampleName, "rootNote");
            ASSERT_TRUE(std::isfinite(root)) << zone.sampleName << " has no root in the report";
            // The error is how far the zone sounds from its key when it is played back through the
            // root in the report, so both a wrong recording and a wrong root show up here.
            const TuningError error =
                tuningError(m.recordings[static_cast<size_t>(index)], kind, zone.key, root);
            if (!error.measured)
                continue;
            ++measured;
            // Compares by size but keeps the sign, so the printed table tells sharp from flat.
            if (std::fabs(error.cents) > std::fabs(worst))
            {
                worst = error.cents;
                worstName = zone.sampleName;
            }
            EXPECT_LE(std::fabs(error.cents), 10.0) << zone.sampleName;
        }
        std::printf("%-20s %6zu %9d %+10.1f  %s\n", instrument.name.c_str(), instrument.zones.size(),
                    measured, worst, worstName.c_str());
        // A check that measured nothing would prove nothing: all but tubes must mostly be judged.
        if (kind != PitchKind::Nominal)
        {
            // At least 80 percent in whole numbers: with 7 zones, 6 measured pass (60 against 56)
            // and 5 do not (50).
            EXPECT_GE(measured * 10, static_cast<int>(instrument.zones.size()) * 8);
        }
    }
}

TEST(MaterialChecks, EveryRecordingHasDiedAwayWhenItEnds)
{
    const Material& m = material();
    ASSERT_TRUE(m.error.empty()) << m.error;
    // The level is taken near the end, so a sound cut off while still ringing stands out even when
    // a short fade hides the cut.
    for (size_t i = 0; i < m.recordings.size(); ++i)
        EXPECT_LE(endLevelDb(m.recordings[i], kSampleRate), -50.0) << m.catalogue.zones[i].sampleName;
}

// The stored gains bring every zone of an instrument to one loudness, softer layers by their table
// (or to the same loudness when there is none), every percussion take to one peak.
TEST(MaterialChecks, GainsLevelTheRecordingsAndKeepThePeaksBelowFullScale)
{
    const Material& m = material();
    ASSERT_TRUE(m.error.empty()) << m.error;
    for (const auto& instrument : m.catalogue.instruments)
    {
        SCOPED_TRACE(instrument.name);
        std::vector<double> levels;
        for (int index : instrument.zones)
        {
            const auto& zone = m.catalogue.zones[static_cast<size_t>(index)];
            const auto& samples = m.recordings[static_cast<size_t>(index)];
            const double gain = cell(m, zone.sampleName, "gain");
            ASSERT_GT(gain, 0.0) << zone.sampleName;
            // This is the peak of the stored samples, before the gain is applied.
            EXPECT_LT(peakAbsolute(samples), 1.0) << zone.sampleName;
            if (!instrument.pitched)
            {
                // Percussion is compared by its peak after the gain: a peak of 0.5 with a gain of
                // 1.6 gives 0.8, about -1.9 dB.
                levels.push_back(20.0 * std::log10(peakAbsolute(samples) * gain));
                continue;
            }
            // Taking the layer's own level off again makes the layers comparable: a layer set to
            // -6 dB that measures -26 counts as -20, the same as a top layer that measures -20.
            const double layerDb = instrument.layerLevelsDb.empty()
                                       ? 0.0
                                       : instrument.layerLevelsDb[static_cast<size_t>(zone.layer)];
            std::vector<float> scaled = samples;
            for (auto& sample : scaled)
                sample = static_cast<float>(sample * gain);
            levels.push_back(zavrin::loudness::maxMomentaryLufs(scaled, kSampleRate) - layerDb);
        }
        // Only the spread within one instrument is judged, not its absolute level. Both iterators
        // are dereferenced, so an instrument needs at least one zone.
        const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
        EXPECT_LE(*high - *low, 1.0) << "levels of " << instrument.name << " spread from " << *low << " to "
                                     << *high;
    }
}
