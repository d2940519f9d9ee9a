/*
 * Drives AdvancedFilter one sample at a time and compares it with analog prototypes, closed-form
 * responses, a scalar rebuild of its ladder path, or further instances of itself. The frequency
 * tests send a small sine through a fresh filter with response(), then compare the magnitude of
 * the complex gain with a formula. The tests of crossfades, groups and read masks feed the same
 * noise to paired filters, and ask for equal bits where two paths must agree. A filter is prepared
 * with a sample rate, latched with a configuration, then given its controls along with each
 * sample. Latching a different configuration on a configured filter starts a crossfade, so the
 * tests call reset() or build a new filter when they need a clean start.
 */
#include "engine/voices/AdvancedFilter.h"

#include "engine/voices/FilterTypeDescriptors.h"
#include "engine/voices/OtaLadder.h"
#include "support/AllocationCounter.h"

#include "engine/voices/LadderModel.h"
#include "engine/voices/SineResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using namespace zavrin;
using zavrin::test::isSubnormal;
using zavrin::test::onePoleLowpass;
using zavrin::test::prewarpedS;
using zavrin::test::sineResponse;
using zavrin::test::toDb;
using zavrin::test::unitDelay;

namespace
{

using cd = std::complex<double>;
using Type = AdvancedFilter::Type;

// The comb, pipe and metal cases have their frequencies and expected levels worked out for this
// rate or for times derived from it. For example, a 200 Hz comb has a period of 240 samples here.
constexpr double kRate = 48000.0;
constexpr double kSmall = 1e-3; // keeps every saturator in its linear range
// The small-signal gain of the drive stage: 20 * log10(1.2589254) is 2 dB. Tests of driven types
// multiply their expected gain by it, which holds only while the input stays as small as kSmall.
constexpr double kDriveGain = 1.2589254;

// resonanceLinear means something different for each type: notch width, Dual spread, phaser or
// comb feedback, or formant focus. The tests pass those through the third argument. Controls not
// set here keep the defaults of AdvancedFilterControls.
AdvancedFilterControls controls(float cutoffHz, float resonance = 0.0f, float resonanceLinear = 0.0f)
{
    AdvancedFilterControls c;
    c.cutoffHz = cutoffHz;
    c.resonance = resonance;
    c.resonanceLinear = resonanceLinear;
    return c;
}

// Sets the controls that pipe and metal follow, and leaves cutoffHz and resonance at their
// defaults. Tests that also run ladder or state-variable types with the result have to set those
// two themselves.
AdvancedFilterControls tuned(float note, float tune, float ring, float cents = 0.0f)
{
    AdvancedFilterControls c;
    c.notePitch = note;
    c.cutoffNormalized = tune;
    c.resonanceLinear = ring;
    c.centsOffset = cents;
    return c;
}

// The filter is large (delay lines, two slots); tests keep it on the heap.
std::unique_ptr<AdvancedFilter> makeFilter(const AdvancedFilterConfig& config, double rate = kRate)
{
    // prepare() comes first because the crossfade length and the delay line depend on the rate.
    // The first latch takes effect at once, so a filter returned from here is already running the
    // configuration alone, with no fade to wait for.
    auto filter = std::make_unique<AdvancedFilter>();
    filter->prepare(rate);
    filter->latch(config);
    return filter;
}

// Measures the complex gain at one frequency on a filter of its own, so no state leaks from one
// case into the next. The default lengths are 0.2 s at 48 kHz, which is 100 cycles of a 500 Hz
// sine. Cases that ring for long, or lie very low, pass a longer settle count.
cd response(const AdvancedFilterConfig& config, const AdvancedFilterControls& c, double frequency,
            int settle = 9600, int measure = 9600, double rate = kRate)
{
    auto filter = makeFilter(config, rate);
    return sineResponse([&](float x) { return filter->process(x, c); }, frequency, rate, kSmall, settle,
                        measure);
}

// Deterministic noise.
struct Noise
{
    // The seed must not be zero: shifts and exclusive-ors of zero give zero for ever. Each Noise
    // starts from the same seed, so two generators made separately yield the same sequence, which
    // the reset test relies on.
    std::uint32_t state = 0x2545F491u;
    // Advances a 32-bit xorshift state and maps it to the range from -amplitude to +amplitude. A
    // state of 0x80000000 becomes 0.5 * 2 - 1 = 0. The conversion to float may round the largest
    // states up to 2^32, so +amplitude itself can occur.
    float next(float amplitude)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return amplitude * (static_cast<float>(state) / 4294967296.0f * 2.0f - 1.0f);
    }
};

// The second-order state-variable prototypes with damping k at s (in units of the corner).
cd svfLow(cd s, double k)
{
    return 1.0 / (s * s + k * s + 1.0);
}
cd svfBand(cd s, double k)
{
    return s / (s * s + k * s + 1.0);
}
cd svfHigh(cd s, double k)
{
    return s * s / (s * s + k * s + 1.0);
}

// Small-signal ladder response (see the ladder's own tests) at twice the sample rate.
cd linearLadder(int tap, double fc, double k, double frequency)
{
    return zavrin::test::linearLadderResponse(tap, fc, k, frequency, 2.0 * kRate);
}

// Compares magnitudes only; phase is not checked. Near a null a decibel comparison is useless,
// since the logarithm runs off to minus infinity, so an expected gain below 1e-3 only asks for a
// measured gain under 3e-3, about -50 dB, and toleranceDb is ignored.
void expectGain(cd measured, double expected, double toleranceDb)
{
    if (expected < 1e-3)
    {
        EXPECT_LT(std::abs(measured), 3e-3) << "a null";
    }
    else
    {
        EXPECT_NEAR(toDb(std::abs(measured)), toDb(expected), toleranceDb);
    }
}

} // namespace

// Checks the undriven lowpass, bandpass, highpass and notch against second-order analog sections
// evaluated at the prewarped frequency. Structure 0 is one section and structure 1 a cascade of
// two.
TEST(AdvancedFilter, CleanTypesMatchTheirAnalogPrototypes)
{
    struct Case
    {
        const char* name;
        int type;
        int structure;
        float resonance;
        // Reaches the filter as resonanceLinear. Only the notch cases give it a value other than
        // 0, and only the notch formula uses it.
        float width;
        float cutoff;
        double frequency;
    };
    const Case cases[] = {
        {"LP 12 an octave below", Type::kLowpass, 0, 0.0f, 0, 1000, 500},
        {"LP 12 at the corner", Type::kLowpass, 0, 0.0f, 0, 1000, 1000},
        {"LP 12 at the top resonance", Type::kLowpass, 0, 0.765f, 0, 1000, 1000},
        {"LP 12 resonance above the top is held at it", Type::kLowpass, 0, 1.0f, 0, 1000, 1000},
        {"LP 24 at the corner", Type::kLowpass, 1, 0.5f, 0, 1000, 1000},
        {"LP 24 two octaves up", Type::kLowpass, 1, 0.0f, 0, 1000, 4000},
        {"LP 12 near the top of the band", Type::kLowpass, 0, 0.3f, 0, 23520, 10000},
        {"BP 6 at the centre", Type::kBandpass, 0, 0.3f, 0, 1000, 1000},
        {"BP 12 an octave up", Type::kBandpass, 1, 0.765f, 0, 1000, 2000},
        {"BP 12 at the centre", Type::kBandpass, 1, 0.2f, 0, 3000, 3000},
        {"HP 12 at the top resonance", Type::kHighpass, 0, 0.765f, 0, 1000, 1000},
        {"HP 24 two octaves down", Type::kHighpass, 1, 0.2f, 0, 1000, 250},
        {"HP 24 an octave up", Type::kHighpass, 1, 0.765f, 0, 1000, 2000},
        {"notch 2 pole at the centre", Type::kNotch, 0, 0.0f, 0.0f, 1000, 1000},
        {"narrow notch just off the centre", Type::kNotch, 0, 0.0f, 0.0f, 1000, 1100},
        {"wide notch just off the centre", Type::kNotch, 0, 0.0f, 1.0f, 1000, 1100},
        {"notch 4 pole, narrow", Type::kNotch, 1, 0.0f, 0.0f, 1000, 900},
        {"notch 4 pole, middle width", Type::kNotch, 1, 0.0f, 0.5f, 1000, 900},
        {"notch 4 pole at the centre", Type::kNotch, 1, 0.0f, 1.0f, 2000, 2000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The frequency is mapped through the prewarping, so digital and analog responses can be
        // compared right up the band. That is what lets the case with a 23520 Hz cutoff, close to
        // half the rate, use the same narrow tolerance as the others.
        const cd s = prewarpedS(c.cutoff, kRate, c.frequency);
        // Resonance 0 gives k = 2, 0.5 gives 1 and 0.765 gives 0.47. The limit matters for the
        // case with resonance 1: without it k would be 0 and the expected gain at the corner would
        // be infinite.
        const double k = 2.0 - 2.0 * std::min(c.resonance, 0.765f);
        const double sqrt2 = std::numbers::sqrt2;
        // Width 0 gives w = 8, width 0.5 about 2.83 and width 1 gives 1, falling by an octave for
        // each third of the range.
        const double w = std::exp2(3.0 - 3.0 * c.width);
        // One section takes 1 / w, so its damping runs from 0.125 at width 0 to 1 at width 1. In
        // the cascade 0.4 * w is held at 1 or more: width 0 gives 1 / 3.2 = 0.3125, width 0.5
        // gives 1 / 1.13 = 0.88, and width 1 reaches the limit with 1.
        const double notchK = c.structure == 0 ? 1.0 / w : 1.0 / std::max(1.0, 0.4 * w);
        const cd notch = (s * s + 1.0) / (s * s + notchK * s + 1.0);
        cd expected;
        switch (c.type)
        {
        case Type::kLowpass:
            // In the cascade just one section resonates; the other keeps a fixed damping of
            // sqrt(2). At the corner with resonance 0.5 the product is 0.707 * 1, that is -3 dB.
            expected = c.structure == 0 ? svfLow(s, k) : svfLow(s, sqrt2) * svfLow(s, k);
            break;
        case Type::kBandpass:
            // The factor sqrt(2) brings the fixed section to unity at its centre, so both
            // structures peak at 1 / k. Resonance 0.2 gives k = 1.6 and a centre gain of 0.625 in
            // either one.
            expected = c.structure == 0 ? svfBand(s, k) : svfBand(s, k) * sqrt2 * svfBand(s, sqrt2);
            break;
        case Type::kHighpass:
            expected = c.structure == 0 ? svfHigh(s, k) : svfHigh(s, sqrt2) * svfHigh(s, k);
            break;
        default:
            // Two identical notches in series, so the loss in decibels doubles at each frequency
            // beside the centre.
            expected = c.structure == 0 ? notch : notch * notch;
            break;
        }
        AdvancedFilterControls ctl = controls(c.cutoff, c.resonance, c.width);
        expectGain(response({c.type, c.structure, false}, ctl, c.frequency), std::abs(expected), 0.02);
    }
}

// Tries the resonance at its top and beyond it. Each value must give the same gain, because the
// damping stops falling at 2 - 2 * 0.765 = 0.47.
TEST(AdvancedFilter, TopResonanceGivesDampingOfPoint47)
{
    // At the corner a state-variable lowpass, bandpass or highpass passes 1 / damping.
    for (int type : {Type::kLowpass, Type::kBandpass, Type::kHighpass})
    {
        // Taken literally, 5.0 would mean a damping of -8, a filter that grows without end, so
        // this value shows that the limit holds far outside the knob's range too.
        for (float resonance : {0.765f, 0.9f, 5.0f})
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " resonance " << resonance);
            // The sine sits exactly on the cutoff, where the three types share the magnitude 1 /
            // 0.47 = 2.128.
            const cd g = response({type, 0, false}, controls(2000.0f, resonance), 2000.0);
            EXPECT_NEAR(std::abs(g), 1.0 / 0.47, 2e-3);
        }
    }
}

// With drive on, these types leave the state-variable sections for the transistor-style ladder.
// The small input keeps its saturators linear, so the result can be predicted from the linear
// ladder, the input gain and the 2 dB of the drive stage.
TEST(AdvancedFilter, DrivenLowpassBandpassAndHighpassRunTheLadderAtTwiceTheRate)
{
    struct Case
    {
        int type;
        int structure;
        float resonance;
        double frequency;
    };
    const float fc = 1200.0f;
    const Case cases[] = {
        {Type::kLowpass, 0, 0.0f, 300},     {Type::kLowpass, 0, 0.0f, 1200},
        {Type::kLowpass, 1, 0.765f, 1200},  {Type::kLowpass, 1, 0.765f, 3000},
        {Type::kBandpass, 0, 0.5f, 1200},   {Type::kBandpass, 1, 0.65f, 600},
        {Type::kBandpass, 1, 0.3f, 1200},   {Type::kHighpass, 0, 0.765f, 1200},
        {Type::kHighpass, 1, 0.375f, 2400}, {Type::kHighpass, 1, 0.1f, 8000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " structure " << c.structure << " resonance "
                                        << c.resonance << " at " << c.frequency);
        // The table picks the ladder output for each type and structure. The same tap also goes
        // into otaKneeFeedback, because a given resonance means a different feedback at different
        // taps.
        const int tap = AdvancedFilter::kLadderTaps[static_cast<std::size_t>(c.type)]
                                                   [static_cast<std::size_t>(c.structure)];
        const double k = otaKneeFeedback(tap, c.resonance);
        // A level factor applied before the ladder and divided out after it, so it cancels for
        // small signals and only shifts where the saturators bend. The expression below divides by
        // it again for that reason.
        const double p = c.type == Type::kBandpass ? 0.5 : 1.0;
        // Feedback k lowers the ladder's gain at DC by 1 + k, so lowpass and bandpass are fed that
        // much more. A highpass takes its output where the loop has little gain left, and goes
        // without the factor.
        const double inputGain = c.type == Type::kHighpass ? p : (1.0 + k) * p;
        // The drive stage adds 2 dB; a bandpass result is halved.
        const double expected = kDriveGain * inputGain / p * (c.type == Type::kBandpass ? 0.5 : 1.0) *
                                std::abs(linearLadder(tap, fc, k, c.frequency));
        const cd g = response({c.type, c.structure, true}, controls(fc, c.resonance), c.frequency);
        expectGain(g, expected, 0.1);
    }
}

// Structure 0 adds two lowpasses and structure 1 runs a lowpass into a highpass. The formulas are
// written out here rather than taken from resolveDualCutoffs, so a wrong spread in the engine
// cannot cancel against itself.
TEST(AdvancedFilter, DualRunsTwoLaddersSpreadAroundTheCutoff)
{
    struct Case
    {
        int structure;
        float cutoff;
        float spread;
        double frequency;
    };
    const Case cases[] = {
        {0, 1000, 0.0f, 300},   {0, 1000, 0.0f, 1000}, {0, 1000, 1.0f, 1000},
        {0, 8000, 1.0f, 12000}, {1, 1000, 0.0f, 1000}, {1, 1000, 1.0f, 1000},
        {1, 1000, 1.0f, 120},   {1, 1000, 0.5f, 3000}, {1, 30, 1.0f, 60},
    };
    // The highest cutoff, 0.49 * 48000 = 23520 Hz. It comes from the base rate although the
    // ladders run at twice that.
    const float maximum = 0.49f * static_cast<float>(kRate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "structure " << c.structure << " cutoff " << c.cutoff << " spread "
                                        << c.spread << " at " << c.frequency);
        // Expected cutoffs written out: two octaves each way at spread 1, kept within 20 Hz and the
        // top of the band.
        const double s = c.spread;
        // Cutoff 1000 at spread 1 gives 4000 and 250 Hz. Cutoff 8000 would give 32000 and is held
        // at 23520, with the lower one at 2000. Cutoff 30 gives 120 above, and 7.5 below is held
        // at 20. At spread 0 both ladders stand at the plain cutoff.
        const double upper = s > 0 ? std::min<double>(maximum, c.cutoff * std::exp2(2 * s)) : c.cutoff;
        const double lower = s > 0 ? std::max(20.0, c.cutoff * std::exp2(-2 * s)) : c.cutoff;
        // The poles are evaluated at 2 * kRate because both ladders run on the doubled stream; at
        // kRate their upper response would bend differently.
        const cd h1 = onePoleLowpass(upper, 2 * kRate, c.frequency);
        const cd h2 = onePoleLowpass(lower, 2 * kRate, c.frequency);
        // Each ladder has feedback 1; the input gains make the lowpasses unity at DC.
        const cd low1 = 2.0 * h1 * h1 / (1.0 + std::pow(h1, 4));
        const cd low2 = 2.0 * h2 * h2 / (1.0 + std::pow(h2, 4));
        // The highpass needs no factor of 2: where h2 tends to 0 the expression is already 1, and
        // at DC, with h2 = 1, it is 0.
        const cd high2 = (1.0 - h2) * (1.0 - h2) / (1.0 + std::pow(h2, 4));
        // In parallel both lowpasses pass DC at unity, so the sum is 0.82, about -1.7 dB. In
        // series the highpass sits at the lower cutoff and the lowpass at the upper one, which
        // leaves a band between them: 250 to 4000 Hz for cutoff 1000 at spread 1.
        const cd expected = c.structure == 0 ? 0.41 * (low1 + low2) : low1 * high2;
        // The 60 Hz case settles for a full second, 60 cycles, since the default 0.2 s would give
        // it only 12.
        const cd g = response({Type::kDual, c.structure, false}, controls(c.cutoff, 0.0f, c.spread),
                              c.frequency, c.frequency < 100 ? 48000 : 9600);
        expectGain(g, std::abs(expected), 0.1);
    }
}

// Predicts the phaser from its parts: a chain of 4 or 8 first-order allpasses at twice the rate,
// feedback around it with one sample of delay, and an equal mix of input and chain.
TEST(AdvancedFilter, PhaseNotchesAndFeedbackFollowTheAllpassChain)
{
    struct Case
    {
        int structure;
        float feedbackKnob;
        double frequency;
    };
    const float fc = 1500.0f;
    const Case cases[] = {
        {0, 0.5f, 30},   {0, 0.0f, 30},  {0, 1.0f, 30},  {0, 0.5f, 621.3}, {0, 0.5f, 3000},
        {1, 0.5f, 1500}, {1, 1.0f, 800}, {1, 0.0f, 300}, {0, 1.0f, 5000},  {1, 0.25f, 10000},
    };
    // For 1500 Hz at 96 kHz this gives g = 0.0491, a = 0.0468 and an allpass coefficient c2 =
    // -0.906. Each stage then passes DC unchanged and turns the phase by 90 degrees at fc.
    const double g = std::tan(std::numbers::pi * fc / (2.0 * kRate));
    const double a = g / (1.0 + g);
    const double c2 = 2.0 * a - 1.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "structure " << c.structure << " feedback " << c.feedbackKnob
                                        << " at " << c.frequency);
        // The knob is bipolar: 0.5 means no feedback, 0 gives -0.85 and 1 gives +0.85. The loop
        // gain stays below 1 in size, so the chain stays stable.
        const double h = (2.0 * c.feedbackKnob - 1.0) * 0.85; // -0.85 .. 0.85
        // The level drops as the feedback rises. For 4 stages it is 0.96 / 1.425 = 0.67 at h =
        // 0.85, and 0.96 / 0.575 = 1.67 at h = -0.85.
        const double outputGain = (c.structure == 0 ? 0.96 : 0.98) / (1.0 + 0.5 * h);
        const cd zi = unitDelay(c.frequency, 2.0 * kRate);
        const cd chain = std::pow((c2 + zi) / (1.0 + c2 * zi), c.structure == 0 ? 4 : 8);
        // A notch appears where the chain arrives inverted. With 4 stages that means 45 degrees
        // each, at about 0.414 * fc, so the case at 621.3 Hz without feedback has chain near -1
        // and an expected gain near 0.
        const cd expected = outputGain * 0.5 * (1.0 + chain / (1.0 - h * zi * chain));
        const cd measured = response({Type::kPhase, c.structure, false}, controls(fc, 0.0f, c.feedbackKnob),
                                     c.frequency, 48000, 9600);
        expectGain(measured, std::abs(expected), 0.1);
    }
}

// Covers both comb polarities with peaks, troughs, the limit on feedback and the make-up gain of
// the minus comb.
TEST(AdvancedFilter, CombFeedbackIsAtMostPoint95AndTunedToTheCutoff)
{
    // A comb tuned to 200 Hz: its peaks sit on multiples of 200 Hz, its troughs halfway.
    struct Case
    {
        const char* name;
        int structure;
        bool drive;
        float feedbackKnob;
        double frequency;
        double expectedDb;
    };
    const auto db = [](double v) { return 20.0 * std::log10(v); };
    // The factor 0.1660964 turns decibels into a power of two: exp2(6 * 0.1660964) is 1.995, so
    // this is 6 dB.
    const double minusMakeUp = db(std::exp2(6 * 0.1660964));
    // With feedback f the plus comb peaks at unity and dips to (1 - f) / (1 + f). At the knob's
    // end f is 0.95 and the trough 0.05 / 1.95, about -31.8 dB; at half it is 0.475 and 0.525 /
    // 1.475, about -9 dB. Inverted feedback moves the peaks to 100 and 300 Hz. The knob at 0.3
    // gives f = 0.285 and a make-up of 2.85 dB, against 6 dB at full feedback.
    const Case cases[] = {
        {"plus comb peak", 0, false, 1.0f, 200, 0.0},
        {"plus comb trough at full feedback", 0, false, 1.0f, 100, db(0.05 / 1.95)},
        {"feedback past the knob's end stays at 0.95", 0, false, 1.5f, 100, db(0.05 / 1.95)},
        {"plus comb trough at half feedback", 0, false, 0.5f, 100, db(0.525 / 1.475)},
        {"minus comb peaks halfway, with make-up", 1, false, 1.0f, 100, minusMakeUp},
        {"minus comb trough", 1, false, 1.0f, 200, db(0.05 / 1.95) + minusMakeUp},
        {"minus comb, partial make-up", 1, false, 0.3f, 300, db(std::exp2(2.85 * 0.1660964))},
        {"driven plus comb trough", 0, true, 1.0f, 100, db(0.05 / 1.95) + db(kDriveGain)},
        {"driven minus comb peak", 1, true, 1.0f, 300, minusMakeUp + db(kDriveGain)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // At full feedback an echo keeps 0.95 of its level after each 240-sample pass. The 96000
        // samples of settling are 400 passes, which leave about 1e-9 of the onset; the default of
        // 9600 would be 40 passes and leave some 13 percent.
        const cd g = response({Type::kComb, c.structure, c.drive}, controls(200.0f, 0.0f, c.feedbackKnob),
                              c.frequency, 96000, 9600);
        EXPECT_NEAR(toDb(std::abs(g)), c.expectedDb, 0.15);
    }
}

// Sends a single impulse through a comb whose period is longer than its delay line, and finds the
// delay actually used from the position of the loudest echo.
TEST(AdvancedFilter, CombDelayIsLimitedToItsLine)
{
    // Above 192 kHz the line stops growing, so a 20 Hz comb at 400 kHz would need 20000 samples
    // but gets the longest delay the line holds.
    auto filter = makeFilter({Type::kComb, 0, false}, 400000.0);
    const int length = filter->delayLineLength();
    // The expected lengths follow a tenth of a second plus 8 samples, with the rate capped at 192
    // kHz: 19200 + 8 here, and 4800 + 8 at 48 kHz in the test of degenerate rates.
    EXPECT_EQ(length, 19208);
    const AdvancedFilterControls c = controls(20.0f, 0.0f, 1.0f);
    int peakAt = -1;
    float peak = 0.0f;
    // Long enough to contain the first echo near sample 19208, but over before the second one near
    // 38400.
    for (int n = 0; n < 25000; ++n)
    {
        const float y = filter->process(n == 0 ? 1.0f : 0.0f, c);
        ASSERT_TRUE(std::isfinite(y));
        // Skipping the first 100 samples ignores the impulse that passes straight through. The
        // strict comparison keeps the earliest of equal maxima.
        if (n > 100 && std::fabs(y) > peak)
        {
            peak = std::fabs(y);
            peakAt = n;
        }
    }
    // The line's longest delay plus the few samples of the loop lowpass.
    EXPECT_GE(peakAt, length - 4);
    EXPECT_LE(peakAt, length + 8);
}

// Compares the level on a harmonic with the level between harmonics instead of computing an exact
// response, so it checks tuning and polarity but not loudness.
TEST(AdvancedFilter, PipeSoundsAtItsNoteOpenWithAllHarmonicsClosedWithOddOnes)
{
    struct Case
    {
        const char* name;
        int structure;
        bool drive;
        float note;
        float tune;
        float cents;
        double peak;
        double trough;
    };
    // The tune control spans octaves around 0.5: 0.75 doubles the base and 0 divides it by four.
    // Note 57 is 220 Hz, so tune 0 has its base at 55 Hz, and 110 is its second harmonic while
    // 82.5 lies midway between the first two. A closed pipe has a trough at 440, where an open one
    // has a peak.
    const Case cases[] = {
        {"open at the note", 0, false, 57, 0.5f, 0, 220, 330},
        {"open, second harmonic present", 0, false, 57, 0.5f, 0, 440, 330},
        {"open tuned an octave up", 0, false, 57, 0.75f, 0, 440, 220},
        {"open tuned two octaves down", 0, false, 57, 0.0f, 0, 110, 82.5},
        {"cents move the base", 0, false, 57, 0.5f, 1200, 440, 220},
        {"closed at the note", 1, false, 57, 0.5f, 0, 220, 440},
        {"closed, third harmonic present", 1, false, 57, 0.5f, 0, 660, 440},
        {"driven open", 0, true, 57, 0.5f, 0, 220, 330},
        {"driven closed", 1, true, 57, 0.5f, 0, 660, 440},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Ring 1 is the strongest setting, which separates peaks from troughs as far as the type
        // can.
        const AdvancedFilterControls ctl = tuned(c.note, c.tune, 1.0f, c.cents);
        const AdvancedFilterConfig config{Type::kPipe, c.structure, c.drive};
        const double atPeak = std::abs(response(config, ctl, c.peak, 48000, 9600));
        const double atTrough = std::abs(response(config, ctl, c.trough, 48000, 9600));
        // A margin of 12 dB is a ratio of about 4. The two levels come from separate fresh
        // filters, so neither measurement inherits the ringing of the other.
        EXPECT_GT(toDb(atPeak) - toDb(atTrough), 12.0);
    }
}

// Measures the gain at each bar mode and compares it with the dry part plus the weighted band for
// that mode, or with the dry part alone where the structure has no such mode.
TEST(AdvancedFilter, MetalRingsAtTheModesOfAFreeBar)
{
    // Note 57 at the middle tune puts the base at 220 Hz; ring 0.5 gives a decay of 0.02 * 50^0.5 s.
    const double decay = 0.02 * std::sqrt(50.0);
    // These are the frequency ratios of a bar with both ends free. On a 220 Hz base they put the
    // modes at 220, 606, 1189 and 1965 Hz.
    const double ratios[] = {1.0, 2.756, 5.404, 8.933};
    // Each mode is 3 dB below the one before it: 1, 0.708, 0.501 and 0.355.
    const double levels[] = {1.0, std::pow(10.0, -3.0 / 20), std::pow(10.0, -6.0 / 20),
                             std::pow(10.0, -9.0 / 20)};
    struct Case
    {
        int structure;
        int mode;
        bool present;
    };
    const Case cases[] = {{0, 0, true}, {0, 1, true}, {0, 2, false}, {1, 0, true},
                          {1, 1, true}, {1, 2, true}, {1, 3, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "structure " << c.structure << " mode " << c.mode);
        const int count = c.structure == 0 ? 2 : 4;
        // The weights are normalised over the modes in use, 1.708 for two and 2.564 for four, so
        // adding modes spreads the level among them instead of raising the total.
        double weightSum = 0;
        for (int i = 0; i < count; ++i)
            weightSum += levels[i];
        // The loudness grows with the 0.4th power of the decay. The decay of 0.1414 s gives
        // 4.78^0.4 = 1.87, so 23.4 with two modes. The first mode then expects 0.45 + 0.55 / 1.708
        // * 23.4, about 8, or 18 dB.
        const double loudness = std::pow(decay / 0.029582169, 0.4) * (count == 2 ? 12.5 : 15.0);
        const double frequency = 220.0 * ratios[c.mode];
        // At a mode's centre its band passes its weight times the loudness, in phase with the dry
        // 0.45; away from the modes only the dry part is left.
        const double expected = c.present ? 0.45 + 0.55 * levels[c.mode] / weightSum * loudness : 0.45;
        const cd g =
            response({Type::kMetal, c.structure, false}, tuned(57, 0.5f, 0.5f), frequency, 48000, 9600);
        // An absent mode gets a wider tolerance, because the skirts of the bands that do exist
        // still add a little to the dry 0.45.
        expectGain(g, expected, c.present ? 0.2 : 1.0);
    }
}

// Rebuilds the formant sum from the band table and checks it at and beside the band centres for
// several vowels, ratios and focus settings.
TEST(AdvancedFilter, FormantBandsFollowTheVowel)
{
    struct Case
    {
        const char* name;
        float vowel;
        int structure;
        float ratio;
        float focus;
        double frequency;
    };
    const Case cases[] = {
        {"first formant of A", 0.0f, 0, 1.0f, 0.5f, 600},
        {"first formant of I", 0.5f, 0, 1.0f, 0.5f, 250},
        {"first formant of U", 1.0f, 1, 1.0f, 0.5f, 350},
        {"A moved up by the voice's ratio", 0.0f, 0, 1.5f, 0.5f, 900},
        {"two formants have nothing at the third of A", 0.0f, 0, 1.0f, 0.5f, 2250},
        {"four formants lift the third of A", 0.0f, 1, 1.0f, 0.5f, 2250},
        {"four formants lift the fourth of E", 0.25f, 1, 1.0f, 0.5f, 2800},
        {"loose focus passes beside a formant", 0.0f, 0, 1.0f, 0.0f, 660},
        {"full focus narrows it", 0.0f, 0, 1.0f, 1.0f, 660},
        {"between A and E", 0.1f, 1, 1.0f, 0.3f, 1300},
        {"a narrow band is held at Q 30", 0.0f, 0, 4.0f, 1.0f, 2350},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each band a state-variable bandpass scaled to its level at the centre; the sum times 3.3.
        std::array<FilterFormantBand, 4> bands{};
        resolveFilterFormantBands(c.vowel, bands);
        // Focus scales the bandwidths by a power of two: 0 doubles them, 0.5 leaves them as in the
        // table and 1 halves them.
        const double width = std::exp2(1.0 - 2.0 * c.focus);
        cd expected = 0.0;
        for (int i = 0; i < (c.structure == 0 ? 2 : 4); ++i)
        {
            const FilterFormantBand& b = bands[static_cast<std::size_t>(i)];
            // The ratio shifts the centres but not the bandwidths, so a higher ratio also raises
            // the Q.
            const double f = std::clamp<double>(b.frequencyHz * c.ratio, 20.0, 0.49 * kRate);
            // k is the inverse of Q, and Q stops at 30. Ratio 4 at full focus multiplies the
            // table's Q by 4 * 2 = 8, which is how the last case runs into the limit.
            const double k = 1.0 / std::min(30.0, f / (b.bandwidthHz * width));
            // With four formants the upper two are raised by 14 dB, a factor of 5.01; the first
            // two have the same level in both structures.
            const double lift = (c.structure == 1 && i >= 2) ? std::pow(10.0, 14.0 / 20.0) : 1.0;
            // The factor k cancels the 1 / k peak of svfBand, so each band reaches just its table
            // gain, times the lift, at its own centre. The terms are added as complex numbers
            // because neighbouring skirts interfere.
            expected +=
                std::pow(10.0, b.gainDb / 20.0) * k * lift * svfBand(prewarpedS(f, kRate, c.frequency), k);
        }
        expected *= 3.3;
        // The vowel travels in cutoffNormalized and the shift in cutoffRatio. The 1000 Hz cutoff
        // has no effect, since a formant configuration does not read cutoffHz, as the read mask
        // test confirms.
        AdvancedFilterControls ctl = controls(1000.0f, 0.0f, c.focus);
        ctl.cutoffNormalized = c.vowel;
        ctl.cutoffRatio = c.ratio;
        const cd g = response({Type::kFormant, c.structure, false}, ctl, c.frequency, 19200, 9600);
        expectGain(g, std::abs(expected), 0.05);
    }
}

namespace
{

// The twice-rate ladder path (driven ladder types and Dual) rebuilt from its parts, one value at a
// time and with the coefficients made afresh at every refresh: the reference the filter's own
// path must match bit for bit.
struct TwiceRateLadderReference
{
    AdvancedFilterConfig config;
    HalfbandInterpolator up{kHalfbandDesign};
    HalfbandDecimator down{kHalfbandDesign};
    // The second ladder runs only for Dual; the driven ladder types use the first alone.
    std::array<OtaLadder4, 2> ladders{};
    std::array<OtaLadderCoeffs, 2> coeffs{};
    // Counted up before use, so the first sample has count 1. Coefficients are remade and states
    // flushed when the count is a multiple of 4, and this phase has to agree with the filter's own
    // for the bits to match.
    std::uint32_t count = 0;
    bool ready = false;

    // Sets path states to zero when they are not finite or are smaller than 1e-20 in size. Writing
    // the test as the negation of the good case catches NaN as well, for which the comparison
    // alone is false.
    static void flush(HalfbandPath& path)
    {
        for (std::size_t i = 0; i < static_cast<std::size_t>(path.sections); ++i)
            for (float* v : {&path.xPrevious[i], &path.yPrevious[i]})
                if (!(std::isfinite(*v) && std::fabs(*v) >= 1e-20f))
                    *v = 0.0f;
    }

    // Produces one output from one input: clean the input, split it into two samples at the
    // doubled rate, drive them, refresh the coefficients if due, run the ladders on both, flush,
    // and join the two again. The order matters as much as the arithmetic, since the result is
    // compared bit by bit.
    float process(float x, const AdvancedFilterControls& c)
    {
        ++count;
        // NaN and infinities are heard as silence. Letting one in would lodge it in the recursive
        // states of the interpolator and ladders.
        x = std::isfinite(x) ? flushFilterState(x) : 0.0f;
        std::array<float, 2> sub{};
        up.process(x, sub[0], sub[1]);
        // The gains 0.70794576 and 1.4125376 are 3 dB down and 3 dB up and cancel for small
        // signals, which leaves the 2 dB of 1.2589254. The output gains are multiplied together
        // first; another grouping could round the last bit differently.
        if (config.drive)
            for (float& v : sub)
                v = otaSaturate(0.70794576f * v) * (1.2589254f * 1.4125376f);
        const float rate = 2.0f * static_cast<float>(kRate);
        const bool dual = config.type == AdvancedFilter::kDual;
        const bool parallel = config.structure == 0;
        const int tap = dual ? 0
                             : AdvancedFilter::kLadderTaps[static_cast<std::size_t>(config.type)]
                                                          [static_cast<std::size_t>(config.structure)];
        const bool bandpass = config.type == AdvancedFilter::kBandpass;
        // The ready flag makes coefficients on the very first sample, and after that only counts
        // 4, 8, 12 and so on do. Controls on the samples in between have no effect, which is what
        // cutoffReadMask reports for these configurations.
        if (!ready || (count & 3u) == 0)
        {
            if (dual)
            {
                const auto [upper, lower] =
                    resolveDualCutoffs(c.cutoffHz, c.resonanceLinear, 0.49f * static_cast<float>(kRate));
                // Sets how hard the ladders are driven without changing small signals. The lowpass
                // gets 2 * e in and 1 / e out, a net factor of 2 that makes up for feedback 1; the
                // series highpass gets e and 1 / e, a net factor of 1.
                const float e = parallel ? 0.14f : 0.115f;
                coeffs[0] = makeOtaLadderCoeffs(upper, rate, 1.0f, 2.0f * e, 1.0f / e);
                coeffs[1] = makeOtaLadderCoeffs(lower, rate, 1.0f, parallel ? 2.0f * e : e, 1.0f / e);
            }
            else
            {
                const float k = otaKneeFeedback(tap, c.resonance);
                const float p = bandpass ? 0.5f : 1.0f;
                // The same gains as in the test of the driven ladder types: 1 + k for lowpass and
                // bandpass, none for highpass, and p divided out again through 1 / p.
                const float inputGain = config.type == AdvancedFilter::kHighpass ? p : (1.0f + k) * p;
                coeffs[0] = makeOtaLadderCoeffs(c.cutoffHz, rate, k, inputGain, 1.0f / p);
            }
            ready = true;
        }
        std::array<float, 2> out{};
        // Both halves of the doubled stream use the same coefficients. The first ladder runs in
        // each configuration; for Dual the second gets either the same input in parallel or the
        // first one's lowpass output in series.
        for (std::size_t i = 0; i < 2; ++i)
        {
            const OtaLadderOut first = ladders[0].process(sub[i], coeffs[0]);
            if (!dual)
                out[i] = first[static_cast<std::size_t>(tap)] * (bandpass ? 0.5f : 1.0f);
            else if (parallel)
                out[i] =
                    (first[kOtaLowpass12] + ladders[1].process(sub[i], coeffs[1])[kOtaLowpass12]) * 0.41f;
            else
                out[i] = ladders[1].process(first[kOtaLowpass12], coeffs[1])[kOtaHighpass12];
        }
        // The flush comes after the ladders but before the decimator takes in the new values.
        // Running it on the other side of down.process would clear different states and could
        // change later bits.
        if ((count & 3u) == 0)
        {
            for (HalfbandPath* path : {&up.path0, &up.path1, &down.path0, &down.path1})
                flush(*path);
            // The decimator also carries one value between calls outside its two paths, so it
            // needs the same treatment separately.
            if (!(std::isfinite(down.held) && std::fabs(down.held) >= 1e-20f))
                down.held = 0.0f;
        }
        return flushFilterState(down.process(out[0], out[1]));
    }
};

} // namespace

// Feeds the filter and the scalar reference the same samples and controls, and requires equal bits
// over 24000 samples, which is three rounds of the four stretches below.
TEST(AdvancedFilter, TwiceRateLadderPathMatchesItsOneValueAtATimeReference)
{
    // The filter runs both halfband paths and the drive in vector lanes and keeps the ladder
    // coefficients while cutoff and resonance stand still; none of that may change a bit.
    const std::vector<AdvancedFilterConfig> configs = {
        {Type::kDual, 0, false},    {Type::kDual, 1, false},   {Type::kDual, 0, true},
        {Type::kDual, 1, true},     {Type::kLowpass, 1, true}, {Type::kBandpass, 0, true},
        {Type::kHighpass, 1, true},
    };
    for (const AdvancedFilterConfig& config : configs)
    {
        SCOPED_TRACE(testing::Message() << "type " << config.type << " structure " << config.structure
                                        << " drive " << config.drive);
        auto filter = makeFilter(config);
        TwiceRateLadderReference reference;
        reference.config = config;
        Noise noise;
        for (int n = 0; n < 24000; ++n)
        {
            // Cutoff sweeps, then holds while the resonance moves, then both hold; the input is
            // loud, quiet, silent, and now and then not a number.
            const int stretch = n / 2000 % 4;
            const float t = static_cast<float>(n % 2000) / 2000.0f;
            // The sweep covers eight octaves, from 60 Hz to just under 15360 Hz, and the other
            // stretches hold at 700 Hz, which exercises both remaking and keeping the
            // coefficients.
            const float cutoff = stretch == 0 ? 60.0f * std::exp2(8.0f * t) : 700.0f;
            const float resonance = stretch == 1 ? 0.765f * t : 0.5f;
            // Dividing by 0.765 maps the resonance to 0 .. 1, so Dual, which reads resonanceLinear
            // as its spread, sees a moving control too.
            const AdvancedFilterControls c = controls(cutoff, resonance, resonance / 0.765f);
            // Stretch 3 covers n from 6000 to 7999 in each round, where n % 4000 runs from 2000 to
            // 3999. Its second half is therefore silent, long enough for states to decay towards
            // the flush threshold.
            float x = noise.next(stretch == 2 ? 1e-3f : stretch == 3 && n % 4000 > 3000 ? 0.0f : 3.0f);
            // Occurs at n = 17, 9990 and 19963.
            if (n % 9973 == 17)
                x = std::nanf("");
            const float got = filter->process(x, c);
            const float want = reference.process(x, c);
            // Comparing bit patterns also tells -0 from +0, which a comparison of floats would
            // accept as equal.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
                << "sample " << n;
        }
    }
}

// Checks the oversampling flag for each type, structure and drive setting, then shows on a comb
// that the flag matches what is heard.
TEST(AdvancedFilter, OnlyDrivenConfigurationsPhaseAndDualRunAtTwiceTheRate)
{
    for (int type = 0; type < 10; ++type)
    {
        for (bool drive : {false, true})
        {
            SCOPED_TRACE(testing::Message()
                         << filterTypeDescriptor(type).typeName << (drive ? " driven" : ""));
            const bool twice = drive || type == Type::kPhase || type == Type::kDual;
            EXPECT_EQ(AdvancedFilter::runsOversampled({type, 0, drive}), twice);
            EXPECT_EQ(AdvancedFilter::runsOversampled({type, 1, drive}), twice);
        }
    }
    // A comb without feedback at the sample rate is a plain wire; driven, the same comb goes
    // through the resampling stages, which delay and reshape the signal.
    auto plain = makeFilter({Type::kComb, 0, false});
    auto driven = makeFilter({Type::kComb, 0, true});
    const AdvancedFilterControls c = controls(500.0f, 0.0f, 0.0f);
    Noise noise;
    float drivenDifference = 0.0f;
    for (int n = 0; n < 1000; ++n)
    {
        const float x = noise.next(0.01f);
        // Exact equality is meant: with zero feedback the comb must return its input bit for bit,
        // without a rounding step or a delay.
        ASSERT_EQ(plain->process(x, c), x);
        drivenDifference = std::max(drivenDifference, std::fabs(driven->process(x, c) - x));
    }
    // A tenth of the 0.01 input amplitude, far more than rounding could cause.
    EXPECT_GT(drivenDifference, 1e-3f);
}

namespace
{

// One entry of a latch sequence. The entries must be in ascending order and the first must be at
// sample 0, because expectCrossfadeSequence processes from sample 0 on and latches only when it
// reaches an entry's index.
struct Step
{
    int at; // sample index of the latch
    AdvancedFilterConfig config;
};

// Renders a latch sequence (latches spaced further apart than a crossfade) and, beside it, every
// configuration on a fresh filter of its own that starts at its latch. During the 10 ms after a
// latch the output must be the linear crossfade of the old and new configuration, afterwards the
// new one alone.
void expectCrossfadeSequence(const std::vector<Step>& steps, const AdvancedFilterControls& c, double rate,
                             int total)
{
    auto filter = std::make_unique<AdvancedFilter>();
    filter->prepare(rate);
    const int length = filter->crossfadeSamples();
    std::vector<std::unique_ptr<AdvancedFilter>> references;
    // Each reference is latched straight away and so never fades. It gets its first sample only at
    // its own index, which means the filter under test must start an incoming configuration from
    // clean state to match it.
    for (const Step& s : steps)
    {
        references.push_back(std::make_unique<AdvancedFilter>());
        references.back()->prepare(rate);
        references.back()->latch(s.config);
    }
    std::vector<float> refOut(steps.size(), 0.0f);
    Noise noise;
    std::size_t current = 0;
    for (int n = 0; n < total; ++n)
    {
        if (current + 1 < steps.size() && n == steps[current + 1].at)
            ++current;
        if (n == steps[current].at)
        {
            filter->latch(steps[current].config);
            // The first latch meets an unconfigured filter and applies at once; each later one
            // must already report a crossfade before the next sample is processed.
            EXPECT_EQ(filter->isCrossfading(), current > 0) << "at " << n;
        }
        const float x = noise.next(0.5f);
        // References whose configuration has been replaced keep running, because the outgoing
        // configuration must go on filtering live input during the fade rather than freeze.
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (n >= steps[i].at)
                refOut[i] = references[i]->process(x, c);
        const float y = filter->process(x, c);
        // Counts from 1 on the latch sample. At 48 kHz the weight of the new configuration is 1 /
        // 480 there and reaches 1 on the 480th sample, so the last sample of the fade is already
        // the new configuration alone.
        const int into = n - steps[current].at + 1;
        float expected = refOut[current];
        if (current > 0 && into <= length)
        {
            const float t = static_cast<float>(into) / static_cast<float>(length);
            expected = (1.0f - t) * refOut[current - 1] + t * refOut[current];
        }
        // The tolerance is 1e-5 for outputs up to 1 in size and grows with larger ones, since
        // float rounding errors do as well.
        ASSERT_NEAR(y, expected, 1e-5f * std::max(1.0f, std::fabs(expected))) << "sample " << n;
    }
}

} // namespace

// Runs pairs and triples of configurations through expectCrossfadeSequence, including returns to a
// delay-line type whose line still held the earlier sound.
TEST(AdvancedFilter, ConfigurationChangesCrossfadeOverTenMilliseconds)
{
    // One set of controls serves all the types in the cases: the note, tune and ring for pipe,
    // metal and formant, the cutoff and resonance for the others.
    AdvancedFilterControls c = tuned(57, 0.5f, 0.8f);
    c.cutoffHz = 800.0f;
    c.resonance = 0.5f;
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"LP to HP", {{0, {Type::kLowpass, 0, false}}, {2000, {Type::kHighpass, 0, false}}}},
        {"open pipe to closed pipe", {{0, {Type::kPipe, 0, false}}, {4000, {Type::kPipe, 1, false}}}},
        {"two modes to four", {{0, {Type::kMetal, 0, false}}, {4000, {Type::kMetal, 1, false}}}},
        {"two formants to four", {{0, {Type::kFormant, 0, false}}, {4000, {Type::kFormant, 1, false}}}},
        {"clean to driven", {{0, {Type::kLowpass, 1, false}}, {2000, {Type::kLowpass, 1, true}}}},
        {"phase to dual", {{0, {Type::kPhase, 0, false}}, {2000, {Type::kDual, 1, false}}}},
        {"a comb comes back to a clean line",
         {{0, {Type::kComb, 0, false}}, {3000, {Type::kLowpass, 1, false}}, {6000, {Type::kComb, 0, false}}}},
        {"a driven pipe comes back to a clean line",
         {{0, {Type::kPipe, 1, true}}, {3000, {Type::kNotch, 0, true}}, {6000, {Type::kPipe, 1, true}}}},
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        // The latches are at least 2000 samples apart and a fade lasts 480, so each one finishes
        // before the next begins. The 2000 samples after the last leave 1520 on the new
        // configuration alone.
        expectCrossfadeSequence(tc.steps, c, kRate, tc.steps.back().at + 2000);
    }
    for (double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        expectCrossfadeSequence({{0, {Type::kLowpass, 0, false}}, {3000, {Type::kHighpass, 0, false}}}, c,
                                rate, 6000);
    }
}

// The length is the rate times 0.01, rounded, and never below one sample: 22050 Hz gives 220.5 and
// rounds to 221, and 20 Hz gives 0.2 and becomes 1.
TEST(AdvancedFilter, CrossfadeLengthIsTenMilliseconds)
{
    struct Case
    {
        double rate;
        int samples;
    };
    for (const Case c : {Case{44100, 441}, Case{48000, 480}, Case{96000, 960}, Case{22050, 221}, Case{20, 1}})
    {
        SCOPED_TRACE(c.rate);
        AdvancedFilter filter;
        filter.prepare(c.rate);
        EXPECT_EQ(filter.crossfadeSamples(), c.samples);
    }
}

// Follows three configurations through two fades. The first covers samples 1000 to 1479, the
// second starts at 1480 with the change that was waiting, and from 1960 on the bandpass is alone.
TEST(AdvancedFilter, LatchDuringACrossfadeWaitsForItsEnd)
{
    auto filter = makeFilter({Type::kLowpass, 0, false});
    const int length = filter->crossfadeSamples();
    const AdvancedFilterControls c = controls(900.0f, 0.4f, 0.6f);
    auto lowpass = makeFilter({Type::kLowpass, 0, false});
    auto highpass = makeFilter({Type::kHighpass, 0, false});
    auto bandpass = makeFilter({Type::kBandpass, 1, false});
    Noise noise;
    const int start = 1000;
    for (int n = 0; n < start + 3 * length; ++n)
    {
        if (n == start)
            filter->latch({Type::kHighpass, 0, false});
        // Two more changes while the first fades; only the last one counts, and only after.
        if (n == start + length / 4)
            filter->latch({Type::kNotch, 0, false});
        // Replaces the waiting notch. Only one change can wait, so the notch never sounds and
        // never gets a fade of its own.
        if (n == start + length / 2)
            filter->latch({Type::kBandpass, 1, false});
        if (n == start + length / 2 + 10)
        {
            // During a fade activeConfig() still reports the outgoing configuration, not the one
            // fading in or the one waiting.
            EXPECT_EQ(filter->activeConfig(), (AdvancedFilterConfig{Type::kLowpass, 0, false}));
        }
        const float x = noise.next(0.5f);
        const float lp = lowpass->process(x, c);
        const float hp = n >= start ? highpass->process(x, c) : 0.0f;
        // The bandpass reference starts at sample 1480, since the waiting configuration is started
        // with the second fade and hears nothing of the input before it.
        const float bp = n >= start + length ? bandpass->process(x, c) : 0.0f;
        const float y = filter->process(x, c);
        float expected = lp;
        if (n >= start && n < start + length)
        {
            const float t = static_cast<float>(n - start + 1) / static_cast<float>(length);
            expected = (1.0f - t) * lp + t * hp;
        }
        else if (n >= start + length && n < start + 2 * length)
        {
            const float t = static_cast<float>(n - start - length + 1) / static_cast<float>(length);
            expected = (1.0f - t) * hp + t * bp;
        }
        else if (n >= start + 2 * length)
        {
            expected = bp;
        }
        ASSERT_NEAR(y, expected, 1e-5f) << "sample " << n;
    }
    EXPECT_FALSE(filter->isCrossfading());
    EXPECT_EQ(filter->activeConfig(), (AdvancedFilterConfig{Type::kBandpass, 1, false}));
}

// Configurations are brought into range before they are compared, so a latch that differs only in
// an out-of-range number must not start a crossfade.
TEST(AdvancedFilter, LatchingWhatIsAlreadyThereChangesNothing)
{
    const AdvancedFilterControls c = controls(700.0f, 0.3f, 0.5f);
    struct Case
    {
        const char* name;
        AdvancedFilterConfig first;
        AdvancedFilterConfig again;
    };
    const Case cases[] = {
        {"same configuration", {Type::kHighpass, 1, false}, {Type::kHighpass, 1, false}},
        {"any structure other than 0 is B", {Type::kNotch, 1, false}, {Type::kNotch, 7, false}},
        {"types past the last are the last", {Type::kDual, 0, false}, {42, 0, false}},
        {"types below the first are the first", {Type::kLowpass, 0, true}, {-3, 0, true}},
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        AdvancedFilter filter;
        filter.prepare(kRate);
        EXPECT_FALSE(filter.isConfigured());
        filter.latch(tc.first);
        EXPECT_TRUE(filter.isConfigured());
        EXPECT_FALSE(filter.isCrossfading()) << "the first latch takes effect at once";
        // One sample puts the filter in use, so the second latch is judged against a running
        // configuration.
        filter.process(0.1f, c);
        filter.latch(tc.again);
        EXPECT_FALSE(filter.isCrossfading());
        // Compares with the configuration in range, which shows that activeConfig() returns the
        // corrected numbers and not 7, 42 or -3.
        EXPECT_EQ(filter.activeConfig(), tc.first);
    }
    // A pending change that lands on the configuration the crossfade reached starts nothing.
    AdvancedFilter filter;
    filter.prepare(kRate);
    // The lowpass is active, the highpass starts to fade in, the bandpass is put on hold, and the
    // second highpass takes the bandpass's place. When the fade ends, the waiting change equals
    // what is already there.
    filter.latch({Type::kLowpass, 0, false});
    filter.latch({Type::kHighpass, 0, false});
    filter.latch({Type::kBandpass, 0, false});
    filter.latch({Type::kHighpass, 0, false});
    for (int n = 0; n < filter.crossfadeSamples(); ++n)
        filter.process(0.1f, c);
    EXPECT_FALSE(filter.isCrossfading());
    EXPECT_EQ(filter.activeConfig(), (AdvancedFilterConfig{Type::kHighpass, 0, false}));
}

// Renders the same noise twice on one filter with a reset in between. Any state that reset() left
// behind would make the second rendering differ from the first.
TEST(AdvancedFilter, ResetRendersLikeAFreshFilter)
{
    const AdvancedFilterControls c = tuned(45, 0.5f, 0.9f);
    for (const AdvancedFilterConfig config :
         {AdvancedFilterConfig{Type::kComb, 0, false}, AdvancedFilterConfig{Type::kPipe, 1, true},
          AdvancedFilterConfig{Type::kPhase, 1, false}, AdvancedFilterConfig{Type::kLowpass, 1, true}})
    {
        SCOPED_TRACE(config.type);
        auto filter = std::make_unique<AdvancedFilter>();
        filter->prepare(kRate);
        std::vector<float> first;
        std::vector<float> second;
        for (std::vector<float>* out : {&first, &second})
        {
            filter->latch(config);
            // Holds on the second pass only because reset() returns the filter to unconfigured,
            // where a latch takes effect at once.
            EXPECT_FALSE(filter->isCrossfading());
            Noise noise;
            for (int n = 0; n < 4000; ++n)
                out->push_back(filter->process(noise.next(0.5f), c));
            // A new note: configured anew, with a different configuration in the middle of a fade.
            filter->latch({Type::kMetal, 1, false});
            // One sample in the fade has both the old and the new configuration running, so
            // reset() must clear both slots.
            filter->process(0.3f, c);
            filter->reset();
            EXPECT_FALSE(filter->isConfigured());
            EXPECT_FALSE(filter->isCrossfading());
        }
        // The vectors are compared for exact equality. A NaN in either would fail the test too,
        // because it is not equal to itself.
        EXPECT_EQ(first, second);
    }
}

// Covers the 40 combinations of type, structure and drive. The comparison accepts -0 as silence.
TEST(AdvancedFilter, AFilterAtRestFedSilenceStaysSilent)
{
    // A voice leaves its filter out while nothing is routed to it and it is at rest; that is only
    // sound if every configuration at rest turns silence into exact silence.
    const AdvancedFilterControls c = tuned(45, 0.5f, 0.9f);
    for (int type = 0; type < 10; ++type)
        for (int structure = 0; structure < 2; ++structure)
            for (bool drive : {false, true})
            {
                SCOPED_TRACE(::testing::Message() << type << " " << structure << " " << drive);
                auto filter = makeFilter({type, structure, drive});
                for (int n = 0; n < 2000; ++n)
                    ASSERT_EQ(filter->process(0.0f, controls(800.0f, 0.6f, 0.6f)), 0.0f) << n;
                // The controls change without a reset. New coefficients on states that are all
                // zero must not produce a sound either.
                for (int n = 0; n < 2000; ++n)
                    ASSERT_EQ(filter->process(0.0f, c), 0.0f) << n;
            }
}

// Checks the fallback for unusable rates, and that the crossfade length and the delay line react
// to extreme rates separately.
TEST(AdvancedFilter, DegenerateSampleRatesStayUsable)
{
    struct Case
    {
        const char* name;
        double rate;
        int crossfade;
        int line;
    };
    // The line holds a tenth of a second plus 8 samples: 13 at 50 Hz. At 768 kHz it stops at the
    // 19208 samples of 192 kHz, while the crossfade still follows the real rate with 7680.
    const Case cases[] = {
        {"zero falls back to 48 kHz", 0.0, 480, 4808},
        {"negative falls back to 48 kHz", -44100.0, 480, 4808},
        {"NaN falls back to 48 kHz", std::nan(""), 480, 4808},
        {"a tiny rate has too short a line for combs", 50.0, 1, 13},
        {"a huge rate keeps the line of 192 kHz", 768000.0, 7680, 19208},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AdvancedFilter filter;
        filter.prepare(c.rate);
        EXPECT_EQ(filter.crossfadeSamples(), c.crossfade);
        EXPECT_EQ(filter.delayLineLength(), c.line);
    }
    // With a line shorter than 16 samples the comb and the pipe pass their input.
    for (int type : {Type::kComb, Type::kPipe})
    {
        SCOPED_TRACE(type);
        auto filter = makeFilter({type, 0, false}, 50.0);
        Noise noise;
        for (int n = 0; n < 200; ++n)
        {
            const float x = noise.next(1.0f);
            // Exact equality at full feedback shows that the short line is bypassed outright, not
            // merely set to a weak effect.
            ASSERT_EQ(filter->process(x, controls(10.0f, 0.0f, 1.0f)), x);
        }
    }
}

// Counts allocations over latching, processing and resetting, for each type, structure and drive
// setting and for the crossfades between settings of one type.
TEST(AdvancedFilter, ProcessingAllocatesNothing)
{
    auto filter = makeFilter({Type::kLowpass, 0, false});
    AdvancedFilterControls c = tuned(60, 0.4f, 0.7f);
    c.cutoffHz = 1500.0f;
    c.resonance = 0.6f;
    Noise noise;
    // Starts after makeFilter, whose allocations are allowed. The loops hold no trace messages,
    // since building those allocates and could be counted as well.
    zavrin::test::AllocationScope scope;
    for (int type = 0; type < 10; ++type)
    {
        for (int structure = 0; structure < 2; ++structure)
        {
            for (bool drive : {false, true})
            {
                filter->latch({type, structure, drive});
                // 600 samples outlast the 480 of a crossfade, so the next latch starts a fade of
                // its own instead of waiting.
                for (int n = 0; n < 600; ++n)
                {
                    // A cutoff that moves on each sample makes the filter recompute its
                    // coefficients throughout, so that work is counted too.
                    c.cutoffHz = 300.0f + static_cast<float>(n);
                    filter->process(noise.next(0.5f), c);
                }
            }
        }
        filter->reset();
    }
    EXPECT_EQ(scope.count(), 0);
}

// Runs 120 combinations of settings, type, structure and drive on one filter, with a reset between
// them.
TEST(AdvancedFilter, EveryConfigurationSurvivesAbuseAndFallsSilent)
{
    // Loud noise with non-finite samples and one sample of NaN controls, at extreme settings, then
    // silence: the output stays finite and bounded, never subnormal, and after moderate settings
    // it reaches exact zero.
    struct Settings
    {
        const char* name;
        AdvancedFilterControls controls;
        // Only the moderate settings must decay to zero; at the extremes a resonance may ring on
        // past the tail, and there only the finite, bounded and subnormal checks apply.
        bool mustFallSilent;
    };
    AdvancedFilterControls top;
    top.cutoffHz = 0.49f * static_cast<float>(kRate);
    top.resonance = 0.765f;
    top.resonanceLinear = 1.0f;
    top.cutoffNormalized = 1.0f;
    top.cutoffRatio = 2.0f;
    top.notePitch = 100.0f;
    AdvancedFilterControls bottom;
    bottom.cutoffHz = 20.0f;
    bottom.resonance = 0.765f;
    bottom.resonanceLinear = 1.0f;
    bottom.cutoffNormalized = 0.0f;
    bottom.cutoffRatio = 0.5f;
    bottom.notePitch = 20.0f;
    AdvancedFilterControls moderate = tuned(60, 0.5f, 0.7f);
    moderate.cutoffHz = 900.0f;
    moderate.resonance = 0.6f;
    const Settings settings[] = {
        {"top", top, false}, {"bottom", bottom, false}, {"moderate", moderate, true}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Used for a single sample. A bad control value must not stay behind in the states or
    // coefficients.
    AdvancedFilterControls broken = moderate;
    broken.cutoffHz = nan;
    broken.resonance = nan;
    broken.resonanceLinear = nan;
    broken.cutoffNormalized = nan;
    broken.cutoffRatio = nan;
    broken.notePitch = nan;
    broken.centsOffset = inf;

    auto filter = std::make_unique<AdvancedFilter>();
    filter->prepare(kRate);
    for (const Settings& s : settings)
    {
        for (int type = 0; type < 10; ++type)
        {
            for (int structure = 0; structure < 2; ++structure)
            {
                for (bool drive : {false, true})
                {
                    SCOPED_TRACE(testing::Message() << s.name << " " << filterTypeDescriptor(type).typeName
                                                    << " " << structure << (drive ? " driven" : ""));
                    filter->reset();
                    filter->latch({type, structure, drive});
                    Noise noise;
                    const int loud = 4800;
                    const int brokenAt = 2001;
                    // Moderate settings get 2.5 s of silence and the others 1 s.
                    const int tail = s.mustFallSilent ? 120000 : 48000;
                    float peak = 0.0f;
                    for (int n = 0; n < loud + tail; ++n)
                    {
                        float x = n < loud ? noise.next(4.0f) : 0.0f;
                        if (n == 1000)
                            x = nan;
                        if (n == 1500)
                            x = inf;
                        if (n == 1600)
                            x = -inf;
                        const float y = filter->process(x, n == brokenAt ? broken : s.controls);
                        // Nonsense controls may spoil the few samples until the next refresh.
                        if (n >= brokenAt && n < brokenAt + 12)
                            continue;
                        ASSERT_TRUE(std::isfinite(y)) << "sample " << n;
                        ASSERT_FALSE(isSubnormal(y)) << "sample " << n;
                        peak = std::max(peak, std::fabs(y));
                        // The last 4800 samples must be exact zeros. The input stops at sample
                        // 4800 and this range begins at 120000, so the filter has 2.4 s to decay
                        // and have its states flushed.
                        if (s.mustFallSilent && n >= loud + tail - 4800)
                        {
                            ASSERT_EQ(y, 0.0f) << "sample " << n;
                        }
                    }
                    // The noise has an amplitude of 4, so this allows a gain of 12.5 in peak
                    // level, about 22 dB.
                    EXPECT_LT(peak, 50.0f);
                }
            }
        }
    }
}

namespace
{

// Filters of one configuration side by side: `run` of them in a group against the same filters
// run one at a time, piece after piece, each with its own history, cutoff path and piece lengths.
struct GroupCase
{
    AdvancedFilterConfig config;
    // May be larger than one group holds; processGroup then has to split the filters itself.
    int size;
    bool wildResonance = false; // the resonance also below 0, above its top, -0 and NaN
    bool fresh = false;         // every other filter joins with no history (its note just started)
    // The cutoff steps every few samples, so a run of samples is partly at the cutoff it stood at
    // before, now and then to a value a voice never sends (0, negative, above half the rate,
    // infinite, NaN).
    bool steppedCutoff = false;
};

void expectGroupMatchesOneAtATime(const GroupCase& test)
{
    // The longest piece used and the size of the buffers, so no count below may exceed it.
    constexpr int kPiece = 64;
    const int n = test.size;
    std::vector<std::unique_ptr<AdvancedFilter>> grouped;
    std::vector<std::unique_ptr<AdvancedFilter>> single;
    // The two filters of a pair get identical histories, so any later difference comes from
    // running in a group.
    for (int l = 0; l < n; ++l)
    {
        grouped.push_back(makeFilter(test.config));
        single.push_back(makeFilter(test.config));
    }
    // Each filter starts at its own point of the coefficient cadence and with its own state.
    Noise warm;
    for (int l = 0; l < n; ++l)
    {
        // A fresh filter has not made its coefficients yet: it makes them on its first sample, off
        // the cadence of the others.
        const int history = test.fresh && l % 2 == 0 ? 0 : 37 * l + 5;
        for (int i = 0; i < history; ++i)
        {
            const float x = warm.next(0.8f);
            const AdvancedFilterControls c = controls(500.0f + 100.0f * static_cast<float>(l), 0.4f, 0.5f);
            grouped[static_cast<std::size_t>(l)]->process(x, c);
            single[static_cast<std::size_t>(l)]->process(x, c);
        }
    }
    Noise noise;
    std::vector<std::array<float, kPiece>> inputs(static_cast<std::size_t>(n));
    std::vector<std::array<AdvancedFilterControls, kPiece>> pieceControls(static_cast<std::size_t>(n));
    std::vector<std::array<float, kPiece>> got(static_cast<std::size_t>(n));
    std::vector<std::array<float, kPiece>> want(static_cast<std::size_t>(n));
    for (int piece = 0; piece < 300; ++piece)
    {
        std::vector<AdvancedFilter*> filters(static_cast<std::size_t>(n));
        std::vector<const float*> in(static_cast<std::size_t>(n));
        std::vector<const AdvancedFilterControls*> ctl(static_cast<std::size_t>(n));
        std::vector<float*> out(static_cast<std::size_t>(n));
        std::vector<int> counts(static_cast<std::size_t>(n));
        for (int l = 0; l < n; ++l)
        {
            const auto i = static_cast<std::size_t>(l);
            // Mostly whole pieces of 32; now and then one filter's piece ends early (its voice fell
            // silent) or a piece is shorter for all.
            int count = piece % 7 == 3 ? 13 : 32;
            // Each filter's piece shrinks on different rounds. The limit of 1 is needed in large
            // groups: with count 13 and l = 7 the difference would be -3.
            if ((piece + l) % 5 == 0)
                count = std::max(1, count - 9 - l);
            // Comes last so that it overrides the early endings: on these rounds all filters run
            // the full 64 samples.
            if (piece % 11 == 6)
                count = kPiece;
            counts[i] = count;
            for (int t = 0; t < count; ++t)
            {
                // The cutoff moves on every sample for a while (an envelope sweep), then holds;
                // the resonance steps now and then; the input is loud, quiet, silent or just above
                // where states are flushed to zero (so the flushing cadence of each filter shows),
                // and once in a while not a number.
                const float phase = static_cast<float>((piece * 32 + t) % 3000) / 3000.0f;
                float cutoff = piece % 40 < 25
                                   ? 80.0f * std::exp2(7.0f * phase + 0.3f * static_cast<float>(l))
                                   : 900.0f + 50.0f * static_cast<float>(l);
                if (test.steppedCutoff)
                {
                    constexpr float kInf = std::numeric_limits<float>::infinity();
                    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
                    constexpr std::array<float, 12> kSteps = {20.0f, 440.0f,   441.0f,   23520.0f,
                                                              0.0f,  -3.0f,    30000.0f, 5000.0f,
                                                              kInf,  12000.0f, kNan,     9000.0f};
                    // Filter l holds each value for 3 + l samples and starts 2 * l places into the
                    // table, so the filters step at different times and rarely share a cutoff.
                    const int step = (piece * 32 + t) / (3 + l) + 2 * l;
                    cutoff = kSteps[static_cast<std::size_t>(step % 12)];
                    // The order of arguments matters: std::min(23520.0f, NaN) returns its first
                    // argument, so NaN becomes 23520, while the opposite order would keep it.
                    if (piece % 3 == 0)
                        cutoff = std::max(20.0f, std::min(23520.0f, cutoff)); // only the usable range
                }
                // Takes the values 0, 0.19, 0.38, 0.57 and 0.765, moving on every 9 pieces and
                // offset from filter to filter.
                float resonance = 0.765f * static_cast<float>((piece / 9 + l) % 5) / 4.0f;
                if (test.wildResonance)
                {
                    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
                    constexpr std::array<float, 8> kWild = {-0.3f,  -0.0f,      0.0f, 0.4f,
                                                            0.765f, 0.7650001f, 1.5f, kNan};
                    resonance = kWild[static_cast<std::size_t>((piece * 32 + t + 3 * l) % 8)];
                }
                pieceControls[i][static_cast<std::size_t>(t)] =
                    controls(cutoff, resonance, resonance / 0.765f);
                // The level changes every 13 pieces and differs between neighbouring filters, so a
                // loud filter shares a group with a silent or barely audible one.
                const int loudness = (piece / 13 + l) % 5;
                float x = noise.next(loudness == 0   ? 2.5f
                                     : loudness == 1 ? 1e-3f
                                     : loudness == 2 ? 0.0f
                                     : loudness == 3 ? 4e-20f
                                                     : 0.7f);
                // Now and then a value that is not a number or infinite, heard as silence.
                if ((piece * 32 + t) % 4099 == 77 + l)
                    x = std::nanf("");
                // The sign alternates between filters, and the offsets of 3 * l put the infinities
                // on different samples in different lanes.
                if ((piece * 32 + t) % 4099 == 1077 + 3 * l)
                    x = (l % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
                inputs[i][static_cast<std::size_t>(t)] = x;
            }
            filters[i] = grouped[i].get();
            in[i] = inputs[i].data();
            ctl[i] = pieceControls[i].data();
            out[i] = got[i].data();
            // The one-at-a-time result for the same piece. It goes through processPiece, so the
            // group is compared with the piecewise path and not with process().
            single[i]->processPiece(inputs[i].data(), pieceControls[i].data(), want[i].data(), count);
        }
        // The arrays are parallel: entry i of each belongs to filter i, and counts may differ
        // between filters.
        AdvancedFilter::processGroup(filters.data(), in.data(), ctl.data(), out.data(), counts.data(), n);
        for (int l = 0; l < n; ++l)
        {
            const auto i = static_cast<std::size_t>(l);
            // Only the samples this filter ran are compared; its output buffer past counts[i]
            // still holds older pieces.
            for (int t = 0; t < counts[i]; ++t)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i][static_cast<std::size_t>(t)]),
                          std::bit_cast<std::uint32_t>(want[i][static_cast<std::size_t>(t)]))
                    << "filter " << l << " piece " << piece << " sample " << t;
            // Each filter counted the samples it ran, so it stays at its point of the cadence.
            ASSERT_EQ(grouped[i]->cadencePhase(), single[i]->cadencePhase()) << "filter " << l << " piece " << piece;
        }
    }
    // And the filters carry on alike after the group (their states were handed back).
    Noise after;
    // Runs both sets through process() with equal input. States that were kept in the group and
    // not written back, or only in part, would show here.
    for (int i = 0; i < 500; ++i)
    {
        const float x = after.next(0.9f);
        const AdvancedFilterControls c = controls(1200.0f, 0.6f, 0.78f);
        for (int l = 0; l < n; ++l)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(grouped[static_cast<std::size_t>(l)]->process(x, c)),
                      std::bit_cast<std::uint32_t>(single[static_cast<std::size_t>(l)]->process(x, c)))
                << "filter " << l << " sample " << i << " after the group";
    }
}

} // namespace

// Runs expectGroupMatchesOneAtATime over group sizes from 1 to 11, for the driven ladder types,
// Dual and the undriven state-variable types.
TEST(AdvancedFilter, FiltersRunInStepMatchTheSameFiltersRunOneAtATime)
{
    // The values after the size are, in order, wildResonance, fresh and steppedCutoff, so 4,
    // false, true means four filters of which every other one is fresh.
    const std::vector<GroupCase> cases = {
        {{Type::kDual, 1, true}, 4},      {{Type::kDual, 0, true}, 4},      {{Type::kDual, 1, false}, 3},
        {{Type::kDual, 0, false}, 2},     {{Type::kLowpass, 0, true}, 4},   {{Type::kLowpass, 1, true}, 3},
        {{Type::kBandpass, 0, true}, 4},  {{Type::kBandpass, 1, true}, 2},  {{Type::kHighpass, 0, true}, 4},
        {{Type::kHighpass, 1, true}, 4},  {{Type::kDual, 1, true}, 1},      {{Type::kLowpass, 0, false}, 4},
        {{Type::kLowpass, 1, false}, 3},  {{Type::kBandpass, 0, false}, 4}, {{Type::kBandpass, 1, false}, 4},
        {{Type::kHighpass, 0, false}, 2}, {{Type::kHighpass, 1, false}, 4},
        {{Type::kLowpass, 1, false}, 4, true}, {{Type::kBandpass, 0, false}, 3, true},
        {{Type::kHighpass, 1, false}, 4, true},
        {{Type::kDual, 1, true}, 4, false, true}, {{Type::kDual, 0, true}, 3, false, true},
        {{Type::kLowpass, 1, true}, 4, false, true},
        {{Type::kLowpass, 0, false}, 4, false, false, true}, {{Type::kBandpass, 1, false}, 3, false, false, true},
        {{Type::kHighpass, 0, false}, 2, false, true, true},
        // Clean filters fill wide groups of up to eight: every count from five to eight, whole and
        // part-filled sets of four lanes, with the same edges as above; more than a group holds
        // run as further groups.
        {{Type::kLowpass, 0, false}, 8},  {{Type::kLowpass, 1, false}, 7},  {{Type::kBandpass, 0, false}, 6},
        {{Type::kBandpass, 1, false}, 5}, {{Type::kHighpass, 0, false}, 8}, {{Type::kHighpass, 1, false}, 5},
        {{Type::kLowpass, 1, false}, 8, true}, {{Type::kHighpass, 0, false}, 7, true},
        {{Type::kBandpass, 1, false}, 8, false, true}, {{Type::kLowpass, 0, false}, 6, false, true, true},
        {{Type::kHighpass, 1, false}, 8, true, true, true}, {{Type::kLowpass, 0, false}, 11, false, true},
        {{Type::kDual, 1, true}, 6}, {{Type::kLowpass, 1, true}, 9, false, true},
    };
    for (const GroupCase& test : cases)
    {
        SCOPED_TRACE(testing::Message() << filterTypeDescriptor(test.config.type).typeName << " structure "
                                        << test.config.structure << (test.config.drive ? " driven" : "")
                                        << ", " << test.size << " filters"
                                        << (test.wildResonance ? ", resonance out of range" : "")
                                        << (test.fresh ? ", some fresh" : "")
                                        << (test.steppedCutoff ? ", cutoff in steps" : ""));
        expectGroupMatchesOneAtATime(test);
    }
}

// Callers ask runsInGroups() before they hand a filter to processGroup. The answer depends on the
// type and on the filter being settled, not on drive.
TEST(AdvancedFilter, OnlySettledLowpassBandpassHighpassAndDualConfigurationsRunInGroups)
{
    for (int type = 0; type < 10; ++type)
    {
        for (bool drive : {false, true})
        {
            SCOPED_TRACE(testing::Message()
                         << filterTypeDescriptor(type).typeName << (drive ? " driven" : ""));
            const bool ladder = type == Type::kLowpass || type == Type::kBandpass || type == Type::kHighpass;
            EXPECT_EQ(makeFilter({type, 1, drive})->runsInGroups(), ladder || type == Type::kDual);
        }
    }
    // Not before a configuration is latched, nor while one crossfades into another.
    auto filter = std::make_unique<AdvancedFilter>();
    filter->prepare(kRate);
    EXPECT_FALSE(filter->runsInGroups());
    filter->latch({Type::kDual, 0, true});
    EXPECT_TRUE(filter->runsInGroups());
    // Even a change of structure within one type counts as a crossfade and takes the filter out of
    // the groups until the fade has run its 480 samples.
    filter->latch({Type::kDual, 1, true});
    EXPECT_FALSE(filter->runsInGroups());
    for (int i = 0; i < filter->crossfadeSamples(); ++i)
        filter->process(0.1f, controls(1000.0f));
    EXPECT_TRUE(filter->runsInGroups());
}

TEST(AdvancedFilter, SamplesOutsideTheCutoffReadMaskIgnoreTheCutoff)
{
    // Two filters fed the same input and controls, except that on every sample outside the mask the
    // second is given a cutoff far from the real one: their outputs must not differ by a bit, through
    // changes of configuration (crossfades, one of them waiting for another) and pieces of every
    // length. The read counts show the mask leaves samples out where it should.
    enum class Reads
    {
        // The expected share of settled samples on which the cutoff is read: on each one for types
        // that follow it directly, on none for pipe, metal and formant, which are tuned by other
        // controls, and on one in four for the ladders and the phaser.
        every,
        none,
        quarter,
    };
    struct Case
    {
        AdvancedFilterConfig config;
        Reads reads;
    };
    const std::vector<Case> cases = {
        {{Type::kLowpass, 0, false}, Reads::every},  {{Type::kBandpass, 1, false}, Reads::every},
        {{Type::kHighpass, 0, false}, Reads::every}, {{Type::kNotch, 1, false}, Reads::every},
        {{Type::kComb, 0, false}, Reads::every},     {{Type::kComb, 1, true}, Reads::every},
        {{Type::kNotch, 0, true}, Reads::every},     {{Type::kFormant, 1, false}, Reads::none},
        {{Type::kPipe, 0, false}, Reads::none},      {{Type::kMetal, 1, true}, Reads::none},
        {{Type::kFormant, 0, true}, Reads::none},    {{Type::kLowpass, 1, true}, Reads::quarter},
        {{Type::kBandpass, 0, true}, Reads::quarter}, {{Type::kHighpass, 1, true}, Reads::quarter},
        {{Type::kDual, 0, false}, Reads::quarter},   {{Type::kDual, 1, true}, Reads::quarter},
        {{Type::kPhase, 0, false}, Reads::quarter},  {{Type::kPhase, 1, true}, Reads::quarter},
    };
    // The lengths add up to 177, one more than a multiple of 4, so each round of seven pieces
    // meets the refresh cadence at a different point.
    const std::array<int, 7> lengths = {64, 1, 13, 64, 3, 30, 2};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << filterTypeDescriptor(test.config.type).typeName << " structure "
                                        << test.config.structure << (test.config.drive ? " driven" : ""));
        auto real = makeFilter(test.config);
        auto masked = makeFilter(test.config);
        Noise noise;
        int settledSamples = 0;
        int settledReads = 0;
        int sample = 0;
        for (int piece = 0; piece < 120; ++piece)
        {
            // Away to another configuration and back, the second change asked for during the first
            // crossfade, so that a crossfade starts within a piece.
            if (piece == 50 || piece == 52)
            {
                // Moves to another type with both structure and drive flipped. Pieces 50 and 51
                // hold 1 and 13 samples, so the way back is latched 14 samples into a fade of 480
                // and has to wait for it.
                const AdvancedFilterConfig other =
                    piece == 50 ? AdvancedFilterConfig{(test.config.type + 3) % 10, 1 - test.config.structure,
                                                       !test.config.drive}
                                : test.config;
                real->latch(other);
                masked->latch(other);
            }
            const int count = lengths[static_cast<std::size_t>(piece) % lengths.size()];
            // Bit t stands for sample t of the coming piece, so the mask must be asked for before
            // the piece runs, and 64 samples is the most it can describe.
            const std::uint64_t mask = masked->cutoffReadMask(count);
            ASSERT_EQ(mask, real->cutoffReadMask(count));
            // The check is left out for 64 samples because shifting a 64-bit value by 64 is
            // undefined.
            if (count < 64)
            {
                ASSERT_EQ(mask >> count, 0u) << "no sample past the piece";
            }
            // The first two pieces are left out because a new filter reads the cutoff on its first
            // sample, outside the cadence. The two fades after piece 50 need 960 samples, which
            // the pieces through 87 supply, so counting resumes from piece 91.
            const bool settled = !masked->isCrossfading() && piece > 1 && (piece < 50 || piece > 90);
            std::array<float, 64> input{};
            std::array<AdvancedFilterControls, 64> exact{};
            std::array<AdvancedFilterControls, 64> wrong{};
            for (int t = 0; t < count; ++t, ++sample)
            {
                const auto i = static_cast<std::size_t>(t);
                input[i] = noise.next(0.6f);
                // Swept on every sample, as the filter envelope sweeps it.
                const float cutoff = 150.0f * std::exp2(5.0f * static_cast<float>(sample % 700) / 700.0f);
                AdvancedFilterControls c = controls(cutoff, 0.5f, 0.65f);
                c.cutoffNormalized = 0.3f;
                c.notePitch = 57.0f;
                exact[i] = c;
                wrong[i] = c;
                if (((mask >> t) & 1u) == 0)
                    wrong[i].cutoffHz = 6000.0f - 0.5f * cutoff;
                if (settled)
                {
                    ++settledSamples;
                    settledReads += static_cast<int>((mask >> t) & 1u);
                }
            }
            std::array<float, 64> want{};
            std::array<float, 64> got{};
            real->processPiece(input.data(), exact.data(), want.data(), count);
            // Where the configuration allows it, the masked filter runs as a group of one while
            // the other uses processPiece, so the mask is tested against both paths.
            if (masked->runsInGroups())
            {
                AdvancedFilter* filters[] = {masked.get()};
                const float* inputs[] = {input.data()};
                const AdvancedFilterControls* ctl[] = {wrong.data()};
                float* outputs[] = {got.data()};
                const int counts[] = {count};
                AdvancedFilter::processGroup(filters, inputs, ctl, outputs, counts, 1);
            }
            else
            {
                masked->processPiece(input.data(), wrong.data(), got.data(), count);
            }
            for (int t = 0; t < count; ++t)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[static_cast<std::size_t>(t)]),
                          std::bit_cast<std::uint32_t>(want[static_cast<std::size_t>(t)]))
                    << "piece " << piece << " sample " << t;
        }
        // Guards the counts below: with few settled samples, or none, they would say little about
        // the mask.
        ASSERT_GT(settledSamples, 1000);
        switch (test.reads)
        {
        case Reads::every:
            EXPECT_EQ(settledReads, settledSamples);
            break;
        case Reads::none:
            EXPECT_EQ(settledReads, 0);
            break;
        case Reads::quarter:
            // One sample in four, give or take the first of a run.
            EXPECT_NEAR(static_cast<double>(settledReads), settledSamples / 4.0, 2.0);
            break;
        }
    }
}
