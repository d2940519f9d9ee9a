/*
 * Maps a room amount and a character to a full set of reverb values and runs the tapped predelay,
 * the diffusers and the late network with them. startTick() opens each tick of 32 samples:
 * controlTick() updates targets, ramps and filters, then renderTapsAhead() tries to read the taps
 * for the whole tick. If it can, runChainAhead() carries those blocks through diffusers and
 * network; if not, processChain() does the same work a sample at a time. Both paths advance the
 * same gains, diffusers and network, so a tick must use only one of them.
 */
#include "engine/effects/ReverbRoomCloud.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace zavrin
{

namespace
{

constexpr std::array<float, 4> kLateDiffuserMs = {4.77f, 3.59f, 2.73f, 1.79f};
constexpr std::array<float, 3> kEarlyDiffuserMs = {1.3f, 2.3f, 3.7f};
constexpr std::array<float, 8> kEarlyGains = {0.59524733f,  -0.49365029f, 0.41799605f,  0.31898516f,
                                              -0.25376433f, 0.18966971f,  -0.13319032f, 0.08606445f};
// Tap positions as fractions of the early window, counted from the end of the pre-delay. The sides
// differ at every tap, so left and right reflections do not coincide.
constexpr std::array<float, 8> kEarlyFractionsL = {0.07f, 0.16f, 0.24f, 0.37f, 0.48f, 0.62f, 0.79f, 1.0f};
constexpr std::array<float, 8> kEarlyFractionsR = {0.09f, 0.14f, 0.27f, 0.35f, 0.51f, 0.66f, 0.76f, 0.97f};
constexpr std::array<float, 12> kSpreadFractions = {0.0f,   0.061f, 0.152f, 0.247f, 0.318f, 0.442f,
                                                    0.517f, 0.596f, 0.703f, 0.781f, 0.894f, 1.0f};
constexpr std::array<float, 12> kSpreadSigns = {1.0f, -1.0f, 1.0f, 1.0f,  -1.0f, -1.0f,
                                                1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
// Line lengths at size 1; deriveFromSettings() scales them. The B lengths fall between the A
// lengths, so no two lines are equal.
constexpr std::array<float, 8> kLateMsA = {29.3f, 33.1f, 37.7f, 41.9f, 46.3f, 52.1f, 58.7f, 66.1f};
constexpr std::array<float, 8> kLateMsB = {31.1f, 35.3f, 39.7f, 44.5f, 49.1f, 55.3f, 62.3f, 70.9f};

// Piecewise linear between the anchors; from the last anchor on, its value.
float anchored(const std::array<float, 4>& table, float u) noexcept
{
    for (std::size_t i = 0; i < 3; ++i)
        if (u < kReverbContinuousAnchorU[i + 1])
        {
            const float t = (u - kReverbContinuousAnchorU[i]) /
                            (kReverbContinuousAnchorU[i + 1] - kReverbContinuousAnchorU[i]);
            return table[i] + (table[i + 1] - table[i]) * t;
        }
    return table[3];
}

// Whether a tap set reads only samples written at least a tick before the sample it serves.
bool reachesBeforeTheTick(const ReverbRoomCloud::TapSet& set) noexcept
{
    // The newest sample a tap needs for sample k of the tick is k - floor(p). For the last one, k
    // = 31, a tap of 32 gives -1, the sample just before the tick; a tap of 31 would give 0, which
    // is not written yet when the tick is read ahead.
    constexpr float kBack = static_cast<float>(ReverbRoomCloud::kTick);
    bool far = true;
    for (std::size_t j = 0; j < set.earlyL.size(); ++j)
        far = far && std::floor(set.earlyL[j]) >= kBack && std::floor(set.earlyR[j]) >= kBack;
    for (std::size_t i = 0; i < set.spread.size(); ++i)
        far = far && std::floor(set.spread[i]) >= kBack &&
              std::floor(set.spread[i] + ReverbRoomCloud::kRightSpreadOffset) >= kBack;
    return far;
}

// The largest move of a tap between two sets, in samples. The right spread taps need no check of
// their own: they sit at a fixed offset from the left ones.
float maxDifference(const ReverbRoomCloud::TapSet& a, const ReverbRoomCloud::TapSet& b) noexcept
{
    float d = 0.0f;
    for (std::size_t j = 0; j < a.earlyL.size(); ++j)
    {
        d = std::max(d, std::fabs(a.earlyL[j] - b.earlyL[j]));
        d = std::max(d, std::fabs(a.earlyR[j] - b.earlyR[j]));
    }
    for (std::size_t i = 0; i < a.spread.size(); ++i)
        d = std::max(d, std::fabs(a.spread[i] - b.spread[i]));
    return d;
}

} // namespace

// Depends on its two arguments alone and keeps no state, which is what lets controlTick() reuse
// the last result while the controls stand still.
ReverbContinuousSettings reverbContinuousSettings(float u, float character) noexcept
{
    u = std::clamp(u, 0.0f, 1.0f);
    ReverbContinuousSettings s;

    std::size_t section = 3;
    for (std::size_t i = 0; i < 3; ++i)
        if (u < kReverbContinuousAnchorU[i + 1])
        {
            section = i;
            break;
        }
    // The last section runs from the last anchor to 1. Within a section the decay time moves
    // geometrically, so halfway (t = 0.5) it is sqrt(low x high). Each section has its own pair of
    // ends: the curve is continuous at an anchor only where one section's high equals the next
    // one's low.
    const float start = kReverbContinuousAnchorU[section];
    const float end = section == 3 ? 1.0f : kReverbContinuousAnchorU[section + 1];
    const float t = std::clamp((u - start) / (end - start), 0.0f, 1.0f);
    const float low = kReverbContinuousSectionT60Low[section];
    const float high = kReverbContinuousSectionT60High[section];
    s.t60 = low * std::pow(high / low, t);

    s.lateT60 = s.t60 * anchored(kReverbContinuousLateT60CorrectionAnchors, u);
    s.bassRatio = anchored(kReverbContinuousBassRatioAnchors, u);
    s.size = anchored(kReverbContinuousSizeAnchors, u);
    s.crossfeed = anchored(kReverbContinuousCrossfeedAnchors, u);
    s.preDelayMs = anchored(kReverbContinuousPreDelayMsAnchors, u);
    s.earlyWindowMs = anchored(kReverbContinuousEarlyWindowMsAnchors, u);
    s.earlyLevel = anchored(kReverbContinuousEarlyLevelAnchors, u);
    s.earlyDiffusion = anchored(kReverbContinuousEarlyDiffusionAnchors, u);
    s.earlyOpposite = anchored(kReverbContinuousEarlyOppositeAnchors, u);
    s.spreadMs = anchored(kReverbContinuousSpreadMsAnchors, u);
    s.shape = anchored(kReverbContinuousShapeAnchors, u);
    s.modCents = anchored(kReverbContinuousModCentsAnchors, u);
    s.modRateHz = anchored(kReverbContinuousModRateHzAnchors, u);
    s.inputHighpassHz = anchored(kReverbContinuousInputHighpassAnchors, u);

    const float c = std::clamp(character, 0.0f, 1.0f);
    // Two straight pieces that meet at 0.68: character 0 gives 0.45, 0.25 gives 0.565, 1 gives
    // 0.85. The damping below goes from 2000 Hz through about 4359 Hz at 0.5 to 9500 Hz at 1. The
    // early corner is twice that, capped at 16 kHz from a character of about 0.89 on.
    s.highRatio = c < 0.5f ? 0.45f + 2.0f * c * 0.23f : 0.68f + 2.0f * (c - 0.5f) * 0.17f;
    s.lateDampingHz = character < 0.0f ? 2000.0f : 2000.0f * std::pow(4.75f, std::min(1.0f, character));
    s.earlyDampingHz = character < 0.0f ? 4000.0f : std::min(16000.0f, 2.0f * s.lateDampingHz);

    // The trim table has a point at each twelfth of u. At u = 1 the index stays at 11 with a
    // fraction of 1, which gives entry 12 without reading beyond it. The blend is made in dB,
    // before the conversion to a gain.
    const float x = 12.0f * u;
    const int i = std::min(11, static_cast<int>(x));
    const auto k = static_cast<std::size_t>(i);
    const float db =
        kReverbContinuousWetTrimDb[k] +
        (kReverbContinuousWetTrimDb[k + 1] - kReverbContinuousWetTrimDb[k]) * (x - static_cast<float>(i));
    s.wetGain = std::pow(10.0f, db / 20.0f);
    return s;
}

void ReverbRoomCloud::prepare(double rate)
{
    sampleRate = static_cast<float>(rate);
    const double r = std::min(rate, 192000.0);

    predelay.prepare(rate, 0.5);

    const auto samples = [r](float ms) { return static_cast<int>(ms * 0.001 * r); };
    std::array<int, kLateDiffusers> lateL{};
    std::array<int, kLateDiffusers> lateR{};
    for (std::size_t i = 0; i < kLateDiffusers; ++i)
    {
        const int n = samples(kLateDiffuserMs[i]);
        // The floor of i + 1 leaves at least one sample after i is taken off. At 48 kHz the last
        // late diffuser truncates to 85, so it gets 86 samples left and 82 right.
        const int floorR = static_cast<int>(i) + 1;
        lateL[i] = std::max(1, n + 1);
        lateR[i] = std::max(floorR, n) - static_cast<int>(i);
    }
    std::array<int, kEarlyDiffusers> earlyL{};
    std::array<int, kEarlyDiffusers> earlyR{};
    for (std::size_t i = 0; i < kEarlyDiffusers; ++i)
    {
        const int n = samples(kEarlyDiffuserMs[i]);
        earlyL[i] = std::max(1, n + 1);
        earlyR[i] = std::max(1, n - 2 * (static_cast<int>(i) + 1));
    }
    std::size_t total = 0;
    for (std::size_t i = 0; i < kLateDiffusers; ++i)
        total += static_cast<std::size_t>(lateL[i] + lateR[i]);
    for (std::size_t i = 0; i < kEarlyDiffusers; ++i)
        total += static_cast<std::size_t>(earlyL[i] + earlyR[i]);
    allpassStorage.assign(total, 0.0f);
    ReverbAllpassPlacer placer{allpassStorage.data()};
    for (std::size_t i = 0; i < kLateDiffusers; ++i)
    {
        placer.place(lateDiffusersL[i], lateL[i], 0.62f);
        placer.place(lateDiffusersR[i], lateR[i], 0.62f);
    }
    // The chain lengths are kept for deriveFromSettings(), which moves the early taps by them. The
    // coefficient of 0 is only a start value: controlTick() sets the real one.
    earlyChainLengthL = 0.0f;
    earlyChainLengthR = 0.0f;
    for (std::size_t i = 0; i < kEarlyDiffusers; ++i)
    {
        placer.place(earlyDiffusersL[i], earlyL[i], 0.0f);
        placer.place(earlyDiffusersR[i], earlyR[i], 0.0f);
        earlyChainLengthL += static_cast<float>(earlyL[i]);
        earlyChainLengthR += static_cast<float>(earlyR[i]);
    }

    earlyGains = kEarlyGains;
    // A tap crossfade lasts 200 ms, which is 9600 samples or 300 ticks at 48 kHz.
    tapFadeIncrement = static_cast<float>(1.0 / (0.2 * rate));

    for (std::size_t c = 0; c < 2; ++c)
    {
        outputLowBell[c].designPeaking(230.0f, sampleRate, 0.70794576f, 2.0f);
        outputMidBell[c].designPeaking(460.0f, sampleRate, 0.84139514f, 2.0f);
    }

    late.prepare(rate);
    reset();
}

// Keeps designs and sizes but forgets all that the next tick could reuse: settingsKnown makes it
// derive the settings again, the impossible lastShape makes it compute the late gains, and
// rampsPrimed = false makes it take taps and gains at once instead of fading from the old ones.
// The lanes are cleared as well because they hold filter states of their own.
void ReverbRoomCloud::reset() noexcept
{
    settingsKnown = false;
    predelay.clear();
    tickCountdown = 0;
    aheadValid = false;
    rampsPrimed = false;
    tapFading = false;
    tapFadePosition = 0.0f;
    lastShape = -1e9f;
    for (auto* chain : {lateDiffusersL.data(), lateDiffusersR.data()})
        for (int i = 0; i < kLateDiffusers; ++i)
            chain[i].clear();
    for (auto* chain : {earlyDiffusersL.data(), earlyDiffusersR.data()})
        for (int i = 0; i < kEarlyDiffusers; ++i)
            chain[i].clear();
    for (std::size_t c = 0; c < 2; ++c)
    {
        inputHighpass[c].clearState();
        lateLowpass[c].clearState();
        earlyLowpass[c].clearState();
        outputLowBell[c].clearState();
        outputMidBell[c].clearState();
    }
    for (auto* lanes : {&inputAndLowBellLanes, &dampingLanes, &midBellLanes})
        lanes->clearState();
    late.reset();
}

void ReverbRoomCloud::deriveFromSettings() noexcept
{
    const ReverbContinuousSettings& s = settings;
    const float k = sampleRate * 0.001f;
    const float pre = s.preDelayMs * k;
    const float window = s.earlyWindowMs * k;
    // With a coefficient of 0 a Schroeder allpass is a plain delay, so the early chain would make
    // each reflection late by its whole length. comp takes that length off the taps: all of it at
    // diffusion 0, half at 0.35, nothing from 0.7 on. A tap that would fall before the present
    // sample is held at 0.
    const float comp = -(1.0f - std::clamp(s.earlyDiffusion / 0.7f, 0.0f, 1.0f));

    TapSet& taps = settingsTaps;
    for (std::size_t j = 0; j < kEarlyTaps; ++j)
    {
        taps.earlyL[j] =
            std::clamp(pre + window * kEarlyFractionsL[j] + earlyChainLengthL * comp, 0.0f, predelay.maxTap);
        taps.earlyR[j] =
            std::clamp(pre + window * kEarlyFractionsR[j] + earlyChainLengthR * comp, 0.0f, predelay.maxTap);
    }
    // The right channel reads kRightSpreadOffset further back, so the limit leaves room for it.
    for (std::size_t i = 0; i < kSpreadTaps; ++i)
        taps.spread[i] =
            std::min(pre + s.spreadMs * k * kSpreadFractions[i], predelay.maxTap - kRightSpreadOffset);
    taps.readsBeforeTheTick = reachesBeforeTheTick(taps);

    for (std::size_t j = 0; j < 8; ++j)
    {
        lateSettings.delays[j] = s.size * k * kLateMsA[j];
        lateSettings.delays[j + 8] = s.size * k * kLateMsB[j];
    }
    lateSettings.t60 = s.lateT60;
    lateSettings.bassRatio = s.bassRatio;
    lateSettings.highRatio = s.highRatio;
    lateSettings.crossfeed = s.crossfeed;
    // A read position swinging as a sine of peak D samples at f Hz changes the pitch by at most 2
    // pi f D / rate; this solves that for D. For example, 2 cents at 0.5 Hz and 48 kHz give about
    // 17.7 samples. The floor of 0.05 Hz keeps a very slow rate from making the depth huge or
    // dividing by zero.
    lateSettings.modDepth = (std::exp2(s.modCents / 1200.0f) - 1.0f) * sampleRate /
                            (std::max(0.05f, s.modRateHz) * 2.0f * std::numbers::pi_v<float>);
    lateSettings.modRate = s.modRateHz;
}

void ReverbRoomCloud::controlTick(float roomAmount, float character) noexcept
{
    // The settings, the taps and the late network's settings follow from the two controls alone
    // (and the rate): while the controls stay, the last tick's results stand.
    if (!settingsKnown || roomAmount != settingsAmount || character != settingsCharacter)
    {
        settings = reverbContinuousSettings(roomAmount, character);
        settingsAmount = roomAmount;
        settingsCharacter = character;
        settingsKnown = true;
        deriveFromSettings();
    }
    const ReverbContinuousSettings& s = settings;
    const TapSet& taps = settingsTaps;

    // A running fade is never redirected: a new target waits until it ends, and the next tick then
    // compares again and starts another fade if needed. The comparison is with the taps in use,
    // not the last target, so slow changes below half a sample add up until they start a fade.
    if (!rampsPrimed)
        currentTaps = taps;
    else if (!tapFading && maxDifference(taps, currentTaps) > 0.5f)
    {
        nextTaps = taps;
        tapFading = true;
        tapFadePosition = 0.0f;
    }

    if (s.shape != lastShape)
    {
        // The sum of squares of (m / 12)^shape for m = 1 to 12; it starts at 1 because the term
        // for m = 12 is always 1. Dividing by its root keeps the squares of the twelve gains
        // adding up to 1 for any shape. Shape 0 makes each gain 0.289 in size; shape 1 makes them
        // rise from 0.039 to 0.471.
        float sum = 1.0f;
        for (int m = 1; m <= 11; ++m)
            sum += std::pow(static_cast<float>(m) / 12.0f, 2.0f * s.shape);
        const float norm = 1.0f / std::sqrt(sum);
        for (std::size_t i = 0; i < kSpreadTaps; ++i)
            lateGainTargets[i] =
                kSpreadSigns[i] * std::pow(static_cast<float>(i + 1) / 12.0f, s.shape) * norm;
        lastShape = s.shape;
    }
    for (std::size_t i = 0; i < kSpreadTaps; ++i)
    {
        if (rampsPrimed)
            lateGainSteps[i] = (lateGainTargets[i] - lateGains[i]) / 32.0f;
        else
        {
            lateGains[i] = lateGainTargets[i];
            lateGainSteps[i] = 0.0f;
        }
    }

    late.controlTick(lateSettings);

    // These two values change at once at the tick, without a ramp.
    for (std::size_t i = 0; i < kEarlyDiffusers; ++i)
    {
        earlyDiffusersL[i].coefficient = s.earlyDiffusion;
        earlyDiffusersR[i].coefficient = s.earlyDiffusion;
    }
    earlyOpposite = s.earlyOpposite;

    for (std::size_t c = 0; c < 2; ++c)
    {
        inputHighpass[c].designHighpass(s.inputHighpassHz, sampleRate);
        lateLowpass[c].designLowpass(s.lateDampingHz, sampleRate);
        earlyLowpass[c].designLowpass(s.earlyDampingHz, sampleRate);
    }
    // Lanes 0 and 1 are left and right of the first filter, lanes 2 and 3 of the second.
    // writeInputAlone() and lowBellAlone() depend on this layout.
    for (int c = 0; c < 2; ++c)
    {
        const auto channel = static_cast<std::size_t>(c);
        inputAndLowBellLanes.take(c, inputHighpass[channel]);
        inputAndLowBellLanes.take(2 + c, outputLowBell[channel]);
        dampingLanes.take(c, earlyLowpass[channel]);
        dampingLanes.take(2 + c, lateLowpass[channel]);
        midBellLanes.take(c, outputMidBell[channel]);
    }

    if (rampsPrimed)
    {
        earlyLevelStep = (s.earlyLevel - earlyLevel) / 32.0f;
        wetGainStep = (s.wetGain - wetGain) / 32.0f;
    }
    else
    {
        earlyLevel = s.earlyLevel;
        wetGain = s.wetGain;
        earlyLevelStep = 0.0f;
        wetGainStep = 0.0f;
    }
    rampsPrimed = true;
}

// The taps of one sample. Positions count back from writeIndex, so this sample must be written and
// the index not yet advanced. Each early tap also takes the opposite channel at the same position,
// scaled by earlyOpposite.
ReverbRoomCloud::TapSums ReverbRoomCloud::renderTaps(const TapSet& set) const noexcept
{
    TapSums sums;
    for (std::size_t j = 0; j < kEarlyTaps; ++j)
    {
        const float pl = set.earlyL[j];
        const float pr = set.earlyR[j];
        sums.earlyL += earlyGains[j] * (predelay.readLeft(pl) + earlyOpposite * predelay.readRight(pl));
        sums.earlyR += earlyGains[j] * (predelay.readRight(pr) + earlyOpposite * predelay.readLeft(pr));
    }
    for (std::size_t i = 0; i < kSpreadTaps; ++i)
    {
        sums.feedL += lateGains[i] * predelay.readLeft(set.spread[i]);
        sums.feedR += lateGains[i] * predelay.readRight(set.spread[i] + kRightSpreadOffset);
    }
    return sums;
}

namespace
{

// A tap p samples back, read for each sample of the coming tick (p = 0 being that sample), by the
// predelay's own linear interpolation: the line's samples are gathered once, then interpolated
// over consecutive samples.
[[gnu::always_inline]] inline void readTapRun(const float* half, std::size_t mask, std::size_t writeIndex, float p,
                                              std::array<float, ReverbRoomCloud::kTick>& out) noexcept
{
    constexpr int kTick = ReverbRoomCloud::kTick;
    const float floorP = std::floor(p);
    const auto n = static_cast<std::size_t>(floorP);
    const float fraction = p - floorP;
    // line[m] is the sample n + 1 - m back from the tick's first sample: the buffer itself where
    // the stretch does not wrap, else a copy put together.
    const std::size_t first = (writeIndex - n - 1) & mask;
    std::array<float, kTick + 1> copy;
    const float* line = half + first;
    // The run needs 33 samples, first to first + 32. With a mask of 1023, a start at 991 still
    // ends on the last element and is read in place; a start at 992 would go one past it and takes
    // the wrapped copy.
    if (first + static_cast<std::size_t>(kTick) > mask)
    {
        for (std::size_t m = 0; m <= static_cast<std::size_t>(kTick); ++m)
            copy[m] = half[(first + m) & mask];
        line = copy.data();
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); ++k)
    {
        // For sample k the nearer neighbour lies n back and the further one n + 1 back, which are
        // line[k + 1] and line[k].
        const float x0 = line[k + 1];
        const float x1 = line[k];
        out[k] = x0 + fraction * (x1 - x0);
    }
}

} // namespace

// The block form of renderTaps(), with a separate late gain for each sample. It must run before
// the tick's first sample is written, while writeIndex still points at that sample's place. In the
// early loop, a holds the tap's own channel and b the opposite one.
ZAVRIN_WIDE_CLONES void ReverbRoomCloud::renderTapRun(const TapSet& set,
                                   const std::array<std::array<float, kTick>, kSpreadTaps>& gains,
                                   TapRun& run) const noexcept
{
    run = TapRun{};
    std::array<float, kTick> a{};
    std::array<float, kTick> b{};
    const float opposite = earlyOpposite;
    for (std::size_t j = 0; j < kEarlyTaps; ++j)
    {
        const float g = earlyGains[j];
        readTapRun(predelay.left, predelay.mask, predelay.writeIndex, set.earlyL[j], a);
        readTapRun(predelay.right, predelay.mask, predelay.writeIndex, set.earlyL[j], b);
        for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); ++k)
            run.earlyL[k] += g * (a[k] + opposite * b[k]);
        readTapRun(predelay.right, predelay.mask, predelay.writeIndex, set.earlyR[j], a);
        readTapRun(predelay.left, predelay.mask, predelay.writeIndex, set.earlyR[j], b);
        for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); ++k)
            run.earlyR[k] += g * (a[k] + opposite * b[k]);
    }
    for (std::size_t i = 0; i < kSpreadTaps; ++i)
    {
        const std::array<float, kTick>& g = gains[i];
        readTapRun(predelay.left, predelay.mask, predelay.writeIndex, set.spread[i], a);
        readTapRun(predelay.right, predelay.mask, predelay.writeIndex, set.spread[i] + kRightSpreadOffset, b);
        for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); ++k)
        {
            run.feedL[k] += g[k] * a[k];
            run.feedR[k] += g[k] * b[k];
        }
    }
}

// Returns false before changing anything when a tap set in use reaches into the tick, so
// processChain() can still do the tick from the same state. On true, `ahead` holds the mixed taps
// and lateGains already stands at the end of the tick, so stepping those gains again would
// overshoot their targets.
ZAVRIN_WIDE_CLONES bool ReverbRoomCloud::renderTapsAhead() noexcept
{
    if (!readAhead || !currentTaps.readsBeforeTheTick || (tapFading && !nextTaps.readsBeforeTheTick))
        return false;

    // The late gains each sample will use: they step before the taps are read.
    std::array<std::array<float, kTick>, kSpreadTaps> gains;
    for (std::size_t i = 0; i < kSpreadTaps; ++i)
    {
        float g = lateGains[i];
        // A step that leaves the gain as it is leaves it so at every sample.
        if (std::bit_cast<std::uint32_t>(g + lateGainSteps[i]) == std::bit_cast<std::uint32_t>(g))
        {
            gains[i].fill(g);
            continue;
        }
        // Added up step by step rather than as k times the step, so that each gain is rounded just
        // as in processChain().
        for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); ++k)
        {
            g += lateGainSteps[i];
            gains[i][k] = g;
        }
    }

    renderTapRun(currentTaps, gains, ahead);
    // The samples of the tick skip their steps of the late gains: they end where the steps lead.
    for (std::size_t i = 0; i < kSpreadTaps; ++i)
        lateGains[i] = gains[i][kTick - 1];
    if (!tapFading)
        return true;

    // The crossfade to the new taps, as the samples would step it; once it ends the new taps are
    // the only ones read.
    TapRun target;
    renderTapRun(nextTaps, gains, target);
    // Uses the weight first and steps it afterwards, in the order of processChain(). At 44.1 kHz a
    // fade takes about 8820 samples, 275 ticks and 20 samples, so it ends inside a tick and the
    // remaining 12 samples take the new taps alone. Only the local f moves here: tapFadePosition,
    // tapFading and currentTaps stay as they are.
    float f = tapFadePosition;
    bool fadingNow = true;
    for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); ++k)
    {
        if (fadingNow)
        {
            ahead.earlyL[k] += (target.earlyL[k] - ahead.earlyL[k]) * f;
            ahead.earlyR[k] += (target.earlyR[k] - ahead.earlyR[k]) * f;
            ahead.feedL[k] += (target.feedL[k] - ahead.feedL[k]) * f;
            ahead.feedR[k] += (target.feedR[k] - ahead.feedR[k]) * f;
            f += tapFadeIncrement;
            if (f >= 1.0f)
                fadingNow = false;
        }
        else
        {
            ahead.earlyL[k] = target.earlyL[k];
            ahead.earlyR[k] = target.earlyR[k];
            ahead.feedL[k] = target.feedL[k];
            ahead.feedR[k] = target.feedR[k];
        }
    }
    return true;
}

// Each stage runs over all 32 samples before the next begins. That equals running sample by
// sample, because no later stage feeds an earlier one. The diffusers work in place, so the early
// arrays end up holding the finished early part. The call moves the diffusers and the network a
// whole tick on, so it may run only once per tick and only after renderTapsAhead() succeeded.
ZAVRIN_WIDE_CLONES void ReverbRoomCloud::runChainAhead() noexcept
{
    for (std::size_t i = 0; i < kEarlyDiffusers; ++i)
    {
        earlyDiffusersL[i].processRun(ahead.earlyL.data(), kTick);
        earlyDiffusersR[i].processRun(ahead.earlyR.data(), kTick);
    }
    for (std::size_t i = 0; i < kLateDiffusers; ++i)
    {
        lateDiffusersL[i].processRun(ahead.feedL.data(), kTick);
        lateDiffusersR[i].processRun(ahead.feedR.data(), kTick);
    }
    late.processTick(ahead.feedL.data(), ahead.feedR.data(), aheadLateL.data(), aheadLateR.data());
}

// One sample of the chain, for ticks that are not read ahead. The input must already be in the
// predelay, as a short tap may read it. The late gains step before the taps are read, so they
// reach their targets on the tick's last sample.
void ReverbRoomCloud::processChain(float& earlyL, float& earlyR, float& lateL, float& lateR) noexcept
{
    for (std::size_t i = 0; i < kSpreadTaps; ++i)
        lateGains[i] += lateGainSteps[i];

    TapSums sums = renderTaps(currentTaps);
    if (tapFading)
    {
        const TapSums target = renderTaps(nextTaps);
        const float f = tapFadePosition;
        sums.earlyL += (target.earlyL - sums.earlyL) * f;
        sums.earlyR += (target.earlyR - sums.earlyR) * f;
        sums.feedL += (target.feedL - sums.feedL) * f;
        sums.feedR += (target.feedR - sums.feedR) * f;
        tapFadePosition += tapFadeIncrement;
        // The sums of this sample are already mixed, so the switch to the new taps takes effect
        // from the next sample on.
        if (tapFadePosition >= 1.0f)
        {
            currentTaps = nextTaps;
            tapFading = false;
            tapFadePosition = 0.0f;
        }
    }

    earlyL = sums.earlyL;
    earlyR = sums.earlyR;
    for (std::size_t i = 0; i < kEarlyDiffusers; ++i)
    {
        earlyL = earlyDiffusersL[i].process(earlyL);
        earlyR = earlyDiffusersR[i].process(earlyR);
    }
    float feedL = sums.feedL;
    float feedR = sums.feedR;
    for (std::size_t i = 0; i < kLateDiffusers; ++i)
    {
        feedL = lateDiffusersL[i].process(feedL);
        feedR = lateDiffusersR[i].process(feedR);
    }
    late.process(feedL, feedR, lateL, lateR);
}

// Runs only the highpass half of the shared filter. All four lanes advance together, so lanes 2
// and 3, the low bell, get zeros and then their saved states back (indices 6 and 7 pick lanes 2
// and 3 of the second argument). Without that the bell would take in an extra silent sample. The
// predelay is written but not advanced.
void ReverbRoomCloud::writeInputAlone(float inL, float inR) noexcept
{
    ReverbBiquadLanes& lanes = inputAndLowBellLanes;
    const FloatLanes z1 = lanes.z1;
    const FloatLanes z2 = lanes.z2;
    const FloatLanes in = lanes.process(FloatLanes{inL, inR, 0.0f, 0.0f});
    lanes.z1 = shuffleLanes<0, 1, 6, 7>(lanes.z1, z1);
    lanes.z2 = shuffleLanes<0, 1, 6, 7>(lanes.z2, z2);
    predelay.write(in[0], in[1]);
}

// The counterpart of writeInputAlone(): y's first two lanes, left and right, go into lanes 2 and
// 3, and the highpass states in lanes 0 and 1 are put back afterwards. Only lanes 2 and 3 of the
// result are the bell's output.
FloatLanes ReverbRoomCloud::lowBellAlone(FloatLanes y) noexcept
{
    ReverbBiquadLanes& lanes = inputAndLowBellLanes;
    const FloatLanes z1 = lanes.z1;
    const FloatLanes z2 = lanes.z2;
    const FloatLanes low = lanes.process(shuffleLanes<4, 4, 0, 1>(y, FloatLanes{}));
    lanes.z1 = shuffleLanes<4, 5, 2, 3>(lanes.z1, z1);
    lanes.z2 = shuffleLanes<4, 5, 2, 3>(lanes.z2, z2);
    return low;
}

// The order matters: controlTick() sets the gain steps, the tap fade and the network's settings
// that the read-ahead uses for this tick. It must run before the tick's first sample is written,
// since the block reads count from that sample's place. kTick has to equal the 32 by which
// controlTick() divides its ramps.
void ReverbRoomCloud::startTick(float roomAmount, float character) noexcept
{
    controlTick(roomAmount, character);
    tickCountdown = kTick;
    aheadValid = renderTapsAhead();
    aheadIndex = 0;
    if (aheadValid)
        runChainAhead();
}

} // namespace zavrin
