/*
 * Checks which stored presets a dialog lists and what it lets the user do with the current one. A
 * store holds user and factory documents; collectPresetNames keeps those its filter type accepts
 * for the live mode. presetDialogFields returns such a list together with the overwrite, share and
 * name-check settings worked out from the family's baseline document. The helpers set just a few
 * fields on each document, and lists are compared by id, so both content and order count.
 */
#include "presets/PresetDialogFields.h"
#include "presets/PresetNameList.h"

#include "documents/BankDocs.h"
#include "documents/PerformanceDoc.h"
#include "documents/SynthPresetDoc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using zavrin::AuthoredInMode;
using zavrin::PresetNameRef;
using zavrin::PresetOwner;
using zavrin::ui::collectPresetNames;
using zavrin::ui::PresetStore;
using zavrin::ui::ShowEveryPreset;

constexpr PresetOwner kUser = PresetOwner::user;
constexpr PresetOwner kGlobal = PresetOwner::global;

zavrin::SynthPresetDoc synth(const std::string& id, const std::string& name, PresetOwner owner, bool simplified)
{
    zavrin::SynthPresetDoc doc;
    doc.id = id;
    doc.name = name;
    doc.owner = owner;
    doc.simplified = simplified;
    return doc;
}

// The filter takes a performance's mode from the synth preset embedded in it, so the flag has to
// be set there.
zavrin::PerformanceDoc performance(const std::string& id, const std::string& name, PresetOwner owner, bool simplified)
{
    zavrin::PerformanceDoc doc;
    doc.id = id;
    doc.name = name;
    doc.owner = owner;
    doc.synthPreset.data.simplified = simplified;
    return doc;
}

std::vector<std::string> idsOf(const std::vector<PresetNameRef>& names)
{
    std::vector<std::string> ids;
    for (const PresetNameRef& n : names)
        ids.push_back(n.id);
    return ids;
}

// User presets u1 (advanced), u2 (simplified), u3 (advanced); factory g1 (simplified), g2 (advanced).
PresetStore<zavrin::SynthPresetDoc> synthStore()
{
    PresetStore<zavrin::SynthPresetDoc> store;
    store.userDocs = {synth("u1", "Warm", kUser, false), synth("u2", "Bright", kUser, true),
                      synth("u3", "Dark", kUser, false)};
    store.globalDocs = {synth("g1", "Factory A", kGlobal, true), synth("g2", "Factory B", kGlobal, false)};
    return store;
}

// AuthoredInMode keeps a document when its simplified flag equals the live mode. With false, u2
// and g1 fall out and u1, u3, g2 remain; with true, it is the other way round.
TEST(PresetNameList, UserNamesFirstThenFactoryOnesInStoreOrderForTheLiveSynthMode)
{
    const auto store = synthStore();
    const auto advanced = collectPresetNames<zavrin::SynthPresetDoc, AuthoredInMode>(store, false);
    // The parentheses around the vector keep the macro from reading the commas inside the braces
    // as further arguments.
    EXPECT_EQ(idsOf(advanced), (std::vector<std::string>{"u1", "u3", "g2"}));
    const auto simplified = collectPresetNames<zavrin::SynthPresetDoc, AuthoredInMode>(store, true);
    EXPECT_EQ(idsOf(simplified), (std::vector<std::string>{"u2", "g1"}));

    // An ASSERT, because reading index 2 of a shorter list would be undefined behaviour.
    ASSERT_EQ(advanced.size(), 3u);
    EXPECT_EQ(advanced[0].owner, kUser);
    EXPECT_EQ(advanced[0].name, "Warm");
    EXPECT_EQ(advanced[2].owner, kGlobal);
    EXPECT_EQ(advanced[2].name, "Factory B");
    for (const PresetNameRef& n : advanced)
        EXPECT_EQ(n.group, 0);
}

TEST(PresetNameList, PerformancesFollowTheirSynthPresetsModeAndBanksAreAllListed)
{
    PresetStore<zavrin::PerformanceDoc> performances;
    performances.userDocs = {performance("p1", "Live", kUser, true), performance("p2", "Studio", kUser, false)};
    performances.globalDocs = {performance("f1", "Demo", kGlobal, false)};
    EXPECT_EQ(idsOf(collectPresetNames<zavrin::PerformanceDoc, AuthoredInMode>(performances, false)),
              (std::vector<std::string>{"p2", "f1"}));
    EXPECT_EQ(idsOf(collectPresetNames<zavrin::PerformanceDoc, AuthoredInMode>(performances, true)),
              (std::vector<std::string>{"p1"}));

    PresetStore<zavrin::ChordBankDoc> banks;
    banks.userDocs.resize(2);
    banks.userDocs[0].id = "b1";
    banks.userDocs[1].id = "b2";
    banks.globalDocs.resize(1);
    banks.globalDocs[0].id = "fb";
    // ShowEveryPreset ignores the mode, so both passes must give the same list, user banks first.
    for (const bool mode : {false, true})
        EXPECT_EQ(idsOf(collectPresetNames<zavrin::ChordBankDoc, ShowEveryPreset>(banks, mode)),
                  (std::vector<std::string>{"b1", "b2", "fb"}));
}

// Overwriting needs three things at once: a non-empty id, user ownership and a document of the
// live mode. The last three rows each break one of them. A factory baseline also turns sharing on
// by default and makes the name check run for owner 1 instead of 0.
TEST(PresetDialogFields, OverwriteOnlyForTheUsersSavedDocumentOfTheLiveMode)
{
    struct Case
    {
        const char* name;
        std::string id;
        PresetOwner owner;
        bool authoredSimplified;
        bool liveSimplified;
        bool overwrite;
        bool shareDefault;
        int ownerForCheck;
    };
    const Case cases[] = {
        {"saved user preset of the live mode", "u1", kUser, false, false, true, false, 0},
        {"never saved", "", kUser, false, false, false, false, 0},
        {"factory preset", "g2", kGlobal, false, false, false, true, 1},
        {"user preset of the other mode", "u2", kUser, true, false, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zavrin::ui::PresetFamily<zavrin::SynthPresetDoc> family;
        family.store = synthStore();
        family.baseline = synth(c.id, "Name", c.owner, c.authoredSimplified);
        const auto fields = zavrin::ui::presetDialogFields<zavrin::SynthPresetDoc, AuthoredInMode>(family, c.liveSimplified);
        EXPECT_EQ(fields.overwriteAllowed, c.overwrite);
        EXPECT_EQ(fields.shareDefault, c.shareDefault);
        EXPECT_EQ(fields.ownerForNameCheck, c.ownerForCheck);
        EXPECT_EQ(fields.currentId, c.id);
        EXPECT_EQ(fields.name, "Name");
        // The list depends on the live mode and not on the baseline: advanced gives u1, u3 and g2,
        // so 3; simplified would give u2 and g1, so 2.
        EXPECT_EQ(fields.existingNames.size(), c.liveSimplified ? 2u : 3u);
    }

    // A bank fits every mode.
    zavrin::ui::PresetFamily<zavrin::ChordBankDoc> banks;
    banks.baseline.id = "b1";
    // The extra parentheses are needed because the comma between the template arguments would
    // otherwise split the macro's single argument in two.
    EXPECT_TRUE((zavrin::ui::presetDialogFields<zavrin::ChordBankDoc, ShowEveryPreset>(banks, true).overwriteAllowed));
}

} // namespace
