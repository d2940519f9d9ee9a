/*
 * Checks the effects rack against a chain of the same stages run by hand, sample by sample, and
 * asks for equal output down to the bit. RackRun gives the rack one setLabTick() per 32-sample
 * tick and then that tick's audio in pieces; runReference() gives ReferenceChain the same tick
 * values plus per-sample control values worked out by the test. Several tests add a second
 * reference that must differ, which shows that the comparison can fail. State builds up from tick
 * to tick, so both sides must see the same ticks in the same order. Other tests cover the step
 * from lab switches to stage settings, resets, allocation, sleep and silence.
 */
#include "engine/effects/EffectsRack.h"

#include "engine/effects/EffectTestSignals.h"
#include "engine/effects/HarmonyTestFrames.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace zavrin
{
namespace
{

constexpr double kRate = 48000.0;
constexpr int kTick = 32;
constexpr double kBpm = 150.0;

// Both channels must be equally long: the runs count ticks from the left one and use the same
// offsets in the right.
struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

// A chord-like test input: two sines and a little seeded noise, slightly different per channel.
Stereo testInput(int count, float level = 0.4f)
{
    Stereo s{test::sineWave(220.0, kRate, count, level), test::sineWave(331.0, kRate, count, level, 0.7)};
    // The seed is fixed, so calls with the same arguments give the same samples and separate runs
    // can be compared. It must not be 0, which these shifts and XORs would keep at 0 for good.
    std::uint32_t seed = 12345u;
    for (int i = 0; i < count; ++i)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Dividing by 2^32 and taking off 0.5 gives -0.5 to 0.5, so at the default level of 0.4
        // the noise stays within 0.02 either way.
        const float noise = 0.1f * level * (static_cast<float>(seed) / 4294967296.0f - 0.5f);
        s.left[static_cast<std::size_t>(i)] += noise;
        // Subtracted here but added on the left, so the noise differs between the channels as the
        // sines do.
        s.right[static_cast<std::size_t>(i)] -= noise;
    }
    return s;
}

// Every stage doing something audible.
EffectsParams busyParams()
{
    EffectsParams p;
    p.compAttack = 0.2f;
    p.compRelease = 0.3f;
    p.compReduction = 0.7f;
    p.satTight = 0.4f;
    p.satHarmonics = 0.6f;
    p.satAmount = 0.6f;
    p.crushBits = 0.4f;
    p.crushRate = 0.6f;
    p.crushMix = 0.5f;
    p.delayTime = 0.0f; // the shortest time, so echoes come back inside the test
    p.delayRepeats = 0.6f;
    p.delayMix = 0.4f;
    p.reverbSpace = 0.5f;
    p.reverbCharacter = 0.5f;
    p.reverbMix = 0.3f;
    p.reverbFamily = ReverbFamily::plate;
    return p;
}

// The stages run by hand in the documented order, with the values given per sample. The rack must
// match it bit for bit.
struct ReferenceChain
{
    EffectsLabParams lab;
    HarmonyFrame frame;
    HarmonyAnalysis analysis;
    BitCrusherFx bitCrusher;
    CompressorFx compressor;
    SaturationFx saturation;
    SplinterFx splinter;
    SpectralImprintFx imprint;
    DelayFx delay;
    std::unique_ptr<ReverbFx> reverb = std::make_unique<ReverbFx>();
    // Puts the compressor before the crusher, to show that the comparison notices a wrong order.
    bool swapCrusherAndCompressor = false;

    ReferenceChain()
    {
        compressor.prepare(kRate);
        saturation.prepare(kRate);
        bitCrusher.prepare(kRate, kTick);
        delay.prepare(kRate);
        reverb->prepare(kRate);
        splinter.prepare(kRate, kTick);
        imprint.prepare(kRate, kTick);
    }

    // Hands the chord and the lab settings to the stages before the tick's first sample. The
    // crusher is not among them because its settings also depend on EffectsParams; runReference()
    // sets it straight afterwards.
    void labTick(double stepSeconds)
    {
        saturation.sympathize.setTick(saturationSympathySettings(lab), analysis);
        delay.sympathize.setTick(delaySympathySettings(lab, stepSeconds), analysis, frame);
        reverb->sympathize.setTick(reverbSympathySettings(lab), analysis);
        splinter.setTick(splinterSettings(lab), frame, analysis);
        imprint.setTick(spectralImprintSettings(lab), frame, analysis);
    }

    // The values in v belong to this one sample and have already been glided by the caller; the
    // chain does no smoothing of its own between ticks.
    void sample(float& l, float& r, const EffectsParams& v, bool delayOn, float sendL, float sendR)
    {
        if (swapCrusherAndCompressor)
            compressor.processSample(l, r, v.compAttack, v.compRelease, v.compReduction, kBpm);
        bitCrusher.processSample(l, r);
        if (!swapCrusherAndCompressor)
            compressor.processSample(l, r, v.compAttack, v.compRelease, v.compReduction, kBpm);
        // The wet share of the saturation is a smoothstep that reaches 1 at an amount of 0.85. At
        // 0.425 s is 0.5 and the share 0.25 x 2 = 0.5. Above 0.85 the clamp holds the share at 1
        // while the amount itself goes on raising the drive.
        const float s = std::clamp(v.satAmount / 0.85f, 0.0f, 1.0f);
        saturation.processDriveMix(l, r, v.satTight, v.satHarmonics, std::clamp(v.satAmount, 0.0f, 1.0f),
                                   s * s * (3.0f - 2.0f * s));
        if (splinter.active)
            splinter.processSample(l, r);
        if (imprint.active)
            imprint.processSample(l, r);
        // Called even while the delay is off; the flag tells the stage so.
        delay.processSample(l, r, v.delayRepeats, v.delayMix, delayOn);
        reverb->processSample(l, r, v.reverbFamily, v.reverbSpace, v.reverbCharacter, v.reverbMix, sendL,
                              sendR);
    }
};

using Values = std::function<EffectsParams(int sample)>;

// The ten controls that glide across a tick, as pointers to members.
struct RampedField
{
    const char* name;
    // A pointer to member lets one loop set the same control on different EffectsParams objects.
    float EffectsParams::*field;
    float from;
    float to;
};

// The glide tests loop over this table, so a control that is not listed here is not tested for
// gliding. from and to lie well apart, so that a glide and a jump give different output.
const RampedField kRampedFields[] = {
    {"compAttack", &EffectsParams::compAttack, 0.1f, 0.9f},
    {"compReduction", &EffectsParams::compReduction, 0.2f, 0.9f},
    {"satTight", &EffectsParams::satTight, 0.1f, 0.9f},
    {"satHarmonics", &EffectsParams::satHarmonics, 0.1f, 0.9f},
    {"satAmount", &EffectsParams::satAmount, 0.2f, 0.9f},
    {"delayRepeats", &EffectsParams::delayRepeats, 0.1f, 0.9f},
    {"delayMix", &EffectsParams::delayMix, 0.1f, 0.9f},
    {"reverbSpace", &EffectsParams::reverbSpace, 0.1f, 0.9f},
    {"reverbCharacter", &EffectsParams::reverbCharacter, 0.1f, 0.9f},
    {"reverbMix", &EffectsParams::reverbMix, 0.1f, 0.6f},
};

float ramped(float last, float next, int tickPhase, int i)
{
    // The first sample already moves one step and the last one arrives: from 0.2 to 0.6 over 32
    // samples gives 0.2125 at i = 0 and 0.6 at i = 31. tickPhase lets a piece that starts inside a
    // tick carry on from there. The results are compared bit for bit, so even a rearrangement of
    // this expression that rounds differently can break the tests.
    const float k = static_cast<float>(tickPhase + i + 1) / static_cast<float>(kTick);
    return last + (next - last) * k;
}

// The rack's run: per tick, one setLabTick then pieces of `piece` samples with the tick's params.
struct RackRun
{
    std::unique_ptr<EffectsRack> rack = std::make_unique<EffectsRack>();
    EffectsLabParams lab;
    HarmonyFrame frame;
    HarmonyAnalysis analysis;
    // A sixteenth note at 150 BPM. It equals the default of runReference() and has to, because the
    // delay's echo length is derived from it on both sides.
    double stepSeconds = 0.1;

    RackRun() { rack->prepare(kRate, 512); }

    Stereo run(const Stereo& in, const std::function<EffectsParams(int tick)>& paramsOfTick, int piece,
               const Stereo* sends = nullptr)
    {
        // The rack works in place, so it gets a copy and the input stays whole for the reference.
        Stereo out = in;
        // Rounds down: samples after the last whole tick come out as they went in.
        const int ticks = static_cast<int>(in.left.size()) / kTick;
        for (int t = 0; t < ticks; ++t)
        {
            rack->setLabTick(lab, frame, analysis, stepSeconds);
            const EffectsParams p = paramsOfTick(t);
            for (int phase = 0; phase < kTick; phase += piece)
            {
                // The last piece is shortened to end on the tick boundary: pieces of 13 run 13,
                // 13, 6, and pieces of 5 run six times 5 and then 2.
                const int n = std::min(piece, kTick - phase);
                const std::size_t at = static_cast<std::size_t>(t * kTick + phase);
                // phase tells the rack how far into the tick the piece starts. The rack keeps its
                // state after run() returns, so a second run() on the same object carries on from
                // the first.
                rack->processChain(out.left.data() + at, out.right.data() + at, n, p, kBpm, phase, kTick,
                                   sends != nullptr ? sends->left.data() + at : nullptr,
                                   sends != nullptr ? sends->right.data() + at : nullptr);
            }
        }
        return out;
    }
};

// Runs the reference with the tick's params for the crusher and time, and per-sample values and
// delay switch supplied by the caller.
Stereo runReference(ReferenceChain& ref, const Stereo& in,
                    const std::function<EffectsParams(int tick)>& paramsOfTick, const Values& valuesAt,
                    const std::function<bool(int sample)>& delayOnAt, double stepSeconds = 0.1,
                    const Stereo* sends = nullptr)
{
    // valuesAt and delayOnAt supply what the rack has to work out by itself: the glided controls
    // and the sample at which the delay stops.
    Stereo out = in;
    const int ticks = static_cast<int>(in.left.size()) / kTick;
    for (int t = 0; t < ticks; ++t)
    {
        ref.labTick(stepSeconds);
        const EffectsParams p = paramsOfTick(t);
        // The crusher and the delay time take the tick's values whole, before its first sample;
        // they are not read from valuesAt.
        ref.bitCrusher.setTick(bitCrusherSettings(p, ref.lab), ref.analysis);
        ref.delay.setTimeTarget(p.delayTime, kBpm, p.restoreRevision);
        for (int i = 0; i < kTick; ++i)
        {
            const int n = t * kTick + i;
            const auto at = static_cast<std::size_t>(n);
            // The factor is applied to the sends outside ReverbFx, so the rack has to arrive at
            // the same product to the last bit. Without send buffers the sends are zero.
            const float sendL = sends != nullptr ? sends->left[at] * 0.6451866f : 0.0f;
            const float sendR = sends != nullptr ? sends->right[at] * 0.6451866f : 0.0f;
            ref.sample(out.left[at], out.right[at], valuesAt(n), delayOnAt(n), sendL, sendR);
        }
    }
    return out;
}

// The test input with its level switching between quiet and loud every eight ticks, so that the
// compressor's attack and release both act.
Stereo pulsingInput(int count)
{
    Stereo s = testInput(count);
    for (int i = 0; i < count; ++i)
    {
        // A block is 256 samples, about 5.3 ms. Samples 0 to 255 are quiet and 256 to 511 loud, a
        // step of 20 dB.
        const float gain = (i / (8 * kTick)) % 2 == 0 ? 0.1f : 1.0f;
        s.left[static_cast<std::size_t>(i)] *= gain;
        s.right[static_cast<std::size_t>(i)] *= gain;
    }
    return s;
}

bool identical(const Stereo& a, const Stereo& b)
{
    // Compares values and not bits, so 0.0 equals -0.0, while a NaN in either signal makes the
    // result false because it does not equal itself.
    return a.left == b.left && a.right == b.right;
}

TEST(EffectsLabParams, ConstructsTheFortyFiveValuesInOrder)
{
    const EffectsLabParams lab;
    const std::vector<float> actual = {
        lab.master,
        lab.harmonyHoldSeconds,
        lab.harmonyHarmonics,
        lab.satSympathize,
        lab.satValues[0],
        lab.satValues[1],
        lab.satValues[2],
        lab.satValues[3],
        lab.satValues[4],
        lab.satValues[5],
        lab.delaySympathize,
        lab.delayEchoMix,
        lab.delayBandQ,
        lab.delayGenerationFocus,
        lab.delayNotchDepthDb,
        lab.delayEchoSteps,
        lab.delayDuckDb,
        lab.delayLiftDb,
        lab.reverbSympathize,
        lab.reverbValues[0],
        lab.reverbValues[1],
        lab.reverbValues[2],
        lab.reverbValues[3],
        lab.reverbValues[4],
        lab.reverbValues[5],
        lab.crushFocus,
        lab.crushLock,
        lab.crushDepth,
        lab.crushGainDb,
        lab.splinterOn,
        lab.splinterGrain,
        lab.splinterSpread,
        lab.splinterMix,
        lab.splinterTuned,
        lab.splinterSnap,
        lab.splinterClusters,
        lab.splinterGainDb,
        lab.imprintOn,
        lab.imprintDepth,
        lab.imprintMemory,
        lab.imprintMix,
        lab.imprintTuned,
        lab.imprintChordFocus,
        lab.imprintRecall,
        lab.imprintGainDb,
    };
    // Fifteen values to a row, and the rows break inside a stage: the first ends with
    // delayNotchDepthDb at 4 and the second with splinterOn at 0. A new field shifts all the
    // values after it.
    const std::vector<float> expected = {
        1,    2,    8,    0, 4,    3,    12,   6,     10,   3.1f, 0,    0.75f, 5,    0.8f, 4,
        1,    3,    0.4f, 0, 0.8f, 0.3f, 0.7f, 0.65f, 1,    2.4f, 0,    1,     0.8f, 0,    0,
        0.5f, 0.3f, 0.5f, 0, 0.5f, 0.5f, 0,    0,     0.5f, 0.5f, 0.5f, 0,     0.5f, 0.5f, 0};
    EXPECT_EQ(actual, expected);
    // A bool, so it stands outside the list of 45 floats.
    EXPECT_FALSE(lab.forceSympathize);
}

TEST(EffectsLabParams, ResolvesEverySwitchThroughMasterAndForce)
{
    struct Case
    {
        const char* name;
        float master;
        bool force;
        float stageSwitch; // every sympathize and tuned switch
        float onSwitch;    // splinterOn and imprintOn
        bool tuned;
        bool on;
    };
    // A sympathize or tuned switch takes effect when master is at least 0.5 and either force is
    // set or the switch itself is at least 0.5. splinterOn and imprintOn answer to neither master
    // nor force: in the last case master is 0, and 0.5 on their own switch still turns them on.
    const Case cases[] = {
        {"defaults", 1.0f, false, 0.0f, 0.0f, false, false},
        {"forced", 1.0f, true, 0.0f, 0.0f, true, false},
        {"own switch at 0.5", 1.0f, false, 0.5f, 0.0f, true, false},
        {"own switch just below", 1.0f, false, 0.49f, 0.0f, false, false},
        {"master off beats force", 0.49f, true, 1.0f, 1.0f, false, true},
        {"lab effects on", 0.0f, false, 0.0f, 0.5f, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EffectsLabParams lab;
        lab.master = c.master;
        lab.forceSympathize = c.force;
        lab.satSympathize = lab.delaySympathize = lab.reverbSympathize = lab.crushFocus = c.stageSwitch;
        lab.splinterTuned = lab.imprintTuned = c.stageSwitch;
        lab.splinterOn = lab.imprintOn = c.onSwitch;
        // Default parameters are enough here, since the focus flag of the crusher is resolved from
        // the lab values.
        EffectsParams params;
        EXPECT_EQ(saturationSympathySettings(lab).enabled, c.tuned);
        EXPECT_EQ(delaySympathySettings(lab, 0.1).enabled, c.tuned);
        EXPECT_EQ(reverbSympathySettings(lab).enabled, c.tuned);
        EXPECT_EQ(bitCrusherSettings(params, lab).focus, c.tuned);
        EXPECT_EQ(splinterSettings(lab).tuned, c.tuned);
        EXPECT_EQ(spectralImprintSettings(lab).tuned, c.tuned);
        EXPECT_EQ(splinterSettings(lab).on, c.on);
        EXPECT_EQ(spectralImprintSettings(lab).on, c.on);
    }
}

TEST(EffectsLabParams, CarriesTheValuesIntoTheStageSettings)
{
    EffectsLabParams lab;
    // Six different numbers, so two values that changed places would be caught.
    lab.satValues = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    lab.reverbValues = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    lab.delayEchoSteps = 2.0f;
    const SaturationSympathySettings sat = saturationSympathySettings(lab);
    EXPECT_EQ(sat.noteGain, 1.0f);
    EXPECT_EQ(sat.noteQ, 2.0f);
    EXPECT_EQ(sat.combinationDepth, 3.0f);
    EXPECT_EQ(sat.partialGain, 4.0f);
    EXPECT_EQ(sat.partialQ, 5.0f);
    EXPECT_EQ(sat.outputGain, 6.0f);
    const ReverbSympathySettings verb = reverbSympathySettings(lab);
    EXPECT_EQ(verb.tensionDepth, 0.1f);
    EXPECT_EQ(verb.consonanceDepth, 0.2f);
    EXPECT_EQ(verb.diffusionDepth, 0.3f);
    EXPECT_EQ(verb.shelfDepth, 0.4f);
    EXPECT_EQ(verb.characterDepth, 0.5f);
    EXPECT_EQ(verb.makeupDb, 0.6f);

    // One echo lasts the given number of steps, kept within 0.02 .. 6 seconds.
    EXPECT_FLOAT_EQ(delaySympathySettings(lab, 0.125).echoSeconds, 0.25f);
    // Two steps of 0.001 s make 0.002 s, which is raised to 0.02; two steps of 10 s make 20 s,
    // which is cut to 6.
    EXPECT_EQ(delaySympathySettings(lab, 0.001).echoSeconds, 0.02f);
    EXPECT_EQ(delaySympathySettings(lab, 10.0).echoSeconds, 6.0f);

    EffectsParams params = busyParams();
    const BitCrusherSettings crush = bitCrusherSettings(params, lab);
    EXPECT_TRUE(crush.on);
    EXPECT_EQ(crush.bits, params.crushBits);
    EXPECT_EQ(crush.rate, params.crushRate);
    EXPECT_EQ(crush.mix, params.crushMix);
    EXPECT_EQ(crush.lock, lab.crushLock);
    EXPECT_EQ(crush.depth, lab.crushDepth);
    // A mix of 0 is enough to switch the crusher off, although bits and rate keep their values.
    params.crushMix = 0.0f;
    EXPECT_FALSE(bitCrusherSettings(params, lab).on);
}

TEST(EffectsRack, LeavesTheSignalUntouchedWithEveryAmountAtZero)
{
    RackRun run;
    const Stereo in = testInput(kTick * 200);
    const Stereo out = run.run(
        in, [](int) { return EffectsParams{}; }, kTick);
    // Exact equality means that no stage may pass the signal through arithmetic that rounds, not
    // even at a gain very close to 1.
    EXPECT_TRUE(identical(in, out));
}

TEST(EffectsRack, RunsTheStagesInChainOrder)
{
    const Stereo in = testInput(kTick * 600);
    const Stereo sends = testInput(kTick * 600, 0.2f);
    RackRun run;
    run.frame = test::chordFrame({57, 60, 64}, 1);
    run.analysis = test::analysisOf(run.frame);
    run.lab.forceSympathize = true;
    const auto params = [](int) { return busyParams(); };
    const Stereo out = run.run(in, params, kTick, &sends);

    // One pass must match and the other must not. Without the swapped pass, settings that left the
    // crusher or the compressor without effect would go unnoticed.
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "crusher and compressor swapped" : "documented order");
        ReferenceChain ref;
        ref.swapCrusherAndCompressor = swap;
        ref.frame = run.frame;
        ref.analysis = run.analysis;
        ref.lab = run.lab;
        const Stereo expected = runReference(
            ref, in, params, [](int) { return busyParams(); }, [](int) { return true; }, 0.1, &sends);
        EXPECT_EQ(identical(out, expected), !swap);
    }
    // Two equal signals may still both hold infinities or subnormals, which the comparison lets
    // through.
    test::StateAudit audit;
    audit.addSamples("left", out.left);
    audit.addSamples("right", out.right);
    EXPECT_EQ(audit.problems, "");
}

TEST(EffectsRack, EveryStageOnWithGlidesAndSendsMatchesTheSampleBySampleChain)
{
    // The rack runs each stage over a piece before the next; every stage on (the two lab stages
    // too), all ten gliding controls moving from tick to tick, the sends into the reverb, and
    // pieces that cut ticks unevenly must give what passing each sample through the whole chain
    // gives.
    const Stereo in = pulsingInput(kTick * 300);
    const Stereo sends = testInput(kTick * 300, 0.2f);
    // Depends on t alone, so that values() can also ask for the tick before. Control number k,
    // counted from 0, is 3k ticks ahead in a cycle of nine, with four ticks at from and five at
    // to: compAttack first rises at tick 4, compReduction already at tick 1. So the controls do
    // not all move in the same tick.
    const auto ofTick = [](int t)
    {
        EffectsParams p = busyParams();
        int k = 0;
        for (const RampedField& f : kRampedFields)
            p.*f.field = ((t + 3 * k++) % 9 < 4) ? f.from : f.to;
        return p;
    };
    const auto values = [&ofTick](int n)
    {
        const int t = n / kTick;
        EffectsParams v = ofTick(t);
        // The first tick has nothing to glide from and takes its values at once. Later ticks glide
        // from the previous tick's value, which the rack has to remember by itself.
        if (t > 0)
            for (const RampedField& f : kRampedFields)
                v.*f.field = ramped(ofTick(t - 1).*f.field, v.*f.field, 0, n % kTick);
        return v;
    };
    for (int piece : {kTick, 13, 5})
    {
        SCOPED_TRACE(piece);
        RackRun run;
        run.frame = test::chordFrame({57, 60, 64}, 1);
        run.analysis = test::analysisOf(run.frame);
        run.lab.forceSympathize = true;
        run.lab.splinterOn = 1.0f;
        run.lab.imprintOn = 1.0f;
        const Stereo out = run.run(in, ofTick, piece, &sends);
        // Both lab stages must really be running, or the match below would say nothing about them.
        ASSERT_TRUE(run.rack->labRack.splinter.active);
        ASSERT_TRUE(run.rack->labRack.imprint.active);

        ReferenceChain ref;
        ref.frame = run.frame;
        ref.analysis = run.analysis;
        ref.lab = run.lab;
        const Stereo expected = runReference(ref, in, ofTick, values, [](int) { return true; }, 0.1, &sends);
        EXPECT_TRUE(identical(out, expected));
    }
}

TEST(EffectsRack, FeedsTheSendsIntoTheReverb)
{
    const Stereo in = testInput(kTick * 300);
    const Stereo sends = testInput(kTick * 300, 0.3f);
    EffectsParams p;
    p.reverbMix = 0.5f;
    const auto params = [&](int) { return p; };

    RackRun withSends;
    RackRun withoutSends;
    RackRun nullSends;
    // Separates a buffer full of zeros from a null pointer: the rack must treat both alike. The
    // comparison with real sends shows that they are heard at all.
    const Stereo zero{std::vector<float>(in.left.size()), std::vector<float>(in.left.size())};
    const Stereo a = withSends.run(in, params, kTick, &sends);
    const Stereo b = withoutSends.run(in, params, kTick, &zero);
    const Stereo c = nullSends.run(in, params, kTick, nullptr);
    EXPECT_FALSE(identical(a, b));
    EXPECT_TRUE(identical(b, c)); // null buffers are zero sends

    ReferenceChain ref;
    const Stereo expected = runReference(
        ref, in, params, [&](int) { return p; }, [](int) { return true; }, 0.1, &sends);
    EXPECT_TRUE(identical(a, expected));
}

// Tick 0 and 1 hold `before`, tick 2 onwards `after`, as the engine would send them.
struct StepScenario
{
    EffectsParams before = busyParams();
    EffectsParams after = busyParams();
    // Ticks 0 to 199 use `before` and ticks from 200 on use `after`. By then the stages have 6400
    // samples of history, so a change acts on a rack in full swing.
    int changeTick = 200;

    EffectsParams ofTick(int t) const { return t < changeTick ? before : after; }
};

TEST(EffectsRack, GlidesEachOfTheTenControlsAcrossTheTick)
{
    const Stereo in = pulsingInput(kTick * 260);
    for (const RampedField& f : kRampedFields)
    {
        SCOPED_TRACE(f.name);
        StepScenario s;
        // The room is the family that follows the space control.
        s.before.reverbFamily = ReverbFamily::room;
        s.after.reverbFamily = ReverbFamily::room;
        s.before.*f.field = f.from;
        s.after.*f.field = f.to;
        const auto ofTick = [&](int t) { return s.ofTick(t); };

        RackRun run;
        const Stereo out = run.run(in, ofTick, kTick);

        const int changeStart = s.changeTick * kTick;
        const auto glided = [&](int n)
        {
            EffectsParams v = s.ofTick(n / kTick);
            // Just the 32 samples of tick 200, n = 6400 to 6431, are ramped. From 6432 on ofTick()
            // already gives the new value and the control stands still.
            if (n >= changeStart && n < changeStart + kTick)
                v.*f.field = ramped(f.from, f.to, 0, n - changeStart);
            return v;
        };
        ReferenceChain ref;
        EXPECT_TRUE(identical(out, runReference(ref, in, ofTick, glided, [](int) { return true; })));

        // A jump instead of the glide gives another sound, so the comparison above can fail.
        ReferenceChain jump;
        // Switches at the first sample of tick 200, the moment at which the rack starts its glide.
        const auto jumped = [&](int n) { return s.ofTick(n / kTick); };
        EXPECT_FALSE(identical(out, runReference(jump, in, ofTick, jumped, [](int) { return true; })));
    }
}

TEST(EffectsRack, ChangesTheOtherControlsWithoutAGlide)
{
    struct Case
    {
        const char* name;
        std::function<void(EffectsParams&)> change;
    };
    const Case cases[] = {
        {"compRelease", [](EffectsParams& p) { p.compRelease = 0.9f; }},
        {"crushBits", [](EffectsParams& p) { p.crushBits = 0.9f; }},
        {"crushRate", [](EffectsParams& p) { p.crushRate = 0.1f; }},
        {"crushMix", [](EffectsParams& p) { p.crushMix = 0.9f; }},
        {"delayTime", [](EffectsParams& p) { p.delayTime = 0.25f; }},
        {"reverbFamily", [](EffectsParams& p) { p.reverbFamily = ReverbFamily::spring; }},
    };
    const Stereo in = pulsingInput(kTick * 260);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StepScenario s;
        c.change(s.after);
        const auto ofTick = [&](int t) { return s.ofTick(t); };
        RackRun run;
        const Stereo out = run.run(in, ofTick, kTick);
        ReferenceChain ref;
        // The reference switches to the new value at the first sample of tick 200, so a glide in
        // the rack would break the match.
        const Stereo expected = runReference(
            ref, in, ofTick, [&](int n) { return s.ofTick(n / kTick); }, [](int) { return true; });
        EXPECT_TRUE(identical(out, expected));
        // The same input with no change at all. Without this run, a control that does nothing
        // would pass the test as well.
        ReferenceChain unchanged;
        const Stereo before = runReference(
            unchanged, in, [&](int) { return s.before; }, [&](int) { return s.before; },
            [](int) { return true; });
        EXPECT_FALSE(identical(out, before)); // the change is audible
    }
}

TEST(EffectsRack, ChunkedPiecesMatchWholeTicks)
{
    const Stereo in = testInput(kTick * 400);
    const auto ofTick = [](int t)
    {
        // The cycles of 7, 5, 50 and 60 ticks drift against each other, so over the 400 ticks the
        // changes meet in different combinations.
        EffectsParams p = busyParams();
        // Something moves every few ticks.
        p.compReduction = 0.3f + 0.05f * static_cast<float>(t % 7);
        p.reverbMix = 0.2f + 0.02f * static_cast<float>(t % 5);
        p.crushMix = (t / 50) % 2 == 0 ? 0.5f : 0.0f;
        p.delayOn = (t / 60) % 2 == 0;
        // The mix goes to 0 together with the switch, so the delay has to fade out across the
        // tick, and must do so alike however the tick is cut.
        if (!p.delayOn)
            p.delayMix = 0.0f;
        return p;
    };
    RackRun whole;
    const Stereo reference = whole.run(in, ofTick, kTick);
    // Pieces of 1 make each sample a call of its own. 13 does not divide 32 and leaves a rest of
    // 6, which tests the ramp's phase away from the even divisions.
    for (int piece : {1, 8, 13, 16})
    {
        SCOPED_TRACE(piece);
        // A fresh rack for each piece size, so that it starts from the same state as the
        // whole-tick run.
        RackRun chunked;
        EXPECT_TRUE(identical(reference, chunked.run(in, ofTick, piece)));
    }
}

TEST(EffectsRack, AChangeInsideATickRampsFromTheStoredValues)
{
    // Tick 0 sets A. In tick 1 the first piece (0..7) still has A, the second (8..15) B and the last
    // (16..31) C: both changed pieces ramp from A with k continuing from their phase, and only the last
    // stores C, so tick 2 (C again) runs steady.
    EffectsParams a = busyParams();
    EffectsParams b = a;
    b.compReduction = 0.2f;
    b.reverbMix = 0.6f;
    EffectsParams c = a;
    c.compReduction = 0.9f;
    c.reverbMix = 0.1f;

    const Stereo in = testInput(kTick * 3);
    EffectsRack rack;
    rack.prepare(kRate, 512);
    Stereo out = in;
    const EffectsLabParams lab;
    const HarmonyFrame frame;
    const HarmonyAnalysis analysis;
    const auto piece = [&](int at, int phase, int n, const EffectsParams& p)
    {
        rack.processChain(out.left.data() + at, out.right.data() + at, n, p, kBpm, phase, kTick, nullptr,
                          nullptr);
    };
    rack.setLabTick(lab, frame, analysis, 0.1);
    piece(0, 0, 32, a);
    rack.setLabTick(lab, frame, analysis, 0.1);
    piece(32, 0, 8, a);
    piece(40, 8, 8, b);
    // This piece ended at sample 16 of 32, so the tick is not finished and the stored values are
    // still those of A.
    EXPECT_EQ(rack.lastParams.compReduction, a.compReduction);
    piece(48, 16, 16, c);
    // Phase 16 plus 16 samples reaches the end of the tick, and now C is stored.
    EXPECT_EQ(rack.lastParams.compReduction, c.compReduction);
    rack.setLabTick(lab, frame, analysis, 0.1);
    piece(64, 0, 32, c);

    const auto values = [&](int n)
    {
        if (n < 40)
            return a;
        if (n >= 64)
            return c;
        const EffectsParams& to = n < 48 ? b : c;
        EffectsParams v = to;
        const int phase = n - 32;
        // The phase stands in for the sample number, with i at 0. At n = 40 k is 9/32, so the
        // reduction is 0.7 - 0.5 x 9/32 = 0.559. At n = 48 k is 17/32 and the ramp starts from A
        // again: 0.7 + 0.2 x 17/32 = 0.806.
        v.compReduction = ramped(a.compReduction, to.compReduction, phase, 0);
        v.reverbMix = ramped(a.reverbMix, to.reverbMix, phase, 0);
        return v;
    };
    ReferenceChain ref;
    // a, b and c agree in the crusher controls and the delay time, which the reference takes once
    // per tick, so tick 1 can pass a although its later pieces use b and c.
    const Stereo expected = runReference(
        ref, in, [&](int t) { return t == 0 ? a : (t == 1 ? a : c); }, values, [](int) { return true; });
    EXPECT_TRUE(identical(out, expected));
}

TEST(EffectsRack, ADelaySwitchedOffRunsUntilItsMixHasFaded)
{
    StepScenario s;
    s.after.delayOn = false;
    s.after.delayMix = 0.0f; // the engine sends a switched-off delay with its mix at 0
    const auto ofTick = [&](int t) { return s.ofTick(t); };
    const Stereo in = testInput(kTick * 230);
    RackRun run;
    const Stereo out = run.run(in, ofTick, kTick);

    const int changeStart = s.changeTick * kTick;
    const auto values = [&](int n)
    {
        EffectsParams v = s.ofTick(n / kTick);
        if (n >= changeStart && n < changeStart + kTick)
            v.delayMix = ramped(s.before.delayMix, 0.0f, 0, n - changeStart);
        return v;
    };
    // Running while the glided mix is above 0: every sample of the tick but its last, then frozen.
    ReferenceChain ref;
    // The last sample of the tick has k = 32/32 and so a mix of 0. The delay runs up to n = 6430,
    // where the mix is still 0.4 / 32 = 0.0125, and is off from 6431.
    const Stereo expected =
        runReference(ref, in, ofTick, values, [&](int n) { return n < changeStart + kTick - 1; });
    EXPECT_TRUE(identical(out, expected));

    // A delay that stops at the start of the tick must sound different, which shows that the
    // fade-out can be heard.
    ReferenceChain cut;
    EXPECT_FALSE(
        identical(out, runReference(cut, in, ofTick, values, [&](int n) { return n < changeStart; })));
}

TEST(EffectsRack, ACompressorSwitchedOffSleepsAndSoundsAsOneThatKeptTracking)
{
    // On, then switched off (the engine sends its reduction at 0), then switched on again, which
    // clears it as the engine does. A rack whose compressor keeps tracking its levels while off
    // must give the same output bit for bit: the tracking is thrown away at the switch.
    constexpr int kOffFrom = 40;
    constexpr int kOnAgainFrom = 80;
    constexpr int kTicks = 120;
    EffectsParams quiet; // every other stage off
    quiet.compAttack = 0.2f;
    quiet.compRelease = 0.3f;
    quiet.delayOn = false;
    struct Case
    {
        const char* name;
        EffectsParams params;
    };
    // The second case leaves the compressor as the one working stage, where the rack may take
    // another path than with every stage on.
    const Case cases[] = {{"every stage on", busyParams()}, {"the compressor alone", quiet}};
    const Stereo in = pulsingInput(kTick * kTicks);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both runs send a reduction of 0 while the compressor is off and differ in compOn alone:
        // one rack may stop tracking, the other has to go on.
        const auto run = [&](bool sleeps, std::vector<float>* envelopes)
        {
            RackRun r;
            Stereo out = in;
            for (int t = 0; t < kTicks; ++t)
            {
                EffectsParams p = c.params;
                p.compReduction = 0.7f;
                if (t >= kOffFrom && t < kOnAgainFrom)
                {
                    p.compReduction = 0.0f;
                    p.compOn = !sleeps;
                }
                // Both runs clear the compressor before the audio of tick 80. Without this the
                // sleeper would go on from an old envelope and the other from a current one, and
                // their outputs would part.
                if (t == kOnAgainFrom)
                    r.rack->resetSlot(0);
                r.rack->setLabTick(r.lab, r.frame, r.analysis, r.stepSeconds);
                const auto at = static_cast<std::size_t>(t * kTick);
                r.rack->processChain(out.left.data() + at, out.right.data() + at, kTick, p, kBpm, 0, kTick,
                                     nullptr, nullptr);
                // The envelope as it stands after the tick, so the index is the tick number.
                if (envelopes != nullptr)
                    envelopes->push_back(r.rack->compressor.envelope);
            }
            return out;
        };
        std::vector<float> envelopes;
        const Stereo slept = run(true, &envelopes);
        EXPECT_TRUE(identical(slept, run(false, nullptr)));
        // Asleep from the tick after the one that glides the reduction to 0 until switched on.
        EXPECT_NE(envelopes[kOffFrom], envelopes[kOffFrom - 1]);
        // The input changes its level every eight ticks, so an envelope that is the same after
        // ticks 40 and 79 has stood still and not merely settled.
        EXPECT_EQ(envelopes[kOnAgainFrom - 1], envelopes[kOffFrom]);
    }
}

TEST(EffectsRack, SaturationIsFullyWetFromEightyFivePercent)
{
    // 0.85 and 1.0 differ only in drive; a wet share below 1 at 0.85 would leave dry signal in.
    EffectsParams full;
    full.satAmount = 0.85f;
    const Stereo in = testInput(kTick * 100);
    ReferenceChain ref;
    const Stereo expected = runReference(
        ref, in, [&](int) { return full; }, [&](int) { return full; }, [](int) { return true; });
    RackRun run;
    EXPECT_TRUE(identical(run.run(
                              in, [&](int) { return full; }, kTick),
                          expected));

    // The same stage called by hand with a wet share of 1. The 0.5 for tight and harmonics must
    // equal the defaults that `full` left in place; if those defaults change, these numbers have
    // to follow.
    SaturationFx manual;
    manual.prepare(kRate);
    Stereo wet = in;
    for (std::size_t i = 0; i < in.left.size(); ++i)
        manual.processDriveMix(wet.left[i], wet.right[i], 0.5f, 0.5f, 0.85f, 1.0f);
    EXPECT_TRUE(identical(expected, wet));
}

TEST(EffectsRack, ResetSlotClearsOnlyItsOwnEffect)
{
    // Drive every stage, then reset one slot and see which stages lost their running state.
    const Stereo in = testInput(kTick * 300);
    // Holds at least one sign of running state for each of the five slots, so that a reset
    // reaching the wrong stage shows up.
    struct Fingerprint
    {
        float compressorEnvelope;
        bool saturationRunning;
        bool crusherActive;
        bool delayIdle;
        int delayWritten;
        bool reverbIdle;
    };
    const auto fingerprint = [](const EffectsRack& r)
    {
        return Fingerprint{r.compressor.envelope, r.saturation.running, r.bitCrusher.active,
                           r.delay.idle,          r.delay.writtenCount, r.reverb.idle};
    };
    // Slots 0 to 4 are the compressor, saturation, crusher, delay and reverb. -1 and 5 lie outside
    // the range and must clear none of them.
    for (int slot = -1; slot <= 5; ++slot)
    {
        SCOPED_TRACE(slot);
        RackRun run;
        run.run(
            in, [](int) { return busyParams(); }, kTick);
        const Fingerprint before = fingerprint(*run.rack);
        // The signs must first show a running stage, or the checks after the reset could pass
        // without the reset doing anything.
        ASSERT_GT(before.compressorEnvelope, 0.0f);
        ASSERT_TRUE(before.saturationRunning);
        ASSERT_TRUE(before.crusherActive);
        ASSERT_FALSE(before.delayIdle);
        ASSERT_GT(before.delayWritten, 0);
        ASSERT_FALSE(before.reverbIdle);

        run.rack->resetSlot(slot);
        const Fingerprint after = fingerprint(*run.rack);
        // Comparing with slot == 0 tests both directions: the stage must be cleared by its own
        // slot and left alone by the others. The four checks below work the same way.
        EXPECT_EQ(after.compressorEnvelope == 0.0f, slot == 0);
        EXPECT_EQ(!after.saturationRunning, slot == 1);
        EXPECT_EQ(!after.crusherActive, slot == 2);
        EXPECT_EQ(after.delayWritten == 0, slot == 3);
        EXPECT_EQ(after.reverbIdle, slot == 4);
        if (slot == 0)
        {
            // -1 lies outside the attack values used in these tests, so it cannot be mistaken for
            // one left over from the run.
            EXPECT_EQ(run.rack->compressor.lastAttack, -1.0f);
        }
        if (slot == 2)
        {
            // Current value and target are both 0, so the fade rests there and does not glide down
            // after the reset.
            EXPECT_EQ(run.rack->bitCrusher.onFade.current, 0.0f);
            EXPECT_EQ(run.rack->bitCrusher.onFade.target, 0.0f);
        }
    }
}

TEST(EffectsRack, AllocatesNothingWhileRunning)
{
    RackRun run;
    run.lab.forceSympathize = true;
    run.lab.splinterOn = 1.0f;
    run.lab.imprintOn = 1.0f;
    run.frame = test::chordFrame({57, 60, 64, 67}, 1, 1);
    run.analysis = test::analysisOf(run.frame);
    const Stereo in = testInput(kTick * 200);
    const Stereo sends = testInput(kTick * 200, 0.2f);
    // Warm up outside the scope, then count a run in which the controls move and the family changes.
    run.run(
        in, [](int) { return busyParams(); }, kTick, &sends);
    // Copied before the scope opens, because the copy allocates. The loop calls the rack directly
    // for the same reason: RackRun::run() copies its input.
    Stereo buffer = in;
    test::AllocationScope scope;
    for (int t = 0; t < 200; ++t)
    {
        EffectsParams p = busyParams();
        // The mix moves by 0.002 from tick to tick, so the gliding path is counted too. The change
        // of family at tick 100 falls inside the scope as well.
        p.reverbMix = 0.1f + 0.002f * static_cast<float>(t);
        p.reverbFamily = t < 100 ? ReverbFamily::plate : ReverbFamily::room;
        run.rack->setLabTick(run.lab, run.frame, run.analysis, 0.1);
        const auto at = static_cast<std::size_t>(t * kTick);
        run.rack->processChain(buffer.left.data() + at, buffer.right.data() + at, 16, p, kBpm, 0, kTick,
                               sends.left.data() + at, sends.right.data() + at);
        run.rack->processChain(buffer.left.data() + at + 16, buffer.right.data() + at + 16, 16, p, kBpm, 16,
                               kTick, sends.left.data() + at + 16, sends.right.data() + at + 16);
    }
    EXPECT_EQ(scope.count(), 0);
    // A count of zero would mean little if the lab stages had been asleep.
    EXPECT_TRUE(run.rack->labRack.splinter.active);
    EXPECT_TRUE(run.rack->labRack.imprint.active);
}

TEST(EffectsRack, HandsTheLabSettingsToTheChordTunedStages)
{
    RackRun run;
    run.frame = test::chordFrame({57, 60, 64}, 1, 1);
    run.analysis = test::analysisOf(run.frame);
    const Stereo in = testInput(kTick * 100);
    const auto ofTick = [](int) { return busyParams(); };

    // The chord is already there in this run, but with the lab switches at their defaults no stage
    // may tune itself to it.
    run.run(in, ofTick, kTick);
    EXPECT_FALSE(run.rack->saturation.sympathize.isActive());
    EXPECT_FALSE(run.rack->delay.sympathize.isActive());
    EXPECT_FALSE(run.rack->reverb.sympathize.isAudible());
    EXPECT_FALSE(run.rack->bitCrusher.focusActive);
    EXPECT_FALSE(run.rack->labRack.splinter.active);

    run.lab.forceSympathize = true;
    // The same rack goes on from where it was; the force flag is all that has changed.
    run.run(in, ofTick, kTick);
    EXPECT_TRUE(run.rack->saturation.sympathize.isActive());
    EXPECT_TRUE(run.rack->delay.sympathize.isActive());
    EXPECT_TRUE(run.rack->reverb.sympathize.isAudible());
    EXPECT_TRUE(run.rack->bitCrusher.focusActive);
    EXPECT_FALSE(run.rack->labRack.splinter.active); // the lab effects keep their own switches
    EXPECT_FALSE(run.rack->labRack.imprint.active);
    // The rack keeps the frame and the analysis it was last given.
    EXPECT_EQ(run.rack->harmonyFrame.changeCount, 1);
    EXPECT_TRUE(run.rack->harmonyAnalysis.valid);
}

} // namespace

TEST(EffectsRack, EachStageAloneMatchesTheChainStepByStepIncludingWhileMixedOut)
{
    // With one stage on and the others off the rack may run the compressor alone only where the
    // others would do nothing: a delay on at mix 0 still fills its lines, and a reverb mixed in
    // later starts from what it heard.
    struct Case
    {
        const char* name;
        std::function<void(EffectsParams&, int tick)> set;
        std::function<void(EffectsLabParams&)> setLab;
    };
    const auto none = [](EffectsLabParams&) {};
    const Case cases[] = {
        {"everything off", [](EffectsParams&, int) {}, none},
        {"delay on, mixed in late",
         [](EffectsParams& p, int t)
         {
             p.delayOn = true;
             // The delay is on but mixed out for 100 ticks, so its lines take in 3200 samples that
             // can be heard once the mix comes up. A rack that skipped the delay at mix 0 would
             // lose them.
             p.delayMix = t < 100 ? 0.0f : 0.5f;
         },
         none},
        {"reverb mixed in late", [](EffectsParams& p, int t) { p.reverbMix = t < 100 ? 0.0f : 0.4f; }, none},
        {"crusher", [](EffectsParams& p, int) { p.crushMix = 0.5f; }, none},
        {"saturation", [](EffectsParams& p, int) { p.satAmount = 0.5f; }, none},
        {"splinter", [](EffectsParams&, int) {}, [](EffectsLabParams& l) { l.splinterOn = 1.0f; }},
        {"imprint", [](EffectsParams&, int) {}, [](EffectsLabParams& l) { l.imprintOn = 1.0f; }},
    };
    const Stereo in = testInput(kTick * 300);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto params = [&c](int tick)
        {
            EffectsParams p;
            // The compressor works in each case, so that what a case adds is the one difference
            // from the compressor running alone.
            p.compReduction = 0.5f;
            p.delayTime = 0.0f;
            p.delayOn = false;
            c.set(p, tick);
            return p;
        };
        RackRun run;
        c.setLab(run.lab);
        const Stereo out = run.run(in, params, kTick);
        ReferenceChain ref;
        // The reference needs the same lab values, or its splinter and imprint would stay off in
        // the last two cases.
        ref.lab = run.lab;
        // The mixes glide across the tick after a change, as in the rack.
        const auto values = [&params](int n)
        {
            const int tick = n / kTick;
            EffectsParams v = params(tick);
            // The two mixes are the gliding controls that change between ticks in these cases, so
            // the others need no ramp. The step at tick 100 is spread over samples 3200 to 3231.
            if (tick > 0)
            {
                const EffectsParams last = params(tick - 1);
                v.delayMix = ramped(last.delayMix, v.delayMix, 0, n % kTick);
                v.reverbMix = ramped(last.reverbMix, v.reverbMix, 0, n % kTick);
            }
            return v;
        };
        const Stereo expected =
            runReference(ref, in, params, values, [&params](int n) { return params(n / kTick).delayOn; });
        EXPECT_TRUE(identical(out, expected));
    }
}

} // namespace zavrin

namespace zavrin
{
namespace
{

TEST(EffectsRack, SilenceHandedToTheStagesInPiecesSoundsAsTheSampleBySampleChain)
{
    // Music, a silence long enough for every stage to come to rest, then music again; the glides
    // at the start of the silence and the ramped ticks inside it go sample by sample. The rack
    // that hands silent pieces to the stages must match the one that does not.
    struct Case
    {
        const char* name;
        std::function<void(EffectsParams&, int tick)> set;
        bool imprint; // and splinter
        int piece;
    };
    const Case cases[] = {
        {"compressor alone", [](EffectsParams&, int) {}, false, 32},
        {"crusher, compressor and imprint", [](EffectsParams& p, int) { p.crushMix = 0.5f; }, true, 13},
        {"crusher glides and a tempo change in the silence",
         [](EffectsParams& p, int t)
         {
             // For three ticks in every 900 the crusher mix drops to 0.4, and for two in every 700
             // the reduction drops to 0.3, so that stages which have come to rest are disturbed
             // again and again during the silence.
             p.crushMix = t % 900 < 3 ? 0.4f : 0.5f;
             p.compReduction = t % 700 < 2 ? 0.3f : 0.5f;
             p.compRelease = t > 5000 ? 0.2f : 0.5f;
         },
         true, 32},
        {"every stage on", [](EffectsParams& p, int) { p = busyParams(); }, true, 32},
        {"every stage on, the delay and a room reverb mixed in the silence",
         [](EffectsParams& p, int t)
         {
             p = busyParams();
             p.delayOn = true;
             p.reverbFamily = ReverbFamily::room;
             // The delay mix moves for four ticks in every thousand, and the reverb mix steps up
             // after tick 6000, deep inside the silence.
             p.delayMix = t % 1000 < 4 ? 0.2f : 0.4f;
             p.reverbMix = t > 6000 ? 0.5f : 0.3f;
         },
         true, 9},
    };
    Stereo in = testInput(kTick * 300);
    const Stereo music = in;
    // 8000 ticks are 256000 samples, about 5.3 s. The music fills ticks 0 to 299, the silence 300
    // to 8299 and the repeated music 8300 to 8599. The cases place their changes by these numbers,
    // so a shorter silence could move the ones after ticks 5000 and 6000 out of it.
    in.left.resize(in.left.size() + kTick * 8000, 0.0f);
    in.right.resize(in.right.size() + kTick * 8000, 0.0f);
    in.left.insert(in.left.end(), music.left.begin(), music.left.end());
    in.right.insert(in.right.end(), music.right.begin(), music.right.end());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto params = [&c](int tick)
        {
            EffectsParams p;
            p.compReduction = 0.5f;
            p.delayTime = 0.0f;
            p.delayOn = false;
            // Comes last, so a case can replace one of the values above or, by assigning
            // busyParams(), the whole set.
            c.set(p, tick);
            return p;
        };
        RackRun quick;
        RackRun full;
        // The one setting in which the two racks differ.
        full.rack->skipSilence = false;
        for (RackRun* run : {&quick, &full})
        {
            run->lab.imprintOn = c.imprint ? 1.0f : 0.0f;
            run->lab.splinterOn = c.imprint ? 1.0f : 0.0f;
        }
        const Stereo a = quick.run(in, params, c.piece);
        const Stereo b = full.run(in, params, c.piece);
        // memcmp is stricter than identical(): 0.0 and -0.0 differ here, so a shortcut that
        // changes the sign of a silent sample is caught. The sizes are compared first, which keeps
        // the read within y.
        const auto bitsEqual = [](const std::vector<float>& x, const std::vector<float>& y)
        { return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0; };
        EXPECT_TRUE(bitsEqual(a.left, b.left) && bitsEqual(a.right, b.right));
        // The music after the silence must come through, or two racks stuck at zero would pass.
        EXPECT_NE(a.left.back(), 0.0f);
    }
}

} // namespace
} // namespace zavrin
