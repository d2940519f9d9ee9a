/*
 * Puts the window's chord grid into a named state, then judges a screenshot of it by a few pixels
 * and by the live components. Names that belong to the phrase grid are handed on to that grid's
 * functions, and the rest are handled here. Staging comes first, stepping then moves a drag along
 * or opens the bank menu, and the checks run last. They read the grid as well as the picture, so
 * the grid must still stand as staged when they run.
 */
#include "PadGridScenes.h"

#include "PresetMenuCheck.h"
#include "PhraseGridScenes.h"

#include "support/SyntheticMouse.h"
#include "ui/main/PluginEditor.h"
#include "engine/chords/ChordLibrary.h"
#include "engine/chords/ChordTransforms.h"
#include "ui/toolkit/Theme.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// Slots count from 0 while the printed messages count from 1, so slot 3 is "slot 4" there. The
// slot must be a valid index into grid.pads.
PadButton& padOf(PadGrid& grid, int slot)
{
    return *grid.pads[static_cast<std::size_t>(slot)];
}

// The pixel the X server shows at a point of the grid.
juce::Colour shownAt(const juce::Image& shot, ZavrinAudioProcessorEditor& editor, juce::Point<int> inGrid, float scale)
{
    // Grid coordinates become editor coordinates first and picture pixels second: editor point
    // (100, 40) at scale 1.5 reads pixel (150, 60). A point outside the picture reads as
    // transparent black, which fails the amber tests.
    const auto p = editor.getLocalPoint(&editor.chordGrid, inGrid);
    return shot.getPixelAt(juce::roundToInt(static_cast<float>(p.x) * scale), juce::roundToInt(static_cast<float>(p.y) * scale));
}

// The tolerance limits the sum of the three channel differences, not each one: (10, 20, 30)
// against (14, 18, 33) gives 4 + 2 + 3 = 9 and passes at 12. Alpha is ignored.
bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue())
           <= tolerance;
}

// Hands the result back so that callers can write ok &= expect(...). That form does not
// short-circuit, so later checks still run and print after one has failed.
bool expect(bool ok, const juce::String& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
    return ok;
}

} // namespace

// Also true for the phrase grid's scenes, because the stage, step and check functions below pass
// those on.
bool isPadGridScene(const juce::String& scene)
{
    return scene == "pad-states" || scene == "pad-drag" || scene == "chord-grid" || scene == "chord-edit"
           || scene == "chord-bank-menu" || isPhraseGridScene(scene);
}

void stagePadGridScene(const juce::String& scene, ZavrinAudioProcessorEditor& editor)
{
    if (isPhraseGridScene(scene))
        return stagePhraseGridScene(scene, editor);
    auto& grid = editor.chordGrid;
    // As for a player who has met edit mode before: no help page over the grid.
    editor.processor.globalSettings.hasSeenChordBankOrientation = true;
    if (scene == "chord-grid")
    {
        // The factory bank played: pad 0 sounds, pad 5 waits for its line, the octave two up.
        grid.pressPad(0, {}, zavrin::ui::InputOrigin::Mouse);
        // Queue state and glow are set on the pad itself; no chord is queued in the engine for it.
        padOf(grid, 5).setQueued(true);
        padOf(grid, 5).setGlowLevel(0.6f);
        grid.nudgeOctave(1);
        grid.nudgeOctave(1);
        return;
    }
    if (scene == "chord-bank-menu")
    {
        // A bank of the player's own, then edited: the selector marks it and Save shows.
        auto& processor = editor.processor;
        // Saved before the chord below is changed. The other way round the change would be part of
        // the saved bank, and the name would have no reason to carry its "*".
        processor.saveChordBank("Night Chords", false, zavrin::PresetSaveMode::saveAsNew);
        // Pad 3 holds a chord whose family has no other quality, so QUALITY is off.
        for (const char* name : {"C5", "Csus4", "Csus2", "Caug", "Cdim", "C7sus4", "Cm7b5", "Cdim7"})
            if (const auto id = zavrin::ChordLibrary::parseChordName(name))
            {
                const zavrin::Chord chord = zavrin::ChordLibrary::makeChord(id->rootPc, id->formId);
                // The library decides which chord fits: the first name that parses and has no
                // quality change goes to pad 3, and the break keeps later names from replacing it.
                // If none fitted, pad 3 would keep its chord.
                if (!zavrin::canTransform(chord, zavrin::TransformKind::quality))
                {
                    processor.setChord(3, chord);
                    break;
                }
            }
        grid.enterEditMode();
        // The flag is written directly, so recount() and then applySelectionChanged() have to be
        // called by hand before the edit buttons can follow the selection.
        grid.selection.selected[3] = true;
        grid.selection.recount();
        grid.applySelectionChanged();
        grid.relabelAllPads();
        grid.refreshBankSelector(processor.currentDirtyState().chordBank, true);
        return;
    }
    if (scene == "chord-edit")
    {
        editor.processor.setChord(14, zavrin::Chord{});
        editor.processor.setChord(15, zavrin::Chord{});
        // Gives the undo history an entry to go with the UNDO button, which is refreshed below
        // once edit mode is on.
        editor.processor.engine.chordUndoHistory.push_back(editor.processor.engine.chords);
        grid.enterEditMode();
        for (int pad : {1, 2, 6})
            grid.selection.selected[static_cast<std::size_t>(pad)] = true;
        grid.selection.recount();
        grid.applySelectionChanged();
        grid.refreshUndoButton(true);
        // A marquee drawn from below pad 8 up into pad 9, still held.
        const auto from = grid.slotBounds(8).getBottomLeft().translated(10.0f, 4.0f);
        const auto to = grid.slotBounds(9).getCentre();
        // The marquee is set through its fields, without a mouse gesture, so no release here ends
        // it before the picture.
        grid.marqueeActive = true;
        grid.marqueeAnchor = from;
        // The two points are opposite corners in either order; here the anchor is the lower one.
        grid.marqueeRect = juce::Rectangle<float>(from, to);
        grid.repaint();
        return;
    }
    grid.setEditMode(true);
    if (scene == "pad-states")
    {
        padOf(grid, 0).setLit(true);
        padOf(grid, 1).setQueued(true);
        padOf(grid, 1).setGlowLevel(0.5f);
        padOf(grid, 2).setLit(true);
        padOf(grid, 2).setWaiting(true);
        padOf(grid, 2).setGlowLevel(0.45f);
        padOf(grid, 3).setSelected(true);
        padOf(grid, 4).setLabel("Cmaj7 add9 over E bass with a long tail");
        // Two empty slots, so that one can show the plain look, which the check samples, and the
        // other the hovered look.
        padOf(grid, 5).setEmptySlot(true);
        padOf(grid, 6).setEmptySlot(true);
        padOf(grid, 6).hovered = true; // as under the pointer
        return;
    }
    // Pressed at its centre and dragged three pitches right in short steps, as a hand would.
    auto& pad = padOf(grid, 0);
    zavrin::test::MouseGesture mouse(pad);
    const float x = static_cast<float>(pad.getWidth()) / 2.0f;
    const float y = static_cast<float>(pad.getHeight()) / 2.0f;
    mouse.press(x, y);
    // Three pitches carry the pointer from slot 0 to slot 3. In 15 steps each move is a fifth of a
    // pitch: with a pitch of 100 the pointer goes 20, 40 and so on up to 300. No release is sent,
    // since the check needs the drag still in progress.
    const float distance = 3.0f * grid.gridGeometry().pitchX;
    for (int step = 1; step <= 15; ++step)
        mouse.drag(x + distance * static_cast<float>(step) / 15.0f, y + 8.0f);
    stepPadGridScene(scene, editor);
}

// Staging pad-drag already calls this once, so a further call adds another 20 ticks to the same
// drag.
void stepPadGridScene(const juce::String& scene, ZavrinAudioProcessorEditor& editor)
{
    if (isPhraseGridScene(scene))
        return stepPhraseGridScene(scene, editor);
    // Past the dwell, and far enough into the glide that the displaced pads show clearly.
    if (scene == "pad-drag")
        for (int i = 0; i < 20; ++i)
            editor.chordGrid.dragController.tick();
    if (scene == "chord-bank-menu")
        editor.chordGrid.bankSelector.combo.showPopup();
}

int checkPadGridScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor, float scale)
{
    if (isPhraseGridScene(scene))
        return checkPhraseGridScene(scene, shot, editor, scale);
    const auto& t = zavrin::ui::theme();
    auto& grid = editor.chordGrid;
    const auto inside = [&](int slot, int dx, int dy) { return padOf(grid, slot).getPosition().translated(dx, dy); };
    bool ok = true;
    if (scene == "chord-grid")
    {
        const juce::Colour lit = shownAt(shot, editor, inside(0, 12, 12), scale);
        // Amber is judged by how far red leads blue: (220, 150, 60) leads by 160 and passes, while
        // a grey has no lead at all.
        ok &= expect(lit.getRed() > lit.getBlue() + 80, "the pressed pad glows amber");
        const juce::Colour up = shownAt(shot, editor, grid.octaveUpButton.getBounds().getCentre().translated(-30, 0), scale);
        const juce::Colour down = shownAt(shot, editor, grid.octaveDownButton.getBounds().getCentre().translated(-30, 0), scale);
        // Both buttons are sampled 30 px left of their centre, so the test compares like with like
        // and needs no exact tint.
        ok &= expect(up.getRed() > down.getRed() + 20, "+1 OCTAVE is tinted, -1 OCTAVE is not");
        return ok ? 0 : 1;
    }
    if (scene == "chord-edit")
    {
        ok &= expect(grid.undoButton.isShowing() && grid.keyButton.isShowing(), "UNDO and the chord edits show");
        // The marquee's lower edge lies 4 px under slot 8, so a point 2 px above that edge is
        // still just below the pads.
        const auto inMarquee = grid.marqueeRect.getCentre().roundToInt();
        // In the gap below pad 9, where the marquee is not covered by a pad.
        const juce::Colour tinted = shownAt(shot, editor, juce::Point<int>(inMarquee.x, grid.marqueeRect.toNearestInt().getBottom() - 2), scale);
        ok &= expect(tinted.getRed() > tinted.getBlue() + 10, "the marquee is tinted amber");
        ok &= expect(padOf(grid, 14).emptySlot && padOf(grid, 2).selected, "empty slots and the selection show");
        return ok ? 0 : 1;
    }
    if (scene == "pad-states")
    {
        const juce::Colour lit = shownAt(shot, editor, inside(0, 12, 12), scale);
        const juce::Colour plain = shownAt(shot, editor, inside(7, 12, 12), scale);
        ok &= expect(lit.getRed() > lit.getBlue() + 80 && near(plain, t.padFill, 12), "lit pad glows amber, plain pad does not");
        const juce::Colour queued = shownAt(shot, editor, inside(1, 12, 12), scale);
        // Half glow means between the two others: with plain red at 40 and lit red at 220, the
        // queued pad must read 61 to 219.
        ok &= expect(queued.getRed() > plain.getRed() + 20 && queued.getRed() < lit.getRed(), "queued pad glows at half");
        const juce::Colour empty = shownAt(shot, editor, inside(5, 20, 20), scale);
        ok &= expect(!near(empty, t.padFill, 12), "empty slot shows the card through it, no body");
        // One pixel in from the left edge at mid-height, to land on the outline and not on the
        // pad's body.
        const juce::Colour outline = shownAt(shot, editor, inside(3, 1, padOf(grid, 3).getHeight() / 2), scale);
        ok &= expect(near(outline, t.buttonTextOn, 60), "selected pad outlined");
        ok &= expect(padOf(grid, 4).isHoverTipEnabled(), "the cut-short label has its tip");
    }
    else
    {
        auto& c = grid.dragController;
        ok &= expect(c.dragging && c.ghost.isShowing(), "a drag in progress shows the card");
        const auto card = c.ghost.getBounds().getCentre();
        const juce::Colour cardColour = shownAt(shot, editor, card.translated(-30, 0), scale);
        ok &= expect(cardColour.getRed() > cardColour.getBlue() + 80, "the card glows amber");
        // The dwell counts slots from 0, so 3 is the fourth slot, three pitches from where the
        // drag began.
        ok &= expect(c.dwell.committedSlot == 3, "the marker stands on slot 4");
        ok &= expect(!padOf(grid, 0).isVisible(), "the dragged pad is hidden");
        // Compared with the pad's home slot. A shift of more than 40 px is enough, so the glide
        // need not have finished.
        ok &= expect(padOf(grid, 1).getX() < juce::roundToInt(grid.slotBounds(1).getX()) - 40, "pad 2 moved left");
    }
    return ok ? 0 : 1;
}

// This scene has its own check because it takes a second image, which goes with the screenshot to
// checkPresetMenu().
int checkChordBankMenuScene(const juce::Image& shot, const juce::Image& painted, ZavrinAudioProcessorEditor& editor,
                            float scale)
{
    auto& grid = editor.chordGrid;
    bool ok = expect(grid.bankSelector.combo.getText() == "Night Chords*",
                     "the selector shows \"" + grid.bankSelector.combo.getText() + "\"");
    ok &= expect(grid.saveButton.isShowing() && !grid.deleteButton.isShowing(), "Save shows, Delete not in edit mode");
    // KEY must be enabled while QUALITY is not, which shows that the chord on pad 3 turned QUALITY
    // off and not the whole row.
    ok &= expect(grid.keyButton.isShowing() && grid.keyButton.isEnabled() && !grid.qualityButton.isEnabled(),
                 "the chord edits show, QUALITY off");
    ok &= checkPresetMenu(shot, painted, editor, grid.bankSelector, {"User", "Global"}, "+ Create Chord Bank", scale);
    return ok ? 0 : 1;
}
