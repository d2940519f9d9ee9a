// The chord search dialog on a prepared processor: opening on a pad, the search and its selection, the
// voicing controls, captured chords, the preview seen on the sequencer, saving as one undo step with a
// 350 ms audition, the four ways out with what they report, the search field's keys, and its picture.

#include "app/processor/ProcessorFixture.h"

#include "engine/chords/ChordLibrary.h"
#include "support/ChordSound.h"
#include "support/ControlTestSupport.h"
#include "support/ImageChecks.h"
#include "ui/dialogs/SurfaceLog.h"
#include "ui/pads/ChordSearchModal.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Drives the chord search dialog on a real processor through its own buttons, fields and
// callbacks, and checks what it shows, what it writes to the pad and what sounds. Most tests open
// it on an emptied pad and search, which selects the first result, then act on that selection. A
// shared log collects gesture, enter and exit lines together with the dialog's opened, closed and
// applied callbacks, so the order between them can be checked as well as their content. Preview
// state is read from the sequencer under the engine lock, apart from the dialog's own flag. The
// audition's time comes from the fixture, and the picture tests paint the dialog to an image and
// sample its pixels.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
// The dialog's size in every test here; the card position and pixel positions in the picture tests
// depend on it.
constexpr int kWidth = 1524;
constexpr int kHeight = 1082;

using zavrin::test::chordNamed;
using zavrin::test::clickWithMouse;

std::string text(const juce::String& s)
{
    return s.toStdString();
}

// Holds the processor, the dialog on it and the log that the dialog's callbacks write to. Tests
// clear the log before the action they check, because setting up leaves lines of its own.
class ChordSearch : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        processor->prepareToPlay(kRate, kBlock);
        render(kBlock); // the start-up performance's input reset
        log = std::make_unique<DialogLog>();
        dialog = std::make_unique<ChordSearchModal>(*processor);
        dialog->setBounds(0, 0, kWidth, kHeight);
        dialog->audition.clock = [this] { return now; };
        dialog->onClosed = [this] { log->lines.push_back("closed"); };
        dialog->onChordApplied = [this](int pad) { log->lines.push_back("applied " + std::to_string(pad)); };
        dialog->onOpened = [this] { log->lines.push_back("opened"); };
    }

    // The reverse of the order in SetUp. The dialog goes first, as it refers to the processor and
    // its callbacks write to the log.
    void TearDown() override
    {
        dialog.reset();
        log.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    // Feeds empty MIDI in blocks of at most 512 samples and returns the left channel, so whatever
    // is heard comes from the engine's own state.
    std::vector<float> render(int samples)
    {
        std::vector<float> out;
        while (samples > 0)
        {
            const int n = std::min(samples, kBlock);
            juce::AudioBuffer<float> buffer(2, n);
            juce::MidiBuffer midi;
            processor->processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
            samples -= n;
        }
        return out;
    }

    // Writes straight to the engine under its lock, without going through the dialog or telling
    // it; a dialog has to be opened afterwards to show the chord.
    void setPad(int pad, const zavrin::Chord& chord)
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.setChord(pad, chord);
    }

    // Returns a copy made while the lock is held, so the caller can keep it after the engine moves
    // on.
    zavrin::Chord padChord(int pad)
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        return processor->engine.chord(pad);
    }

    // The sequencer's view of the preview, which can differ from the dialog's previewPlaying if
    // the two fall out of step.
    bool previewing()
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        return processor->engine.sequencer.previewActive;
    }

    // Typing into the search field: the field's text, then its text-change callback.
    void type(const juce::String& query)
    {
        // The false keeps the editor from sending its own change message, so the search runs once
        // and at once, through the call below.
        dialog->searchInput.editor().setText(query, false);
        dialog->searchInput.onTextChange();
    }

    // Returns whether the field consumed the key; false leaves it to the text editor.
    bool searchKey(int code, juce::ModifierKeys modifiers = {})
    {
        return dialog->searchInput.onKeyPress(juce::KeyPress(code, modifiers, 0));
    }

    // Opens on an empty pad and searches, which selects the first result.
    void openAndSearch(const juce::String& query, int pad = 2)
    {
        // The pad is emptied first, so the dialog opens without a chord of its own and the
        // selection comes from the query alone. The log is cleared last, leaving only what the
        // test does next.
        setPad(pad, zavrin::Chord{});
        dialog->openForPad(pad);
        type(query);
        log->lines.clear();
    }

    // Empty when nothing is selected, since selectedRow is then -1 and must not index the results.
    std::string selectedName() const
    {
        const int row = dialog->selectedRow;
        return row < 0 ? std::string() : dialog->results[static_cast<std::size_t>(row)].name;
    }

    // Made after the processor, which installs recorders of its own.
    std::unique_ptr<DialogLog> log;
    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<ChordSearchModal> dialog;
    // In milliseconds. A chord saved at this time is due for release at 1350.
    double now = 1000.0;
};

// ---- Opening ---------------------------------------------------------------------------------------

TEST_F(ChordSearch, OpensOnAnEmptyPadWithNothingToSave)
{
    setPad(5, zavrin::Chord{});
    dialog->openForPad(5);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->pad, 5);
    // The dialog's own callback comes before the logged enter line.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"opened", "enter 7 3"}));
    EXPECT_TRUE(dialog->searchInput.editor().getText().isEmpty());
    EXPECT_TRUE(dialog->labelInput.editor().getText().isEmpty());
    EXPECT_EQ(dialog->getNumRows(), 0);
    EXPECT_FALSE(dialog->saveButton.isEnabled());
    EXPECT_FALSE(dialog->playButton.isEnabled());
    EXPECT_FALSE(dialog->noRootButton.isEnabled());
    EXPECT_FALSE(dialog->inversionUpButton.isEnabled());
    EXPECT_EQ(text(dialog->inversionLabel.getText()), "Root Position");
}

TEST_F(ChordSearch, OpensNothingForAnIndexOutsideTheGrid)
{
    // The nearest indices on either side of the valid 0 to 15. Neither may show the dialog or
    // report an opening.
    for (const int pad : {-1, 16})
    {
        dialog->openForPad(pad);
        EXPECT_FALSE(dialog->isVisible()) << pad;
    }
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(ChordSearch, OpeningSelectsThePadsOwnRootAndFormNotTheFirstRow)
{
    // Its name searches to "C" first; the chord itself is C#7, further down the same results.
    zavrin::Chord chord = chordNamed("C#7");
    // Emptied before the shorter name goes in, so that nothing of the old C#7 can remain after the
    // C.
    chord.name = {};
    zavrin::copyFixedText(chord.name, "C");
    zavrin::copyFixedText(chord.label, "Mine");
    chord.shape = zavrin::ChordVoicingShape::drop2;
    chord.inversion = 1;
    setPad(3, chord);
    ASSERT_EQ(zavrin::fixedTextView(padChord(3).name), "C");

    dialog->openForPad(3);
    EXPECT_EQ(text(dialog->searchInput.editor().getText()), "C");
    // Above 0, so the match by root and form is told apart from the default choice of the first
    // row.
    ASSERT_GT(dialog->selectedRow, 0);
    EXPECT_EQ(selectedName(), "C#7");
    EXPECT_EQ(dialog->resultList.getSelectedRow(), dialog->selectedRow);
    EXPECT_EQ(text(dialog->labelInput.editor().getText()), "Mine") << "the pad's label, not the result's name";
    EXPECT_EQ(dialog->shape, zavrin::ChordVoicingShape::drop2);
    // The buttons follow the order of the shapes: 1 is closed, 2 is open and 3 is drop2.
    EXPECT_TRUE(dialog->shapeButtons[3]->getToggleState());
    EXPECT_FALSE(dialog->shapeButtons[0]->getToggleState());
    EXPECT_EQ(text(dialog->inversionLabel.getText()), "1st Inversion");
    EXPECT_TRUE(dialog->saveButton.isEnabled());
}

TEST_F(ChordSearch, OpeningOnACapturedChordShowsItAsTheOnlyResult)
{
    // C4, E4 and G4 as MIDI notes, which are recognised as C; the dialog puts that name in the
    // search field.
    const std::int8_t notes[3] = {60, 64, 67};
    const zavrin::Chord captured = zavrin::makeCapturedChord(notes, 3, 3);
    setPad(6, captured);
    dialog->openForPad(6);
    EXPECT_TRUE(dialog->hasCapturedChord);
    EXPECT_EQ(dialog->getNumRows(), 1);
    EXPECT_EQ(text(dialog->searchInput.editor().getText()), "C");
    EXPECT_EQ(text(dialog->inversionLabel.getText()), "Played voicing");
}

TEST_F(ChordSearch, OpensOnEveryPadWithItsOwnChordSelected)
{
    for (int pad = 0; pad < 16; ++pad)
    {
        SCOPED_TRACE(pad);
        const zavrin::Chord chord = padChord(pad);
        // The bank the processor starts with has a chord on every pad.
        ASSERT_GT(chord.count, 0);
        dialog->openForPad(pad);
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->pad, pad);
        ASSERT_GE(dialog->selectedRow, 0);
        const zavrin::ChordId id = dialog->results[static_cast<std::size_t>(dialog->selectedRow)].id;
        // Root and form identify the chord. Its name alone would not do, as a search on it can
        // list several forms.
        EXPECT_EQ(id.rootPc, chord.rootPc);
        EXPECT_EQ(id.formId, chord.formId);
        // Closed between rounds, so each opening starts from a hidden dialog and visibility proves
        // something.
        clickWithMouse(dialog->closeButton);
    }
}

// ---- Search ----------------------------------------------------------------------------------------

TEST_F(ChordSearch, AnyQueryListsAtMost25AndNoMatchDisablesPlayAndSaveAndStopsThePreview)
{
    struct Case
    {
        const char* name;
        juce::String query;
        bool matches;
    };
    juce::String longQuery;
    for (int i = 0; i < 10000; ++i)
        longQuery << "Cm7";
    // The loop makes 30,000 characters; the cut leaves exactly 10,000, still built from a name
    // that would match on its own.
    longQuery = longQuery.substring(0, 10000);
    const Case cases[] = {
        {"empty", "", false},
        {"blanks", "    ", false},
        {"no match", "zzzz", false},
        {"10,000 characters", longQuery, false},
        {"non-ASCII", juce::String::fromUTF8("\xc3\x87\xe2\x99\xaf" "m7\xf0\x9f\x98\x80"), false},
        {"control characters", juce::String::fromUTF8("\x01\x02\x7f\t"), false},
        {"a root", "C", true},
        {"a form", "m7", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        openAndSearch("Cmaj7");
        // Each round starts with a preview running, so a query without matches has something to
        // stop.
        clickWithMouse(dialog->playButton);
        ASSERT_TRUE(previewing());
        type(c.query);
        EXPECT_LE(dialog->getNumRows(), 25);
        EXPECT_EQ(dialog->getNumRows() > 0, c.matches);
        EXPECT_EQ(dialog->saveButton.isEnabled(), c.matches);
        EXPECT_EQ(dialog->playButton.isEnabled(), c.matches);
        // A new query goes back to the first row, or to -1 when the list is empty.
        EXPECT_EQ(dialog->selectedRow, c.matches ? 0 : -1);
        if (!c.matches)
        {
            EXPECT_FALSE(previewing());
            EXPECT_FALSE(dialog->previewPlaying);
            EXPECT_EQ(text(dialog->playButton.getButtonText()), "PLAY");
        }
    }
    type("C");
    EXPECT_EQ(dialog->getNumRows(), 25) << "a short query fills the list";
}

TEST_F(ChordSearch, AnotherRowReplacesATypedLabel)
{
    openAndSearch("C");
    EXPECT_EQ(text(dialog->labelInput.editor().getText()), "C");
    // Stands for a label the user typed; choosing a row overwrites it rather than keeping it.
    dialog->labelInput.editor().setText("My own label", false);
    dialog->resultList.selectRow(1);
    EXPECT_EQ(dialog->selectedRow, 1);
    EXPECT_EQ(text(dialog->labelInput.editor().getText()), dialog->results[1].name);
}

TEST_F(ChordSearch, ResultsWithOtherNamesTakeTwoLines)
{
    openAndSearch("Cm7");
    // A JUCE list box has one height for all its rows, so the height changes for the list as a
    // whole: 34 for one line and 51 when other names are shown below.
    EXPECT_EQ(dialog->resultList.getRowHeight(), 34);
    type("C#");
    ASSERT_FALSE(dialog->results[0].enharmonics.empty());
    EXPECT_EQ(dialog->resultList.getRowHeight(), 51);
}

TEST_F(ChordSearch, SearchFieldKeysStepThroughTheRowsAndReportThemselves)
{
    openAndSearch("C");
    EXPECT_TRUE(searchKey(juce::KeyPress::downKey));
    EXPECT_TRUE(searchKey(juce::KeyPress::downKey));
    EXPECT_EQ(dialog->selectedRow, 2);
    EXPECT_EQ(text(dialog->labelInput.editor().getText()), dialog->results[2].name);
    EXPECT_TRUE(searchKey(juce::KeyPress::upKey));
    EXPECT_EQ(dialog->selectedRow, 1);
    // From row 1, 23 presses reach row 24, the last of 25; the remaining 7 stay there.
    for (int i = 0; i < 30; ++i)
        searchKey(juce::KeyPress::downKey);
    EXPECT_EQ(dialog->selectedRow, 24) << "clamped to the list";
    // The three presses before the loop and its 30 make 33, so a press that is held at the last
    // row is still reported.
    EXPECT_EQ(log->lines.size(), 33u);
    EXPECT_EQ(log->lines.front(), "gesture 131 1");

    log->lines.clear();
    EXPECT_TRUE(searchKey(juce::KeyPress::returnKey));
    // With a result selected Return logs two lines. The last check of this test shows that without
    // one the second is missing.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"gesture 129 1", "gesture 130 1"}));
    EXPECT_TRUE(dialog->isVisible()) << "Return does nothing else";

    log->lines.clear();
    // Only the plain arrow steps through the list; with Shift it is left to the text field, as are
    // ordinary characters.
    EXPECT_FALSE(searchKey(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE(searchKey('a'));
    EXPECT_EQ(dialog->selectedRow, 24);

    type("zzzz");
    log->lines.clear();
    EXPECT_TRUE(searchKey(juce::KeyPress::downKey)) << "consumed even with nothing to step to";
    EXPECT_TRUE(searchKey(juce::KeyPress::returnKey));
    // The Down key before it was consumed but left no line, as there was no row to step to.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"gesture 129 1"}));
}

TEST_F(ChordSearch, AClickedResultReportsItself)
{
    openAndSearch("C");
    dialog->listBoxItemClicked(3, zavrin::test::mouseEventAt(*dialog, {}));
    // Row 40 lies beyond the 25 results a search can list, so this click must add nothing to the
    // log.
    dialog->listBoxItemClicked(40, zavrin::test::mouseEventAt(*dialog, {}));
    EXPECT_EQ(log->lines, (std::vector<std::string>{"gesture 130 0"}));
}

// ---- Voicing ---------------------------------------------------------------------------------------

TEST_F(ChordSearch, StepsTheInversionWithCaptionsAndStopsAtThreeOctaves)
{
    openAndSearch("C7");
    ASSERT_EQ(selectedName(), "C7");
    ASSERT_EQ(dialog->selectedChordNoteCount(), 4);
    // One step below the root position of a four-note chord is its third inversion an octave down,
    // so -1 reads as -3rd.
    clickWithMouse(dialog->inversionDownButton);
    EXPECT_EQ(dialog->effectiveInversion, -1);
    EXPECT_EQ(text(dialog->inversionLabel.getText()), "-3rd Inversion");
    // From -1, five steps up reach 4, which for four notes is a whole octave.
    for (int i = 0; i < 5; ++i)
        clickWithMouse(dialog->inversionUpButton);
    EXPECT_EQ(text(dialog->inversionLabel.getText()), "+1 Octave");
    for (int i = 0; i < 20; ++i)
        clickWithMouse(dialog->inversionUpButton);
    // The limit is three octaves of the chord's notes, 3 x 4 = 12. Eight of the 20 clicks get
    // there from 4, and the other 12 meet a disabled button and are not logged.
    EXPECT_EQ(dialog->effectiveInversion, 12);
    EXPECT_EQ(text(dialog->inversionLabel.getText()), "+3 Octaves");
    EXPECT_FALSE(dialog->inversionUpButton.isEnabled());
    EXPECT_TRUE(dialog->inversionDownButton.isEnabled());

    const zavrin::Chord built = dialog->buildSelectedChord();
    EXPECT_EQ(built.inversion, 12);
    // The inversion is stored with the number of notes it was counted in, since 12 steps mean
    // three octaves only for a four-note chord.
    EXPECT_EQ(built.inversionBasis, 4);
    EXPECT_EQ(std::count(log->lines.begin(), log->lines.end(), "gesture 137 0"), 13) << "5, then 8 up to the limit";
}

TEST_F(ChordSearch, BuildsAtTheChordSizeWithPolyphonySevenCountingAsFour)
{
    openAndSearch("C13");
    ASSERT_EQ(selectedName(), "C13");
    struct Case
    {
        int polyphony;
        int notes;
    };
    // C13 has enough notes to fill each size, so the chord size sets the count. Sizes 7 and 0 both
    // give four notes.
    for (const Case c : {Case{4, 4}, Case{5, 5}, Case{6, 6}, Case{7, 4}, Case{0, 4}})
    {
        // The size is read from the processor at each call, so no new search or refresh is needed
        // between cases.
        processor->polyphony = static_cast<zavrin::PolyphonyCount>(c.polyphony);
        EXPECT_EQ(dialog->selectedChordNoteCount(), c.notes) << c.polyphony;
        EXPECT_EQ(dialog->buildSelectedChord().count, c.notes) << c.polyphony;
    }
}

TEST_F(ChordSearch, ShapesAndNoRootGoIntoTheChord)
{
    openAndSearch("Cmaj7");
    clickWithMouse(*dialog->shapeButtons[2]);
    EXPECT_EQ(dialog->shape, zavrin::ChordVoicingShape::open);
    EXPECT_TRUE(dialog->shapeButtons[2]->getToggleState());
    EXPECT_EQ(dialog->shapeButtons[2]->visualState, zavrin::ButtonVisualState::On);
    // The button that was on goes back to normal when another shape is picked, so the row shows
    // one choice.
    EXPECT_EQ(dialog->shapeButtons[0]->visualState, zavrin::ButtonVisualState::Normal);
    ASSERT_TRUE(dialog->noRootButton.isEnabled());
    clickWithMouse(dialog->noRootButton);
    const zavrin::Chord built = dialog->buildSelectedChord();
    EXPECT_EQ(built.shape, zavrin::ChordVoicingShape::open);
    EXPECT_TRUE(built.noRoot);
    // One line for each click, in the order made; building the chord adds none.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"gesture 134 0", "gesture 135 0"}));
}

TEST_F(ChordSearch, AChordSizeChangeRereadsTheInversionAndRevoicesThePreview)
{
    processor->polyphony = 4;
    openAndSearch("C13");
    clickWithMouse(dialog->inversionDownButton);
    clickWithMouse(dialog->playButton);
    ASSERT_EQ(text(dialog->inversionLabel.getText()), "-3rd Inversion");
    // The starting point: four notes at inversion -1, already sounding, so the change below has a
    // running preview to rebuild.
    ASSERT_EQ(processor->engine.previewChord.count, 4);

    // What the window calls when the chord size changes while the dialog shows.
    processor->polyphony = 5;
    dialog->refreshNoRootAvailability();
    dialog->refreshInversionControl();
    // Runs after the inversion has been reread, so the preview can be voiced with the new note
    // count.
    dialog->syncPreview();
    // Inversion -1 of four notes is the third inversion an octave down. With five notes the same
    // position is 3 - 5 = -2, so the number changes while the caption stays.
    EXPECT_EQ(dialog->effectiveInversion, -2) << "the top inversion an octave down, now of five notes";
    EXPECT_EQ(text(dialog->inversionLabel.getText()), "-3rd Inversion");
    EXPECT_EQ(processor->engine.previewChord.count, 5);
    EXPECT_TRUE(previewing());
}

// ---- Captured chords ---------------------------------------------------------------------------------

TEST_F(ChordSearch, AnUnrecognisedCaptureCannotBeRevoicedAndSavesItsNotesAsLabel)
{
    openAndSearch("C");
    const std::int8_t cluster[3] = {60, 61, 62};
    const zavrin::Chord captured = zavrin::makeCapturedChord(cluster, 3, 3);
    // Takes the place of the search results. These three neighbouring semitones match no library
    // chord, so there is no form to revoice and the voicing controls are switched off.
    dialog->presentCapturedChord(captured);
    EXPECT_TRUE(dialog->hasCapturedChord);
    EXPECT_FALSE(dialog->capturedChordRecognised);
    EXPECT_EQ(text(dialog->searchInput.editor().getText()), "CUSTOM CHORD");
    EXPECT_EQ(text(dialog->labelInput.editor().getText()), "C4, C#4, D4");
    EXPECT_EQ(text(dialog->inversionLabel.getText()), "Played voicing");
    for (auto& shape : dialog->shapeButtons)
        EXPECT_FALSE(shape->isEnabled());
    EXPECT_FALSE(dialog->noRootButton.isEnabled());
    EXPECT_FALSE(dialog->inversionDownButton.isEnabled());
    EXPECT_FALSE(dialog->inversionUpButton.isEnabled());
    EXPECT_TRUE(dialog->saveButton.isEnabled());

    // A label of blanks counts as none, so saving falls back on the note names.
    dialog->labelInput.editor().setText("   ", false);
    clickWithMouse(dialog->saveButton);
    const zavrin::Chord saved = padChord(2);
    EXPECT_TRUE(saved.captured);
    EXPECT_EQ(saved.count, 3);
    // The notes are saved as played, with 61 still in the middle.
    EXPECT_EQ(saved.notes[1], 61);
    EXPECT_EQ(zavrin::fixedTextView(saved.label), "C4, C#4, D4");
}

TEST_F(ChordSearch, TypingOrAnotherRowLeavesTheCapturedChord)
{
    const std::int8_t notes[4] = {60, 64, 67, 70};
    openAndSearch("C");
    dialog->presentCapturedChord(zavrin::makeCapturedChord(notes, 4, 4));
    ASSERT_TRUE(dialog->hasCapturedChord);
    // Typing starts an ordinary search, and the capture is dropped in favour of its first result.
    type("Dm");
    EXPECT_FALSE(dialog->hasCapturedChord);
    EXPECT_EQ(selectedName(), "Dm");
    EXPECT_EQ(dialog->capturedRow, -1);
}

TEST_F(ChordSearch, AVoicingControlTurnsARecognisedCaptureIntoItsLibraryChord)
{
    // Searching for another chord first shows that the C7 found later in the field comes from the
    // capture.
    openAndSearch("Dm");
    // C4, E4, G4 and the B flat above, which the dialog recognises as C7.
    const std::int8_t notes[4] = {60, 64, 67, 70};
    dialog->presentCapturedChord(zavrin::makeCapturedChord(notes, 4, 4));
    ASSERT_TRUE(dialog->capturedChordRecognised);
    EXPECT_EQ(text(dialog->labelInput.editor().getText()), "C7");
    ASSERT_TRUE(dialog->shapeButtons[1]->isEnabled());
    // A capture keeps the played notes and has no shape to change, so the dialog first swaps it
    // for the library chord of the same name and then applies the closed shape to that.
    clickWithMouse(*dialog->shapeButtons[1]);
    EXPECT_FALSE(dialog->hasCapturedChord);
    EXPECT_EQ(text(dialog->searchInput.editor().getText()), "C7");
    const zavrin::Chord built = dialog->buildSelectedChord();
    // Saving now would store a library voicing, no longer the notes as they were played.
    EXPECT_FALSE(built.captured);
    EXPECT_EQ(built.shape, zavrin::ChordVoicingShape::closed);
    EXPECT_EQ(zavrin::fixedTextView(built.name), "C7");
    EXPECT_NE(text(dialog->inversionLabel.getText()), "Played voicing");
}

TEST_F(ChordSearch, ACaptureWithoutNotesIsNotShown)
{
    openAndSearch("Dm");
    zavrin::Chord empty;
    // Marked as captured but with a count of 0, so there is nothing to show, and the earlier
    // selection stays as it was.
    empty.captured = true;
    dialog->presentCapturedChord(empty);
    EXPECT_FALSE(dialog->hasCapturedChord);
    EXPECT_EQ(selectedName(), "Dm");
}

// ---- Preview ---------------------------------------------------------------------------------------

TEST_F(ChordSearch, PlayPreviewsTheChordThroughTheSequencer)
{
    openAndSearch("Am");
    clickWithMouse(dialog->playButton);
    EXPECT_TRUE(dialog->previewPlaying);
    EXPECT_EQ(text(dialog->playButton.getButtonText()), "PAUSE");
    EXPECT_EQ(dialog->playButton.visualState, zavrin::ButtonVisualState::On);
    // The dialog's flag and button were checked above; this asks the sequencer whether the preview
    // really runs.
    ASSERT_TRUE(previewing());
    EXPECT_EQ(zavrin::fixedTextView(processor->engine.previewChord.name), "Am");

    // A preview sounds A minor: A, C and E stand above a note outside it.
    const std::vector<float> sound = render(static_cast<int>(kRate * 0.4));
    const double outside = zavrin::test::pitchClassEnergy(sound, 6, kRate); // F#
    // A, C and E as pitch classes. Each must hold more than four times the energy of F#, which A
    // minor does not contain.
    for (const int pc : {9, 0, 4})
        EXPECT_GT(zavrin::test::pitchClassEnergy(sound, pc, kRate), 4.0 * outside) << pc;

    // The same button stops the preview it started.
    clickWithMouse(dialog->playButton);
    EXPECT_FALSE(previewing());
    EXPECT_EQ(text(dialog->playButton.getButtonText()), "PLAY");
}

TEST_F(ChordSearch, WithoutAutoPreviewTheSoundingChordStaysWhileTheSelectionMoves)
{
    openAndSearch("C");
    ASSERT_FALSE(dialog->autoPreviewToggle.getToggleState());
    clickWithMouse(dialog->playButton);
    ASSERT_TRUE(previewing());
    // A copy, taken before the selection moves, so that the comparison below is not with the live
    // chord itself.
    const zavrin::Chord first = processor->engine.previewChord;
    searchKey(juce::KeyPress::downKey);
    EXPECT_TRUE(previewing());
    EXPECT_TRUE(processor->engine.previewChord == first);

    // With it on, the selection is what sounds.
    clickWithMouse(dialog->autoPreviewToggle);
    searchKey(juce::KeyPress::downKey);
    EXPECT_EQ(zavrin::fixedTextView(processor->engine.previewChord.name), selectedName());
}

TEST_F(ChordSearch, ClosingTheWindowStopsARunningPreview)
{
    openAndSearch("Am");
    clickWithMouse(dialog->playButton);
    ASSERT_TRUE(previewing());
    // Destroyed without being closed, so its destruction has to stop the preview; otherwise the
    // processor would keep playing with no dialog left to stop it.
    dialog.reset();
    EXPECT_FALSE(previewing());
}

// ---- Saving and closing ------------------------------------------------------------------------------

TEST_F(ChordSearch, SavingIsOneUndoStepAuditionedFor350Ms)
{
    openAndSearch("F#m7", 4);
    // Emptying the pad is set-up and must not be counted with the save.
    processor->engine.chordUndoHistory.clear();
    // A running preview when the chord is saved, so that saving has to end it before the audition
    // takes over.
    clickWithMouse(dialog->playButton);
    clickWithMouse(dialog->saveButton);

    EXPECT_EQ(processor->engine.chordUndoHistory.size(), 1u);
    const zavrin::Chord saved = padChord(4);
    EXPECT_EQ(zavrin::fixedTextView(saved.name), "F#m7");
    EXPECT_EQ(zavrin::fixedTextView(saved.label), "F#m7");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(previewing());
    // The dialog reports itself closed before it reports the chord as applied, so a listener to
    // the second finds it already hidden.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"gesture 132 0", "gesture 139 0", "exit 5", "closed", "applied 4"}))
        << "the prefilled label counts as no edit";

    // The pad sounds until 350 ms have passed.
    EXPECT_EQ(dialog->audition.pendingCount(), 1u);
    EXPECT_TRUE(processor->engine.sequencer.chordArmed);
    const std::vector<float> sound = render(static_cast<int>(kRate * 0.2));
    // Pitch class 6 is F#, the chord's root; C, pitch class 0, is not among F#, A, C# and E.
    EXPECT_GT(zavrin::test::pitchClassEnergy(sound, 6, kRate), 4.0 * zavrin::test::pitchClassEnergy(sound, 0, kRate));
    dialog->audition.releaseDue(now + 349.0);
    EXPECT_EQ(dialog->audition.pendingCount(), 1u);
    // Saved at 1000, so 1349 is too early and 1350 is due.
    dialog->audition.releaseDue(now + 350.0);
    EXPECT_EQ(dialog->audition.pendingCount(), 0u);
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);
}

TEST_F(ChordSearch, SavedLabelsAreCutAtACharacterBoundaryAndBlankTakesTheSymbol)
{
    const std::string emoji = "\xf0\x9f\x98\x80";
    struct Case
    {
        const char* name;
        std::string typed;
        std::string stored;
        bool reported;
    };
    // A stored label holds 63 bytes. Fifty-nine letters and a four-byte emoji make 63 and fit;
    // with 60 letters the emoji would end at byte 64, so it is dropped whole and 60 bytes remain,
    // not 63 with a broken character.
    const Case cases[] = {
        {"fits exactly", std::string(59, 'a') + emoji, std::string(59, 'a') + emoji, true},
        {"emoji across byte 63", std::string(60, 'a') + emoji, std::string(60, 'a'), true},
        {"trimmed", "  Verse  ", "Verse", true},
        {"blank", "   ", "Dm7", false},
        {"untouched", "", "Dm7", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        openAndSearch("Dm7");
        // An empty entry means the field is left alone, still holding the name the search filled
        // in; the blank case types real spaces.
        if (!c.typed.empty())
            dialog->labelInput.editor().setText(juce::String::fromUTF8(c.typed.c_str()), false);
        clickWithMouse(dialog->saveButton);
        EXPECT_EQ(zavrin::fixedTextView(padChord(2).label), c.stored);
        // Looks for this one line, as the save logs others too. It appears when the user's own
        // text is stored, and not when the chord's symbol is used instead.
        const bool reported = std::find(log->lines.begin(), log->lines.end(), "gesture 138 1") != log->lines.end();
        EXPECT_EQ(reported, c.reported);
    }
}

TEST_F(ChordSearch, EveryWayOutStopsThePreviewAndReportsItsKind)
{
    struct Case
    {
        const char* name;
        std::function<void(ChordSearchModal&)> leave;
        std::vector<std::string> lines;
    };
    // Each way out is paired with the exact lines it must log. Escape gives the same lines whether
    // the dialog or one of its fields gets the key. The press at 10, 10 lies outside the card,
    // which starts at 552, 150.
    const Case cases[] = {
        {"CLOSE", [](ChordSearchModal& d) { clickWithMouse(d.closeButton); }, {"gesture 140 0", "exit 2", "closed"}},
        {"Escape", [](ChordSearchModal& d) { EXPECT_TRUE(d.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))); },
         {"gesture 141 1", "exit 3", "closed"}},
        {"Escape in the search field",
         [](ChordSearchModal& d) { EXPECT_TRUE(d.searchInput.onKeyPress(juce::KeyPress(juce::KeyPress::escapeKey))); },
         {"gesture 141 1", "exit 3", "closed"}},
        {"Escape in the label field",
         [](ChordSearchModal& d) { EXPECT_TRUE(d.labelInput.onKeyPress(juce::KeyPress(juce::KeyPress::escapeKey))); },
         {"gesture 141 1", "exit 3", "closed"}},
        {"a press outside the card", [](ChordSearchModal& d) { d.mouseDown(zavrin::test::mouseEventAt(d, {10.0f, 10.0f})); },
         {"gesture 142 0", "exit 4", "closed"}},
        {"SAVE CHORD without a result",
         [](ChordSearchModal& d) {
             // Set without the change message, so the search is rerun by hand to leave the dialog
             // with no result. Saving then just closes it: no gesture is logged and no chord is
             // reported as applied.
             d.searchInput.editor().setText("zzzz", false);
             d.refreshResults();
             d.saveChord();
         },
         {"exit 2", "closed"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        openAndSearch("Am");
        clickWithMouse(dialog->playButton);
        // Cleared after Play, whose own gesture would otherwise come first in each list.
        log->lines.clear();
        c.leave(*dialog);
        EXPECT_EQ(log->lines, c.lines);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(previewing());
        // Checked on each way out, as a capture left behind would show up at the next opening.
        EXPECT_FALSE(dialog->hasCapturedChord);
    }
}

TEST_F(ChordSearch, PressesInsideTheCardAndOtherKeysDoNothing)
{
    openAndSearch("Am");
    // The centre of the card, where a press must not be taken for one on the scrim that closes the
    // dialog.
    dialog->mouseDown(zavrin::test::mouseEventAt(*dialog, dialog->cardBounds.getCentre().toFloat()));
    EXPECT_FALSE(dialog->keyPressed(juce::KeyPress('x')));
    // Escape closes only when pressed alone; with Shift or Alt it is not consumed, here or in the
    // search field.
    EXPECT_FALSE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(dialog->searchInput.onKeyPress(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_TRUE(dialog->isVisible());
    // Not even a gesture is logged for a press or key that does nothing.
    EXPECT_TRUE(log->lines.empty());
}

// ---- Picture -----------------------------------------------------------------------------------------

class ChordSearchPicture : public ChordSearch
{
protected:
    juce::Colour at(const juce::Image& image, int x, int y) const { return zavrin::test::pixelAt(image, x, y); }
};

TEST_F(ChordSearchPicture, PaintsScrimCardDividersAndAnOrangeSelectedRow)
{
    openAndSearch("Cm");
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    const juce::Image image = zavrin::test::paintComponent(*dialog, 1.0f);
    const juce::Rectangle<int> card = dialog->cardBounds;
    // The card is centred: (1524 - 420) / 2 = 552 across and (1082 - 782) / 2 = 150 down. The
    // sample points below are taken from it.
    ASSERT_EQ(card, juce::Rectangle<int>(552, 150, 420, 782));

    EXPECT_TRUE(zavrin::test::sameColour(at(image, 20, 20), t.scrim)) << at(image, 20, 20).toDisplayString(true);
    EXPECT_TRUE(zavrin::test::sameColour(at(image, card.getX() + 12, card.getY() + 300), t.cardFill));
    EXPECT_TRUE(zavrin::test::sameColour(at(image, card.getX(), card.getCentreY()), t.border, 12))
        << "the outline along the card's edge";
    // Dividers are one pixel high and inset 26 from both sides. The pixel at 26 is the first in
    // colour and the one at 25 still card; getRight is one past the edge, so the last divider
    // pixel is at -27. The line below must be card again.
    for (const int y : dialog->dividerY)
    {
        SCOPED_TRACE(y);
        EXPECT_TRUE(zavrin::test::sameColour(at(image, card.getX() + 26, y), t.divider));
        EXPECT_TRUE(zavrin::test::sameColour(at(image, card.getRight() - 27, y), t.divider));
        EXPECT_TRUE(zavrin::test::sameColour(at(image, card.getX() + 25, y), t.cardFill));
        EXPECT_TRUE(zavrin::test::sameColour(at(image, card.getX() + 26, y + 1), t.cardFill));
    }

    // Row 0 selected: orange with dark text; row 1 light text on the list's fill.
    const juce::Rectangle<int> list = dialog->resultList.getBounds();
    const int rowHeight = dialog->resultList.getRowHeight();
    const juce::Rectangle<int> row0(list.getX(), list.getY(), list.getWidth(), rowHeight);
    const juce::Rectangle<int> row1 = row0.translated(0, rowHeight);
    // Sampled 20 px in from the right, away from the short names at the left, so the row's own
    // fill is read.
    EXPECT_TRUE(zavrin::test::sameColour(at(image, row0.getRight() - 20, row0.getCentreY()), t.accentAmber));
    EXPECT_TRUE(zavrin::test::sameColour(at(image, row1.getRight() - 20, row1.getCentreY()), t.padFill));
    // Text is found as the pixel farthest from the fill, since smoothed glyph edges mix both
    // colours. The tolerance of 40 allows for strokes too thin to reach the full text colour.
    const juce::Colour dark = zavrin::test::farthestColourFrom(image, row0.withTrimmedLeft(8).withWidth(60), t.accentAmber);
    EXPECT_TRUE(zavrin::test::sameColour(dark, t.textOnAccent, 40)) << dark.toDisplayString(true);
    const juce::Colour light = zavrin::test::farthestColourFrom(image, row1.withTrimmedLeft(8).withWidth(60), t.padFill);
    EXPECT_TRUE(zavrin::test::sameColour(light, t.textPrimary, 40)) << light.toDisplayString(true);
    const juce::Rectangle<int> ink = zavrin::test::inkDifferingFrom(image, row0, t.accentAmber);
    EXPECT_EQ(ink.getX(), row0.getX() + 8) << "text starts 8 px in";
    EXPECT_NEAR(ink.getCentreY(), row0.getCentreY(), 2) << "one line, centred";
}

TEST_F(ChordSearchPicture, TwoLineRowsStackTheNameOverItsOtherNames)
{
    openAndSearch("C#");
    ASSERT_EQ(dialog->resultList.getRowHeight(), 51);
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    // Painted at twice the size to give the gap between the two lines more pixels, so every
    // position below is in doubled coordinates.
    const juce::Image image = zavrin::test::paintComponent(*dialog, 2.0f);
    const juce::Rectangle<int> list = dialog->resultList.getBounds() * 2;
    // Left of the scroll bar.
    const juce::Rectangle<int> row0(list.getX(), list.getY(), list.getWidth() - 40, 51 * 2);

    // Rows of the picture holding ink: two bands with a gap between them.
    std::vector<bool> inked;
    // One flag for each pixel line of the row, 102 in all, set when anything in it differs from
    // the selected row's fill.
    for (int y = row0.getY(); y < row0.getBottom(); ++y)
        inked.push_back(!zavrin::test::inkDifferingFrom(image, {row0.getX(), y, row0.getWidth(), 1}, t.accentAmber)
                             .isEmpty());
    // A band starts at an inked line with none above it, so the pattern 0 1 1 0 1 counts as two.
    int bands = 0;
    for (std::size_t i = 0; i < inked.size(); ++i)
        if (inked[i] && (i == 0 || !inked[i - 1]))
            ++bands;
    EXPECT_EQ(bands, 2);
    const auto first = std::find(inked.begin(), inked.end(), true) - inked.begin();
    // Searching backwards finds the last inked line; the distance from the reverse end, less one,
    // turns it into an index from the top.
    const auto last = inked.rend() - std::find(inked.rbegin(), inked.rend(), true) - 1;
    // The middle of 102 lines is 51. The 6 allowed are 3 px at normal size, as glyphs don't fill
    // their line boxes evenly.
    EXPECT_NEAR((first + last) / 2.0, 51.0, 6.0) << "the pair centred in the row";
    // The second line in the dark text at 0xB8.
    const juce::Colour second = zavrin::test::farthestColourFrom(
        image, {row0.getX() + 16, row0.getY() + static_cast<int>(last) - 10, 200, 10}, t.accentAmber);
    // The text lets some of the fill through, so its exact colour is not compared; it only has to
    // be clearly darker than the amber. The strip sampled is the 10 lines above the last inked
    // one, within the second line of text.
    EXPECT_LT(second.getBrightness(), t.accentAmber.getBrightness() - 0.2f) << second.toDisplayString(true);
}

} // namespace
