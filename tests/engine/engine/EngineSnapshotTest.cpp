/*
 * Checks what an engine writes into a snapshot, what it takes back from one, and how its pad
 * storage treats edits. makeDistinct gives an engine recognisable settings; saving turns them into
 * named values, and restoring puts parameters, pads and modulation cells back while the MIDI maps,
 * latches, host switches and mode stay as they were. Values out of range are repaired or ignored
 * on the way in. The last tests call setChord and setPhrase directly, where the same repairs apply
 * and where an edit must also reach the copy the sequencer is playing.
 */
#include "EngineRig.h"

#include "engine/chords/ChordLibrary.h"
#include "engine/chords/DefaultChordBank.h"
#include "engine/core/FixedText.h"
#include "engine/phrases/PhraseGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace zavrin
{
namespace
{

using test::EngineRig;

// The name has to be one the library can parse, because the parsed id is read right after the
// check.
Chord libraryChord(const char* name)
{
    const auto id = ChordLibrary::parseChordName(name);
    EXPECT_TRUE(id.has_value()) << name;
    return ChordLibrary::makeChord(id->rootPc, id->formId);
}

// A phrase unlike the factory ones: a few notes, its own grid, loop and name.
Phrase authoredPhrase()
{
    Phrase phrase;
    phrase.rows[0][0] = {true, 2};
    phrase.rows[3][4] = {true, 1};
    phrase.rows[5][8] = {true, 4};
    // Step 4 is also where row 3 has its note, so this velocity belongs to a step that sounds.
    phrase.velocities[4] = 127;
    phrase.subdivision = Subdivision::eighth;
    phrase.loopStart = 2;
    phrase.loopEnd = 12;
    copyFixedText(phrase.name, "Walk");
    return phrase;
}

// Compares notes as a whole, not just the first count of them, so unused slots have to match as
// well.
bool sameRealizations(const ChordRealizationSet& a, const ChordRealizationSet& b)
{
    for (std::size_t i = 0; i < a.entries.size(); ++i)
        if (a.entries[i].count != b.entries[i].count || a.entries[i].notes != b.entries[i].notes)
            return false;
    return true;
}

// An engine with something set in every part the snapshot carries.
void makeDistinct(Engine& engine)
{
    // The parameter values, like the switches and the channel further down, differ from what a
    // fresh engine holds. A part that saving or restoring dropped would therefore show up in a
    // comparison.
    engine.params.setImmediate(ParamID::filterCutoff, 1234.0f);
    engine.params.setTarget(ParamID::fxReverbMix, 0.75f); // mid-glide: the target is what counts
    engine.params.setImmediate(ParamID::globalTempo, 97.0f);
    engine.setPhrase(5, authoredPhrase());
    engine.setChord(2, libraryChord("Ebm7"));
    engine.modMatrix.setCell(ModSource::lfo2, ModDest::fxReverbMix, -0.5f);
    engine.modMatrix.setCell(ModSource::velocity, ModDest::spread, 0.25f);
    engine.modMatrix.setCell(ModSource::joystick1x, ModDest::filterCutoff, 0.125f);
    // Controllers are bound out of numeric order, 74 before 1, so the save test can tell sorting
    // by number from order of binding.
    engine.midiCcMap.bind(74, MidiTarget::parameter("filterCutoff"));
    engine.midiCcMap.bind(1, MidiTarget::action("hold.chord"));
    engine.midiNoteMap.bind(36, MidiTarget::chordPad(3));
    engine.midiNoteMap.bind(40, MidiTarget::phrasePad(11));
    engine.midiInputChannel = 5;
    engine.hostSyncEnabled = true;
    engine.hostTransportEnabled = false;
    engine.chordHoldLatch = true;
    engine.phraseHoldLatch = true;
    engine.simplifiedMode = true;
}

TEST(EngineSnapshot, SaveWritesEveryPartOfTheEngine)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    makeDistinct(engine);

    const EngineSnapshot snapshot = engine.saveSnapshot();

    EXPECT_EQ(snapshot.schemaVersion, 32u);
    EXPECT_EQ(snapshot.productId, "zavrin");
    EXPECT_TRUE(snapshot.writerVersion.empty());
    // Every parameter is written, including those still at their defaults, so the size equals the
    // full parameter count rather than the three values set above.
    ASSERT_EQ(snapshot.params.size(), static_cast<std::size_t>(kParamCount));
    EXPECT_FLOAT_EQ(snapshot.params.at("filterCutoff"), 1234.0f);
    EXPECT_FLOAT_EQ(snapshot.params.at("fxReverbMix"), 0.75f);
    EXPECT_FLOAT_EQ(snapshot.params.at("globalTempo"), 97.0f);
    EXPECT_TRUE(snapshot.phrases[5] == engine.phrase(5));
    EXPECT_TRUE(snapshot.chords[2] == engine.chord(2));

    // Cells by source, then destination; the panning row is stored under its choice's name and a
    // joystick cell under its magnitude.
    const std::vector<ModMatrixCellDoc> cells{
        {"velocity", "spreadMode", 0.25f},
        {"joystick1x", "filterCutoff", 0.125f},
        {"lfo2", "fxReverbMix", -0.5f},
    };
    // The comparison includes the order. The cells were set as lfo2, velocity, joystick1x, but are
    // stored by source as velocity, joystick1x, lfo2.
    EXPECT_EQ(snapshot.modMatrix, cells);

    // The size is asserted before the elements are indexed, so a missing binding ends the test
    // instead of reading past the end.
    ASSERT_EQ(snapshot.midiCcMap.size(), 2u);
    EXPECT_EQ(snapshot.midiCcMap[0].cc, 1);
    EXPECT_EQ(snapshot.midiCcMap[0].target, "action:hold.chord");
    EXPECT_EQ(snapshot.midiCcMap[1].cc, 74);
    EXPECT_EQ(snapshot.midiCcMap[1].target, "filterCutoff");
    for (const MidiCcBindingDoc& binding : snapshot.midiCcMap)
    {
        // The engine's own map holds just a number and a target for these bindings; the remaining
        // document fields get the same fixed values for each one.
        EXPECT_EQ(binding.channel, 0);
        EXPECT_EQ(binding.behavior, "absolute");
        EXPECT_EQ(binding.transform, "absolute");
        EXPECT_EQ(binding.routingClass, "legacyKeyboard");
        EXPECT_EQ(binding.disposition, "bind");
        EXPECT_TRUE(binding.learned);
        EXPECT_TRUE(binding.simplifiedTarget.empty());
        EXPECT_TRUE(binding.profileId.empty());
        EXPECT_EQ(binding.profileRevision, 0);
    }
    ASSERT_EQ(snapshot.midiNoteMap.size(), 2u);
    EXPECT_EQ(snapshot.midiNoteMap[0].note, 36);
    EXPECT_EQ(snapshot.midiNoteMap[0].target, "chordPad:3");
    EXPECT_EQ(snapshot.midiNoteMap[1].note, 40);
    EXPECT_EQ(snapshot.midiNoteMap[1].target, "phrasePad:11");
    EXPECT_EQ(snapshot.midiNoteMap[0].behavior, "pad");

    EXPECT_EQ(snapshot.midiInputChannel, 5);
    // Written from the engine's hostSyncEnabled, which goes by another name in the snapshot.
    EXPECT_TRUE(snapshot.tempoSyncEnabled);
    EXPECT_FALSE(snapshot.hostTransportEnabled);
    EXPECT_TRUE(snapshot.chordHoldLatch);
    EXPECT_TRUE(snapshot.phraseHoldLatch);
    EXPECT_TRUE(snapshot.simplified);
    EXPECT_FALSE(snapshot.pianoMode);
    EXPECT_TRUE(snapshot.activePerformanceId.empty());
}

TEST(EngineSnapshot, NegativeZeroCellIsNotWritten)
{
    EngineRig rig;
    // Stored directly into the matrix rather than through setCell, so the sign of the zero is sure
    // to arrive. -0.0f compares equal to 0.0f although its bits differ, and neither may produce a
    // cell entry.
    rig.engine.modMatrix
        .amounts[static_cast<std::size_t>(ModSource::lfo)][static_cast<std::size_t>(ModDest::macroGrit)] =
        -0.0f;
    rig.engine.modMatrix
        .amounts[static_cast<std::size_t>(ModSource::lfo)][static_cast<std::size_t>(ModDest::macroCrush)] =
        0.0f;
    EXPECT_TRUE(rig.engine.saveSnapshot().modMatrix.empty());
}

TEST(EngineSnapshot, RestoreIntoAnotherEngineRoundTrips)
{
    EngineRig source;
    makeDistinct(source.engine);
    const EngineSnapshot saved = source.engine.saveSnapshot();

    // A second engine with default settings: whatever matches the saved state afterwards can only
    // have come through the snapshot.
    EngineRig target;
    target.engine.restoreSnapshot(saved);
    const EngineSnapshot again = target.engine.saveSnapshot();

    // The fields the restore leaves to the processor differ; everything it restores is equal.
    EngineSnapshot expected = saved;
    // From here the expectation is set to what an untouched engine saves: no bindings, channel 0,
    // host transport on, and the other switches off.
    expected.midiCcMap.clear();
    expected.midiNoteMap.clear();
    expected.midiInputChannel = 0;
    expected.tempoSyncEnabled = false;
    expected.hostTransportEnabled = true;
    expected.chordHoldLatch = false;
    expected.phraseHoldLatch = false;
    expected.simplified = false;
    EXPECT_TRUE(again == expected);
    // Already covered by the comparison above, but a mismatch here prints the differing entries
    // instead of a bare false.
    EXPECT_EQ(again.params, saved.params);
    EXPECT_EQ(again.modMatrix, saved.modMatrix);

    // Taken at once: no glide left over, and the matrix applies its cells without gliding in.
    EXPECT_FLOAT_EQ(target.engine.params.currentValue(ParamID::fxReverbMix), 0.75f);
    EXPECT_EQ(target.engine.modMatrix.smoothed, target.engine.modMatrix.amounts);
    for (std::size_t pad = 0; pad < 16; ++pad)
    {
        SCOPED_TRACE(pad);
        // The realizations are derived from the chords, so a restore has to rebuild them for all
        // 16 pads. A set left over would still describe the chord the pad held before.
        EXPECT_TRUE(sameRealizations(target.engine.chordRealizations[pad],
                                     makeChordRealizationSet(target.engine.chords[pad])));
    }
}

// A snapshot built from nothing is not blank: its pads are the factory ones, while parameters and
// cells are empty. Restoring it therefore gives factory pads and default parameters.
TEST(EngineSnapshot, DefaultSnapshotHoldsTheFactoryBanks)
{
    const auto snapshot = std::make_unique<EngineSnapshot>();
    const auto phrases = defaultPhraseBank();
    const auto chords = defaultChordBank();
    for (std::size_t pad = 0; pad < 16; ++pad)
    {
        EXPECT_TRUE(snapshot->phrases[pad] == phrases[pad]);
        EXPECT_TRUE(snapshot->chords[pad] == chords[pad]);
    }
    EXPECT_TRUE(snapshot->params.empty());
    EXPECT_TRUE(snapshot->modMatrix.empty());
}

TEST(EngineSnapshot, RestoreClampsParametersAndSkipsWhatItCannotUse)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // key is the name written into the snapshot, id the parameter read back afterwards. They
    // differ in meaning for the unknown names, where id only shows that the cutoff fell back to
    // its default.
    struct Case
    {
        const char* name;
        const char* key;
        float value;
        ParamID id;
        float expected;
    };
    // The cutoff runs from 20 to 20000 with a default of 9000, and the tempo defaults to 120.
    // Finite values are clamped, so 50000 becomes 20000 and -5 becomes 20, but infinities are
    // dropped like NaN instead of being clamped to an end of the range.
    const Case cases[] = {
        {"above the range", "filterCutoff", 50000.0f, ParamID::filterCutoff, 20000.0f},
        {"below the range", "filterCutoff", -5.0f, ParamID::filterCutoff, 20.0f},
        {"in range", "filterCutoff", 700.0f, ParamID::filterCutoff, 700.0f},
        {"host id is no stored name", "filter_cutoff", 700.0f, ParamID::filterCutoff, 9000.0f},
        {"not a number keeps the default", "filterCutoff", kNaN, ParamID::filterCutoff, 9000.0f},
        {"infinity keeps the default", "globalTempo", kInf, ParamID::globalTempo, 120.0f},
        {"minus infinity keeps the default", "globalTempo", -kInf, ParamID::globalTempo, 120.0f},
        {"unknown key", "noSuchParameter", 1.0f, ParamID::filterCutoff, 9000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so that no value restored earlier can satisfy a later row.
        EngineRig rig;
        Engine& engine = rig.engine;
        // Whatever the engine held before is replaced by the default when the snapshot has no
        // usable value.
        engine.params.setImmediate(c.id, 440.0f);
        EngineSnapshot snapshot;
        snapshot.params[c.key] = c.value;
        engine.restoreSnapshot(snapshot);
        // Target and current value are both checked: a restore that only set the target would
        // leave the current value gliding from 440.
        EXPECT_FLOAT_EQ(engine.params.targetValue(c.id), c.expected);
        EXPECT_FLOAT_EQ(engine.params.currentValue(c.id), c.expected);
    }

    // A parameter the snapshot does not name takes its default.
    EngineRig rig;
    rig.engine.params.setImmediate(ParamID::phraseDynamics, 0.2f);
    rig.engine.restoreSnapshot(EngineSnapshot{});
    EXPECT_FLOAT_EQ(rig.engine.params.targetValue(ParamID::phraseDynamics), 1.0f);
}

TEST(EngineSnapshot, RestoreKeepsOnlyCellsItRecognises)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.modMatrix.setCell(ModSource::aftertouch, ModDest::fxCompMix, 0.9f); // cleared by the restore

    EngineSnapshot snapshot;
    snapshot.modMatrix = {
        {"lfo2", "fxReverbMix", 0.5f},
        {"lfo", "spreadMode", -0.25f},
        {"LFO", "filterCutoff", 0.5f},               // ids are matched exactly
        {"velocity", "spreadWidth", 0.5f},           // not a destination's stored name
        {"velocity", "filterCutoff", std::nanf("")}, // no amount at all
        {"velocity", "ampEnvDecay", 3.0f},           // clamped by the matrix
    };
    engine.restoreSnapshot(snapshot);

    // Three of the six cells survive. The indices are written as numbers, so this also pins the
    // order of the sources and destinations: [5][9] is lfo2 to fxReverbMix, [4][18] is lfo to
    // spread, and [0][2] is velocity to ampEnvDecay, where 3.0 was cut to 1.0.
    std::array<std::array<float, kModDestCount>, kModSourceCount> expected{};
    expected[5][9] = 0.5f;
    expected[4][18] = -0.25f;
    expected[0][2] = 1.0f;
    EXPECT_EQ(engine.modMatrix.amounts, expected);
    // smoothed must equal the amounts as well, so that the cleared aftertouch cell does not fade
    // out and the new ones do not fade in.
    EXPECT_EQ(engine.modMatrix.smoothed, expected);
}

TEST(EngineSnapshot, RestoreRepairsPadsAndCountsRevisions)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    // Both histories get an entry first; otherwise finding them empty after the restore would
    // prove nothing. An undo across a restore would bring back pads from the state that was
    // replaced.
    engine.chordUndoHistory.push_back(engine.chords);
    engine.phraseUndoHistory.push_back(engine.phrases);
    const std::uint32_t phraseRevision = engine.phraseBankRevision.load();
    const std::uint32_t restoreRevision = engine.restoreRevision.load();

    EngineSnapshot snapshot;
    // Each of these four values lies outside its range, and the restore has to repair it rather
    // than reject the pad.
    snapshot.chords[4].count = 9;
    snapshot.chords[4].rootPc = 14;
    snapshot.phrases[7].velocities[3] = 0;
    snapshot.phrases[7].loopEnd = 40;
    engine.restoreSnapshot(snapshot);

    EXPECT_EQ(engine.chord(4).count, 6);
    // Clamped, not wrapped to another octave: 14 becomes 11, where a remainder by 12 would give 2.
    EXPECT_EQ(engine.chord(4).rootPc, 11);
    EXPECT_EQ(engine.phrase(7).velocities[3], 10);
    EXPECT_LE(engine.phrase(7).loopEnd, 16);
    EXPECT_TRUE(engine.chordUndoHistory.empty());
    EXPECT_TRUE(engine.phraseUndoHistory.empty());
    // One step for the whole bank, not one for each of the 16 pads.
    EXPECT_EQ(engine.phraseBankRevision.load(), phraseRevision + 1);
    EXPECT_EQ(engine.restoreRevision.load(), restoreRevision + 1);
}

TEST(EngineSnapshot, RestoreLeavesProcessorStateAlone)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    makeDistinct(engine);
    // Arms a chord in the sequencer, so the test covers playing state as well as settings.
    engine.playChord(libraryChord("C"), 100.0f);
    // A copy taken before the restore, as a reference would follow any change and always compare
    // equal.
    const Chord armed = engine.sequencer.armedChord;

    EngineSnapshot snapshot;
    // These values contradict the engine's current ones, such as channel 9 against 5, so a restore
    // that applied them would be noticed.
    snapshot.simplified = false;
    snapshot.midiInputChannel = 9;
    snapshot.tempoSyncEnabled = false;
    snapshot.chordHoldLatch = false;
    engine.restoreSnapshot(snapshot);

    EXPECT_TRUE(engine.simplifiedMode);
    EXPECT_EQ(engine.midiInputChannel, 5);
    EXPECT_TRUE(engine.hostSyncEnabled);
    EXPECT_FALSE(engine.hostTransportEnabled);
    EXPECT_TRUE(engine.chordHoldLatch);
    EXPECT_EQ(engine.midiCcMap.target(74), MidiTarget::parameter("filterCutoff"));
    EXPECT_EQ(engine.midiNoteMap.target(36), MidiTarget::chordPad(3));
    EXPECT_TRUE(engine.sequencer.chordArmed);
    EXPECT_TRUE(engine.sequencer.armedChord == armed);
}

// ---- Pad storage --------------------------------------------------------------------------------

TEST(EngineSnapshot, PadAccessOutsideTheBankReadsPadZeroAndStoresNothing)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    // The first index past the end, the one before the start and one far outside.
    for (int pad : {16, -1, 1000})
    {
        SCOPED_TRACE(pad);
        // Compares addresses, not contents, so an equal chord stored elsewhere would not pass.
        EXPECT_EQ(&engine.chord(pad), &engine.chords[0]);
        EXPECT_EQ(&engine.phrase(pad), &engine.phrases[0]);
    }

    // Reads fall back to pad 0, but writes must not: a stored chord or phrase for pad 16 or -1
    // would overwrite pad 0. The revision stays put too, since nothing in the bank changed.
    const auto chordsBefore = engine.chords;
    const auto phrasesBefore = engine.phrases;
    const std::uint32_t revision = engine.phraseBankRevision.load();
    engine.setChord(16, libraryChord("B"));
    engine.setChord(-1, libraryChord("B"));
    engine.setPhrase(16, authoredPhrase());
    engine.setPhrase(-1, authoredPhrase());
    EXPECT_TRUE(engine.chords == chordsBefore);
    EXPECT_TRUE(engine.phrases == phrasesBefore);
    EXPECT_EQ(engine.phraseBankRevision.load(), revision);
}

TEST(EngineSnapshot, SetChordRepairsAndRealizes)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    Chord chord = libraryChord("G7");
    // Both fields are put out of range after the library built a valid chord. The root 19 is
    // expected to end at 11, the top of the range, and the unknown spelling value at canonical.
    chord.rootPc = 19;
    chord.spelling = static_cast<ChordSpelling>(9);
    engine.setChord(6, chord);

    EXPECT_EQ(engine.chord(6).rootPc, 11);
    EXPECT_EQ(engine.chord(6).spelling, ChordSpelling::canonical);
    // Compared with the chord as stored, not the one passed in, because the realizations have to
    // follow the repaired root.
    EXPECT_TRUE(sameRealizations(engine.chordRealizations[6], makeChordRealizationSet(engine.chord(6))));
}

TEST(EngineSnapshot, SetPhraseMergesIntoTheImprovisedCopyOfItsPad)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.setPhrase(3, authoredPhrase());
    // Read back after storing, so the later comparisons start from the phrase as the engine keeps
    // it.
    const Phrase stored = engine.phrase(3);
    // Both steps must be empty at first, or the notes added below could not be told from notes
    // already there.
    ASSERT_FALSE(stored.rows[1][6].on);
    ASSERT_FALSE(stored.rows[2][15].on);
    // The sequencer plays a variation of pad 3: one extra note at step 15 of row 2.
    Phrase live = stored;
    live.rows[2][15] = {true, 1};
    // The improvising state is written into the sequencer by hand, without rendering: the pad
    // being played, the phrase the variation started from and the variation itself.
    engine.sequencer.currentPad = 3;
    engine.sequencer.improvised = true;
    engine.sequencer.sourcePhrase = stored;
    engine.sequencer.livePhrase = live;
    const std::uint32_t bankRevision = engine.phraseBankRevision.load();
    const std::uint32_t liveRevision = engine.sequencer.livePhraseRevision.load();

    // The edit adds a note at step 6 of row 1 and a velocity of 0, which is repaired.
    Phrase edited = stored;
    edited.rows[1][6] = {true, 1};
    edited.velocities[6] = 0;
    engine.setPhrase(3, edited);

    EXPECT_TRUE(engine.phrase(3).rows[1][6].on);
    EXPECT_EQ(engine.phrase(3).velocities[6], 10);
    EXPECT_TRUE(engine.sequencer.improvised);
    // Copying the edited phrase over the live one would lose the note at row 2, step 15; leaving
    // the live one alone would lose row 1, step 6. Both being on shows that the edit was merged.
    EXPECT_TRUE(engine.sequencer.livePhrase.rows[1][6].on);  // the edit
    EXPECT_TRUE(engine.sequencer.livePhrase.rows[2][15].on); // the variation
    // The source moves on to the stored, repaired phrase, so it again matches the pad from which
    // the variation derives.
    EXPECT_TRUE(engine.sequencer.sourcePhrase == engine.phrase(3));
    EXPECT_EQ(engine.phraseBankRevision.load(), bankRevision + 1);
    EXPECT_EQ(engine.sequencer.livePhraseRevision.load(), liveRevision + 1);

    // Another pad's edit leaves the playing copy alone.
    const Phrase liveBefore = engine.sequencer.livePhrase;
    // Pad 4 is not the sequencer's current pad. The bank revision counts this edit and reaches +
    // 2, while the live revision stays at + 1.
    engine.setPhrase(4, edited);
    EXPECT_TRUE(engine.sequencer.livePhrase == liveBefore);
    EXPECT_EQ(engine.sequencer.livePhraseRevision.load(), liveRevision + 1);
    EXPECT_EQ(engine.phraseBankRevision.load(), bankRevision + 2);
}

} // namespace
} // namespace zavrin
