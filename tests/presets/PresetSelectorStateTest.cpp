/*
 * These tests check how a preset menu is built from a store's user and factory lists, and how a
 * preset row decides whether to push that menu and which buttons to show. The stores are filled in
 * memory, so no folder is opened and list order is exactly as written. Each menu is compared with
 * hand-built entries and with the selected item id, which counts from 1: the entry at index 0 has
 * item id 1. The last test feeds two such menus, one applied and one fresh, to the row decision.
 */
#include "presets/PresetSelectorState.h"

#include "documents/BankDocs.h"
#include "documents/PerformanceDoc.h"
#include "documents/SynthPresetDoc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using zavrin::ChordBankDoc;
using zavrin::PresetOwner;
using zavrin::ui::buildPresetSelectorState;
using zavrin::ui::PresetMenuEntry;
using zavrin::ui::PresetSelectorState;
using zavrin::ui::PresetStore;
using zavrin::ui::ShowEveryPreset;

constexpr PresetOwner kUser = PresetOwner::user;
constexpr PresetOwner kGlobal = PresetOwner::global;

// Sets just the three fields the menu cases rely on and leaves the rest at their defaults. It is a
// template because chord banks, synth presets and performances all need it.
template <typename Doc>
Doc named(const std::string& id, const std::string& name, PresetOwner owner)
{
    Doc doc;
    doc.id = id;
    doc.name = name;
    doc.owner = owner;
    return doc;
}

// User banks A (newer) and B, factory banks F (newer) and G.
PresetStore<ChordBankDoc> banks()
{
    PresetStore<ChordBankDoc> store;
    store.userDocs = {named<ChordBankDoc>("a", "A", kUser), named<ChordBankDoc>("b", "B", kUser)};
    store.globalDocs = {named<ChordBankDoc>("f", "F", kGlobal), named<ChordBankDoc>("g", "G", kGlobal)};
    return store;
}

// An ordinary row: neither an action nor preceded by a separator. The header is passed for the
// first listed document of a section alone, and an unsaved entry is written with an empty id and
// no header.
PresetMenuEntry item(PresetOwner owner, const std::string& id, const std::string& label, const std::string& header = "")
{
    return {owner, id, false, label, header, false};
}

// The closing row of a menu. It is an action with a separator before it, has no id, and gets the
// "+ " prefix here, so callers pass the bare text they also pass to the builder.
PresetMenuEntry createEntry(const std::string& label)
{
    return {kUser, "", true, "+ " + label, "", true};
}

TEST(PresetSelectorState, MenuCases)
{
    const auto store = banks();
    struct Case
    {
        const char* name;
        std::string currentName;
        bool modified;
        // Tells the builder whether the id may be matched against the lists. With false, even a
        // listed id such as "a" yields an unsaved entry, as the last case shows.
        bool lookUp;
        PresetOwner owner;
        std::string id;
        std::vector<PresetMenuEntry> entries;
        // An item id, not an index. In the first case "b" is at index 1, so 2 is expected; where
        // an unsaved entry comes first it takes 1, and "a" moves from 1 to 2.
        int selected;
    };
    const Case cases[] = {
        {"listed user bank, modified: marked once in its section",
         "B", true, true, kUser, "b",
         {item(kUser, "a", "A", "User"), item(kUser, "b", "B*"), item(kGlobal, "f", "F", "Global"),
          item(kGlobal, "g", "G"), createEntry("Create Chord Bank")},
         2},
        {"listed factory bank, unmodified",
         "G", false, true, kGlobal, "g",
         {item(kUser, "a", "A", "User"), item(kUser, "b", "B"), item(kGlobal, "f", "F", "Global"),
          item(kGlobal, "g", "G"), createEntry("Create Chord Bank")},
         4},
        {"a new bank (empty id, not looked up), modified: the unsaved entry first and selected",
         "New Chord Bank", true, false, kUser, "",
         {item(kUser, "", "New Chord Bank*"), item(kUser, "a", "A", "User"), item(kUser, "b", "B"),
          item(kGlobal, "f", "F", "Global"), item(kGlobal, "g", "G"), createEntry("Create Chord Bank")},
         1},
        {"looked up but gone from the list",
         "Deleted", false, true, kUser, "zz",
         {item(kUser, "", "Deleted"), item(kUser, "a", "A", "User"), item(kUser, "b", "B"),
          item(kGlobal, "f", "F", "Global"), item(kGlobal, "g", "G"), createEntry("Create Chord Bank")},
         1},
        {"an id of the other owner's list is not found",
         "F", false, true, kUser, "f",
         {item(kUser, "", "F"), item(kUser, "a", "A", "User"), item(kUser, "b", "B"),
          item(kGlobal, "f", "F", "Global"), item(kGlobal, "g", "G"), createEntry("Create Chord Bank")},
         1},
        {"listed but not looked up",
         "A", false, false, kUser, "a",
         {item(kUser, "", "A"), item(kUser, "a", "A", "User"), item(kUser, "b", "B"),
          item(kGlobal, "f", "F", "Global"), item(kGlobal, "g", "G"), createEntry("Create Chord Bank")},
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PresetSelectorState state = buildPresetSelectorState(store, c.currentName, "Create Chord Bank", c.modified,
                                                                   c.lookUp, c.owner, c.id, ShowEveryPreset{});
        // Fatal on purpose: the loop below indexes both vectors by the expected size, so a shorter
        // menu would be read past its end.
        ASSERT_EQ(state.entries.size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i)
        {
            SCOPED_TRACE("item id " + std::to_string(i + 1));
            // Fields are compared one at a time so that a failure names the field that differs as
            // well as the item id from the trace.
            EXPECT_EQ(state.entries[i].owner, c.entries[i].owner);
            EXPECT_EQ(state.entries[i].id, c.entries[i].id);
            EXPECT_EQ(state.entries[i].isAction, c.entries[i].isAction);
            EXPECT_EQ(state.entries[i].label, c.entries[i].label);
            EXPECT_EQ(state.entries[i].sectionHeader, c.entries[i].sectionHeader);
            EXPECT_EQ(state.entries[i].separatorBefore, c.entries[i].separatorBefore);
        }
        EXPECT_EQ(state.selectedItemId, c.selected);
    }
}

TEST(PresetSelectorState, EmptyListsGiveNoHeaderAndEmptyNamesKeepTheirItemIds)
{
    PresetStore<ChordBankDoc> store;
    // The first document has an empty name. It must still occupy item id 1, otherwise every later
    // item would shift and a pick would reach the wrong document.
    store.globalDocs = {named<ChordBankDoc>("f", "", kGlobal), named<ChordBankDoc>("g", "G", kGlobal)};

    const auto state = buildPresetSelectorState(store, "Init", "Create Chord Bank", false, true, kGlobal, "g",
                                                ShowEveryPreset{});
    // Two factory rows and the create row. Since "g" is found in the global list, no unsaved
    // "Init" entry is added and that name appears nowhere.
    ASSERT_EQ(state.entries.size(), 3u);
    // No "User" header: the menu starts with the "Global" header.
    EXPECT_EQ(state.entries[0], item(kGlobal, "f", "", "Global"));
    EXPECT_EQ(state.entries[1], item(kGlobal, "g", "G"));
    // "g" is second in the list, so its item id is 2 even though the row above it has an empty
    // label.
    EXPECT_EQ(state.selectedItemId, 2);
    EXPECT_EQ(state.entries.back(), createEntry("Create Chord Bank"));

    // With nothing listed at all: the unsaved entry and the create entry.
    const auto bare = buildPresetSelectorState(PresetStore<ChordBankDoc>{}, "Init", "Create Chord Bank", false, false,
                                               kUser, "", ShowEveryPreset{});
    ASSERT_EQ(bare.entries.size(), 2u);
    EXPECT_EQ(bare.entries[0], item(kUser, "", "Init"));
    EXPECT_EQ(bare.entries[1], createEntry("Create Chord Bank"));
    // With no lists to match, the unsaved entry is the selection, so the create action is not the
    // selected row.
    EXPECT_EQ(bare.selectedItemId, 1);
}

TEST(PresetSelectorState, SeveralDocumentsWithTheCurrentIdAreAllMarkedAndTheLastIsSelected)
{
    // Two files may carry the same id, and the store lists both, so the builder has to cope with
    // duplicates.
    PresetStore<ChordBankDoc> store;
    store.userDocs = {named<ChordBankDoc>("same", "Newer", kUser), named<ChordBankDoc>("x", "X", kUser),
                      named<ChordBankDoc>("same", "Older", kUser)};
    const auto state =
        buildPresetSelectorState(store, "Newer", "Create Chord Bank", true, true, kUser, "same", ShowEveryPreset{});
    ASSERT_EQ(state.entries.size(), 4u);
    // The label comes from each document's own name plus the mark, not from the current name
    // passed in; that is why the third row reads "Older*" and not "Newer*".
    EXPECT_EQ(state.entries[0].label, "Newer*");
    EXPECT_EQ(state.entries[1].label, "X");
    EXPECT_EQ(state.entries[2].label, "Older*");
    // Both index 0 and index 2 match "same". The later match wins, so the selected item id is 2 +
    // 1 = 3.
    EXPECT_EQ(state.selectedItemId, 3);
}

TEST(PresetSelectorState, AuthoredInModeListsOnlyDocumentsOfTheEnginesSynthMode)
{
    using zavrin::AuthoredInMode;
    using zavrin::SynthPresetDoc;
    auto simple = named<SynthPresetDoc>("simple", "Simple", kUser);
    // The mode is a property of the document. The "advanced" one below leaves this flag at its
    // default and is expected to count as not simplified.
    simple.simplified = true;
    auto advanced = named<SynthPresetDoc>("advanced", "Advanced", kUser);
    auto factorySimple = named<SynthPresetDoc>("f-simple", "F Simple", kGlobal);
    factorySimple.simplified = true;
    PresetStore<SynthPresetDoc> synths;
    synths.userDocs = {simple, advanced};
    synths.globalDocs = {factorySimple};

    // A baseline saved in the simplified mode while the engine runs advanced is not looked up (the
    // caller's flag): its name stands as the unsaved entry, and no simplified preset is listed.
    const auto advancedMenu = buildPresetSelectorState(synths, "Simple", "Create Synth Preset", false, false, kUser,
                                                       "simple", AuthoredInMode{false});
    // Of three documents just "advanced" passes the filter. With the unsaved entry and the create
    // row that makes three, and the global section vanishes along with its header.
    ASSERT_EQ(advancedMenu.entries.size(), 3u);
    EXPECT_EQ(advancedMenu.entries[0], item(kUser, "", "Simple"));
    // The "User" header sits on the first document that passes the filter, not on the first in the
    // list: "simple" stands before it in userDocs but is left out.
    EXPECT_EQ(advancedMenu.entries[1], item(kUser, "advanced", "Advanced", "User"));
    EXPECT_EQ(advancedMenu.entries[2], createEntry("Create Synth Preset"));
    EXPECT_EQ(advancedMenu.selectedItemId, 1);

    // A looked-up document that the filter refuses counts as not listed.
    const auto refused = buildPresetSelectorState(synths, "Simple", "Create Synth Preset", false, true, kUser,
                                                  "simple", AuthoredInMode{false});
    // The lookup is allowed this time, yet the result is the same menu, because matching covers
    // just the documents that pass the filter.
    EXPECT_EQ(refused.entries, advancedMenu.entries);

    const auto simpleMenu = buildPresetSelectorState(synths, "Simple", "Create Synth Preset", true, true, kUser,
                                                     "simple", AuthoredInMode{true});
    ASSERT_EQ(simpleMenu.entries.size(), 3u);
    // Here the filter accepts the current document, so it is marked in place and no unsaved entry
    // appears.
    EXPECT_EQ(simpleMenu.entries[0], item(kUser, "simple", "Simple*", "User"));
    EXPECT_EQ(simpleMenu.entries[1], item(kGlobal, "f-simple", "F Simple", "Global"));
    EXPECT_EQ(simpleMenu.selectedItemId, 1);

    // A performance goes by its synth preset's mode.
    auto performance = named<zavrin::PerformanceDoc>("p", "P", kUser);
    performance.synthPreset.data.simplified = true;
    // The filter is also called directly, since a performance keeps the flag in its nested synth
    // preset data and not at its top level.
    EXPECT_TRUE(AuthoredInMode{true}(performance));
    EXPECT_FALSE(AuthoredInMode{false}(performance));
    PresetStore<zavrin::PerformanceDoc> performances;
    performances.userDocs = {performance};
    const auto performanceMenu = buildPresetSelectorState(performances, "P", "Create Performance", false, true, kUser,
                                                          "p", AuthoredInMode{false});
    // The single performance is refused, which leaves the unsaved entry and the create row.
    ASSERT_EQ(performanceMenu.entries.size(), 2u);
    EXPECT_EQ(performanceMenu.entries[0], item(kUser, "", "P"));
}

TEST(PresetSelectorState, StatesCompareByEveryFieldOfEveryEntry)
{
    const auto store = banks();
    const auto state =
        buildPresetSelectorState(store, "B", "Create Chord Bank", false, true, kUser, "b", ShowEveryPreset{});
    // Each step below changes one field of a fresh copy, so an inequality can come from that field
    // alone. A field left out of the comparison would let a changed menu pass as already applied.
    auto changed = state;
    EXPECT_EQ(changed, state);
    // Index 2 is "f", the first factory bank, which is the row carrying the "Global" header.
    changed.entries[2].sectionHeader = "";
    EXPECT_NE(changed, state);
    changed = state;
    changed.selectedItemId = 1;
    EXPECT_NE(changed, state);
    changed = state;
    // The last entry is the create row, whose separator flag is true in a built menu.
    changed.entries.back().separatorBefore = false;
    EXPECT_NE(changed, state);
}

TEST(PresetSelectorState, PresetRowPushesOnlyWhatIsNewAndShowsItsButtonsByOwnership)
{
    const auto store = banks();
    const auto applied =
        buildPresetSelectorState(store, "B", "Create Chord Bank", false, true, kUser, "b", ShowEveryPreset{});
    // Differs from the applied state by the mark alone: "B" becomes "B*", while the selected item
    // id stays 2.
    const auto marked =
        buildPresetSelectorState(store, "B", "Create Chord Bank", true, true, kUser, "b", ShowEveryPreset{});
    // The table depends on this value: a shown id of 2 means the selector still agrees with the
    // applied menu, 3 stands for a pick not yet handled, and 0 for an empty selector.
    ASSERT_EQ(applied.selectedItemId, 2);
    struct Case
    {
        const char* name;
        const PresetSelectorState* fresh;
        int shown;
        // In the table, Save needs both modified and own, Delete needs own alone, and the emphasis
        // on save-as follows modified alone. None of the three depends on whether the menu is
        // pushed.
        bool force, modified, own;
        zavrin::ui::PresetRowUpdate expected; // push, save, delete, save-as emphasis
    };
    const Case cases[] = {
        {"unchanged menu: nothing to push", &applied, 2, false, false, true, {false, false, true, false}},
        {"changed menu: pushed", &marked, 2, false, true, true, {true, true, true, true}},
        {"a pick not yet handled is left alone", &marked, 3, false, true, true, {false, true, true, true}},
        {"an empty selector takes the menu", &marked, 0, false, true, true, {true, true, true, true}},
        {"forced: pushed even when unchanged", &applied, 3, true, false, true, {true, false, true, false}},
        {"not the user's own: no Save, no Delete", &marked, 2, false, true, false, {true, false, false, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A menu is pushed when forced, or when it differs from the applied one and the selector
        // shows the applied id or 0. With shown 3 and no force, pushing would overwrite the user's
        // pick before it is handled.
        const auto row = zavrin::ui::decidePresetRow(*c.fresh, applied, c.shown, c.force, c.modified, c.own);
        EXPECT_EQ(row.pushMenu, c.expected.pushMenu);
        EXPECT_EQ(row.saveVisible, c.expected.saveVisible);
        EXPECT_EQ(row.deleteVisible, c.expected.deleteVisible);
        EXPECT_EQ(row.saveAsEmphasised, c.expected.saveAsEmphasised);
    }
}

} // namespace
