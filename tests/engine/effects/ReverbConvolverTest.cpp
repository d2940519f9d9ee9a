/*
 * Checks the stereo convolver against slow references: a direct double-precision sum, a pure
 * delay, closed-form decay gains and a freshly prepared twin. Each test prepares a convolver with
 * an impulse response, then feeds it sample by sample and compares the output, which lags the
 * plain convolution by 64 samples. The expected numbers rest on the response being split into up
 * to 15 head partitions of 64 samples, 960 in all, followed by tail partitions of 1024.
 */
#include "engine/effects/ReverbConvolver.h"

#include "ReverbTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zavrin;
using zavrin::test::StereoSignal;
using zavrin::test::TestNoise;

namespace
{

// Left and right take alternate values from one generator, so the channels differ and a swap or
// mix-up between them shows. The same seed is reused wherever two runs need equal input.
StereoSignal noise(std::size_t length, std::uint32_t seed)
{
    StereoSignal s;
    TestNoise gen(seed);
    for (std::size_t i = 0; i < length; ++i)
    {
        s.left.push_back(gen.next());
        s.right.push_back(gen.next());
    }
    return s;
}

StereoSignal run(ReverbConvolver& conv, const StereoSignal& in)
{
    // Both outputs are sized from the left input, so the right input must be at least as long.
    StereoSignal out;
    out.left.resize(in.left.size());
    out.right.resize(in.left.size());
    for (std::size_t i = 0; i < in.left.size(); ++i)
        conv.process(in.left[i], in.right[i], out.left[i], out.right[i]);
    return out;
}

// y[n] = sum h[k] x[n - k], computed directly in double.
std::vector<double> direct(const std::vector<float>& h, const std::vector<float>& x)
{
    std::vector<double> y(x.size(), 0.0);
    // The result is cut to the input's length. The k <= n bound also keeps the unsigned n - k from
    // wrapping.
    for (std::size_t n = 0; n < x.size(); ++n)
        for (std::size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += static_cast<double>(h[k]) * x[n - k];
    return y;
}

} // namespace

TEST(ReverbConvolver, EqualsADirectConvolutionDelayedBySixtyFourSamples)
{
    struct Case
    {
        const char* name;
        std::size_t impulseLength;
        int headPartitions;
        int tailPartitions;
    };
    const Case cases[] = {
        {"a short response in the head alone", 128, 2, 0},
        {"a response that just fills the head", 960, 15, 0},
        {"one sample into the tail", 961, 15, 1},
        {"a head and a spread tail of several partitions", 5000, 15, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Decaying noise, so that the tail's contribution is small but still checked.
        StereoSignal ir = noise(c.impulseLength, 11u);
        for (std::size_t i = 0; i < c.impulseLength; ++i)
        {
            const float env = std::exp(-static_cast<float>(i) / 1500.0f);
            ir.left[i] *= env;
            ir.right[i] *= env;
        }
        ReverbConvolver conv;
        conv.prepare(ir.left.data(), ir.right.data(), static_cast<int>(c.impulseLength));
        // Partition counts round up: 5000 samples leave 4040 after the head, which takes four tail
        // partitions of 1024, the last partly filled.
        EXPECT_EQ(conv.headSegment.partitions, c.headPartitions);
        EXPECT_EQ(conv.tailSegment.partitions, c.tailPartitions);

        // Longer than the longest response plus the delay (5064), so every tap reaches the
        // compared output.
        const StereoSignal in = noise(8192, 5u);
        const StereoSignal out = run(conv, in);
        const std::vector<double> wantL = direct(ir.left, in.left);
        const std::vector<double> wantR = direct(ir.right, in.right);
        double peak = 0.0;
        double worst = 0.0;
        for (std::size_t n = 0; n < in.left.size(); ++n)
        {
            const double expectL = n >= 64 ? wantL[n - 64] : 0.0;
            const double expectR = n >= 64 ? wantR[n - 64] : 0.0;
            peak = std::max({peak, std::fabs(expectL), std::fabs(expectR)});
            worst = std::max({worst, std::fabs(out.left[n] - expectL), std::fabs(out.right[n] - expectR)});
        }
        // The error bound is relative to the peak, so a near-silent reference would make it
        // meaningless.
        EXPECT_GT(peak, 1.0);
        EXPECT_LT(worst, 1e-4 * peak);
    }
}

TEST(ReverbConvolver, UnitResponseAtSixtyFourDelaysTheInputByOneHundredTwentyEightSamples)
{
    std::vector<float> ir(200, 0.0f);
    // Tap 64 is the first sample of head partition 1, so an error of one at the partition boundary
    // would shift the output.
    ir[64] = 1.0f;
    ReverbConvolver conv;
    conv.prepare(ir.data(), ir.data(), static_cast<int>(ir.size()));
    const StereoSignal in = noise(1024, 3u);
    const StereoSignal out = run(conv, in);
    for (std::size_t n = 0; n < in.left.size(); ++n)
    {
        const float want = n >= 128 ? in.left[n - 128] : 0.0f;
        ASSERT_NEAR(out.left[n], want, 1e-5f) << "sample " << n;
    }
}

TEST(ReverbConvolver, DecayRateWeighsEachPartitionAtTheCentreOfItsSpan)
{
    // Unit taps in head partition 1 (samples 64..127) and in tail partition 1 (samples 1984..3007).
    std::vector<float> ir(3100, 0.0f);
    ir[100] = 1.0f;
    ir[3000] = 1.0f;
    ReverbConvolver conv;
    conv.prepare(ir.data(), ir.data(), static_cast<int>(ir.size()));
    const float rate = 2e-4f;
    conv.decayRate = rate;

    std::vector<float> out(4096, 0.0f);
    for (std::size_t n = 0; n < out.size(); ++n)
    {
        float r = 0.0f;
        conv.process(n == 0 ? 1.0f : 0.0f, 0.0f, out[n], r);
    }
    // The gain belongs to the partition, not the tap: head partition 1 is centred at 64 + 32 = 96,
    // giving about 0.981.
    EXPECT_NEAR(out[64 + 100], std::exp(-(32.0f + 64.0f) * rate), 1e-5f);
    // Tail partition 1 is centred at 960 + 1024 + 512 = 2496, giving about 0.607; weighing the tap
    // at its own position, 3000, would give about 0.549.
    EXPECT_NEAR(out[64 + 3000], std::exp(-(512.0f + 960.0f + 1024.0f) * rate), 1e-5f);
}

TEST(ReverbConvolver, ResetForgetsTheSignalButKeepsTheResponse)
{
    const StereoSignal ir = noise(3000, 9u);
    ReverbConvolver used;
    used.prepare(ir.left.data(), ir.right.data(), 3000);
    // 2500 is two tail blocks plus 452 samples, and also 4 samples into a head block, so reset has
    // to restore the block positions as well as the stored signal.
    run(used, noise(2500, 4u)); // stops in the middle of a tail block
    used.reset();

    ReverbConvolver fresh;
    fresh.prepare(ir.left.data(), ir.right.data(), 3000);

    const StereoSignal in = noise(4096, 8u);
    const StereoSignal a = run(used, in);
    const StereoSignal b = run(fresh, in);
    for (std::size_t n = 0; n < in.left.size(); ++n)
    {
        // Exact equality is intended: both convolvers must do the same arithmetic on the same
        // state.
        ASSERT_EQ(a.left[n], b.left[n]) << "sample " << n;
        ASSERT_EQ(a.right[n], b.right[n]) << "sample " << n;
    }
}

TEST(ReverbConvolver, AnEmptyResponseGivesSilenceAndProcessingAllocatesNothing)
{
    ReverbConvolver empty;
    empty.prepare(nullptr, nullptr, 0);
    EXPECT_EQ(empty.headSegment.partitions, 0);
    EXPECT_EQ(empty.tailSegment.partitions, 0);

    const StereoSignal ir = noise(4000, 2u);
    ReverbConvolver conv;
    conv.prepare(ir.left.data(), ir.right.data(), 4000);
    conv.decayRate = 1e-4f;

    // Counting starts after both prepare calls and the building of the response, which may
    // allocate; the 5000 samples below cross several tail blocks.
    zavrin::test::AllocationScope scope;
    TestNoise gen(1u);
    for (int i = 0; i < 5000; ++i)
    {
        // Starting from 1 proves that the empty convolver writes zeros rather than leaving its
        // outputs untouched.
        float l = 1.0f;
        float r = 1.0f;
        empty.process(gen.next(), gen.next(), l, r);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
        conv.process(gen.next(), gen.next(), l, r);
    }
    EXPECT_EQ(scope.count(), 0);
}
