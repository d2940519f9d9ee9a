/*
 * Edits chords and phrases through the processor, one pad at a time and in batches, and checks the
 * banks, the two undo histories and the snapshot made for phrase suggestions. An edit that changes
 * a bank adds an undo step or, from the phrase editor, may join the step before it, while an edit
 * that changes nothing adds none. The size of a history therefore tells how the edits were
 * grouped. The tests build their input with chordNumber() and phraseNumber() and compare it with
 * what the engine holds.
 */
#include "ProcessorFixture.h"

#include <cstring>

namespace
{

using zavrin::Chord;
using zavrin::Phrase;

// A chord that differs for every n.
Chord chordNumber(int n)
{
    Chord chord;
    chord.count = 3;
    // Roots run from 36 to 83: 1 gives 37, and numbers 48 apart give the same chord.
    const auto root = static_cast<std::int8_t>(36 + n % 48);
    chord.notes = {root, static_cast<std::int8_t>(root + 4), static_cast<std::int8_t>(root + 7), 0, 0, 0};
    chord.rootPc = static_cast<std::int8_t>(root % 12);
    return chord;
}

// A phrase that differs for every n (its first row's notes on, and a name).
Phrase phraseNumber(int n)
{
    Phrase phrase;
    // Step 0 is on for any n, and the low eight bits of n repeat over both halves of the row: 5
    // turns on steps 0, 2, 8 and 10.
    for (int step = 0; step < 16; ++step)
        phrase.rows[0][static_cast<std::size_t>(step)].on = ((n >> (step % 8)) & 1) != 0 || step == 0;
    const std::string name = "P" + std::to_string(n);
    std::memcpy(phrase.name.data(), name.c_str(), name.size());
    // The processor stores phrases repaired, so the test phrases are repaired here too and can be
    // compared directly with the bank.
    zavrin::validatePhrase(phrase);
    return phrase;
}

TEST_F(ProcessorTest, TheChordUndoHistoryKeepsTheLast1024Edits)
{
    ZavrinAudioProcessor processor;
    auto& history = processor.engine.chordUndoHistory;
    processor.setChord(0, chordNumber(1));
    const auto afterFirstEdit = processor.engine.chords;
    // These 1024 edits make 1025 with the first, one more than the history keeps. A pad comes
    // round every 16 edits with another root, so no edit repeats the chord it replaces and each
    // one adds a step.
    for (int n = 2; n <= 1025; ++n)
        processor.setChord(n % 16, chordNumber(n));
    EXPECT_EQ(history.size(), 1024u);
    // The oldest step (the bank before the first edit) is gone: 1024 undos end after the first edit.
    EXPECT_TRUE(history.front() == afterFirstEdit);

    processor.setChord(16, chordNumber(3)); // not a pad
    processor.setChord(-1, chordNumber(3));
    EXPECT_EQ(history.size(), 1024u);
}

TEST_F(ProcessorTest, AChordBatchIsOneUndoStepAndSkipsPadsOutsideTheBank)
{
    ZavrinAudioProcessor processor;
    auto& history = processor.engine.chordUndoHistory;
    const auto before = processor.engine.chords;

    processor.applyChordBatch({{3, chordNumber(7)}, {20, chordNumber(8)}, {3, chordNumber(9)}});
    ASSERT_EQ(history.size(), 1u);
    // The step holds the whole bank from before the batch, so one undo takes back both writes to
    // pad 3.
    EXPECT_TRUE(history.back() == before);
    EXPECT_EQ(processor.engine.chord(3).notes[0], chordNumber(9).notes[0]); // a later pair wins
    for (int pad = 0; pad < 16; ++pad)
    {
        if (pad != 3)
        {
            EXPECT_TRUE(processor.engine.chord(pad) == before[static_cast<std::size_t>(pad)]) << pad;
        }
    }

    // Nothing to change: no step that would undo nothing.
    processor.applyChordBatch({{20, chordNumber(8)}, {-4, chordNumber(8)}});
    processor.applyChordBatch({});
    processor.applyChordBatch({{3, processor.engine.chord(3)}, {5, processor.engine.chord(5)}}); // as it is
    EXPECT_EQ(history.size(), 1u);
}

TEST_F(ProcessorTest, APhraseBatchTakesTheFirstPairOfAPadAndOnlyChanges)
{
    ZavrinAudioProcessor processor;
    auto& history = processor.engine.phraseUndoHistory;
    const Phrase live4 = processor.engine.phrase(4);

    // Only pads 2 and 9 change: the second pair for pad 2 loses to the first, unlike in a chord
    // batch, pad 4 gets what it already has, and 17 is no pad.
    const auto changed = processor.applyPhraseBatch(
        {{2, phraseNumber(5)}, {2, phraseNumber(6)}, {4, live4}, {17, phraseNumber(7)}, {9, phraseNumber(8)}});
    EXPECT_EQ(history.size(), 1u);
    EXPECT_TRUE(processor.engine.phrase(2) == phraseNumber(5));
    EXPECT_TRUE(processor.engine.phrase(9) == phraseNumber(8));
    EXPECT_EQ(changed.count, 2);
    EXPECT_TRUE(changed.selected[2]);
    EXPECT_TRUE(changed.selected[9]);
    EXPECT_FALSE(changed.selected[4]);
    EXPECT_EQ(changed.onlyIndex, -1);

    // Every pair equal to the live phrase: nothing changes, no undo step.
    const auto nothing = processor.applyPhraseBatch({{2, phraseNumber(5)}, {9, phraseNumber(8)}});
    EXPECT_EQ(nothing.count, 0);
    EXPECT_EQ(history.size(), 1u);

    const auto one = processor.applyPhraseBatch({{11, phraseNumber(3)}});
    EXPECT_EQ(one.count, 1);
    // onlyIndex names the pad when exactly one changed; with two or more, as above, it is -1.
    EXPECT_EQ(one.onlyIndex, 11);
    EXPECT_EQ(history.size(), 2u);
}

TEST_F(ProcessorTest, EditorEditsOfOnePadJoinIntoOneUndoStep)
{
    struct Edit
    {
        int pad;
        int phrase;
        bool newEdit;
    };
    struct Case
    {
        const char* name;
        std::vector<Edit> edits;
        std::size_t steps;
    };
    // An edit joins the step before it when it is for the same pad and is not marked new. In the
    // third case the mark on the second edit opens step 2, and the third edit joins that one. In
    // the fourth the phrase is the same, so even the mark opens no step.
    const Case cases[] = {
        {"three edits of pad 5", {{5, 1, false}, {5, 2, false}, {5, 3, false}}, 1},
        {"an edit of pad 6 between", {{5, 1, false}, {6, 2, false}, {5, 3, false}}, 3},
        {"a new edit second", {{5, 1, false}, {5, 2, true}, {5, 3, false}}, 2},
        {"an edit that changes nothing", {{5, 1, false}, {5, 1, true}}, 1},
        {"pads outside the bank", {{16, 1, false}, {-1, 2, false}}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ZavrinAudioProcessor processor;
        for (const Edit& edit : c.edits)
            processor.setPhraseFromEditor(edit.pad, phraseNumber(edit.phrase), edit.newEdit);
        EXPECT_EQ(processor.engine.phraseUndoHistory.size(), c.steps);
    }

    // A batch in between moves the bank's revision, so the next editor edit starts a new step.
    ZavrinAudioProcessor processor;
    processor.setPhraseFromEditor(5, phraseNumber(1), false);
    processor.applyPhraseBatch({{8, phraseNumber(9)}});
    processor.setPhraseFromEditor(5, phraseNumber(2), false);
    // One step each for the first editor edit, the batch and the second editor edit.
    EXPECT_EQ(processor.engine.phraseUndoHistory.size(), 3u);
}

TEST_F(ProcessorTest, AnEditorEditIsStoredRepaired)
{
    ZavrinAudioProcessor processor;
    Phrase broken = phraseNumber(3);
    broken.loopEnd = 40;
    broken.velocities[0] = 0;
    processor.setPhraseFromEditor(1, broken, true);
    // The expected phrase comes from validatePhrase itself, so this test holds whatever values
    // that function repairs to.
    Phrase repaired = broken;
    zavrin::validatePhrase(repaired);
    EXPECT_TRUE(processor.engine.phrase(1) == repaired);
    // Sending the unrepaired form again equals the live phrase once repaired: nothing happens.
    processor.setPhraseFromEditor(1, broken, true);
    EXPECT_EQ(processor.engine.phraseUndoHistory.size(), 1u);
}

TEST_F(ProcessorTest, TheSuggestSnapshotCarriesTheLivePhrasesAndAChordSizeOf4To6)
{
    ZavrinAudioProcessor processor;
    struct Case
    {
        zavrin::PolyphonyCount polyphony;
        zavrin::PolyphonyCount chordSize;
    };
    // Sizes 4 to 6 pass through. Anything else gives 4, so 7 falls back to 4 and is not clamped to
    // 6.
    const Case cases[] = {{5, 5}, {6, 6}, {4, 4}, {3, 4}, {7, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.polyphony));
        processor.polyphony = c.polyphony;
        EXPECT_EQ(processor.getPhraseSuggestSnapshot().chordSize, c.chordSize);
    }

    EXPECT_TRUE(processor.getPhraseSuggestSnapshot().phrases[3] == processor.engine.phrase(3));
    // Snapshots were already taken above, so one kept from before this edit would show the old
    // phrase 3.
    processor.applyPhraseBatch({{3, phraseNumber(12)}});
    const PhraseSuggestSnapshot snapshot = processor.getPhraseSuggestSnapshot();
    EXPECT_TRUE(snapshot.phrases[3] == phraseNumber(12)); // the cache followed the bank
    EXPECT_EQ(snapshot.phraseBankRevision, processor.phraseBankRevision.load());
}

} // namespace
