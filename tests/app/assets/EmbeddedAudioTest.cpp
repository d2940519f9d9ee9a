#include "app/assets/EmbeddedAudio.h"

#include <gtest/gtest.h>

TEST(EmbeddedAudioDecoding, Placeholder)
{
    std::vector<float> out;
    double rate = 0.0;
    EXPECT_TRUE(zavrin::decodeSampleAsset("Bells_A3", out, rate));
}
