/*
 * Checks two pieces of pad bookkeeping: the count and single index derived from selection flags,
 * and the press order that decides which held pad takes over on a release. Press order is kept as
 * rising stamps, one per pad, where 0 means not held.
 */
#include "engine/core/PadSelection.h"
#include "ui/pads/rules/HeldPressOrder.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace zavrin
{
namespace
{

TEST(PadSelection, RecountDerivesCountAndTheOnlySelectedPad)
{
    struct Case
    {
        std::initializer_list<int> selected;
        int count;
        int onlyIndex;
    };
    for (const Case& c : {Case{{}, 0, -1}, Case{{15}, 1, 15}, Case{{0}, 1, 0}, Case{{3, 9}, 2, -1}})
    {
        PadSelection<16> s;
        // The values are wrong on purpose: recount has to start afresh, and onlyIndex must return
        // to -1 unless exactly one pad is selected.
        s.count = 7; // stale values must not survive
        s.onlyIndex = 4;
        for (const int pad : c.selected)
            s.selected[static_cast<std::size_t>(pad)] = true;
        s.recount();
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.onlyIndex, c.onlyIndex);
    }
}

TEST(HeldPressOrder, ReleasingTheNewestHandsBackToThePreviousHeldPadOnly)
{
    HeldPressOrder<16> order;
    for (const int pad : {2, 5, 9})
        order.press(pad);
    EXPECT_EQ(order.lastStamp, 3u);
    EXPECT_EQ(order.release(9), 5) << "the newest let go: pad 5 takes over";
    EXPECT_EQ(order.release(2), -1) << "pad 5 is newer and still held";
    EXPECT_EQ(order.release(5), -1) << "nothing held any more";
    for (const auto stamp : order.stamps)
        EXPECT_EQ(stamp, 0u);

    // A pad pressed again becomes the newest; pads not held or outside the grid change nothing.
    order.press(1);
    order.press(4);
    // Pad 1 gets a newer stamp than pad 4, which is why releasing it below hands over to 4. With
    // its first stamp, the result would be -1.
    order.press(1);
    const auto before = order.stamps;
    for (const int pad : {7, 16, -1, 1 << 30})
    {
        SCOPED_TRACE(pad);
        EXPECT_EQ(order.release(pad), -1);
        EXPECT_EQ(order.stamps, before);
    }
    order.press(16);
    order.press(-1);
    EXPECT_EQ(order.stamps, before);
    EXPECT_EQ(order.release(1), 4);

    order.clear();
    EXPECT_EQ(order.lastStamp, 0u);
    EXPECT_EQ(order.release(4), -1);
}

} // namespace
} // namespace zavrin
