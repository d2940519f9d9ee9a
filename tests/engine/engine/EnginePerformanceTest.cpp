/*
 * Drives the engine's playing calls (chord pads, keyboard, phrase pads, capture, transport and
 * polyphony) and reads the sequencer, voicer, synthesiser and direct slots right after them,
 * without rendering a block. Much of it turns on who owns a held keyboard chord: with no phrase
 * running, keys sound through the direct slots, and once the engine starts one the sequencer holds
 * them as its armed chord. Starting or stopping a phrase or the transport hands the notes over,
 * and no note may be left stuck or sounding twice. Press ids tie a release or a refire to the
 * press it belongs to.
 */
#include "EngineRig.h"

#include "engine/chords/ChordLibrary.h"
#include "engine/core/FixedText.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace zavrin
{
namespace
{

using test::EngineRig;

// Voices of the synthesiser that hold `note`: sounding and not releasing.
int heldVoices(const Engine& engine, int note)
{
    // Releasing voices are left out, so a note that was just let go counts 0 at once, although no
    // block has been rendered to let its tail die away.
    int count = 0;
    for (const SynthVoice& voice : engine.synth.voices)
        if (voice.currentNote() == note && voice.isSounding() && !voice.isReleasing())
            ++count;
    return count;
}

// The notes of the direct slots that are taken, in slot order.
std::vector<int> slotNotes(const std::array<DirectNoteSlot, kDirectNoteSlots>& slots)
{
    // Slots are read in index order, so a test comparing this list also fixes the order in which
    // the notes took their slots.
    std::vector<int> notes;
    for (const DirectNoteSlot& slot : slots)
        if (slot.note >= 0)
            notes.push_back(slot.note);
    return notes;
}

std::vector<int> chordNotes(const Chord& chord)
{
    // Only the first count entries belong to the chord; the rest of the array must not enter a
    // comparison.
    std::vector<int> notes;
    for (int i = 0; i < chord.count; ++i)
        notes.push_back(chord.notes[static_cast<std::size_t>(i)]);
    return notes;
}

Chord libraryChord(const char* name)
{
    // The name has to be one the library parses, since the id is read straight after the check.
    const auto id = ChordLibrary::parseChordName(name);
    EXPECT_TRUE(id.has_value()) << name;
    return ChordLibrary::makeChord(id->rootPc, id->formId);
}

void pressKeys(Engine& engine, std::initializer_list<int> notes, int velocity = 100)
{
    // Keys go down in list order, which matters once the chord is full: the first listed is the
    // oldest and is pushed out first.
    for (int note : notes)
        engine.pianoNoteOn(note, velocity);
}

// An engine whose transport runs and a mapped phrase pad holds a phrase.
void startSurfacePhrase(Engine& engine)
{
    // The transport has to run before the pad is pressed, since a phrase pressed while stopped is
    // only latched. A failed ASSERT here leaves this helper only, and the calling test goes on.
    engine.setPlaying(true);
    engine.pressSurfacePhrase(0);
    ASSERT_TRUE(engine.sequencer.phraseRunning());
}

// ---- Chord pads ---------------------------------------------------------------------------------

TEST(EnginePerformance, PlayChordArmsTheVoicedChordWithTheCurvedVelocity)
{
    struct Case
    {
        const char* name;
        float dynamics;
        float velocity;
        // What armedVelocity should be: the played velocity clamped to 127, moved towards 127 as
        // dynamics falls, rounded and divided by 127. Half dynamics on 100 gives 113.5, rounded to
        // 114.
        float expected;
    };
    const Case cases[] = {
        {"full dynamics keeps the velocity", 1.0f, 100.0f, 100.0f / 127.0f},
        {"no dynamics plays at full velocity", 0.0f, 20.0f, 1.0f},
        {"half dynamics moves halfway up", 0.5f, 100.0f, 114.0f / 127.0f},
        {"out-of-range velocity is clamped", 1.0f, 300.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        Engine& engine = rig.engine;
        rig.set(ParamID::phraseDynamics, c.dynamics);
        const Chord chord = libraryChord("Cmaj7");

        const std::uint64_t result = engine.playChord(chord, c.velocity);

        EXPECT_EQ(pressResultStatus(result), ChordPressStatus::armed);
        // The result is one packed word: status and press id lie below bit 40, and the bits above
        // stay clear.
        EXPECT_EQ(result >> 40, 0u);
        EXPECT_NE(pressResultId(result), 0u);
        EXPECT_EQ(engine.sequencer.armedPressId, pressResultId(result));
        EXPECT_FLOAT_EQ(engine.sequencer.armedVelocity, c.expected);
        EXPECT_TRUE(engine.currentChord == chord);
        EXPECT_EQ(engine.sequencer.armedSource, ChordInputSource::chordPad);
        ASSERT_TRUE(engine.sequencer.armedAuthored.valid);
        EXPECT_TRUE(engine.sequencer.armedAuthored.chord == chord);
        // The source carries the voicer as it was before this chord was voiced.
        EXPECT_FALSE(engine.sequencer.armedAuthored.voicer.hasPrevious);
        // Four notes because that is the default polyphony; with no phrase running, each of them
        // sounds at once on a voice of its own.
        EXPECT_EQ(engine.sequencer.armedChord.count, 4);
        for (int note : chordNotes(engine.sequencer.armedChord))
            EXPECT_EQ(heldVoices(engine, note), 1) << note;
    }
}

TEST(EnginePerformance, PlayChordWaitsForTheChordGridWhileAPhraseRuns)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    rig.set(ParamID::quantize, 4.0f); // "1/8"
    startSurfacePhrase(engine);

    // The running phrase puts the chord grid in force: the press is queued for a 1/8 line instead
    // of being armed at once, and queuedPressId keeps its id so that a release can still find it.
    const std::uint64_t result = engine.playChord(libraryChord("F"), 100.0f);

    EXPECT_EQ(pressResultStatus(result), ChordPressStatus::queued);
    EXPECT_TRUE(engine.sequencer.queuedChordPending);
    EXPECT_EQ(engine.sequencer.queuedPressId, pressResultId(result));
}

TEST(EnginePerformance, ReleasingTheArmingPressResetsTheVoicer)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    // With voice leading on, a chord's notes depend on the one before, so a memory left behind
    // could show in the next voicing.
    rig.set(ParamID::voiceLeading, 1.0f);

    const std::uint32_t first = pressResultId(engine.playChord(libraryChord("C"), 100.0f));
    ASSERT_TRUE(engine.voicer.hasPrevious);

    // A release of some other press leaves the chord armed and the voicing memory in place.
    engine.releaseChordPress(first + 100);
    EXPECT_TRUE(engine.sequencer.chordArmed);
    EXPECT_TRUE(engine.voicer.hasPrevious);

    engine.releaseChordPress(first);
    EXPECT_FALSE(engine.sequencer.chordArmed);
    EXPECT_FALSE(engine.voicer.hasPrevious);
    EXPECT_EQ(engine.voicer.polyphony, 0);

    // The next chord is voiced as if it were the first: the same notes as on a fresh engine.
    const Chord next = libraryChord("Am7");
    engine.playChord(next, 100.0f);
    EngineRig fresh;
    fresh.set(ParamID::voiceLeading, 1.0f);
    fresh.engine.playChord(next, 100.0f);
    EXPECT_EQ(chordNotes(engine.sequencer.armedChord), chordNotes(fresh.engine.sequencer.armedChord));
}

// The window voices a press without the engine lock and arms it under the lock a moment later; in
// between the audio thread may play a chord or a parameter may move. Whatever changed, the armed
// chord and the voicing memory after it are what playChord or refireChordPad would give then.
TEST(EnginePerformance, APressVoicedBeforehandArmsWhatAPressVoicedNowWould)
{
    struct Case
    {
        const char* name;
        // Applied to both engines alike, after the early press was voiced and before either engine
        // arms its chord.
        void (*between)(EngineRig&);
    };
    const Case cases[] = {
        {"nothing changed", [](EngineRig&) {}},
        {"another chord was played", [](EngineRig& r) { r.engine.playChord(libraryChord("Ebmaj7"), 100.0f); }},
        {"the voicing memory was reset", [](EngineRig& r) { r.engine.voicer.reset(); }},
        {"voice leading switched off", [](EngineRig& r) { r.set(ParamID::voiceLeading, 0.0f); }},
        {"the octave moved", [](EngineRig& r) { r.set(ParamID::chordOctave, 1.0f); }},
        {"the chord size changed", [](EngineRig& r) { r.engine.setPolyphony(6); }},
    };
    const Chord padChord = libraryChord("Cmaj9");
    for (const bool refire : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (refire ? ", refire" : ", press"));
            EngineRig early;
            EngineRig now;
            std::uint32_t first = 0;
            // Both engines get the same history, so their voicers hold the same memory and their
            // press ids agree; that is why the id kept from the last pass serves both. G7 comes
            // last, so that pad 0's chord is not the one sounding when it is refired.
            for (EngineRig* rig : {&early, &now})
            {
                rig->set(ParamID::voiceLeading, 1.0f);
                rig->engine.setChord(0, padChord);
                first = pressResultId(rig->engine.playChord(rig->engine.chord(0), 100.0f));
                rig->engine.playChord(libraryChord("G7"), 100.0f);
            }
            // The inputs are read from the engine here, before the change, so a press made from
            // them can be out of date when it is armed.
            const VoicedChordPress press =
                voiceChordPress(padChord, makeChordRealizationSet(padChord), early.engine.chordPressInputs());
            c.between(early);
            c.between(now);
            if (refire)
            {
                early.engine.refireVoicedChordPad(0, press, 100.0f, first);
                now.engine.refireChordPad(0, 100.0f, first);
            }
            else
            {
                early.engine.playVoicedChord(press, 100.0f);
                now.engine.playChord(padChord, 100.0f);
            }
            // Equal notes are not enough: the voicer is compared too, since it decides how the
            // following chord is voiced.
            EXPECT_EQ(chordNotes(early.engine.sequencer.armedChord), chordNotes(now.engine.sequencer.armedChord));
            EXPECT_TRUE(early.engine.voicer == now.engine.voicer);
            EXPECT_TRUE(early.engine.currentChord == now.engine.currentChord);
        }
}

TEST(EnginePerformance, ReleaseReportsWhetherAQueuedPressWasDropped)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    rig.set(ParamID::quantize, 4.0f);
    startSurfacePhrase(engine);
    const std::uint32_t queued = pressResultId(engine.playChord(libraryChord("F"), 127.0f));
    ASSERT_TRUE(engine.sequencer.queuedChordPending);

    // The press was still waiting for its grid line, so releasing it takes it out of the queue.
    // Its id is then spent, and a second release finds nothing.
    EXPECT_EQ(engine.releaseChordPress(queued), ChordPressStatus::waitingPressDropped);
    EXPECT_FALSE(engine.sequencer.queuedChordPending);
    EXPECT_EQ(engine.releaseChordPress(queued), ChordPressStatus::nothing);
}

TEST(EnginePerformance, RefireChordPadArmsThePadsChordUnlessItAlreadySounds)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.setChord(0, libraryChord("C"));
    engine.setChord(1, libraryChord("Am7"));
    // Pad 0 is pressed first and pad 1 second, so the second press is the armed one and the first
    // is merely held.
    const std::uint32_t first = pressResultId(engine.playChord(engine.chord(0), 127.0f));
    const std::uint32_t second = pressResultId(engine.playChord(engine.chord(1), 127.0f));

    // Pad 0's own voicing under its own press id is what already sounds: nothing changes.
    EXPECT_EQ(pressResultStatus(engine.refireChordPad(1, 127.0f, second)), ChordPressStatus::refireSkipped);
    // The skipped refire named pad 1 with the id of the armed press, so pad 1's chord stays
    // current.
    EXPECT_TRUE(engine.currentChord == engine.chord(1));

    // The older press, still held, takes over again when the newer one goes.
    engine.releaseChordPress(second);
    // With the newer press gone, pad 0's chord is no longer what sounds, so this refire really
    // arms it.
    const std::uint64_t refired = engine.refireChordPad(0, 127.0f, first);
    EXPECT_EQ(pressResultStatus(refired), ChordPressStatus::armed);
    EXPECT_EQ(engine.sequencer.armedPressId, pressResultId(refired));
    EXPECT_TRUE(engine.currentChord == engine.chord(0));
    EXPECT_TRUE(engine.sequencer.armedAuthored.chord == engine.chord(0));
    EXPECT_FLOAT_EQ(engine.sequencer.armedVelocity, 1.0f);

    for (const int pad : {-1, 16})
        EXPECT_EQ(pressResultStatus(engine.refireChordPad(pad, 127.0f, first)), ChordPressStatus::nothing) << pad;
}

TEST(EnginePerformance, ChordHoldKeepsTheVoicerThroughARelease)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    rig.set(ParamID::voiceLeading, 1.0f);
    // With hold on, the release leaves the chord armed. The voicer's memory belongs to that chord,
    // so it stays as well, and the next chord still leads on from this one.
    engine.sequencer.chordHold = true;

    const std::uint32_t press = pressResultId(engine.playChord(libraryChord("C"), 100.0f));
    engine.releaseChordPress(press);

    EXPECT_TRUE(engine.sequencer.chordArmed);
    EXPECT_TRUE(engine.voicer.hasPrevious);
}

// ---- Transport ----------------------------------------------------------------------------------

TEST(EnginePerformance, SetPlayingCountsStartsOnlyWhenSomethingIsActive)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.hostResyncPending = true;

    engine.setPlaying(false);
    EXPECT_FALSE(engine.playing);
    EXPECT_FALSE(engine.sequencer.playing);
    EXPECT_FALSE(engine.hostResyncPending);

    // Nothing armed or latched: no start to count.
    engine.setPlaying(true);
    EXPECT_TRUE(engine.playing);
    EXPECT_TRUE(engine.sequencer.playing);
    EXPECT_EQ(engine.playStartCount, 0u);

    engine.setPlaying(false);
    engine.playChord(libraryChord("C"), 100.0f);
    engine.setPlaying(true);
    EXPECT_EQ(engine.playStartCount, 1u);

    // Already playing: not a start.
    engine.setPlaying(true);
    EXPECT_EQ(engine.playStartCount, 1u);

    // Keys held on the keyboard count too.
    engine.releaseChordPress(engine.sequencer.armedPressId);
    // The pad chord is gone by now, so key 60 alone makes the next start count.
    engine.setPlaying(false);
    engine.pianoNoteOn(60, 100);
    engine.setPlaying(true);
    EXPECT_EQ(engine.playStartCount, 2u);
}

// ---- Keyboard in piano mode ---------------------------------------------------------------------

TEST(EnginePerformance, PianoKeysSoundDirectlyWithoutAPhrase)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.setPlaying(false);
    rig.set(ParamID::phraseDynamics, 1.0f);

    pressKeys(engine, {60, 64, 67});
    EXPECT_EQ(slotNotes(engine.pianoVoices), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(engine.pianoInputRevision, 3u);
    EXPECT_FLOAT_EQ(engine.synth.chordVelocity, 100.0f / 127.0f);
    for (int note : {60, 64, 67})
        EXPECT_EQ(heldVoices(engine, note), 1) << note;
    EXPECT_FALSE(engine.sequencer.chordArmed);

    // Keys beyond the chord's four voices push the oldest out, which stop sounding.
    pressKeys(engine, {70, 72});
    // Key 70 filled the fourth voice and 72 needed a fifth, so only 60, the oldest, is pushed out.
    // Key 60 is still down at this point, which the later key-up relies on.
    EXPECT_EQ(heldVoices(engine, 60), 0);
    EXPECT_EQ(heldVoices(engine, 72), 1);
    EXPECT_EQ(slotNotes(engine.pianoVoices).size(), 4u);

    engine.pianoNoteOff(64);
    EXPECT_EQ(heldVoices(engine, 64), 0);
    EXPECT_EQ(slotNotes(engine.pianoVoices).size(), 3u);

    // The key whose voice was pushed out leaves without touching the others.
    engine.pianoNoteOff(60);
    for (int note : {67, 70, 72})
        EXPECT_EQ(heldVoices(engine, note), 1) << note;
}

TEST(EnginePerformance, LastKeyUpDisarmsAKeyboardChordTheSequencerHolds)
{
    // Transport stopped, no phrase: the keyboard chord that the sequencer still holds goes with the
    // last key.
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.setPlaying(false);
    pressKeys(engine, {60, 64});
    // Armed by hand, as keys pressed with no phrase running sound directly and would not reach the
    // sequencer.
    engine.sequencer.armChord(engine.pianoInput.currentChord(), engine.synth, 0, false, 1.0f,
                              ChordInputSource::piano, nullptr);
    ASSERT_TRUE(engine.sequencer.chordArmed);

    engine.pianoNoteOff(60);
    EXPECT_TRUE(engine.sequencer.chordArmed);
    // While other keys are held, the sequencer's chord shrinks to them; the disarm waits for the
    // last key.
    EXPECT_EQ(chordNotes(engine.sequencer.armedChord), (std::vector<int>{64}));
    engine.pianoNoteOff(64);
    EXPECT_FALSE(engine.sequencer.chordArmed);

    // Direct playing: a chord pad's chord is not the keyboard's to disarm.
    engine.playChord(libraryChord("F"), 100.0f);
    // The armed chord now has the chord pad as its source, which is how the engine tells it from a
    // keyboard chord when key 50 goes up.
    engine.pianoNoteOn(50, 100);
    engine.pianoNoteOff(50);
    EXPECT_TRUE(engine.sequencer.chordArmed);
}

TEST(EnginePerformance, KeyboardChordMovesIntoTheSequencerWhenAPhraseStartsAndBack)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.setPlaying(true);
    pressKeys(engine, {60, 64, 67});
    ASSERT_EQ(slotNotes(engine.pianoVoices).size(), 3u);

    // A mapped phrase pad starts a phrase: the direct voices stop and the sequencer holds the chord.
    engine.pressSurfacePhrase(2);
    ASSERT_TRUE(engine.sequencer.phraseRunning());
    EXPECT_EQ(engine.sequencer.currentPad, 2);
    // The direct notes end as the sequencer takes the chord over; otherwise the keys would sound
    // on underneath the phrase.
    EXPECT_TRUE(slotNotes(engine.pianoVoices).empty());
    for (int note : {60, 64, 67})
        EXPECT_EQ(heldVoices(engine, note), 0) << note;
    EXPECT_TRUE(engine.sequencer.chordArmed);
    EXPECT_EQ(engine.sequencer.armedSource, ChordInputSource::piano);
    EXPECT_EQ(chordNotes(engine.sequencer.armedChord), (std::vector<int>{60, 64, 67}));

    // While it runs, keys change the armed chord instead of sounding.
    rig.set(ParamID::quantize, 0.0f);
    // The chord grid is off, so the new key reaches the armed chord at once. With a grid it could
    // wait in the queue and the check below would see the old notes.
    engine.pianoNoteOn(71, 100);
    EXPECT_TRUE(slotNotes(engine.pianoVoices).empty());
    EXPECT_EQ(chordNotes(engine.sequencer.armedChord), (std::vector<int>{60, 64, 67, 71}));
    engine.pianoNoteOff(64);
    EXPECT_EQ(chordNotes(engine.sequencer.armedChord), (std::vector<int>{60, 67, 71}));

    // The phrase ends: the sequencer lets go and the keys sound directly again.
    engine.releaseSurfacePhrase();
    EXPECT_FALSE(engine.sequencer.phraseRunning());
    EXPECT_FALSE(engine.sequencer.chordArmed);
    // The keys still down come back, without 64 and with 71: the notes are those held now, not
    // those held when the phrase started.
    EXPECT_EQ(slotNotes(engine.pianoVoices), (std::vector<int>{60, 67, 71}));
    for (int note : {60, 67, 71})
        EXPECT_EQ(heldVoices(engine, note), 1) << note;
}

TEST(EnginePerformance, TransportStartAndStopHandTheKeyboardChordOver)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.setPlaying(false);
    // A phrase latched while stopped does not run yet: the keys still sound directly.
    engine.pressSurfacePhrase(0);
    ASSERT_FALSE(engine.sequencer.phraseRunning());
    pressKeys(engine, {62, 65, 69});
    ASSERT_EQ(slotNotes(engine.pianoVoices).size(), 3u);

    // Starting the transport is what sets the latched phrase running, and the handover has to
    // happen in the same call.
    engine.setPlaying(true);
    EXPECT_TRUE(engine.sequencer.phraseRunning());
    EXPECT_TRUE(slotNotes(engine.pianoVoices).empty());
    EXPECT_TRUE(engine.sequencer.chordArmed);
    EXPECT_EQ(engine.sequencer.armedSource, ChordInputSource::piano);
    EXPECT_EQ(engine.playStartCount, 1u);

    // Stopping takes the chord back to the direct voices.
    engine.setPlaying(false);
    EXPECT_FALSE(engine.sequencer.chordArmed);
    EXPECT_EQ(slotNotes(engine.pianoVoices), (std::vector<int>{62, 65, 69}));
    for (int note : {62, 65, 69})
        EXPECT_EQ(heldVoices(engine, note), 1) << note;
}

TEST(EnginePerformance, ResumeLeavesTheChordToASyncedGrid)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    pressKeys(engine, {60, 64});
    // Builds the state by hand: the keys' direct notes ended, the same chord armed under the piano
    // source, and a running transport synced to a host with no phrase playing.
    engine.stopAllPianoDirectVoices();
    engine.sequencer.armChord(engine.pianoInput.currentChord(), engine.synth, 0, false, 1.0f,
                              ChordInputSource::piano, nullptr);
    engine.sequencer.playing = true;
    engine.sequencer.hostSynced = true;

    // The sequencer is synced and a chord grid is in force, so the chord has to stay with it even
    // though no phrase runs.
    engine.resumePianoDirectVoices();
    EXPECT_TRUE(engine.sequencer.chordArmed);
    EXPECT_TRUE(slotNotes(engine.pianoVoices).empty());

    // With a free grid the keys sound directly again.
    rig.set(ParamID::quantize, 0.0f);
    engine.resumePianoDirectVoices();
    EXPECT_FALSE(engine.sequencer.chordArmed);
    EXPECT_EQ(slotNotes(engine.pianoVoices), (std::vector<int>{60, 64}));
}

// ---- No free direct slot ------------------------------------------------------------------------

// Slots taken by notes that no key owns any more (the owner reset the keyboard or the capture
// without ending them): the engine must neither lose a new note's handle nor end the wrong note.
struct LeakedSlots
{
    // High notes that the tests using this do not press themselves, so a held voice on one of them
    // comes from fill.
    static constexpr int kFirstNote = 90;

    static void fill(Engine& engine, std::array<DirectNoteSlot, kDirectNoteSlots>& slots)
    {
        for (int i = 0; i < kDirectNoteSlots; ++i)
        {
            const int note = kFirstNote + i;
            // Each note gets its own lane and its handle is kept in the slot, so each slot names a
            // live voice that could be ended by mistake.
            slots[static_cast<std::size_t>(i)] = {note, engine.synth.noteOn(note, 0.8f, i, kDirectNoteSlots)};
        }
    }

    static void expectUntouched(const Engine& engine,
                                const std::array<DirectNoteSlot, kDirectNoteSlots>& slots)
    {
        for (int i = 0; i < kDirectNoteSlots; ++i)
        {
            EXPECT_EQ(slots[static_cast<std::size_t>(i)].note, kFirstNote + i);
            EXPECT_EQ(heldVoices(engine, kFirstNote + i), 1) << kFirstNote + i;
        }
    }
};

TEST(EnginePerformance, PianoKeyWithoutAFreeSlotNeitherSticksNorEndsAnotherNote)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.setPlaying(false);
    LeakedSlots::fill(engine, engine.pianoVoices);

    // With every slot taken there is nowhere to keep the new note's handle, and without it the
    // key-up could not end the note. So the key stays silent and the revision does not move.
    engine.pianoNoteOn(60, 100);
    // Not started: nothing would have ended it.
    EXPECT_EQ(heldVoices(engine, 60), 0);
    EXPECT_EQ(engine.pianoInputRevision, 0u);
    LeakedSlots::expectUntouched(engine, engine.pianoVoices);

    // The key-up matches no slot and must not fall back on one of the others. The keyboard's own
    // count is still 0 afterwards.
    engine.pianoNoteOff(60);
    EXPECT_EQ(heldVoices(engine, 60), 0);
    LeakedSlots::expectUntouched(engine, engine.pianoVoices);
    EXPECT_EQ(engine.pianoInput.voiceCount, 0);

    // Once the slots are free again, keys sound and end as usual.
    engine.stopAllPianoDirectVoices();
    engine.pianoNoteOn(60, 100);
    EXPECT_EQ(heldVoices(engine, 60), 1);
    engine.pianoNoteOff(60);
    EXPECT_EQ(heldVoices(engine, 60), 0);
}

TEST(EnginePerformance, CaptureNoteWithoutAFreeSlotNeitherSticksNorEndsAnotherNote)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    LeakedSlots::fill(engine, engine.captureVoices);

    const Engine::ChordCaptureUpdate on = engine.chordCaptureNoteOn(60, 100.0f);
    EXPECT_TRUE(on.active); // the capture itself still follows the key
    // The window counts the key although it made no sound: 4 - 1 = 3 still to come.
    EXPECT_EQ(on.remaining, 3);
    EXPECT_EQ(heldVoices(engine, 60), 0);
    LeakedSlots::expectUntouched(engine, engine.captureVoices);

    engine.chordCaptureNoteOff(60);
    EXPECT_EQ(heldVoices(engine, 60), 0);
    LeakedSlots::expectUntouched(engine, engine.captureVoices);
}

// ---- Chord capture ------------------------------------------------------------------------------

TEST(EnginePerformance, CaptureReportsTheWindowAndCommitsWhenEveryKeyIsUp)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    ASSERT_EQ(engine.chordCapture.capacity, 4);

    Engine::ChordCaptureUpdate update;
    for (int note : {60, 64, 67})
        update = engine.chordCaptureNoteOn(note, 100.0f);
    EXPECT_TRUE(update.active);
    // The count runs down from the capacity: three keys leave 4 - 3 = 1. Until the window is full
    // there is no detected chord, no window chord and nothing to commit.
    EXPECT_EQ(update.remaining, 1);
    EXPECT_FALSE(update.windowFull);
    EXPECT_EQ(update.detected.rootPc, -1);
    EXPECT_EQ(update.windowChord.count, 0);
    EXPECT_FALSE(update.committable);
    EXPECT_EQ(slotNotes(engine.captureVoices), (std::vector<int>{60, 64, 67}));
    for (int note : {60, 64, 67})
        EXPECT_EQ(heldVoices(engine, note), 1) << note;

    update = engine.chordCaptureNoteOn(70, 100.0f);
    EXPECT_TRUE(update.windowFull);
    EXPECT_EQ(update.remaining, 0);
    const auto c7 = ChordLibrary::parseChordName("C7");
    ASSERT_TRUE(c7.has_value());
    // 60, 64, 67 and 70 are C, E, G and B flat, which make C7.
    EXPECT_EQ(update.detected, *c7);
    EXPECT_TRUE(update.windowChord.captured);
    EXPECT_EQ(chordNotes(update.windowChord), (std::vector<int>{60, 64, 67, 70}));
    EXPECT_FALSE(update.committable);

    // A fifth key pushes the oldest note out of the window, and it stops sounding.
    update = engine.chordCaptureNoteOn(72, 100.0f);
    EXPECT_EQ(heldVoices(engine, 60), 0);
    EXPECT_EQ(heldVoices(engine, 72), 1);
    EXPECT_EQ(chordNotes(update.windowChord), (std::vector<int>{64, 67, 70, 72}));

    // Keys going up end their notes; the last one hands out the last full window.
    for (int note : {64, 67, 70})
    {
        update = engine.chordCaptureNoteOff(note);
        EXPECT_EQ(heldVoices(engine, note), 0) << note;
        EXPECT_FALSE(update.committable);
    }
    engine.chordCaptureNoteOff(60); // a key whose note had already left the window
    // With 60 released before it, 72 is the last key of all, so the capture ends and commits here.
    update = engine.chordCaptureNoteOff(72);
    EXPECT_FALSE(update.active);
    EXPECT_EQ(update.remaining, 4);
    EXPECT_TRUE(update.committable);
    EXPECT_TRUE(update.committedChord.captured);
    // The notes were released one by one, yet the commit holds all four: it is the last full
    // window, not what was left of it.
    EXPECT_EQ(chordNotes(update.committedChord), (std::vector<int>{64, 67, 70, 72}));
    EXPECT_TRUE(slotNotes(engine.captureVoices).empty());
}

TEST(EnginePerformance, CaptureWithoutAFullWindowOffersNothing)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.chordCaptureNoteOn(60, 100.0f);
    engine.chordCaptureNoteOn(64, 100.0f);
    // Two of the four notes came, so the window was never full, and the last key up has nothing to
    // hand out.
    engine.chordCaptureNoteOff(60);
    const Engine::ChordCaptureUpdate update = engine.chordCaptureNoteOff(64);
    EXPECT_FALSE(update.committable);
    EXPECT_FALSE(update.active);
    EXPECT_EQ(update.committedChord.count, 0);
}

// ---- Polyphony changes --------------------------------------------------------------------------

void changePolyphony(Engine& engine, int voices)
{
    engine.setPolyphony(voices);
}

TEST(EnginePerformance, PolyphonyChangeRevoicesTheArmedChord)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    rig.set(ParamID::voiceLeading, 1.0f);
    // G is played first to give the voicer a memory, so that Cmaj7 is voiced from it. The resize
    // must then give notes free of that influence.
    engine.playChord(libraryChord("G"), 100.0f);
    const Chord chord = libraryChord("Cmaj7");
    engine.playChord(chord, 100.0f);
    ASSERT_EQ(engine.sequencer.armedChord.count, 4);
    // Emptied so that the check below proves setPolyphony puts the armed chord's source back as
    // the current chord.
    engine.currentChord = Chord{};

    changePolyphony(engine, 6);

    EXPECT_EQ(engine.sequencer.armedChord.count, 6);
    EXPECT_TRUE(engine.currentChord == chord);
    // Voiced afresh, as the chord would be on an engine that has played nothing else.
    EXPECT_FALSE(engine.sequencer.armedAuthored.voicer.hasPrevious);
    EngineRig fresh;
    fresh.set(ParamID::voiceLeading, 1.0f);
    fresh.engine.polyphony = 6;
    fresh.engine.playChord(chord, 100.0f);
    EXPECT_EQ(chordNotes(engine.sequencer.armedChord), chordNotes(fresh.engine.sequencer.armedChord));
    for (int note : chordNotes(engine.sequencer.armedChord))
        EXPECT_GE(heldVoices(engine, note), 1) << note;
}

TEST(EnginePerformance, SetPolyphonyKeepsEngineSequencerAndSynthesiserInStep)
{
    struct Case
    {
        int requested;
        int size;
    };
    // Chord sizes are held to 4..6: 3 and -1 become 4, and 9 becomes 6.
    const Case cases[] = {{5, 5}, {6, 6}, {4, 4}, {3, 4}, {9, 6}, {-1, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        EngineRig rig;
        Engine& engine = rig.engine;
        engine.playChord(libraryChord("Cmaj7"), 100.0f);
        engine.setPolyphony(c.requested);
        EXPECT_EQ(static_cast<int>(engine.polyphony), c.size);
        // The size is held in the engine, the sequencer, the synthesiser and the capture; the
        // clamped request must reach them all, and the chord already armed must be revoiced to
        // fit.
        EXPECT_EQ(static_cast<int>(engine.sequencer.voices), c.size);
        EXPECT_EQ(static_cast<int>(engine.synth.chordSize), c.size);
        EXPECT_EQ(engine.chordCapture.capacity, c.size);
        EXPECT_EQ(engine.sequencer.armedChord.count, c.size);
    }
}

TEST(EnginePerformance, SetRatchetsEngagesOnlyWhenSwitchingOn)
{
    struct Case
    {
        int from;
        int to;
        int count;
        bool engaged;
    };
    // Counts are held to 1..3, so 7 becomes 3 and 0 becomes 1. The flag rises only when the count
    // leaves 1: going from 1 to 3 engages, while going from 2 to 3 was on already.
    const Case cases[] = {{1, 2, 2, true}, {1, 3, 3, true}, {2, 3, 3, false},
                          {3, 1, 1, false}, {1, 7, 3, true}, {2, 0, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EngineRig rig;
        rig.engine.setRatchets(c.from);
        // The first call may have raised the flag itself, so it is cleared to see just what the
        // second call does.
        rig.engine.sequencer.ratchetEngaged = false;
        rig.engine.setRatchets(c.to);
        EXPECT_EQ(rig.engine.sequencer.ratchetCount, c.count);
        EXPECT_EQ(rig.engine.sequencer.ratchetEngaged, c.engaged);
    }
}

TEST(EnginePerformance, PolyphonyChangeRevoicesQueuedChordAndPreview)
{
    {
        SCOPED_TRACE("queued chord");
        EngineRig rig;
        Engine& engine = rig.engine;
        rig.set(ParamID::quantize, 4.0f);
        startSurfacePhrase(engine);
        engine.playChord(libraryChord("Dm7"), 100.0f);
        ASSERT_TRUE(engine.sequencer.queuedChordPending);
        ASSERT_EQ(engine.sequencer.queuedChord.count, 4);

        changePolyphony(engine, 5);
        // The queued chord has not sounded yet, but it is revoiced while it waits, or it would
        // arrive with the old four notes.
        EXPECT_EQ(engine.sequencer.queuedChord.count, 5);
        EXPECT_FALSE(engine.sequencer.queuedAuthored.voicer.hasPrevious);
    }
    {
        SCOPED_TRACE("chord preview");
        EngineRig rig;
        Engine& engine = rig.engine;
        engine.previewChord = libraryChord("Em");
        engine.sequencer.startChordPreview(engine.previewChord, engine.synth);
        ASSERT_TRUE(engine.sequencer.previewActive);

        changePolyphony(engine, 6);
        EXPECT_EQ(engine.sequencer.armedChord.count, 6);
    }
}

TEST(EnginePerformance, PolyphonyChangeResizesCaptureAndKeyboardChord)
{
    struct Case
    {
        int polyphony;
        int capacity;
    };
    for (const Case c : {Case{7, 6}, Case{2, 4}, Case{5, 5}})
    {
        SCOPED_TRACE(c.polyphony);
        EngineRig rig;
        rig.engine.applyPolyphonyToLiteralInput(c.polyphony);
        EXPECT_EQ(rig.engine.chordCapture.capacity, c.capacity);
        EXPECT_EQ(rig.engine.pianoInput.limit, c.capacity);
    }

    // Six keys sounding directly, then four voices: the two oldest end, the rest sound again on
    // lanes 0..3, and a capture under way is abandoned.
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.setPlaying(false);
    changePolyphony(engine, 6);
    pressKeys(engine, {60, 62, 64, 65, 67, 69});
    // An unfinished capture with one note sounding, which the resize has to end and clear.
    engine.chordCaptureNoteOn(80, 100.0f);
    const std::uint32_t revision = engine.pianoInputRevision;

    changePolyphony(engine, 4);
    EXPECT_EQ(heldVoices(engine, 60), 0);
    EXPECT_EQ(heldVoices(engine, 62), 0);
    EXPECT_EQ(heldVoices(engine, 80), 0);
    EXPECT_TRUE(slotNotes(engine.captureVoices).empty());
    EXPECT_EQ(slotNotes(engine.pianoVoices), (std::vector<int>{64, 65, 67, 69}));
    for (int note : {64, 65, 67, 69})
        EXPECT_EQ(heldVoices(engine, note), 1) << note;
    // Lanes are dealt out again from 0, as the old numbers could lie beyond the smaller chord:
    // with six voices they can run up to 5.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(engine.pianoInput.voiceAt(i).slot, i);
    // One step for the whole change, although two notes were dropped.
    EXPECT_EQ(engine.pianoInputRevision, revision + 1);

    // A released key of a dropped voice is harmless.
    engine.pianoNoteOff(60);
    for (int note : {64, 65, 67, 69})
        EXPECT_EQ(heldVoices(engine, note), 1) << note;
}

TEST(EnginePerformance, PolyphonyChangeWhileAPhraseRunsUpdatesTheKeyboardChord)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    changePolyphony(engine, 6);
    pressKeys(engine, {60, 62, 64, 65, 67});
    startSurfacePhrase(engine);
    ASSERT_EQ(engine.sequencer.armedSource, ChordInputSource::piano);
    ASSERT_EQ(engine.sequencer.armedChord.count, 5);

    changePolyphony(engine, 4);
    // 60 is the oldest of the five, so it is the one to go, and the sequencer's chord is updated
    // without bringing the keys back to the direct slots.
    EXPECT_EQ(chordNotes(engine.sequencer.armedChord), (std::vector<int>{62, 64, 65, 67}));
    EXPECT_TRUE(slotNotes(engine.pianoVoices).empty());
}

TEST(EnginePerformance, DroppedKeyboardVoiceStopsEvenWhileAPhraseRuns)
{
    // A phrase started from the pad grid goes straight to the sequencer, so the keys may still sound
    // directly while it runs; a voice the smaller chord drops must end with it.
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.setPlaying(true);
    changePolyphony(engine, 6);
    pressKeys(engine, {60, 62, 64, 65, 67});
    // Calls the sequencer directly, so the engine's handover of the keyboard chord does not take
    // place as it does with pressSurfacePhrase.
    engine.sequencer.pressPhraseInput(0, engine.synth, 0, PhraseSequencer::padGrid);
    ASSERT_TRUE(engine.sequencer.phraseRunning());

    changePolyphony(engine, 4);
    EXPECT_EQ(heldVoices(engine, 60), 0);
    EXPECT_EQ(slotNotes(engine.pianoVoices), (std::vector<int>{62, 64, 65, 67}));
}

// ---- Quantize steps -----------------------------------------------------------------------------

TEST(EnginePerformance, PianoSelectionQuantizeStepsFollowsTheHostGrid)
{
    struct Case
    {
        const char* name;
        float quantize;
        double hostBeat;
        bool synced;
        bool restartPending;
        // 0 when the press need not wait, otherwise the number of the grid: 4 for 1/4, and in the
        // next test 1 for one bar.
        int expected;
    };
    // A beat is 24000 samples, so 0.4 / 24000 of a beat is 0.4 of a sample: near enough to count
    // as on the line. At 0.6 of a sample the press waits. The last case sits on a line too, at
    // beat 8, but with no restart pending the host position does not count and 4 comes back.
    const Case cases[] = {
        {"on a quarter line", 5.0f, 8.0, true, true, 0},
        {"between quarter lines", 5.0f, 8.5, true, true, 4},
        {"within half a sample before a line", 5.0f, 8.0 - 0.4 / 24000.0, true, true, 0},
        {"just over half a sample before a line", 5.0f, 8.0 - 0.6 / 24000.0, true, true, 4},
        {"on an eighth line", 4.0f, 2.5, true, true, 0},
        {"free grid", 0.0f, 8.0, true, true, 0},
        {"host not followed", 5.0f, 8.5, false, true, 0},
        {"no restart pending asks no host", 5.0f, 8.0, true, false, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        Engine& engine = rig.engine;
        rig.set(ParamID::quantize, c.quantize);
        engine.hostSyncEnabled = c.synced;
        engine.hostPlaying = true;
        engine.hostBeatKnown = true;
        engine.hostTempo = 120.0; // 24000 samples a beat at 48 kHz
        engine.hostBeat = c.hostBeat;
        // Set straight into the sequencer: a latched phrase on a running transport, with or
        // without a pending restart, and none of the side effects of pressing a pad.
        engine.sequencer.playing = true;
        engine.sequencer.phraseLatched = true;
        engine.sequencer.restartPending = c.restartPending;
        engine.sequencer.chordGridPos = 0.0;
        EXPECT_EQ(engine.pianoSelectionQuantizeSteps(), c.expected);
    }
}

TEST(EnginePerformance, PianoSelectionQuantizeStepsMeasuresBarsFromTheHostBarStart)
{
    struct Case
    {
        const char* name;
        bool barStartKnown;
        double hostBeat;
        // With the bar start known to be 4, beat 4 is a line and beat 6 lies 2 beats into a 3-beat
        // bar, so it waits. Without it, bars count from 0: 6 is 2 * 3, a line, while 4 is 1 beat
        // past 3.
        int expected;
    };
    // Bars of three beats, the current one starting at beat 4.
    const Case cases[] = {
        {"on the bar start", true, 4.0, 0},
        {"inside the bar", true, 6.0, 1},
        {"bar start unknown: multiples of the bar length", false, 6.0, 0},
        {"bar start unknown, inside a bar", false, 4.0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        Engine& engine = rig.engine;
        rig.set(ParamID::quantize, 7.0f); // "1 bar"
        engine.hostSyncEnabled = true;
        engine.hostPlaying = true;
        engine.hostBeatKnown = true;
        engine.hostTempo = 90.0;
        engine.hostBarBeats = 3.0;
        engine.hostBarStartKnown = c.barStartKnown;
        engine.hostBarStartBeat = 4.0;
        engine.hostBeat = c.hostBeat;
        engine.sequencer.playing = true;
        engine.sequencer.phraseLatched = true;
        engine.sequencer.restartPending = true;
        EXPECT_EQ(engine.pianoSelectionQuantizeSteps(), c.expected);
    }
}

TEST(EnginePerformance, PhrasePressQuantizeStepsArmsTheKeyboardChordForASyncedStart)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    rig.set(ParamID::phraseQuantize, 7.0f); // "1 bar"

    // No keys: the phrase grid as it is.
    EXPECT_EQ(engine.phrasePressQuantizeSteps(), 1);

    // Keys sounding directly and no synced transport: the phrase starts at once.
    pressKeys(engine, {60, 64, 67});
    // The chord is already sounding, so a phrase under it need not wait, and asking leaves the
    // direct notes alone.
    EXPECT_EQ(engine.phrasePressQuantizeSteps(), 0);
    EXPECT_EQ(slotNotes(engine.pianoVoices).size(), 3u);

    // A synced transport: the phrase waits for the bar, and the keyboard chord waits in the
    // sequencer instead of sounding directly.
    engine.sequencer.playing = true;
    engine.sequencer.hostSynced = true;
    // Asking has an effect here: the call itself ends the direct notes and arms the chord, so that
    // phrase and chord can begin together on the bar line.
    EXPECT_EQ(engine.phrasePressQuantizeSteps(), 1);
    EXPECT_TRUE(slotNotes(engine.pianoVoices).empty());
    EXPECT_TRUE(engine.sequencer.chordArmed);
    EXPECT_EQ(engine.sequencer.armedSource, ChordInputSource::piano);
    EXPECT_EQ(chordNotes(engine.sequencer.armedChord), (std::vector<int>{60, 64, 67}));

    // Already armed: asked again, nothing more happens.
    const std::uint32_t revision = engine.sequencer.chordRevision;
    EXPECT_EQ(engine.phrasePressQuantizeSteps(), 1);
    // Arming again would move chordRevision; an unchanged number shows that the repeated call left
    // the armed chord alone.
    EXPECT_EQ(engine.sequencer.chordRevision, revision);

    // A free phrase grid never waits.
    rig.set(ParamID::phraseQuantize, 0.0f);
    EXPECT_EQ(engine.phrasePressQuantizeSteps(), 0);
}

// ---- Allocation ---------------------------------------------------------------------------------

TEST(EnginePerformance, OperationsAllocateNothing)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    // The chord is looked up before counting starts, so anything allocated while parsing its name
    // is not charged to the engine.
    const Chord chord = libraryChord("Cmaj7");
    rig.set(ParamID::voiceLeading, 1.0f);

    // Counts from here on. The calls take in the busier paths: a key pushed out of a full chord,
    // the handover to a phrase and back, a resize with keys held, and a capture.
    test::AllocationScope scope;
    const std::uint32_t press = pressResultId(engine.playChord(chord, 100.0f));
    engine.releaseChordPress(press);
    engine.setPlaying(true);
    pressKeys(engine, {60, 64, 67, 71, 74});
    engine.pressSurfacePhrase(1);
    engine.pianoNoteOff(64);
    engine.releaseSurfacePhrase();
    engine.setPolyphony(6);
    for (int note : {48, 52, 55, 58, 62})
        engine.chordCaptureNoteOn(note, 90.0f);
    for (int note : {48, 52, 55, 58, 62})
        engine.chordCaptureNoteOff(note);
    (void)engine.phrasePressQuantizeSteps();
    (void)engine.pianoSelectionQuantizeSteps();
    engine.setPlaying(false);
    EXPECT_EQ(scope.count(), 0);
}

} // namespace
} // namespace zavrin
