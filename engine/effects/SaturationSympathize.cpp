/*
 * Aims banks of narrow filters at the held chord once per control tick, then runs them around the
 * shaper. setTick moves the fade, aims and glides the banks, and loads their coefficients and
 * states into vector lanes. Between ticks the audio calls boost the notes before shaping, cut them
 * again on the wet and the dry path, filter the difference of the two, and add the dry path back.
 * The filter states have one owner at a time, the lanes while lanesReady holds and the banks
 * otherwise, so whatever touches a bank must first hand the states back. prepare must come first,
 * then setTick at the start of each tick.
 */
#include "engine/effects/SaturationSympathize.h"

// The eight-lane vectors below never cross a call that is not inlined into the clones using them,
// so the ABI GCC warns about for 256-bit vectors never comes into play.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zavrin
{

namespace
{

// Fixed, while the Q of the notes and partials comes from the settings, so aimsAsSettled has no
// need to compare it.
constexpr float kCombinationNotchQ = 40.0f;

// Keeps band centres within 20 Hz to 16 kHz. The lower bound also protects the logarithm taken in
// setTick: a frequency of 0 becomes 20 instead of giving minus infinity.
float bandHz(float hz)
{
    return hz < 20.0f ? 20.0f : std::min(hz, 16000.0f);
}

// Any channel number other than 0 means the right one, which keeps the index within the
// two-element arrays.
std::size_t channelIndex(int channel)
{
    return channel == 0 ? 0u : 1u;
}

// Stricter than ==: +0 and -0 count as different, and a NaN equals itself if its bits match.
// Skipping work is meant to be bit exact, so equality in value would not be enough.
bool sameBits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Compares the whole array, including entries beyond the count in use. A difference there costs no
// more than a tick that could have been skipped.
template <std::size_t N>
bool sameBits(const std::array<float, N>& a, const std::array<float, N>& b)
{
    return std::memcmp(a.data(), b.data(), N * sizeof(float)) == 0;
}

using Lanes8 = float __attribute__((vector_size(32)));
using Mask8 = std::int32_t __attribute__((vector_size(32)));

// Puts low into lanes 0 to 3 and high into lanes 4 to 7. Copying bytes avoids reading one vector
// type through a pointer to another.
[[gnu::always_inline]] inline void joinLanes(Lanes8& into, FloatLanes low, FloatLanes high)
{
    std::memcpy(&into, &low, sizeof low);
    std::memcpy(reinterpret_cast<char*>(&into) + sizeof low, &high, sizeof high);
}

[[gnu::always_inline]] inline FloatLanes lowLanes(const Lanes8& v)
{
    FloatLanes low;
    std::memcpy(&low, &v, sizeof low);
    return low;
}

[[gnu::always_inline]] inline FloatLanes highLanes(const Lanes8& v)
{
    FloatLanes high;
    std::memcpy(&high, reinterpret_cast<const char*>(&v) + sizeof high, sizeof high);
    return high;
}

// The bells of a bank in lanes (four paths: wet and dry of each channel) on `n` samples of the four
// paths in place, in two halves at once: lanes 0..3 take sample t through the first half of the
// bands that are on while lanes 4..7 take sample t - 1 through the second half. Each band does the
// arithmetic of SvfBankLanes::run on the same values in the same order, so outputs and states are
// the lanes' own bit for bit.
[[gnu::always_inline]] inline void bellsInHalves(SvfBankLanes<8>& lanes, float* wetL, float* dryL, float* wetR,
                                                 float* dryR, int n)
{
    const std::size_t count = lanes.count;
    if (count == 0 || n <= 0)
        return;
    // Rounded up so that an odd count fits: 5 bands give 3 steps, with bands 0, 1, 2 in the low
    // lanes, bands 3 and 4 in the high lanes, and the third high slot empty.
    const std::size_t steps = (count + 1) / 2;
    const bool odd = count % 2 != 0;
    // Zero coefficients for the empty slot of an odd count. They alone would still turn a sample
    // of -0 into +0, so the loop also masks that slot out.
    const FloatLanes none{};
    std::array<Lanes8, 4> a1{};
    std::array<Lanes8, 4> a2{};
    std::array<Lanes8, 4> a3{};
    std::array<Lanes8, 4> mix{};
    std::array<Lanes8, 4> s1{};
    std::array<Lanes8, 4> s2{};
    for (std::size_t j = 0; j < steps; ++j)
    {
        const std::size_t high = steps + j;
        const bool real = high < count;
        joinLanes(a1[j], lanes.a1[j], real ? lanes.a1[high] : none);
        joinLanes(a2[j], lanes.a2[j], real ? lanes.a2[high] : none);
        joinLanes(a3[j], lanes.a3[j], real ? lanes.a3[high] : none);
        joinLanes(mix[j], lanes.mix[j], real ? lanes.mix[high] : none);
        joinLanes(s1[j], lanes.s1[j], real ? lanes.s1[high] : none);
        joinLanes(s2[j], lanes.s2[j], real ? lanes.s2[high] : none);
    }
    const Mask8 all{-1, -1, -1, -1, -1, -1, -1, -1};
    const Mask8 firstHalf{-1, -1, -1, -1, 0, 0, 0, 0};
    const Mask8 secondHalf{0, 0, 0, 0, -1, -1, -1, -1};
    // Takes a where keep is set and b elsewhere, by bits alone, so that lanes standing still are
    // not changed by any arithmetic.
    const auto select = [](Lanes8& into, const Mask8& keep, const Lanes8& a, const Lanes8& b) noexcept
    { into = reinterpret_cast<Lanes8>((reinterpret_cast<Mask8>(a) & keep) | (reinterpret_cast<Mask8>(b) & ~keep)); };
    // Sets values whose magnitude is below kStateFloor to +0, so a decaying state ends at zero
    // instead of lingering at tiny values. Clearing the top bit gives the magnitude; a NaN fails
    // the comparison and stays.
    const auto flushTiny = [](Lanes8& v) noexcept
    {
        const Mask8 bits = reinterpret_cast<Mask8>(v);
        const Mask8 tiny = reinterpret_cast<Lanes8>(bits & 0x7fffffff) < sympathetic::kStateFloor;
        v = reinterpret_cast<Lanes8>(bits & ~tiny);
    };
    Lanes8 y{};
    // One round more than there are samples, because the second half runs one behind. With n = 2,
    // round 0 takes sample 0 through the first half, round 1 takes sample 1 through the first and
    // sample 0 through the second, and round 2 finishes sample 1.
    for (int t = 0; t <= n; ++t)
    {
        Lanes8 in{};
        if (t < n)
            in = Lanes8{wetL[t], dryL[t], wetR[t], dryR[t], 0.0f, 0.0f, 0.0f, 0.0f};
        // Indices 8 to 11 pick the new sample for the low lanes; 0 to 3 move the sample that has
        // just left the first half up into the high lanes.
        y = __builtin_shuffle(y, in, Mask8{8, 9, 10, 11, 0, 1, 2, 3});
        // Sample t enters the first half and sample t - 1 the second; at the ends one is missing.
        const bool edge = t == 0 || t == n;
        const Mask8 live = t == 0 ? firstHalf : t == n ? secondHalf : all;
        for (std::size_t j = 0; j < steps; ++j)
        {
            const Lanes8 v1 = s1[j];
            const Lanes8 v2 = s2[j];
            // One state-variable filter step: bp and lp are the band-pass and low-pass outputs,
            // both computed from the old states, and the bell adds a share of bp to its input.
            // Regrouping these sums would change the rounding and break the bit-for-bit match.
            const Lanes8 d = y - v2;
            const Lanes8 bp = a1[j] * v1 + a2[j] * d;
            const Lanes8 lp = v2 + a2[j] * v1 + a3[j] * d;
            const Lanes8 out = y + mix[j] * bp;
            Lanes8 n1 = 2.0f * bp - v1;
            Lanes8 n2 = 2.0f * lp - v2;
            flushTiny(n1);
            flushTiny(n2);
            const bool emptyHalf = odd && j + 1 == steps;
            if (edge || emptyHalf)
            {
                // In the empty slot the high lanes must keep both state and signal, so only the
                // first half may move. In the last round that leaves no lane live, and the step
                // changes nothing.
                const Mask8 keep = emptyHalf ? (live & firstHalf) : live;
                select(s1[j], keep, n1, v1);
                select(s2[j], keep, n2, v2);
                select(y, keep, out, y);
            }
            else
            {
                s1[j] = n1;
                s2[j] = n2;
                y = out;
            }
        }
        // The high lanes now hold sample t - 1 after all bands. Writing it in place is possible
        // because that input was read one round earlier.
        if (t > 0)
        {
            wetL[t - 1] = y[4];
            dryL[t - 1] = y[5];
            wetR[t - 1] = y[6];
            dryR[t - 1] = y[7];
        }
    }
    for (std::size_t j = 0; j < steps; ++j)
    {
        lanes.s1[j] = lowLanes(s1[j]);
        lanes.s2[j] = lowLanes(s2[j]);
        // The empty slot of an odd count has no band behind it, so its states are not written
        // back.
        if (steps + j < count)
        {
            lanes.s1[steps + j] = highLanes(s1[j]);
            lanes.s2[steps + j] = highLanes(s2[j]);
        }
    }
}

// Every band of the bank glided to its aim, bit for bit: a tick with the same aims then moves
// nothing (the glide adds zero and snaps to the aim) and designs nothing anew.
template <class Bank>
bool bankAtAim(const Bank& bank)
{
    // Looks at every band, in use or not. The finite test is needed because a NaN or infinity in
    // both current and target would pass the bit comparison.
    for (const sympathetic::Band& band : bank.bands)
        if (!sameBits(band.currentLogHz, band.targetLogHz) || !sameBits(band.currentGain, band.targetGain) ||
            !std::isfinite(band.currentLogHz) || !std::isfinite(band.currentGain))
            return false;
    return true;
}

} // namespace

void SaturationSympathize::prepare(double sampleRate, int newTickLength) noexcept
{
    // At least 1, since the tick length divides both here and in the gain ramp.
    tickLength = std::max(1, newTickLength);
    // A full fade takes 20 ms: at 48 kHz with 32-sample ticks the step is 32 / 960, or 30 ticks
    // from 0 to 1.
    fadeStep = static_cast<float>(tickLength / (0.02 * sampleRate));
    // About 36 ms, with one tick added for the part cut off by the conversion: at 44.1 kHz and 32
    // samples, 49.6 becomes 49 and then 50.
    holdTicks = static_cast<int>(0.036 * sampleRate / tickLength) + 1;
    for (std::size_t c = 0; c < 2; ++c)
    {
        preEmphasis[c].prepare(sampleRate, tickLength);
        wetDeEmphasis[c].prepare(sampleRate, tickLength);
        dryDeEmphasis[c].prepare(sampleRate, tickLength);
        combinationNotches[c].prepare(sampleRate, tickLength);
        partialBells[c].prepare(sampleRate, tickLength);
    }
    steadyTicksSkipped = 0;
    reset();
}

void SaturationSympathize::reset() noexcept
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        preEmphasis[c].reset();
        wetDeEmphasis[c].reset();
        dryDeEmphasis[c].reset();
        combinationNotches[c].reset();
        partialBells[c].reset();
    }
    fade = 0.0f;
    holdCounter = 0;
    outputGain = {};
    // The lanes still hold the old states. Dropping the flag keeps giveLaneStates from writing
    // them over the banks just cleared.
    lanesReady = false;
    settled = false;
}

bool SaturationSympathize::banksAtAim() const noexcept
{
    // Checking the left banks and the wet de-emphasis is enough while useLanes is on, because the
    // others then copy their ticks. aimsAsSettled ignores the result when it is off.
    return bankAtAim(preEmphasis[0]) && bankAtAim(wetDeEmphasis[0]) && bankAtAim(combinationNotches[0]) &&
           bankAtAim(partialBells[0]);
}

bool SaturationSympathize::aimsAsSettled(const SaturationSympathySettings& settings,
                                         const HarmonyAnalysis& passed) const noexcept
{
    // The banks' states live in the lanes, which also hold the coefficients of the last tick; the
    // fade stays at 1 (so do the gains aimed with it) and nothing resets the banks.
    if (!settled || !skipSteadyTicks || !useLanes || !lanesReady || !settings.enabled || !passed.valid ||
        fade != 1.0f || holdCounter != 0)
        return false;
    const SaturationSympathySettings& last = lastSettings;
    if (!sameBits(settings.noteGain, last.noteGain) || !sameBits(settings.noteQ, last.noteQ) ||
        !sameBits(settings.combinationDepth, last.combinationDepth) ||
        !sameBits(settings.partialGain, last.partialGain) || !sameBits(settings.partialQ, last.partialQ) ||
        !sameBits(settings.outputGain, last.outputGain))
        return false;
    return passed.noteCount == analysis.noteCount && passed.combinationCount == analysis.combinationCount &&
           passed.partialCount == analysis.partialCount && sameBits(passed.noteHz, analysis.noteHz) &&
           sameBits(passed.noteWeights, analysis.noteWeights) &&
           sameBits(passed.combinationHz, analysis.combinationHz) &&
           sameBits(passed.combinationWeights, analysis.combinationWeights) &&
           sameBits(passed.partialHz, analysis.partialHz) && sameBits(passed.partialWeights, analysis.partialWeights);
}

ZAVRIN_WIDE_CLONES void SaturationSympathize::setTick(const SaturationSympathySettings& settings,
                                   const HarmonyAnalysis& passed) noexcept
{
    if (aimsAsSettled(settings, passed))
    {
        ++steadyTicksSkipped;
        analysis = passed;
        // The target is unchanged, but the ramp may have ended slightly off it through rounding,
        // so the step is taken anew from where the gain stands now.
        outputGain.step = (outputGain.target - outputGain.current) / static_cast<float>(tickLength);
        return;
    }
    settled = false;
    // Must come before the reset and the ticks below, which work on the banks;
    // takeLaneCoefficients loads the lanes again at the end.
    giveLaneStates();
    // An invalid analysis leaves the last chord in place, so the bands fade out at their old
    // frequencies.
    if (passed.valid)
        analysis = passed;

    if (settings.enabled && passed.valid)
    {
        if (fade <= 0.0f && holdCounter <= 0)
            reset(); // from idle the banks start on the new chord at once
        // Continues from the present fade, so a chord returning during a fade-out or hold picks up
        // the gliding banks without a reset.
        fade = std::min(1.0f, fade + fadeStep);
        holdCounter = 0;
    }
    else if (fade > 0.0f)
    {
        fade = std::max(0.0f, fade - fadeStep);
        // At zero fade the bands are aimed at 0 dB but still have to glide there; the hold keeps
        // the stage active meanwhile.
        if (fade <= 0.0f)
            holdCounter = holdTicks;
    }
    else if (holdCounter > 0)
        --holdCounter;

    if (!isActive())
        return;

    const float a = fade;
    // Clamped to the number of bands in each bank, 8, 8 and 16, which also bounds the array
    // indices below.
    const int notes = std::min(std::max(static_cast<int>(analysis.noteCount), 0), 8);
    const int combinations = std::min(std::max(static_cast<int>(analysis.combinationCount), 0), 8);
    const int partials = std::min(std::max(static_cast<int>(analysis.partialCount), 0), 16);
    const float noteQ = std::max(0.1f, settings.noteQ);
    const float partialQ = std::max(0.1f, settings.partialQ);

    // The left and right banks, and the wet and dry de-emphasis, are aimed alike and have been
    // since they were prepared: with the shortcuts on, one of each is aimed and ticked and the
    // others take its result over (tests switch them off to aim and tick every bank).
    const std::size_t aimed = useLanes ? 1 : 2;
    for (std::size_t c = 0; c < aimed; ++c)
    {
        for (int i = 0; i < notes; ++i)
        {
            const auto at = static_cast<std::size_t>(i);
            const float logHz = std::log(bandHz(analysis.noteHz[at]));
            // In dB, scaled by the fade: a weight of 0.5 with noteGain 4 at half fade gives 1 dB.
            // The de-emphasis gets the same value negated, so it undoes the boost on whatever
            // passed the shaper unchanged.
            const float gain = analysis.noteWeights[at] * settings.noteGain * a;
            preEmphasis[c].aimLog(i, logHz, noteQ, gain);
            wetDeEmphasis[c].aimLog(i, logHz, noteQ, -gain);
            if (!useLanes)
                dryDeEmphasis[c].aimLog(i, logHz, noteQ, -gain);
        }
        preEmphasis[c].setActiveCount(notes);
        wetDeEmphasis[c].setActiveCount(notes);
        if (!useLanes)
            dryDeEmphasis[c].setActiveCount(notes);

        for (int j = 0; j < combinations; ++j)
        {
            const auto at = static_cast<std::size_t>(j);
            combinationNotches[c].aim(j, bandHz(analysis.combinationHz[at]), kCombinationNotchQ,
                                      analysis.combinationWeights[at] * settings.combinationDepth * a);
        }
        combinationNotches[c].setActiveCount(combinations);

        for (int k = 0; k < partials; ++k)
        {
            const auto at = static_cast<std::size_t>(k);
            partialBells[c].aim(k, bandHz(analysis.partialHz[at]), partialQ,
                                analysis.partialWeights[at] * settings.partialGain * a);
        }
        partialBells[c].setActiveCount(partials);

        preEmphasis[c].tick();
        wetDeEmphasis[c].tick();
        // Follows the wet bank's own tick, because it takes over that result.
        if (useLanes)
            dryDeEmphasis[c].tickLike(wetDeEmphasis[c]);
        else
            dryDeEmphasis[c].tick();
        combinationNotches[c].tick();
        partialBells[c].tick();
    }
    if (useLanes)
    {
        preEmphasis[1].tickLike(preEmphasis[0]);
        wetDeEmphasis[1].tickLike(wetDeEmphasis[0]);
        dryDeEmphasis[1].tickLike(wetDeEmphasis[0]);
        combinationNotches[1].tickLike(combinationNotches[0]);
        partialBells[1].tickLike(partialBells[0]);
    }

    // From dB to a linear factor: 3.1 dB at full fade is about 1.43, and a fade of 0 gives 1, so
    // the level moves together with the bands.
    outputGain.target = std::pow(10.0f, a * settings.outputGain / 20.0f);
    outputGain.step = (outputGain.target - outputGain.current) / static_cast<float>(tickLength);
    takeLaneCoefficients();
    // Below full fade the next tick would aim at other gains, so such a tick cannot count as
    // settled even with every band at its aim.
    settled = a == 1.0f && banksAtAim();
    lastSettings = settings;
}

void SaturationSympathize::giveLaneStates() noexcept
{
    if (!lanesReady)
        return;
    // The order of the banks here must match the order in takeLaneCoefficients and the lane order
    // used when running, or states would end up in another path's filters.
    preEmphasisLanes.give<SvfBellBank<8>>({&preEmphasis[0], &preEmphasis[1], nullptr, nullptr});
    deEmphasisLanes.give<SvfBellBank<8>>(
        {&wetDeEmphasis[0], &dryDeEmphasis[0], &wetDeEmphasis[1], &dryDeEmphasis[1]});
    notchLanes.give<SvfNotchBank<8>>({&combinationNotches[0], &combinationNotches[1], nullptr, nullptr});
    partialLanes.give<SvfBellBank<16>>({&partialBells[0], &partialBells[1], nullptr, nullptr});
}

ZAVRIN_WIDE_CLONES void SaturationSympathize::takeLaneCoefficients() noexcept
{
    lanesReady = false;
    if (!useLanes)
        return;
    preEmphasisLanes.take<SvfBellBank<8>>({&preEmphasis[0], &preEmphasis[1], nullptr, nullptr});
    deEmphasisLanes.take<SvfBellBank<8>>(
        {&wetDeEmphasis[0], &dryDeEmphasis[0], &wetDeEmphasis[1], &dryDeEmphasis[1]});
    notchLanes.take<SvfNotchBank<8>>({&combinationNotches[0], &combinationNotches[1], nullptr, nullptr});
    partialLanes.take<SvfBellBank<16>>({&partialBells[0], &partialBells[1], nullptr, nullptr});
    // All four or none: one flag says where the states live, so a single bank that cannot run in
    // lanes sends all of them back to the per-channel path.
    lanesReady = preEmphasisLanes.ready && deEmphasisLanes.ready && notchLanes.ready && partialLanes.ready;
}

void SaturationSympathize::postBoth(float& wetL, float& dryL, float& wetR, float& dryR) noexcept
{
    if (!isActive())
        return;
    if (!lanesReady)
    {
        post(0, wetL, dryL);
        post(1, wetR, dryR);
        return;
    }
    const FloatLanes paths = deEmphasisLanes.run<SvfLaneMode::bells>(FloatLanes{wetL, dryL, wetR, dryR});
    const float wetLeft = paths[0];
    const float dryLeft = paths[1];
    const float wetRight = paths[2];
    const float dryRight = paths[3];

    // The bands cut alike on both paths, so the difference is what the shaper added. The notches
    // and partial bells work on that alone.
    FloatLanes distortion{wetLeft - dryLeft, wetRight - dryRight, 0.0f, 0.0f};
    distortion = notchLanes.run<SvfLaneMode::notches>(distortion);
    distortion = partialLanes.run<SvfLaneMode::bells>(distortion);

    dryL = dryLeft;
    dryR = dryRight;
    // The output gain applies to the wet value only; the dry one leaves with its de-emphasis but
    // without gain.
    wetL = (distortion[0] + dryLeft) * outputGain.current;
    wetR = (distortion[1] + dryRight) * outputGain.current;
}

void SaturationSympathize::preEmphasizePiece(float* left, float* right, int count) noexcept
{
    // The chain is rebuilt from the lanes for each piece, since a tick in between may have changed
    // the bands and their coefficients.
    preEmphasisPipe.clear();
    preEmphasisPipe.append<SvfLaneMode::bells>(preEmphasisLanes);
    preEmphasisPipe.run(left, right, count);
}

ZAVRIN_WIDE_CLONES void SaturationSympathize::postPiece(float* wetL, float* dryL, float* wetR, float* dryR, int count) noexcept
{
    constexpr int kPiece = 64;
    float distortionL[kPiece];
    float distortionR[kPiece];
    // The local buffers hold 64 samples; samples beyond that would be left unprocessed, so longer
    // runs must be split by the caller.
    const int n = std::min(count, kPiece);
    bellsInHalves(deEmphasisLanes, wetL, dryL, wetR, dryR, n);
    for (int k = 0; k < n; ++k)
    {
        distortionL[k] = wetL[k] - dryL[k];
        distortionR[k] = wetR[k] - dryR[k];
    }
    distortionPipe.clear();
    // Notches before bells, as in postBoth; swapping them would change the rounding.
    distortionPipe.append<SvfLaneMode::notches>(notchLanes);
    distortionPipe.append<SvfLaneMode::bells>(partialLanes);
    distortionPipe.run(distortionL, distortionR, n);
    for (int k = 0; k < n; ++k)
    {
        wetL[k] = (distortionL[k] + dryL[k]) * outputGain.current;
        wetR[k] = (distortionR[k] + dryR[k]) * outputGain.current;
        // The gain moves after each sample here, so the caller must not step it again for this
        // piece.
        stepOutputGain();
    }
}

void SaturationSympathize::leaveLanes() noexcept
{
    // Must run before the flag is cleared, as it does nothing without it. A second call is
    // therefore harmless and cannot overwrite newer bank states.
    giveLaneStates();
    lanesReady = false;
}

float SaturationSympathize::preEmphasize(int channel, float x) noexcept
{
    leaveLanes(); // one channel at a time runs on the banks' own states until the next tick
    return preEmphasis[channelIndex(channel)].process(x);
}

void SaturationSympathize::preEmphasizeBoth(float& left, float& right) noexcept
{
    if (!lanesReady)
    {
        left = preEmphasize(0, left);
        right = preEmphasize(1, right);
        return;
    }
    const FloatLanes out = preEmphasisLanes.run<SvfLaneMode::bells>(FloatLanes{left, right, 0.0f, 0.0f});
    left = out[0];
    right = out[1];
}

void SaturationSympathize::post(int channel, float& wet, float& dry) noexcept
{
    // Idle means bypassed: the hold is too short for every band to glide all the way to 0, and
    // the bands left over must not colour the sound while the stage is off.
    if (!isActive())
        return;
    // The first channel's call moves the states of both channels back, so the other channel's call
    // finds its own banks up to date.
    leaveLanes();
    const std::size_t c = channelIndex(channel);
    wet = wetDeEmphasis[c].process(wet);
    dry = dryDeEmphasis[c].process(dry);
    float distortion = wet - dry;
    distortion = combinationNotches[c].process(distortion);
    distortion = partialBells[c].process(distortion);
    wet = (distortion + dry) * outputGain.current;
}

} // namespace zavrin
