/*
 * Covers the two rules behind name clashes: when two names count as the same, and when a name is
 * already taken. presetNamesMatch compares trimmed names with ASCII letters lower-cased.
 * presetNameIsTaken applies that comparison to the documents of one group and leaves out the
 * document being saved.
 */
#include "presets/PresetNames.h"

#include <gtest/gtest.h>

namespace
{

using zavrin::PresetNameRef;
using zavrin::PresetOwner;

TEST(PresetNames, NamesMatchWhenTrimmedAndLowerCasedInAsciiOnly)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool match;
    };
    // É is C3 89 and é is C3 A9, so the third row differs in its last byte. The fourth has the
    // same bytes there and differs in ASCII case alone.
    const Case cases[] = {
        {" Warm Pad ", "warm pad", true},
        {"\t\n\v\f\rKeys\r\n", "KEYS", true},
        {"CAF\xC3\x89", "caf\xC3\xA9", false}, // only ASCII letters are lower-cased
        {"caf\xC3\xA9", "CAF\xC3\xA9", true},
        {"Warm  Pad", "warm pad", false},       // inner white space counts
        {"", "   ", true},
        {"a\xC2\xA0", "a", false},              // a no-break space is not ASCII white space
        {"Keys", "Key", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(zavrin::presetNamesMatch(c.a, c.b), c.match);
        // The swapped call checks that the order of the two names makes no difference.
        EXPECT_EQ(zavrin::presetNamesMatch(c.b, c.a), c.match);
    }
}

TEST(PresetNames, ANameIsTakenByAnyOtherDocumentOfItsGroup)
{
    const std::vector<PresetNameRef> names = {
        {PresetOwner::user, "mine", "Warm Pad", 0},
        {PresetOwner::global, "factory", "Glass Bells", 0},
        {PresetOwner::user, "simple", "Soft Pluck", 1},
    };
    struct Case
    {
        const char* name;
        const char* candidate;
        PresetOwner owner;
        const char* id;
        int group;
        bool taken;
    };
    // A document is recognised as itself by owner and id together, so "mine" under the global
    // owner still clashes with the user's "mine". An empty id equals no id in the list, so a new
    // document is compared with its whole group.
    const Case cases[] = {
        {"free name", "Night Drive", PresetOwner::user, "", 0, false},
        {"trim and case", "  warm PAD ", PresetOwner::user, "", 0, true},
        {"saving itself under its own name", "Warm Pad", PresetOwner::user, "mine", 0, false},
        {"a new document (empty id) meets its own old name", "Warm Pad", PresetOwner::user, "", 0, true},
        {"same id, other owner, is another document", "Warm Pad", PresetOwner::global, "mine", 0, true},
        {"a factory name is taken for a user document", "glass bells", PresetOwner::user, "x", 0, true},
        {"other group not compared", "Soft Pluck", PresetOwner::user, "", 0, false},
        {"its own group compared", "soft pluck", PresetOwner::user, "", 1, true},
        {"self skipped only in its group", "Soft Pluck", PresetOwner::user, "simple", 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zavrin::presetNameIsTaken(names, c.candidate, c.owner, c.id, c.group), c.taken);
    }
    EXPECT_FALSE(zavrin::presetNameIsTaken({}, "Anything", PresetOwner::user, "", 0));
}

} // namespace
