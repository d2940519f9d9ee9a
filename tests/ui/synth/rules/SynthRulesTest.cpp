// The synth pages' pure rules: the cell numbers analytics reports and the reverb SPACE mapping.

#include "ui/synth/rules/ModCellNumber.h"
#include "ui/synth/rules/ReverbSpaceMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace
{

using zavrin::ReverbFamily;

// Within a source, destination 0 has offset 0 and destinations 3 to 22 have destination + 1, with
// 24 numbers per source: source 1, destination 14 is 24 + 14 + 1 = 39. Destinations 23 and 24 lie
// after all of these, from 144 to 155.
TEST(ModCellNumber, NumbersEveryCellOnceFromZeroTo155)
{
    struct Case
    {
        int source, destination, expected;
    };
    // The last row holds the first index beyond each end, source 6 and destination 25 among them.
    // These return -1, which no real cell uses.
    const Case cases[] = {
        {0, 0, 0},     {0, 3, 4},     {5, 22, 143}, {0, 23, 144}, {5, 24, 155},
        {0, 12, 13},   {1, 14, 39},   {2, 15, 64},  {3, 16, 89},  {4, 17, 114}, // the simplified pairs
        {-1, 0, -1},   {6, 0, -1},    {0, -1, -1},  {0, 25, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.source << "/" << c.destination);
        EXPECT_EQ(zavrin::ui::modCellNumber(c.source, c.destination), c.expected);
    }
    std::set<int> seen;
    for (int s = 0; s < zavrin::kModSourceCount; ++s)
        for (int d = 0; d < zavrin::kModDestCount; ++d)
            seen.insert(zavrin::ui::modCellNumber(s, d));
    // The set drops duplicates, so 150 entries for 6 * 25 cells prove the numbers unique. The
    // range 0 to 155 has 156 numbers, so six stay unused.
    EXPECT_EQ(seen.size(), 150u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 155);
}

TEST(ModCellNumber, OnlyTheJoystickAxesAreUnipolar)
{
    const bool expected[] = {true, true, false, false, true, true};
    for (int s = 0; s < 6; ++s)
    {
        EXPECT_EQ(zavrin::ui::isBipolarModSource(s), expected[s]) << s;
        // A bipolar source has zero depth in the middle of its control, a unipolar one at the
        // bottom.
        EXPECT_EQ(zavrin::ui::zeroDepthPosition(s), expected[s] ? 0.5f : 0.0f) << s;
    }
}

TEST(ReverbSpaceMapping, BelowAQuarterOnlySpringPlateOrTheRoomsStart)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float visual, raw;
        ReverbFamily family; // of the raw value written
    };
    // Below 0.25 the position snaps to 0, 0.125 or 0.25, switching at the midpoints 0.0625 and
    // 0.1875. From 0.25 up it passes unchanged.
    const Case cases[] = {
        {-1.0f, 0.0f, ReverbFamily::spring},  {0.0f, 0.0f, ReverbFamily::spring},
        {0.0624f, 0.0f, ReverbFamily::spring}, {0.0625f, 0.125f, ReverbFamily::plate},
        {0.1874f, 0.125f, ReverbFamily::plate}, {0.1875f, 0.25f, ReverbFamily::room},
        {0.2f, 0.25f, ReverbFamily::room},     {0.25f, 0.25f, ReverbFamily::room},
        {0.6f, 0.6f, ReverbFamily::room},      {1.0f, 1.0f, ReverbFamily::room},
        {3.0f, 1.0f, ReverbFamily::room},      {nan, 0.0f, ReverbFamily::spring},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.visual);
        const float raw = zavrin::reverbRawFromVisual(c.visual);
        EXPECT_EQ(raw, c.raw);
        EXPECT_EQ(zavrin::reverbFamilyForSpace(raw), c.family);
        // A written value must map back to itself, or the knob would move after a choice.
        EXPECT_EQ(zavrin::reverbVisualFromRaw(raw), raw);
    }
    EXPECT_EQ(zavrin::reverbFamilyForSpace(nan), ReverbFamily::spring);
    // Stored values between the snapped ones are sorted by the same midpoints.
    EXPECT_EQ(zavrin::reverbFamilyForSpace(0.1f), ReverbFamily::plate);
    EXPECT_EQ(zavrin::reverbFamilyForSpace(0.1875f), ReverbFamily::room);
}

} // namespace
