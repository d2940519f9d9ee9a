/*
 * Pins down which stored version texts light the update badge, and that a result handler calls its
 * show function only while the shared flag it was given is true.
 */
#include "ui/main/rules/UpdateBadge.h"

#include <gtest/gtest.h>

namespace zavrin::ui
{
namespace
{

TEST(UpdateBadge, StoredVersionShowsOnlyWhenNewer)
{
    struct Case
    {
        const char* stored;
        bool shows;
    };
    // These rows hold only while the version compared against is at least 0.8.0 and below 0.8.1.
    const Case cases[] = {
        {"", false}, {"0.8.0", false}, {"0.7.9", false}, {"0.8.1", true}, {"1.0.0", true}, {"not a version", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(updateBadgeShowsForStoredVersion(c.stored), c.shows);
    }
}

TEST(UpdateBadge, LateResultAfterTheWindowClosedDoesNothing)
{
    auto alive = std::make_shared<std::atomic<bool>>(true);
    int shown = 0;
    auto handler = makeUpdateResultHandler(alive, [&shown] { ++shown; });

    handler("0.9.0");
    EXPECT_EQ(shown, 1);

    alive->exchange(false); // the window's destructor
    handler("0.9.0");
    EXPECT_EQ(shown, 1);

    // Even without anything to show, a result neither crashes nor reads its text.
    auto noShow = makeUpdateResultHandler(std::make_shared<std::atomic<bool>>(true), {});
    noShow("");
    // A null flag counts as a closed window.
    makeUpdateResultHandler(nullptr, [&shown] { ++shown; })("1.0.0");
    EXPECT_EQ(shown, 1);
}

} // namespace
} // namespace zavrin::ui
