/*
 * Checks that MidiCcMap, a table from control change numbers to targets, keeps a target at no more
 * than one number and survives bad input. Tests bind targets, read single entries back with
 * target, and use countOf over the whole table to find copies or losses elsewhere. An entry equal
 * to MidiTarget{} counts as empty.
 */
#include "midi/MidiCcMap.h"

#include "engine/core/ParamRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace zavrin
{
namespace
{

// Scans the whole table, so it also finds a copy left at a number the test did not name. Passing
// MidiTarget{} counts the empty entries.
int countOf(const MidiCcMap& map, const MidiTarget& target)
{
    int n = 0;
    for (int number = 0; number < MidiCcMap::kSize; ++number)
        n += map.target(number) == target ? 1 : 0;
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
    EXPECT_EQ(map.target(5), cutoff);
    EXPECT_EQ(map.target(7), MidiTarget{});
    EXPECT_EQ(countOf(map, cutoff), 1);

    // Binding again on the same number keeps it there once.
    map.bind(5, cutoff);
    EXPECT_EQ(map.target(5), cutoff);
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
    EXPECT_EQ(map.target(1), cutoff);
    EXPECT_EQ(map.target(2), swing);
    EXPECT_EQ(map.target(3), MidiTarget::chordPad(0));
    EXPECT_EQ(map.target(4), MidiTarget::phrasePad(0));

    // A later target on a taken number replaces the earlier one there.
    map.bind(2, cutoff);
    // One bind changed two entries: number 2 lost swing, which is now nowhere in the map, and
    // number 1 lost cutoff because the target moved.
    EXPECT_EQ(map.target(1), MidiTarget{});
    EXPECT_EQ(map.target(2), cutoff);
    EXPECT_EQ(countOf(map, swing), 0);
}

TEST(MidiCcMap, BindingNoneClearsOnlyThatNumber)
{
    MidiCcMap map;
    map.bind(5, MidiTarget::action("hold.chord"));
    map.bind(6, MidiTarget::action("hold.phrase"));
    map.bind(5, MidiTarget{});
    EXPECT_EQ(map.target(5), MidiTarget{});
    EXPECT_EQ(map.target(6), MidiTarget::action("hold.phrase"));
}

TEST(MidiCcMap, IgnoresNumbersOutsideTheMap)
{
    MidiCcMap map;
    const MidiTarget cutoff = MidiTarget::parameter("filterCutoff");
    map.bind(127, cutoff);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, and a
    // wider type would break the deduction of the list's element type.
    for (int number : {128, -1, 1000, -2147483647 - 1})
    {
        SCOPED_TRACE(number);
        map.bind(number, MidiTarget::parameter("phraseSwing"));
        // cutoff already sits at 127. A bind that removed the old entry before checking the number
        // would lose it here.
        map.bind(number, cutoff);
        EXPECT_EQ(map.target(127), cutoff);
        EXPECT_EQ(countOf(map, MidiTarget{}), MidiCcMap::kSize - 1);
    }
}

TEST(MidiCcMap, MovesAnEntryPassedFromTheMapItself)
{
    MidiCcMap map;
    map.bind(7, MidiTarget::chordPad(2));
    // The argument comes from the very entry this call empties. If it refers into the map,
    // clearing number 7 before the value is stored at 5 would leave both empty.
    map.bind(5, map.target(7));
    EXPECT_EQ(map.target(5), MidiTarget::chordPad(2));
    EXPECT_EQ(map.target(7), MidiTarget{});
}

// The map keeps names in place, so every name a target can have must fit it.
TEST(MidiCcMap, HoldsEveryParameterAndActionByItsFullName)
{
    MidiCcMap map;
    const ParamSchema* rows = paramRegistry();
    for (int i = 0; i < paramRegistrySize(); ++i)
    {
        SCOPED_TRACE(rows[i].serializedName);
        map.bind(9, MidiTarget::parameter(rows[i].serializedName));
        EXPECT_EQ(map.target(9), MidiTarget::parameter(rows[i].serializedName));
    }
    for (const std::string_view action : kMidiActionIds)
    {
        SCOPED_TRACE(action);
        map.bind(9, MidiTarget::action(std::string(action)));
        EXPECT_EQ(map.target(9), MidiTarget::action(std::string(action)));
    }
}

TEST(MidiCcMap, ANameThatCannotBeHeldClearsItsNumber)
{
    const std::string longest(LearnMapEntry::kIdCapacity, 'p');
    struct Case
    {
        const char* name;
        MidiTarget target;
        MidiTarget expected;
    };
    // The NUL row passes its length, 6 + 1 + 6 = 13, because a string built from the bare literal
    // would end at the NUL and become the acceptable name "filter".
    const Case cases[] = {
        {"longest name", MidiTarget::parameter(longest), MidiTarget::parameter(longest)},
        {"one character too long", MidiTarget::parameter(longest + "p"), MidiTarget{}},
        {"action too long", MidiTarget::action(longest + "p"), MidiTarget{}},
        {"a NUL inside", MidiTarget::parameter(std::string("filter\0Cutoff", 13)), MidiTarget{}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiCcMap map;
        // Number 4 starts out taken, so that a refused name which clears the entry can be told
        // from one that is merely ignored.
        map.bind(4, MidiTarget::chordPad(1));
        map.bind(4, c.target);
        EXPECT_EQ(map.target(4), c.expected);
        EXPECT_EQ(countOf(map, MidiTarget{}), MidiCcMap::kSize - (c.expected == MidiTarget{} ? 0 : 1));
    }
}

TEST(MidiCcMap, ClearAllEmptiesEveryEntry)
{
    MidiCcMap map;
    // Each number needs a different pad. A shared target would move along with every bind and
    // leave a single entry filled.
    for (int n = 0; n < MidiCcMap::kSize; ++n)
        map.bind(n, MidiTarget::chordPad(n));
    map.clearAll();
    EXPECT_EQ(countOf(map, MidiTarget{}), MidiCcMap::kSize);
}

} // namespace
} // namespace zavrin
