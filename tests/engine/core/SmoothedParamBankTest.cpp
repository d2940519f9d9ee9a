/*
 * Checks the bank that glides parameters from their current value to a target over 20 ms. Writers
 * call setTarget() or setImmediate(); the advance calls then pick up a changed target, work out a
 * step per sample and move the current value. prepare() has to come first, because it turns the
 * sample rate into the ramp length. The later tests cover a write that collides with a running
 * glide step, and the bulk advance, which must match the single one even when it skips work at
 * rest.
 */
#include "engine/core/SmoothedParamBank.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace zavrin;

namespace
{

// Its range is 20 to 20000 and writes are clamped to it, so glides between values such as 0 and 1
// use phraseSwing instead.
constexpr ParamID kParam = ParamID::filterCutoff;

// At the default rate the ramp is 960 samples, the number that the step and arrival checks below
// are built on.
std::unique_ptr<SmoothedParamBank> preparedBank(double sampleRate = 48000.0)
{
    auto bank = std::make_unique<SmoothedParamBank>();
    bank->prepare(sampleRate);
    return bank;
}

// Indexes the array directly, so the id must be one from the table.
float stepOf(const SmoothedParamBank& bank, ParamID id)
{
    return bank.step[static_cast<std::size_t>(id)].load();
}

} // namespace

// The zeros are not clamped: tempo also reads 0 here, although its range starts at 30. A fresh
// bank therefore holds no usable values until they are written.
TEST(SmoothedParamBank, StartsEmptyWithARampOfOneSample)
{
    SmoothedParamBank bank;
    EXPECT_EQ(bank.rampSamples, 1.0f);
    for (int i = 0; i < kParamCount; ++i)
    {
        EXPECT_EQ(bank.targetValue(static_cast<ParamID>(i)), 0.0f);
        EXPECT_EQ(bank.currentValue(static_cast<ParamID>(i)), 0.0f);
    }
}

TEST(SmoothedParamBank, RampLastsTwentyMilliseconds)
{
    struct Case
    {
        double sampleRate;
        float rampSamples;
    };
    // 0.02 * 44100 gives 882 samples. At 10 Hz the result would be 0.2 of a sample and is raised
    // to 1, so the division by the ramp length stays sensible. Zero and negative rates fall back
    // to the 960 samples of 48 kHz.
    const Case cases[] = {
        {48000.0, 960.0f}, {44100.0, 882.0f}, {96000.0, 1920.0f}, {10.0, 1.0f}, {0.0, 960.0f}, {-44100.0, 960.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sampleRate);
        SmoothedParamBank bank;
        bank.prepare(c.sampleRate);
        EXPECT_EQ(bank.rampSamples, c.rampSamples);
    }
}

TEST(SmoothedParamBank, GlideEndsExactlyOnTargetAfterTheRamp)
{
    struct Case
    {
        ParamID id; // one whose range holds both values
        float from;
        float to;
    };
    constexpr ParamID kSwing = ParamID::phraseSwing; // -1..1
    const Case cases[] = {{kSwing, 0.0f, 1.0f},      {kSwing, 1.0f, 0.0f},     {kSwing, 0.0f, 0.3f},
                          {kParam, 20.0f, 20000.0f}, {kParam, 9000.0f, 20.0f}, {kSwing, -1.0f, 0.7f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        auto bank = preparedBank();
        bank->setImmediate(c.id, c.from);
        bank->setTarget(c.id, c.to);

        bank->advance(c.id, 1);
        // For the cutoff from 20 to 20000 this is 19980 / 960 = 20.8125 per sample. The step is
        // compared exactly, so the bank has to subtract first and then divide, as here.
        const float perSample = (c.to - c.from) / 960.0f;
        EXPECT_EQ(stepOf(*bank, c.id), perSample);
        EXPECT_FLOAT_EQ(bank->currentValue(c.id), c.from + perSample);

        // 959 samples have now passed, one short of the ramp.
        bank->advance(c.id, 958);
        EXPECT_NE(bank->currentValue(c.id), c.to) << "arrived early";
        bank->advance(c.id, 1);
        // Exact equality, although adding a rounded step 960 times drifts a little. The last
        // sample has to place the value on the target rather than add one more step, and the step
        // must drop to 0 so that later calls leave it there.
        EXPECT_EQ(bank->currentValue(c.id), c.to);
        EXPECT_EQ(stepOf(*bank, c.id), 0.0f);

        bank->advance(c.id, 32);
        EXPECT_EQ(bank->currentValue(c.id), c.to);
    }
}

TEST(SmoothedParamBank, NewTargetMidGlideStartsAFullGlideFromTheValueReached)
{
    constexpr ParamID kSwing = ParamID::phraseSwing; // -1..1
    auto bank = preparedBank();
    bank->setImmediate(kSwing, 0.0f);
    bank->setTarget(kSwing, 1.0f);
    bank->advance(kSwing, 480);
    const float reached = bank->currentValue(kSwing);
    EXPECT_NEAR(reached, 0.5f, 1e-5f);

    bank->setTarget(kSwing, 0.0f);
    bank->advance(kSwing, 1);
    // The new glide takes the full 960 samples again, although 480 of the old one were left. From
    // about 0.5 down to 0 that is roughly -0.00052 per sample; using the remaining 480 would
    // double it.
    EXPECT_EQ(stepOf(*bank, kSwing), -reached / 960.0f);
    bank->advance(kSwing, 958);
    EXPECT_GT(bank->currentValue(kSwing), 0.0f);
    bank->advance(kSwing, 1);
    EXPECT_EQ(bank->currentValue(kSwing), 0.0f);
}

TEST(SmoothedParamBank, ReturningToTheRunningTargetDoesNotRestartTheGlide)
{
    constexpr ParamID kSwing = ParamID::phraseSwing; // -1..1
    auto bank = preparedBank();
    bank->setImmediate(kSwing, 0.0f);
    bank->setTarget(kSwing, 1.0f);
    bank->advance(kSwing, 100);

    // A host gesture that wanders away and back between two ticks is never seen as a change.
    bank->setTarget(kSwing, 0.25f);
    bank->setTarget(kSwing, 1.0f);
    bank->advance(kSwing, 1);
    // A restarted glide would begin near 100 / 960 = 0.104 and have a step of about 0.00093
    // instead of 0.00104. With the original step kept, 100 + 1 + 859 samples complete the ramp.
    EXPECT_EQ(stepOf(*bank, kSwing), 1.0f / 960.0f);
    bank->advance(kSwing, 859);
    EXPECT_EQ(bank->currentValue(kSwing), 1.0f);
}

TEST(SmoothedParamBank, ImmediateValuesDoNotGlide)
{
    auto bank = preparedBank();
    bank->setImmediate(kParam, 0.0f);
    bank->setTarget(kParam, 1.0f);
    bank->advance(kParam, 100);

    bank->setImmediate(kParam, 5000.0f);
    EXPECT_EQ(bank->currentValue(kParam), 5000.0f);
    EXPECT_EQ(stepOf(*bank, kParam), 0.0f);
    // A jump has to move the target as well as the current value, or this advance would begin to
    // glide back to the old target.
    bank->advance(kParam, 32);
    EXPECT_EQ(bank->currentValue(kParam), 5000.0f);
    EXPECT_EQ(bank->targetValue(kParam), 5000.0f);
}

TEST(SmoothedParamBank, IdsBeyondTheTableAreIgnored)
{
    auto bank = preparedBank();
    // The first index past the end, where an unchecked write would land outside the bank's arrays.
    // Reads give 0 instead.
    const auto outside = static_cast<ParamID>(kParamCount);
    bank->setTarget(outside, 3.0f);
    bank->setImmediate(outside, 3.0f);
    bank->advance(outside, 32);
    EXPECT_EQ(bank->targetValue(outside), 0.0f);
    EXPECT_EQ(bank->currentValue(outside), 0.0f);
}

TEST(SmoothedParamBank, AdvancingEveryParameterAllocatesNothing)
{
    auto bank = preparedBank();
    const ParamSchema* rows = paramRegistry();
    for (int i = 0; i < kParamCount; ++i)
        bank->setTarget(static_cast<ParamID>(i), rows[i].maxValue);

    // Opened after the setup, because creating the bank allocates. The count is read before the
    // checks below, which may allocate themselves.
    test::AllocationScope scope;
    bank->advanceAll(32);
    EXPECT_EQ(scope.count(), 0);

    for (int i = 0; i < kParamCount; ++i)
    {
        SCOPED_TRACE(i);
        // From 0, 32 of 960 samples cover a thirtieth of the way, so the cutoff reaches about
        // 666.7. Tempo reaches 10, below its minimum of 30: the range limits what is written, not
        // the values passed on the way.
        const float expected = 32.0f * rows[i].maxValue / 960.0f;
        EXPECT_NEAR(bank->currentValue(static_cast<ParamID>(i)), expected, std::fabs(expected) * 1e-5f);
    }
}

TEST(SmoothedParamBank, ValuesThatAreNotFiniteAreRefusedAndTheLastGoodOneStays)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Infinity is refused like NaN and not clamped to the end of the range, unlike large finite
    // values such as 1e9.
    const float bad[] = {kNaN, kInf, -kInf};
    for (float value : bad)
    {
        SCOPED_TRACE(value);
        auto bank = preparedBank();
        bank->setImmediate(kParam, 5000.0f);
        bank->setTarget(kParam, value);
        // Both ways of writing get the bad value. One NaN let into the current value would stay in
        // each later sum.
        bank->setImmediate(kParam, value);
        bank->advance(kParam, 32);
        EXPECT_EQ(bank->targetValue(kParam), 5000.0f);
        EXPECT_EQ(bank->currentValue(kParam), 5000.0f);

        // A good value later glides as usual.
        bank->setTarget(kParam, 1000.0f);
        bank->advance(kParam, 960);
        EXPECT_EQ(bank->currentValue(kParam), 1000.0f);
    }
}

TEST(SmoothedParamBank, ValuesAreClampedToTheRegistryRange)
{
    struct Case
    {
        ParamID id;
        float written;
        float stored;
    };
    const Case cases[] = {{ParamID::filterCutoff, 1e9f, 20000.0f},  {ParamID::filterCutoff, -5.0f, 20.0f},
                          {ParamID::masterVolume, 3.0f, 1.0f},      {ParamID::globalTempo, 1e30f, 300.0f},
                          {ParamID::globalTempo, -1e30f, 30.0f},    {ParamID::phraseSwing, -2.0f, -1.0f},
                          {ParamID::phraseSwing, 0.25f, 0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.id) << " " << c.written);
        auto bank = preparedBank();
        bank->setTarget(c.id, c.written);
        // Both values are read without an advance in between, so the limit has to be applied at
        // the time of writing.
        EXPECT_EQ(bank->targetValue(c.id), c.stored);
        bank->setImmediate(c.id, c.written);
        EXPECT_EQ(bank->currentValue(c.id), c.stored);
    }
}

// The audio thread's glide step reads a parameter, the host's thread sets it immediately, then the
// glide step publishes what it computed from the old values: the jump must still win at the next
// advance rather than turning into the rest of the old glide.
TEST(SmoothedParamBank, AnImmediateSetRacingAGlideStepStillJumps)
{
    auto bank = preparedBank();
    bank->setImmediate(kParam, 20.0f);
    bank->setTarget(kParam, 20000.0f);
    bank->advance(kParam, 100);
    const auto i = static_cast<std::size_t>(kParam);

    // What the glide step running at the same time had computed...
    const float glideCurrent = bank->current[i].load() + 32.0f * bank->step[i].load();
    // Captured before the jump, as a running glide step would have read it: the old target 20000.
    // The current value it is about to publish is near 2767, from 20 plus 132 steps of 20.8125.
    const float glideLastTarget = bank->lastTarget[i].load();
    const float glideStep = bank->step[i].load();
    // ... the host's immediate set in between ...
    bank->setImmediate(kParam, 440.0f);
    // ... and the glide step publishing after it.
    bank->current[i].store(glideCurrent);
    // This puts 20000 back while the target is 440, which looks just like an ordinary
    // setTarget(440). Comparing targets alone would start a glide from about 2767, so the jump
    // needs a mark of its own that these three stores do not overwrite.
    bank->lastTarget[i].store(glideLastTarget);
    bank->step[i].store(glideStep);

    bank->advance(kParam, 32);
    EXPECT_EQ(bank->currentValue(kParam), 440.0f);
    EXPECT_EQ(stepOf(*bank, kParam), 0.0f);
    // The jump is used up once; nothing of the old glide may return over a whole further ramp.
    bank->advance(kParam, 960);
    EXPECT_EQ(bank->currentValue(kParam), 440.0f);
}

TEST(SmoothedParamBank, AdvancingAllButOneMovesEveryOtherParameterAsItsOwnAdvanceAndLeavesThatOneAlone)
{
    constexpr ParamID kSwing = ParamID::phraseSwing; // -1..1
    constexpr ParamID kSkipped = ParamID::masterVolume;
    // Two banks get the same writes: one is advanced parameter by parameter as the reference, the
    // other in bulk.
    auto each = preparedBank();
    auto all = preparedBank();
    for (SmoothedParamBank* bank : {each.get(), all.get()})
    {
        bank->setImmediate(kSwing, 0.0f);
        bank->setTarget(kSwing, 1.0f); // gliding
        bank->setImmediate(kParam, 5000.0f); // jumped, then settled
        // Gives the skipped parameter a distance to travel. Without it, standing still would prove
        // nothing.
        bank->setTarget(kSkipped, bank->targetValue(kSkipped) + 0.5f);
    }
    // Ticks of 32 samples, a new target mid-glide, one for a settled parameter, a one-sample tick.
    for (int tick = 0; tick < 60; ++tick)
    {
        // The single sample puts the glide out of step with the 32-sample ticks. The swing glide
        // started at tick 10 has 639 samples left after it, that is 19 ticks and 31 samples, so
        // its last tick runs past the end and must stop on the target.
        const int samples = tick == 20 ? 1 : 32;
        if (tick == 10)
        {
            each->setTarget(kSwing, -0.5f);
            all->setTarget(kSwing, -0.5f);
        }
        if (tick == 25)
        {
            each->setTarget(kParam, 6000.0f);
            all->setTarget(kParam, 6000.0f);
        }
        for (int i = 0; i < kParamCount; ++i)
            if (static_cast<ParamID>(i) != kSkipped)
                each->advance(static_cast<ParamID>(i), samples);
        all->advanceAllBut(kSkipped, samples);
        for (int i = 0; i < kParamCount; ++i)
        {
            const auto id = static_cast<ParamID>(i);
            // Exact equality on each tick, so the bulk loop may be organised differently but must
            // round the same way. ASSERT stops at the first tick that differs, where the cause is
            // still visible.
            ASSERT_EQ(all->currentValue(id), each->currentValue(id)) << "tick " << tick << ", parameter " << i;
            ASSERT_EQ(stepOf(*all, id), stepOf(*each, id)) << "tick " << tick << ", parameter " << i;
        }
    }
    EXPECT_EQ(all->currentValue(kSwing), -0.5f);
    EXPECT_EQ(all->currentValue(kParam), 6000.0f);
    // The skipped parameter never moved towards its new target.
    EXPECT_NE(all->currentValue(kSkipped), all->targetValue(kSkipped));
}

TEST(SmoothedParamBank, AdvancingAllButOneAtRestSkipsOnlyWhileNothingNewArrived)
{
    // A bank at rest skips the whole pass; every kind of write since, and a change of the parameter
    // left out, must bring the full pass back. Both banks must agree on every value, every tick.
    constexpr ParamID kSkipped = ParamID::masterVolume;
    auto quick = preparedBank();
    auto full = preparedBank();
    // This bank does the full pass on each tick and serves as the reference for the one that may
    // skip it.
    full->restShortcut = false;
    // One scheduled write. It runs once per bank and reads that bank's own target, so relative
    // changes stay equal as long as the banks agree.
    struct Write
    {
        int tick;
        void (*apply)(SmoothedParamBank&);
    };
    const Write writes[] = {
        {10, [](SmoothedParamBank& b) { b.setTarget(kParam, 7000.0f); }}, // starts a glide
        {80, [](SmoothedParamBank& b) { b.setImmediate(ParamID::phraseSwing, 0.5f); }},
        {90, [](SmoothedParamBank& b) { b.setTarget(kParam, b.targetValue(kParam)); }}, // the same value
        {100, [](SmoothedParamBank& b) { b.setTarget(ParamID::phraseSwing, -0.25f); }},
        {160, [](SmoothedParamBank& b) { b.setTarget(kSkipped, b.targetValue(kSkipped) + 0.25f); }},
    };
    int atRestTicks = 0;
    for (int tick = 0; tick < 200; ++tick)
    {
        for (const Write& w : writes)
            if (w.tick == tick)
            {
                w.apply(*quick);
                w.apply(*full);
            }
        // A one-sample tick, and ticks that leave another parameter out, now and then.
        const int samples = tick == 120 ? 1 : 32;
        // For 32 ticks tempo is left out in place of the volume, whose target changed at tick 160.
        // That gives 32 * 32 = 1024 samples, enough for its 960-sample ramp. A bank that kept
        // skipping because it was at rest would miss that the volume is now included.
        const ParamID skipped = tick >= 165 && tick < 197 ? ParamID::globalTempo : kSkipped;
        // Read after the writes and before the pass, so it tells whether the tick starts at rest.
        atRestTicks += quick->atRest ? 1 : 0;
        quick->advanceAllBut(skipped, samples);
        full->advanceAllBut(skipped, samples);
        for (int i = 0; i < kParamCount; ++i)
        {
            const auto id = static_cast<ParamID>(i);
            const auto k = static_cast<std::size_t>(i);
            ASSERT_EQ(quick->currentValue(id), full->currentValue(id))
                << "tick " << tick << ", parameter " << i;
            ASSERT_EQ(quick->lastTarget[k].load(), full->lastTarget[k].load())
                << "tick " << tick << ", parameter " << i;
            ASSERT_EQ(stepOf(*quick, id), stepOf(*full, id)) << "tick " << tick << ", parameter " << i;
            // The internal records are compared as well as the values: one left stale by a skipped
            // pass might only show as a wrong glide after a later write.
            ASSERT_EQ(quick->consumedSerial[k], full->consumedSerial[k])
                << "tick " << tick << ", parameter " << i;
        }
    }
    EXPECT_EQ(quick->currentValue(kParam), 7000.0f);
    EXPECT_EQ(quick->currentValue(ParamID::phraseSwing), -0.25f);
    // The parameter usually left out glided to its new target while another one was left out.
    EXPECT_EQ(quick->currentValue(kSkipped), quick->targetValue(kSkipped));
    // Most ticks were skipped.
    EXPECT_GT(atRestTicks, 100);
}
