// The synth engine: voice choice and stealing, note handles, chord strikes, the Pair twins, chord
// size gains, counters, repeatability and a rendered chord measured as sound.

#include "VoiceRendering.h"
#include "support/AllocationCounter.h"

#include "engine/chords/Chord.h"
#include "engine/voices/SynthEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace zavrin;
using namespace zavrin::test;

namespace
{

std::unique_ptr<SynthEngine> preparedEngine(PolyphonyCount chordSize = 4)
{
    auto engine = std::make_unique<SynthEngine>();
    engine->prepare(kRate);
    engine->setChordSize(chordSize);
    return engine;
}

// An engine whose every voice takes every step, with none of the silent voices' shortcuts: the
// reference the shortcuts must render exactly as.
std::unique_ptr<SynthEngine> everyStepEngine()
{
    auto engine = preparedEngine();
    engine->silentShortcut = false;
    for (auto* voices : {&engine->voices, &engine->pairVoices})
        for (SynthVoice& voice : *voices)
        {
            voice.silentIncrementMemo = false;
            voice.driftsInLanes = false;
        }
    return engine;
}

Stereo render(SynthEngine& engine, const VoiceParams& params, int n, int block = 32)
{
    return renderBlocks(n, block,
                        [&](float* l, float* r, int count)
                        { engine.render(l, r, count, params, nullptr, nullptr); });
}

// Both channels of a render, left then right, after what `all` already holds.
void append(std::vector<float>& all, const Stereo& s)
{
    all.insert(all.end(), s.left.begin(), s.left.end());
    all.insert(all.end(), s.right.begin(), s.right.end());
}

Chord chordOf(std::initializer_list<int> notes, bool captured = false)
{
    Chord chord;
    for (int note : notes)
        chord.notes[static_cast<std::size_t>(chord.count++)] = static_cast<std::int8_t>(note);
    chord.captured = captured;
    return chord;
}

// Long notes: every started voice keeps sounding through the test.
VoiceParams longParams()
{
    VoiceParams p = steadyParams();
    p.ampEnvRelease = 5.0f;
    return p;
}

int soundingVoices(const SynthEngine& engine)
{
    int count = 0;
    for (const auto& voice : engine.voices)
        count += voice.isSounding() ? 1 : 0;
    return count;
}

struct ObservedNotes
{
    std::vector<int> notes;
    std::vector<float> velocities;

    static void record(void* context, int note, float velocity)
    {
        auto* self = static_cast<ObservedNotes*>(context);
        self->notes.push_back(note);
        self->velocities.push_back(velocity);
    }
};

} // namespace

TEST(SynthEngine, NewNotesTakeTheFirstThreeTimesChordSizeVoicesThenSteal)
{
    for (PolyphonyCount size : {PolyphonyCount{4}, PolyphonyCount{5}, PolyphonyCount{6}})
    {
        SCOPED_TRACE(static_cast<int>(size));
        auto engine = preparedEngine(size);
        const VoiceParams params = longParams();
        const int pool = 3 * size;
        EXPECT_EQ(engine->voicePoolSize(), pool);
        for (int i = 0; i < pool; ++i)
        {
            const NoteHandle handle = engine->noteOn(40 + i, 1.0f, -1, 0);
            EXPECT_EQ(noteHandleVoice(handle), static_cast<std::uint32_t>(i));
            EXPECT_EQ(noteHandleSerial(handle), static_cast<std::uint32_t>(i + 1));
            render(*engine, params, 32);
        }
        for (int i = pool; i < SynthEngine::kVoiceCount; ++i)
            EXPECT_EQ(engine->voices[static_cast<std::size_t>(i)].ampStage(), EnvelopeStage::idle) << i;

        // The next note steals: all notes belong to the same (no) chord strike and none is
        // releasing, so the lowest index goes, fading out what it played.
        const NoteHandle stolen = engine->noteOn(90, 1.0f, -1, 0);
        EXPECT_EQ(noteHandleVoice(stolen), 0u);
        EXPECT_EQ(engine->voices[0].currentNote(), 90);
        EXPECT_EQ(engine->voices[0].declickCountdown(), 192);
        EXPECT_EQ(soundingVoices(*engine), pool);
    }
}

TEST(SynthEngine, StealsTheOldestChordStrikeFirstAndItsReleasingVoicesBeforeTheOthers)
{
    auto engine = preparedEngine();
    const VoiceParams params = longParams();
    // Strike 1: four voices, released by strike 2, which is released by strike 3.
    for (int strike = 0; strike < 3; ++strike)
    {
        engine->playChord(chordOf({48 + strike, 52 + strike, 55 + strike, 59 + strike}), 1.0f);
        render(*engine, params, 64);
    }
    ASSERT_EQ(soundingVoices(*engine), 12);
    engine->playChord(chordOf({60, 64, 67, 71}), 1.0f);
    EXPECT_EQ(engine->chordVoices, (std::array<std::int32_t, 6>{0, 1, 2, 3, -1, -1}));
    for (int i = 0; i < 4; ++i)
    {
        const SynthVoice& voice = engine->voices[static_cast<std::size_t>(i)];
        EXPECT_EQ(voice.currentChordSerial(), 4u);
        EXPECT_EQ(voice.ampStage(), EnvelopeStage::attack);
        EXPECT_EQ(voice.declickCountdown(), 192);
    }

    // Notes of no strike (serial 0) on voices 0..3, then a strike on 4..7 that releases them, then
    // four more notes of that strike on 8..11, one of them released.
    engine = preparedEngine();
    for (int i = 0; i < 4; ++i)
        engine->noteOn(40 + i, 1.0f, i, 0);
    render(*engine, params, 64);
    engine->playChord(chordOf({50, 53, 57, 60}), 1.0f);
    std::array<NoteHandle, 4> late{};
    for (int i = 0; i < 4; ++i)
        late[static_cast<std::size_t>(i)] = engine->noteOn(70 + i, 1.0f, i, 0);
    render(*engine, params, 64);
    engine->noteOff(late[1]);
    ASSERT_EQ(noteHandleVoice(late[1]), 9u);
    ASSERT_TRUE(engine->voices[9].isReleasing());
    // The older strike goes first even though a newer voice is releasing...
    EXPECT_EQ(noteHandleVoice(engine->noteOn(80, 1.0f, -1, 0)), 0u);
    EXPECT_EQ(noteHandleVoice(engine->noteOn(81, 1.0f, -1, 0)), 1u);
    EXPECT_EQ(noteHandleVoice(engine->noteOn(82, 1.0f, -1, 0)), 2u);
    EXPECT_EQ(noteHandleVoice(engine->noteOn(83, 1.0f, -1, 0)), 3u);
    // ...and once only strike 1 is left, its releasing voice goes before the lower indices; after
    // that the lowest index of the strike.
    EXPECT_EQ(noteHandleVoice(engine->noteOn(84, 1.0f, -1, 0)), 9u);
    EXPECT_EQ(noteHandleVoice(engine->noteOn(85, 1.0f, -1, 0)), 0u);
}

TEST(SynthEngine, StaleHandlesReleaseNothing)
{
    auto engine = preparedEngine();
    const VoiceParams params = longParams();
    const NoteHandle first = engine->noteOn(60, 1.0f, 0, 0);
    for (int i = 1; i < 12; ++i)
        engine->noteOn(60 + i, 1.0f, -1, 0);
    render(*engine, params, 64);
    const NoteHandle replacement = engine->noteOn(80, 1.0f, 0, 0);
    ASSERT_EQ(noteHandleVoice(replacement), noteHandleVoice(first));

    engine->noteOff(first);
    EXPECT_EQ(engine->voices[0].ampStage(), EnvelopeStage::attack);
    engine->noteOff(makeNoteHandle(kNoSynthVoice, noteHandleSerial(replacement)));
    engine->noteOff(makeNoteHandle(18, noteHandleSerial(replacement)));
    EXPECT_EQ(engine->voices[0].ampStage(), EnvelopeStage::attack);
    EXPECT_EQ(soundingVoices(*engine), 12);
    for (const auto& voice : engine->voices)
        EXPECT_NE(voice.ampStage(), EnvelopeStage::release);

    engine->noteOff(replacement);
    EXPECT_EQ(engine->voices[0].ampStage(), EnvelopeStage::release);
    EXPECT_EQ(engine->voices[0].filterStage(), EnvelopeStage::release);
}

TEST(SynthEngine, ChordStrikesFillTheChordSizeWithOctaveDoublings)
{
    struct Case
    {
        const char* name;
        Chord chord;
        PolyphonyCount chordSize;
        std::vector<int> expected;
        float gain;
    };
    const Case cases[] = {
        {"a triad at 4 adds its root an octave up", chordOf({48, 52, 55}), 4, {48, 52, 55, 60}, 1.0f},
        {"a triad at 5", chordOf({48, 52, 55}), 5, {48, 52, 55, 60, 64}, 0.89f},
        {"a captured triad at 5 sounds only its notes", chordOf({48, 52, 55}, true), 5, {48, 52, 55}, 1.0f},
        {"four notes at 6", chordOf({48, 52, 55, 59}), 6, {48, 52, 55, 59, 60, 64}, 0.81f},
        {"two notes at 6 wrap twice", chordOf({60, 67}), 6, {60, 67, 72, 79, 84, 91}, 0.81f},
        {"one note sounds once", chordOf({60}), 6, {60}, 1.0f},
        {"six notes at 4 keep the lowest four", chordOf({40, 44, 47, 50, 53, 57}), 4, {40, 44, 47, 50}, 1.0f},
        {"a captured six at 5", chordOf({40, 44, 47, 50, 53, 57}, true), 5, {40, 44, 47, 50, 53}, 0.89f},
        {"doublings stop at 127", chordOf({118, 125}), 4, {118, 125, 127, 127}, 1.0f},
        {"an empty chord sounds nothing", chordOf({}), 4, {}, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto engine = preparedEngine(c.chordSize);
        const bool parity = engine->chordParity;
        engine->playChord(c.chord, 0.5f);
        EXPECT_EQ(engine->chordSerial, 1u);
        EXPECT_EQ(engine->chordParity, !parity);
        EXPECT_EQ(engine->chordVelocity, 0.5f);
        EXPECT_EQ(soundingVoices(*engine), static_cast<int>(c.expected.size()));
        for (std::size_t lane = 0; lane < 6; ++lane)
        {
            if (lane >= c.expected.size())
            {
                EXPECT_EQ(engine->chordVoices[lane], -1);
                continue;
            }
            const SynthVoice& voice = engine->voices[static_cast<std::size_t>(engine->chordVoices[lane])];
            EXPECT_EQ(voice.currentNote(), c.expected[lane]) << lane;
            EXPECT_EQ(voice.currentChordLane(), static_cast<int>(lane));
            EXPECT_EQ(voice.currentPanSign(), lane % 2 == 0 ? 1.0f : -1.0f);
            EXPECT_FLOAT_EQ(voice.noteGain(), c.gain * 0.5f);
            EXPECT_EQ(voice.noteVelocity(), 0.5f);
            EXPECT_EQ(engine->lastNoteByLane[lane], c.expected[lane]);
        }
    }
}

TEST(SynthEngine, ANewStrikeReleasesTheOldOneAndReleaseChordOnlyTheCurrentOne)
{
    auto engine = preparedEngine();
    const VoiceParams params = longParams();
    engine->playChord(chordOf({48, 52, 55, 59}), 1.0f);
    render(*engine, params, 64);
    engine->playChord(chordOf({50, 53, 57, 60}), 1.0f);
    const NoteHandle extra = engine->noteOn(72, 1.0f, -1, 0);
    render(*engine, params, 64);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(engine->voices[static_cast<std::size_t>(i)].ampStage(), EnvelopeStage::release);
    for (int i = 4; i < 9; ++i)
        EXPECT_EQ(engine->voices[static_cast<std::size_t>(i)].ampStage(), EnvelopeStage::sustain) << i;

    engine->releaseChord();
    for (int i = 4; i < 9; ++i)
        EXPECT_EQ(engine->voices[static_cast<std::size_t>(i)].ampStage(), EnvelopeStage::release) << i;
    EXPECT_EQ(noteHandleVoice(extra), 8u) << "a note started under the strike belongs to it";

    // A note of an older strike is left as it is.
    engine->playChord(chordOf({60}), 1.0f);
    engine->playChord(chordOf({62}), 1.0f);
    const NoteHandle held = engine->noteOn(74, 1.0f, -1, 0);
    engine->playChord(chordOf({64}), 1.0f);
    (void)held;
    engine->releaseChord();
    EXPECT_EQ(engine->voices[noteHandleVoice(held)].ampStage(), EnvelopeStage::release)
        << "released by the strike after it";
}

TEST(SynthEngine, LanesSetPanSignGlideSourceAndChordSizeGain)
{
    auto engine = preparedEngine();
    engine->noteOn(60, 1.0f, 1, 0);
    const NoteHandle second = engine->noteOn(64, 1.0f, 1, 0);
    const SynthVoice& voice = engine->voices[noteHandleVoice(second)];
    EXPECT_EQ(voice.currentPanSign(), -1.0f);
    EXPECT_EQ(voice.glidingPitch(), 60.0f) << "glides from the lane's previous note";
    EXPECT_EQ(engine->lastNoteByLane[1], 64);

    // Lane 5 is no lane of a 4-note chord: pan sign +1, no glide source, memory untouched.
    const NoteHandle outside = engine->noteOn(67, 1.0f, 5, 0);
    EXPECT_EQ(engine->voices[noteHandleVoice(outside)].currentPanSign(), 1.0f);
    EXPECT_EQ(engine->voices[noteHandleVoice(outside)].glidingPitch(), 67.0f);
    EXPECT_EQ(engine->lastNoteByLane, (std::array<std::int32_t, 6>{-1, 64, -1, -1, -1, -1}));
    const NoteHandle negative = engine->noteOn(69, 1.0f, -1, 0);
    EXPECT_EQ(engine->voices[noteHandleVoice(negative)].currentPanSign(), 1.0f);

    // A new chord size forgets the lanes.
    engine->setChordSize(5);
    EXPECT_EQ(engine->lastNoteByLane, (std::array<std::int32_t, 6>{-1, -1, -1, -1, -1, -1}));

    struct Case
    {
        int laneCount;
        PolyphonyCount chordSize;
        float gain;
    };
    const Case cases[] = {
        {3, 6, 1.0f},  {4, 6, 1.0f}, {5, 4, 0.89f}, {6, 4, 0.81f},
        {9, 4, 0.81f}, {0, 4, 1.0f}, {0, 5, 0.89f}, {-1, 6, 0.81f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.laneCount);
        engine->setChordSize(c.chordSize);
        const NoteHandle h = engine->noteOn(60, 0.5f, 0, c.laneCount);
        EXPECT_FLOAT_EQ(engine->voices[noteHandleVoice(h)].noteGain(), 0.5f * c.gain);
    }
}

TEST(SynthEngine, CountsNoteStartsAndTellsTheObserver)
{
    auto engine = preparedEngine();
    ObservedNotes observed;
    engine->noteOnObserver = &ObservedNotes::record;
    engine->noteOnObserverContext = &observed;

    engine->playChord(chordOf({48, 52, 55}), 0.7f);
    engine->noteOn(72, 0.3f, 0, 0);
    EXPECT_EQ(engine->noteOnCount, 5u);
    EXPECT_EQ(observed.notes, (std::vector<int>{48, 52, 55, 60, 72}));
    EXPECT_EQ(observed.velocities.back(), 0.3f);

    // A percussion-only note tells the observer but starts no synth voice.
    const int before = soundingVoices(*engine);
    const std::uint32_t serial = engine->noteSerial;
    const NoteHandle hit = engine->percussionNoteOn(50, 1.0f, 0, 0);
    EXPECT_EQ(noteHandleVoice(hit), kNoSynthVoice);
    EXPECT_EQ(noteHandleSerial(hit), serial + 1);
    EXPECT_EQ(engine->noteSerial, serial + 1);
    EXPECT_EQ(soundingVoices(*engine), before);
    EXPECT_EQ(observed.notes.back(), 50);
    EXPECT_EQ(engine->noteOnCount, 5u);
    engine->noteOff(hit);
    EXPECT_EQ(soundingVoices(*engine), before);
}

TEST(SynthEngine, PairModeIsOnForSpreadModesThatRoundToIt)
{
    // The spread mode is a float: Pair is on for the values that round to it (halves away from
    // zero), as std::lround takes them, and off for the others, NaN among them.
    const float pair = static_cast<float>(kSpreadPair);
    for (const float mode :
         {pair, pair - 0.5f, std::nextafter(pair - 0.5f, 0.0f), std::nextafter(pair + 0.5f, 0.0f),
          pair + 0.5f, pair + 1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(mode);
        auto engine = preparedEngine();
        VoiceParams params = longParams();
        params.spreadMode = mode;
        engine->noteOn(60, 1.0f, 0, 0);
        const Stereo out = render(*engine, params, 64);
        EXPECT_GT(rms(out.left) + rms(out.right), 0.01);
        const bool expected = !std::isnan(mode) && std::lround(mode) == kSpreadPair;
        EXPECT_EQ(engine->pairActive, expected);
        EXPECT_EQ(engine->pairVoices[0].isSounding(), expected);
    }
}

TEST(SynthEngine, PairModeGivesSoundingNotesATwinOffsetInPhase)
{
    auto engine = preparedEngine();
    VoiceParams params = longParams();
    engine->noteOn(60, 1.0f, 0, 0);
    engine->noteOn(64, 1.0f, 1, 0);
    render(*engine, params, 64);
    EXPECT_FALSE(engine->pairActive);
    EXPECT_EQ(engine->pairVoices[0].ampStage(), EnvelopeStage::idle) << "no twin while Pair is off";

    params.spreadMode = static_cast<float>(kSpreadPair);
    params.spreadWidth = 1.0f;
    const Stereo out = render(*engine, params, 960);
    EXPECT_TRUE(engine->pairActive);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const SynthVoice& main = engine->voices[static_cast<std::size_t>(i)];
        const SynthVoice& twin = engine->pairVoices[static_cast<std::size_t>(i)];
        EXPECT_EQ(twin.currentNote(), main.currentNote());
        EXPECT_EQ(twin.currentNoteSerial(), main.currentNoteSerial());
        EXPECT_TRUE(twin.isSounding());
        // The twin runs 0.05 to 0.25 of a cycle away from its main voice.
        float distance = twin.cleanPhase(0) - main.cleanPhase(0);
        distance -= std::floor(distance);
        EXPECT_GE(distance, 0.05f - 1e-4f);
        EXPECT_LE(distance, 0.25f + 1e-4f);
    }
    EXPECT_EQ(engine->pairVoices[2].ampStage(), EnvelopeStage::idle);
    // At full width the main copies sit left and the twins right, at equal levels.
    EXPECT_NEAR(toDecibels(rms(out.left, 480) / rms(out.right, 480)), 0.0, 3.0);

    // In Pair a new note starts its twin, and a note-off releases both.
    const NoteHandle added = engine->noteOn(67, 1.0f, 2, 0);
    const std::size_t index = noteHandleVoice(added);
    EXPECT_EQ(engine->pairVoices[index].currentNote(), 67);
    EXPECT_EQ(engine->pairVoices[index].ampStage(), EnvelopeStage::attack);
    engine->noteOff(added);
    EXPECT_EQ(engine->voices[index].ampStage(), EnvelopeStage::release);
    EXPECT_EQ(engine->pairVoices[index].ampStage(), EnvelopeStage::release);
}

TEST(SynthEngine, LeavingPairFadesTheTwinsForThirtyMillisecondsUnlessPairReturns)
{
    auto engine = preparedEngine();
    VoiceParams params = longParams();
    params.spreadMode = static_cast<float>(kSpreadPair);
    params.spreadWidth = 1.0f;
    engine->noteOn(60, 1.0f, 0, 0);
    render(*engine, params, 64);
    ASSERT_TRUE(engine->pairActive);

    // Away for 20 ms and back: the twin stays.
    params.spreadMode = static_cast<float>(kSpreadLeftToRight);
    render(*engine, params, 960);
    EXPECT_TRUE(engine->pairActive);
    EXPECT_EQ(engine->pairFadeRemaining, 1440 - 960);
    params.spreadMode = static_cast<float>(kSpreadPair);
    render(*engine, params, 64);
    EXPECT_TRUE(engine->pairActive);
    EXPECT_EQ(engine->pairFadeRemaining, 0);
    EXPECT_EQ(engine->pairVoices[0].currentNote(), 60);

    // Away for good: the twin fades out over the pan smoothing and is silenced after 30 ms.
    params.spreadMode = static_cast<float>(kSpreadLeftToRight);
    params.spreadWidth = 0.0f;
    render(*engine, params, 1408);
    EXPECT_TRUE(engine->pairActive);
    EXPECT_LT(engine->pairVoices[0].panGains()[1], 1e-3f);
    render(*engine, params, 32);
    EXPECT_FALSE(engine->pairActive);
    EXPECT_EQ(engine->pairFadeRemaining, 0);
    EXPECT_EQ(engine->pairVoices[0].currentNote(), -1);
    EXPECT_FALSE(engine->pairVoices[0].isSounding());

    // Now a note-off reaches only the main voice, and new notes get no twin.
    const NoteHandle solo = engine->noteOn(62, 1.0f, 1, 0);
    EXPECT_EQ(engine->pairVoices[noteHandleVoice(solo)].ampStage(), EnvelopeStage::idle);
}

TEST(SynthEngine, TheSameInputRendersBitIdentically)
{
    // Vintage drift, thicken, random panning, Pair twins, chord strikes and steals: everything that
    // draws random values, on two fresh engines.
    const auto perform = [](SynthEngine& engine)
    {
        VoiceParams params = steadyParams();
        params.voice1Vintage = 1.0f;
        params.voice2Vintage = 1.0f;
        params.voice2Volume = 0.4f;
        params.voice2Shape = 1;
        params.voice1Thicken = 0.7f;
        params.spreadMode = static_cast<float>(kSpreadRandom);
        params.spreadWidth = 0.8f;
        params.filterCutoff = 3000.0f;
        params.filterResonance = 0.5f;
        params.filterEnvAmount = 0.5f;
        std::vector<float> all;
        const auto take = [&](const Stereo& s) { append(all, s); };
        engine.playChord(chordOf({48, 52, 55}), 0.8f);
        take(render(engine, params, 4800));
        const NoteHandle h = engine.noteOn(72, 0.6f, 1, 0);
        take(render(engine, params, 2400));
        params.spreadMode = static_cast<float>(kSpreadPair);
        take(render(engine, params, 2400));
        engine.noteOff(h);
        engine.playChord(chordOf({50, 53, 57, 60}), 1.0f);
        for (int i = 0; i < 14; ++i)
            engine.noteOn(60 + i, 0.5f, i % 4, 0);
        params.spreadMode = static_cast<float>(kSpreadPingPong);
        take(render(engine, params, 9600));
        engine.releaseChord();
        take(render(engine, params, 9600));
        return all;
    };
    auto first = preparedEngine();
    auto second = preparedEngine();
    const std::vector<float> a = perform(*first);
    const std::vector<float> b = perform(*second);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_GT(rms(a), 0.01);
    EXPECT_TRUE(a == b);
}

TEST(SynthEngine, ACMajorChordSoundsAtItsFundamentalsCleanly)
{
    auto engine = preparedEngine();
    const VoiceParams params; // the record's defaults: a saw through the open lowpass
    engine->playChord(chordOf({48, 52, 55}), 0.8f);
    const Stereo held = render(*engine, params, 48000);
    engine->releaseChord();
    const Stereo tail = render(*engine, params, 48000);
    const std::vector<float> mono = held.mono();

    for (const auto* channel : {&held.left, &held.right, &tail.left, &tail.right})
    {
        EXPECT_TRUE(allFinite(*channel));
        EXPECT_FALSE(hasSubnormals(*channel));
    }
    // Four saws (RMS 0.907) at volume 0.8, sustain 0.7 and velocity 0.8, centred (0.707 a side), add
    // up to about 0.575 RMS on each side; the limiter after the synth keeps such sums in range.
    const double expected = toDecibels(std::sqrt(4.0) * 0.907 * 0.8 * 0.7 * 0.8 * 0.7071);
    EXPECT_NEAR(toDecibels(rms(held.left, 24000)), expected, 2.0);
    EXPECT_NEAR(toDecibels(rms(held.right, 24000)), expected, 2.0);
    EXPECT_LT(peak(held.left), 4.0f * 1.5708f * 0.8f * 0.8f * 0.7071f);
    EXPECT_GT(toDecibels(rms(held.left, 43200)), expected - 2.0) << "still sounding at the end of the second";
    EXPECT_EQ(peak(std::vector<float>(tail.left.begin() + 24000, tail.left.end())), 0.0f)
        << "silent once released";

    // The chord's four notes (the root doubled an octave up) stand out as the strongest peaks.
    constexpr int kLength = 32768;
    const std::vector<double> m = magnitudeSpectrum(mono, 8192, kLength);
    const double strongest = strongestFrequency(m, kRate, kLength, 40.0, 5000.0);
    double nearest = 1e9;
    for (int note : {48, 52, 55, 60})
    {
        SCOPED_TRACE(note);
        const double hz = midiFrequency(note);
        nearest = std::min(nearest, std::fabs(strongest - hz));
        const double top = magnitudeNear(m, kRate, kLength, strongest, 1.0);
        EXPECT_GT(toDecibels(magnitudeNear(m, kRate, kLength, hz, 2.0) / top), -10.0);
        EXPECT_LT(toDecibels(magnitudeNear(m, kRate, kLength, hz - 12.0, 2.0) / top), -30.0)
            << "and the spectrum falls between them";
    }
    EXPECT_LT(nearest, 1.5);
}

TEST(SynthEngine, PlayingAndRenderingAllocateNothingAndRestoreTheFloatingPointMode)
{
    auto engine = preparedEngine(6);
    VoiceParams params = longParams();
    params.voice1Thicken = 1.0f;
    params.voice1Vintage = 1.0f;
    params.voice2Volume = 0.5f;
    params.filterMode = 8;
    std::vector<float> left(512), right(512), percussionLeft(512), percussionRight(512);
    const Chord chord = chordOf({48, 52, 55, 59});

    volatile float tiny = 1e-38f;
    AllocationScope scope;
    for (int round = 0; round < 4; ++round)
    {
        engine->playChord(chord, 0.9f);
        const NoteHandle h = engine->noteOn(70 + round, 0.5f, round, 0);
        params.spreadMode = static_cast<float>(round % 2 == 0 ? kSpreadPair : kSpreadSides);
        engine->render(left.data(), right.data(), 512, params, percussionLeft.data(), percussionRight.data());
        engine->noteOff(h);
        engine->percussionNoteOn(40, 0.3f, 0, 0);
        engine->render(left.data(), right.data(), 37, params, nullptr, nullptr);
        engine->releaseChord();
    }
    EXPECT_EQ(scope.count(), 0);
    EXPECT_EQ(std::fpclassify(tiny * 0.001f), FP_SUBNORMAL) << "the caller's mode is back after render";
    EXPECT_TRUE(allFinite(left));
}

TEST(SynthEngine, EveryNoteFiresItsPercussionHitIntoBothOutputs)
{
    auto engine = preparedEngine(5);
    VoiceParams params = longParams();
    params.voice1Volume = 0.0f;
    params.voice2Volume = 0.0f;
    params.percSound = 4; // click
    params.spreadWidth = 1.0f;

    // A five-note chord: five hits at the five-note gain, panned across the chord's lanes.
    engine->playChord(chordOf({48, 52, 55, 59, 62}), 1.0f);
    std::vector<float> left(4096, 0.0f), right(4096, 0.0f), percussionLeft(4096, 0.0f),
        percussionRight(4096, 0.0f);
    engine->render(left.data(), right.data(), 4096, params, percussionLeft.data(), percussionRight.data());
    EXPECT_EQ(percussionLeft, left);
    EXPECT_EQ(percussionRight, right);
    int hits = 0;
    for (const auto& voice : engine->percussionPool.voices)
    {
        if (voice.noteSerial == 0)
            continue;
        ++hits;
        EXPECT_EQ(voice.gainVelocity, 0.89f);
        EXPECT_EQ(voice.polyphony, 5);
        EXPECT_EQ(voice.chordSerial, engine->chordSerial);
    }
    EXPECT_EQ(hits, 5);
    EXPECT_GT(rms(left), 0.01);
    EXPECT_GT(rms(right), 0.01);

    // A percussion-only note sounds through the pool alone, with its own lane count's gain.
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    const NoteHandle handle = engine->percussionNoteOn(60, 0.5f, 0, 6);
    const PercussionVoice* hit = nullptr;
    for (const auto& voice : engine->percussionPool.voices)
        hit = voice.noteSerial == noteHandleSerial(handle) ? &voice : hit;
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->gainVelocity, 0.5f * 0.81f);
    engine->render(left.data(), right.data(), 4096, params, nullptr, nullptr);
    EXPECT_GT(rms(right), 0.01);
    // Lane 0 of a five-note spread sits fully right.
    EXPECT_LT(rms(left), 1e-6);
}

TEST(SynthEngine, FiltersRunInStepRenderExactlyAsEachVoiceOnItsOwn)
{
    // Clean and driven lowpass, bandpass and highpass and the dual filter, on main voices and twins, with
    // notes starting between blocks of odd sizes, voices stolen and voices falling silent part way through a
    // piece, and a change of filter type that crossfades: the voices' filters run in groups must give
    // the very same output as each voice running its own.
    struct Case
    {
        int mode;
        int structure;
        bool drive;
    };
    const Case cases[] = {{9, 1, true}, {9, 0, false}, {0, 1, true},  {1, 0, true},
                          {2, 1, true}, {0, 0, false}, {0, 1, false}, {2, 1, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << test.mode << " structure " << test.structure
                                        << (test.drive ? " driven" : ""));
        const auto perform = [&](SynthEngine& engine)
        {
            VoiceParams params = steadyParams();
            params.voice1Vintage = 1.0f;
            params.voice2Volume = 0.5f;
            params.voice2Shape = 1;
            params.voice1Thicken = 0.6f;
            params.spreadMode = static_cast<float>(kSpreadPair);
            params.spreadWidth = 0.7f;
            params.filterMode = test.mode;
            params.filterStructure = test.structure;
            params.filterDrive = test.drive;
            params.filterCutoff = 1500.0f;
            params.filterResonance = 0.6f;
            params.filterEnvAmount = 0.6f;
            params.filterEnvDecay = 0.05f;
            params.ampEnvRelease = 0.01f;
            std::vector<float> all;
            const auto take = [&](int n, int block) { append(all, render(engine, params, n, block)); };
            engine.playChord(chordOf({48, 52, 55, 59}), 0.9f);
            take(96, 32);
            const NoteHandle a = engine.noteOn(67, 0.7f, 1, 0);
            take(51, 17);
            const NoteHandle b = engine.noteOn(71, 0.5f, 2, 0);
            take(90, 45);
            engine.noteOff(a);
            take(1200, 32);
            engine.noteOff(b);
            for (int i = 0; i < 14; ++i)
            {
                engine.noteOn(60 + i, 0.5f, i % 4, 0);
                take(7 + 3 * i, 7 + 3 * i);
            }
            engine.releaseChord();
            take(2400, 64);
            params.filterMode = (test.mode + 1) % 3; // crossfades away from the grouped type
            take(960, 32);
            params.filterMode = test.mode;
            engine.playChord(chordOf({50, 53, 57}), 0.8f);
            take(1920, 32);
            take(500, 100); // blocks longer than a piece go voice by voice
            return all;
        };
        auto inStep = preparedEngine();
        auto alone = preparedEngine();
        alone->filtersInStep = false;
        const std::vector<float> a = perform(*inStep);
        const std::vector<float> b = perform(*alone);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_GT(rms(a), 0.01);
        EXPECT_GT(inStep->piecesInStep, 500u);
        EXPECT_EQ(alone->piecesInStep, 0u);
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << "at " << i;
    }
}

TEST(SynthEngine, SilentVoicesRunThroughAtOnceRenderAndMoveOnAsThroughEveryStep)
{
    // Voices that add nothing to a block skip the steps of sounding ones; with notes ending part way
    // through pieces, steals that leave a declick to fade, twins coming and going and a long silence,
    // the output and every voice's free-running state must be those of every voice taking every step.
    const auto perform = [](SynthEngine& engine)
    {
        VoiceParams params = steadyParams();
        params.voice1Vintage = 1.0f;
        params.voice2Vintage = 1.0f;
        params.oscDetune = 0.2f;
        params.ampEnvRelease = 0.01f;
        std::vector<float> all;
        const auto take = [&](int n, int block) { append(all, render(engine, params, n, block)); };
        engine.playChord(chordOf({48, 52, 55, 59}), 0.9f);
        take(960, 32);
        for (int i = 0; i < 60; ++i) // more notes than voices: steals with declicks
        {
            engine.noteOn(60 + i % 12, 0.8f, i % 4, 0);
            take(5 + i % 9, 5 + i % 9);
        }
        engine.releaseChord();
        take(4800, 64);
        params.spreadMode = static_cast<float>(kSpreadPair);
        engine.playChord(chordOf({50, 53, 57}), 0.8f);
        take(1920, 32);
        engine.releaseChord();
        take(9600, 32);
        params.spreadMode = 0.0f;
        take(2000, 32);
        params.voice1Octave = 1; // the silent voices' increments change
        take(9600, 50);
        // Notes that end well before their declick: idle voices with a declick still to play.
        params.ampEnvRelease = 0.001f;
        engine.playChord(chordOf({55, 59, 62}), 0.9f);
        take(960, 32);
        for (SynthVoice& voice : engine.voices)
            if (voice.isSounding())
                voice.startDeclick();
        engine.releaseChord();
        take(960, 32);
        params.ampEnvRelease = 0.01f;
        engine.playChord(chordOf({45, 52, 60}), 0.7f);
        take(2400, 32);
        return all;
    };
    auto quick = preparedEngine();
    auto full = everyStepEngine();
    const std::vector<float> a = perform(*quick);
    const std::vector<float> b = perform(*full);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_GT(rms(a), 0.01);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << "at " << i;
    for (std::size_t v = 0; v < quick->voices.size(); ++v)
        for (int s = 0; s < 2; ++s)
        {
            for (const auto* pair : {&quick->voices, &quick->pairVoices})
            {
                const SynthVoice& x = (*pair)[v];
                const SynthVoice& y = (pair == &quick->voices ? full->voices : full->pairVoices)[v];
                ASSERT_EQ(std::bit_cast<std::uint32_t>(x.driftPhase(s)),
                          std::bit_cast<std::uint32_t>(y.driftPhase(s)))
                    << "voice " << v;
                ASSERT_EQ(x.drift(s).counter, y.drift(s).counter) << "voice " << v;
                ASSERT_EQ(x.drift(s).current, y.drift(s).current) << "voice " << v;
                ASSERT_EQ(x.declickCountdown(), y.declickCountdown()) << "voice " << v;
            }
        }
}

TEST(SynthEngine, SilentVoicesRunTogetherMoveOnAsEachOnItsOwn)
{
    // The silent voices of a block run through together: what is the same for all of them worked out
    // once, a block without a drift update in one run. Each must move on as it does alone. A drift
    // update falls every 240 samples, so the blocks end just before one, on one and just after one;
    // the sources' vintage goes on, off and to part amounts, the pitch of the silent voices changes,
    // and notes, some with pairs, then sound from the phases the silence left.
    struct Case
    {
        float vintage1;
        float vintage2;
        int block;
    };
    const std::array<Case, 4> cases = {
        {{1.0f, 1.0f, 64}, {1.0f, 0.0f, 60}, {0.0f, 0.35f, 61}, {0.7f, 1.0f, 1}}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "vintage " << test.vintage1 << ", " << test.vintage2 << ", blocks of " << test.block);
        const auto perform = [&test](SynthEngine& engine)
        {
            VoiceParams params = steadyParams();
            params.voice1Vintage = test.vintage1;
            params.voice2Vintage = test.vintage2;
            params.oscDetune = 0.3f;
            params.ampEnvRelease = 0.01f;
            std::vector<float> all;
            const auto take = [&](int n, int block) { append(all, render(engine, params, n, block)); };
            take(2400, test.block);
            for (const int block : {1, 238, 1, 1, 2, 239, 1, 7})
                take(block, std::min(block, SynthVoice::kPieceCapacity));
            engine.playChord(chordOf({48, 55, 64}), 0.9f);
            take(960, 32);
            engine.releaseChord();
            take(2400, test.block);
            params.voice1Vintage = test.vintage2; // the ratios follow the amounts
            params.voice2Vintage = 0.5f * test.vintage1;
            take(1200, test.block);
            params.voice2Octave = -1; // the silent voices' increments change
            take(1200, 64);
            params.spreadMode = static_cast<float>(kSpreadPair);
            engine.playChord(chordOf({50, 57, 62, 65}), 0.8f);
            take(960, 32);
            engine.releaseChord();
            take(2400, test.block);
            params.spreadMode = 0.0f;
            engine.playChord(chordOf({45, 52, 60, 67}), 0.7f);
            take(2400, 32);
            return all;
        };
        // Against each silent voice on its own, and against every voice taking every step.
        auto together = preparedEngine();
        auto alone = preparedEngine();
        alone->silentInGroups = false;
        auto full = everyStepEngine();
        const std::vector<float> a = perform(*together);
        EXPECT_GT(rms(a), 0.01);
        for (SynthEngine* other : {alone.get(), full.get()})
        {
            SCOPED_TRACE(other == alone.get() ? "one by one" : "every step");
            const std::vector<float> b = perform(*other);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i]))
                    << "at " << i;
            for (const auto* voices : {&together->voices, &together->pairVoices})
                for (std::size_t v = 0; v < voices->size(); ++v)
                {
                    const SynthVoice& x = (*voices)[v];
                    const SynthVoice& y =
                        (voices == &together->voices ? other->voices : other->pairVoices)[v];
                    for (int s = 0; s < 2; ++s)
                    {
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(x.driftPhase(s)),
                                  std::bit_cast<std::uint32_t>(y.driftPhase(s)))
                            << "voice " << v;
                        ASSERT_EQ(x.drift(s).counter, y.drift(s).counter) << "voice " << v;
                        ASSERT_EQ(x.drift(s).current, y.drift(s).current) << "voice " << v;
                    }
                }
        }
    }
}

TEST(SynthEngine, VoicesToldTheControlsStandRenderExactlyAsVoicesThatCompareThem)
{
    // Held notes whose block set-up stands between control changes: one member at a time, changes
    // undone (the record returns to bits a voice copied before), a control moving on every block,
    // a change while voices are silent and a record that differs in its padding alone. Voices told by the engine that the record is
    // the last block's must render exactly as voices that compare it themselves.
    struct Change
    {
        const char* name;
        void (*apply)(VoiceParams&);
    };
    const Change changes[] = {
        {"volume", [](VoiceParams& p) { p.voice1Volume = 0.4f; }},
        {"volume back", [](VoiceParams& p) { p.voice1Volume = 0.8f; }},
        {"cutoff", [](VoiceParams& p) { p.filterCutoff = 900.0f; }},
        {"second volume", [](VoiceParams& p) { p.voice2Volume = 0.2f; }},
        {"sustain", [](VoiceParams& p) { p.ampEnvSustain = 0.6f; }},
        {"sustain back", [](VoiceParams& p) { p.ampEnvSustain = 1.0f; }},
        {"shape", [](VoiceParams& p) { p.voice1Shape = 2; }},
        {"padding", [](VoiceParams& p) { std::memset(reinterpret_cast<char*>(&p) + 13, 0x5a, 3); }},
    };
    const auto perform = [&](SynthEngine& engine)
    {
        VoiceParams params = steadyParams();
        params.voice2Volume = 0.5f;
        params.voice2Shape = 1;
        params.spreadMode = 1.0f;
        params.spreadWidth = 0.4f;
        std::vector<float> all;
        const auto take = [&](int n, int block) { append(all, render(engine, params, n, block)); };
        engine.playChord(chordOf({48, 52, 55, 59}), 0.9f);
        // Long enough for the voices to settle and hold their set-up before each change.
        take(2400, 32);
        for (const Change& change : changes)
        {
            change.apply(params);
            take(1600, 64);
        }
        // A control moving on every block (the engine stops comparing for a while), with a note
        // starting meanwhile, then resting.
        for (int b = 0; b < 40; ++b)
        {
            params.ampEnvSustain = 0.6f + 0.05f * static_cast<float>(b % 5);
            if (b == 6)
                engine.noteOn(64, 0.8f, -1, 0);
            take(64, 64);
        }
        take(1600, 64);
        engine.releaseChord();
        take(4800, 64);
        // Silent now: a change no voice sees, then new notes under it.
        params.voice1Volume = 0.6f;
        take(320, 64);
        engine.playChord(chordOf({50, 53, 57}), 0.8f);
        take(960, 48);
        params.voice1Volume = 0.3f;
        take(960, 48);
        return all;
    };
    auto told = preparedEngine();
    auto comparing = preparedEngine();
    comparing->paramsSerials = false;
    const std::vector<float> a = perform(*told);
    const std::vector<float> b = perform(*comparing);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_GT(rms(a), 0.01);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << "at " << i;
}
