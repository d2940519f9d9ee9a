/*
 * Checks, case by case, that the label shows the sample count and adds the latency, samples / rate
 * * 1000, only for a rate above zero.
 */
#include "ui/toolkit/rules/BufferSizeLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(BufferSizeLabel, ShowsTheLatencyOnlyWhileTheRateIsKnown)
{
    struct Case
    {
        int samples;
        double rate;
        const char* expected;
    };
    // 512 / 44100 * 1000 is 11.61, shown as 11.6. A NaN rate gives the bare count too.
    const Case cases[] = {
        {512, 44100.0, "512 (11.6 ms)"},
        {512, 48000.0, "512 (10.7 ms)"},
        {64, 48000.0, "64 (1.3 ms)"},
        {0, 48000.0, "0 (0.0 ms)"},
        {256, 0.0, "256"},
        {256, -44100.0, "256"},
        {256, std::numeric_limits<double>::quiet_NaN(), "256"},
        // The widest text still fits whole.
        {-2147483647 - 1, 1e-300, "-2147483648 (-inf ms)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(zavrin::formatBufferSizeLabel(c.samples, c.rate), c.expected);
    }
}
