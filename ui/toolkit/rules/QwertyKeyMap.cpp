#include "ui/toolkit/rules/QwertyKeyMap.h"

#include <algorithm>

namespace zavrin
{

QwertyKeyMap qwertyKeyMapForGridLayout(int gridLayout)
{
    if (gridLayout != 1)
        return {};
    // Everything follows the hands: the keys each hand reaches stay with the grid on that side.
    QwertyKeyMap swapped;
    swapped.chordPadKeys = kRightHandPadKeys;
    swapped.phrasePadKeys = kLeftHandPadKeys;
    swapped.octaveDownKey = '-';
    swapped.octaveUpKey = '=';
    swapped.ratchetDupletKey = '5';
    swapped.ratchetTripletKey = '6';
    swapped.chordHoldKey = 'n';
    swapped.phraseHoldKey = 'b';
    swapped.chordsOnLeft = false;
    return swapped;
}

QwertyKeyRole qwertyKeyRole(const QwertyKeyMap& map, char character)
{
    if (character == '\0')
        return QwertyKeyRole::none;
    // Pad by pad, chord before phrase, so a map whose blocks share a key gives it to the lower pad.
    const std::size_t pads = std::max(map.chordPadKeys.size(), map.phrasePadKeys.size());
    for (std::size_t pad = 0; pad < pads; ++pad)
    {
        if (pad < map.chordPadKeys.size() && map.chordPadKeys[pad] == character)
            return QwertyKeyRole::chordPad;
        if (pad < map.phrasePadKeys.size() && map.phrasePadKeys[pad] == character)
            return QwertyKeyRole::phrasePad;
    }
    if (map.octaveDownKey == character)
        return QwertyKeyRole::octaveDown;
    if (map.octaveUpKey == character)
        return QwertyKeyRole::octaveUp;
    if (map.ratchetDupletKey == character)
        return QwertyKeyRole::ratchetDuplet;
    if (map.ratchetTripletKey == character)
        return QwertyKeyRole::ratchetTriplet;
    if (map.phraseHoldKey == character || map.chordHoldKey == character)
        return QwertyKeyRole::hold;
    return QwertyKeyRole::none;
}

} // namespace zavrin
