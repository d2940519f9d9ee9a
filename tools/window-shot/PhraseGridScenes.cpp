/*
 * Stages three moments of the phrase grid on the live window and checks them, mostly from
 * component state, with pixels read for the pad glow and the ratchet buttons. Phrases and banks
 * are changed through the processor, while selection and queue marks are set on the grid and its
 * pads. The rename field and the bank menu are opened in the step function, which therefore has to
 * run between staging and checking.
 */
#include "PhraseGridScenes.h"

#include "documents/BlankDocuments.h"
#include "ui/main/PluginEditor.h"
#include "ui/toolkit/Theme.h"

#include <cstdio>

namespace
{

// The point is relative to the child, so the same offset can be read on any pad or button.
juce::Colour shownAt(const juce::Image& shot, ZavrinAudioProcessorEditor& editor, juce::Component& child,
                     juce::Point<int> inChild, float scale)
{
    const auto p = editor.getLocalPoint(&child, inChild);
    return shot.getPixelAt(juce::roundToInt(static_cast<float>(p.x) * scale), juce::roundToInt(static_cast<float>(p.y) * scale));
}

bool expect(bool ok, const juce::String& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
    return ok;
}

// Teal leans green and blue over red.
bool teal(juce::Colour c)
{
    // Both margins must hold: (40, 180, 170) leads red by 140 and 130 and passes, while a grey has
    // no lead and fails.
    return c.getGreen() > c.getRed() + 40 && c.getBlue() > c.getRed() + 30;
}

// Reads each phrase, empties its name and writes it back under one lock, so the notes stay as they
// were. A pad without a name shows its number from 1: index 8 becomes "P9".
void clearNames(ZavrinAudioProcessor& processor, std::initializer_list<int> pads)
{
    const zavrin::EngineLockGuard guard(processor.engineLock);
    for (int pad : pads)
    {
        zavrin::Phrase p = processor.engine.phrase(pad);
        p.name = {};
        processor.engine.setPhrase(pad, p);
    }
}

} // namespace

bool isPhraseGridScene(const juce::String& scene)
{
    return scene == "phrase-grid" || scene == "phrase-edit" || scene == "phrase-bank-menu";
}

void stagePhraseGridScene(const juce::String& scene, ZavrinAudioProcessorEditor& editor)
{
    auto& grid = editor.phraseGrid;
    auto& processor = editor.processor;
    // As for a player who has met edit mode before: no help page over the grid.
    processor.globalSettings.hasSeenPhraseBankOrientation = true;
    if (scene == "phrase-grid")
    {
        grid.pressPad(2, {}, zavrin::ui::InputOrigin::Mouse);
        grid.pads[6]->setQueued(true);
        grid.pads[6]->setGlowLevel(0.6f);
        // Sets the held key's flag without a key event; refreshRatchetState() then has to run for
        // the triplet button and the sequencer's ratchet count to follow.
        grid.tripletKeyHeld = true;
        grid.refreshRatchetState();
        return;
    }
    if (scene == "phrase-edit")
    {
        clearNames(processor, {0, 1, 5, 8});
        const zavrin::PhraseBankDoc blank = zavrin::blankPhraseBankDoc(4);
        // The blank phrases are taken at the same indices as the pads they go to, and are what
        // makes pads 15 and 16 show as empty slots.
        processor.applyPhraseBatch({{14, blank.phrases[14]}, {15, blank.phrases[15]}});
        grid.enterEditMode();
        grid.selection.selected[9] = true;
        grid.selection.selected[10] = true;
        grid.selection.recount();
        grid.applySelectionChanged();
        grid.refreshUndoButton(true);
        return;
    }
    // A bank of the user's own, loaded and then changed.
    processor.savePhraseBank("Late Grooves", false, zavrin::PresetSaveMode::saveAsNew);
    grid.enterEditMode();
    const zavrin::PhraseBankDoc blank = zavrin::blankPhraseBankDoc(4);
    // Comes after the save, so the bank differs from its saved copy and the selector shows "*". It
    // also empties the pad selected next, which is what turns VOICING off.
    processor.applyPhraseBatch({{3, blank.phrases[3]}});
    grid.selection.selected[3] = true;
    grid.selection.recount();
    grid.applySelectionChanged();
    grid.refreshBankSelector(grid.bankModified(), true);
}

void stepPhraseGridScene(const juce::String& scene, ZavrinAudioProcessorEditor& editor)
{
    auto& grid = editor.phraseGrid;
    if (scene == "phrase-edit")
    {
        // The window taking the keyboard focus as it comes up closes the editor as a click away would:
        // it is opened again until the picture is taken.
        grid.beginRename(4);
        // Nine tries, at 100 to 900 ms. The SafePointer turns null if the grid goes before a try
        // is due, and a field that is still open is left alone.
        for (int delay = 100; delay < 1000; delay += 100)
            juce::Timer::callAfterDelay(delay, [safe = juce::Component::SafePointer<PhrasePadGrid>(&grid)] {
                if (safe != nullptr && !safe->renameOpen())
                    safe->beginRename(4);
            });
    }
    // The guard leaves an open menu as it is when this is called again.
    if (scene == "phrase-bank-menu" && !grid.bankSelector.dropdown.isShowing())
        grid.bankSelector.combo.showPopup();
}

int checkPhraseGridScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                         float scale)
{
    auto& grid = editor.phraseGrid;
    bool ok = true;
    if (scene == "phrase-grid")
    {
        const juce::Colour lit = shownAt(shot, editor, *grid.pads[2], {12, 12}, scale);
        const juce::Colour plain = shownAt(shot, editor, *grid.pads[0], {12, 12}, scale);
        ok &= expect(grid.litPad == 2 && teal(lit) && !teal(plain), "the pressed pad glows teal, pad 1 does not");
        ok &= expect(grid.pads[6]->queued, "pad 7 waits for its line");
        auto& triplet = grid.ratchetTripletButton;
        const juce::Colour on = shownAt(shot, editor, triplet, {12, triplet.getHeight() / 2}, scale);
        // Uses the triplet button's half height for both buttons, so the two samples sit at the
        // same offset.
        const juce::Colour off = shownAt(shot, editor, grid.ratchetDupletButton, {12, triplet.getHeight() / 2}, scale);
        ok &= expect(triplet.getToggleState() && on != off, "the held triplet button shows on");
        // Read from the sequencer, to show that the held triplet reached the engine and not just
        // the button.
        ok &= expect(editor.processor.engine.sequencer.ratchetCount == 3, "the sequencer ratchets in threes");
        return ok ? 0 : 1;
    }
    if (scene == "phrase-edit")
    {
        ok &= expect(grid.renameOpen() && grid.pads[4]->labelEditor != nullptr && grid.pads[4]->labelEditor->isShowing(), "pad 5's name editor is open");
        ok &= expect(grid.pads[0]->label == "P1" && grid.pads[8]->label == "P9", "unnamed phrases show P1 and P9");
        ok &= expect(grid.pads[14]->emptySlot && grid.pads[15]->emptySlot, "pads 15 and 16 show as empty slots");
        ok &= expect(grid.densityButton.isShowing() && !grid.ratchetDupletButton.isShowing(),
                     "the edit buttons replace the ratchets");
        ok &= expect(grid.undoButton.isShowing(), "UNDO shows");
        return ok ? 0 : 1;
    }
    ok &= expect(grid.bankSelector.combo.getText() == "Late Grooves*", "the selector shows \""
                                                                          + grid.bankSelector.combo.getText() + "\"");
    ok &= expect(grid.saveButton.isVisible() && !grid.deleteButton.isVisible(), "Save shows, Delete not in edit mode");
    // Both buttons are judged on the same selection, the blank pad 3, so an edit row that was off
    // as a whole would fail here.
    ok &= expect(grid.suggestButton.isEnabled() && !grid.voicingButton.isEnabled(),
                 "SUGGEST enabled, VOICING disabled on an empty phrase");
    ok &= expect(grid.bankSelector.dropdown.isShowing(), "the bank menu is open");
    return ok ? 0 : 1;
}
