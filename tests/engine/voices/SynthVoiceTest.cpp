// One voice playing notes: envelopes, restarts and their declick, glide, panning, the Pair copies,
// source latching, thicken and vintage switching, the filters and sampled playback.

#include "VoiceRendering.h"

#include "engine/voices/FilterTypeDescriptors.h"
#include "engine/voices/SampleBank.h"
#include "engine/voices/SynthVoice.h"
#include "engine/voices/WavetableBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace zavrin;
using namespace zavrin::test;

namespace
{

std::unique_ptr<SynthVoice> preparedVoice(std::uint32_t seed = 1, VoiceLane lane = VoiceLane::main)
{
    auto voice = std::make_unique<SynthVoice>();
    voice->prepare(kRate, seed, lane);
    return voice;
}

// Starts a note the way the engine does for lane `lane` of a 4-note chord.
void play(SynthVoice& voice, int note, int lane = 0, int previousNote = -1, float velocity = 1.0f)
{
    voice.noteOn(note, lane % 2 == 1 ? -1.0f : 1.0f, 1, velocity, 1, lane, 0.0f, false, previousNote, 4,
                 velocity);
}

Stereo render(SynthVoice& voice, const VoiceParams& params, int n, int block = 32)
{
    return renderBlocks(n, block,
                        [&](float* l, float* r, int count) { voice.renderAdd(l, r, count, params); });
}

// Energy share of a signal above a frequency, from a spectrum of 4096 samples.
double shareAbove(const std::vector<float>& x, std::size_t from, double hz)
{
    const std::vector<double> m = magnitudeSpectrum(x, from, 4096);
    double above = 0.0;
    double all = 0.0;
    for (std::size_t k = 1; k < m.size(); ++k)
    {
        all += m[k] * m[k];
        if (static_cast<double>(k) * kRate / 4096.0 > hz)
            above += m[k] * m[k];
    }
    return above / all;
}

float largestStep(const std::vector<float>& x)
{
    float largest = 0.0f;
    for (std::size_t i = 1; i < x.size(); ++i)
        largest = std::max(largest, std::fabs(x[i] - x[i - 1]));
    return largest;
}

} // namespace

TEST(VoiceEnvelope, RunsItsStagesInTheirTimesAndReleasesLinearly)
{
    const auto rates = VoiceEnvelope::ratesFor(0.01f, 0.02f, 0.5f, 0.1f, 48000.0f);
    VoiceEnvelope env;
    env.stage = EnvelopeStage::attack;
    int samples = 0;
    while (env.stage == EnvelopeStage::attack)
    {
        env.step(rates);
        ++samples;
    }
    EXPECT_NEAR(samples, 480, 1);
    EXPECT_EQ(env.level, 1.0f);
    samples = 0;
    while (env.stage == EnvelopeStage::decay)
    {
        env.step(rates);
        ++samples;
    }
    EXPECT_NEAR(samples, 960, 1);
    EXPECT_EQ(env.stage, EnvelopeStage::sustain);
    EXPECT_EQ(env.level, 0.5f);

    env.release();
    EXPECT_EQ(env.stage, EnvelopeStage::release);
    EXPECT_EQ(env.releaseStartLevel, 0.5f);
    for (int i = 1; i <= 2400; ++i)
        env.step(rates);
    EXPECT_NEAR(env.level, 0.25f, 1e-4f);
    // A second release does not restart the fall.
    env.release();
    EXPECT_NEAR(env.level, 0.25f, 1e-4f);
    samples = 2400;
    while (env.stage != EnvelopeStage::idle)
    {
        env.step(rates);
        ++samples;
    }
    EXPECT_NEAR(samples, 4800, 1);
    EXPECT_EQ(env.level, 0.0f);
    env.release();
    EXPECT_EQ(env.stage, EnvelopeStage::idle);
}

TEST(VoiceEnvelope, RunInPiecesGivesTheLevelsOfStepBitForBitAndStopsWhereItFallsSilent)
{
    // And advancing without the levels leaves the envelope where running leaves it, piece by piece.
    struct Case
    {
        const char* name;
        float attack, decay, sustain, release;
        int releaseAfter; // steps before the release
        int piece;
    };
    const Case cases[] = {
        {"full note in pieces of 32", 0.002f, 0.004f, 0.6f, 0.003f, 700, 32},
        {"release during the attack", 0.01f, 0.01f, 0.5f, 0.002f, 100, 7},
        {"release during the decay", 0.001f, 0.01f, 0.3f, 0.001f, 200, 64},
        {"zero sustain, one-sample stages", 0.0f, 0.0f, 0.0f, 0.0f, 5, 3},
        {"full sustain", 0.001f, 0.001f, 1.0f, 0.004f, 300, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto rates = VoiceEnvelope::ratesFor(c.attack, c.decay, c.sustain, c.release, 48000.0f);
        VoiceEnvelope stepped;
        VoiceEnvelope run;
        VoiceEnvelope advanced;
        stepped.stage = run.stage = advanced.stage = EnvelopeStage::attack;
        std::vector<float> expected;
        for (int i = 0; i < c.releaseAfter; ++i)
        {
            stepped.step(rates);
            expected.push_back(stepped.level);
        }
        stepped.release();
        while (stepped.stage != EnvelopeStage::idle)
        {
            stepped.step(rates);
            expected.push_back(stepped.level);
        }

        std::vector<float> levels;
        std::vector<float> piece(static_cast<std::size_t>(c.piece));
        int pieces = 0;
        while (run.stage != EnvelopeStage::idle && pieces++ < 100000)
        {
            // Pieces end at the release, as blocks do at a note-off.
            int wanted = c.piece;
            const int beforeRelease = c.releaseAfter - static_cast<int>(levels.size());
            if (beforeRelease > 0)
                wanted = std::min(wanted, beforeRelease);
            const int taken = run.run(rates, piece.data(), wanted);
            ASSERT_GE(taken, 1);
            ASSERT_EQ(advanced.advance(rates, wanted), taken);
            ASSERT_EQ(advanced.stage, run.stage);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(advanced.level), std::bit_cast<std::uint32_t>(run.level));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(advanced.releaseClock),
                      std::bit_cast<std::uint64_t>(run.releaseClock));
            levels.insert(levels.end(), piece.begin(), piece.begin() + taken);
            // The envelope keeps the level of its last step (a restarted note attacks from it).
            ASSERT_EQ(std::bit_cast<std::uint32_t>(run.level), std::bit_cast<std::uint32_t>(levels.back()));
            // A piece stops early only where the envelope fell silent.
            if (taken < wanted)
            {
                EXPECT_EQ(run.stage, EnvelopeStage::idle);
            }
            if (static_cast<int>(levels.size()) == c.releaseAfter)
            {
                run.release();
                advanced.release();
            }
        }
        ASSERT_EQ(levels.size(), expected.size());
        for (std::size_t i = 0; i < levels.size(); ++i)
            ASSERT_EQ(levels[i], expected[i]) << "step " << i;
        EXPECT_EQ(run.level, 0.0f);
        // An idle envelope takes one step and stays where it is.
        EXPECT_EQ(run.run(rates, piece.data(), c.piece), 1);
        EXPECT_EQ(piece[0], 0.0f);
        EXPECT_EQ(advanced.advance(rates, c.piece), 1);
        EXPECT_EQ(advanced.level, 0.0f);
    }
}

TEST(VoiceEnvelope, AReleaseRunInPiecesKeepsTheClockOfEveryStepBitForBit)
{
    // The release clock adds its step sample by sample; run and advance must give every level and
    // leave the clock as those additions do: from 0 and from mid-way, across binades of the clock
    // within a piece, with a step that lies half way between two doubles of the clock's binade
    // (rounded to even, it adds alternately more and less), with a step too small to move the clock
    // and with one that ends the release at once.
    struct Case
    {
        const char* name;
        double clock;
        double step;
        int piece;
        int steps; // at most, if the release lasts longer
    };
    const Case cases[] = {
        {"0.3 s from 0", 0.0, 1.0 / 14400.0, 64, 20000},
        {"from mid-way in uneven pieces", 0.3, 1.0 / 9000.0, 27, 20000},
        {"across binades within pieces", 0.2499, 1.0 / 3000.0, 61, 20000},
        // Half way from a clock whose last bit is set: the first step rounds the other way to even.
        {"a step half way in the top binade", 0.5 + 0x1p-53, 3.0 * 0x1p-54, 64, 3000},
        {"a step half way in a lower binade", 0.25 + 0x1p-54, 0x1p-40 + 0x1p-55, 32, 3000},
        {"steps landing on the end exactly", 0.5, 0x1p-6, 64, 100},
        {"a step too small to move the clock", 0.75, 0x1p-56, 64, 1000},
        {"a step ending it at once", 0.1, 2.0, 16, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VoiceEnvelope::Rates rates;
        rates.releaseStep = c.step;
        const auto releasing = [&]
        {
            VoiceEnvelope e;
            e.stage = EnvelopeStage::release;
            e.releaseStartLevel = 0.8f;
            e.releaseClock = c.clock;
            e.level = 0.8f;
            return e;
        };
        VoiceEnvelope stepped = releasing();
        VoiceEnvelope run = releasing();
        VoiceEnvelope advanced = releasing();
        std::vector<float> piece(static_cast<std::size_t>(c.piece));
        int done = 0;
        while (run.stage != EnvelopeStage::idle && done < c.steps)
        {
            const int taken = run.run(rates, piece.data(), c.piece);
            ASSERT_EQ(advanced.advance(rates, c.piece), taken);
            for (int i = 0; i < taken; ++i)
            {
                stepped.step(rates);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(piece[static_cast<std::size_t>(i)]),
                          std::bit_cast<std::uint32_t>(stepped.level))
                    << "step " << done + i;
            }
            done += taken;
            for (const VoiceEnvelope* e : {&run, &advanced})
            {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(e->releaseClock),
                          std::bit_cast<std::uint64_t>(stepped.releaseClock))
                    << "after step " << done;
                ASSERT_EQ(e->stage, stepped.stage);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(e->level), std::bit_cast<std::uint32_t>(stepped.level));
            }
        }
        EXPECT_GT(done, 0);
    }
}

TEST(SynthVoice, RestartWhileLoudStartsFromTheLastOutputAndFadesTheStepOutInFourMilliseconds)
{
    // Two identical voices restarted identically, one of them as a steal: the difference between
    // them is the declick alone.
    auto stolen = preparedVoice();
    auto plain = preparedVoice();
    const VoiceParams params = steadyParams();
    play(*stolen, 48);
    play(*plain, 48);
    const Stereo before = render(*stolen, params, 4900);
    render(*plain, params, 4900);

    stolen->startDeclick();
    play(*stolen, 55);
    play(*plain, 55);
    EXPECT_EQ(stolen->declickCountdown(), 192);
    const Stereo after = render(*stolen, params, 480);
    const Stereo reference = render(*plain, params, 480);

    EXPECT_NEAR(after.left[0], before.left.back(), 1e-6f);
    EXPECT_NEAR(after.right[0], before.right.back(), 1e-6f);
    const float step = before.left.back() - reference.left[0];
    ASSERT_GT(std::fabs(step), 0.05f) << "the restart must jump for the test to mean anything";
    for (int i = 0; i < 480; ++i)
    {
        const auto at = static_cast<std::size_t>(i);
        const float expected = i < 192 ? step * static_cast<float>(192 - i) / 192.0f : 0.0f;
        ASSERT_NEAR(after.left[at] - reference.left[at], expected, 2e-6f) << i;
    }
    EXPECT_EQ(stolen->declickCountdown(), 0);
}

TEST(SynthVoice, RestartAttacksFromTheCurrentLevelWhileTheFilterEnvelopeStartsFromZero)
{
    auto voice = preparedVoice();
    VoiceParams params = steadyParams();
    params.ampEnvSustain = 0.6f;
    params.ampEnvAttack = 0.01f;
    params.filterEnvDecay = 0.05f;
    params.filterEnvSustain = 0.8f;
    play(*voice, 60);
    render(*voice, params, 9600);
    ASSERT_EQ(voice->ampStage(), EnvelopeStage::sustain);
    ASSERT_FLOAT_EQ(voice->ampLevel(), 0.6f);
    ASSERT_FLOAT_EQ(voice->filterLevel(), 0.8f);

    play(*voice, 64);
    EXPECT_EQ(voice->ampStage(), EnvelopeStage::attack);
    EXPECT_FLOAT_EQ(voice->ampLevel(), 0.6f);
    EXPECT_EQ(voice->filterStage(), EnvelopeStage::attack);
    EXPECT_EQ(voice->filterLevel(), 0.0f);
    render(*voice, params, 1);
    EXPECT_FLOAT_EQ(voice->ampLevel(), 0.6f + 1.0f / 480.0f);
    EXPECT_FLOAT_EQ(voice->filterLevel(), 1.0f / std::max(1.0f, params.filterEnvAttack * 48000.0f));
}

TEST(SynthVoice, ReleasedNoteFallsSilentAndIdle)
{
    auto voice = preparedVoice();
    VoiceParams params = steadyParams();
    params.ampEnvRelease = 0.05f;
    play(*voice, 60);
    render(*voice, params, 4800);
    voice->noteOff();
    EXPECT_EQ(voice->ampStage(), EnvelopeStage::release);
    EXPECT_EQ(voice->filterStage(), EnvelopeStage::release);
    const Stereo tail = render(*voice, params, 4800);
    EXPECT_EQ(voice->ampStage(), EnvelopeStage::idle);
    EXPECT_FALSE(voice->isSounding());
    // Silent from the end of the 50 ms release on.
    EXPECT_GT(rms(tail.left, 0, 1200), 0.01);
    for (std::size_t i = 2401; i < tail.left.size(); ++i)
        ASSERT_EQ(tail.left[i], 0.0f) << i;
}

TEST(SynthVoice, EnvelopeTimesMovedDuringANoteTakeEffectAtTheNextBlock)
{
    // An envelope setting moved after the first block of a note (inside its 1 ms attack): from then
    // on the amplitude envelope runs as in a note that had the new setting from the start.
    struct Case
    {
        const char* name;
        float VoiceParams::*setting;
        float before;
        float after;
    };
    const Case cases[] = {
        {"release shortened", &VoiceParams::ampEnvRelease, 0.05f, 0.01f},
        {"release lengthened", &VoiceParams::ampEnvRelease, 0.01f, 0.05f},
        {"decay", &VoiceParams::ampEnvDecay, 0.05f, 0.02f},
        {"sustain", &VoiceParams::ampEnvSustain, 0.7f, 0.4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VoiceParams params = steadyParams();
        params.ampEnvSustain = 0.7f;
        params.*c.setting = c.before;
        VoiceParams later = params;
        later.*c.setting = c.after;
        auto moved = preparedVoice();
        auto fixed = preparedVoice();
        play(*moved, 60);
        play(*fixed, 60);
        render(*moved, params, 32);
        render(*fixed, later, 32);
        render(*moved, later, 2400);
        render(*fixed, later, 2400);
        EXPECT_EQ(moved->ampStage(), fixed->ampStage());
        EXPECT_EQ(moved->ampLevel(), fixed->ampLevel());
        moved->noteOff();
        fixed->noteOff();
        int movedBlocks = 0;
        int fixedBlocks = 0;
        while (moved->ampStage() != EnvelopeStage::idle && movedBlocks < 3000)
        {
            render(*moved, later, 32);
            ++movedBlocks;
        }
        while (fixed->ampStage() != EnvelopeStage::idle && fixedBlocks < 3000)
        {
            render(*fixed, later, 32);
            ++fixedBlocks;
        }
        EXPECT_EQ(movedBlocks, fixedBlocks);
    }
}

TEST(SynthVoice, ChangingTheSourceAffectsOnlyLaterNotes)
{
    auto voice = preparedVoice();
    VoiceParams params = steadyParams();
    params.voice1Shape = 0;
    play(*voice, 57);
    render(*voice, params, 480);
    params.voice1Shape = 3;
    const Stereo held = render(*voice, params, 8192);
    EXPECT_EQ(voice->latchedShape(0), 0);

    play(*voice, 57);
    const Stereo next = render(*voice, params, 8192);
    EXPECT_EQ(voice->latchedShape(0), 3);

    // The held note is still a saw (strong second harmonic at 440 Hz), the next one a sine.
    const auto harmonicShare = [](const std::vector<float>& x)
    {
        const std::vector<double> m = magnitudeSpectrum(x, 4096, 4096);
        return magnitudeNear(m, kRate, 4096, 440.0, 15.0) / magnitudeNear(m, kRate, 4096, 220.0, 15.0);
    };
    EXPECT_NEAR(harmonicShare(held.left), 0.5, 0.1);
    EXPECT_LT(harmonicShare(next.left), 0.01);
}

TEST(SynthVoice, GlideApproachesTheNewNoteWithAQuarterSecondTimeConstantPerUnit)
{
    struct Case
    {
        const char* name;
        float glide;
        int blocks;
        float expected;
    };
    const auto approach = [](float glide, int blocks) {
        return 72.0f -
               12.0f * std::pow(1.0f - 32.0f / (0.25f * glide * 48000.0f), static_cast<float>(blocks));
    };
    const Case cases[] = {
        {"no glide jumps", 0.0f, 1, 72.0f},
        {"one block of glide 1", 1.0f, 1, approach(1.0f, 1)},
        {"a time constant of glide 1", 1.0f, 375, approach(1.0f, 375)},
        {"a time constant of glide 0.5", 0.5f, 188, approach(0.5f, 188)},
        {"settled", 1.0f, 3000, 72.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto voice = preparedVoice();
        VoiceParams params = steadyParams();
        params.phraseGlide = c.glide;
        play(*voice, 72, 0, 60);
        EXPECT_EQ(voice->glidingPitch(), 60.0f);
        render(*voice, params, 32 * c.blocks);
        EXPECT_NEAR(voice->glidingPitch(), c.expected, 0.02f);
        EXPECT_EQ(voice->lastSoundingPitch(), voice->glidingPitch());
    }

    // The pitch heard follows: early in a glide of 1 the note is well below its target, two
    // seconds in it has arrived.
    auto voice = preparedVoice();
    VoiceParams params = steadyParams();
    params.voice1Shape = 3;
    params.phraseGlide = 1.0f;
    play(*voice, 72, 0, 60);
    const Stereo out = render(*voice, params, 96000 + 16384);
    const double early = strongestFrequency(magnitudeSpectrum(out.left, 0, 4096), kRate, 4096, 200.0, 1200.0);
    EXPECT_LT(early, midiFrequency(68.0));
    EXPECT_GT(early, midiFrequency(59.0));
    const double late =
        strongestFrequency(magnitudeSpectrum(out.left, 96000, 16384), kRate, 16384, 200.0, 1200.0);
    EXPECT_NEAR(late, midiFrequency(72.0), 1.0);
}

TEST(SpreadPan, PositionsFollowTheModeLaneAndChordSize)
{
    struct Case
    {
        const char* name;
        int mode;
        int chordSize;
        std::vector<float> positions; // for lanes 0, 1, ...
    };
    const Case cases[] = {
        {"left to right, 4", kSpreadLeftToRight, 4, {1.0f, 1.0f / 3.0f, -1.0f / 3.0f, -1.0f}},
        {"left to right, 5", kSpreadLeftToRight, 5, {1.0f, 0.5f, 0.0f, -0.5f, -1.0f}},
        {"sides, 4", kSpreadSides, 4, {-1, 1, -1, 1}},
        {"sides, 5", kSpreadSides, 5, {-1, 1, 0, -1, 1}},
        {"sides, 6", kSpreadSides, 6, {-1, 1, -1, 1, -1, 1}},
        {"alternate, 4", kSpreadAlternate, 4, {-0.5f, 0.5f, -1.0f, 1.0f}},
        {"alternate, 5 puts lane 0 in the centre", kSpreadAlternate, 5, {0.0f, -0.5f, 0.5f, -1.0f, 1.0f}},
        {"alternate, 6", kSpreadAlternate, 6, {-1.0f / 3, 1.0f / 3, -2.0f / 3, 2.0f / 3, -1.0f, 1.0f}},
        {"any other size counts as 4", kSpreadAlternate, 9, {-0.5f, 0.5f, -1.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (std::size_t lane = 0; lane < c.positions.size(); ++lane)
            EXPECT_NEAR(spreadPanPosition(c.mode, static_cast<int>(lane), c.chordSize, false, 0.0f),
                        c.positions[lane], 1e-6f)
                << lane;
    }
    // Lanes outside the chord are clamped to it.
    EXPECT_EQ(spreadPanPosition(kSpreadSides, 5, 4, false, 0.0f), 1.0f);
    EXPECT_EQ(spreadPanPosition(kSpreadLeftToRight, -3, 4, false, 0.0f), 1.0f);
    EXPECT_EQ(spreadPanPosition(kSpreadPingPong, 2, 4, true, 0.0f), 1.0f);
    EXPECT_EQ(spreadPanPosition(kSpreadPingPong, 2, 4, false, 0.0f), -1.0f);
    EXPECT_EQ(spreadPanPosition(kSpreadRandom, 2, 4, false, -0.3f), -0.3f);

    // Constant power; width 0 centres, width 1 uses the whole field.
    const float half = std::sqrt(0.5f);
    const auto centred = spreadPanGains(-1.0f, 0.0f);
    EXPECT_NEAR(centred[0], half, 1e-6f);
    EXPECT_NEAR(centred[1], half, 1e-6f);
    const auto left = spreadPanGains(-1.0f, 1.0f);
    EXPECT_NEAR(left[0], 1.0f, 1e-6f);
    EXPECT_NEAR(left[1], 0.0f, 1e-6f);
    const auto partly = spreadPanGains(1.0f, 0.5f);
    EXPECT_NEAR(partly[0], std::cos(1.5f * std::numbers::pi_v<float> / 4.0f), 1e-6f);
    EXPECT_NEAR(partly[0] * partly[0] + partly[1] * partly[1], 1.0f, 1e-6f);
}

TEST(SynthVoice, PanGainsTakeTheLanePositionOnTheFirstBlockAndGlideAfterwards)
{
    auto voice = preparedVoice();
    VoiceParams params = steadyParams();
    params.spreadMode = static_cast<float>(kSpreadAlternate);
    params.spreadWidth = 1.0f;
    play(*voice, 60, 2);
    render(*voice, params, 32);
    const auto first = voice->panGains();
    EXPECT_NEAR(first[0], 1.0f, 1e-6f); // lane 2 of 4 sits fully left
    EXPECT_NEAR(first[1], 0.0f, 1e-6f);

    params.spreadWidth = 0.0f;
    render(*voice, params, 32);
    EXPECT_LT(voice->panGains()[0], 1.0f);
    EXPECT_GT(voice->panGains()[0], 0.9f);
    render(*voice, params, 4800);
    EXPECT_NEAR(voice->panGains()[0], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(voice->panGains()[1], std::sqrt(0.5f), 1e-5f);
}

TEST(SynthVoice, PairModeSpreadsTheTwoCopiesAndTunesTheirFiltersAnOctaveApart)
{
    struct Case
    {
        const char* name;
        float width;
        int lane;
        std::array<float, 2> mainGains;
        float mainRatio;
    };
    const float h = 0.70710677f;
    const Case cases[] = {
        {"no width centres both at half", 0.0f, 0, {h / 2, h / 2}, 2.0f},
        {"full width, even lane", 1.0f, 0, {h, 0.0f}, 2.0f},
        {"full width, odd lane mirrors the filters", 1.0f, 1, {h, 0.0f}, 0.5f},
        {"half width", 0.5f, 2, {h * 0.75f, h * 0.25f}, 2.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto main = preparedVoice(1, VoiceLane::main);
        auto twin = preparedVoice(1001, VoiceLane::pair);
        VoiceParams params = steadyParams();
        params.spreadMode = static_cast<float>(kSpreadPair);
        params.spreadWidth = c.width;
        play(*main, 60, c.lane);
        play(*twin, 60, c.lane);
        render(*main, params, 32);
        render(*twin, params, 32);
        EXPECT_NEAR(main->panGains()[0], c.mainGains[0], 1e-6f);
        EXPECT_NEAR(main->panGains()[1], c.mainGains[1], 1e-6f);
        EXPECT_NEAR(twin->panGains()[0], c.mainGains[1], 1e-6f);
        EXPECT_NEAR(twin->panGains()[1], c.mainGains[0], 1e-6f);
        EXPECT_FLOAT_EQ(main->pairCutoffRatio(), c.mainRatio);
        EXPECT_FLOAT_EQ(twin->pairCutoffRatio(), 1.0f / c.mainRatio);
        EXPECT_FLOAT_EQ(main->pairCutoffCents(), 1200.0f * std::log2(c.mainRatio));
    }
}

TEST(SynthVoice, PairFilterOffsetsReachTheFilter)
{
    // At full width the main copy (left) is filtered an octave higher than the twin (right).
    auto main = preparedVoice(1, VoiceLane::main);
    auto twin = preparedVoice(1001, VoiceLane::pair);
    VoiceParams params = steadyParams();
    params.spreadMode = static_cast<float>(kSpreadPair);
    params.spreadWidth = 1.0f;
    params.filterCutoff = 800.0f;
    play(*main, 45);
    play(*twin, 45);
    Stereo out = render(*main, params, 12288);
    const Stereo twinOut = render(*twin, params, 12288);
    EXPECT_EQ(peak(out.right), 0.0f);
    EXPECT_EQ(peak(twinOut.left), 0.0f);
    EXPECT_GT(shareAbove(out.left, 8192, 1200.0), 4.0 * shareAbove(twinOut.right, 8192, 1200.0));
}

TEST(SynthVoice, LeavingPairModeFadesTheTwinAndDropsTheFilterOffsetsAfterThirtyMilliseconds)
{
    auto main = preparedVoice(1, VoiceLane::main);
    auto twin = preparedVoice(1001, VoiceLane::pair);
    VoiceParams params = steadyParams();
    params.spreadMode = static_cast<float>(kSpreadPair);
    params.spreadWidth = 1.0f;
    play(*main, 60);
    play(*twin, 60);
    render(*main, params, 64);
    render(*twin, params, 64);

    const float pairedRatio = main->pairCutoffRatio();
    const float pairedCents = main->pairCutoffCents();

    params.spreadMode = static_cast<float>(kSpreadLeftToRight);
    // Meanwhile the offsets glide back towards none.
    render(*main, params, 480, 480);
    render(*twin, params, 480, 480);
    EXPECT_LT(main->pairCutoffRatio(), pairedRatio);
    EXPECT_GT(main->pairCutoffRatio(), 1.0f);
    EXPECT_LT(std::fabs(main->pairCutoffCents()), std::fabs(pairedCents));
    render(*main, params, 959, 959);
    render(*twin, params, 959, 959);
    EXPECT_NE(main->pairCutoffRatio(), 1.0f);
    EXPECT_LT(twin->panGains()[1], 0.001f);
    render(*main, params, 1);
    render(*twin, params, 1);
    EXPECT_EQ(main->pairCutoffRatio(), 1.0f);
    EXPECT_EQ(main->pairCutoffCents(), 0.0f);
    EXPECT_EQ(twin->pairCutoffRatio(), 1.0f);
}

TEST(SynthVoice, SilencedSourceDropsItsThickenCopies)
{
    auto voice = preparedVoice();
    VoiceParams params = steadyParams();
    params.voice1Thicken = 1.0f;
    params.voice2Volume = 0.5f;
    params.voice2Thicken = 1.0f;
    play(*voice, 60);
    render(*voice, params, 480);
    EXPECT_TRUE(voice->thickenLayer(0).active);
    EXPECT_TRUE(voice->thickenLayer(1).active);

    params.voice2Volume = 0.0f;
    render(*voice, params, 480);
    EXPECT_TRUE(voice->thickenLayer(1).active) << "still audible after 10 ms";
    render(*voice, params, 2400);
    EXPECT_FALSE(voice->thickenLayer(1).active);
    EXPECT_FALSE(voice->thickenLayer(1).started);
    EXPECT_TRUE(voice->thickenLayer(0).active);

    // A source that starts silent never builds its copies.
    auto quiet = preparedVoice();
    params.voice2Volume = 0.0f;
    play(*quiet, 60);
    render(*quiet, params, 480);
    EXPECT_FALSE(quiet->thickenLayer(1).started);
}

TEST(SynthVoice, ANewNoteWorksOutItsThickenDetuneAfresh)
{
    // The copies' detuning is kept from block to block while its inputs stand; a new note clears
    // the copies, and the same note struck again must detune them as a voice that never played.
    VoiceParams params = steadyParams();
    params.voice1Thicken = 0.9f;
    params.voice2Volume = 0.5f;
    params.voice2Thicken = 0.6f;
    auto again = preparedVoice();
    play(*again, 60);
    render(*again, params, 480);
    play(*again, 60);
    render(*again, params, 64);
    auto fresh = preparedVoice();
    play(*fresh, 60);
    render(*fresh, params, 64);
    for (int source = 0; source < 2; ++source)
    {
        SCOPED_TRACE(source);
        const SynthVoice::ThickenLayer& got = again->thickenLayer(source);
        const SynthVoice::ThickenLayer& want = fresh->thickenLayer(source);
        const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
        for (std::size_t k = 0; k < SynthVoice::kThickenVoices; ++k)
        {
            EXPECT_EQ(bits(got.cents[k]), bits(want.cents[k]));
            EXPECT_EQ(bits(got.increment[k]), bits(want.increment[k]));
        }
        EXPECT_NE(got.cents[5], 0.0f);
    }
}

TEST(SynthVoice, VintageSwitchedDuringANoteDoesNotJump)
{
    // A sine whose pitch hardly moves: any phase jump would show as a step far above the largest
    // step of the wave itself.
    for (const bool startOn : {true, false})
    {
        SCOPED_TRACE(startOn);
        auto voice = preparedVoice(6);
        VoiceParams params = steadyParams();
        params.voice1Shape = 3;
        params.voice1Vintage = startOn ? 1.0f : 0.0f;
        play(*voice, 69);
        Stereo out = render(*voice, params, 4800);
        params.voice1Vintage = startOn ? 0.0f : 1.0f;
        const Stereo switched = render(*voice, params, 4800);
        params.voice1Vintage = startOn ? 1.0f : 0.0f;
        const Stereo back = render(*voice, params, 4800);
        std::vector<float> whole = out.left;
        whole.insert(whole.end(), switched.left.begin(), switched.left.end());
        whole.insert(whole.end(), back.left.begin(), back.left.end());
        const double sineStep = 2.0 * std::numbers::pi * 440.0 / kRate * peak(out.left);
        EXPECT_LT(largestStep(whole), 1.05 * sineStep);
        EXPECT_GT(rms(switched.left), 0.5 * rms(out.left));
    }
}

TEST(SynthVoice, VintageDetunesEachVoiceByItsOwnCard)
{
    // Full vintage: every voice sits within 12.5 cents of the note, and the voices do not all agree.
    double lowest = 1e9;
    double highest = -1e9;
    for (std::uint32_t seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE(seed);
        auto voice = preparedVoice(seed);
        VoiceParams params = steadyParams();
        params.voice1Shape = 3;
        params.voice1Vintage = 1.0f;
        play(*voice, 81);
        const Stereo out = render(*voice, params, 32768);
        const double hz =
            strongestFrequency(magnitudeSpectrum(out.left, 0, 32768), kRate, 32768, 800.0, 960.0);
        const double offset = 1200.0 * std::log2(hz / midiFrequency(81.0));
        EXPECT_LT(std::fabs(offset), 12.5 + 0.5);
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset);
    }
    EXPECT_GT(highest - lowest, 1.0);
}

TEST(SynthVoice, MacroFilterDisabledPassesTheSoundAndTheAdvancedFilterStaysIdle)
{
    auto simplified = preparedVoice();
    auto dry = preparedVoice();
    VoiceParams params = steadyParams();
    params.filterCutoff = 200.0f; // would darken the sound if the advanced filter ran
    params.macroFilterActive = true;
    params.macroFilterEnabled = false;
    VoiceParams dryParams = steadyParams();
    dryParams.voice1Filter = false;
    play(*simplified, 57);
    play(*dry, 57);
    const Stereo a = render(*simplified, params, 4800);
    const Stereo b = render(*dry, dryParams, 4800);
    for (std::size_t i = 0; i < a.left.size(); ++i)
        ASSERT_NEAR(a.left[i], b.left[i], 1e-6f) << i;
    EXPECT_FALSE(simplified->voiceFilter().isConfigured());
    EXPECT_TRUE(dry->voiceFilter().isConfigured());
}

TEST(SynthVoice, MacroFilterLowpassAndHighpassShapeTheSound)
{
    struct Case
    {
        const char* name;
        float lowpassHz;
        float highpassHz;
        double fundamentalDb; // the 110 Hz fundamental against the unfiltered sound
        double brightDb;      // the 2.2 kHz harmonic against the unfiltered sound
    };
    const Case cases[] = {
        {"open", 20000.0f, 20.0f, 0.0, 0.0},
        {"lowpass at 300 Hz", 300.0f, 20.0f, 0.0, -30.0},
        {"highpass at 1 kHz", 20000.0f, 1000.0f, -30.0, 0.0},
    };
    const auto levels = [](const VoiceParams& params)
    {
        auto voice = preparedVoice();
        play(*voice, 45);
        const Stereo out = render(*voice, params, 12288);
        const std::vector<double> m = magnitudeSpectrum(out.left, 8192, 4096);
        return std::array<double, 2>{magnitudeNear(m, kRate, 4096, 110.0, 12.0),
                                     magnitudeNear(m, kRate, 4096, 2200.0, 12.0)};
    };
    VoiceParams open = steadyParams();
    open.voice1Filter = false;
    const auto reference = levels(open);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VoiceParams params = steadyParams();
        params.macroFilterActive = true;
        params.macroFilterEnabled = true;
        params.macroLowpassHz = c.lowpassHz;
        params.macroHighpassHz = c.highpassHz;
        const auto measured = levels(params);
        const double fundamental = toDecibels(measured[0] / reference[0]);
        const double bright = toDecibels(measured[1] / reference[1]);
        if (c.fundamentalDb < 0.0)
            EXPECT_LT(fundamental, c.fundamentalDb);
        else
            EXPECT_NEAR(fundamental, 0.0, 1.0);
        if (c.brightDb < 0.0)
            EXPECT_LT(bright, c.brightDb);
        else
            EXPECT_NEAR(bright, 0.0, 1.0);
    }
}

TEST(SynthVoice, FilterEnvelopeOpensTheCutoffAndClosesAgain)
{
    auto voice = preparedVoice();
    VoiceParams params = steadyParams();
    params.filterCutoff = 200.0f;
    params.filterEnvAmount = 1.0f;
    params.filterEnvAttack = 0.001f;
    params.filterEnvDecay = 0.5f;
    params.filterEnvSustain = 0.0f;
    play(*voice, 45);
    const Stereo out = render(*voice, params, 48000);
    EXPECT_GT(shareAbove(out.left, 0, 1500.0), 0.02);
    EXPECT_LT(shareAbove(out.left, 40000, 1500.0), 0.0005);
}

namespace
{

// One zone rooted at middle C holding a quarter second of a sine at middle C.
constexpr SampleZone kToneZone[] = {{60.0f, "tone", 0.25f, 1.0f, 0}};
constexpr SampleInstrument kTone{"tone", "Tone", true, kToneZone, 1, 0.25f, 0.0f, 0.0f, 0.0f, 1, nullptr};

SampleBank makeToneBank()
{
    SampleBank bank;
    bank.resizePreservingContent(1);
    std::vector<float> samples(12000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * midiFrequency(60.0) * i / kRate));
    bank.installSample(0, samples.data(), static_cast<int>(samples.size()), 48000.0f, 1.0f, 0.0f);
    return bank;
}

int lastAudibleSample(const std::vector<float>& x)
{
    for (int i = static_cast<int>(x.size()) - 1; i >= 0; --i)
    {
        if (std::fabs(x[static_cast<std::size_t>(i)]) > 1e-4f)
            return i;
    }
    return -1;
}

} // namespace

TEST(SynthVoice, RecordingsPlayAtTheNotePitchOnceAndThickenCopiesEndLater)
{
    const SampleBank bank = makeToneBank();
    VoiceParams params = steadyParams();
    params.voice1Instrument = &kTone;
    params.voice1Samples = &bank;
    params.voice1SampleSlot = 0;
    params.voice1Filter = false;

    auto voice = preparedVoice();
    play(*voice, 72);
    const Stereo octaveUp = render(*voice, params, 12000);
    ASSERT_TRUE(voice->sampledLayer(0).valid);
    EXPECT_NEAR(strongestFrequency(magnitudeSpectrum(octaveUp.left, 0, 4096), kRate, 4096, 100.0, 2000.0),
                midiFrequency(72.0), 3.0);
    // An octave up the quarter second lasts half as long; the note is still held, but silent.
    EXPECT_NEAR(lastAudibleSample(octaveUp.left), 6000, 3);
    EXPECT_EQ(voice->ampStage(), EnvelopeStage::sustain);

    params.voice1Thicken = 1.0f;
    auto thick = preparedVoice();
    play(*thick, 60);
    const Stereo thickened = render(*thick, params, 14000);
    // The last copies start 12 ms (576 samples) behind the recording, and the one tuned 25 cents
    // down takes longer to play it.
    EXPECT_NEAR(lastAudibleSample(thickened.left), 576 + 12000 * std::exp2(25.0 / 1200.0), 3);
}

TEST(SynthVoice, AHeldVoiceFollowsAControlMovedMidNoteToWhereItWouldHaveStartedThere)
{
    // A held voice whose controls all sit at their targets takes the steady path, which moves no
    // smoother; a control moved mid-note must take it off that path until the control arrives, so
    // a second later the voice sounds as one that had the new setting from its start.
    struct Case
    {
        const char* name;
        void (*set)(VoiceParams&);
    };
    const Case cases[] = {
        {"volume", [](VoiceParams& p) { p.voice1Volume = 0.3f; }},
        {"cutoff", [](VoiceParams& p) { p.filterCutoff = 800.0f; }},
        {"resonance", [](VoiceParams& p) { p.filterResonance = 0.9f; }},
        {"routing", [](VoiceParams& p) { p.voice1Filter = false; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VoiceParams before = steadyParams();
        before.filterCutoff = 3000.0f;
        before.voice1Shape = 1;
        VoiceParams after = before;
        c.set(after);
        auto moved = preparedVoice(4);
        auto started = preparedVoice(4);
        play(*moved, 57);
        play(*started, 57);
        render(*moved, before, 9600);
        render(*started, after, 9600);
        const Stereo a = render(*moved, after, 48000);
        const Stereo b = render(*started, after, 48000);
        const double level = rms(b.left, 38400);
        ASSERT_GT(level, 0.01);
        EXPECT_NEAR(rms(a.left, 38400), level, 0.02 * level);
        EXPECT_NEAR(rms(a.right, 38400), rms(b.right, 38400), 0.02 * level);
    }
}

TEST(SynthVoice, ARecordingReadKeepingItsStepForTheRateFollowsEveryChangeOfPitch)
{
    // A voice reading a recording keeps the step it worked out for the rate while the rate holds;
    // switched off it works the step out on every piece. Both must give the same floats and leave
    // the read where the other does while the rate moves: the detune moving, a glide, new notes on
    // the same voice, a note an octave down and one a fifth up.
    const SampleBank recordings = makeToneBank();
    struct Case
    {
        const char* name;
        // Sets the controls for block `b` (called before every block).
        void (*set)(VoiceParams&, int b);
    };
    const Case cases[] = {
        {"held", [](VoiceParams&, int) {}},
        {"detune moving", [](VoiceParams& p, int b) { p.oscDetune = 0.3f * static_cast<float>(b / 7 % 4); }},
        {"glide", [](VoiceParams& p, int) { p.phraseGlide = 0.05f; }},
    };
    const int notes[] = {60, 48, 67, 61};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::array<std::unique_ptr<SynthVoice>, 2> voices = {preparedVoice(3), preparedVoice(3)};
        voices[1]->recordingStepMemo = false;
        std::array<std::vector<std::uint32_t>, 2> trace;
        for (std::size_t v = 0; v < 2; ++v)
        {
            SynthVoice& voice = *voices[v];
            VoiceParams params = steadyParams();
            params.voice1Filter = false;
            params.voice2Filter = false;
            params.voice1Instrument = &kTone;
            params.voice1Samples = &recordings;
            params.voice1SampleSlot = 0;
            params.voice2Volume = 0.0f;
            int b = 0;
            int previous = -1;
            for (const int note : notes)
            {
                play(voice, note, 0, previous);
                previous = note;
                for (int done = 0; done < 1500; done += 32, ++b)
                {
                    c.set(params, b);
                    std::array<float, 32> left{};
                    std::array<float, 32> right{};
                    voice.renderAdd(left.data(), right.data(), 32, params);
                    for (std::size_t i = 0; i < left.size(); ++i)
                        trace[v].push_back(std::bit_cast<std::uint32_t>(left[i] + 3.0f * right[i]));
                    trace[v].push_back(static_cast<std::uint32_t>(voice.sampledLayer(0).position));
                    trace[v].push_back(std::bit_cast<std::uint32_t>(voice.sampledLayer(0).fraction));
                }
            }
        }
        ASSERT_EQ(trace[0].size(), trace[1].size());
        for (std::size_t i = 0; i < trace[0].size(); ++i)
            ASSERT_EQ(trace[0][i], trace[1][i]) << i;
        // The read moved and sounded.
        EXPECT_GT(voices[0]->sampledLayer(0).position, 100);
    }
}

TEST(SynthVoice, RecordingsReadBetweenTheirSamplesAddNoAudibleDistortion)
{
    // The sine recording a fifth and a bit up reads between its samples at every step; the cubic
    // interpolation keeps what it adds more than 70 dB below the tone, with and without the filter.
    const SampleBank bank = makeToneBank();
    for (bool filtered : {false, true})
    {
        SCOPED_TRACE(filtered ? "through the open filter" : "filter idle");
        VoiceParams params = steadyParams();
        params.voice1Instrument = &kTone;
        params.voice1Samples = &bank;
        params.voice1SampleSlot = 0;
        params.voice1Filter = filtered;
        params.voice2Filter = filtered;
        params.filterCutoff = 20000.0f;
        auto voice = preparedVoice();
        play(*voice, 67);
        const Stereo out = render(*voice, params, 6200, 27);
        const std::vector<double> m = magnitudeSpectrum(out.left, 2048, 4096);
        const double tone = midiFrequency(67.0);
        // Reading errors land far from the tone (images of the recording's rate), where the
        // window's own leakage is far below them.
        double near = 0.0;
        double away = 0.0;
        for (std::size_t k = 1; k < m.size(); ++k)
        {
            const double hz = static_cast<double>(k) * kRate / 4096.0;
            if (std::fabs(hz - tone) < 60.0)
                near += m[k] * m[k];
            else if (hz > 2000.0)
                away += m[k] * m[k];
        }
        EXPECT_LT(away / near, 1e-7);
    }
}

TEST(SynthVoice, WavetableSourcesReadTheBankCopyForTheirPitch)
{
    // A table holding one cycle of a sine and its third harmonic; the voice plays it at its note.
    WavetableBank bank;
    bank.resizePreservingContent(2);
    std::vector<float> cycle(kWavetableLength);
    for (int i = 0; i < kWavetableLength; ++i)
    {
        const double x = 2.0 * std::numbers::pi * i / kWavetableLength;
        cycle[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(x) + 0.5 * std::sin(3.0 * x));
    }
    bank.installTable(1, cycle.data(), kWavetableLength, 1.0f);
    VoiceParams params = steadyParams();
    params.voice1Shape = 5;
    params.voice1Wavetables = &bank;
    auto voice = preparedVoice();
    play(*voice, 57);
    const Stereo out = render(*voice, params, 8192);
    const std::vector<double> m = magnitudeSpectrum(out.left, 4096, 4096);
    EXPECT_NEAR(strongestFrequency(m, kRate, 4096, 100.0, 2000.0), 220.0, 2.0);
    EXPECT_NEAR(magnitudeNear(m, kRate, 4096, 660.0, 12.0) / magnitudeNear(m, kRate, 4096, 220.0, 12.0), 0.5,
                0.05);

    // A shape whose table the bank lacks is silent.
    params.voice1Shape = 9;
    auto missing = preparedVoice();
    play(*missing, 57);
    EXPECT_EQ(peak(render(*missing, params, 4800).left), 0.0f);

    // So is a table shape with no bank at all, on a voice whose last note read one, plain or
    // drifted.
    for (const float vintage : {0.0f, 1.0f})
    {
        SCOPED_TRACE(vintage);
        params.voice1Shape = 5;
        params.voice1Wavetables = &bank;
        params.voice1Vintage = vintage;
        play(*voice, 57);
        ASSERT_GT(peak(render(*voice, params, 4800).left), 0.1f);
        voice->noteOff();
        render(*voice, params, 4800);
        ASSERT_EQ(voice->ampStage(), EnvelopeStage::idle);
        params.voice1Wavetables = nullptr;
        play(*voice, 57);
        EXPECT_EQ(peak(render(*voice, params, 4800).left), 0.0f);
        voice->noteOff();
        render(*voice, params, 4800);
    }
}

TEST(SynthVoice, ANoteEndingMidBlockLeavesItsDriftsAndCopiesAsAnyBlockSizeWould)
{
    // The loop works out drifts, vintage ramps and thicken copies a piece ahead; a note that falls
    // silent part way through a piece must leave them where they stood on its last sample, so the
    // voice goes on the same whatever the block size.
    const SampleBank bank = makeToneBank();
    struct Case
    {
        const char* name;
        bool sampled;
        bool vintage;
    };
    for (const Case c : {Case{"oscillator", false, true}, Case{"recording", true, true},
                         Case{"oscillator without vintage", false, false}})
    {
        SCOPED_TRACE(c.name);
        VoiceParams params = steadyParams();
        params.voice1Thicken = 0.9f;
        params.voice1Vintage = c.vintage ? 1.0f : 0.0f;
        params.voice2Vintage = c.vintage ? 1.0f : 0.0f;
        params.ampEnvRelease = 0.013f;
        if (c.sampled)
        {
            params.voice1Instrument = &kTone;
            params.voice1Samples = &bank;
            params.voice1SampleSlot = 0;
        }
        std::array<std::unique_ptr<SynthVoice>, 2> voices = {preparedVoice(3), preparedVoice(3)};
        // Blocks of one sample never stop part way through a piece.
        const std::array<int, 2> blocks = {64, 1};
        std::array<Stereo, 2> out;
        for (std::size_t v = 0; v < 2; ++v)
        {
            play(*voices[v], 60);
            Stereo held = render(*voices[v], params, 3001, blocks[v]);
            voices[v]->noteOff();
            Stereo tail = render(*voices[v], params, 4000, blocks[v]);
            EXPECT_EQ(voices[v]->ampStage(), EnvelopeStage::idle);
            held.left.insert(held.left.end(), tail.left.begin(), tail.left.end());
            out[v] = held;
        }
        for (std::size_t i = 0; i < out[0].left.size(); ++i)
            ASSERT_EQ(out[0].left[i], out[1].left[i]) << i;
        for (int s = 0; s < 2; ++s)
        {
            EXPECT_EQ(voices[0]->drift(s).counter, voices[1]->drift(s).counter);
            EXPECT_EQ(voices[0]->drift(s).state, voices[1]->drift(s).state);
            EXPECT_EQ(voices[0]->drift(s).current, voices[1]->drift(s).current);
        }
        const SynthVoice::ThickenLayer& a = voices[0]->thickenLayer(0);
        const SynthVoice::ThickenLayer& b = voices[1]->thickenLayer(0);
        EXPECT_EQ(a.level, b.level);
        EXPECT_EQ(a.phase, b.phase);
        EXPECT_EQ(a.readPosition, b.readPosition);
        EXPECT_EQ(a.readFraction, b.readFraction);
        EXPECT_EQ(a.startCountdown, b.startCountdown);
        if (!c.vintage)
        {
            // Without vintage each copy steps by its own increment on every sample that sounded.
            std::size_t sounded = out[0].left.size();
            while (sounded > 0 && out[0].left[sounded - 1] == 0.0f)
                --sounded;
            float phase = 1.0f / 7.0f;
            for (std::size_t i = 0; i < sounded; ++i)
            {
                phase += a.increment[0];
                phase -= std::floor(phase);
            }
            EXPECT_EQ(a.phase[0], phase);
        }
    }
}

TEST(SynthVoice, ASilentVoiceReusingItsIncrementsRunsOnAndPlaysItsNextNoteAsTheFullWorking)
{
    // While a voice is silent its drift phases run on at increments it works out once, both
    // sources stepped side by side in lanes. The full working takes each source on its own with
    // increments worked out every time: a change of anything they are made from during the silence
    // (parameters, or the voice reset, prepared again, or given a note that never sounded) must be
    // picked up, or the drifts, and with them the next note, would differ.
    struct Change
    {
        const char* name;
        void (*apply)(VoiceParams&, SynthVoice&);
    };
    const Change changes[] = {
        {"nothing", [](VoiceParams&, SynthVoice&) {}},
        {"octave 1", [](VoiceParams& p, SynthVoice&) { p.voice1Octave = 1; }},
        {"octave 2", [](VoiceParams& p, SynthVoice&) { p.voice2Octave = -1; }},
        {"detune", [](VoiceParams& p, SynthVoice&) { p.oscDetune = 0.3f; }},
        {"vintage off", [](VoiceParams& p, SynthVoice&) { p.voice2Vintage = 0.0f; }},
        {"reset", [](VoiceParams&, SynthVoice& v) { v.reset(); }},
        {"prepared again", [](VoiceParams&, SynthVoice& v) { v.prepare(44100.0, 5, VoiceLane::main); }},
        {"unheard note on the other side",
         [](VoiceParams&, SynthVoice& v)
         {
             play(v, 62, 1);
             v.reset();
         }},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        std::array<std::unique_ptr<SynthVoice>, 2> voices = {preparedVoice(5), preparedVoice(5)};
        voices[1]->silentIncrementMemo = false;
        voices[1]->driftsInLanes = false;
        std::array<Stereo, 2> out;
        // The drift phases and counters after every silence, and every note's output.
        std::array<std::vector<std::uint32_t>, 2> trace;
        for (std::size_t v = 0; v < 2; ++v)
        {
            SynthVoice& voice = *voices[v];
            VoiceParams params = steadyParams();
            params.voice1Vintage = 1.0f;
            params.voice2Vintage = 1.0f;
            params.oscDetune = 0.1f;
            params.ampEnvRelease = 0.01f;
            // Two notes on opposite pan sides and at different pitches, each followed by a silence
            // in which the parameters change, in blocks of uneven length; then a last note.
            const std::array<int, 3> notes = {60, 67, 64};
            for (std::size_t n = 0; n < notes.size(); ++n)
            {
                play(voice, notes[n], static_cast<int>(n));
                Stereo part = render(voice, params, 2000);
                for (std::size_t i = 0; i < part.left.size(); ++i)
                    trace[v].push_back(std::bit_cast<std::uint32_t>(part.left[i] + 3.0f * part.right[i]));
                if (n + 1 == notes.size())
                {
                    out[v] = part;
                    break;
                }
                voice.noteOff();
                render(voice, params, 3000, 32);
                EXPECT_EQ(voice.ampStage(), EnvelopeStage::idle);
                change.apply(params, voice);
                render(voice, params, 12007, 23);
                for (int s = 0; s < 2; ++s)
                {
                    trace[v].push_back(std::bit_cast<std::uint32_t>(voice.driftPhase(s)));
                    trace[v].push_back(voice.drift(s).counter);
                }
                params = steadyParams();
                params.voice1Vintage = 1.0f;
                params.voice2Vintage = 1.0f;
                params.oscDetune = 0.1f;
                params.ampEnvRelease = 0.01f;
                render(voice, params, 5000, 32);
            }
        }
        ASSERT_EQ(trace[0].size(), trace[1].size());
        for (std::size_t i = 0; i < trace[0].size(); ++i)
            ASSERT_EQ(trace[0][i], trace[1][i]) << i;
        for (int s = 0; s < 2; ++s)
        {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(voices[0]->driftPhase(s)),
                      std::bit_cast<std::uint32_t>(voices[1]->driftPhase(s)));
            EXPECT_EQ(voices[0]->drift(s).counter, voices[1]->drift(s).counter);
            EXPECT_EQ(voices[0]->drift(s).state, voices[1]->drift(s).state);
            EXPECT_EQ(voices[0]->drift(s).current, voices[1]->drift(s).current);
        }
        ASSERT_EQ(out[0].left.size(), out[1].left.size());
        for (std::size_t i = 0; i < out[0].left.size(); ++i)
        {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0].left[i]),
                      std::bit_cast<std::uint32_t>(out[1].left[i]))
                << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0].right[i]),
                      std::bit_cast<std::uint32_t>(out[1].right[i]))
                << i;
        }
        EXPECT_GT(peak(out[0].left), 0.01f);
    }
}

TEST(SynthVoice, ModulatedPiecesRunStageByStageAsTheSampleLoopDoes)
{
    // A modulated voice runs each stage of its loop over a whole piece, choosing once per piece
    // which smoothers move, which envelope segment runs, which source case plays and whether a
    // declick fades; switched off it runs every stage of a sample before the next. Both must give
    // the same floats and leave the voice in the same state: with controls moving and settled,
    // through every envelope segment, a restart with its declick, and notes ending part way through
    // a piece.
    const SampleBank recordings = makeToneBank();
    WavetableBank tables;
    tables.resizePreservingContent(2);
    std::vector<float> cycle(kWavetableLength);
    for (int i = 0; i < kWavetableLength; ++i)
    {
        const double x = 2.0 * std::numbers::pi * i / kWavetableLength;
        cycle[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(x) + 0.3 * std::sin(5.0 * x));
    }
    tables.installTable(1, cycle.data(), kWavetableLength, 1.0f);
    int formantType = -1;
    for (int type = 0; type < 10; ++type)
        if (filterTypeDescriptor(type).specialKind == 1)
            formantType = type;
    ASSERT_GE(formantType, 0);

    enum class Source
    {
        oscillator,
        recording,
        wavetable,
    };
    struct Case
    {
        const char* name;
        Source source;
        // Sets the controls for block `b` (called before every block).
        void (*set)(VoiceParams&, int b, int formantType);
    };
    const Case cases[] = {
        {"vintage, controls settled", Source::oscillator,
         [](VoiceParams& p, int, int)
         {
             p.voice1Vintage = 1.0f;
             p.voice2Vintage = 1.0f;
         }},
        {"controls moving then settling", Source::oscillator,
         [](VoiceParams& p, int b, int)
         {
             if (b >= 24)
                 return;
             p.filterCutoff = 600.0f + 500.0f * static_cast<float>(b % 5);
             p.filterCutoffNormalized = static_cast<float>(b % 7) / 7.0f;
             p.filterResonance = 0.4f * static_cast<float>(b % 3);
             p.filterEnvAmount = b % 2 == 0 ? 0.6f : -0.4f;
             p.voice1Volume = 0.5f + 0.2f * static_cast<float>(b % 3);
             p.voice2Volume = 0.3f * static_cast<float>(b % 2);
             p.voice1Filter = b % 4 != 1;
             p.voice2Filter = b % 3 == 0;
             p.spreadWidth = 0.25f * static_cast<float>(b % 4);
         }},
        {"two controls moving, one settling before the other", Source::oscillator,
         [](VoiceParams& p, int b, int)
         {
             // Exactly two controls move (they step side by side in lanes): the cutoff on every
             // block until block 30, the envelope's amount every third block until block 12.
             if (b < 30)
                 p.filterCutoff = 700.0f + 400.0f * static_cast<float>(b % 5);
             if (b < 12)
                 p.filterEnvAmount = b % 3 == 0 ? 0.7f : 0.2f;
         }},
        {"a control gliding to 0 and snapping there", Source::oscillator,
         [](VoiceParams& p, int b, int)
         {
             p.voice1Vintage = 1.0f;
             p.filterEnvAmount = b < 4 ? 0.8f : 0.0f;
         }},
        {"vintage switched on and off", Source::oscillator,
         [](VoiceParams& p, int b, int)
         {
             p.voice1Vintage = (b / 9) % 2 == 0 ? 1.0f : 0.0f;
             p.voice2Vintage = (b / 13) % 2 == 0 ? 0.0f : 1.0f;
         }},
        {"thicken copies with vintage", Source::oscillator,
         [](VoiceParams& p, int b, int)
         {
             p.voice1Vintage = 1.0f;
             p.voice2Vintage = b < 20 ? 1.0f : 0.0f;
             p.voice1Thicken = 0.8f;
             // Early enough for the copies to fade out within the note.
             p.voice2Thicken = b < 6 ? 0.5f : 0.0f;
         }},
        {"square copies with vintage switched off and on again", Source::oscillator,
         [](VoiceParams& p, int b, int)
         {
             // The copies read the pulse duty on every sample, whatever the ramp.
             p.voice2Vintage = (b / 10) % 2 == 0 ? 1.0f : 0.0f;
             p.voice2Thicken = 0.6f;
         }},
        {"second source silent, then sounding", Source::oscillator,
         [](VoiceParams& p, int b, int)
         {
             p.voice1Vintage = 1.0f;
             p.voice2Volume = b < 12 ? 0.0f : 0.5f;
         }},
        {"recording with vintage and thicken copies", Source::recording,
         [](VoiceParams& p, int b, int)
         {
             p.voice1Vintage = b < 40 ? 1.0f : 0.0f;
             p.voice1Thicken = 0.7f;
         }},
        {"recording under moving controls", Source::recording,
         [](VoiceParams& p, int b, int)
         {
             p.filterCutoff = 900.0f + 300.0f * static_cast<float>(b % 4);
             p.voice1Volume = 0.4f + 0.1f * static_cast<float>(b % 5);
         }},
        {"recording running out under moving controls", Source::recording,
         [](VoiceParams& p, int b, int)
         {
             // Two octaves up the recording ends within the first note.
             p.voice1Octave = 2;
             p.voice1Volume = 0.4f + 0.1f * static_cast<float>(b % 5);
         }},
        {"wavetable with vintage", Source::wavetable,
         [](VoiceParams& p, int b, int)
         {
             p.voice1Vintage = 1.0f;
             p.filterCutoff = b < 10 ? 3000.0f : 1500.0f;
         }},
        {"sources taken off the filter while it rings", Source::oscillator,
         [](VoiceParams& p, int b, int)
         {
             // Into the restarted note (from block 50), whose declick leaves the filter to the
             // modulated loop until the voice turns steady with the filter ringing.
             p.filterResonance = 0.7f;
             p.voice1Filter = b < 52;
             p.voice2Filter = b < 52;
         }},
        {"many controls moving at once, then settling", Source::wavetable,
         [](VoiceParams& p, int b, int)
         {
             // Five controls move together (more than step side by side), the envelope's amount
             // through 0 and the pan through the centre; from block 30 all of them settle.
             const int k = b < 30 ? (b / 2) % 6 : 5;
             const auto f = static_cast<float>(k);
             p.filterCutoff = 600.0f + 250.0f * f;
             p.filterCutoffNormalized = 0.15f * f;
             p.filterEnvAmount = 0.3f * (f - 2.0f);
             p.filterResonance = 0.2f + 0.1f * f;
             p.spreadMode = static_cast<float>(kSpreadAlternate);
             p.spreadWidth = 0.2f * f;
         }},
        {"wavetable without vintage under moving controls", Source::wavetable,
         [](VoiceParams& p, int b, int)
         {
             p.filterCutoff = b < 10 ? 3000.0f : 1500.0f;
             p.voice1Volume = 0.4f + 0.1f * static_cast<float>(b % 5);
         }},
        {"two controls settling part way through pieces under plain sources", Source::oscillator,
         [](VoiceParams& p, int b, int)
         {
             // Steps small enough for the cutoff and the envelope's amount to reach their targets
             // within a few hundred samples, each on another sample, while the sources' phases
             // step beside them.
             const bool up = b % 16 < 8;
             p.filterCutoff = up ? 2000.2f : 2000.0f;
             p.filterEnvAmount = up ? 0.50005f : 0.5f;
             p.voice1Vintage = 0.0f;
             p.voice2Vintage = 0.0f;
         }},
        {"Pair panning, then its hold running out", Source::oscillator,
         [](VoiceParams& p, int b, int)
         {
             // Left early enough for the hold to run out within the note.
             p.spreadMode = b < 8 ? 2.0f : 0.0f;
             p.spreadWidth = 0.8f;
             p.voice1Vintage = 1.0f;
         }},
        {"formant filter swept by its envelope", Source::oscillator,
         [](VoiceParams& p, int b, int formant)
         {
             p.filterMode = formant;
             p.filterEnvAmount = b < 25 ? 0.7f : -0.3f;
             p.filterCutoffNormalized = 0.1f * static_cast<float>(b % 6);
             p.voice1Vintage = 1.0f;
         }},
        {"driven, Dual and Phase filters swept by their envelope, changing type", Source::oscillator,
         [](VoiceParams& p, int b, int)
         {
             // Filters that read the cutoff only on their refresh cadence, and changes between
             // them and filters that read it on every sample (crossfades within a piece).
             constexpr std::array<std::int32_t, 5> kTypes = {9, 0, 8, 2, 5};
             p.filterMode = kTypes[static_cast<std::size_t>(b / 11) % kTypes.size()];
             p.filterDrive = b % 23 < 17;
             p.filterStructure = (b / 7) % 2;
             p.filterEnvAmount = b < 25 ? 0.7f : -0.4f;
             p.filterCutoff = 700.0f + 150.0f * static_cast<float>(b % 5);
             p.voice1Vintage = b < 30 ? 1.0f : 0.0f;
         }},
        {"notch and comb under moving width, glide and cutoff knob, between clean types", Source::wavetable,
         [](VoiceParams& p, int b, int)
         {
             // The clean types read only the cutoff and the resonance; the notch and the comb
             // also read the width, the note and the cutoff knob, which move here on every block.
             constexpr std::array<std::int32_t, 4> kTypes = {3, 0, 5, 2};
             p.filterMode = kTypes[static_cast<std::size_t>(b / 9) % kTypes.size()];
             p.filterResonance = 0.2f + 0.15f * static_cast<float>(b % 5);
             p.filterCutoffNormalized = 0.1f * static_cast<float>(b % 8);
             p.filterCutoff = 800.0f + 400.0f * static_cast<float>(b % 3);
             p.phraseGlide = 0.05f;
         }},
        {"simplified filter", Source::oscillator,
         [](VoiceParams& p, int b, int)
         {
             p.macroFilterActive = true;
             p.macroFilterEnabled = true;
             p.macroLowpassHz = 1000.0f + 200.0f * static_cast<float>(b % 4);
             p.voice1Vintage = 1.0f;
         }},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::array<std::unique_ptr<SynthVoice>, 2> voices = {preparedVoice(7), preparedVoice(7)};
        // The reference runs sample by sample throughout, its vintage stage too.
        voices[1]->modulatedInStages = false;
        voices[1]->vintageInLanes = false;
        std::array<std::vector<float>, 2> out;
        for (std::size_t v = 0; v < 2; ++v)
        {
            SynthVoice& voice = *voices[v];
            VoiceParams params;
            params.ampEnvAttack = 0.004f;
            params.ampEnvDecay = 0.02f;
            params.ampEnvSustain = 0.6f;
            params.ampEnvRelease = 0.013f;
            params.filterEnvAttack = 0.003f;
            params.filterEnvDecay = 0.015f;
            params.filterEnvSustain = 0.3f;
            // Shorter than the amplitude's release, so the filter's envelope falls idle first.
            params.filterEnvRelease = 0.006f;
            params.filterEnvAmount = 0.5f;
            params.filterCutoff = 2000.0f;
            params.filterResonance = 0.3f;
            params.voice2Volume = 0.5f;
            params.voice2Shape = 1;
            params.oscDetune = 0.2f;
            if (c.source == Source::recording)
            {
                params.voice1Instrument = &kTone;
                params.voice1Samples = &recordings;
                params.voice1SampleSlot = 0;
            }
            else if (c.source == Source::wavetable)
            {
                params.voice1Shape = 5;
                params.voice1Wavetables = &tables;
            }
            // Blocks of uneven lengths, so that pieces start and end everywhere.
            const std::array<int, 6> blocks = {100, 64, 37, 128, 1, 90};
            int b = 0;
            const auto run = [&](int samples, int fixedBlock = 0)
            {
                for (int done = 0; done < samples; ++b)
                {
                    c.set(params, b, formantType);
                    const int n = std::min(
                        fixedBlock > 0 ? fixedBlock : blocks[static_cast<std::size_t>(b) % blocks.size()],
                        samples - done);
                    std::vector<float> left(static_cast<std::size_t>(n), 0.0f);
                    std::vector<float> right(static_cast<std::size_t>(n), 0.0f);
                    voice.renderAdd(left.data(), right.data(), n, params);
                    for (int i = 0; i < n; ++i)
                    {
                        out[v].push_back(left[static_cast<std::size_t>(i)]);
                        out[v].push_back(right[static_cast<std::size_t>(i)]);
                    }
                    done += n;
                }
            };
            play(voice, 60, 1);
            run(3500);
            // Restarted while sounding: the declick fades across piece boundaries.
            voice.startDeclick();
            play(voice, 67, 1, 60);
            run(2300);
            // A release of 624 samples ends part way through a piece.
            voice.noteOff();
            run(1500);
            EXPECT_EQ(voice.ampStage(), EnvelopeStage::idle);
            // Stolen right after the block in which it fell silent, in blocks of two: once of the
            // two the silent last sample ends a block and the declick starts from it.
            for (int shift = 0; shift < 2; ++shift)
            {
                play(voice, 55, 0);
                run(1200);
                voice.noteOff();
                run(shift, 1);
                for (int i = 0; i < 2000 && voice.ampStage() != EnvelopeStage::idle; ++i)
                    run(2, 2);
                EXPECT_EQ(voice.ampStage(), EnvelopeStage::idle);
                voice.startDeclick();
                play(voice, 62, 1);
                run(600);
            }
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        for (std::size_t i = 0; i < out[0].size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0][i]), std::bit_cast<std::uint32_t>(out[1][i])) << i;
        const SynthVoice& a = *voices[0];
        const SynthVoice& b = *voices[1];
        EXPECT_EQ(a.ampLevel(), b.ampLevel());
        EXPECT_EQ(a.filterLevel(), b.filterLevel());
        EXPECT_EQ(a.filterStage(), b.filterStage());
        EXPECT_EQ(a.panGains(), b.panGains());
        EXPECT_EQ(a.pairCutoffRatio(), b.pairCutoffRatio());
        EXPECT_EQ(a.pairCutoffCents(), b.pairCutoffCents());
        for (int s = 0; s < 2; ++s)
        {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.driftPhase(s)),
                      std::bit_cast<std::uint32_t>(b.driftPhase(s)));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.cleanPhase(s)),
                      std::bit_cast<std::uint32_t>(b.cleanPhase(s)));
            EXPECT_EQ(a.drift(s).counter, b.drift(s).counter);
            EXPECT_EQ(a.sampledLayer(s).position, b.sampledLayer(s).position);
            EXPECT_EQ(a.sampledLayer(s).fraction, b.sampledLayer(s).fraction);
            EXPECT_EQ(a.thickenLayer(s).phase, b.thickenLayer(s).phase);
            EXPECT_EQ(a.thickenLayer(s).level, b.thickenLayer(s).level);
        }
    }
}

TEST(SynthVoice, PlainPhasesOwedUnderARecordingAreReplayedAsTheSampleLoopSteppedThem)
{
    // While a recording sounds, the plain oscillator phase of a source that makes no sound is not
    // stepped on each piece: the steps it owes are replayed when something reads it. Switched off,
    // every piece steps it. Both must give the same floats and phases whenever the phase comes to
    // be read: a source switched on or routed to the filter mid-note, vintage switched on, the
    // detune moving, restarts, steals and a twin joining.
    const SampleBank recordings = makeToneBank();
    struct Case
    {
        const char* name;
        // The source that plays the recording; the other one is a plain oscillator.
        int recordingSource;
        // Sets the controls for block `b` (called before every block).
        void (*set)(VoiceParams&, int b);
    };
    const Case cases[] = {
        {"oscillator silent throughout", 0, [](VoiceParams&, int) {}},
        {"oscillator switched on mid-note", 0,
         [](VoiceParams& p, int b) { p.voice2Volume = b < 20 ? 0.0f : 0.5f; }},
        {"oscillator routed to the filter, then switched on", 0,
         [](VoiceParams& p, int b)
         {
             p.voice2Filter = b >= 20;
             p.voice2Volume = b < 30 ? 0.0f : 0.5f;
         }},
        {"vintage switched on the silent oscillator", 0,
         [](VoiceParams& p, int b)
         {
             p.voice2Vintage = b < 20 ? 0.0f : 1.0f;
             p.voice2Volume = b < 30 ? 0.0f : 0.5f;
         }},
        {"detune moving under the recording", 0,
         [](VoiceParams& p, int b)
         {
             p.oscDetune = 0.1f * static_cast<float>(b / 5);
             p.voice2Volume = (b / 17) % 2 == 0 ? 0.0f : 0.4f;
         }},
        {"recording on the second source", 1,
         [](VoiceParams& p, int b) { p.voice1Volume = (b / 23) % 2 == 0 ? 0.0f : 0.6f; }},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::array<std::unique_ptr<SynthVoice>, 2> voices = {preparedVoice(7), preparedVoice(7)};
        std::array<std::unique_ptr<SynthVoice>, 2> twins = {preparedVoice(9, VoiceLane::pair),
                                                            preparedVoice(9, VoiceLane::pair)};
        voices[1]->owingCleanSteps = false;
        twins[1]->owingCleanSteps = false;
        std::array<std::vector<float>, 2> out;
        for (std::size_t v = 0; v < 2; ++v)
        {
            SynthVoice& voice = *voices[v];
            SynthVoice& twin = *twins[v];
            bool twinJoined = false;
            VoiceParams params = steadyParams();
            params.voice1Filter = false;
            params.voice2Filter = false;
            params.voice1Shape = 1;
            params.voice2Shape = 1;
            params.spreadMode = 2.0f;
            params.spreadWidth = 0.5f;
            if (c.recordingSource == 0)
            {
                params.voice1Instrument = &kTone;
                params.voice1Samples = &recordings;
                params.voice1SampleSlot = 0;
                params.voice2Volume = 0.0f;
            }
            else
            {
                params.voice2Instrument = &kTone;
                params.voice2Samples = &recordings;
                params.voice2SampleSlot = 0;
                params.voice2Volume = 0.7f;
                params.voice1Volume = 0.0f;
            }
            const std::array<int, 6> blocks = {100, 64, 37, 128, 1, 90};
            int b = 0;
            const auto run = [&](int samples)
            {
                for (int done = 0; done < samples; ++b)
                {
                    c.set(params, b);
                    const int n =
                        std::min(blocks[static_cast<std::size_t>(b) % blocks.size()], samples - done);
                    std::vector<float> left(static_cast<std::size_t>(n), 0.0f);
                    std::vector<float> right(static_cast<std::size_t>(n), 0.0f);
                    voice.renderAdd(left.data(), right.data(), n, params);
                    // The twin joins part way through the first note and plays alongside.
                    if (b == 12)
                    {
                        twin.joinFrom(voice);
                        twinJoined = true;
                    }
                    else if (twinJoined)
                    {
                        twin.renderAdd(left.data(), right.data(), n, params);
                    }
                    for (int i = 0; i < n; ++i)
                    {
                        out[v].push_back(left[static_cast<std::size_t>(i)]);
                        out[v].push_back(right[static_cast<std::size_t>(i)]);
                    }
                    for (int s = 0; s < 2; ++s)
                    {
                        out[v].push_back(voice.cleanPhase(s));
                        out[v].push_back(twin.cleanPhase(s));
                    }
                    done += n;
                }
            };
            play(voice, 60, 0);
            run(4000);
            // Restarted while sounding, then at another pitch.
            voice.startDeclick();
            play(voice, 67, 0, 60);
            run(2500);
            voice.noteOff();
            twin.noteOff();
            run(3000);
            EXPECT_EQ(voice.ampStage(), EnvelopeStage::idle);
            // Stolen for a new note once silent.
            voice.startDeclick();
            play(voice, 55, 0);
            run(3000);
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        for (std::size_t i = 0; i < out[0].size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0][i]), std::bit_cast<std::uint32_t>(out[1][i])) << i;
    }
}

namespace
{

// Whether block `b` falls in the stretch in which a control is moved, to be put back after it.
bool during(int b)
{
    return b >= 20 && b < 45;
}

} // namespace

TEST(SynthVoice, AKeptBlockSetUpFollowsEveryChangeOfWhatItIsMadeFrom)
{
    // A sounding voice keeps its block set-up while the controls and its own state it reads stay
    // the same; switched off it works the set-up out on every block. Controls held for a while
    // and then changed once (each of them, and back again), a glide settling, vintage and thicken
    // switched during a note, the filter changing type (a crossfade), Pair mode on and off, and new
    // notes on the voice must all give the same floats and leave the voice in the same state.
    const SampleBank recordings = makeToneBank();
    WavetableBank tables;
    tables.resizePreservingContent(2);
    std::vector<float> cycle(kWavetableLength);
    for (int i = 0; i < kWavetableLength; ++i)
        cycle[static_cast<std::size_t>(i)] =
            static_cast<float>(std::sin(2.0 * std::numbers::pi * i / kWavetableLength));
    tables.installTable(1, cycle.data(), kWavetableLength, 1.0f);

    enum class Source
    {
        oscillator,
        recording,
        wavetable,
    };
    struct Case
    {
        const char* name;
        Source source;
        // Sets the controls for block `b` (called before every block); most hold for many blocks.
        void (*set)(VoiceParams&, int b);
    };
    const Case cases[] = {
        {"held", Source::oscillator, [](VoiceParams&, int) {}},
        {"volume", Source::recording, [](VoiceParams& p, int b) { p.voice1Volume = during(b) ? 0.3f : 0.8f; }},
        // While its volume glides to 0 the recording reads on; from where it rests it reads no more
        // (the glide takes some 1500 samples).
        {"source off and on again", Source::recording,
         [](VoiceParams& p, int b) { p.voice1Volume = b >= 10 && b < 70 ? 0.0f : 0.8f; }},
        {"second source on", Source::oscillator,
         [](VoiceParams& p, int b) { p.voice2Volume = during(b) ? 0.5f : 0.0f; }},
        {"routing", Source::recording, [](VoiceParams& p, int b) { p.voice1Filter = during(b); }},
        {"cutoff", Source::oscillator, [](VoiceParams& p, int b) { p.filterCutoff = during(b) ? 700.0f : 2500.0f; }},
        {"resonance", Source::oscillator,
         [](VoiceParams& p, int b) { p.filterResonance = during(b) ? 0.6f : 0.2f; }},
        {"envelope times", Source::recording,
         [](VoiceParams& p, int b)
         {
             p.ampEnvRelease = during(b) ? 0.05f : 0.02f;
             p.ampEnvSustain = during(b) ? 0.4f : 0.6f;
             p.filterEnvDecay = during(b) ? 0.05f : 0.01f;
         }},
        {"octave and detune", Source::recording,
         [](VoiceParams& p, int b)
         {
             p.voice1Octave = during(b) ? 1 : 0;
             p.oscDetune = b >= 60 ? 0.4f : 0.0f;
         }},
        {"glide settling", Source::recording, [](VoiceParams& p, int) { p.phraseGlide = 0.02f; }},
        {"spread width and mode", Source::oscillator,
         [](VoiceParams& p, int b)
         {
             p.spreadWidth = during(b) ? 0.9f : 0.3f;
             p.spreadMode = b >= 60 ? 3.0f : 0.0f;
         }},
        {"Pair mode on and off", Source::oscillator,
         [](VoiceParams& p, int b)
         {
             p.spreadMode = during(b) ? 2.0f : 0.0f;
             p.spreadWidth = 0.7f;
         }},
        {"vintage switched", Source::oscillator,
         [](VoiceParams& p, int b)
         {
             p.voice1Vintage = during(b) ? 1.0f : 0.0f;
             p.voice2Vintage = b >= 30 ? 1.0f : 0.0f;
         }},
        {"vintage on a wavetable, its drift moving", Source::wavetable,
         [](VoiceParams& p, int) { p.voice1Vintage = 1.0f; }},
        {"thicken copies fading in and out", Source::recording,
         [](VoiceParams& p, int b) { p.voice1Thicken = during(b) ? 0.6f : 0.0f; }},
        {"filter type changing", Source::oscillator,
         [](VoiceParams& p, int b)
         {
             p.filterMode = during(b) ? 2 : 0;
             p.filterDrive = b >= 60;
         }},
        {"simplified filter", Source::oscillator,
         [](VoiceParams& p, int b)
         {
             p.macroFilterActive = true;
             p.macroFilterEnabled = true;
             p.macroLowpassHz = during(b) ? 900.0f : 3000.0f;
         }},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::array<std::unique_ptr<SynthVoice>, 2> voices = {preparedVoice(9), preparedVoice(9)};
        voices[1]->setUpMemo = false;
        std::array<std::vector<std::uint32_t>, 2> trace;
        for (std::size_t v = 0; v < 2; ++v)
        {
            SynthVoice& voice = *voices[v];
            VoiceParams params;
            params.ampEnvAttack = 0.004f;
            params.ampEnvDecay = 0.02f;
            params.ampEnvSustain = 0.6f;
            params.ampEnvRelease = 0.02f;
            params.filterEnvAttack = 0.003f;
            params.filterEnvDecay = 0.01f;
            params.filterEnvSustain = 0.3f;
            params.filterEnvRelease = 0.01f;
            params.filterEnvAmount = 0.4f;
            params.filterCutoff = 2500.0f;
            params.filterResonance = 0.2f;
            params.voice2Volume = 0.0f;
            params.voice2Shape = 1;
            if (c.source == Source::recording)
            {
                params.voice1Instrument = &kTone;
                params.voice1Samples = &recordings;
                params.voice1SampleSlot = 0;
                params.voice1Filter = false;
                params.voice2Filter = false;
            }
            else if (c.source == Source::wavetable)
            {
                params.voice1Shape = 5;
                params.voice1Wavetables = &tables;
            }
            // Mostly blocks of 32, the engine's tick, with some of other lengths.
            const std::array<int, 8> blocks = {32, 32, 32, 17, 32, 32, 64, 32};
            int b = 0;
            const auto run = [&](int count)
            {
                for (int k = 0; k < count; ++k, ++b)
                {
                    c.set(params, b);
                    const int n = blocks[static_cast<std::size_t>(b) % blocks.size()];
                    std::vector<float> left(static_cast<std::size_t>(n), 0.0f);
                    std::vector<float> right(static_cast<std::size_t>(n), 0.0f);
                    voice.renderAdd(left.data(), right.data(), n, params);
                    for (int i = 0; i < n; ++i)
                        trace[v].push_back(std::bit_cast<std::uint32_t>(left[static_cast<std::size_t>(i)]) ^
                                           (std::bit_cast<std::uint32_t>(right[static_cast<std::size_t>(i)]) << 1));
                }
            };
            play(voice, 60, 1);
            run(80);
            // A new note on the sounding voice, from another lane, gliding in where the case glides.
            voice.startDeclick();
            play(voice, 64, 2, 60);
            run(70);
            voice.noteOff();
            run(60);
            EXPECT_EQ(voice.ampStage(), EnvelopeStage::idle);
        }
        ASSERT_EQ(trace[0].size(), trace[1].size());
        for (std::size_t i = 0; i < trace[0].size(); ++i)
            ASSERT_EQ(trace[0][i], trace[1][i]) << i;
        const SynthVoice& a = *voices[0];
        const SynthVoice& r = *voices[1];
        EXPECT_EQ(a.panGains(), r.panGains());
        EXPECT_EQ(a.glidingPitch(), r.glidingPitch());
        for (int s = 0; s < 2; ++s)
        {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.driftPhase(s)), std::bit_cast<std::uint32_t>(r.driftPhase(s)));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.cleanPhase(s)), std::bit_cast<std::uint32_t>(r.cleanPhase(s)));
            EXPECT_EQ(a.sampledLayer(s).position, r.sampledLayer(s).position);
            EXPECT_EQ(a.thickenLayer(s).level, r.thickenLayer(s).level);
        }
    }
}

TEST(SynthVoice, ASteadyPieceOfOneRecordingRendersAsTheGeneralSteadyPath)
{
    // A steady piece in which one recording alone sounds takes its own path; switched off, the
    // general one. Both must give the same floats and leave the read, the owed plain phases and
    // the drifts where the other does: the recording on either source, through attack, decay,
    // both envelopes held, a release ending part way through a block, the read running off the
    // recording's end, blocks of odd sizes and ones longer than a piece (which take the general
    // path), and both sources sounding (never the own path).
    const SampleBank recordings = makeToneBank();
    struct Case
    {
        const char* name;
        int source; // 0, 1, or 2 for both
        int note;
        int block;
    };
    const Case cases[] = {
        {"first source", 0, 55, 64},   {"second source", 1, 55, 64}, {"odd blocks", 0, 58, 27},
        {"off the end", 1, 72, 50},    {"long blocks", 0, 55, 100},  {"both sources", 2, 55, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::array<std::unique_ptr<SynthVoice>, 2> voices = {preparedVoice(3), preparedVoice(3)};
        voices[1]->sampledSteadyPieces = false;
        std::array<std::vector<std::uint32_t>, 2> trace;
        for (std::size_t v = 0; v < 2; ++v)
        {
            SynthVoice& voice = *voices[v];
            VoiceParams params = steadyParams();
            params.voice1Filter = false;
            params.voice2Filter = false;
            params.ampEnvSustain = 0.7f;
            params.ampEnvDecay = 0.1f;
            params.ampEnvRelease = 0.013f;
            params.filterEnvDecay = 0.05f;
            params.voice1Volume = c.source == 1 ? 0.0f : 0.8f;
            params.voice2Volume = c.source == 0 ? 0.0f : 0.6f;
            if (c.source != 1)
            {
                params.voice1Instrument = &kTone;
                params.voice1Samples = &recordings;
            }
            if (c.source != 0)
            {
                params.voice2Instrument = &kTone;
                params.voice2Samples = &recordings;
            }
            const auto take = [&](int n)
            {
                for (int done = 0; done < n; done += c.block)
                {
                    std::vector<float> left(static_cast<std::size_t>(c.block));
                    std::vector<float> right(static_cast<std::size_t>(c.block));
                    voice.renderAdd(left.data(), right.data(), c.block, params);
                    for (std::size_t i = 0; i < left.size(); ++i)
                        trace[v].push_back(std::bit_cast<std::uint32_t>(left[i] + 3.0f * right[i]));
                    for (int s = 0; s < 2; ++s)
                    {
                        trace[v].push_back(static_cast<std::uint32_t>(voice.sampledLayer(s).position));
                        trace[v].push_back(std::bit_cast<std::uint32_t>(voice.sampledLayer(s).fraction));
                        trace[v].push_back(std::bit_cast<std::uint32_t>(voice.cleanPhase(s)));
                        trace[v].push_back(std::bit_cast<std::uint32_t>(voice.driftPhase(s)));
                    }
                    trace[v].push_back(std::bit_cast<std::uint32_t>(voice.filterLevel()));
                    trace[v].push_back(static_cast<std::uint32_t>(voice.filterStage()));
                }
            };
            play(voice, c.note);
            take(14000);
            EXPECT_EQ(voice.ampStage(), EnvelopeStage::sustain);
            voice.noteOff();
            take(1500);
            EXPECT_EQ(voice.ampStage(), EnvelopeStage::idle);
            // A second note on the same voice starts from what the first left.
            play(voice, c.note + 2);
            take(3000);
        }
        ASSERT_EQ(trace[0].size(), trace[1].size());
        for (std::size_t i = 0; i < trace[0].size(); ++i)
            ASSERT_EQ(trace[0][i], trace[1][i]) << i;
        // The read moved and sounded.
        EXPECT_GT(voices[0]->sampledLayer(c.source == 1 ? 1 : 0).position, 1000);
    }
}
