/*
 * Tests a level meter that maps a linear peak to a position from 0 to 1 by its decibels, jumps up
 * at once and falls at a limited speed. update() takes the new peak and the seconds since the last
 * step, moves the stored level and returns it. Bad input must not disturb that level: a NaN peak
 * reads as silence, and an unusable step allows no fall.
 */
#include "ui/toolkit/rules/PeakMeterSmoother.h"

#include <gtest/gtest.h>

#include <limits>

namespace zavrin
{
namespace
{

constexpr float kTick = 1.0f / 30.0f;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(PeakMeterSmoother, MapsPeaksThroughTheDecibelMarks)
{
    struct Case
    {
        const char* name;
        float peak;
        float position;
    };
    // Positions run straight in decibels from 0.6 at -12 dB to 1 at 0 dB, so -6.02 dB gives 0.6 +
    // 0.4 * 5.98 / 12 = 0.7993.
    const Case cases[] = {
        {"full scale", 1.0f, 1.0f},
        {"above full scale", 4.0f, 1.0f},
        {"-6.02 dB", 0.5f, 0.7993f},
        {"-20 dB", 0.1f, 0.35f},
        {"-40 dB", 0.01f, 0.0833f},
        {"-60 dB", 0.001f, 0.0f},
        {"quieter", 1e-5f, 0.0f},
        {"silence", 0.0f, 0.0f},
        {"negative", -0.5f, 0.0f},
        {"-12 dB mark", 0.25118864f, 0.6f},
        {"NaN reads as silence", kNaN, 0.0f},
        {"infinity reads as full scale", kInf, 1.0f},
        {"minus infinity", -kInf, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(PeakMeterSmoother::targetFor(c.peak), c.position, 1e-4f);
        // A new meter starts at the bottom, so its first update rises straight to the target.
        PeakMeterSmoother meter;
        EXPECT_NEAR(meter.update(c.peak, kTick), c.position, 1e-4f);
    }
}

TEST(PeakMeterSmoother, FallsAtMostOnePointSixScalesASecondAndRisesAtOnce)
{
    PeakMeterSmoother meter;
    EXPECT_EQ(meter.update(1.0f, kTick), 1.0f);
    EXPECT_NEAR(meter.update(0.0f, kTick), 0.9467f, 1e-4f);
    EXPECT_NEAR(meter.update(0.0f, kTick), 0.8933f, 1e-4f);
    // Two falls are already done. Each takes 1.6 / 30 = 0.0533, and 1 / 0.0533 = 18.75, so the
    // 19th reaches zero; the limit of 100 ends the loop if the meter sticks.
    int steps = 2;
    while (meter.currentLevel() > 0.0f && steps < 100)
    {
        meter.update(0.0f, kTick);
        ++steps;
    }
    EXPECT_EQ(steps, 19);

    EXPECT_NEAR(meter.update(0.1f, kTick), 0.35f, 1e-4f);
    // A fall stops at the target rather than passing it.
    EXPECT_NEAR(meter.update(0.01f, 1.0f), 0.0833f, 1e-4f);
}

TEST(PeakMeterSmoother, BadStepsHoldTheMeterButLouderPeaksStillLiftIt)
{
    PeakMeterSmoother meter;
    meter.update(1.0f, kTick);
    for (const float bad : {kNaN, kInf, -kInf, -1.0f})
        EXPECT_EQ(meter.update(0.0f, bad), 1.0f);

    PeakMeterSmoother quiet;
    // Rising needs no elapsed time, so even a NaN step lets a louder peak through.
    EXPECT_NEAR(quiet.update(0.1f, kNaN), 0.35f, 1e-4f);
    // A NaN peak is silence: the meter falls as usual.
    EXPECT_NEAR(quiet.update(kNaN, kTick), 0.35f - 1.6f * kTick, 1e-4f);
}

} // namespace
} // namespace zavrin
