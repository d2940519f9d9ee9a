/*
 * Loads three tab-separated tables into one catalogue of instruments, recordings and wavetables,
 * and stops with a message at the first inconsistency. All tables are read as rows of text before
 * any row is interpreted. Instruments come first because zone rows name them; each zone then
 * stores an index into the instrument list, and each instrument collects indices into the zone
 * list. Counts and layer levels can be checked only after the last zone row. Entries are appended
 * as they are parsed, so a failed load leaves the catalogue partly filled.
 */
#include "tools/resgen/Catalogue.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace zavrin::resgen
{

namespace
{

// std::getline reports no empty field after a closing separator, so it is added by hand: "a,b,"
// gives "a", "b" and "". Without it a row with an empty last column would come out one field
// short. Empty text gives no fields at all.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// Rows of a tab-separated file without comment lines (#) and blank lines.
bool readRows(const std::string& path, size_t columns, std::vector<std::vector<std::string>>& rows,
              std::string& error)
{
    std::ifstream in(path);
    if (!in)
    {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line))
    {
        // Counts skipped lines too, so that the message names the line as an editor shows it.
        ++lineNumber;
        // A carriage return left by CRLF line endings would stick to the last field, and "-" would
        // no longer compare equal. It goes before the blank-line test so that empty CRLF lines are
        // skipped as well.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        auto fields = split(line, '\t');
        if (fields.size() != columns)
        {
            error = path + ":" + std::to_string(lineNumber) + ": expected " + std::to_string(columns) +
                    " columns";
            return false;
        }
        rows.push_back(std::move(fields));
    }
    return true;
}

// The whole text must be a number: strtod stops at the first character it cannot use, so "1.5x" is
// refused. Empty text needs its own test, because strtod would stop on the terminator and it would
// pass as 0.
bool parseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0';
}

} // namespace

int parseNoteName(const std::string& text)
{
    // Semitones above C. A and B hold the largest values because octave numbers change at C, not
    // at A.
    static const int kLetterPitch[] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'G')
        return -1;
    int pitch = kLetterPitch[text[0] - 'A'];
    size_t position = 1;
    if (text[position] == 's')
    {
        ++pitch;
        ++position;
    }
    // Exactly one character, the octave digit, must remain, so "Cs" and "C10" both fail.
    if (position + 1 != text.size() || text[position] < '0' || text[position] > '9')
        return -1;
    // The added 1 puts C0 at note 12: "A4" gives 9 + 12 * 5 = 69.
    return pitch + 12 * (text[position] - '0' + 1);
}

bool loadCatalogue(const std::string& folder, Catalogue& catalogue, std::string& error)
{
    std::vector<std::vector<std::string>> instrumentRows, zoneRows, wavetableRows;
    if (!readRows(folder + "/instruments.tsv", 5, instrumentRows, error) ||
        !readRows(folder + "/zones.tsv", 4, zoneRows, error) ||
        !readRows(folder + "/wavetables.tsv", 2, wavetableRows, error))
        return false;

    for (const auto& row : instrumentRows)
    {
        CatalogueInstrument instrument;
        if (row[0] != "voice2" && row[0] != "percussion")
        {
            error = "unknown instrument kind " + row[0];
            return false;
        }
        instrument.pitched = row[0] == "voice2";
        instrument.name = row[1];
        instrument.recordings = std::atoi(row[2].c_str());
        instrument.longestSecondsText = row[3];
        if (!parseNumber(row[3], instrument.longestSeconds) || instrument.longestSeconds <= 0.0)
        {
            error = instrument.name + ": bad longest length " + row[3];
            return false;
        }
        // "-" leaves the level list empty, which also switches off the level check further down.
        if (row[4] != "-")
            for (const auto& text : split(row[4], ','))
            {
                double db = 0.0;
                if (!parseNumber(text, db))
                {
                    error = instrument.name + ": bad layer level " + text;
                    return false;
                }
                instrument.layerLevelsDb.push_back(db);
            }
        catalogue.instruments.push_back(std::move(instrument));
    }

    std::set<std::string> names;
    for (const auto& row : zoneRows)
    {
        int index = -1;
        for (size_t i = 0; i < catalogue.instruments.size(); ++i)
            if (catalogue.instruments[i].name == row[0])
                index = static_cast<int>(i);
        if (index < 0)
        {
            error = "zones of unknown instrument " + row[0];
            return false;
        }
        // The reference stays valid through the row because the instrument list no longer grows
        // here.
        auto& instrument = catalogue.instruments[static_cast<size_t>(index)];
        const int layer = std::atoi(row[1].c_str());
        // layerCount starts at 1, so an instrument's first row is recognised by its empty zone
        // list and must be layer 0. After that layerCount is the next number due: after layers 0
        // and 1 only 2 is accepted, so each layer has exactly one row.
        if (layer != (instrument.zones.empty() ? 0 : instrument.layerCount))
        {
            error = instrument.name + ": layers must be listed in order, from 0";
            return false;
        }
        instrument.layerCount = layer + 1;
        const std::string suffix = row[2] == "-" ? std::string() : row[2];

        std::vector<std::string> keys;
        if (row[3] != "-")
            keys = split(row[3], ',');
        // A row without keys still stands for one recording; the empty key makes the loop run
        // once.
        if (keys.empty())
            keys.emplace_back();
        // Starts again with each row, so keys ascend within a layer and may repeat in the next.
        int previousKey = -1;
        for (const auto& keyText : keys)
        {
            CatalogueZone zone;
            zone.instrument = index;
            zone.layer = layer;
            // The suffix brings its own underscore: "Marimba", "C3" and "_v1" give
            // "Marimba_C3_v1". Without a key the name is the instrument's alone and the suffix is
            // not used.
            zone.sampleName = keyText.empty() ? instrument.name : instrument.name + "_" + keyText + suffix;
            if (instrument.pitched)
            {
                zone.key = parseNoteName(keyText);
                // Equal keys are refused too, even when spelt differently: "Es3" and "F3" are both
                // 53. An empty key parses to -1, so a pitched instrument has to list its keys.
                if (zone.key < 0 || zone.key <= previousKey)
                {
                    error = zone.sampleName + ": keys must be note names in ascending order";
                    return false;
                }
                previousKey = zone.key;
            }
            else if (!keyText.empty())
            {
                // rfind from position 0 tests only the start of the text. atoi gives 0 when no
                // digits follow, so the test for a positive number also refuses a bare "Take".
                if (keyText.rfind("Take", 0) != 0 || std::atoi(keyText.c_str() + 4) <= 0)
                {
                    error = zone.sampleName + ": percussion recordings are takes";
                    return false;
                }
                zone.take = std::atoi(keyText.c_str() + 4);
            }
            else
                zone.take = 1;
            if (!names.insert(zone.sampleName).second)
            {
                error = "recording listed twice: " + zone.sampleName;
                return false;
            }
            // The size before the push is the index the new zone is about to get.
            instrument.zones.push_back(static_cast<int>(catalogue.zones.size()));
            catalogue.zones.push_back(std::move(zone));
        }
    }

    // Runs over the instruments, not the zone rows, so one that no zone row mentions is checked as
    // well.
    for (const auto& instrument : catalogue.instruments)
    {
        if (static_cast<int>(instrument.zones.size()) != instrument.recordings)
        {
            error = instrument.name + ": " + std::to_string(instrument.zones.size()) +
                    " recordings listed, " + std::to_string(instrument.recordings) + " expected";
            return false;
        }
        // Layers run from softest to loudest, so the last level is the loudest one and the
        // reference for the others.
        if (!instrument.layerLevelsDb.empty() &&
            (static_cast<int>(instrument.layerLevelsDb.size()) != instrument.layerCount ||
             instrument.layerLevelsDb.back() != 0.0))
        {
            error = instrument.name + ": one level per layer, the loudest at 0 dB";
            return false;
        }
    }

    for (const auto& row : wavetableRows)
    {
        CatalogueWavetable table;
        table.name = row[0];
        if (!parseNumber(row[1], table.gainTrim) || table.gainTrim <= 0.0)
        {
            error = table.name + ": bad gain trim";
            return false;
        }
        catalogue.wavetables.push_back(std::move(table));
    }
    return true;
}

} // namespace zavrin::resgen
