/*
 * Checks which computer keys play pads and controls for each grid layout, so that the keys stay on
 * the same side as the grid they play.
 */
#include "ui/main/rules/QwertyKeyMap.h"

#include <gtest/gtest.h>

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
    // Layout 1 exchanges whole sides: the two sets of sixteen pad keys, the octave pair 5 and 6
    // with the ratchet pair - and =, and the hold keys b and n. Only the value 1 swaps here; 2 and
    // -1 must give the same map as 0 instead of failing.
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

} // namespace
} // namespace zavrin
