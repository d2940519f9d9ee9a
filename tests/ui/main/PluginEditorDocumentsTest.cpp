/*
 * Runs the plugin window's document handling end to end: choosing, creating, saving and deleting
 * performances, banks and synth presets, with the dialogs, notices and synth mode switches around
 * them. Tests act through the editor's handlers, its selectors or simulated clicks, then read the
 * outcome from the live engine, the baselines, the stores, the disk and the screen. A document
 * counts as changed when its live content differs from the baseline, so a test stages a state by
 * editing the live side or by assigning the baseline. A switch that would lose changes is parked
 * in pendingSwitch, with pendingModalTarget naming its kind, until a discard, a save or a cancel
 * settles it. The processor has to exist before the editor and outlive it.
 */
#include "ui/main/PluginEditor.h"

#include "app/processor/ProcessorFixture.h"
#include "documents/BlankDocuments.h"
#include "engine/chords/ChordLibrary.h"
#include "support/ControlTestSupport.h"
#include "support/LockHolderProcess.h"
#include "support/MessageLoop.h"
#include "ui/toolkit/ExternalLinks.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Target = ZavrinAudioProcessorEditor::PresetModalTarget;

// A window over a headless processor whose user data folder holds, besides the performance the
// processor starts with ("Engine Defaults"), a user performance of each synth mode, a user chord bank
// and a user phrase bank; the factory documents are the program's own.
class DocumentFlows : public ProcessorTest
{
protected:
    // The order here carries the setup: preset files first, then the processor that reads them,
    // then a performance saved and another loaded through that processor, and the editor last, so
    // that its menus are built over the finished state.
    void SetUp() override
    {
        ProcessorTest::SetUp();
        zavrin::PerformanceDoc live = zavrin::blankPerformanceDoc();
        live.id = "live";
        live.name = "Live";
        // This flag makes "Live" a simplified-mode performance while the processor starts in
        // advanced mode. Tests use it as the document of the other mode: hidden from the menu,
        // free as a name, and refused by a delete.
        live.synthPreset.data.simplified = true;
        writeDoc("user-performances", "live", zavrin::toJsonString(live));
        zavrin::ChordBankDoc bank = zavrin::blankChordBankDoc();
        bank.id = "mybank";
        bank.name = "My Bank";
        bank.chords[0] = zavrin::ChordLibrary::makeChord(0, 0);
        writeDoc("user-chord-banks", "mybank", zavrin::toJsonString(bank));

        processor = std::make_unique<ZavrinAudioProcessor>();
        // Taking the live state as the baseline gives the save below a clean starting point, so
        // the chord set on pad 7 is the one deliberate difference in "Studio".
        processor->performances.baseline = processor->captureCurrentPerformanceDoc();
        // "Studio": the start-up performance with one more chord, saved by the player.
        processor->setChord(7, zavrin::ChordLibrary::makeChord(4, 2));
        // Saving as new moves the baseline onto the saved copy. That is why the id can be read
        // from the baseline right after, and why "engine-defaults" has to be loaded again before
        // the tests begin.
        ASSERT_TRUE(processor->savePerformance("Studio", false, zavrin::PresetSaveMode::saveAsNew));
        studioId = processor->performances.baseline.id;
        ASSERT_TRUE(processor->loadPerformance(zavrin::PresetOwner::user, "engine-defaults",
                                               ZavrinAudioProcessor::ModeLoad::keepSynthMode));
        // Captured again after the load, so a difference between the stored file and what loading
        // it makes live can't count as an edit. The assertion below holds the fixture to that:
        // tests that expect a switch without a question depend on it.
        processor->performances.baseline = processor->captureCurrentPerformanceDoc();
        ASSERT_FALSE(processor->currentDirtyState().performance);
        // The crash course would open over the window and put off every other dialog.
        processor->globalSettings.hasCompletedOrientation = true;
        editor = std::make_unique<ZavrinAudioProcessorEditor>(*processor);
        // The opener is shared state outside the fixture. Replacing it makes links land in
        // openedLinks instead of reaching the desktop, and since the lambda captures this fixture,
        // TearDown has to take it out again.
        zavrin::ui::opener() = [this](const juce::String& link) { openedLinks.push_back(link); };
    }

    // Undoes SetUp in reverse. The opener goes first because it points into this fixture, then the
    // editor, which was built on a reference to the processor, and then the processor itself.
    void TearDown() override
    {
        zavrin::ui::opener() = nullptr;
        editor.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    // Writes a user document as the program would find it: the file name is the id plus the preset
    // extension. The id inside the text has to match the file name passed here, because tests look
    // documents up by id and files by name.
    void writeDoc(const char* folder, const char* id, const std::string& text) const
    {
        const juce::File dir = userData().getChildFile(folder);
        ASSERT_TRUE(dir.createDirectory());
        ASSERT_TRUE(dir.getChildFile(juce::String(id) + ".zavrinpreset").replaceWithText(text));
    }

    // The delete dialog's and the mode dialog's confirming buttons, pressed as a player would.
    void confirmDeletion() const
    {
        // An EXPECT rather than an ASSERT, so the click still happens when the dialog is hidden
        // and the test goes on to report what the flow did.
        EXPECT_TRUE(editor->presetDeleteModal.isVisible());
        zavrin::test::clickWithMouse(editor->presetDeleteModal.deleteButton);
    }
    void confirmModeSwitch() const
    {
        EXPECT_TRUE(editor->modeMismatchModal.isVisible());
        zavrin::test::clickWithMouse(editor->modeMismatchModal.confirmButton);
    }

    // Chooses a menu entry by its label as a player would, then lets the selector report it.
    void choosePerformance(const std::string& label) const
    {
        // Menu ids are the entry index plus one, because a JUCE combo box keeps 0 for "nothing
        // selected": the first entry has id 1. The id is set silently and the handler called by
        // hand, so the choice is handled once and before this returns. Leaving at once also
        // matters, since the handler may rebuild the list that entries refers to.
        const auto& entries = editor->performanceMenuEntries;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].label == label)
            {
                editor->performanceSelector.combo.setSelectedId(static_cast<int>(i) + 1, juce::dontSendNotification);
                editor->handlePerformanceSelectorChange();
                return;
            }
        // Reports a failure without stopping the test. A missing label therefore shows up here
        // first, and the checks after the call fail as a consequence.
        ADD_FAILURE() << "no menu entry " << label;
    }

    // An edit that makes the live performance differ from its baseline.
    void editLivePerformance() const
    {
        // Pad 5 gets a chord that the start-up performance doesn't hold there. The assertion
        // proves that the edit registered; without it, a test expecting a question could be
        // looking at an unchanged document.
        processor->setChord(5, zavrin::ChordLibrary::makeChord(2, 1));
        ASSERT_TRUE(processor->currentDirtyState().performance);
    }

    // Returns the label of the entry that the combo box has selected, taken from the editor's list
    // and not from the box's text. Id 1 maps to index 0; id 0 (nothing selected) and ids past the
    // end of the list give an empty string.
    std::string shownLabel() const
    {
        const int id = editor->performanceSelector.combo.getSelectedId();
        if (id < 1 || id > static_cast<int>(editor->performanceMenuEntries.size()))
            return {};
        return editor->performanceMenuEntries[static_cast<std::size_t>(id - 1)].label;
    }

    // Declared before the editor on purpose: members are destroyed in reverse order, so the editor
    // would still go first if TearDown had not reset them.
    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<ZavrinAudioProcessorEditor> editor;
    std::vector<juce::String> openedLinks;
    // The id is given out by the save in SetUp, so tests compare with this value instead of a
    // literal.
    std::string studioId;
};

// The poll compares the live content with the baselines every third tick and remembers the answer
// until something changes; whatever changed (a pad, a parameter, the baseline itself), the marks
// follow within one such cycle, and going back to the saved state clears them.
TEST_F(DocumentFlows, UnsavedMarksFollowEachEditAndItsUndoWithinOnePollCycle)
{
    // Three polls contain exactly one comparing tick wherever the counter stands at the start, so
    // a test needn't know the phase it begins in.
    const auto cycle = [this] {
        for (int tick = 0; tick < 3; ++tick)
            editor->poll();
    };
    // Reads the mark from the text on screen, so this checks what the player sees and not only the
    // dirty state behind it.
    const auto marked = [](const zavrin::ui::Selector& selector) {
        return selector.combo.getText().endsWith("*");
    };
    // The field order has to match the order in which shown() and the case table fill it, since
    // both use positional initialisers.
    struct Marks
    {
        bool performance, synth, chords, phrases;
    };
    const auto shown = [&] {
        return Marks{marked(editor->performanceSelector), marked(editor->synthPanel.synthPresetSelector),
                     marked(editor->chordGrid.bankSelector), marked(editor->phraseGrid.bankSelector)};
    };
    // Compares field by field, so a failure names the mark that is wrong.
    const auto expectMarks = [&](Marks expected) {
        const Marks now = shown();
        EXPECT_EQ(now.performance, expected.performance);
        EXPECT_EQ(now.synth, expected.synth);
        EXPECT_EQ(now.chords, expected.chords);
        EXPECT_EQ(now.phrases, expected.phrases);
    };

    // One cycle lets the marks settle before they are recorded. Only the performance mark is
    // required to be clear, because the fixture sets up only that baseline. The other three are
    // taken as they stand and serve as the reference for each undo.
    cycle();
    const Marks saved = shown();
    ASSERT_FALSE(saved.performance);

    auto& engine = processor->engine;
    // These copies are taken before the first edit and are what the undo steps put back. The
    // altered phrase flips its loop flag, so it differs from the original whatever the original
    // holds.
    const zavrin::Chord chord = engine.chords[5];
    const zavrin::Phrase phrase = engine.phrases[2];
    zavrin::Phrase otherPhrase = phrase;
    otherPhrase.loop = !otherPhrase.loop;
    const float volume = engine.params.targetValue(zavrin::ParamID::voice1Volume);
    const float tempo = engine.params.targetValue(zavrin::ParamID::globalTempo);

    // An edit with its exact reversal. whileEdited is the full set of marks expected in between,
    // so a mark that lights up wrongly fails as well as one that is missing.
    struct Case
    {
        const char* name;
        std::function<void()> edit, undo;
        Marks whileEdited;
    };
    // A performance contains the synth sound, the chords and the phrases, so its mark is true in
    // all four rows. Voice volume also belongs to the synth preset and marks that too, while the
    // tempo belongs to the performance alone. Halving the volume is an edit only as long as the
    // starting volume isn't zero.
    const Case cases[] = {
        {"a chord pad", [&] { processor->setChord(5, zavrin::ChordLibrary::makeChord(2, 1)); },
         [&] { processor->setChord(5, chord); }, {true, saved.synth, true, saved.phrases}},
        {"a phrase pad", [&] { engine.setPhrase(2, otherPhrase); }, [&] { engine.setPhrase(2, phrase); },
         {true, saved.synth, saved.chords, true}},
        {"a synth parameter", [&] { engine.params.setImmediate(zavrin::ParamID::voice1Volume, volume * 0.5f); },
         [&] { engine.params.setImmediate(zavrin::ParamID::voice1Volume, volume); },
         {true, true, saved.chords, saved.phrases}},
        {"a performance parameter", [&] { engine.params.setImmediate(zavrin::ParamID::globalTempo, tempo + 7.0f); },
         [&] { engine.params.setImmediate(zavrin::ParamID::globalTempo, tempo); },
         {true, saved.synth, saved.chords, saved.phrases}},
    };
    // Each case ends where it began, so the rows are independent of their order. The check after
    // the undo catches a remembered answer that isn't dropped when the content returns to the
    // saved state.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.edit();
        cycle();
        expectMarks(c.whileEdited);
        c.undo();
        cycle();
        expectMarks(saved);
    }

    // The baseline moving to the live content, with nothing live changed, clears the mark too.
    engine.params.setImmediate(zavrin::ParamID::globalTempo, tempo + 7.0f);
    // Here the tempo stays edited and the baseline moves instead. A poll that watched only the
    // live side for changes would keep the stale mark after the save below.
    cycle();
    EXPECT_TRUE(shown().performance);
    ASSERT_TRUE(processor->savePerformance("Engine Defaults", false, zavrin::PresetSaveMode::replaceCurrent));
    cycle();
    EXPECT_FALSE(shown().performance);
}

TEST_F(DocumentFlows, ChoosingAPerformanceLoadsItAtOnceWhenNothingWouldBeLost)
{
    // The fixture leaves "Engine Defaults" loaded and unchanged, so the gate has no reason to ask
    // and the load finishes inside choosePerformance. Baseline and label can be checked right away
    // without running a message loop.
    EXPECT_EQ(shownLabel(), "Engine Defaults");
    choosePerformance("Studio");
    EXPECT_EQ(processor->performances.baseline.id, studioId);
    EXPECT_EQ(shownLabel(), "Studio");
    EXPECT_FALSE(editor->pendingSwitch);
    EXPECT_FALSE(editor->unsavedChangesModal.isVisible());
}

TEST_F(DocumentFlows, PerformancesOfTheOtherSynthModeAreNotOffered)
{
    // The file of "Live" is in the same user folder as "Studio", so only its synth mode can keep
    // it out of the menu.
    for (const auto& entry : editor->performanceMenuEntries)
        EXPECT_NE(entry.label, "Live");
}

TEST_F(DocumentFlows, WithPromptsOffAChangedPerformanceIsLeftWithoutAsking)
{
    processor->globalSettings.showUnsavedChangesPrompts = false;
    // The edit is essential: without it the performance would load at once whatever the prompt
    // setting says, and the test would prove nothing about the setting.
    editLivePerformance();
    choosePerformance("Studio");
    EXPECT_EQ(processor->performances.baseline.id, studioId);
    EXPECT_FALSE(editor->pendingSwitch);
    EXPECT_FALSE(processor->currentDirtyState().performance); // the edit is gone
}

TEST_F(DocumentFlows, AChangedPerformanceWaitsForTheAnswerAndTheMenuShowsItMeanwhile)
{
    editLivePerformance();
    choosePerformance("Studio");
    // The combo box was already set to "Studio" when the handler ran. The label check below
    // therefore also proves that the handler put the selection back to the live performance, with
    // its mark.
    EXPECT_EQ(processor->performances.baseline.id, "engine-defaults");
    ASSERT_TRUE(editor->pendingSwitch);
    EXPECT_EQ(editor->pendingModalTarget, Target::Performance);
    EXPECT_EQ(shownLabel(), "Engine Defaults*");

    // The argument is the "don't show again" tick. Passing false is what keeps the prompt setting
    // on in the last line of the test.
    editor->discardAndContinueSwitch(false);
    EXPECT_EQ(processor->performances.baseline.id, studioId);
    EXPECT_FALSE(editor->pendingSwitch);
    EXPECT_EQ(shownLabel(), "Studio");
    EXPECT_TRUE(processor->globalSettings.showUnsavedChangesPrompts);
}

TEST_F(DocumentFlows, CancelLoadsNothingAndTheSelectorShowsTheLivePerformance)
{
    editLivePerformance();
    choosePerformance("Studio");
    // Cancelling throws the stored switch away but leaves the edit alone, so the performance is
    // still changed and its label still carries the mark.
    editor->cancelPendingSwitch();
    EXPECT_FALSE(editor->pendingSwitch);
    EXPECT_EQ(processor->performances.baseline.id, "engine-defaults");
    EXPECT_TRUE(processor->currentDirtyState().performance);
    EXPECT_EQ(shownLabel(), "Engine Defaults*");
}

// Only one switch can wait. A later request replaces an earlier one, and the replaced action must
// be destroyed without having run.
TEST_F(DocumentFlows, ASecondGateDropsTheWaitingSwitchUnrun)
{
    editLivePerformance();
    // The counters live behind shared pointers so that the test can see when the closure holding a
    // copy dies. A plain integer could show that it didn't run, but not that it was released.
    auto firstRuns = std::make_shared<int>(0);
    auto secondRuns = std::make_shared<int>(0);
    editor->requestPresetSwitch(Target::Performance, true, false, [firstRuns] { ++*firstRuns; });
    // One owner is this test and the other is the closure in the waiting request. A count of 3
    // would mean that a second copy of the closure had been left behind somewhere.
    ASSERT_EQ(firstRuns.use_count(), 2);
    editor->requestPresetSwitch(Target::ChordBank, true, false, [secondRuns] { ++*secondRuns; });
    EXPECT_EQ(firstRuns.use_count(), 1); // destroyed with the request it belonged to
    EXPECT_EQ(editor->pendingModalTarget, Target::ChordBank);

    editor->discardAndContinueSwitch(false);
    EXPECT_EQ(*firstRuns, 0);
    EXPECT_EQ(*secondRuns, 1);
    editor->discardAndContinueSwitch(false); // nothing waits any more
    EXPECT_EQ(*secondRuns, 1);
}

TEST_F(DocumentFlows, GateCases)
{
    // The gate asks only when the document is changed, is not exempt through skip, and prompts are
    // on. One row meets all three conditions, and each of the others breaks exactly one of them.
    struct Case
    {
        const char* name;
        bool dirty, skip, promptsOn, asks;
    };
    const Case cases[] = {
        {"unchanged", false, false, true, false},
        {"changed", true, false, true, true},
        {"changed but an untouched new document", true, true, true, false},
        {"changed with prompts off", true, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor->globalSettings.showUnsavedChangesPrompts = c.promptsOn;
        // The counter is local to one round and captured by reference. The cancel further down
        // drops the closure before the counter goes out of scope.
        int runs = 0;
        editor->requestPresetSwitch(Target::SynthPreset, c.dirty, c.skip, [&runs] { ++runs; });
        // Not asking means that the action has already run by the time the request returns: runs
        // is 1 and nothing is pending. Asking leaves runs at 0 with the action stored.
        EXPECT_EQ(runs, c.asks ? 0 : 1);
        EXPECT_EQ(static_cast<bool>(editor->pendingSwitch), c.asks);
        editor->cancelPendingSwitch();
        // For the "changed" row, runs stays 0 after the cancel, so the dropped action never ran.
        // For the others it stays 1, so a cancel with nothing waiting has no effect.
        EXPECT_EQ(runs, c.asks ? 0 : 1);
    }
}

TEST_F(DocumentFlows, PanelSwitchesAskOnlyWhenANewDocumentWasTouched)
{
    // makeNew loads a blank document of the kind and touch makes one edit to it. Together they
    // cover both sides of the exemption for new documents.
    struct Case
    {
        const char* name;
        Target target;
        std::function<void()> makeNew;
        std::function<void()> touch;
    };
    const Case cases[] = {
        {"chord bank", Target::ChordBank, [&] { processor->createBlankChordBank(); },
         [&] { processor->setChord(0, zavrin::ChordLibrary::makeChord(9, 1)); }},
        {"phrase bank", Target::PhraseBank, [&] { processor->createBlankPhraseBank(); },
         [&] {
             // The phrase is taken from the live engine and one step is flipped, so the edit is a
             // real difference whatever the blank phrase contains.
             zavrin::Phrase phrase = processor->engine.phrases[2];
             phrase.rows[0][3].on = !phrase.rows[0][3].on;
             processor->setPhraseFromEditor(2, phrase, true);
         }},
        {"synth preset", Target::SynthPreset, [&] { processor->createBlankSynthPreset(false); },
         [&] { processor->applyParamsMap({{"filterCutoff", 1234.0f}}); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.makeNew();
        int runs = 0;
        // requestDocumentSwitch gets no dirty or skip flag, unlike requestPresetSwitch, so it has
        // to work both out from the kind of document.
        editor->requestDocumentSwitch(c.target, [&runs] { ++runs; });
        EXPECT_EQ(runs, 1); // untouched: nothing to lose
        c.touch();
        // The counter goes 1, 1, 2 over the case: the untouched blank runs at once, the touched
        // one waits with the count still at 1, and the discard runs the waiting action.
        editor->requestDocumentSwitch(c.target, [&runs] { ++runs; });
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(editor->pendingModalTarget, c.target);
        editor->discardAndContinueSwitch(false);
        EXPECT_EQ(runs, 2);
    }
}

TEST_F(DocumentFlows, AnUntouchedNewPerformanceNeverAsks)
{
    choosePerformance("+ Create Performance");
    // A performance that was never saved has no id. The rest of the flow recognises a new document
    // by that, and its label carries the mark from the start.
    EXPECT_TRUE(processor->performances.baseline.id.empty());
    EXPECT_EQ(shownLabel(), "New Performance*");
    // Never saved, so it counts as changed, yet nothing would be lost.
    ASSERT_TRUE(processor->isPerformanceUntouchedBlank());
    choosePerformance("Studio");
    EXPECT_EQ(processor->performances.baseline.id, studioId);
}

TEST_F(DocumentFlows, TheNewPerformanceIsAPlaceholderWithoutSaveOrDelete)
{
    choosePerformance("+ Create Performance");
    editLivePerformance();
    // The second argument forces the refresh, so the menu is rebuilt now and not at some later
    // tick.
    editor->refreshPerformanceSelector(true, true);
    // A reference into the menu list, so it is read only before the next choice, which may rebuild
    // that list.
    const auto& first = editor->performanceMenuEntries.front();
    EXPECT_EQ(first.label, "New Performance*");
    EXPECT_TRUE(first.id.empty());
    EXPECT_TRUE(first.sectionHeader.empty());
    // Menu id 1 is index 0: the placeholder is both the first entry and the selected one.
    EXPECT_EQ(editor->performanceMenuSelectedId, 1);
    EXPECT_FALSE(editor->savePerformanceButton.isVisible());
    EXPECT_FALSE(editor->deletePerformanceButton.isVisible());
    // Choosing the placeholder loads nothing and keeps the edit.
    choosePerformance("New Performance*");
    // This probes for a waiting switch. If choosing the placeholder had parked one, the discard
    // would run it and the edit would be gone, which the last check would catch.
    editor->discardAndContinueSwitch(false);
    EXPECT_TRUE(processor->currentDirtyState().performance);
}

TEST_F(DocumentFlows, CreatingAPerformanceWithChangesAsksAndDiscardLeavesABlankOne)
{
    editLivePerformance();
    choosePerformance("+ Create Performance");
    // Creating is gated like loading: the blank performance doesn't appear until the discard below
    // runs the stored action.
    ASSERT_TRUE(editor->pendingSwitch);
    editor->discardAndContinueSwitch(false);
    EXPECT_TRUE(processor->performances.baseline.id.empty());
    EXPECT_EQ(processor->performances.baseline.name, "New Performance");
    EXPECT_EQ(shownLabel(), "New Performance*");
}

TEST_F(DocumentFlows, ARefreshBetweenAChoiceAndItsNotificationKeepsTheChoice)
{
    const auto& entries = editor->performanceMenuEntries;
    // Zero doubles as "not found", since menu ids start at 1. The assertion after the loop relies
    // on that.
    int studio = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].label == "Studio")
            studio = static_cast<int>(i) + 1;
    ASSERT_GT(studio, 0);
    // The box now shows the choice while the editor hasn't heard of it yet. If a refresh put the
    // live performance back at this point, the handler would read the old id and the player's
    // choice would be lost.
    editor->performanceSelector.combo.setSelectedId(studio, juce::dontSendNotification);
    editor->refreshPerformanceSelector(true, false); // the timer's unforced refresh
    EXPECT_EQ(editor->performanceSelector.combo.getSelectedId(), studio);
    editor->handlePerformanceSelectorChange();
    EXPECT_EQ(processor->performances.baseline.id, studioId);
}

TEST_F(DocumentFlows, APerformanceRemovedByAnotherInstanceFailsToLoadAndTheMenuShowsTheLiveOne)
{
    // Only the file goes. The store in memory still knows "Studio", so the menu still offers it
    // and the choice can be made; the load is the step that fails.
    ASSERT_TRUE(userData().getChildFile("user-performances").getChildFile(studioId + ".zavrinpreset").deleteFile());
    choosePerformance("Studio");
    EXPECT_EQ(processor->performances.baseline.id, "engine-defaults");
    EXPECT_EQ(shownLabel(), "Engine Defaults");
    // The failed load also has to update the list, or the menu would go on offering a performance
    // that can't be loaded.
    for (const auto& entry : editor->performanceMenuEntries)
        EXPECT_NE(entry.label, "Studio");
}

TEST_F(DocumentFlows, DontShowAgainTurnsThePromptOffAndWritesTheSettingsFile)
{
    // Both ways of answering carry the tick, so both are run: first through a discard, then
    // through a save. Each round ends with "Engine Defaults" loaded, which is where the next one
    // has to start.
    const juce::File settings = userData().getChildFile("global-settings.json");
    for (const bool viaSave : {false, true})
    {
        SCOPED_TRACE(viaSave);
        processor->globalSettings.showUnsavedChangesPrompts = true;
        // Writes true to disk first, so the false found later can only come from this round's
        // answer and not from the round before. The text search relies on one space after the
        // colon in the written JSON.
        processor->saveGlobalSettings();
        ASSERT_TRUE(settings.loadFileAsString().contains("\"showUnsavedChangesPrompts\": true"));
        editLivePerformance();
        choosePerformance("Studio");
        ASSERT_TRUE(editor->pendingSwitch);
        if (viaSave)
            EXPECT_TRUE(editor->saveThenContinueSwitch("Kept Version", false, zavrin::PresetSaveMode::saveAsNew, true));
        else
            editor->discardAndContinueSwitch(true);
        EXPECT_FALSE(processor->globalSettings.showUnsavedChangesPrompts);
        EXPECT_TRUE(settings.loadFileAsString().contains("\"showUnsavedChangesPrompts\": false"));
        // On the save path the edit goes into "Kept Version" and then the waiting switch runs. The
        // baseline therefore ends on "Studio" in both rounds, not on the performance just saved.
        EXPECT_EQ(processor->performances.baseline.id, studioId);

        // The next switch away from changes does not ask.
        editLivePerformance();
        // There are unsaved changes on "Studio" now, so loading without a question shows that the
        // setting takes effect in the running window as well as in the file.
        choosePerformance("Engine Defaults");
        EXPECT_EQ(processor->performances.baseline.id, "engine-defaults");
    }
}

TEST_F(DocumentFlows, AFailedSaveAnswerKeepsTheSwitchWaiting)
{
    editLivePerformance();
    choosePerformance("Studio");
    // "Studio" is taken, so a new performance of that name is refused.
    EXPECT_FALSE(editor->saveThenContinueSwitch("Studio", false, zavrin::PresetSaveMode::saveAsNew, false));
    // The switch has to survive the refusal, so that the player can try another name and still
    // arrive at the performance they chose.
    EXPECT_TRUE(editor->pendingSwitch);
    EXPECT_EQ(processor->performances.baseline.id, "engine-defaults");

    // A target outside the four kinds saves nothing.
    editor->pendingModalTarget = static_cast<Target>(4);
    EXPECT_FALSE(editor->saveThenContinueSwitch("Fresh Name", false, zavrin::PresetSaveMode::saveAsNew, false));
    EXPECT_TRUE(editor->pendingSwitch);
    // The file name checked here is the one expected for "Fresh Name". The same name is saved with
    // success further down, which works only if this attempt left nothing behind.
    EXPECT_FALSE(userData().getChildFile("user-performances").getChildFile("fresh-name.zavrinpreset").exists());

    // With a valid kind the same call saves first and then runs the switch, so the baseline ends
    // on "Studio" and the new performance is found in the store's list.
    editor->pendingModalTarget = Target::Performance;
    EXPECT_TRUE(editor->saveThenContinueSwitch("Fresh Name", false, zavrin::PresetSaveMode::saveAsNew, false));
    EXPECT_EQ(processor->performances.baseline.id, studioId);
    bool listed = false;
    for (const auto& doc : processor->performances.store.userDocs)
        listed = listed || doc.name == "Fresh Name";
    EXPECT_TRUE(listed);
}

TEST_F(DocumentFlows, SavingInPlaceKeepsTheIdAndClearsTheMark)
{
    editLivePerformance();
    // Forces the mark onto the label now; otherwise it would appear only after enough polls.
    editor->refreshPerformanceSelector(true, true);
    EXPECT_EQ(shownLabel(), "Engine Defaults*");
    // The baseline is a user document with an id, so it can be overwritten directly: no name is
    // asked for, and no notice appears on success.
    editor->handleSaveRequest(Target::Performance);
    EXPECT_EQ(processor->performances.baseline.id, "engine-defaults");
    EXPECT_FALSE(processor->currentDirtyState().performance);
    EXPECT_EQ(shownLabel(), "Engine Defaults");
    EXPECT_FALSE(editor->noticeToast.isVisible());
}

TEST_F(DocumentFlows, SavingAFactoryDocumentInPlaceShowsTheKindsFailureNotice)
{
    ASSERT_FALSE(processor->chordBanks.store.globalDocs.empty());
    const auto& factory = processor->chordBanks.store.globalDocs.front();
    // Assigning the baseline is enough to stage this case, since a save in place goes by the
    // baseline's owner and id. The factory bank doesn't have to be loaded into the engine.
    processor->chordBanks.baseline = factory;
    editor->handleSaveRequest(Target::ChordBank);
    EXPECT_TRUE(editor->noticeToast.isVisible());
    EXPECT_EQ(editor->noticeToast.message, "Could not save Chord Bank. Please try again.");
    // A notice starts its display time from zero when shown, so it gets its full time on screen.
    EXPECT_EQ(editor->noticeToast.elapsedSeconds, 0.0f);
    // The failed save mustn't turn the factory bank into a user one; the baseline keeps its owner.
    EXPECT_EQ(processor->chordBanks.baseline.owner, zavrin::PresetOwner::global);
}

TEST_F(DocumentFlows, SaveAsAnswerFailsOutsideTheFourKinds)
{
    // Opening the dialog records the kind. The answer is later saved by that kind alone, which is
    // why the test can spoil it and restore it between the two attempts.
    editor->handleSaveAsRequest(Target::PhraseBank);
    EXPECT_EQ(editor->pendingModalTarget, Target::PhraseBank);
    // This is a value below the first kind. The refusal has to leave the name free, since the same
    // name is saved successfully just after.
    editor->pendingModalTarget = static_cast<Target>(-1);
    EXPECT_FALSE(editor->savePendingDocument("Grooves", false, zavrin::PresetSaveMode::saveAsNew));
    editor->pendingModalTarget = Target::PhraseBank;
    EXPECT_TRUE(editor->savePendingDocument("Grooves", false, zavrin::PresetSaveMode::saveAsNew));
    EXPECT_EQ(processor->phraseBanks.baseline.name, "Grooves");
    EXPECT_FALSE(processor->phraseBanks.baseline.id.empty());
}

TEST_F(DocumentFlows, DeletingAGlobalDocumentRemovesNothing)
{
    // A copy and not a reference, because the deletion may refresh the store and rebuild its lists
    // while the test still needs the id.
    const auto factory = processor->chordBanks.store.globalDocs.front();
    processor->chordBanks.baseline = factory;
    const auto userCount = processor->chordBanks.store.userDocs.size();
    // The dialog opens for a factory bank too, and the confirmation is then refused. Baseline,
    // user list and factory list are checked separately, so a partial removal would show.
    editor->handleDeleteRequest(Target::ChordBank);
    confirmDeletion();
    EXPECT_EQ(processor->chordBanks.baseline.id, factory.id);
    EXPECT_EQ(processor->chordBanks.store.userDocs.size(), userCount);
    EXPECT_EQ(processor->chordBanks.store.globalDocs.front().id, factory.id);
}

TEST_F(DocumentFlows, DeletingTheLoadedChordBankLeavesABlankOne)
{
    // Makes the bank from SetUp the loaded one by assigning the baseline only. The engine still
    // holds the start-up chords, so the blank chords found at the end must come from the deletion.
    processor->chordBanks.baseline = *processor->chordBanks.store.find(zavrin::PresetOwner::user, "mybank");
    const juce::File file = userData().getChildFile("user-chord-banks").getChildFile("mybank.zavrinpreset");
    ASSERT_TRUE(file.existsAsFile());
    editor->handleDeleteRequest(Target::ChordBank);
    confirmDeletion();
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(processor->chordBanks.baseline.id.empty());
    EXPECT_EQ(processor->chordBanks.baseline.name, "New Chord Bank");
    // The engine's chords are compared under its lock. The guard ends with the test body, before
    // TearDown destroys the processor that owns the lock.
    const zavrin::EngineLockGuard guard(processor->engineLock);
    EXPECT_EQ(processor->engine.chords, zavrin::blankChordBankDoc().chords);
}

TEST_F(DocumentFlows, DeletingThePerformanceOfTheOtherModeOnlyRefreshes)
{
    // The loaded document now claims simplified mode while the engine is in advanced mode. The
    // confirmation must then leave both the file and the baseline as they are.
    processor->performances.baseline = *processor->performances.store.find(zavrin::PresetOwner::user, "live");
    editor->handleDeleteRequest(Target::Performance);
    confirmDeletion();
    EXPECT_TRUE(userData().getChildFile("user-performances").getChildFile("live.zavrinpreset").existsAsFile());
    EXPECT_EQ(processor->performances.baseline.id, "live");
}

TEST_F(DocumentFlows, DeletingWhileAnotherInstanceHoldsTheFolderRemovesAndCreatesNothing)
{
    const auto& store = processor->performances.store;
    const juce::File file = userData().getChildFile("user-performances").getChildFile("engine-defaults.zavrinpreset");
    // The lock file is held by a separate process, the way a second running instance would hold
    // it. The assertion on holding makes sure that the lock is really taken before the delete is
    // tried.
    zavrin::test::LockHolderProcess otherInstance(store.lockFile().string());
    ASSERT_TRUE(otherInstance.holding);
    editor->handleDeleteRequest(Target::Performance);
    confirmDeletion();
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(processor->performances.baseline.id, "engine-defaults");

    // The same request succeeds once the lock is released, which shows that the lock alone caused
    // the refusal and that the failed attempt left the window able to try again.
    otherInstance.end();
    editor->handleDeleteRequest(Target::Performance);
    confirmDeletion();
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(processor->performances.baseline.id.empty());
    EXPECT_EQ(shownLabel(), "New Performance*");
}

TEST_F(DocumentFlows, NamesFromFilesAreShownAsTheyAre)
{
    zavrin::PerformanceDoc odd = zavrin::blankPerformanceDoc();
    odd.id = "odd";
    // The name combines things that a careless display would change: markup, quotes, a printf
    // placeholder, a dash in UTF-8 bytes, and a trailing star like the one that marks unsaved
    // changes.
    odd.name = "<b>Bold</b> & \"Quoted\" %s \xE2\x80\x94 *";
    writeDoc("user-performances", "odd", zavrin::toJsonString(odd));
    {
        // The guard is held across the rescan and released at the end of the block, before the
        // editor refreshes its menu from the store.
        const zavrin::ui::PresetStore<zavrin::PerformanceDoc>::WriteGuard guard(processor->performances.store);
        processor->performances.store.rescanUnlocked();
    }
    editor->refreshPerformanceSelector(false, true);
    bool found = false;
    // Items are read by position, from 0, and not by menu id. The expected text goes through
    // fromUTF8 because the name holds bytes outside ASCII.
    for (int i = 0; i < editor->performanceSelector.combo.getNumItems(); ++i)
        found = found || editor->performanceSelector.combo.getItemText(i) == juce::String::fromUTF8(odd.name.c_str());
    EXPECT_TRUE(found);
}

TEST_F(DocumentFlows, SendFeedbackOpensTheMailOnlyWithARecipientAndSaysWhyOtherwise)
{
    struct Case
    {
        const char* address;
        const char* link;   // "" when no mail may open
        const char* notice; // "" when nothing is said
    };
    // The second address contains a question mark, which would begin the header part of a mailto
    // link and add a recipient there. It is treated like having no address. In the accepted row
    // the subject and body are percent-encoded: a space becomes %20 and the colon %3A.
    const Case cases[] = {
        {"", "", "This build has no feedback address: no mail was opened"},
        {"x@y?cc=z@w", "", "This build has no feedback address: no mail was opened"},
        {"feedback@example.org",
         "mailto:feedback@example.org?subject=Feedback%20about%20the%20Zavrin&body=App%20version%3A%200.8.0", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        // Links and message are cleared in each round, so a result left over from the previous row
        // can't satisfy the next one.
        openedLinks.clear();
        editor->noticeToast.message.clear();
        editor->feedbackAddress = c.address;
        editor->openFeedbackMail();
        // An empty link means that nothing at all may be opened. Otherwise exactly one link is
        // expected, compared as a whole, so a second opening would fail too.
        if (c.link[0] == '\0')
            EXPECT_TRUE(openedLinks.empty());
        else
            EXPECT_EQ(openedLinks, std::vector<juce::String>{c.link});
        EXPECT_EQ(editor->noticeToast.message, c.notice);
    }
}

// No mail program on the machine: the opener ends in failure, and the window says where to write.
TEST_F(DocumentFlows, SendFeedbackWithoutAMailProgramSaysWhereToWrite)
{
    // The outcome of the opener arrives through the message loop, so the test can't run where the
    // loop has been used up by an earlier test in the same process.
    if (!zavrin::test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process";
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    // The desktop's opener as it answers when no program takes mailto links.
    const juce::File opener = folder.getFile().getChildFile("xdg-open");
    ASSERT_TRUE(opener.replaceWithText("#!/bin/sh\nexit 3\n"));
    ASSERT_TRUE(opener.setExecutePermission(true));
    // Kept so that the search path can be put back. It is restored before the result is checked,
    // so a failed check doesn't affect later tests in the process.
    const juce::String path = juce::SystemStats::getEnvironmentVariable("PATH", {});
    ::setenv("PATH", (folder.getFile().getFullPathName() + ":" + path).toRawUTF8(), 1);
    // Removes the recording opener of the fixture, so the window takes its real route through the
    // desktop's command.
    zavrin::ui::opener() = nullptr;

    editor->feedbackAddress = "feedback@example.org";
    editor->openFeedbackMail();
    const juce::String expected = "No mail program opened the feedback mail: write to feedback@example.org";
    // The notice is set only after the command has ended, so the loop runs until the text appears
    // or ten seconds have passed. On a timeout the final check prints the message that was there
    // instead.
    const auto result =
        zavrin::test::runMessageLoopUntil([&] { return editor->noticeToast.message == expected; }, 10000);
    ::setenv("PATH", path.toRawUTF8(), 1);
    folder.getFile().deleteRecursively();
    EXPECT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet) << editor->noticeToast.message;
}

TEST_F(DocumentFlows, TheUpdateBadgeOpensNothingWithoutAWebHost)
{
    // The link list is new for each test, so an empty list afterwards means that this call opened
    // nothing.
    editor->openDownloadPage();
    EXPECT_TRUE(openedLinks.empty());
}

TEST_F(DocumentFlows, SettingsNoticesFollowTheOutcomeAndTheSharingState)
{
    struct Case
    {
        const char* name;
        std::function<void()> event;
        const char* notice; // empty: no notice
    };
    // References to the live settings and to the recorder's own flag. The last two cases set them
    // against each other, and the flag is put back at the end of the test.
    auto& doc = processor->analytics.onlineServicesSettings.doc;
    bool& recording = processor->analytics.analyticsRecorder.recording;
    const bool recordingBefore = recording;
    // Two rows expect silence: an outcome with nothing to tell, and the number 9, which stands for
    // an outcome the window doesn't know and must ignore.
    const Case cases[] = {
        {"mappings cleared", [&] { editor->showMidiMappingsClearedNotice(); }, "MIDI mappings cleared"},
        {"sharing granted", [&] { editor->showConsentNotice(zavrin::ConsentOutcome::SharingGranted); }, "Thank you for helping us improve Zavrin!"},
        {"stopped, deletion requested", [&] { editor->showConsentNotice(zavrin::ConsentOutcome::StoppedDeletionRequested); }, "Sharing stopped. Your data deletion was requested."},
        {"deletion requested, sharing kept", [&] { editor->showConsentNotice(zavrin::ConsentOutcome::DeletionRequestedSharingKept); }, "Prior data deletion was requested. Future usage will be shared."},
        {"sharing kept", [&] { editor->showConsentNotice(zavrin::ConsentOutcome::SharingKept); }, ""},
        {"stopped, data retained", [&] { editor->showConsentNotice(zavrin::ConsentOutcome::StoppedDataRetained); }, "Your prior usage data was retained, but future usage will not be shared."},
        {"outcome 9", [&] { editor->showConsentNotice(static_cast<zavrin::ConsentOutcome>(9)); }, ""},
        // The recorder says whether sharing goes on, whatever the cached settings say: after a Stop
        // that could not be recorded they still say Granted while sharing is paused.
        {"failure while recording",
         [&] {
             // The stored consent says Denied while the recorder is running. The text expected
             // here is the one without "paused", so the notice must have followed the recorder.
             doc.analyticsConsentStatus = zavrin::ConsentStatus::Denied;
             recording = true;
             editor->showPrivacyFailureNotice();
         },
         "Privacy settings changed. Please review your choice and try again."},
        {"failure after a stop that was not recorded",
         [&] {
             // The opposite mismatch: the stored consent says Granted but the recorder is stopped,
             // and the notice has to say that sharing is paused.
             doc.analyticsConsentStatus = zavrin::ConsentStatus::Granted;
             recording = false;
             editor->showPrivacyFailureNotice();
         },
         "Could not save privacy choice. Sharing is paused; please try again."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts each round from a hidden notice with used-up time and the held flag set. A notice
        // that appears must reset both, or it would vanish early or stay for good; an event
        // without a notice must leave it hidden and empty.
        editor->noticeToast.setVisible(false);
        editor->noticeToast.message = {};
        editor->noticeToast.elapsedSeconds = 1.5f;
        editor->noticeToast.held = true;
        c.event();
        const bool expected = juce::String(c.notice).isNotEmpty();
        EXPECT_EQ(editor->noticeToast.isVisible(), expected);
        EXPECT_EQ(editor->noticeToast.message, juce::String(c.notice));
        if (expected)
        {
            EXPECT_EQ(editor->noticeToast.elapsedSeconds, 0.0f);
            EXPECT_FALSE(editor->noticeToast.held);
        }
    }
    recording = recordingBefore;
}

// Follows a click on the privacy tab through the consent change and the dialog's report up to the
// window's notice, with only the consent change itself replaced.
TEST_F(DocumentFlows, APrivacyChoiceInTheSettingsDialogEndsInTheWindowsNotice)
{
    auto& settings = editor->settingsModal;
    auto& tab = settings.privacyTab;
    // Captured by reference in the replacement below, so the loop can decide for each click
    // whether the change succeeds.
    bool answer = true;
    // The change answers at once, as the processor's would once its job finished.
    tab.changeConsent = [&](bool, bool, bool, SettingsPrivacyTab::ExpectedState, std::function<void(bool)> done) {
        done(answer);
    };
    // The recorder is set to stopped so that the failed round has a definite wording: the failure
    // notice asks the recorder, finds no recording, and says that sharing is paused.
    processor->analytics.analyticsRecorder.recording = false;
    processor->analytics.analyticsPaused = false;
    editor->openSettings();
    // The toggle sits on the privacy tab, so that tab has to be in front before the toggle can be
    // clicked.
    zavrin::test::clickWithMouse(settings.privacyTabButton);
    for (const bool ok : {true, false})
    {
        SCOPED_TRACE(ok);
        answer = ok;
        // Hidden before each click, so the second round can't pass on the notice of the first.
        editor->noticeToast.setVisible(false);
        zavrin::test::clickWithMouse(tab.usageDataToggle);
        EXPECT_TRUE(editor->noticeToast.isVisible());
        EXPECT_EQ(editor->noticeToast.message, ok ? "Thank you for helping us improve Zavrin!"
                                                  : "Could not save privacy choice. Sharing is paused; please try again.");
    }
}

TEST_F(DocumentFlows, ClearAllEmptiesTheMatrixAndDontShowAgainIsRemembered)
{
    {
        // The block releases the lock right after the direct write, before the processor and the
        // editor are called and may need it themselves.
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.modMatrix.setCell(zavrin::ModSource::lfo, static_cast<zavrin::ModDest>(0), 0.5f);
    }
    ASSERT_FALSE(processor->currentModMatrixCells().empty());
    // False means that the checkbox was left unticked: the matrix is cleared and the prompt
    // setting stays on.
    editor->clearAllMatrixCells(false);
    EXPECT_TRUE(processor->currentModMatrixCells().empty());
    EXPECT_TRUE(processor->globalSettings.showModMatrixClearAllPrompts);

    // The matrix is already empty here, so this call shows that the tick is remembered even when
    // there is nothing left to clear.
    editor->clearAllMatrixCells(true);
    EXPECT_FALSE(processor->globalSettings.showModMatrixClearAllPrompts);
    EXPECT_TRUE(userData().getChildFile("global-settings.json").loadFileAsString().contains(
        "\"showModMatrixClearAllPrompts\": false"));
}

TEST_F(DocumentFlows, TheHostSyncAnswerIsStoredAndSaved)
{
    // One answer has to reach three places: the engine's flag, the settings kept for the file, and
    // the footer button. Both answers are tried, so a place that ignores the value fails in one
    // direction.
    editor->handleHostSyncAnswer(true);
    EXPECT_TRUE(processor->engine.hostSyncEnabled.load());
    EXPECT_TRUE(processor->globalSettingsFile.current.tempoSyncEnabled);
    EXPECT_TRUE(editor->footer.syncButton.getToggleState());
    editor->handleHostSyncAnswer(false);
    EXPECT_FALSE(processor->engine.hostSyncEnabled.load());
    EXPECT_FALSE(processor->globalSettingsFile.current.tempoSyncEnabled);
    EXPECT_FALSE(editor->footer.syncButton.getToggleState());
}

TEST_F(DocumentFlows, PressingTheLiveModesButtonOpensNoDialog)
{
    // The assertion states the precondition: advanced mode is live, so asking for advanced mode is
    // no change and must stay without a question.
    ASSERT_FALSE(processor->engine.simplifiedMode);
    editor->requestSimplifiedModeChange(false);
    EXPECT_FALSE(editor->modeMismatchModal.isVisible());
}

TEST_F(DocumentFlows, ConfirmingTheModeDialogSwitchesAndSavesTheMode)
{
    editor->requestSimplifiedModeChange(true);
    EXPECT_TRUE(editor->modeMismatchModal.isVisible());
    // The request only stores the wanted mode. The engine keeps the old one until the dialog is
    // confirmed, which the next line checks.
    EXPECT_TRUE(editor->pendingSimplifiedMode);
    EXPECT_FALSE(processor->engine.simplifiedMode);

    confirmModeSwitch();
    EXPECT_TRUE(processor->engine.simplifiedMode);
    // The editor's own record of the mode has to move together with the engine's.
    EXPECT_TRUE(editor->lastSimplifiedMode);
    EXPECT_FALSE(editor->modMatrixPanel.isVisible());
    EXPECT_TRUE(processor->globalSettingsFile.current.simplifiedSynthMode);
}

TEST_F(DocumentFlows, CancellingTheModeDialogKeepsTheMode)
{
    editor->requestSimplifiedModeChange(true);
    zavrin::test::clickWithMouse(editor->modeMismatchModal.cancelButton);
    EXPECT_FALSE(processor->engine.simplifiedMode);
    EXPECT_FALSE(editor->lastSimplifiedMode);
    // A confirm after the mode already matches changes nothing.
    editor->pendingSimplifiedMode = false;
    // With the stored mode equal to the live one, the confirmation has nothing to convert, and the
    // engine has to stay in advanced mode.
    editor->confirmSimplifiedModeSwitch();
    EXPECT_FALSE(processor->engine.simplifiedMode);
}

TEST_F(DocumentFlows, FirstRunModeChoiceLoadsAFactoryPerformanceOfThatMode)
{
    // The first argument is the chosen mode (true for simplified), the second says that this is
    // the first run. On a first run the mode dialog is left out and a factory performance is
    // loaded, so the baseline ends up owned by the program and not by the player.
    editor->handleInterfaceLevelChosen(true, true);
    EXPECT_FALSE(editor->modeMismatchModal.isVisible());
    EXPECT_TRUE(processor->engine.simplifiedMode);
    EXPECT_EQ(processor->performances.baseline.owner, zavrin::PresetOwner::global);
    EXPECT_TRUE(processor->performances.baseline.synthPreset.data.simplified);
    EXPECT_TRUE(editor->lastSimplifiedMode);
    EXPECT_TRUE(processor->globalSettingsFile.current.simplifiedSynthMode);
    EXPECT_EQ(shownLabel(), processor->performances.baseline.name);
}

TEST_F(DocumentFlows, FirstRunModeChoiceWithoutAFactoryPerformanceConvertsTheLiveSound)
{
    // Both the list of factory documents and the texts behind it are taken away, so the store has
    // no factory performance of the chosen mode to offer.
    processor->performances.store.embeddedTexts = nullptr;
    processor->performances.store.globalDocs.clear();
    const std::string before = processor->performances.baseline.id;
    editor->handleInterfaceLevelChosen(true, true);
    EXPECT_TRUE(processor->engine.simplifiedMode);
    // An unchanged baseline id shows that nothing was loaded: the mode changed by converting the
    // sound that was already there.
    EXPECT_EQ(processor->performances.baseline.id, before);
}

TEST_F(DocumentFlows, FirstRunModeChoiceWithChangesAsksFirst)
{
    editLivePerformance();
    // Because the first-run choice would load another performance, it passes through the same gate
    // as a menu choice. Even the mode stays as it was until the discard.
    editor->handleInterfaceLevelChosen(true, true);
    EXPECT_FALSE(processor->engine.simplifiedMode);
    ASSERT_TRUE(editor->pendingSwitch);
    EXPECT_EQ(editor->pendingModalTarget, Target::Performance);
    editor->discardAndContinueSwitch(false);
    EXPECT_TRUE(processor->engine.simplifiedMode);
}

TEST_F(DocumentFlows, ALaterModeChoiceOfTheCrashCourseAsksWithTheModeDialog)
{
    // False marks a choice made after the first run. It takes the same road as the mode buttons:
    // the dialog opens and nothing changes before its answer.
    editor->handleInterfaceLevelChosen(true, false);
    EXPECT_TRUE(editor->modeMismatchModal.isVisible());
    EXPECT_FALSE(processor->engine.simplifiedMode);
}

TEST_F(DocumentFlows, EachBankHelpShowsOnceAndIsRemembered)
{
    // Pairs each kind of bank with its two flags, one in the settings kept for the file and one in
    // the running window. Pointers to members let a single loop body check both kinds.
    struct Case
    {
        int kind;
        bool zavrin::GlobalSettingsDoc::*stored;
        bool ZavrinAudioProcessor::WindowSettings::*live;
    };
    const Case cases[] = {
        {0, &zavrin::GlobalSettingsDoc::hasSeenChordBankOrientation,
         &ZavrinAudioProcessor::WindowSettings::hasSeenChordBankOrientation},
        {1, &zavrin::GlobalSettingsDoc::hasSeenPhraseBankOrientation,
         &ZavrinAudioProcessor::WindowSettings::hasSeenPhraseBankOrientation},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // Hidden by hand, because help left open by the previous round would count as another
        // dialog and hold the next one back.
        editor->bankOrientationModal.setVisible(false);
        // The flag starts out clear, so the help is due. In this expression c.live is resolved
        // first, and the member pointer it yields is then applied to the settings.
        ASSERT_FALSE(processor->globalSettings.*c.live);
        editor->maybeShowBankOrientation(c.kind);
        EXPECT_TRUE(editor->bankOrientationModal.isVisible());
        EXPECT_TRUE(processor->globalSettings.*c.live);
        EXPECT_TRUE(processor->globalSettingsFile.current.*c.stored);
        editor->bankOrientationModal.setVisible(false);
        // The second call must find the flag set and open nothing, although no dialog stands in
        // the way.
        editor->maybeShowBankOrientation(c.kind);
        EXPECT_FALSE(editor->bankOrientationModal.isVisible());
    }
}

// Edit mode entered from the grid's own button while another dialog shows: no help and the flag
// stays clear, so the next entry shows it.
TEST_F(DocumentFlows, EditModeUnderAnotherDialogPutsTheBankHelpOff)
{
    editor->settingsModal.open();
    editor->chordGrid.setEditMode(true);
    EXPECT_FALSE(editor->bankOrientationModal.isVisible());
    EXPECT_FALSE(processor->globalSettings.hasSeenChordBankOrientation);
    editor->settingsModal.setVisible(false);
    // Edit mode is left first so that the next call is a fresh entry. Calling it with true again
    // would not change the mode.
    editor->chordGrid.setEditMode(false);
    editor->chordGrid.setEditMode(true);
    EXPECT_TRUE(editor->bankOrientationModal.isVisible());
    EXPECT_EQ(editor->bankOrientationModal.kind, BankOrientationKind::ChordBanks);
    EXPECT_TRUE(processor->globalSettings.hasSeenChordBankOrientation);
}

// Reduces the references handed to a dialog to their names, so the tests can search them as plain
// strings.
std::vector<std::string> namesIn(const std::vector<zavrin::PresetNameRef>& refs)
{
    std::vector<std::string> names;
    for (const auto& ref : refs)
        names.push_back(ref.name);
    return names;
}

// Compares exactly, including case and spaces. The looser comparison that the dialog applies to
// typed names is covered by the save-as test.
bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(DocumentFlows, TheUnsavedChangesDialogIsToldAboutTheLiveDocument)
{
    editLivePerformance();
    choosePerformance("Studio");
    auto& dialog = editor->unsavedChangesModal;
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.config.kindLabel, "Performance");
    // The suggested name is the stored one, without the star that the menu adds for unsaved
    // changes.
    EXPECT_EQ(dialog.config.initialName, "Engine Defaults");
    EXPECT_FALSE(dialog.config.showShareCheckbox);
    EXPECT_FALSE(dialog.config.shareDefault);
    EXPECT_TRUE(dialog.config.allowOverwrite);
    EXPECT_EQ(dialog.config.currentOwner, zavrin::PresetOwner::user);
    EXPECT_EQ(dialog.config.currentId, "engine-defaults");
    EXPECT_FALSE(dialog.config.messageOverride.has_value());
    EXPECT_EQ(dialog.bodyLabel.getText(),
              "\"Engine Defaults\" has unsaved changes. Save them before switching to another Performance?");
    EXPECT_EQ(dialog.saveButton.getButtonText(), "Save Performance");
    // Performances of the other synth mode are not among the names a new name is checked against.
    const auto names = namesIn(dialog.config.existingNames);
    EXPECT_TRUE(contains(names, "Studio"));
    EXPECT_FALSE(contains(names, "Live"));
    // With a document the player owns, overwriting it is the choice made in advance, so pressing
    // save without touching anything updates the loaded performance.
    EXPECT_TRUE(dialog.overwriteSelected());
}

TEST_F(DocumentFlows, SaveAsChecksNamesInBothModes)
{
    const std::string factoryName = processor->performances.store.globalDocs.front().name;
    editor->handleSaveAsRequest(Target::Performance);
    auto& dialog = editor->savePresetModal;
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.config.title, "Save Performance");
    EXPECT_EQ(dialog.config.initialName, "Engine Defaults");
    EXPECT_FALSE(dialog.shareCheckbox.isVisible());
    ASSERT_TRUE(dialog.config.allowOverwrite);

    struct Case
    {
        const char* name;
        juce::String text;
        int modeId; // 1 create new, 2 overwrite
        bool valid;
    };
    // A name is judged together with the mode. "Engine Defaults" is valid when it replaces itself
    // and taken when it should become a second document. "studio " is still "Studio" in spite of
    // its case and trailing space. A trailing star is refused because the menu uses it as the mark
    // for unsaved changes.
    const Case cases[] = {
        {"its own name, overwriting", "Engine Defaults", 2, true},
        {"its own name as a new one", "Engine Defaults", 1, false},
        {"another user name as a new one", "Studio", 1, false},
        {"another user name, overwriting", "studio ", 2, false},
        {"a factory name", juce::String::fromUTF8(factoryName.c_str()), 1, false},
        {"a name of the other mode is free", "Live", 1, true},
        {"a fresh name", "Evening Set", 1, true},
        {"a name ending in the mark", "Evening Set*", 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dialog.nameField.editor().setText(c.text, false);
        // A combo box sends a change only when its id really changes. For mode 1 the ids go 1, 2,
        // 1: the first is set silently, and the other two each send a notification, so the dialog
        // judges the new text, which was itself set without one.
        dialog.modeSelector.combo.setSelectedId(c.modeId, juce::dontSendNotification);
        dialog.modeSelector.combo.setSelectedId(c.modeId == 1 ? 2 : 1, juce::sendNotificationSync);
        dialog.modeSelector.combo.setSelectedId(c.modeId, juce::sendNotificationSync); // as the menu does
        EXPECT_EQ(dialog.nameIsValid(), c.valid);
        EXPECT_EQ(dialog.saveButton.isEnabled(), c.valid);
    }

    // The dialog's save answer reaches the window, which saves a user document.
    dialog.nameField.editor().setText("Evening Set", false);
    dialog.modeSelector.combo.setSelectedId(1, juce::sendNotificationSync);
    dialog.nameField.editor().onReturnKey(); // Return, as the field hands it on
    EXPECT_FALSE(dialog.isVisible());
    // Saving as new also moves the window onto the new performance, so the baseline and the label
    // both carry the new name.
    EXPECT_EQ(processor->performances.baseline.name, "Evening Set");
    EXPECT_EQ(processor->performances.baseline.owner, zavrin::PresetOwner::user);
    EXPECT_EQ(shownLabel(), "Evening Set");
}

TEST_F(DocumentFlows, AFactoryDocumentIsSavedAsANewUserDocument)
{
    processor->chordBanks.baseline = processor->chordBanks.store.globalDocs.front();
    editor->handleSaveAsRequest(Target::ChordBank);
    const auto& config = editor->savePresetModal.config;
    EXPECT_EQ(config.title, "Save Chord Bank");
    // A factory document can't be replaced, so the overwrite choice is switched off, its selector
    // is hidden, and the answer falls to "create new" whatever the selector was last set to.
    EXPECT_FALSE(config.allowOverwrite);
    EXPECT_TRUE(config.shareDefault);
    EXPECT_EQ(config.currentOwner, zavrin::PresetOwner::global);
    EXPECT_FALSE(editor->savePresetModal.modeSelector.isVisible());
    EXPECT_FALSE(editor->savePresetModal.overwriteSelected());
}

TEST_F(DocumentFlows, ABankSavedInEditModeLeavesEditMode)
{
    struct Case
    {
        const char* name;
        bool saveAs;
    };
    // A bank can be saved in two ways, in place or under a new name, and both have to end edit
    // mode.
    for (const Case c : {Case{"in place", false}, Case{"as", true}})
    {
        SCOPED_TRACE(c.name);
        // Set in each round, so the in-place save has a user bank that it may overwrite and both
        // rounds begin with the same document.
        processor->chordBanks.baseline = *processor->chordBanks.store.find(zavrin::PresetOwner::user, "mybank");
        // The button is put into the state a press would have left it in, because setEditMode is
        // called directly here. Saving then has to clear both the toggle and the look of the
        // button.
        editor->chordGrid.editButton.setToggleState(true, juce::dontSendNotification);
        editor->chordGrid.editButton.visualState = zavrin::ButtonVisualState::On;
        editor->chordGrid.setEditMode(true);
        editor->phraseGrid.setEditMode(true);
        if (c.saveAs)
        {
            editor->handleSaveAsRequest(Target::ChordBank);
            EXPECT_TRUE(editor->savePendingDocument("Another Bank", false, zavrin::PresetSaveMode::saveAsNew));
        }
        else
            editor->handleSaveRequest(Target::ChordBank);
        EXPECT_FALSE(editor->chordGrid.editMode);
        EXPECT_FALSE(editor->chordGrid.editButton.getToggleState());
        EXPECT_EQ(editor->chordGrid.editButton.visualState, zavrin::ButtonVisualState::Normal);
        EXPECT_TRUE(editor->phraseGrid.editMode); // the other grid stays as it was
        // The phrase grid served as the control and is still in edit mode; it is switched off so
        // that the next round starts with both grids alike.
        editor->phraseGrid.setEditMode(false);
    }
}

TEST_F(DocumentFlows, DeletingALoadedBankLeavesItsGridInEditModeOnABlankBank)
{
    // The phrase bank: save the live one first so that there is a user bank to delete.
    ASSERT_TRUE(processor->savePhraseBank("Grooves", false, zavrin::PresetSaveMode::saveAsNew));
    // The chord bank comes from the file written in SetUp, while the phrase bank had to be saved
    // just above. After that both kinds have a loaded user bank to delete.
    processor->chordBanks.baseline = *processor->chordBanks.store.find(zavrin::PresetOwner::user, "mybank");
    for (const Target target : {Target::ChordBank, Target::PhraseBank})
    {
        SCOPED_TRACE(static_cast<int>(target));
        editor->handleDeleteRequest(target);
        EXPECT_TRUE(editor->presetDeleteModal.isVisible());
        // The dialog must name the document it was opened for. The second round would fail if it
        // kept the kind or the name of the first.
        EXPECT_EQ(editor->presetDeleteModal.openedKind, target == Target::ChordBank ? "Chord Bank" : "Phrase Bank");
        EXPECT_EQ(editor->presetDeleteModal.openedName, target == Target::ChordBank ? "My Bank" : "Grooves");
        confirmDeletion();
    }
    // Neither grid was put into edit mode by this test, so the deletion did it, leaving the player
    // on a blank bank that is ready to be filled.
    EXPECT_TRUE(editor->chordGrid.editMode);
    EXPECT_TRUE(editor->phraseGrid.editMode);
    EXPECT_EQ(processor->phraseBanks.baseline.name, "New Phrase Bank");
    EXPECT_TRUE(processor->phraseBanks.store.userDocs.empty());
}

TEST_F(DocumentFlows, DeletingTheLoadedSynthPresetInSimplifiedModeStartsTheDefaultSources)
{
    // The mode changes first, so that the preset saved below belongs to simplified mode and
    // matches the engine when it is deleted.
    editor->requestSimplifiedModeChange(true);
    confirmModeSwitch();
    ASSERT_TRUE(processor->engine.simplifiedMode);
    ASSERT_TRUE(processor->saveSynthPreset("Soft Keys", false, zavrin::PresetSaveMode::saveAsNew));
    auto& body = editor->synthPanel.simplifiedBody;
    // Moves all the pairs off their defaults, so the check at the end can only pass if the
    // deletion assigned the sources again.
    for (auto& pair : body.modPairs)
        pair.source->combo.setSelectedId(6, juce::sendNotificationSync); // LFO 2 everywhere
    editor->handleDeleteRequest(Target::SynthPreset);
    EXPECT_EQ(editor->presetDeleteModal.openedName, "Soft Keys");
    confirmDeletion();
    EXPECT_TRUE(processor->synthPresets.baseline.id.empty());
    EXPECT_TRUE(processor->synthPresets.store.userDocs.empty());
    // The order matters: entry i is the source expected for modulation pair i of the simplified
    // panel.
    const std::array<zavrin::ModSource, 5> defaults{zavrin::ModSource::lfo, zavrin::ModSource::aftertouch,
                                                     zavrin::ModSource::velocity, zavrin::ModSource::joystick1x,
                                                     zavrin::ModSource::joystick1y};
    for (std::size_t i = 0; i < defaults.size(); ++i)
        EXPECT_EQ(body.modPairs[i].sourceIndex, static_cast<int>(defaults[i])) << i;
}

TEST_F(DocumentFlows, TheModeDialogNamesTheLiveDocumentsWhenGoingAdvanced)
{
    editor->requestSimplifiedModeChange(true);
    auto& dialog = editor->modeMismatchModal;
    EXPECT_EQ(dialog.confirmButton.getButtonText(), "Switch to Simplified Synth Mode");
    confirmModeSwitch();
    // The names are set on the baselines directly, so the dialog text must be read from them when
    // it opens. Distinct names show which one lands in which place.
    processor->performances.baseline.name = "Demo";
    processor->synthPresets.baseline.name = "Pad";

    editor->requestSimplifiedModeChange(false);
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_FALSE(editor->pendingSimplifiedMode);
    // The escapes spell curly quotes in UTF-8. The literal is split before "Demo" because a hex
    // escape takes in all the hex digits that follow, and D is one; "Pad" needs no split, since P
    // isn't.
    EXPECT_TRUE(dialog.messageLabel.getText().startsWith(juce::String::fromUTF8(
        "Switching to Advanced Mode will convert the loaded Performance \xE2\x80\x9C" "Demo\xE2\x80\x9D and Synth "
        "Preset \xE2\x80\x9CPad\xE2\x80\x9D, approximating")));
    EXPECT_EQ(dialog.confirmButton.getButtonText(), "Switch to Advanced Mode");

    // Cancel: the mode stays and the settings dialog's buttons show the live one.
    editor->settingsModal.simplifiedButton.visualState = zavrin::ButtonVisualState::Normal;
    editor->settingsModal.advancedButton.visualState = zavrin::ButtonVisualState::On;
    zavrin::test::clickWithMouse(dialog.cancelButton);
    EXPECT_TRUE(processor->engine.simplifiedMode);
    EXPECT_EQ(editor->settingsModal.simplifiedButton.visualState, zavrin::ButtonVisualState::On);
    EXPECT_EQ(editor->settingsModal.advancedButton.visualState, zavrin::ButtonVisualState::Normal);
}

TEST_F(DocumentFlows, TheModeSwitchLaysThePanelsOutForTheNewMode)
{
    editor->requestSimplifiedModeChange(true);
    confirmModeSwitch();
    EXPECT_TRUE(editor->synthPanel.simplifiedMode);
    EXPECT_FALSE(editor->modMatrixPanel.isVisible());
    EXPECT_EQ(editor->getWidth(), 1524);
    EXPECT_EQ(editor->getHeight(), 1082);
    // A copy of the panel's bounds, kept for comparison after the switch back has laid the window
    // out again.
    const auto simplifiedSynth = editor->synthPanel.getBounds();

    editor->requestSimplifiedModeChange(false);
    confirmModeSwitch();
    EXPECT_FALSE(editor->synthPanel.simplifiedMode);
    EXPECT_TRUE(editor->modMatrixPanel.isVisible());
    EXPECT_NE(editor->synthPanel.getBounds(), simplifiedSynth);
}

TEST_F(DocumentFlows, HeaderButtonsOpenTheirDialogs)
{
    editor->openSettings();
    EXPECT_TRUE(editor->settingsModal.isVisible());
    editor->settingsModal.setVisible(false);
    editor->reopenCrashCourse();
    EXPECT_TRUE(editor->orientationModal.isVisible());
    // Opened from the header, the course must not behave as on a first launch.
    EXPECT_FALSE(editor->orientationModal.firstLaunch);
}

TEST_F(DocumentFlows, ClearAllAsksWithAnUntickedCheckbox)
{
    // Stands for a tick left from an earlier use. Opening has to clear it, or a later confirmation
    // would turn the prompt off without the player asking for it.
    editor->clearAllModal.dontShowAgainCheckbox.setToggleState(true, juce::dontSendNotification);
    editor->openClearAllConfirm();
    EXPECT_TRUE(editor->clearAllModal.isVisible());
    EXPECT_FALSE(editor->clearAllModal.dontShowAgainCheckbox.getToggleState());
    EXPECT_EQ(editor->clearAllModal.getBounds(), editor->getLocalBounds());
}

TEST_F(DocumentFlows, AChordBankPickedOnTheGridWaitsForTheUnsavedChangesAnswer)
{
    auto& grid = editor->chordGrid;
    // Picks the bank with a synchronous notification, so the choice travels through the grid's own
    // callback to the window and is handled before this returns. The id is again the index plus
    // one.
    const auto pickMyBank = [&] {
        const auto& entries = grid.bankMenu.entries;
        const auto found = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.label == "My Bank"; });
        ASSERT_NE(found, entries.end());
        grid.bankSelector.combo.setSelectedId(static_cast<int>(found - entries.begin()) + 1, juce::sendNotificationSync);
    };
    // The cancelled round comes first because it leaves the old bank loaded with its edit. The
    // discarded round loads "My Bank" and would change the starting point.
    for (const bool discard : {false, true})
    {
        SCOPED_TRACE(discard ? "discarded" : "cancelled");
        processor->setChord(5, zavrin::ChordLibrary::makeChord(2, 1)); // unsaved
        grid.refreshBankSelector(true, true);
        // Copies of the content and the id before the pick. They are compared while the question
        // is open and once more after the cancel.
        const auto live = processor->engine.chords;
        const std::string loaded = processor->chordBanks.baseline.id;
        pickMyBank();
        ASSERT_TRUE(editor->pendingSwitch);
        EXPECT_EQ(editor->pendingModalTarget, Target::ChordBank);
        EXPECT_EQ(processor->engine.chords, live) << "nothing changes before the answer";
        if (discard)
        {
            editor->discardAndContinueSwitch(false);
            EXPECT_EQ(processor->chordBanks.baseline.id, "mybank");
            // Pad 0 holds the chord written into the bank's file in SetUp, so the content was
            // loaded and not just the id.
            EXPECT_EQ(processor->engine.chord(0), zavrin::ChordLibrary::makeChord(0, 0));
            EXPECT_EQ(grid.bankSelector.combo.getText(), "My Bank");
        }
        else
        {
            editor->cancelPendingSwitch();
            EXPECT_EQ(processor->engine.chords, live);
            EXPECT_EQ(processor->chordBanks.baseline.id, loaded);
            EXPECT_TRUE(grid.bankSelector.combo.getText().endsWith("*"));
        }
    }
}

TEST_F(DocumentFlows, AnAssignedChordRelabelsItsPad)
{
    struct Case
    {
        const char* name;
        int pad;
        bool selected;
        bool refreshesTransforms;
    };
    // Pad 16 is not a pad index, so nothing is stored for it and no label is checked. What remains
    // for that row is that the one-time edit flag is cleared and the KEY button is left alone.
    const Case cases[] = {
        {"selected pad", 3, true, true},
        {"unselected pad", 4, false, false},
        {"pad outside the grid", 16, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& grid = editor->chordGrid;
        grid.setEditMode(true);
        grid.selection = {};
        if (c.selected)
            grid.selection.selected[static_cast<std::size_t>(c.pad)] = true;
        // The selection flags were written directly, so the count derived from them has to be
        // brought up to date by hand.
        grid.selection.recount();
        grid.pendingEditOnce = true;
        // The chord search stored an empty chord behind the grid's back; the pad still shows the old one.
        if (zavrin::isPadIndex(c.pad))
        {
            // Writes to the engine under its lock, and the block releases the lock before the
            // editor is told about the chord.
            const zavrin::EngineLockGuard guard(processor->engineLock);
            processor->engine.setChord(c.pad, zavrin::Chord{});
        }
        // KEY's state as it was before the change: an empty pad may always take KEY, so a refresh
        // enables it, and a refresh without a selection disables it.
        grid.keyButton.setEnabled(!c.refreshesTransforms);
        editor->handleChordAssigned(c.pad);
        EXPECT_FALSE(grid.pendingEditOnce);
        if (zavrin::isPadIndex(c.pad))
        {
            EXPECT_EQ(grid.pads[static_cast<std::size_t>(c.pad)]->label, "");
            EXPECT_TRUE(grid.pads[static_cast<std::size_t>(c.pad)]->emptySlot);
        }
        // KEY must be enabled in all three rows, for different reasons. For pad 3 it started
        // disabled, so only a refresh can have enabled it. For pads 4 and 16 it started enabled,
        // and a refresh without a selection would have disabled it.
        EXPECT_TRUE(grid.keyButton.isEnabled()) << "refreshed exactly when the pad is selected";
        grid.setEditMode(false);
    }
}

// ---- End to end: the selector and the dialogs' own answers, as the window wired them ----------------

int itemIdOf(const ZavrinAudioProcessorEditor& editor, const std::string& label)
{
    // Gives the menu id for a label, index plus one, or 0 when the label isn't listed. JUCE takes
    // 0 as "nothing selected".
    const auto& entries = editor.performanceMenuEntries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].label == label)
            return static_cast<int>(i) + 1;
    return 0;
}

TEST_F(DocumentFlows, TheUnsavedChangesDialogsAnswersRunThroughTheWindow)
{
    struct Case
    {
        const char* name;
        std::function<void(zavrin::ui::UnsavedChangesModal&)> answer;
        bool switched;
        bool saved;
    };
    // The saving row has to stay last: "Kept Edit" remains in the store afterwards, and a later
    // row that expects no saved copy would find it.
    const Case cases[] = {
        {"discard", [](auto& d) { zavrin::test::clickWithMouse(d.discardButton); }, true, false},
        {"cancel", [](auto& d) { zavrin::test::clickWithMouse(d.cancelButton); }, false, false},
        {"escape", [](auto& d) { d.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); }, false, false},
        {"save as a new performance",
         [](auto& d) {
             d.nameField.editor().setText("Kept Edit", false);
             d.modeSelector.combo.setSelectedId(1, juce::sendNotificationSync);
             zavrin::test::clickWithMouse(d.saveButton);
         },
         true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An earlier round may have ended on "Studio", so each one returns to the same clean
        // performance. The load goes past the editor, which is why the menu is refreshed by force
        // afterwards.
        ASSERT_TRUE(processor->loadPerformance(zavrin::PresetOwner::user, "engine-defaults",
                                               ZavrinAudioProcessor::ModeLoad::keepSynthMode));
        processor->performances.baseline = processor->captureCurrentPerformanceDoc();
        editor->refreshPerformanceSelector(false, true);
        editLivePerformance();
        // The player's choice, reported through the selector's own change callback.
        editor->performanceSelector.combo.setSelectedId(itemIdOf(*editor, "Studio"), juce::dontSendNotification);
        // Calls the callback that the window attached to the box, so the wiring is tested and not
        // only the handler behind it.
        editor->performanceSelector.combo.onChange();
        auto& dialog = editor->unsavedChangesModal;
        ASSERT_TRUE(dialog.isVisible());
        c.answer(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(editor->pendingSwitch);
        // Compares two truth values: the baseline must be "Studio" exactly when the answer lets
        // the switch go on.
        EXPECT_EQ(processor->performances.baseline.id == studioId, c.switched);
        EXPECT_EQ(shownLabel(), c.switched ? "Studio" : "Engine Defaults*");
        bool kept = false;
        for (const auto& doc : processor->performances.store.userDocs)
            kept = kept || doc.name == "Kept Edit";
        EXPECT_EQ(kept, c.saved);
    }
}

TEST_F(DocumentFlows, AFailedSaveInTheDialogKeepsItOpenWithTheSwitchWaiting)
{
    editLivePerformance();
    editor->performanceSelector.combo.setSelectedId(itemIdOf(*editor, "Studio"), juce::dontSendNotification);
    editor->performanceSelector.combo.onChange();
    auto& dialog = editor->unsavedChangesModal;
    // Overwriting the live performance while another instance holds the folder fails.
    zavrin::test::LockHolderProcess otherInstance(processor->performances.store.lockFile().string());
    ASSERT_TRUE(otherInstance.holding);
    ASSERT_TRUE(dialog.overwriteSelected());
    zavrin::test::clickWithMouse(dialog.saveButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.messageLabel.getText(), "Save failed. Please try again.");
    EXPECT_TRUE(dialog.messageLabel.isVisible());
    // Dialog and switch stay together after a failure. The second click below needs both: it saves
    // the same document and then lets the stored switch run to "Studio".
    EXPECT_TRUE(editor->pendingSwitch);
    otherInstance.end();
    zavrin::test::clickWithMouse(dialog.saveButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(processor->performances.baseline.id, studioId);
}

TEST_F(DocumentFlows, TheModeDialogShowsEmptyNamesAsEmptyQuotes)
{
    editor->requestSimplifiedModeChange(true);
    confirmModeSwitch();
    // Empty names must still produce the whole sentence with empty quotes, so that the text keeps
    // its form.
    processor->performances.baseline.name.clear();
    processor->synthPresets.baseline.name.clear();
    editor->requestSimplifiedModeChange(false);
    auto& dialog = editor->modeMismatchModal;
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.messageLabel.getText().contains(juce::String::fromUTF8(
        "Performance \xE2\x80\x9C\xE2\x80\x9D and Synth Preset \xE2\x80\x9C\xE2\x80\x9D, approximating")));
    EXPECT_EQ(dialog.cardBounds.getHeight(), 262);
    EXPECT_EQ(dialog.cardBounds.getCentre(), editor->getLocalBounds().getCentre());
}

TEST_F(DocumentFlows, TheDeleteDialogsConfirmationDeletesThroughTheWindow)
{
    // Starts at the header button's own callback. With the click on the dialog's button, the whole
    // path from press to removed file runs as the window connected it.
    editor->deletePerformanceButton.onClick();
    auto& dialog = editor->presetDeleteModal;
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.openedName, "Engine Defaults");
    EXPECT_EQ(dialog.openedKind, "Performance");
    zavrin::test::clickWithMouse(dialog.deleteButton);
    EXPECT_FALSE(userData().getChildFile("user-performances").getChildFile("engine-defaults.zavrinpreset").exists());
    EXPECT_EQ(shownLabel(), "New Performance*");
}

TEST_F(DocumentFlows, CancelInTheModeDialogRestoresTheSettingsButtons)
{
    editor->openSettings();
    editor->settingsModal.simplifiedButton.onClick();
    auto& dialog = editor->modeMismatchModal;
    ASSERT_TRUE(dialog.isVisible());
    // Sets the look that a press on "Simplified" leaves behind before any answer, so the restored
    // state after the cancel is a visible change.
    editor->settingsModal.simplifiedButton.visualState = zavrin::ButtonVisualState::On;
    editor->settingsModal.advancedButton.visualState = zavrin::ButtonVisualState::Normal;
    zavrin::test::clickWithMouse(dialog.cancelButton);
    EXPECT_FALSE(processor->engine.simplifiedMode);
    EXPECT_EQ(editor->settingsModal.simplifiedButton.visualState, zavrin::ButtonVisualState::Normal);
    EXPECT_EQ(editor->settingsModal.advancedButton.visualState, zavrin::ButtonVisualState::On);

    // The same request once more, now confirmed: an earlier cancel must not stop a later switch,
    // and the button has to show the new mode.
    editor->settingsModal.simplifiedButton.onClick();
    zavrin::test::clickWithMouse(dialog.confirmButton);
    EXPECT_TRUE(processor->engine.simplifiedMode);
    EXPECT_EQ(editor->settingsModal.simplifiedButton.visualState, zavrin::ButtonVisualState::On);
}

TEST_F(DocumentFlows, HeaderButtonsReachTheirFlows)
{
    editor->feedbackAddress = "feedback@example.org";
    editor->feedbackButton.onClick();
    // One link after the feedback button and still one after the update button, so the second
    // press opened nothing.
    ASSERT_EQ(openedLinks.size(), 1u);
    EXPECT_TRUE(openedLinks[0].startsWith("mailto:feedback@example.org?"));
    editor->updateButton.onClick();
    EXPECT_EQ(openedLinks.size(), 1u);
    editor->settingsButton.onClick();
    EXPECT_TRUE(editor->settingsModal.isVisible());
    // Closes the settings first, so the help button is pressed with no other dialog in front.
    editor->settingsModal.doneButton.onClick();
    editor->helpButton.onClick();
    EXPECT_TRUE(editor->orientationModal.isVisible());
}

} // namespace
