#pragma once

#include <string_view>

// Which computer keys play which pads, and which hold key goes with which grid. The two hands swap
// when the player puts the phrase grid on the left (the "gridLayout" setting 1).

namespace zavrin
{

// Sixteen pad keys of a block, pad 1 first.
inline constexpr std::string_view kLeftHandPadKeys = "1234qwerasdfzxcv";
inline constexpr std::string_view kRightHandPadKeys = "7890uiopjkl;m,./";

struct QwertyKeyMap
{
    std::string_view chordPadKeys = kLeftHandPadKeys;
    std::string_view phrasePadKeys = kRightHandPadKeys;
    char octaveDownKey = '5';
    char octaveUpKey = '6';
    char ratchetDupletKey = '-';
    char ratchetTripletKey = '=';
    char chordHoldKey = 'b';
    char phraseHoldKey = 'n';
    bool chordsOnLeft = true;

    bool operator==(const QwertyKeyMap&) const = default;
};

// The map for a "gridLayout" value; any value but 1 (the file is hand-editable) gives the default.
QwertyKeyMap qwertyKeyMapForGridLayout(int gridLayout);

} // namespace zavrin
