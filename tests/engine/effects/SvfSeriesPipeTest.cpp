/*
 * Checks that a pipelined filter chain gives exactly the bits of the plain banks it stands for,
 * with left and right bells followed by notches. Two equal sets of banks receive the same
 * settings: one is run sample by sample as the reference, the other lends its state to lane
 * storage that the pipe works on. At each tick the state goes back to the banks, the banks tick,
 * and the lanes take them up again; this order keeps the filter memory intact while the tuning
 * glides. A last part covers the sign of zero in short chains.
 */
#include "engine/effects/SympatheticFilterBanks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>

using namespace zavrin;

namespace
{

constexpr double kRate = 48000.0;

// Equality of bits is needed here because the last part depends on telling -0 from +0.
std::uint32_t bits(float x)
{
    return std::bit_cast<std::uint32_t>(x);
}

} // namespace

TEST(SvfSeriesPipe, ChainsOfEveryLengthMatchTheBanksBitForBit)
{
    // A left and a right chain of bells then notches, in lanes and piped in quarters, against the
    // same banks one sample and one bank at a time. The layouts give chains of every length from
    // none to sixteen bands (so quarters of unequal length, quarters left empty, one band), and
    // pieces of one to three samples (shorter than the pipe is deep), odd lengths and whole ticks
    // cross the layouts' glides.
    struct Layout
    {
        const char* name;
        std::uint32_t bells;   // bit i: bell band i is on
        std::uint32_t notches; // bit i: notch band i is on
    };
    // In the row for five bands, 0x29 switches on bells 0, 3 and 5 and 0x11 switches on notches 0
    // and 4, so the active bands are not adjacent. The banks are not cleared between rows; each
    // layout glides on from the one before it.
    const Layout layouts[] = {
        {"all sixteen", 0xffu, 0xffu},     {"none", 0x00u, 0x00u},      {"one bell", 0x10u, 0x00u},
        {"one notch", 0x00u, 0x04u},       {"two", 0x01u, 0x80u},       {"three", 0x05u, 0x02u},
        {"four", 0x0fu, 0x00u},            {"five, gaps", 0x29u, 0x11u}, {"seven", 0x7fu, 0x00u},
        {"nine", 0xf0u, 0x1fu},            {"thirteen", 0xffu, 0x1fu},  {"fifteen", 0x7fu, 0xffu},
    };
    std::array<SvfBellBank<8>, 2> bellsAlone{};
    std::array<SvfBellBank<8>, 2> bellsLaned{};
    std::array<SvfNotchBank<8>, 2> notchesAlone{};
    std::array<SvfNotchBank<8>, 2> notchesLaned{};
    for (std::size_t c = 0; c < 2; ++c)
    {
        bellsAlone[c].prepare(kRate, 32);
        bellsLaned[c].prepare(kRate, 32);
        notchesAlone[c].prepare(kRate, 32);
        notchesLaned[c].prepare(kRate, 32);
    }
    SvfBankLanes<8> bellLanes;
    SvfBankLanes<8> notchLanes;
    SvfSeriesPipe<16> pipe;
    std::uint32_t seed = 777u;
    // The seed is held by reference, so the noise runs on through all layouts. Read as a signed
    // number and divided by 2^31, it covers about -1 to 1.
    const auto noise = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(seed)) * (1.0f / 2147483648.0f);
    };
    const int pieces[] = {32, 1, 2, 3, 7, 5, 4, 17};
    // Counts the samples that passed through at least one band, to show at the end that the pipe
    // really had work to do.
    std::size_t piped = 0;
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        for (std::size_t c = 0; c < 2; ++c)
        {
            for (int i = 0; i < 8; ++i)
            {
                // The right channel is tuned 1.3 times higher, so a mix-up between the chains
                // changes the output. Bell 7, for example, sits at 1840 Hz on the left and 2392 Hz
                // on the right.
                const float hz = 230.0f * static_cast<float>(i + 1) * (c == 0 ? 1.0f : 1.3f);
                const float bellGain = (layout.bells >> i) & 1u ? 6.0f : 0.0f;
                const float notchDepth = (layout.notches >> i) & 1u ? 9.0f : 0.0f;
                bellsAlone[c].aim(i, hz, 3.0f, bellGain);
                bellsLaned[c].aim(i, hz, 3.0f, bellGain);
                notchesAlone[c].aim(i, 1.1f * hz, 5.0f, notchDepth);
                notchesLaned[c].aim(i, 1.1f * hz, 5.0f, notchDepth);
            }
            // All eight bands stay enabled even where the gain or depth is 0, so a band is
            // switched off by its value and through a glide, not by a shorter bank.
            for (auto* bank : {&bellsAlone[c], &bellsLaned[c]})
                bank->setActiveCount(8);
            for (auto* bank : {&notchesAlone[c], &notchesLaned[c]})
                bank->setActiveCount(8);
        }
        for (int t = 0; t < 200; ++t)
        {
            // The state has to be back in the banks before they tick. The two null entries are
            // lanes without a bank, since only left and right are used.
            bellLanes.give<SvfBellBank<8>>({&bellsLaned[0], &bellsLaned[1], nullptr, nullptr});
            notchLanes.give<SvfNotchBank<8>>({&notchesLaned[0], &notchesLaned[1], nullptr, nullptr});
            for (std::size_t c = 0; c < 2; ++c)
                for (std::size_t i = 0; i < 8; ++i)
                {
                    // Compared between give and tick, the filter memories show whether the
                    // previous tick's pieces left the lanes where the reference banks are.
                    ASSERT_EQ(bits(bellsLaned[c].state[i].ic1eq), bits(bellsAlone[c].state[i].ic1eq)) << t;
                    ASSERT_EQ(bits(bellsLaned[c].state[i].ic2eq), bits(bellsAlone[c].state[i].ic2eq)) << t;
                    ASSERT_EQ(bits(notchesLaned[c].state[i].ic1eq), bits(notchesAlone[c].state[i].ic1eq))
                        << t;
                    ASSERT_EQ(bits(notchesLaned[c].state[i].ic2eq), bits(notchesAlone[c].state[i].ic2eq))
                        << t;
                }
            for (std::size_t c = 0; c < 2; ++c)
            {
                bellsAlone[c].tick();
                bellsLaned[c].tick();
                notchesAlone[c].tick();
                notchesLaned[c].tick();
            }
            // Taking the banks again after the tick brings the new tuning into the lanes; without
            // it the pipe would run on the old one.
            bellLanes.take<SvfBellBank<8>>({&bellsLaned[0], &bellsLaned[1], nullptr, nullptr});
            notchLanes.take<SvfNotchBank<8>>({&notchesLaned[0], &notchesLaned[1], nullptr, nullptr});
            ASSERT_TRUE(bellLanes.ready && notchLanes.ready) << t;
            for (int start = 0; start < 32;)
            {
                // The piece length changes with each tick and the last piece takes what is left: 7
                // gives 7, 7, 7, 7 and 4. The pipe must therefore fill and drain completely within
                // each call.
                const int n = std::min(pieces[static_cast<std::size_t>(t) % std::size(pieces)], 32 - start);
                float left[32];
                float right[32];
                float wantLeft[32];
                float wantRight[32];
                for (int k = 0; k < n; ++k)
                {
                    left[k] = noise();
                    right[k] = 0.5f * noise();
                    // The reference is worked out before the pipe runs, because the pipe
                    // overwrites left and right. Bells come first here, and the pipe must be given
                    // them in the same order.
                    wantLeft[k] = notchesAlone[0].process(bellsAlone[0].process(left[k]));
                    wantRight[k] = notchesAlone[1].process(bellsAlone[1].process(right[k]));
                }
                // The chain is built anew for every piece, so nothing of the previous piece's
                // chain remains.
                pipe.clear();
                pipe.append<SvfLaneMode::bells>(bellLanes);
                pipe.append<SvfLaneMode::notches>(notchLanes);
                pipe.run(left, right, n);
                for (int k = 0; k < n; ++k)
                {
                    ASSERT_EQ(bits(left[k]), bits(wantLeft[k])) << t << " " << start + k;
                    ASSERT_EQ(bits(right[k]), bits(wantRight[k])) << t << " " << start + k;
                }
                piped += bellLanes.count + notchLanes.count > 0 ? static_cast<std::size_t>(n) : 0u;
                start += n;
            }
        }
    }
    // Of the 12 layouts only the empty one may leave the pipe without bands, so at least 11 * 200
    // * 32 = 70400 samples must have passed through filters. The empty layout can add some while
    // the bands before it glide out.
    EXPECT_GE(piped, (std::size(layouts) - 1) * 200u * 32u);

    // Notches at rest keep a -0 input at -0 (a bell turns it into +0): quarters left empty must
    // leave the chain's output alone.
    for (const int count : {1, 2, 3, 5, 6})
    {
        SCOPED_TRACE(count);
        std::array<SvfNotchBank<8>, 2> quiet{};
        for (std::size_t c = 0; c < 2; ++c)
        {
            quiet[c].prepare(kRate, 32);
            for (int i = 0; i < count; ++i)
                quiet[c].aim(i, 400.0f * static_cast<float>(i + 1), 5.0f, 9.0f);
            quiet[c].setActiveCount(count);
            quiet[c].tick();
        }
        SvfBankLanes<8> quietLanes;
        quietLanes.take<SvfNotchBank<8>>({&quiet[0], &quiet[1], nullptr, nullptr});
        ASSERT_TRUE(quietLanes.ready);
        // In IEEE arithmetic -0 + +0 is +0, so an empty quarter that added a zero term would flip
        // the sign. Both signs appear, at different places in each channel.
        float left[5] = {-0.0f, -0.0f, 0.0f, -0.0f, -0.0f};
        float right[5] = {-0.0f, 0.0f, -0.0f, -0.0f, -0.0f};
        float wantLeft[5];
        float wantRight[5];
        for (int k = 0; k < 5; ++k)
        {
            wantLeft[k] = quiet[0].process(left[k]);
            wantRight[k] = quiet[1].process(right[k]);
        }
        pipe.clear();
        pipe.append<SvfLaneMode::notches>(quietLanes);
        pipe.run(left, right, 5);
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ(bits(left[k]), bits(wantLeft[k])) << k;
            EXPECT_EQ(bits(right[k]), bits(wantRight[k])) << k;
        }
        // Checks the sign itself, in case the reference banks and the pipe both turned it.
        EXPECT_EQ(bits(left[0]), bits(-0.0f));
    }
}
