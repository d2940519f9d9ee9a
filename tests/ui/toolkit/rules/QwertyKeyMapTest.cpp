#include "ui/toolkit/rules/QwertyKeyMap.h"

#include <gtest/gtest.h>

#include <string>

namespace zavrin
{
namespace
{

TEST(QwertyKeyMap, LayoutsFollowTheHands)
{
    struct Case
    {
        const char* name;
        int gridLayout;
        std::string_view chordKeys;
        std::string_view phraseKeys;
        char octaveDown, octaveUp, duplet, triplet, chordHold, phraseHold;
        bool chordsOnLeft;
    };
    const Case cases[] = {
        {"default", 0, "1234qwerasdfzxcv", "7890uiopjkl;m,./", '5', '6', '-', '=', 'b', 'n', true},
        {"swapped", 1, "7890uiopjkl;m,./", "1234qwerasdfzxcv", '-', '=', '5', '6', 'n', 'b', false},
        {"hand-edited 2 gives the default", 2, "1234qwerasdfzxcv", "7890uiopjkl;m,./", '5', '6', '-', '=', 'b', 'n',
         true},
        {"hand-edited -1 gives the default", -1, "1234qwerasdfzxcv", "7890uiopjkl;m,./", '5', '6', '-', '=', 'b',
         'n', true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QwertyKeyMap map = qwertyKeyMapForGridLayout(c.gridLayout);
        EXPECT_EQ(map.chordPadKeys, c.chordKeys);
        EXPECT_EQ(map.phrasePadKeys, c.phraseKeys);
        EXPECT_EQ(map.octaveDownKey, c.octaveDown);
        EXPECT_EQ(map.octaveUpKey, c.octaveUp);
        EXPECT_EQ(map.ratchetDupletKey, c.duplet);
        EXPECT_EQ(map.ratchetTripletKey, c.triplet);
        EXPECT_EQ(map.chordHoldKey, c.chordHold);
        EXPECT_EQ(map.phraseHoldKey, c.phraseHold);
        EXPECT_EQ(map.chordsOnLeft, c.chordsOnLeft);
    }
    EXPECT_EQ(QwertyKeyMap{}, qwertyKeyMapForGridLayout(0)); // the initial map is the default
}

// Every key of both layouts, as the keyboard drawing colours it: the two pad blocks swap, the octave
// and ratchet pairs trade places, and the hold keys stay holds.
TEST(QwertyKeyMap, RolesFollowTheLayout)
{
    using R = QwertyKeyRole;
    struct Case
    {
        char key;
        R left;  // gridLayout 0
        R right; // gridLayout 1
    };
    const Case cases[] = {
        {'1', R::chordPad, R::phrasePad},   {'v', R::chordPad, R::phrasePad},   {'q', R::chordPad, R::phrasePad},
        {'7', R::phrasePad, R::chordPad},   {';', R::phrasePad, R::chordPad},   {'/', R::phrasePad, R::chordPad},
        {'5', R::octaveDown, R::ratchetDuplet}, {'6', R::octaveUp, R::ratchetTriplet},
        {'-', R::ratchetDuplet, R::octaveDown}, {'=', R::ratchetTriplet, R::octaveUp},
        {'b', R::hold, R::hold},            {'n', R::hold, R::hold},
        {'t', R::none, R::none},            {'g', R::none, R::none},            {' ', R::none, R::none},
        {'`', R::none, R::none},            {'Q', R::none, R::none}, // the map holds lower-case keys only
        {'\0', R::none, R::none},          // a modifier or blank key types nothing
    };
    const QwertyKeyMap left = qwertyKeyMapForGridLayout(0);
    const QwertyKeyMap right = qwertyKeyMapForGridLayout(1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(1, c.key));
        EXPECT_EQ(qwertyKeyRole(left, c.key), c.left);
        EXPECT_EQ(qwertyKeyRole(right, c.key), c.right);
    }
    // Thirty-two pad keys and six more in each layout, nothing else.
    for (const auto* map : {&left, &right})
    {
        int counted[9] = {};
        for (int ch = 1; ch < 128; ++ch)
            ++counted[static_cast<int>(qwertyKeyRole(*map, static_cast<char>(ch)))];
        EXPECT_EQ(counted[1], 16);
        EXPECT_EQ(counted[2], 16);
        EXPECT_EQ(counted[3] + counted[4] + counted[5] + counted[6], 4);
        EXPECT_EQ(counted[7], 2);
    }
}

// A map whose two blocks share a key gives it to the chord pad when its chord pad comes first, and to
// the phrase pad when the phrase pad with that key has the lower number.
TEST(QwertyKeyMap, ASharedKeyGoesToTheLowerPadChordFirst)
{
    QwertyKeyMap map;
    map.chordPadKeys = "ab";
    map.phrasePadKeys = "ba";
    EXPECT_EQ(qwertyKeyRole(map, 'a'), QwertyKeyRole::chordPad);
    EXPECT_EQ(qwertyKeyRole(map, 'b'), QwertyKeyRole::phrasePad);
    map.octaveDownKey = 'a'; // pads win over every single key
    EXPECT_EQ(qwertyKeyRole(map, 'a'), QwertyKeyRole::chordPad);
}

} // namespace
} // namespace zavrin
