/*
 * Turns a chord's tension and register into slowly moving reverb controls, and diffuses the reverb
 * input through four allpasses in a row per channel. prepare sizes the buffers and sets the rates.
 * After that setTick runs once per tickLength samples, moves the fade amount and aims the ramps,
 * which advanceRamps then moves sample by sample. The audio methods diffuse, diffuseRun and shape
 * only read what the last tick set. Shelf state lives either in the two shelves or in shelfLanes,
 * and shelvesInLanes says which copy is current.
 */
#include "engine/effects/ReverbSympathize.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

namespace
{

// The right channel's delays are 7 % longer than these, so the two channels' echoes do not line
// up.
constexpr std::array<double, 4> kLeftAllpassMs = {1.3, 2.1, 3.4, 5.5};
constexpr double kRightStretch = 1.07;

// Restarts from the value actually reached, so rounding from earlier ticks does not build up.
// Nothing stops a ramp at its target: after more than `length` advances it runs past it. The
// length must not be 0, which prepare ensures for tickLength.
void aimRamp(ReverbSympathize::Ramp& ramp, float target, int length) noexcept
{
    ramp.target = target;
    ramp.step = (target - ramp.current) / static_cast<float>(length);
}

} // namespace

void ReverbSympathize::prepare(double rate, int newTickLength)
{
    sampleRate = rate;
    tickLength = std::max(1, newTickLength);
    // Covers 95 % of a change in 150 ms, as exp(-3) is about 0.05. At 48 kHz with 32-sample ticks
    // this is about 0.0133 per tick.
    analysisSmoothing = static_cast<float>(1.0 - std::exp(-3.0 * tickLength / (0.15 * rate)));
    fadeRate = static_cast<float>(tickLength / (0.02 * rate));
    // 36 ms in whole ticks, plus one. Written as 36 / 1000 so that a whole number of ticks (54 at
    // 48 kHz) is not lost to the rounding of 0.036.
    holdTicks = static_cast<int>(rate * 36.0 / (1000.0 * tickLength)) + 1;

    int total = 0;
    for (std::size_t i = 0; i < 4; ++i)
    {
        // At 48 kHz the first left line is 62.4, rounded to 62 samples, and its right partner
        // 66.8, rounded to 67. The minimum of 1 keeps the wrap in the diffusers valid at very low
        // rates.
        allpassLengths[i] = std::max(1, static_cast<int>(std::lround(kLeftAllpassMs[i] * rate / 1000.0)));
        allpassLengths[i + 4] =
            std::max(1, static_cast<int>(std::lround(kLeftAllpassMs[i] * kRightStretch * rate / 1000.0)));
    }
    for (std::size_t i = 0; i < kAllpasses; ++i)
    {
        // All eight lines lie end to end in one buffer, each starting where the one before ends.
        allpassOffsets[i] = total;
        total += allpassLengths[i];
    }
    allpassBuffer.assign(static_cast<std::size_t>(total), 0.0f);

    const float shelfSmoothing = static_cast<float>(1.0 - std::exp(-3.0 * tickLength / (0.03 * rate)));
    for (auto* shelf : {&shelfL, &shelfR})
    {
        shelf->prepare(rate, tickLength);
        // Set after the shelf's own prepare so that this 30 ms glide is the one that stands.
        shelf->smoothing = shelfSmoothing;
    }
    clear();
    // clear() leaves the fade, the hold and the followed chord alone, so they are reset here.
    amount = 0.0f;
    holdCount = 0;
    tension = 0.0f;
    registerPosition = 0.5f;
    analysisSeen = false;
}

void ReverbSympathize::clear() noexcept
{
    std::fill(allpassBuffer.begin(), allpassBuffer.end(), 0.0f);
    allpassPositions.fill(0);
    // Must come before the resets: it drops the lanes' claim on the state, which would otherwise
    // be written back over the freshly reset shelves.
    giveShelfLanes();
    shelfL.reset();
    shelfR.reset();
    tailGain = {1.0f, 1.0f, 0.0f};
    earlyGain = {1.0f, 1.0f, 0.0f};
    makeupGain = {1.0f, 1.0f, 0.0f};
    diffuseMix = {0.0f, 0.0f, 0.0f};
    characterOffset = 0.0f;
}

void ReverbSympathize::setTick(const ReverbSympathySettings& s, const HarmonyAnalysis& analysis) noexcept
{
    // Without a valid analysis the last tension and register stay, so the fade-out keeps the sound
    // of the last chord.
    if (analysis.valid)
    {
        // Glides only while the stage can be heard; from silence it takes the new chord's values
        // at once.
        if (analysisSeen && isAudible())
        {
            tension += (analysis.tension - tension) * analysisSmoothing;
            registerPosition += (analysis.registerHeight - registerPosition) * analysisSmoothing;
        }
        else
        {
            tension = analysis.tension;
            registerPosition = analysis.registerHeight;
        }
        analysisSeen = true;
    }

    if (analysis.valid && s.enabled)
    {
        // A chord that returns during the hold skips this, since the lines and shelves are still
        // running.
        if (amount <= 0.0f && holdCount <= 0)
            clear(); // from silence the stage starts clean
        amount = std::min(1.0f, amount + fadeRate);
        holdCount = 0;
    }
    else if (amount > 0.0f)
    {
        amount = std::max(0.0f, amount - fadeRate);
        // With the amount at 0 the ramps below aim at neutral values, and the hold keeps the stage
        // running while they arrive and the filters settle.
        if (amount <= 0.0f)
            holdCount = holdTicks;
    }
    else if (holdCount > 0)
        --holdCount;

    if (!isAudible())
        return;

    const float t = tension;
    const float r = registerPosition;
    const float a = amount;
    // With the default depth this is 0.565 at tension 0 and 0.145 at tension 1. The magnitude must
    // stay below 1 or the allpass feedback would grow. It is not ramped, so it changes in steps at
    // ticks.
    allpassCoefficient = std::clamp(0.25f + s.diffusionDepth * (0.45f * (1.0f - t) - 0.15f * t), 0.1f, 0.7f);
    aimRamp(diffuseMix, a, tickLength);
    // The amount scales the decibels, not the linear gain, so 0 gives exactly 1. At full amount
    // the default depths give +0.9 dB at tension 0 and -7.2 dB at tension 1.
    aimRamp(tailGain,
            std::pow(10.0f, (-9.0f * s.tensionDepth * t + 3.0f * s.consonanceDepth * (1.0f - t)) * a / 20.0f),
            tickLength);
    aimRamp(earlyGain, std::pow(10.0f, -4.0f * s.tensionDepth * t * a / 20.0f), tickLength);
    aimRamp(makeupGain, std::pow(10.0f, s.makeupDb * a / 20.0f), tickLength);
    characterOffset = (-0.12f * t + 0.06f * (1.0f - t)) * s.characterDepth * a;

    const float corner = 2000.0f + 4000.0f * r;
    const float logHz = corner < 20.0f ? 2.9957323f : std::log(std::min(16000.0f, corner));
    // The shelves must hold their latest states and mixes before tick() works on them.
    giveShelfLanes();
    for (auto* shelf : {&shelfL, &shelfR})
    {
        sympathetic::Band& band = shelf->band;
        band.targetLogHz = logHz;
        // The first tick jumps to the corner instead of gliding there from an old frequency.
        if (band.snap)
        {
            band.currentLogHz = logHz;
            band.snap = false;
        }
        band.q = 0.70710677f;
        band.targetGain = s.shelfDepth * -9.0f * t * a;
        shelf->tick();
    }
    // shape() runs both lanes through the filter without checking `active`, so one inactive shelf
    // sends both back to their own process().
    if (useLanes && shelfL.active && shelfR.active)
        takeShelfLanes();
}

void ReverbSympathize::takeShelfLanes() noexcept
{
    ShelfLanes& l = shelfLanes;
    const auto lanes = [this](auto field) noexcept {
        return FloatLanes{field(shelfL), field(shelfR), 0.0f, 0.0f};
    };
    using Shelf = sympathetic::SvfShelf<true>;
    l.a1 = lanes([](const Shelf& f) { return f.coeffs.a1; });
    l.a2 = lanes([](const Shelf& f) { return f.coeffs.a2; });
    l.a3 = lanes([](const Shelf& f) { return f.coeffs.a3; });
    l.s1 = lanes([](const Shelf& f) { return f.state.ic1eq; });
    l.s2 = lanes([](const Shelf& f) { return f.state.ic2eq; });
    l.m0 = lanes([](const Shelf& f) { return f.mix.m0; });
    l.m1 = lanes([](const Shelf& f) { return f.mix.m1; });
    l.m2 = lanes([](const Shelf& f) { return f.mix.m2; });
    l.step0 = lanes([](const Shelf& f) { return f.step.m0; });
    l.step1 = lanes([](const Shelf& f) { return f.step.m1; });
    l.step2 = lanes([](const Shelf& f) { return f.step.m2; });
    shelvesInLanes = true;
}

void ReverbSympathize::giveShelfLanes() noexcept
{
    // Without this check, old lane values would overwrite newer shelf states. Coefficients and
    // steps are not copied back because shape() never changes them.
    if (!shelvesInLanes)
        return;
    const ShelfLanes& l = shelfLanes;
    int lane = 0;
    for (auto* shelf : {&shelfL, &shelfR})
    {
        shelf->state.ic1eq = l.s1[lane];
        shelf->state.ic2eq = l.s2[lane];
        shelf->mix = {l.m0[lane], l.m1[lane], l.m2[lane]};
        ++lane;
    }
    shelvesInLanes = false;
}

ZAVRIN_WIDE_CLONES void ReverbSympathize::diffuse(float& left, float& right) noexcept
{
    const float g = allpassCoefficient;
    float y[2] = {left, right};
    for (std::size_t stage = 0; stage < 4; ++stage)
        for (std::size_t channel = 0; channel < 2; ++channel)
        {
            const std::size_t i = channel * 4 + stage;
            float* line = allpassBuffer.data() + allpassOffsets[i];
            int& position = allpassPositions[i];
            const float d = line[position];
            float v = y[channel] + g * d;
            // The feedback decays towards zero forever; cutting it off keeps slow subnormal
            // numbers out of the line.
            if (std::fabs(v) < 1e-20f)
                v = 0.0f;
            line[position] = v;
            if (++position >= allpassLengths[i])
                position = 0;
            // With g = 0.5, an impulse of 1 gives -0.5 at once, then 0.75 and 0.375 one and two
            // line lengths later.
            y[channel] = d - g * v;
        }
    left += (y[0] - left) * diffuseMix.current;
    right += (y[1] - right) * diffuseMix.current;
}

// Each allpass has its own line, so the chain can run stage after stage over the whole run instead
// of sample after sample: a stage's output depends only on its line and its input, and the order
// in which independent stages advance changes no float. Between two wraps of a line the run reads
// and then writes distinct slots (each sample its own), so the samples of such a stretch have no
// dependence on one another and the compiler may do them in vector lanes, each lane performing
// the scalar operations.
ZAVRIN_WIDE_CLONES void ReverbSympathize::diffuseRun(float* left, float* right, int count) noexcept
{
    const float g = allpassCoefficient;
    // Holds kMaxRun samples a channel; a larger count would write past the end, and nothing here
    // checks it.
    float y[2][kMaxRun];
    for (int j = 0; j < count; ++j)
    {
        y[0][j] = left[j];
        y[1][j] = right[j];
    }
    for (std::size_t channel = 0; channel < 2; ++channel)
        for (std::size_t stage = 0; stage < 4; ++stage)
        {
            const std::size_t i = channel * 4 + stage;
            float* const line = allpassBuffer.data() + allpassOffsets[i];
            const int length = allpassLengths[i];
            int position = allpassPositions[i];
            for (int j = 0; j < count;)
            {
                // Ends at the line's wrap: with length 62, position 60 and 10 samples left, the
                // stretches are 2 and 8. A run longer than the line thus reads back what an
                // earlier stretch wrote, as the feedback requires.
                const int stretch = std::min(count - j, length - position);
                float* __restrict slot = line + position;
                float* __restrict values = y[channel] + j;
                for (int k = 0; k < stretch; ++k)
                {
                    const float d = slot[k];
                    float v = values[k] + g * d;
                    if (std::fabs(v) < 1e-20f)
                        v = 0.0f;
                    slot[k] = v;
                    values[k] = d - g * v;
                }
                j += stretch;
                position += stretch;
                if (position >= length)
                    position = 0;
            }
            allpassPositions[i] = position;
        }
    // A local copy follows the ramp, because the caller's advanceRamps moves the member itself
    // over the same samples.
    float share = diffuseMix.current;
    for (int j = 0; j < count; ++j)
    {
        left[j] += (y[0][j] - left[j]) * share;
        right[j] += (y[1][j] - right[j]) * share;
        share += diffuseMix.step;
    }
}

} // namespace zavrin
