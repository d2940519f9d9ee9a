#pragma once

// Small helpers for the tests of the parameter-map migrations.

#include "documents/ParamMap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zavrin
{

// `base` with every entry of `extra` added or overwritten.
inline ParamMap withParams(ParamMap base, const ParamMap& extra)
{
    for (const auto& [key, value] : extra)
        base[key] = value;
    return base;
}

// The registry defaults of the voice settings that the voice swap writes besides the volumes.
inline const ParamMap kDefaultVoiceSettingsBesidesVolume = {
    {"voice1Drift", 0.0f},  {"voice2Drift", 0.0f},  {"voice1Filter", 1.0f}, {"voice2Filter", 1.0f},
    {"voice1Octave", 0.0f}, {"voice2Octave", 0.0f}, {"voice1Enable", 1.0f}, {"voice2Enable", 1.0f},
};

// Same names, and values within `tolerance`; a NaN expects a NaN (which never equals itself).
inline void expectParamsNear(const ParamMap& actual, const ParamMap& expected, float tolerance = 1e-5f)
{
    ASSERT_EQ(actual.size(), expected.size()) << testing::PrintToString(actual);
    for (const auto& [key, value] : expected)
    {
        ASSERT_TRUE(actual.contains(key)) << key;
        if (std::isnan(value))
            EXPECT_TRUE(std::isnan(actual.at(key))) << key;
        else if (std::isinf(value))
            EXPECT_EQ(actual.at(key), value) << key;
        else
            EXPECT_NEAR(actual.at(key), value, tolerance) << key;
    }
}

} // namespace zavrin
