// Reading a recording a piece at a time: the same samples, bit for bit, as reading it one sample at a
// time, wherever the piece starts and whatever the rate.

#include "engine/voices/RecordingRead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace zavrin;

namespace
{

// Full-scale noise with both extremes of the 16-bit range in it.
std::vector<std::int16_t> noiseRecording(int length)
{
    std::vector<std::int16_t> data(static_cast<std::size_t>(length));
    std::uint32_t state = 0x1234567u;
    for (auto& sample : data)
    {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::int16_t>(state >> 16);
    }
    data[10] = 32767;
    data[11] = -32768;
    data[12] = 32767;
    data[static_cast<std::size_t>(length) - 2] = -32768;
    return data;
}

// One sample at a time, as a voice reads it sample by sample.
void readOneByOne(const RecordingView& recording, std::int32_t& position, float& fraction, float rate,
                  float sourceGain, float* out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (position >= recording.length)
        {
            out[i] = 0.0f * sourceGain;
            continue;
        }
        out[i] = readRecordingAt(recording, position, fraction) * sourceGain;
        fraction += rate;
        const float whole = std::floor(fraction);
        position += static_cast<std::int32_t>(whole);
        fraction -= whole;
    }
}

// Reads `rounds` pieces of `count` samples from `start` + `startFraction`, each piece where the last
// left off, and expects the same samples, position and fraction, bit for bit, as reading one by one.
void expectPiecesReadAsOneByOne(const RecordingView& recording, float rate, std::int32_t start,
                                float startFraction, int count, bool wide, int rounds)
{
    SCOPED_TRACE(testing::Message() << "rate " << rate << ", from " << start << " + " << startFraction << ", "
                                    << count << " samples" << (wide ? ", wide" : ", plain"));
    std::vector<float> piece(64, 9.0f);
    std::vector<float> single(64, 9.0f);
    std::int32_t piecePosition = start;
    float pieceFraction = startFraction;
    std::int32_t singlePosition = start;
    float singleFraction = startFraction;
    for (int round = 0; round < rounds; ++round)
    {
        readRecordingPiece(recording, piecePosition, pieceFraction, rate, 0.6f, piece.data(), count, wide);
        readOneByOne(recording, singlePosition, singleFraction, rate, 0.6f, single.data(), count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(piece[static_cast<std::size_t>(i)]),
                      std::bit_cast<std::uint32_t>(single[static_cast<std::size_t>(i)]))
                << "round " << round << ", sample " << i;
        ASSERT_EQ(piecePosition, singlePosition) << "round " << round;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(pieceFraction), std::bit_cast<std::uint32_t>(singleFraction))
            << "round " << round;
    }
}

} // namespace

TEST(RecordingRead, APieceReadsTheSamplesOfReadingOneByOneBitForBit)
{
    const std::vector<std::int16_t> data = noiseRecording(3000);
    const RecordingView recording{data.data(), static_cast<std::int32_t>(data.size()), 0.8312f};
    const std::int32_t length = recording.length;
    // Rates from a held position to far above the recording's own; starts at, near and past both ends
    // and inside; pieces of one sample to a whole piece, in and out of groups of four.
    // Rates just below and at a whole make the sums land on a whole after rounding.
    const float rates[] = {0.0f,       0.25f,      0.5f, 0.7937005f, 0.99999994f, 1.0f,  1.0594631f,
                           1.4983071f, 1.9999999f, 2.3f, 3.99f,      7.5f,        20.75f};
    const std::int32_t starts[] = {0,           1,          2,          5,     1500, length - 200,
                                   length - 70, length - 5, length - 1, length};
    const float fractions[] = {0.0f, 0.25f, 0.99999994f};
    const int counts[] = {1, 3, 4, 5, 31, 32, 63, 64};
    int compared = 0;
    // The read's AVX build where the processor has one, and its plain build.
    for (const bool wide : {true, false})
        for (const float rate : rates)
            for (const std::int32_t start : starts)
                for (const float startFraction : fractions)
                    for (const int count : counts)
                    {
                        // Two pieces one after the other, so the second starts where the first left off.
                        expectPiecesReadAsOneByOne(recording, rate, start, startFraction, count, wide, 2);
                        if (testing::Test::HasFatalFailure())
                            return;
                        compared += 2;
                    }
    EXPECT_EQ(compared, 2 * 13 * 10 * 3 * 8 * 2);
}

TEST(RecordingRead, StepsFromFractionsWhoseSumRoundsOntoAWholeLikeReadingOneByOne)
{
    // The fractions around the one whose sum with the rate reaches the next whole, where the rounding
    // of the sum decides the whole part: each walked one step at a time and a piece at a time.
    const std::vector<std::int16_t> data = noiseRecording(3000);
    const RecordingView recording{data.data(), static_cast<std::int32_t>(data.size()), 1.0f};
    const float rates[] = {1e-6f, 0.3f,       0.5f, 0.7937005f, 0.99999f, 0.99999994f,
                           1.0f,  1.0594631f, 1.5f, 1.9999999f, 2.3f,     20.75f};
    for (const bool wide : {true, false})
        for (const float rate : rates)
        {
            const float whole = std::floor(rate) + 1.0f;
            const float near = std::max(0.0f, whole - rate);
            for (int offset = -40; offset <= 40; ++offset)
            {
                const float start = std::bit_cast<float>(std::bit_cast<std::int32_t>(near) + offset);
                if (!(start >= 0.0f && start < 1.0f))
                    continue;
                for (const int count : {1, 4, 9})
                {
                    SCOPED_TRACE(testing::Message() << "rate " << rate << ", fraction " << start << ", "
                                                    << count << " samples" << (wide ? ", wide" : ", plain"));
                    std::vector<float> piece(64, 9.0f);
                    std::vector<float> single(64, 9.0f);
                    std::int32_t piecePosition = 100;
                    float pieceFraction = start;
                    std::int32_t singlePosition = 100;
                    float singleFraction = start;
                    readRecordingPiece(recording, piecePosition, pieceFraction, rate, 1.0f, piece.data(),
                                       count, wide);
                    readOneByOne(recording, singlePosition, singleFraction, rate, 1.0f, single.data(), count);
                    for (int i = 0; i < count; ++i)
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(piece[static_cast<std::size_t>(i)]),
                                  std::bit_cast<std::uint32_t>(single[static_cast<std::size_t>(i)]));
                    ASSERT_EQ(piecePosition, singlePosition);
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(pieceFraction),
                              std::bit_cast<std::uint32_t>(singleFraction));
                }
            }
        }
}

TEST(RecordingRead, CountingInUnitsOfTheRateReadsLikeReadingOneByOne)
{
    // Rates whose mantissa ends in a 0 bit, from 1/2 up, are read by counting whole units of the
    // rate's last bit; the rest, and fractions off an even number of units, by walking. Rates in
    // several binades with mantissas at both ends of their range, even and odd, each from fractions
    // on and off the units, over pieces that walk from the start into the end of the recording.
    const std::vector<std::int16_t> data = noiseRecording(40000);
    const RecordingView recording{data.data(), static_cast<std::int32_t>(data.size()), 0.8312f};
    const std::uint32_t mantissas[] = {0x800000u, 0x800002u, 0x800001u, 0xa3d70au,
                                       0xa3d70bu, 0xfffffeu, 0xffffffu};
    const float fractions[] = {0.0f, 0.25f, 0x1p-23f, 1.0f / 3.0f, 0.5f + 0x1p-22f, 0.99999994f};
    int counted = 0;
    for (const int exponent : {-2, -1, 0, 1, 3, 6})
        for (const std::uint32_t mantissa : mantissas)
        {
            const float rate = std::ldexp(static_cast<float>(mantissa), exponent - 23);
            const bool countable = exponent >= -1 && (mantissa & 1u) == 0;
            // Which way the read goes is set by the rate; the comparisons below check it reads alike.
            ASSERT_EQ(recordingStepFor(rate).rateUnits != 0, countable) << "rate " << rate;
            counted += countable ? 1 : 0;
            const auto span = static_cast<std::int32_t>(64.0f * (rate + 1.0f));
            for (const std::int32_t start : {1, recording.length - 2 * span})
                for (const float startFraction : fractions)
                    for (const int count : {64, 61})
                        for (const bool wide : {true, false})
                        {
                            expectPiecesReadAsOneByOne(recording, rate, start, startFraction, count, wide, 4);
                            if (testing::Test::HasFatalFailure())
                                return;
                        }
        }
    EXPECT_EQ(counted, 5 * 4);
}

TEST(RecordingRead, ReadsTheCubicThroughTheFourNeighboursAndHoldsTheEnds)
{
    // Samples on a line: the cubic through four points on a line is that line.
    std::vector<std::int16_t> ramp(100);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::int16_t>(100 * static_cast<int>(i));
    const RecordingView recording{ramp.data(), 100, 2.0f};
    EXPECT_FLOAT_EQ(readRecordingAt(recording, 40, 0.25f), 2.0f * 4025.0f / 32768.0f);
    // Before the start the first sample is held, past the end the last.
    EXPECT_FLOAT_EQ(readRecordingAt(recording, -5, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(readRecordingAt(recording, 120, 0.5f), 2.0f * 9900.0f / 32768.0f);
}
