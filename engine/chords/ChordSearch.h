#pragma once

#include "engine/chords/Chord.h"

#include <string>
#include <string_view>
#include <vector>

namespace zavrin
{

// One hit of the chord-name search.
struct ChordSearchResult
{
    ChordId id;
    std::string name;                 // root in the query's spelling followed by the form's symbol
    std::vector<std::string> aliases; // the other names of the same chord, in catalogue order
    std::string enharmonics;          // the chord under the other spelling of a black-key root
    ChordSpelling spelling = ChordSpelling::canonical; // how the query wrote its root
};

namespace ChordLibrary
{

// Type-ahead search over every form on all twelve roots: the chords whose name or an alternative
// name matches the typed text, best first, at most `limit`. Blanks and case are ignored, and a
// slash bass typed at the end plays no part.
std::vector<ChordSearchResult> searchChords(std::string_view query, int limit);

} // namespace ChordLibrary

} // namespace zavrin
