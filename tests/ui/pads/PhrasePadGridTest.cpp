// The phrase pad grid on a headless prepared processor: playing with legato fallback, ratchets,
// edit mode (rename, reorder, clear, undo), the transforms, the guarded Suggest and the bank row.
#include "app/processor/ProcessorFixture.h"
#include "documents/BlankDocuments.h"
#include "ui/pads/PhrasePadGrid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Exercises a PhrasePadGrid together with a real, prepared processor and sequencer. Tests call the
// grid's handlers directly, or set its key flags and refresh, then compare three things: the
// grid's own state, the phrases and undo history in the engine, and the selections reported
// through onPadsChanged. Time advances only when render pushes blocks through the processor, so
// quantised starts wait for it. Transforms work in edit mode on the current selection, which is
// why those tests call setEditMode before select.
constexpr double kRate = 48000.0;
// One block lasts 512 / 48000 s, a little under 11 ms, which is the finest step in which the tests
// advance time.
constexpr int kBlock = 512;
using zavrin::ui::InputOrigin;

// Holds the processor, the grid built on it, and the log of reported selections. The helpers that
// touch phrases or the transport take the engine lock; the tests read sequencer fields directly,
// which works because blocks run on this same thread.
class PhrasePadGridTest : public ProcessorTest
{
protected:
    // The order matters: the processor must be prepared before it can process a block, and the
    // first block is rendered before the grid exists, so the start-up reset cannot disturb pads
    // pressed by a test.
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        processor->prepareToPlay(kRate, kBlock);
        render(kBlock); // the start-up performance's input reset
        grid = std::make_unique<PhrasePadGrid>(*processor);
        grid->setBounds(0, 0, 560, 416);
        // What the window does with the processor's hook.
        processor->onReleaseHeldPhrasePads = [this] { grid->releaseAllHeldPads(); };
        // Keeps every report in order, so tests can check how many were made as well as what they
        // held.
        grid->onPadsChanged = [this](const zavrin::PadSelection<16>& pads) { changes.push_back(pads); };
    }

    // The grid goes first: its destructor still writes to the processor, for example to enable
    // ratchets again when it dies in edit mode.
    void TearDown() override
    {
        grid.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    // Runs the processor for the given number of samples in blocks no larger than it was prepared
    // for: 700 samples become blocks of 512 and 188. Zero or less does nothing. No MIDI is sent
    // in, and the audio is dropped.
    void render(int samples)
    {
        while (samples > 0)
        {
            const int n = std::min(samples, kBlock);
            juce::AudioBuffer<float> buffer(2, n);
            juce::MidiBuffer midi;
            processor->processBlock(buffer, midi);
            samples -= n;
        }
    }

    // A copy made under the lock; changing it has no effect until it is passed to setPhrase.
    zavrin::Phrase phrase(int pad)
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        return processor->engine.phrase(pad);
    }

    // Goes around the grid, so labels and buttons have to be refreshed by the test when it checks
    // them.
    void setPhrase(int pad, const zavrin::Phrase& p)
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.setPhrase(pad, p);
    }

    // Replaces the whole selection; an empty list selects nothing. The flags are set by hand, so
    // recount must run before the selection is used, or its count and onlyIndex would be stale.
    // applySelectionChanged then lets the grid react, for example by starting density with adding
    // again.
    void select(std::initializer_list<int> pads)
    {
        zavrin::PadSelection<16> s;
        for (int pad : pads)
            s.selected[static_cast<std::size_t>(pad)] = true;
        s.recount();
        grid->selection = s;
        grid->applySelectionChanged();
    }

    void playTransport()
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.setPlaying(true);
    }

    // Reads up to the first zero byte, so an unnamed phrase gives an empty string.
    std::string name(int pad) { return std::string(phrase(pad).name.data()); }

    // Counts the cells that are on, across all rows and steps, whatever their length and whether
    // or not they lie inside the loop.
    static int onsets(const zavrin::Phrase& p)
    {
        int count = 0;
        for (const auto& row : p.rows)
            for (const auto& cell : row)
                count += cell.on ? 1 : 0;
        return count;
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<PhrasePadGrid> grid;
    std::vector<zavrin::PadSelection<16>> changes;
};

// ---- Playing ---------------------------------------------------------------------------------------

TEST_F(PhrasePadGridTest, ReleasingTheNewestHeldPadHandsThePhraseBack)
{
    struct Case
    {
        const char* name;
        float quantise;    // phrase-press quantise choice: 0 at once, 5 on quarters
        int firstReleased; // 7: the newest, 3: the older pad
        int playingAfter;  // the sequencer's pad after the first release
        int litAfter;      // the grid's lit pad after the first release
        int queuedAfter;   // the grid's queued pad after it
    };
    const Case cases[] = {
        {"newest released: back to 3", 0.0f, 7, 3, 3, -1},
        {"older released: 7 plays on", 0.0f, 3, 7, 7, -1},
        {"newest released under a grid: 3 waits for its line", 5.0f, 7, 7, 7, 3},
    };
    playTransport();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The transport keeps running from case to case. Each case ends with no pad held and no
        // phrase running, so the next one starts from rest under its own quantise choice.
        processor->engine.params.setImmediate(zavrin::ParamID::phraseQuantize, c.quantise);
        // Pad 3 is pressed first and pad 7 second, which makes 7 the newest held pad. Releasing 7
        // must fall back to 3; releasing 3 must leave 7 playing.
        grid->pressPad(3, {}, InputOrigin::Mouse);
        grid->pressPad(7, {}, InputOrigin::Mouse);
        // Under a grid pad 7 starts at the next line.
        for (int blocks = 0; processor->engine.sequencer.currentPad != 7 && blocks < 2000; ++blocks)
            render(kBlock);
        // The wait above stops after 2000 blocks, about 21 seconds of audio, so a pad that never
        // starts fails here instead of hanging. Without quantise pad 7 already plays and nothing
        // is rendered.
        ASSERT_EQ(processor->engine.sequencer.currentPad, 7);
        grid->releasePad(c.firstReleased);
        EXPECT_EQ(processor->engine.sequencer.currentPad, c.playingAfter);
        // In the third case the sequencer still plays 7 while 3 is queued, because the fallback
        // obeys the quantise grid just as a press does.
        EXPECT_EQ(grid->queuedPad, c.queuedAfter);
        if (c.queuedAfter < 0)
        {
            EXPECT_EQ(grid->litPad, c.litAfter);
        }
        EXPECT_TRUE(processor->engine.sequencer.phraseRunning());

        // Lets go of whichever pad is still held. With no input left the phrase stops at once,
        // even in the quantised case where pad 3 was still waiting.
        grid->releasePad(c.firstReleased == 7 ? 3 : 7);
        EXPECT_FALSE(processor->engine.sequencer.phraseRunning());
        EXPECT_EQ(processor->engine.sequencer.phraseInputAny, 0);
        EXPECT_EQ(grid->litPad, -1) << "phrase hold is off";
        EXPECT_EQ(grid->queuedPad, -1);
    }
}

TEST_F(PhrasePadGridTest, UnderAQuantiseGridAPressWaitsAndAnEarlyReleaseCancelsIt)
{
    processor->engine.params.setImmediate(zavrin::ParamID::phraseQuantize, 4.0f);
    playTransport();
    std::vector<int> played;
    // Called when a pad is actually played, which sets a sounding press apart from one that is
    // merely queued.
    grid->onPressGlow = [&](int pad) { played.push_back(pad); };
    grid->pressPad(2, {}, InputOrigin::Mouse);
    ASSERT_EQ(grid->litPad, 2) << "nothing ran: the first press starts at once";
    // Four blocks, about 43 ms, let pad 2 get under way, so the next press finds a running phrase
    // and has to wait.
    render(kBlock * 4);

    grid->pressPad(9, {}, InputOrigin::Mouse);
    EXPECT_EQ(grid->queuedPad, 9);
    EXPECT_TRUE(grid->pads[9]->queued);
    EXPECT_EQ(played, std::vector<int>{2}) << "a waiting press is not played yet";

    // Letting the newest go falls back to pad 2, which is what plays: the wait is cancelled.
    grid->releasePad(9);
    EXPECT_EQ(grid->queuedPad, -1);
    EXPECT_FALSE(grid->pads[9]->queued);
    // The sequencer's own switch request has to go as well as the grid's mark; otherwise pad 9
    // would still start at the next line with no finger on it.
    EXPECT_FALSE(processor->engine.sequencer.phraseSwitchQueued.load());
    EXPECT_EQ(processor->engine.sequencer.currentPad, 2);

    // With phrase hold on the glow stays after the last release.
    processor->setPhraseHold(true);
    grid->releasePad(2);
    EXPECT_EQ(grid->litPad, 2);
}

TEST_F(PhrasePadGridTest, KeysHeldInPianoModeBecomeThePhrasesChordAndSoundAgainAfter)
{
    playTransport();
    {
        // The three notes go in under one lock, and the inner scope frees it before the pad is
        // pressed through the grid.
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.pianoNoteOn(60, 100);
        processor->engine.pianoNoteOn(64, 100);
        processor->engine.pianoNoteOn(67, 100);
    }
    // Makes sure the notes sound directly first; without that, taking them over as a chord would
    // prove nothing.
    ASSERT_GT(processor->engine.pianoInput.voiceCount, 0);
    grid->pressPad(4, {}, InputOrigin::Keyboard);
    // A reference, so the checks after the release see the sequencer's current state, not a copy
    // from the press.
    const auto& seq = processor->engine.sequencer;
    EXPECT_TRUE(seq.chordArmed);
    EXPECT_EQ(seq.armedSource, zavrin::ChordInputSource::piano);
    grid->releasePad(4);
    EXPECT_FALSE(seq.runningOrPreviewing());
    // An armed chord from another source would be acceptable; what must be gone is one fed by the
    // piano keys.
    EXPECT_FALSE(seq.chordArmed && seq.armedSource == zavrin::ChordInputSource::piano)
        << "the keyboard's notes sound directly again";
}

TEST_F(PhrasePadGridTest, TheTripletWinsOverTheDupletAndEditModeSwitchesRatchetsOff)
{
    const auto& seq = processor->engine.sequencer;
    // The key flags are set directly and refreshRatchetState works out the count from them: duplet
    // gives 2, adding triplet gives 3, and letting the triplet go returns to 2 because the duplet
    // is still held.
    grid->dupletKeyHeld = true;
    grid->refreshRatchetState();
    EXPECT_EQ(seq.ratchetCount, 2);
    grid->tripletKeyHeld = true;
    grid->refreshRatchetState();
    EXPECT_EQ(seq.ratchetCount, 3);
    EXPECT_TRUE(grid->ratchetTripletButton.getToggleState());
    grid->tripletKeyHeld = false;
    grid->refreshRatchetState();
    EXPECT_EQ(seq.ratchetCount, 2);

    // Keys held as edit mode starts are forgotten; the buttons hide and ratchets are off.
    grid->setEditMode(true);
    // A count of 1 is the plain, undivided step. The duplet flag was still set when edit mode
    // began, so forgetting it keeps the ratchet from coming back by itself afterwards.
    EXPECT_EQ(seq.ratchetCount, 1);
    EXPECT_FALSE(grid->dupletKeyHeld);
    EXPECT_FALSE(grid->ratchetDupletButton.isVisible());
    EXPECT_FALSE(processor->midiActionInputs.ratchetEnabled);
    EXPECT_TRUE(grid->densityButton.isVisible());

    // A grid destroyed in edit mode enables them again.
    grid.reset();
    EXPECT_TRUE(processor->midiActionInputs.ratchetEnabled);
}

TEST_F(PhrasePadGridTest, PadsAreLabelledByNameOrSlotAndEmptyOnesShowOnlyInEditMode)
{
    // Pad 4 keeps its notes but loses its name, so it falls back to its slot label, P5. Pad 6
    // becomes blank, so it gets no label at all.
    zavrin::Phrase unnamed = phrase(4);
    unnamed.name = {};
    setPhrase(4, unnamed);
    setPhrase(6, zavrin::blankPhraseBankDoc(4).phrases[6]);
    // Both phrases were written past the grid, so the pads are told to read them again.
    grid->relabelAllPads();
    EXPECT_EQ(grid->pads[4]->label, "P5");
    EXPECT_EQ(grid->pads[6]->label, "");
    EXPECT_FALSE(grid->pads[6]->emptySlot);
    grid->setEditMode(true);
    EXPECT_TRUE(grid->pads[6]->emptySlot);
    EXPECT_FALSE(grid->pads[4]->emptySlot);
    // Out of range is ignored.
    grid->relabelPad(16);
    // The pads run from 0 to 15; 16 and -1 are the nearest values on either side, tried for both
    // relabelling and pressing.
    grid->relabelPad(-1);
    grid->pressPad(16, {}, InputOrigin::Mouse);
    grid->pressPad(-1, {}, InputOrigin::Mouse);
    EXPECT_FALSE(grid->anyPadHeld());
}

// ---- Edit mode ---------------------------------------------------------------------------------------

TEST_F(PhrasePadGridTest, OnlyEnteringEditModeReportsEveryPad)
{
    grid->setEditMode(true);
    // setEditMode switches the mode silently, while enterEditMode also reports all 16 pads as
    // changed. Callers that need listeners to follow must use the latter.
    EXPECT_TRUE(changes.empty());
    grid->setEditMode(false);
    grid->enterEditMode();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].count, 16);
    EXPECT_TRUE(grid->editMode);
    EXPECT_TRUE(grid->editButton.getToggleState());
}

TEST_F(PhrasePadGridTest, RenameTrimsAndStoresWholeCharactersInThirtyOneBytes)
{
    const std::string thousand(1000, 'x');
    // 29 letters and a four-byte character end at byte 33, past the limit of 31. Cutting at 31
    // would leave half a character, so the stored name stops at 29.
    const std::string emojiAcross = std::string(29, 'a') + "\xF0\x9F\x8E\xB5"; // ends at byte 33
    struct Case
    {
        const char* name;
        std::string typed;
        std::string stored;
        const char* label;
    };
    // A null label means the label is not compared for that row. The NUL row passes the length 5
    // explicitly, because a string built from the bare literal would stop after "ab".
    const Case cases[] = {
        {"spaces around", "  Word \t", "Word", "Word"},
        {"a thousand characters", thousand, std::string(31, 'x'), nullptr},
        {"blanks clear the name", "   ", "", "P3"},
        {"ideographic space only", "\xE3\x80\x80", "", "P3"},
        {"an emoji across byte 31 is dropped whole", emojiAcross, std::string(29, 'a'), nullptr},
        {"a NUL ends the text", std::string("ab\0cd", 5), "ab", "ab"},
    };
    grid->setEditMode(true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        zavrin::Phrase p = phrase(2);
        // Starting each case from "Old" makes every rename a real change, so exactly one undo step
        // is due, even where the typed text is blank and clears the name.
        zavrin::copyFixedText(p.name, "Old");
        setPhrase(2, p);
        select({2});
        const std::size_t steps = processor->engine.phraseUndoHistory.size();
        EXPECT_TRUE(grid->renamePad(2, juce::String::fromUTF8(c.typed.data(), static_cast<int>(c.typed.size()))));
        EXPECT_EQ(name(2), c.stored);
        EXPECT_EQ(processor->engine.phraseUndoHistory.size(), steps + 1);
        if (c.label != nullptr)
        {
            EXPECT_EQ(grid->pads[2]->label, juce::String::fromUTF8(c.label));
        }
        // A successful rename also drops the selection, which is why select runs again at the top
        // of each case.
        EXPECT_EQ(grid->selection.count, 0);
    }
    // The same name again changes nothing.
    const std::size_t steps = processor->engine.phraseUndoHistory.size();
    // The last case left "ab" stored. Trimming gives the same text, so the call returns false and
    // leaves the history alone.
    EXPECT_FALSE(grid->renamePad(2, "  ab  "));
    EXPECT_EQ(processor->engine.phraseUndoHistory.size(), steps);
    EXPECT_FALSE(grid->renamePad(16, "x"));
}

TEST_F(PhrasePadGridTest, LeavingEditModeDiscardsAnOpenRename)
{
    grid->setEditMode(true);
    const std::string before = name(1);
    ASSERT_TRUE(grid->beginRename(1));
    EXPECT_TRUE(grid->renameOpen());
    // The text is put in silently, so nothing has committed it when edit mode ends.
    grid->pads[1]->labelEditor->setText("Typed", juce::dontSendNotification);
    grid->setEditMode(false);
    EXPECT_FALSE(grid->renameOpen());
    EXPECT_EQ(name(1), before);
    // A false return tells the caller the request was not taken, and no editor opens.
    EXPECT_FALSE(grid->beginRename(1)) << "outside edit mode a double click is not handled";
}

TEST_F(PhrasePadGridTest, ReorderCarriesSlotNamesAndUndoPutsItBackSelectingTheSource)
{
    struct Case
    {
        const char* name;
        bool slot2Empty;
        std::array<std::string, 4> namesAfter; // slots 0..3
    };
    // In the second row pad 0 is dropped on 3. The shift ends at the empty slot 2: phrase 3 moves
    // into it, the empty one goes to the vacated slot 0, and slot 1 is not touched.
    const Case cases[] = {
        {"filled: 1..3 move down", false, {"P2", "P3", "P4", "P1"}},
        {"slot 2 empty: 3 moves to 2, the empty one to 0", true, {"", "P2", "P4", "P1"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto blank = zavrin::blankPhraseBankDoc(4);
        for (int i = 0; i < 4; ++i)
        {
            zavrin::Phrase p = (c.slot2Empty && i == 2) ? blank.phrases[2] : phrase(i);
            // Without names the pads show slot labels. A move writes the old label into the
            // phrase, so the pad that read P1 still reads P1 in slot 3.
            p.name = {};
            if (!zavrin::isPhraseEmpty(p))
                p.rows[0][static_cast<std::size_t>(i)].on = true; // keeps it filled
            setPhrase(i, p);
        }
        // Taken after the setup and compared as a whole after undo, so the slot names written by
        // the move must be undone along with the order.
        const std::array<zavrin::Phrase, 16> before = processor->livePhrases();
        grid->setEditMode(true);
        // Plays the drag controller's part by hand: mark the pressed slot, report the move, report
        // the landing, then clear the pressed slot as the end of a drag would.
        grid->dragController.pressedSlot = 0;
        grid->dragController.onMove(0, 3);
        grid->dragController.onLanded(3);
        grid->dragController.pressedSlot = -1;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(name(i), c.namesAfter[static_cast<std::size_t>(i)]) << "slot " << i;
        // The selection follows the moved phrase to slot 3; undo later takes it back to slot 0,
        // where the drag began.
        EXPECT_EQ(grid->selection.onlyIndex, 3);
        EXPECT_EQ(grid->pads[3]->label, "P1");

        EXPECT_TRUE(grid->undoLastEdit(InputOrigin::Keyboard));
        EXPECT_TRUE(processor->livePhrases() == before);
        EXPECT_EQ(grid->selection.count, 1);
        EXPECT_EQ(grid->selection.onlyIndex, 0);
        // Once undone, the remembered move has to be forgotten, or a later undo could select a pad
        // for a move that no longer stands.
        EXPECT_FALSE(grid->lastMove.has_value());
        grid->setEditMode(false);
    }
    // A drop on its own slot records nothing.
    grid->setEditMode(true);
    const std::size_t steps = processor->engine.phraseUndoHistory.size();
    grid->dragController.onMove(5, 5);
    EXPECT_EQ(processor->engine.phraseUndoHistory.size(), steps);
    EXPECT_FALSE(grid->lastMove.has_value());
}

TEST_F(PhrasePadGridTest, ClearingThreePadsOfWhichOneIsEmptyIsOneStepForTwo)
{
    setPhrase(5, zavrin::blankPhraseBankDoc(4).phrases[5]);
    grid->setEditMode(true);
    select({4, 5, 6});
    // Drops whatever the setup reported, so the size checked below counts reports from the delete
    // alone.
    changes.clear();
    const std::size_t steps = processor->engine.phraseUndoHistory.size();
    grid->deleteSelectedPads();
    EXPECT_EQ(processor->engine.phraseUndoHistory.size(), steps + 1);
    ASSERT_EQ(changes.size(), 1u);
    // Pads 4 and 6 lost notes and are reported together; pad 5 was already empty and is left out,
    // although it was selected.
    EXPECT_EQ(changes[0].count, 2);
    EXPECT_FALSE(changes[0].selected[5]);
    for (int pad : {4, 5, 6})
        EXPECT_TRUE(zavrin::isPhraseEmpty(phrase(pad))) << pad;
    // Keeping all three selected lets the second delete act on the same pads, now all empty, which
    // must add no step.
    EXPECT_EQ(grid->selection.count, 3) << "the selection stays";
    // Again: nothing left to clear, no step.
    grid->deleteSelectedPads();
    EXPECT_EQ(processor->engine.phraseUndoHistory.size(), steps + 1);
}

TEST_F(PhrasePadGridTest, AShiftMarqueeAddsToTheSelectionItStartedFrom)
{
    grid->setEditMode(true);
    select({15});
    const auto cell = [&](int slot) { return grid->slotBounds(slot).getCentre(); };
    for (const bool shift : {true, false})
    {
        SCOPED_TRACE(shift ? "shift" : "plain");
        // Both passes start with pad 15 alone selected, so its fate at the end depends on the
        // shift key and nothing else.
        select({15});
        const auto mods = shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        // The press starts 30 px left of and 20 px above the centre of slot 0 and is handed
        // straight to the grid. Dragging to the centre of slot 1 spans a rectangle touching both
        // pads but staying far from pad 15.
        const juce::MouseEvent down(juce::Desktop::getInstance().getMainMouseSource(), cell(0) - juce::Point<float>(30, 20),
                                    mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, grid.get(), grid.get(), juce::Time(),
                                    cell(0) - juce::Point<float>(30, 20), juce::Time(), 1, false);
        grid->mouseDown(down);
        // Copies the press with a new position, so the modifier and the starting point stay those
        // of the press.
        const juce::MouseEvent drag = down.withNewPosition(cell(1));
        grid->mouseDrag(drag);
        grid->mouseUp(drag);
        EXPECT_TRUE(grid->selection.selected[0]);
        EXPECT_TRUE(grid->selection.selected[1]);
        EXPECT_EQ(grid->selection.selected[15], shift);
        // Releasing must end the marquee, or the next pass would begin with one still active.
        EXPECT_FALSE(grid->marqueeActive);
    }
}

// ---- Transforms and Suggest ------------------------------------------------------------------------------

TEST_F(PhrasePadGridTest, DensityAlternatesAndAnotherSelectionStartsAddingAgain)
{
    // A fixed seed makes the random choice of cells the same in every run.
    grid->seedForClick = [] { return std::uint64_t{42}; };
    grid->setEditMode(true);
    select({1});
    const int start = onsets(phrase(1));
    grid->applyDensityClick();
    const int added = onsets(phrase(1));
    EXPECT_GT(added, start);
    // densityUp holds what the next click will do, so it turns false right after an adding click
    // and true after a removing one.
    EXPECT_FALSE(grid->densityUp);
    grid->applyDensityClick();
    EXPECT_LT(onsets(phrase(1)), added);
    EXPECT_TRUE(grid->densityUp);
    grid->applyDensityClick();
    EXPECT_FALSE(grid->densityUp);
    // densityUp was false here; a new selection sets it back to true, so the first click on pad 2
    // adds notes and does not thin it out.
    select({2});
    EXPECT_TRUE(grid->densityUp);
    const int other = onsets(phrase(2));
    grid->applyDensityClick();
    EXPECT_GT(onsets(phrase(2)), other);
}

TEST_F(PhrasePadGridTest, ShiftWithShiftHeldRotatesEarlierAndAShortLoopDisablesIt)
{
    grid->setEditMode(true);
    zavrin::Phrase p = phrase(3);
    // Leaves a single note at step 4 of row 0, so its position shows the rotation exactly: one
    // click with shift moves it to 3, and two without move it through 4 to 5.
    for (auto& row : p.rows)
        row.fill({});
    p.rows[0][4].on = true;
    setPhrase(3, p);
    select({3});
    grid->applyShiftClick(true);
    EXPECT_TRUE(phrase(3).rows[0][3].on);
    grid->applyShiftClick(false);
    grid->applyShiftClick(false);
    EXPECT_TRUE(phrase(3).rows[0][5].on);

    p = phrase(3);
    // Start 4 and end 5 leave a loop of one step, which has nowhere to rotate to.
    p.loopStart = 4;
    p.loopEnd = 5;
    setPhrase(3, p);
    grid->refreshTransformButtons();
    EXPECT_FALSE(grid->shiftButton.isEnabled());
    changes.clear();
    const std::size_t steps = processor->engine.phraseUndoHistory.size();
    // Calls the handler directly, past the disabled button, so the handler's own check for no
    // change is what is tested.
    grid->applyShiftClick(false);
    EXPECT_EQ(processor->engine.phraseUndoHistory.size(), steps) << "a click that changes nothing records nothing";
    EXPECT_TRUE(changes.empty());
}

TEST_F(PhrasePadGridTest, ClicksOutsideEditModeOrWithoutSelectionChangeNothing)
{
    const auto before = processor->livePhrases();
    // Pad 1 is selected but edit mode is off, so the next two clicks must do nothing. After that
    // edit mode is on and the selection is empty, which covers the other condition.
    select({1});
    grid->applyVoicingClick();
    grid->applySuggestClick();
    grid->setEditMode(true);
    select({});
    grid->applyAccentClick();
    grid->applyDurationClick();
    // Comparing the whole bank catches a change to any pad; the empty history shows that no step
    // was recorded for nothing.
    EXPECT_TRUE(processor->livePhrases() == before);
    EXPECT_TRUE(processor->engine.phraseUndoHistory.empty());
    EXPECT_FALSE(grid->accentButton.isEnabled());
}

TEST_F(PhrasePadGridTest, SuggestFillsABlankBankInOneStepAndTheNextClickStartsFromItsSession)
{
    // Passing true asks for a blank bank, which also enters edit mode. That is why this test does
    // not call setEditMode.
    grid->applyBankSwitch(true, zavrin::PresetOwner::user, {});
    ASSERT_TRUE(grid->editMode);
    grid->seedForClick = [] { return std::uint64_t{7}; };
    grid->refreshTransformButtons();
    EXPECT_TRUE(grid->suggestButton.isEnabled()) << "a blank bank with nothing selected";
    changes.clear();
    grid->applySuggestClick();
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(zavrin::isPhraseEmpty(phrase(i))) << i;
    // All 16 pads are filled by a single click, so one undo takes the whole suggestion back.
    EXPECT_EQ(processor->engine.phraseUndoHistory.size(), 1u);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].count, 16);
    const PhraseSuggestSnapshot stored = processor->getPhraseSuggestSnapshot();
    EXPECT_GT(stored.session.paletteHistoryCount, 0) << "the session the click made is kept";

    // The second click computes from that session: the same seed and phrases give its result.
    select({2});
    // Read before the click, since the click stores a new session. The grid must compute from the
    // same phrases, session, selection and seed 7 for the two results to agree.
    const PhraseSuggestSnapshot snapshot = processor->getPhraseSuggestSnapshot();
    zavrin::PhraseRng rng(7);
    const auto expected =
        zavrin::suggestPhrases(snapshot.phrases, grid->selection, snapshot.session, rng, snapshot.chordSize);
    grid->applySuggestClick();
    ASSERT_FALSE(expected.suggestions.empty());
    // The pair is copied on purpose of the next line: validatePhrase changes its argument, and the
    // expected result itself stays as computed.
    for (auto [pad, suggested] : expected.suggestions)
    {
        zavrin::validatePhrase(suggested); // as the engine stores it
        EXPECT_TRUE(phrase(pad) == suggested) << pad;
    }
}

TEST_F(PhrasePadGridTest, ABankSwitchOrChordSizeChangeDuringSuggestDropsTheSuggestion)
{
    struct Case
    {
        const char* name;
        std::function<void(ZavrinAudioProcessor&)> meanwhile;
        bool applied;
    };
    // Each row names something that happens between computing and storing. A new bank or a change
    // from four to five voices makes the result stale; going from four to seven does not.
    const Case cases[] = {
        {"nothing happens", [](ZavrinAudioProcessor&) {}, true},
        {"a blank bank", [](ZavrinAudioProcessor& p) { p.createBlankPhraseBank(); }, false},
        {"five voices", [](ZavrinAudioProcessor& p) { p.polyphony.store(5); }, false},
        {"seven voices count as four", [](ZavrinAudioProcessor& p) { p.polyphony.store(7); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Undoes the voice change of the case before. The bank is not put back, so the last two
        // cases work on the blank one made by the second.
        processor->polyphony.store(4);
        grid->setEditMode(true);
        select({1});
        std::array<zavrin::Phrase, 16> bankMeanwhile{};
        zavrin::PhraseSuggestionSession sessionMeanwhile;
        // Runs after the suggestion is computed and before it is stored. The state is saved after
        // the interference, so a later difference can come only from the suggestion, not from the
        // new bank itself.
        grid->afterSuggestionComputed = [&]
        {
            c.meanwhile(*processor);
            bankMeanwhile = processor->livePhrases();
            sessionMeanwhile = processor->getPhraseSuggestSnapshot().session;
        };
        grid->applySuggestClick();
        const auto after = processor->getPhraseSuggestSnapshot();
        EXPECT_EQ(!(after.phrases == bankMeanwhile), c.applied);
        const auto& was = sessionMeanwhile.pads[1];
        const auto& now = after.session.pads[1];
        // The session counts as changed if pad 1 gained a last suggestion or has a different one.
        // Phrases and session must change together or not at all.
        EXPECT_EQ(now.hasLastSuggested != was.hasLastSuggested || !(now.lastSuggested == was.lastSuggested), c.applied)
            << "the session is stored only with the suggestion";
        // The hook refers to variables local to this pass, so it is removed before they go out of
        // scope.
        grid->afterSuggestionComputed = nullptr;
        grid->setEditMode(false);
    }
}

TEST_F(PhrasePadGridTest, SuggestEnablingFollowsAFreshSnapshotThroughEdits)
{
    grid->setEditMode(true);
    // Works out the expected answer from a new snapshot each time, to be compared with whatever
    // the grid concluded for its button.
    const auto fresh = [&]
    {
        const PhraseSuggestSnapshot s = processor->getPhraseSuggestSnapshot();
        return zavrin::canSuggestPhrases(s.phrases, grid->selection, s.session);
    };
    // The steps build on one another: pad 3 is cleared while selected, the bank is then swapped
    // for a blank one, filled by Suggest and undone. Reordering them changes the states that are
    // covered.
    const std::vector<std::function<void()>> steps{
        [&] { select({}); },
        [&] { select({3}); },
        [&] { grid->deleteSelectedPads(); },
        [&] { select({}); },
        [&] { grid->applyBankSwitch(true, zavrin::PresetOwner::user, {}); },
        [&] { grid->applySuggestClick(); },
        [&] { select({0, 1}); },
        [&] { grid->undoLastEdit(InputOrigin::Mouse); },
        [&] { select({}); },
    };
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE(i);
        steps[i]();
        grid->refreshTransformButtons();
        EXPECT_EQ(grid->suggestButton.isEnabled(), fresh());
    }
}

// ---- The bank row -------------------------------------------------------------------------------------

TEST_F(PhrasePadGridTest, AnEditedUserBankShowsTheMarkAndSaveUntilUndoneBack)
{
    // Saving as new makes "Mine" the loaded user bank, so the live phrases match it and count as
    // unmodified.
    ASSERT_TRUE(processor->savePhraseBank("Mine", false, zavrin::PresetSaveMode::saveAsNew));
    grid->refreshBankSelector(grid->bankModified(), true);
    EXPECT_FALSE(grid->saveButton.isVisible());
    EXPECT_TRUE(grid->deleteButton.isVisible());
    EXPECT_EQ(grid->bankSelector.combo.getText(), "Mine");

    grid->setEditMode(true);
    EXPECT_FALSE(grid->deleteButton.isVisible()) << "no delete while editing";
    select({0});
    // Any edit that really alters a phrase would do; this one makes the bank differ from what was
    // saved.
    grid->applyShiftClick(false);
    grid->refreshBankSelector(grid->bankModified(), false);
    EXPECT_TRUE(grid->saveButton.isVisible());
    EXPECT_EQ(grid->saveAsButton.visualState, zavrin::ButtonVisualState::Selected);
    EXPECT_EQ(grid->bankSelector.combo.getText(), "Mine*");

    // One undo brings the phrases back to the saved content, so the star, Save and the highlighted
    // Save As all have to disappear.
    grid->undoLastEdit(InputOrigin::Mouse);
    grid->refreshBankSelector(grid->bankModified(), false);
    EXPECT_FALSE(grid->saveButton.isVisible());
    EXPECT_EQ(grid->saveAsButton.visualState, zavrin::ButtonVisualState::Normal);
    EXPECT_EQ(grid->bankSelector.combo.getText(), "Mine");
}

TEST_F(PhrasePadGridTest, SwitchingBanksFollowsTheMenuAndTheOwnersGate)
{
    ASSERT_TRUE(processor->savePhraseBank("Mine", false, zavrin::PresetSaveMode::saveAsNew));
    // Copied while "Mine" is loaded, to be compared after the bank has been left and loaded again.
    const auto mine = processor->livePhrases();
    processor->createBlankPhraseBank();
    grid->refreshBankSelector(grid->bankModified(), true);
    // A blank bank has no id: it is its own first entry, selected, with no Save or Delete.
    ASSERT_FALSE(grid->bankMenu.entries.empty());
    EXPECT_EQ(grid->bankMenu.selectedItemId, 1);
    EXPECT_TRUE(juce::String(grid->bankMenu.entries[0].label).startsWith("New Phrase Bank"));
    EXPECT_FALSE(grid->saveButton.isVisible());
    EXPECT_FALSE(grid->deleteButton.isVisible());
    EXPECT_EQ(grid->bankMenu.entries.back().label, "+ Create Phrase Bank");

    // Item ids are the entry index plus one, because a JUCE combo box keeps id 0 for no selection.
    // Zero can therefore stand for not found here.
    int userEntry = 0;
    int globalEntry = 0;
    for (std::size_t i = 0; i < grid->bankMenu.entries.size(); ++i)
    {
        const auto& e = grid->bankMenu.entries[i];
        if (e.label == "Mine")
            userEntry = static_cast<int>(i) + 1;
        if (e.owner == zavrin::PresetOwner::global && globalEntry == 0)
            globalEntry = static_cast<int>(i) + 1;
    }
    ASSERT_GT(userEntry, 0);

    // A cancelled prompt never proceeds: the selector keeps the loaded bank.
    grid->onBankSelected = [](std::function<void()>) {};
    // Synchronous notification runs the change handler before the call returns, so the next line
    // already sees the outcome.
    grid->bankSelector.combo.setSelectedId(userEntry, juce::sendNotificationSync);
    EXPECT_EQ(grid->bankSelector.combo.getSelectedId(), 1);
    EXPECT_EQ(processor->phraseBanks.baseline.name, "New Phrase Bank");

    // Switching in edit mode leaves it, empties undo and resets the session.
    grid->onBankSelected = nullptr;
    grid->setEditMode(true);
    select({0});
    // Two edits put steps in the history and a suggestion in the session, so finding both empty
    // after the switch means something.
    grid->applyShiftClick(false);
    grid->applySuggestClick();
    const std::uint64_t generation = processor->phraseBankRevision.load();
    grid->bankSelector.combo.setSelectedId(userEntry, juce::sendNotificationSync);
    EXPECT_FALSE(grid->editMode);
    EXPECT_TRUE(processor->livePhrases() == mine);
    EXPECT_TRUE(processor->engine.phraseUndoHistory.empty());
    EXPECT_GT(processor->phraseBankRevision.load(), generation);
    EXPECT_EQ(processor->getPhraseSuggestSnapshot().session.paletteHistoryCount, 0);
    EXPECT_EQ(processor->phraseBanks.baseline.name, "Mine");

    // A factory bank never shows Save or Delete, even when modified.
    if (globalEntry > 0)
    {
        grid->refreshBankSelector(false, true);
        const auto& menu = grid->bankMenu;
        for (std::size_t i = 0; i < menu.entries.size(); ++i)
            if (menu.entries[i].owner == zavrin::PresetOwner::global)
            {
                // Picking an entry switches the bank while menu still refers to the grid's live
                // list, so the loop is left at once and no index is used after the switch.
                grid->bankSelector.combo.setSelectedId(static_cast<int>(i) + 1, juce::sendNotificationSync);
                break;
            }
        ASSERT_EQ(processor->phraseBanks.baseline.owner, zavrin::PresetOwner::global);
        grid->setEditMode(true);
        select({0});
        grid->applyShiftClick(false);
        grid->refreshBankSelector(grid->bankModified(), false);
        EXPECT_FALSE(grid->saveButton.isVisible());
        EXPECT_FALSE(grid->deleteButton.isVisible());
        grid->setEditMode(false);
    }

    // The create entry makes a blank bank and enters edit mode.
    grid->refreshBankSelector(false, true);
    // The create entry is the last one, so its id equals the number of entries.
    grid->bankSelector.combo.setSelectedId(static_cast<int>(grid->bankMenu.entries.size()), juce::sendNotificationSync);
    EXPECT_TRUE(grid->editMode);
    EXPECT_EQ(processor->phraseBanks.baseline.name, "New Phrase Bank");
}

TEST_F(PhrasePadGridTest, ABankRemovedBeforeTheSwitchKeepsThePhrasesAndIdsOutsideTheMenuAreIgnored)
{
    ASSERT_TRUE(processor->savePhraseBank("Gone", false, zavrin::PresetSaveMode::saveAsNew));
    // The id is read while "Gone" is loaded; the blank bank that follows replaces the baseline it
    // comes from.
    const std::string id = processor->phraseBanks.baseline.id;
    processor->createBlankPhraseBank();
    const auto blank = processor->livePhrases();
    // Another instance removes the file.
    ASSERT_TRUE(std::filesystem::remove(processor->phraseBanks.store.listedFile(id)));
    changes.clear();
    grid->applyBankSwitch(false, zavrin::PresetOwner::user, id);
    // A failed load must leave the current phrases whole; the 16-pad report still goes out so that
    // listeners refresh.
    EXPECT_TRUE(processor->livePhrases() == blank);
    ASSERT_EQ(changes.size(), 1u) << "the rest of the switch still runs";
    EXPECT_EQ(changes[0].count, 16);

    grid->refreshBankSelector(false, true);
    const int entries = static_cast<int>(grid->bankMenu.entries.size());
    // Valid ids run from 1 to the number of entries, so these are the two values below that range
    // and the first one above it.
    for (const int itemId : {0, -1, entries + 1})
    {
        SCOPED_TRACE(itemId);
        grid->bankSelector.combo.setSelectedId(itemId, juce::dontSendNotification);
        // Called by hand after a silent selection, so the handler certainly meets the odd id.
        grid->handleBankSelectorChange();
        EXPECT_TRUE(processor->livePhrases() == blank);
        EXPECT_FALSE(grid->editMode);
    }
}

TEST_F(PhrasePadGridTest, UndoKeepsAtMostTheDepthOfSuggestClicks)
{
    grid->setEditMode(true);
    // The counter lives inside the lambda, hence mutable. Each click gets a new seed, starting at
    // 1, so successive suggestions for the same pad can differ and be recorded.
    grid->seedForClick = [n = std::uint64_t{0}]() mutable { return ++n; };
    select({1});
    for (int i = 0; i < 2000; ++i)
        grid->applySuggestClick();
    // Checks for equality, so the history must fill up to the limit as well as stop there. The
    // number of clicks has to stay above kUndoDepth for that.
    EXPECT_EQ(processor->engine.phraseUndoHistory.size(), ZavrinAudioProcessor::kUndoDepth);
}

} // namespace
