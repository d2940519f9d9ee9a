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

// What a computer key does under a map, as the keyboard drawings colour it.
enum class QwertyKeyRole : int
{
    none = 0,
    chordPad = 1,
    phrasePad = 2,
    octaveDown = 3,
    octaveUp = 4,
    ratchetDuplet = 5,
    ratchetTriplet = 6,
    hold = 7,
    joystick = 8,
};

// The role of the key typing `character`: the pad keys first, chord and phrase pad by pad, then the
// octave, ratchet and hold keys. A key that types nothing ('\0') never matches.
QwertyKeyRole qwertyKeyRole(const QwertyKeyMap& map, char character);

} // namespace zavrin
