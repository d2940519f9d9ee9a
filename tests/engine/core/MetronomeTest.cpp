/*
 * Prepares a Metronome, lets it render clicks into plain float buffers and compares the samples
 * and its public fields with worked-out values. prepare builds the click buffer; render reads it
 * from the offsets in a MetronomeClicks list, and position, increment and active carry a sounding
 * click over from one call to the next. The expected numbers agree with 60 ms of click, a 5 ms
 * fade, a gain of 10^(-12/20) and a pitch ratio of 2^(7/12).
 */
#include "engine/core/Metronome.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zavrin;

namespace
{

// Keeps the order of the list, which decides the pitch when two clicks share an offset. The index
// is not checked, so a list must fit into the entries array.
MetronomeClicks clicksAt(std::initializer_list<MetronomeClick> entries, int blockLength)
{
    MetronomeClicks clicks;
    for (const auto& e : entries)
        clicks.entries[static_cast<std::size_t>(clicks.count++)] = e;
    clicks.blockLength = blockLength;
    return clicks;
}

// Index of the last non-zero sample, -1 for silence.
int lastSounding(const std::vector<float>& buffer)
{
    for (int i = static_cast<int>(buffer.size()) - 1; i >= 0; --i)
        if (buffer[static_cast<std::size_t>(i)] != 0.0f)
            return i;
    return -1;
}

} // namespace

TEST(Metronome, ClickLengthFadeAndPeakFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        std::size_t length;
        int fade;
    };
    // Lengths are 60 ms and fades 5 ms in samples, rounded: 44100 * 0.005 = 220.5 becomes 221.
    const Case cases[] = {{48000.0, 2880, 240}, {44100.0, 2646, 221}, {96000.0, 5760, 480}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        Metronome m;
        m.prepare(c.rate);
        ASSERT_EQ(m.click.size(), c.length);
        float peak = 0.0f;
        for (float s : m.click)
            peak = std::max(peak, std::abs(s));
        EXPECT_NEAR(peak, 1.0f, 1e-6f);
        EXPECT_EQ(m.click.back(), 0.0f);
        // The fade-out is a straight line to zero over its length: the samples before it are louder.
        float beforeFade = 0.0f;
        for (std::size_t j = c.length - c.fade - 20; j < c.length - c.fade; ++j)
            beforeFade = std::max(beforeFade, std::abs(m.click[j]));
        float lateFade = 0.0f;
        // In the last tenth of the fade the gain is about 0.1 or less, so the bound of 0.2 leaves
        // room for the waveform to differ between the two windows.
        for (std::size_t j = c.length - c.fade / 10; j < c.length; ++j)
            lateFade = std::max(lateFade, std::abs(m.click[j]));
        EXPECT_LT(lateFade, beforeFade * 0.2f);
        EXPECT_FALSE(m.active);
    }
}

TEST(Metronome, ClickStartsFromItsNoiseBurst)
{
    Metronome m;
    m.prepare(48000.0);
    // The first LCG value: the tone term is still 0 at t = 0.
    const std::uint32_t state = 0x01234567u * 1664525u + 1013904223u;
    const double noise = ((state >> 8) * 0x1p-23 - 1.0) * 0.5;
    // Only the sign is compared, because prepare also scales the buffer to a peak of 1.
    ASSERT_NE(m.click[0], 0.0f);
    EXPECT_EQ(std::signbit(m.click[0]), std::signbit(noise));
}

TEST(Metronome, RendersAtMinus12dBAndAccentsAFifthUp)
{
    struct Case
    {
        const char* name;
        bool accent;
        int expectedLength; // output samples the click sounds
    };
    // The plain click sounds for one sample less than the 2880 of its buffer, as the last one is
    // zero. Accented, 2879 / 1.4983071 is about 1921.5, so 1922.
    const Case cases[] = {{"plain click plays the whole buffer", false, 2879},
                          {"accent reads faster", true, static_cast<int>(std::ceil(2879.0 / 1.4983071))}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Metronome m;
        m.prepare(48000.0);
        std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
        const auto clicks = clicksAt({{100, c.accent}}, 4096);
        m.render(left.data(), right.data(), 4096, clicks);
        EXPECT_EQ(left, right);
        EXPECT_EQ(left[99], 0.0f);
        EXPECT_NEAR(left[100], m.click[0] * 0.25118864f, 1e-7f);
        const int last = lastSounding(left);
        EXPECT_NEAR(last - 100 + 1, c.expectedLength, 1);
        float peak = 0.0f;
        for (float s : left)
            peak = std::max(peak, std::abs(s));
        // An accented click is read between the samples and can miss the exact peak, hence the
        // wider tolerance.
        EXPECT_NEAR(peak, 0.25118864f, c.accent ? 0.02f : 1e-6f);
        EXPECT_FALSE(m.active);
    }
}

TEST(Metronome, AClickContinuesAcrossCallsAndANewOneCutsIt)
{
    Metronome whole, split;
    whole.prepare(48000.0);
    split.prepare(48000.0);
    std::vector<float> wl(3000, 0.0f), wr(3000, 0.0f), sl(3000, 0.0f), sr(3000, 0.0f);
    whole.render(wl.data(), wr.data(), 3000, clicksAt({{30, false}}, 3000));
    // The split falls ten samples into the click, so the second call, which has no entry of its
    // own, must go on from the stored position.
    split.render(sl.data(), sr.data(), 40, clicksAt({{30, false}}, 40));
    split.render(sl.data() + 40, sr.data() + 40, 2960, clicksAt({}, 2960));
    EXPECT_EQ(wl, sl);

    // Two clicks at the same offset: the second decides the pitch.
    Metronome m;
    m.prepare(48000.0);
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    m.render(l.data(), r.data(), 64, clicksAt({{10, false}, {10, true}}, 64));
    EXPECT_FLOAT_EQ(m.increment, 1.4983071f);

    // A later click restarts the buffer.
    Metronome cut;
    cut.prepare(48000.0);
    std::vector<float> cl(600, 0.0f), cr(600, 0.0f);
    cut.render(cl.data(), cr.data(), 600, clicksAt({{0, false}, {500, false}}, 600));
    EXPECT_FLOAT_EQ(cl[500], cl[0]);
    EXPECT_EQ(cut.position, 100.0);
}

TEST(Metronome, NothingBeforePrepareAndNoAllocationWhilePlaying)
{
    Metronome empty;
    std::vector<float> l(32, 0.0f), r(32, 0.0f);
    empty.render(l.data(), r.data(), 32, clicksAt({{0, true}}, 32));
    EXPECT_EQ(lastSounding(l), -1);

    Metronome m;
    m.prepare(44100.0);
    {
        zavrin::test::AllocationScope scope;
        // The click from offset 20 has only begun when the 32 samples end, so the metronome is
        // still active afterwards; offset 40 lies past the block.
        m.render(l.data(), r.data(), 32, clicksAt({{3, true}, {20, false}, {40, true}}, 32));
        EXPECT_EQ(scope.count(), 0);
    }
    EXPECT_TRUE(m.active);
}
