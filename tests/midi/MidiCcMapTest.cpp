#include "midi/MidiCcMap.h"

#include <gtest/gtest.h>

namespace zavrin
{
namespace
{

int countOf(const MidiCcMap& map, const MidiTarget& target)
{
    int n = 0;
    for (const MidiTarget& entry : map.entries)
        n += entry == target ? 1 : 0;
    return n;
}

TEST(MidiCcMap, StartsEmpty)
{
    const MidiCcMap map;
    EXPECT_EQ(countOf(map, MidiTarget{}), MidiCcMap::kSize);
}

TEST(MidiCcMap, BindingMovesATargetToItsNewNumber)
{
    MidiCcMap map;
    const MidiTarget cutoff = MidiTarget::parameter("filterCutoff");
    map.bind(7, cutoff);
    map.bind(5, cutoff);
    EXPECT_EQ(map.entries[5], cutoff);
    EXPECT_EQ(map.entries[7], MidiTarget{});
    EXPECT_EQ(countOf(map, cutoff), 1);

    // Binding again on the same number keeps it there once.
    map.bind(5, cutoff);
    EXPECT_EQ(map.entries[5], cutoff);
    EXPECT_EQ(countOf(map, cutoff), 1);
}

TEST(MidiCcMap, DifferentTargetsShareTheMap)
{
    MidiCcMap map;
    const MidiTarget cutoff = MidiTarget::parameter("filterCutoff");
    const MidiTarget swing = MidiTarget::parameter("phraseSwing");
    map.bind(1, cutoff);
    map.bind(2, swing);
    map.bind(3, MidiTarget::chordPad(0));
    map.bind(4, MidiTarget::phrasePad(0));
    EXPECT_EQ(map.entries[1], cutoff);
    EXPECT_EQ(map.entries[2], swing);
    EXPECT_EQ(map.entries[3], MidiTarget::chordPad(0));
    EXPECT_EQ(map.entries[4], MidiTarget::phrasePad(0));

    // A later target on a taken number replaces the earlier one there.
    map.bind(2, cutoff);
    EXPECT_EQ(map.entries[1], MidiTarget{});
    EXPECT_EQ(map.entries[2], cutoff);
    EXPECT_EQ(countOf(map, swing), 0);
}

TEST(MidiCcMap, BindingNoneClearsOnlyThatNumber)
{
    MidiCcMap map;
    map.bind(5, MidiTarget::action("hold.chord"));
    map.bind(6, MidiTarget::action("hold.phrase"));
    map.bind(5, MidiTarget{});
    EXPECT_EQ(map.entries[5], MidiTarget{});
    EXPECT_EQ(map.entries[6], MidiTarget::action("hold.phrase"));
}

TEST(MidiCcMap, IgnoresNumbersOutsideTheMap)
{
    MidiCcMap map;
    const MidiTarget cutoff = MidiTarget::parameter("filterCutoff");
    map.bind(127, cutoff);
    for (int number : {128, -1, 1000, -2147483647 - 1})
    {
        SCOPED_TRACE(number);
        map.bind(number, MidiTarget::parameter("phraseSwing"));
        map.bind(number, cutoff);
        EXPECT_EQ(map.entries[127], cutoff);
        EXPECT_EQ(countOf(map, MidiTarget{}), MidiCcMap::kSize - 1);
    }
}

TEST(MidiCcMap, MovesAnEntryPassedFromTheMapItself)
{
    MidiCcMap map;
    map.bind(7, MidiTarget::chordPad(2));
    map.bind(5, map.entries[7]);
    EXPECT_EQ(map.entries[5], MidiTarget::chordPad(2));
    EXPECT_EQ(map.entries[7], MidiTarget{});
}

TEST(MidiCcMap, ClearAllEmptiesEveryEntry)
{
    MidiCcMap map;
    for (int n = 0; n < MidiCcMap::kSize; ++n)
        map.bind(n, MidiTarget::chordPad(n));
    map.clearAll();
    EXPECT_EQ(countOf(map, MidiTarget{}), MidiCcMap::kSize);
}

} // namespace
} // namespace zavrin
