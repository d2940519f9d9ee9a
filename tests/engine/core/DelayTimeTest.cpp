/*
 * Checks how a control from 0 to 1 and a tempo become a delay time. A table of single points
 * covers the note divisions, the limits and the fallbacks for unusable input, a second test ties
 * the division tables to the function, and a sweep checks that the time keeps rising.
 */
#include "engine/core/DelayTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace zavrin;

TEST(DelayTime, MapsControlAndTempoToMilliseconds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float control;
        double bpm;
        float ms;
        int division;
        bool atMinimum;
        bool clamped;
    };
    // At 120 bpm a beat lasts 500 ms, so a 1/64 is 500 / 16 = 31.25 ms and a bar 2000 ms. Control
    // 0.05 lies halfway between 31.25 and 125 ms by ratio, not by difference: 31.25 * 2 = 62.5. At
    // 20 bpm a bar would be 12000 ms, and at 6000 bpm a 1/64 would be 0.625 ms, so both meet a
    // limit and set clamped. A division of -1 means the control is on none.
    const Case cases[] = {
        {"quarter at 120", 0.5f, 120.0, 500.0f, 3, false, false},
        {"between dotted eighth and quarter", 0.4f, 120.0, 400.0f, -1, false, false},
        {"minimum is a 1/64 note", 0.0f, 120.0, 31.25f, -1, true, false},
        {"halfway up the free range", 0.05f, 120.0, 62.5f, -1, false, false},
        {"sixteenth", 0.1f, 120.0, 125.0f, 0, false, false},
        {"dotted quarter", 0.65f, 120.0, 750.0f, 4, false, false},
        {"between half and bar", 0.9f, 120.0, 1500.0f, -1, false, false},
        {"bar at 120", 1.0f, 120.0, 2000.0f, 6, false, false},
        {"a bar at 20 bpm is limited to 8 s", 1.0f, 20.0, 8000.0f, 6, false, true},
        {"a 1/64 at 6000 bpm is raised to 1 ms", 0.0f, 6000.0, 1.0f, -1, true, true},
        {"tempo 0 counts as 120", 0.5f, 0.0, 500.0f, 3, false, false},
        {"negative tempo counts as 120", 0.5f, -90.0, 500.0f, 3, false, false},
        {"non-finite tempo counts as 120", 0.5f, std::numeric_limits<double>::infinity(), 500.0f, 3, false,
         false},
        {"non-finite control counts as 0.5", nan, 90.0, 666.6667f, 3, false, false},
        {"control below 0 is the minimum", -0.5f, 120.0, 31.25f, -1, true, false},
        {"control above 1 is a bar", 3.0f, 120.0, 2000.0f, 6, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DelayTimeTarget t = delayTimeTargetFor(c.control, c.bpm);
        EXPECT_NEAR(t.ms, c.ms, 1e-3f);
        EXPECT_EQ(t.division, c.division);
        EXPECT_EQ(t.atMinimum, c.atMinimum);
        EXPECT_EQ(t.clamped, c.clamped);
    }
}

TEST(DelayTime, DivisionsSitOnTheirPositionsWithTheirLengthsAndLabels)
{
    // One label for each entry of the position, label and beat tables, which are read with the
    // same index.
    const char* labels[] = {"1/16", "1/8", "1/8.", "1/4", "1/4.", "1/2", "1 BAR"};
    for (std::size_t i = 0; i < kDelayDivisionPositions.size(); ++i)
    {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(std::string(kDelayDivisionLabels[i]), labels[i]);
        // At 60 bpm a beat is 1000 ms, so the expected time is the length in beats times 1000.
        const DelayTimeTarget t = delayTimeTargetFor(kDelayDivisionPositions[i], 60.0);
        EXPECT_EQ(t.division, static_cast<int>(i));
        EXPECT_FLOAT_EQ(t.ms, 1000.0f * kDelayDivisionBeats[i]);
        // Just off a division the control is between divisions, and the time stays continuous.
        const DelayTimeTarget off = delayTimeTargetFor(kDelayDivisionPositions[i] - 1e-4f, 60.0);
        // The step goes down rather than up because the last division sits at the top of the
        // control, where larger values still count as the bar.
        EXPECT_EQ(off.division, -1);
        EXPECT_NEAR(off.ms, t.ms, 0.02f * t.ms);
    }
}

TEST(DelayTime, TimeRisesWithTheControl)
{
    // Starting from 0 makes the first step also check that the shortest time is positive. At 100
    // bpm the times run from 37.5 to 2400 ms, inside the 1 ms and 8 s limits, which would
    // otherwise flatten the curve.
    float previous = 0.0f;
    for (int i = 0; i <= 1000; ++i)
    {
        const float ms = delayTimeTargetFor(static_cast<float>(i) / 1000.0f, 100.0).ms;
        ASSERT_GT(ms, previous) << "control " << i / 1000.0;
        previous = ms;
    }
}
