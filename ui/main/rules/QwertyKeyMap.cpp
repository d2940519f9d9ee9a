#include "ui/main/rules/QwertyKeyMap.h"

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

} // namespace zavrin
