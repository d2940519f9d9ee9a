/*
 * Covers the estimator that turns tap times in milliseconds into a tempo, and the mapping between
 * modulation sources and their text ids. tapAll feeds a list of times to a fresh estimator and
 * collects each answer, so a table row can state the tempo expected after every tap. The pause
 * test instead keeps one estimator throughout, because each result depends on the intervals
 * already stored.
 */
#include "engine/core/TapTempo.h"
#include "engine/core/ModMatrix.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace zavrin;

namespace
{

std::vector<std::optional<float>> tapAll(const std::vector<double>& times)
{
    TapTempoEstimator estimator;
    std::vector<std::optional<float>> tempos;
    for (double t : times)
        tempos.push_back(estimator.tap(t));
    return tempos;
}

} // namespace

TEST(TapTempo, TempoFromTheMeanOfTheLastThreeIntervals)
{
    // Stands for a tap with no usable interval behind it, such as the first.
    const std::optional<float> none;
    struct Case
    {
        const char* name;
        std::vector<double> taps;
        std::vector<std::optional<float>> expected;
    };
    // In the third row, intervals of 1000, 500 and 500 average 666.7 ms, which gives 90; the next
    // 500 pushes out the 1000 and gives 120.
    const Case cases[] = {
        {"steady 500 ms", {0, 500, 1000, 1500}, {none, 120.0f, 120.0f, 120.0f}},
        {"400 then 600", {0, 400, 1000}, {none, 150.0f, 120.0f}},
        {"only the last three count", {0, 1000, 1500, 2000, 2500}, {none, 60.0f, 80.0f, 90.0f, 120.0f}},
        {"2000 ms apart is 30", {0, 2000, 4000}, {none, 30.0f, 30.0f}},
        {"2001 ms apart never", {0, 2001, 4002}, {none, none, none}},
        {"too fast stops at 300", {0, 100, 200}, {none, 300.0f, 300.0f}},
        {"mean 499 ms rounds to 120", {0, 499}, {none, 120.0f}},
        {"120.5 bpm rounds half away", {0, 60000.0 / 120.5}, {none, 121.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tapAll(c.taps), c.expected);
    }
}

TEST(TapTempo, APauseStartsOverFromTheTapAfterIt)
{
    TapTempoEstimator estimator;
    EXPECT_FALSE(estimator.tap(0));
    EXPECT_EQ(estimator.tap(300), 200.0f);
    EXPECT_EQ(estimator.tap(600), 200.0f);
    // More than two seconds later: no tempo, the old intervals are gone, the tap is the new reference.
    EXPECT_FALSE(estimator.tap(3000));
    // The tap at 3000 serves only as a reference and adds no interval, so 4000 measures 1000 ms
    // and 4500 brings the mean to 750 ms.
    EXPECT_EQ(estimator.count, 0);
    EXPECT_EQ(estimator.tap(4000), 60.0f);
    EXPECT_EQ(estimator.tap(4500), 80.0f);
}

TEST(ModSourceIds, ExactIdsOnlyAndBackAgain)
{
    for (int i = 0; i < kModSourceCount; ++i)
    {
        const auto source = static_cast<ModSource>(i);
        EXPECT_EQ(modSourceForId(modSourceId(source)), source);
    }
    // Literal ids are pinned as well, since the round trip above would still pass if both
    // directions changed together.
    EXPECT_EQ(modSourceForId("lfo2"), ModSource::lfo2);
    EXPECT_EQ(modSourceForId("velocity"), ModSource::velocity);
    for (const char* bad : {"LFO", "lfo ", "", "lfo3", "Velocity"})
        EXPECT_FALSE(modSourceForId(bad)) << bad;
    EXPECT_STREQ(modSourceId(static_cast<ModSource>(9)), "");
}
