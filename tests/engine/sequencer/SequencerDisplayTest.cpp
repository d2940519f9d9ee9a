// The state a window reads from the sequencer every frame without the engine lock: the step and pad
// shown, whether a chord press or a phrase switch waits for its line, the counters that tell a waiting
// press that went away from one that sounded, and the armed-but-silent flags.

#include "ClockRig.h"
#include "SequencerRig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zavrin;
using namespace zavrin::test;

namespace
{

// At 120 BPM and 48 kHz a quantize of 4 puts a line on every beat: 24000 samples apart.
constexpr int kLine = 24000;

// A phrase running on pad 0 with C armed, 1000 samples past the bar line, both grids on beats.
void startRunning(ClockRig& r)
{
    // Both grids match the 4 that the tests pass with each press, so a press made now has a line
    // ahead of it to wait for.
    r.chordQuantize = 4;
    r.phraseQuantize = 4;
    // Pads 1 and 2 only need stored phrases so that a switch has something to start; pad 0 gets
    // its phrase through startPhrase below.
    r.phrases[1] = phraseWith({0}, {0, 2, 4, 6, 8, 10, 12, 14});
    r.phrases[2] = phraseWith({0}, {1, 3, 5, 7});
    r.startPhrase(phraseWith({0, 1, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // The next line is at sample 24000, 23000 samples ahead. Rendering kLine more samples ends at
    // 25000, so it crosses exactly one line.
    r.render(1000, 32);
}

} // namespace

// Each case queues one press on a fresh rig, runs one action on it, then checks whether a press
// still waits and whether the token changed. A cleared queue flag alone looks the same after a
// cancel and after a strike; the token separates the two.
TEST(SequencerDisplay, AChordQueueTokenMovesWhenAWaitingPressIsCancelledAndNotWhenItStrikes)
{
    struct Case
    {
        const char* name;
        const char* pressed; // "C" strikes the playing chord again; any other chord queues a new one
        bool holdOn;         // chord hold switched on before the press
        std::function<void(ClockRig&, std::uint32_t pressId)> then;
        // True if any press waits afterwards, not necessarily the first one: a replacement leaves
        // the flag set but still moves the token, because the first press was dropped.
        bool stillWaits;
        bool tokenMoved;
    };
    // The release names the press by its id. Without hold it drops the waiting press; with chord
    // hold on the press keeps waiting.
    const auto release = [](ClockRig& r, std::uint32_t id) { r.seq().disarmChordPress(id, r.rig.synth); };
    const auto reachLine = [](ClockRig& r, std::uint32_t) { r.render(kLine, 32); };
    const Case cases[] = {
        {"a new chord released before its line", "F", false, release, false, true},
        {"a new chord replaced by another", "F", false,
         [](ClockRig& r, std::uint32_t) { r.rig.arm(libraryChord("G"), 4); }, true, true},
        {"a new chord that reaches its line", "F", false, reachLine, false, false},
        {"a new chord released while chord hold is on", "F", true, release, true, false},
        {"a held new chord whose hold is switched off", "F", true,
         [](ClockRig& r, std::uint32_t id)
         {
             // Every pad up (the playing chord's too), then the hold goes.
             r.seq().disarmChordPress(id, r.rig.synth);
             // armedPressId is read after the first release and gives the press of the chord still
             // playing. With both presses released, only the hold keeps the queued chord waiting,
             // so switching it off cancels that chord.
             r.seq().disarmChordPress(r.seq().armedPressId, r.rig.synth);
             r.seq().setChordHold(false, r.rig.synth);
         },
         false, true},
        {"a new chord when the transport stops", "F", false,
         [](ClockRig& r, std::uint32_t) { r.seq().setPlaying(false, r.rig.synth, ResumeMode::fromStart, 0.0); },
         false, true},
        {"a new chord when the chord input is reset", "F", false,
         [](ClockRig& r, std::uint32_t) { r.seq().resetChordInput(r.rig.synth); }, false, true},
        {"a strike released before its line", "C", false, release, false, true},
        {"a strike that reaches its line", "C", false, reachLine, false, false},
        {"a strike replaced by a new chord", "C", false,
         [](ClockRig& r, std::uint32_t) { r.rig.arm(libraryChord("F"), 4); }, true, true},
        {"a strike when the transport stops", "C", false,
         [](ClockRig& r, std::uint32_t) { r.seq().setPlaying(false, r.rig.synth, ResumeMode::fromStart, 0.0); },
         false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClockRig r;
        startRunning(r);
        // Hold has to be on before the press is made, because the cases test what a release does
        // to a press queued under hold.
        if (c.holdOn)
            r.seq().setChordHold(true, r.rig.synth);
        ASSERT_FALSE(r.seq().chordPressQueued);

        // The result packs a status and a press id into one 64-bit value; the id is what the
        // release cases hand back to the sequencer.
        const std::uint64_t press = r.rig.arm(libraryChord(c.pressed), 4);
        ASSERT_EQ(pressResultStatus(press), ChordPressStatus::queued);
        EXPECT_TRUE(r.seq().chordPressQueued);
        // Taken after the press, so whatever queuing did to the counter is left out and only the
        // case's action can make a difference.
        const std::int32_t token = r.seq().chordQueueToken;

        c.then(r, pressResultId(press));
        EXPECT_EQ(r.seq().chordPressQueued.load(), c.stillWaits);
        // Only a change counts, not its size, so an action may move the token by more than one.
        EXPECT_EQ(r.seq().chordQueueToken.load() != token, c.tokenMoved);
    }
}

// The phrase counterpart of the chord test, with a second check after the line has passed, so that
// a switch which starts is also shown to leave the token alone.
TEST(SequencerDisplay, APhraseQueueTokenMovesWhenAWaitingSwitchIsCancelledAndNotWhenItStarts)
{
    struct Case
    {
        const char* name;
        bool holdOn;
        // No press id here: a waiting switch is released by its pad number and input grid.
        std::function<void(ClockRig&)> then;
        bool stillWaits;
        bool tokenMoved;
        // -1 stands for no pad stepping, as after a transport stop; the check then looks at
        // displayStep instead of displayPad.
        int padShownAfterALine; // the pad stepping once the next line has passed
    };
    const Case cases[] = {
        {"released before its line", false,
         [](ClockRig& r) { r.seq().releaseQueuedPhraseInput(1, PhraseSequencer::padGrid); }, false, true, 0},
        {"replaced by another pad", false,
         [](ClockRig& r) { r.seq().pressPhraseInput(2, r.rig.synth, 4, PhraseSequencer::padGrid); }, true, true, 2},
        {"left to reach its line", false, [](ClockRig&) {}, true, false, 1},
        {"released while phrase hold is on", true,
         [](ClockRig& r) { r.seq().releaseQueuedPhraseInput(1, PhraseSequencer::padGrid); }, true, false, 1},
        {"when the transport stops", false,
         [](ClockRig& r) { r.seq().setPlaying(false, r.rig.synth, ResumeMode::fromStart, 0.0); }, false, true, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClockRig r;
        startRunning(r);
        if (c.holdOn)
            r.seq().setHold(true, r.rig.synth);
        ASSERT_FALSE(r.seq().phraseSwitchQueued);
        EXPECT_EQ(r.seq().displayPad, 0);

        r.seq().pressPhraseInput(1, r.rig.synth, 4, PhraseSequencer::padGrid);
        EXPECT_TRUE(r.seq().phraseSwitchQueued);
        const std::int32_t token = r.seq().phraseQueueToken;

        c.then(r);
        EXPECT_EQ(r.seq().phraseSwitchQueued.load(), c.stillWaits);
        EXPECT_EQ(r.seq().phraseQueueToken.load() != token, c.tokenMoved);

        // Goes from sample 1000 to 25000 and so over the line at 24000. A switch still waiting
        // starts there, and a cancelled one leaves pad 0 playing.
        r.render(kLine, 32);
        EXPECT_FALSE(r.seq().phraseSwitchQueued);
        // Compared with the same snapshot as before: a replaced switch still differs from it,
        // while one that merely started still equals it.
        EXPECT_EQ(r.seq().phraseQueueToken.load() != token, c.tokenMoved) << "a start never moves it";
        if (c.padShownAfterALine < 0)
        {
            EXPECT_EQ(r.seq().displayStep, -1);
        }
        else
        {
            EXPECT_EQ(r.seq().displayPad, c.padShownAfterALine);
            // A step of 0 or more shows that the pad is really stepping, since displayStep is -1
            // when nothing runs.
            EXPECT_GE(r.seq().displayStep, 0);
        }
    }
}

// Both flags need something armed and a transport that stands. Each case starts with the transport
// running and no phrase, so the action alone decides what is armed and what is silent.
TEST(SequencerDisplay, WaitingFlagsShowWhatIsArmedButSilentWhileTheTransportStands)
{
    struct Case
    {
        const char* name;
        std::function<void(ClockRig&)> act;
        bool chordWaiting;
        bool phraseWaiting;
    };
    const auto stop = [](ClockRig& r) { r.seq().setPlaying(false, r.rig.synth, ResumeMode::fromStart, 0.0); };
    const Case cases[] = {
        {"a chord sounding on its own while the transport runs",
         [](ClockRig& r) { r.rig.arm(libraryChord("C")); }, false, false},
        {"a chord armed when the transport stops",
         [stop](ClockRig& r)
         {
             r.rig.arm(libraryChord("C"));
             stop(r);
         },
         true, false},
        {"a phrase latched when the transport stops",
         [stop](ClockRig& r)
         {
             // Starting the phrase also arms a chord, which is why stopping leaves both flags set
             // here and only the chord flag in the case before.
             r.startPhrase(phraseWith({0}, {0, 4, 8, 12}));
             r.render(1000, 32);
             stop(r);
         },
         true, true},
        {"a stopped phrase whose transport starts again",
         [stop](ClockRig& r)
         {
             r.startPhrase(phraseWith({0}, {0, 4, 8, 12}));
             stop(r);
             r.seq().setPlaying(true, r.rig.synth, ResumeMode::fromStart, 0.0);
         },
         false, false},
        {"a chord pressed while the transport stands sounds at once",
         [stop](ClockRig& r)
         {
             r.rig.arm(libraryChord("C"));
             stop(r);
             // The transport still stands, yet this press sounds at once, so the chord flag that
             // the stop would leave set for C has to be clear again.
             r.rig.arm(libraryChord("F"));
         },
         false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClockRig r;
        r.seq().setPlaying(true, r.rig.synth, ResumeMode::fromStart, 0.0);
        c.act(r);
        r.render(64, 32); // every rendered stretch brings the flags up to date
        EXPECT_EQ(r.seq().chordWaiting.load(), c.chordWaiting);
        EXPECT_EQ(r.seq().phraseWaiting.load(), c.phraseWaiting);
    }
}
