// Chord changes pressed exactly on the quantize lines of a running phrase, rendered in blocks of
// every size a host may use: the change is heard from the line it was pressed on, and the output
// does not depend on where the blocks are cut.

#include "EngineRig.h"

#include "engine/chords/ChordLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zavrin
{
namespace
{

using test::armEvent;
using test::disarmEvent;
using test::EngineRig;
using test::phrasePressEvent;

constexpr double kBeatSeconds = 0.5; // 120 bpm
constexpr int kChanges = 2;          // chord changes, one per beat line from the first beat on
constexpr double kLengthSeconds = (kChanges + 1) * kBeatSeconds;

Chord namedChord(const char* name)
{
    const auto id = ChordLibrary::parseChordName(name);
    EXPECT_TRUE(id.has_value()) << name;
    return id ? ChordLibrary::makeChord(id->rootPc, id->formId) : Chord{};
}

// Two chords without a pitch class in common: C major on pad 1, F# major on pad 2.
constexpr int kChordPitchClasses[2][3] = {{0, 4, 7}, {6, 10, 1}};

// Pad played from each beat line: 0 from the start, then 1, 0, 1, ...
int padOfBeat(int beat)
{
    return beat % 2;
}

// Renders the progression in blocks of `block` samples: a phrase of eighth notes (every step
// plays every voice) starts with pad 1's chord, and each later chord pad is pressed exactly on a
// beat line with chord quantize at 1/4; the pad it replaces is let go 50 ms later.
std::vector<float> renderProgression(double rate, int block)
{
    EngineRig rig(rate, block);
    Engine& engine = rig.engine;
    rig.set(ParamID::quantize, 5.0f); // 1/4: a line on every beat
    rig.set(ParamID::ampEnvRelease, 0.01f);
    engine.setChord(0, namedChord("C"));
    engine.setChord(1, namedChord("F#"));
    Phrase phrase;
    phrase.subdivision = Subdivision::eighth;
    phrase.loopStart = 0;
    phrase.loopEnd = 8;
    for (int row = 0; row < 4; ++row)
        for (int s = 0; s < 8; ++s)
            phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(s)] = {true, 1};
    engine.setPhrase(0, phrase);
    engine.setPlaying(true);

    struct Timed
    {
        long sample;
        PerformanceEvent event;
    };
    std::vector<Timed> timed;
    const auto at = [&](double seconds) { return std::lround(seconds * rate); };
    timed.push_back({0, phrasePressEvent(0, 0)});
    timed.push_back({0, armEvent(0, padOfBeat(0), 100.0f, 1)});
    for (int beat = 1; beat <= kChanges; ++beat)
    {
        timed.push_back({at(beat * kBeatSeconds),
                         armEvent(0, padOfBeat(beat), 100.0f, static_cast<std::uint64_t>(beat + 1))});
        timed.push_back(
            {at(beat * kBeatSeconds + 0.05), disarmEvent(0, 0, static_cast<std::uint64_t>(beat))});
    }

    // The press id each gesture's press received, for its release in a later block.
    std::vector<std::uint32_t> pressIds(kChanges + 2, 0);
    const long total = at(kLengthSeconds);
    std::size_t next = 0;
    for (long start = 0; start < total; start += block)
    {
        const int count = static_cast<int>(std::min<long>(block, total - start));
        PerformanceSchedule schedule;
        while (next < timed.size() && timed[next].sample < start + count)
        {
            PerformanceEvent event = timed[next++].event;
            event.offset = static_cast<int>(timed[next - 1].sample - start);
            if (event.type == PerformanceEventType::disarmChordPress)
                event.pressId = pressIds[static_cast<std::size_t>(event.gestureKey)];
            schedule.events[static_cast<std::size_t>(schedule.count++)] = event;
        }
        ChordPressResult results;
        rig.render(count, schedule, &results);
        for (int i = 0; i < schedule.count; ++i)
        {
            const PerformanceEvent& event = schedule.events[static_cast<std::size_t>(i)];
            if (event.type == PerformanceEventType::armChord)
                pressIds[static_cast<std::size_t>(event.gestureKey)] =
                    results.entries[static_cast<std::size_t>(i)].pressId;
        }
    }
    return rig.left();
}

// Energy of the notes of a pitch-class set (MIDI 55..96) in a Hann-windowed stretch (Goertzel).
double chordEnergy(const std::vector<float>& samples, double rate, long from, long to, const int (&pcs)[3])
{
    const long length = to - from;
    std::vector<double> windowed(static_cast<std::size_t>(length));
    for (long i = 0; i < length; ++i)
        windowed[static_cast<std::size_t>(i)] =
            (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (length - 1))) *
            samples[static_cast<std::size_t>(from + i)];
    double energy = 0.0;
    for (int note = 55; note <= 96; ++note)
    {
        if (std::find(std::begin(pcs), std::end(pcs), note % 12) == std::end(pcs))
            continue;
        const double w = 2.0 * std::numbers::pi * 440.0 * std::pow(2.0, (note - 69) / 12.0) / rate;
        const double coefficient = 2.0 * std::cos(w);
        double s1 = 0.0;
        double s2 = 0.0;
        for (double x : windowed)
        {
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        energy += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }
    return energy;
}

TEST(EngineLineTiming, APressOnAQuantizeLineIsHeardFromItAtEveryRateAndBlockSize)
{
    const double rates[] = {44100.0, 48000.0, 96000.0};
    const int blocks[] = {1, 17, 100, 441, 512, 8192};
    for (double rate : rates)
    {
        const std::vector<float> reference = renderProgression(rate, 512);
        for (int block : blocks)
        {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, blocks of " << block);
            const std::vector<float> rendered = block == 512 ? reference : renderProgression(rate, block);
            ASSERT_EQ(rendered.size(), reference.size());
            EXPECT_EQ(std::memcmp(rendered.data(), reference.data(), rendered.size() * sizeof(float)), 0)
                << "the output depends on the block size";

            // The first eighth step after each line plays the chord pressed on that line.
            for (int beat = 1; beat <= kChanges; ++beat)
            {
                SCOPED_TRACE(::testing::Message() << "line of beat " << beat);
                const long line = std::lround(beat * kBeatSeconds * rate);
                const long from = line + std::lround(0.02 * rate);
                const long to = line + std::lround(0.23 * rate);
                const double pressed =
                    chordEnergy(rendered, rate, from, to, kChordPitchClasses[padOfBeat(beat)]);
                const double replaced =
                    chordEnergy(rendered, rate, from, to, kChordPitchClasses[padOfBeat(beat - 1)]);
                EXPECT_GT(pressed, 10.0 * replaced) << "pressed " << pressed << ", replaced " << replaced;
            }
        }
    }
}

} // namespace
} // namespace zavrin
