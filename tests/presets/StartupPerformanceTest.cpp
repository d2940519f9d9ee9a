/*
 * These tests check which performance is loaded at startup: first the one named by the last-used
 * marker, then factory performances of the current synth mode in list order, and otherwise none,
 * which is reported as blank. A fake loader stands in for real loading; it records each attempt
 * and succeeds for chosen ids. The recorded attempts matter as much as the result, because they
 * show the order and where the walk stops.
 */
#include "presets/StartupPerformance.h"

#include "presets/PresetStore.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

using zavrin::PerformanceDoc;
using zavrin::PresetOwner;
using zavrin::StartupPerformance;

// The time matters just where a store sorts the documents; elsewhere the vector's order is the
// order tried.
PerformanceDoc performance(const std::string& id, bool simplified, std::int64_t updatedAtUnix = 0)
{
    PerformanceDoc doc;
    doc.id = id;
    doc.name = id;
    doc.updatedAtUnix = updatedAtUnix;
    doc.synthPreset.data.simplified = simplified;
    return doc;
}

struct Attempt
{
    PresetOwner owner;
    std::string id;
    bool followMode;
    // Lets whole lists of attempts be compared, so a wrong order or an extra attempt fails the
    // test.
    bool operator==(const Attempt&) const = default;
};

// Records every load and lets only the listed ids succeed.
struct FakeLoader
{
    std::set<std::string> loadable;
    std::vector<Attempt> attempts;

    zavrin::StartupPerformanceLoader loader()
    {
        // The function refers to this object, so the fake must outlive the call it is passed to.
        return [this](PresetOwner owner, const std::string& id, bool followMode) {
            // Recorded before the answer is known, so failed loads appear in the list as well.
            attempts.push_back({owner, id, followMode});
            return loadable.count(id) > 0;
        };
    }
};

TEST(StartupPerformance, TheMarkerComesFirstAndMayChangeTheSynthMode)
{
    FakeLoader fake{{"mine"}, {}};
    const std::vector<PerformanceDoc> factory{performance("f1", false)};
    EXPECT_EQ(zavrin::loadStartupPerformance(zavrin::LastUsedPerformanceMarker{PresetOwner::user, "mine"}, factory,
                                             false, fake.loader()),
              StartupPerformance::marked);
    // One attempt in all: success ends the search before "f1". The flag is true because the marked
    // performance may change the synth mode.
    EXPECT_EQ(fake.attempts, (std::vector<Attempt>{{PresetOwner::user, "mine", true}}));
}

TEST(StartupPerformance, AFactoryPerformanceThatDoesNotLoadGivesWayToTheNextOfTheSameMode)
{
    FakeLoader fake{{"adv-old", "simple-new"}, {}};
    // "simple-new" stands first and could load, but its mode differs from the false passed in, so
    // it must be skipped without an attempt.
    const std::vector<PerformanceDoc> factory{performance("simple-new", true), performance("adv-new", false),
                                              performance("adv-old", false)};
    EXPECT_EQ(zavrin::loadStartupPerformance(zavrin::LastUsedPerformanceMarker{PresetOwner::global, "gone"}, factory,
                                             false, fake.loader()),
              StartupPerformance::factory);
    // The trace: "gone" fails, "adv-new" fails, "adv-old" loads. The factory attempts pass false,
    // as they already match the mode.
    const std::vector<Attempt> expected{{PresetOwner::global, "gone", true},
                                        {PresetOwner::global, "adv-new", false},
                                        {PresetOwner::global, "adv-old", false}};
    EXPECT_EQ(fake.attempts, expected);
}

TEST(StartupPerformance, NoFactoryPerformanceOfTheModeLeavesABlankOne)
{
    struct Case
    {
        const char* name;
        std::vector<PerformanceDoc> factory;
        std::set<std::string> loadable;
    };
    const Case cases[] = {
        {"no factory list", {}, {}},
        {"only the other mode", {performance("simple", true)}, {"simple"}},
        {"none of the mode loads", {performance("adv", false)}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeLoader fake{c.loadable, {}};
        EXPECT_EQ(zavrin::loadStartupPerformance(std::nullopt, c.factory, false, fake.loader()),
                  StartupPerformance::blank);
        // In the second case "simple" could load, so the blank result alone would not tell whether
        // it was tried.
        for (const Attempt& attempt : fake.attempts)
            EXPECT_NE(attempt.id, "simple");
    }
}

TEST(StartupPerformance, ABrokenFactoryTextIsLeftOutOfTheListWalked)
{
    zavrin::ui::PresetStore<PerformanceDoc> store;
    store.onSkippedFile = [](const std::string&) {};
    std::vector<std::string> texts{"{ broken", zavrin::toJsonString(performance("older", false, 10)),
                                   zavrin::toJsonString(performance("newer", false, 20))};
    // The store is never opened: it has no user folder, and the rescan takes its texts from this
    // callback.
    store.embeddedTexts = [&texts] { return texts; };
    store.rescanUnlocked();
    FakeLoader fake{{"older", "newer"}, {}};
    EXPECT_EQ(zavrin::loadStartupPerformance(std::nullopt, store.globalDocs, false, fake.loader()),
              StartupPerformance::factory);
    // The texts hold "older" (10) before "newer" (20); the rescan sorts newest first, so "newer"
    // is tried first and loads.
    EXPECT_EQ(fake.attempts, (std::vector<Attempt>{{PresetOwner::global, "newer", false}}));
}

} // namespace
