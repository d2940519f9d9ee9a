// Recordings made straight from a decoder's integer samples against the float path they replace,
// and the shared block their 16-bit samples are cut from.

#include "engine/voices/SampleBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace zavrin;

namespace
{

// A recording of `bits` bits as a decoder hands it out, and as floats the way a general-purpose
// decoder gives the same samples: value / 2^(bits - 1).
struct Recording
{
    // Values keep their own range and are not shifted up to fill 32 bits: a 16-bit recording runs
    // from -32768 to 32767.
    std::vector<std::int32_t> integers;
    std::vector<float> floats;
};

// Builds both forms from one list, so they can't drift apart. At 16 bits the divisor is 32768:
// -32768 becomes -1.0 and 32767 falls just short of 1. Up to 24 bits the conversion is exact,
// because a float has 24 significant bits.
Recording fromIntegers(std::vector<std::int32_t> integers, int bits)
{
    Recording r;
    r.floats.reserve(integers.size());
    for (std::int32_t v : integers)
        r.floats.push_back(static_cast<float>(std::ldexp(static_cast<double>(v), 1 - bits)));
    // Moved only now, since the loop above still reads the list.
    r.integers = std::move(integers);
    return r;
}

// Every value of a 16-bit recording, climbing then falling: the full table of stored values.
Recording everySixteenBitValue()
{
    // The climb has 65536 values. The fall goes in steps of 3 and has 21846, ending exactly at
    // -32768 because 65535 divides by 3.
    std::vector<std::int32_t> values;
    for (int v = -32768; v < 32768; ++v)
        values.push_back(v);
    for (int v = 32767; v >= -32768; v -= 3)
        values.push_back(v);
    return fromIntegers(std::move(values), 16);
}

// A struck sound: a few quiet samples, an attack to `peak` at `attackAt`, then a ringing decay
// with seeded noise, in the range of `bits` bits.
Recording struck(int length, int bits, int attackAt, double peak, double decaySeconds, unsigned seed)
{
    // The top of the range, 32767 at 16 bits; the clamp below reaches one further down, to -32768.
    const double top = std::ldexp(1.0, bits - 1) - 1.0;
    // A fixed seed makes runs repeatable. The exact noise doesn't matter, because both paths are
    // given the same recording.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<std::int32_t> values(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
    {
        // The noise runs through the whole recording. At 16 bits it reaches about 65 steps, but at
        // 8 bits 0.002 * 127 is 0.25, which rounds to 0, so the lead-in is then silent.
        double x = 0.002 * noise(random);
        if (i >= attackAt)
        {
            // Time is counted at 48 kHz whatever rate the test case names later; the rate affects
            // how the recording is processed, not how it is made.
            const double t = (i - attackAt) / 48000.0;
            x += peak * std::exp(-t / decaySeconds) * std::sin(6.283185307179586 * 220.0 * t + 0.3);
        }
        // Rounded first and clamped after, so noise on top of a high peak can't leave the range of
        // the bit depth.
        values[static_cast<std::size_t>(i)] =
            static_cast<std::int32_t>(std::clamp(std::lround(x * top), -static_cast<long>(top) - 1, static_cast<long>(top)));
    }
    return fromIntegers(std::move(values), bits);
}

// Two bursts: the second, later one is the loudest, so the fall after the first does not count.
Recording twoBursts()
{
    // Both bursts are 24000 samples long, so one index serves for the two lists in the loop.
    Recording first = struck(24000, 16, 100, 0.5, 0.01, 1);
    const Recording second = struck(24000, 16, 3000, 0.9, 0.02, 2);
    for (std::size_t i = 0; i < first.integers.size(); ++i)
        first.integers[i] = std::clamp(first.integers[i] + second.integers[i], -32768, 32767);
    // The floats in `first` still describe the first burst alone, so the recording is rebuilt from
    // the summed integers.
    return fromIntegers(first.integers, 16);
}

// A level that never falls 3 dB below its peak.
Recording steadyLevel()
{
    // 15000 is 0.75 of the peak of 20000, a drop of 2.5 dB, which stays short of the 3 dB that
    // would end the transient.
    std::vector<std::int32_t> values(5000, 15000);
    values[40] = 20000;
    return fromIntegers(std::move(values), 16);
}

// The same burst twice: the transient is the first one's.
Recording equalBursts()
{
    // A copy and not a second call with another seed, so the two peaks are equal to the last bit.
    Recording one = struck(12000, 16, 100, 0.8, 0.01, 9);
    std::vector<std::int32_t> values = one.integers;
    values.insert(values.end(), one.integers.begin(), one.integers.end());
    return fromIntegers(std::move(values), 16);
}

// Runs a recording through the writer in its required order: start, write until the count is
// reached, finish. It returns null as soon as a step refuses. The finished samples lie in
// `storage`, so the caller must keep that alive as long as the recording. `piece` must be
// positive, or the loop would not advance.
std::shared_ptr<const SampleRecording> written(const Recording& r, int bits, float rate, float gain, float highpass,
                                               int piece, std::vector<std::int16_t>& storage)
{
    // Eight extra samples of a marker value follow the recording, to show a write past its end.
    storage.assign(r.integers.size() + 8, 0x5555);
    SampleRecordingWriter writer;
    const int count = static_cast<int>(r.integers.size());
    if (!writer.start(count, bits, rate, gain, highpass, storage.data()))
        return nullptr;
    // The last piece is cut to what is left: 3000 samples in pieces of 1152 go in as 1152, 1152
    // and 696.
    for (int at = 0; at < count; at += piece)
        if (!writer.write(r.integers.data() + at, std::min(piece, count - at)))
            return nullptr;
    auto recording = std::make_shared<SampleRecording>();
    return writer.finish(*recording) ? recording : nullptr;
}

// Differing samples are counted and reported once with the first index, instead of one failure for
// each. The floats are compared by their bits, so even 0 and -0 would count as different.
void expectSameRecording(const SampleRecording& made, const SampleRecording& expected)
{
    ASSERT_EQ(made.pcm.size(), expected.pcm.size());
    std::size_t differing = 0;
    std::size_t first = made.pcm.size();
    for (std::size_t i = 0; i < made.pcm.size(); ++i)
        if (made.pcm[i] != expected.pcm[i])
        {
            first = std::min(first, i);
            ++differing;
        }
    EXPECT_EQ(differing, 0u) << "first at " << first;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(made.gain), std::bit_cast<std::uint32_t>(expected.gain));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(made.assetSampleRate),
              std::bit_cast<std::uint32_t>(expected.assetSampleRate));
    EXPECT_EQ(made.transientEndSamples, expected.transientEndSamples);
}

} // namespace

// The writer can't simply copy 16-bit input. Floats are value / 32768 but are stored at a scale of
// 32767, so 20000 becomes 19999.39 and is stored as 19999. The cases vary depth, rate, gain and
// filter, and place the peak early, late or twice, since the transient has to be followed while
// the samples still arrive.
TEST(SampleRecordingWriter, MakesWhatTheFloatPathMakesBitForBit)
{
    const Recording all16 = everySixteenBitValue();
    const Recording piano16 = struck(96000, 16, 480, 0.95, 0.3, 3);
    const Recording late16 = struck(40000, 16, 20000, 0.7, 0.05, 4);
    const Recording bursts = twoBursts();
    const Recording steady = steadyLevel();
    const Recording twins = equalBursts();
    const Recording eightBit = struck(20000, 8, 300, 0.9, 0.02, 5);
    const Recording twelveBit = struck(20000, 12, 300, 0.9, 0.02, 6);
    const Recording twentyBit = struck(30000, 20, 700, 0.9, 0.05, 7);
    const Recording twentyFourBit = struck(30000, 24, 700, 0.99, 0.05, 8);
    const Recording silence = fromIntegers(std::vector<std::int32_t>(3000, 0), 16);
    // Swings between the two ends of the range, to give the filter a chance to overshoot full
    // scale. The peak then has to reach the gain in the same way on both paths.
    const Recording hot = fromIntegers({-32768, 32767, -32768, 32767, 0, 0, 0, 0}, 16);

    struct Case
    {
        const char* name;
        const Recording* recording;
        int bits;
        float rate;
        float gain;
        float highpass;
    };
    const Case cases[] = {
        {"every 16-bit value", &all16, 16, 48000.0f, 2.5f, 0.0f},
        {"struck 16-bit", &piano16, 16, 48000.0f, 3.1f, 0.0f},
        {"peak late", &late16, 16, 44100.0f, 1.0f, 0.0f},
        {"a later louder burst", &bursts, 16, 48000.0f, 1.0f, 0.0f},
        {"never falls", &steady, 16, 48000.0f, 1.0f, 0.0f},
        {"an equal later burst", &twins, 16, 48000.0f, 1.0f, 0.0f},
        {"8 bits", &eightBit, 8, 48000.0f, 1.0f, 0.0f},
        {"12 bits", &twelveBit, 12, 22050.0f, 1.0f, 0.0f},
        {"20 bits", &twentyBit, 20, 48000.0f, 0.7f, 0.0f},
        {"24 bits", &twentyFourBit, 24, 96000.0f, 0.7f, 0.0f},
        {"silence", &silence, 16, 48000.0f, 1.0f, 0.0f},
        {"no rate: falls at once", &piano16, 16, 0.0f, 1.0f, 0.0f},
        {"gain not positive", &piano16, 16, 48000.0f, -1.0f, 0.0f},
        {"high-pass", &piano16, 16, 48000.0f, 3.1f, 150.0f},
        {"high-pass past full scale", &hot, 16, 48000.0f, 0.5f, 5000.0f},
        {"high-pass of 24 bits", &twentyFourBit, 24, 48000.0f, 1.0f, 150.0f},
        {"high-pass without a rate", &piano16, 16, 0.0f, 1.0f, 150.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto& r = *c.recording;
        const auto expected =
            makeSampleRecording(r.floats.data(), static_cast<int>(r.floats.size()), c.rate, c.gain, c.highpass);
        ASSERT_NE(expected, nullptr);
        // Whole, in a decoder's frames, and sample by sample.
        for (int piece : {static_cast<int>(r.integers.size()), 4096, 1152, 1})
        {
            // The size of the pieces must not change the result, so each size is held against the
            // same expected recording.
            SCOPED_TRACE(piece);
            std::vector<std::int16_t> storage;
            const auto made = written(r, c.bits, c.rate, c.gain, c.highpass, piece, storage);
            ASSERT_NE(made, nullptr);
            expectSameRecording(*made, *expected);
            // The recording points into the caller's storage and holds no copy.
            EXPECT_EQ(made->pcm.data(), storage.data());
            EXPECT_EQ(storage[r.integers.size()], 0x5555) << "nothing written past the recording";
        }
    }
}

// One writer is used throughout, so this also shows that a refused start doesn't stop a later good
// one, and that a refused write or finish leaves a recording that can still be completed.
TEST(SampleRecordingWriter, RefusesWhatDoesNotFit)
{
    std::vector<std::int16_t> storage(16, 7);
    const std::int32_t samples[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    SampleRecordingWriter writer;
    for (int bits : {0, 25, 32})
        EXPECT_FALSE(writer.start(8, bits, 48000.0f, 1.0f, 0.0f, storage.data())) << bits;
    EXPECT_FALSE(writer.start(0, 16, 48000.0f, 1.0f, 0.0f, storage.data()));
    EXPECT_FALSE(writer.start(8, 16, 48000.0f, 1.0f, 0.0f, nullptr));

    ASSERT_TRUE(writer.start(8, 16, 48000.0f, 1.0f, 0.0f, storage.data()));
    ASSERT_TRUE(writer.write(samples, 5));
    // More than the count is refused whole; finishing early is refused.
    EXPECT_FALSE(writer.write(samples, 4));
    // 5 + 4 is more than 8. None of the four samples may be stored, not even the three that would
    // have fitted, so index 5 keeps its filler of 7.
    EXPECT_EQ(storage[5], 7);
    EXPECT_EQ(writer.written(), 5);
    SampleRecording recording;
    // Refused at 5 of 8 samples; the same call succeeds once the other three are in.
    EXPECT_FALSE(writer.finish(recording));
    ASSERT_TRUE(writer.write(samples + 5, 3));
    EXPECT_TRUE(writer.finish(recording));
    EXPECT_EQ(recording.pcm.size(), 8u);
    EXPECT_EQ(storage[8], 7);
}

TEST(SampleStorageBlock, HandsOutSeparateAlignedPiecesUntilItIsFull)
{
    // 64 bytes hold 32 samples, so 31, 32 and 33 lie just below, on and just above one alignment
    // step.
    const std::vector<std::size_t> lengths = {1, 31, 32, 33, 1000, 48000, 7};
    // The room is summed piece by piece, because each length is rounded on its own and the total
    // of the lengths alone would be too small.
    std::size_t room = 0;
    for (std::size_t n : lengths)
        room += SampleStorageBlock::roomFor(n);
    const auto block = SampleStorageBlock::make(room);
    ASSERT_NE(block, nullptr);

    std::vector<std::pair<std::int16_t*, std::size_t>> pieces;
    for (std::size_t n : lengths)
    {
        std::int16_t* piece = block->take(n);
        ASSERT_NE(piece, nullptr) << n;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % 64, 0u);
        // Writable, whole.
        std::fill(piece, piece + n, static_cast<std::int16_t>(n));
        pieces.emplace_back(piece, n);
    }
    // Sorted by address, so that each piece need only be compared with its neighbour, whatever
    // order the block hands them out in.
    std::sort(pieces.begin(), pieces.end());
    for (std::size_t i = 1; i < pieces.size(); ++i)
        EXPECT_LE(pieces[i - 1].first + pieces[i - 1].second, pieces[i].first) << "pieces overlap";
    // Each piece was filled with its own length, so a write that spilled into another piece would
    // show. 48000 doesn't fit 16 bits and wraps to -17536, but the same cast on both sides keeps
    // the comparison valid.
    for (const auto& [piece, n] : pieces)
        EXPECT_TRUE(std::all_of(piece, piece + n, [n = n](std::int16_t v) { return v == static_cast<std::int16_t>(n); }));
    EXPECT_EQ(block->take(1), nullptr) << "the block is full";
}

TEST(SampleStorageBlock, ThreadsTakingAtOnceGetSeparatePieces)
{
    constexpr int kThreads = 4;
    constexpr int kPieces = 500;
    // Room for exactly 2000 pieces, so the test can ask at the end for one more and expect a
    // refusal.
    const auto block = SampleStorageBlock::make(kThreads * kPieces * SampleStorageBlock::roomFor(100));
    ASSERT_NE(block, nullptr);
    // One list for each thread, created before the threads start. Each thread appends to its own
    // list, so the lists need no lock and the block is the one thing shared.
    std::vector<std::vector<std::int16_t*>> taken(kThreads);
    std::vector<std::thread> threads;
    // `t` is captured by value because the loop changes it while earlier threads may still be
    // running.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPieces; ++i)
                    taken[static_cast<std::size_t>(t)].push_back(block->take(100));
            });
    for (std::thread& thread : threads)
        thread.join();
    // Filled after the joins, when no thread writes to the lists. A piece handed out twice would
    // collapse into one entry and leave fewer than 2000.
    std::set<std::int16_t*> distinct;
    for (const auto& list : taken)
        for (std::int16_t* piece : list)
        {
            ASSERT_NE(piece, nullptr);
            distinct.insert(piece);
        }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kPieces));
    // The block is used up exactly, so threads taking at once also gain no extra room.
    EXPECT_EQ(block->take(1), nullptr);
}
