#pragma once

// The catalogue tables of the embedded audio: which instruments and sounds exist, how their
// recordings are named, and which wavetables there are. Read from resources/catalogue/*.tsv.

#include <string>
#include <vector>

namespace zavrin::resgen
{

struct CatalogueZone
{
    std::string sampleName; // resource base name, e.g. "Marimba_C3_v1" or "Stone_Take4"
    int instrument = 0;     // index into Catalogue::instruments
    int layer = 0;          // velocity layer, 0 = softest
    int key = -1;           // MIDI note of a keyed zone (C4 = 60), -1 for a percussion take
    int take = 0;           // take number of a percussion recording (1-based), 0 when not a take
};

struct CatalogueInstrument
{
    bool pitched = true;
    std::string name;               // e.g. "Mark_II_Rhodes"
    int recordings = 0;             // number of recordings the tables list
    std::string longestSecondsText; // the longest recording's length as written, e.g. "43.3346"
    double longestSeconds = 0.0;
    int layerCount = 1;
    std::vector<double> layerLevelsDb; // empty when the layers carry no level table
    std::vector<int> zones;            // indices into Catalogue::zones, in zone-table order
};

struct CatalogueWavetable
{
    std::string name;
    double gainTrim = 1.0;
};

struct Catalogue
{
    std::vector<CatalogueInstrument> instruments;
    std::vector<CatalogueZone> zones;
    std::vector<CatalogueWavetable> wavetables;
};

// Reads instruments.tsv, zones.tsv and wavetables.tsv from a folder and checks them against each
// other (counts, layer levels, ascending keys, unique names). False with a message on any fault.
bool loadCatalogue(const std::string& folder, Catalogue& catalogue, std::string& error);

// "Cs3" -> 49; -1 when the text is not a note name.
int parseNoteName(const std::string& text);

} // namespace zavrin::resgen
