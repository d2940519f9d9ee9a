/*
 * Stages the chord search dialog for two window pictures and checks the result. One function puts
 * a chord on a pad and opens the dialog through the editor, a second tells when the dialog holds
 * the state the scene needs, and the last compares pixels of the picture and the dialog's own
 * members with what is expected. Both scenes start from the same pad and share the colour checks;
 * the captured one then hands the open dialog a chord, and its texts are checked separately.
 */
#include "ChordSearchScenes.h"

#include "engine/chords/ChordLibrary.h"
#include "ui/main/PluginEditor.h"
#include "ui/toolkit/Theme.h"

#include <cstdio>
#include <cstdlib>

namespace
{

constexpr int kPad = 0;

bool expect(bool ok, const juce::String& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
    return ok;
}

// The tolerance holds for each channel by itself: with 6, a red of 26 against 32 passes and 26
// against 33 fails. Alpha is not compared.
bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// Turns a point of the child into the editor's coordinates and then into picture pixels: at scale
// 2, editor point (100, 40) is read at pixel (200, 80).
juce::Colour shownAt(const juce::Image& shot, ZavrinAudioProcessorEditor& editor, juce::Component& child,
                     juce::Point<int> inChild, float scale)
{
    const auto p = editor.getLocalPoint(&child, inChild);
    return shot.getPixelAt(juce::roundToInt(static_cast<float>(p.x) * scale),
                           juce::roundToInt(static_cast<float>(p.y) * scale));
}

// Four notes that name no chord of the library.
zavrin::Chord unnamedCapture()
{
    // These are G3, C4, C#4 and D4, the label checkChordSearchScene expects.
    const std::int8_t notes[4] = {55, 60, 61, 62};
    return zavrin::makeCapturedChord(notes, 4, 4);
}

} // namespace

bool isChordSearchScene(const juce::String& scene)
{
    return scene == "chord-search" || scene == "chord-search-captured";
}

void showChordSearchSceneMoment(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    auto& processor = editor.processor;
    const auto id = zavrin::ChordLibrary::parseChordName("C#m7");
    zavrin::Chord chord = id ? zavrin::ChordLibrary::makeChord(id->rootPc, id->formId, false, 4) : zavrin::Chord{};
    // One step below root position on a basis of 4 is what the dialog must caption "-3rd
    // Inversion".
    chord.inversion = -1;
    chord.inversionBasis = 4;
    {
        // The lock covers just the write to the engine and is released at the brace, before the
        // grid and the dialog are called.
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.setChord(kPad, chord);
    }
    editor.chordGrid.relabelPad(kPad);
    editor.openChordSearchForPad(kPad);
    if (scene == "chord-search-captured")
        editor.handleChordCaptured(unnamedCapture());
}

bool chordSearchSceneReady(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    const auto& search = editor.chordSearchModal;
    if (!search.isShowing())
        return false;
    return scene == "chord-search-captured" ? search.hasCapturedChord : search.selectedRow >= 0;
}

int checkChordSearchScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                          float scale)
{
    auto& search = editor.chordSearchModal;
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    // Joining with &= instead of && runs and prints the later checks even after one has failed.
    bool ok = expect(search.isShowing(), "the chord search shows");
    // The window round the card is dimmed: the backdrop at its top left is darker than the card's fill.
    const juce::Colour outside = shownAt(shot, editor, search, {search.cardBounds.getX() - 20, search.cardBounds.getY() + 20}, scale);
    ok &= expect(outside.getBrightness() < 0.12f, "the window round the card is dimmed (" + outside.toDisplayString(true) + ")");
    const juce::Colour card = shownAt(shot, editor, search, {search.cardBounds.getX() + 12, search.cardBounds.getCentreY()}, scale);
    ok &= expect(near(card, t.cardFill, 6), "the card's fill (" + card.toDisplayString(true) + ")");
    const int rowHeight = search.resultList.getRowHeight();
    // Reads the first row, halfway down and 30 pixels from the right edge of the list.
    const juce::Colour row = shownAt(shot, editor, search.resultList, {search.resultList.getWidth() - 30, rowHeight / 2}, scale);
    ok &= expect(near(row, t.accentAmber, 6), "the selected row is orange (" + row.toDisplayString(true) + ")");
    const juce::String searchText = search.searchInput.editor().getText();
    const juce::String label = search.labelInput.editor().getText();
    if (scene == "chord-search")
    {
        ok &= expect(rowHeight == 51 && !search.results.empty() && !search.results.front().enharmonics.empty(),
                     "the results have two lines");
        ok &= expect(search.selectedRow == 0 && search.results.front().name == "C#m7", "C#m7 selected");
        ok &= expect(search.inversionLabel.getText() == "-3rd Inversion",
                     "the inversion caption (" + search.inversionLabel.getText() + ")");
    }
    else
    {
        ok &= expect(search.hasCapturedChord && !search.capturedChordRecognised, "an unrecognised capture shows");
        ok &= expect(searchText == "CUSTOM CHORD", "the search field names it CUSTOM CHORD (" + searchText + ")");
        ok &= expect(label == "G3, C4, C#4, D4", "its notes are the label (" + label + ")");
        ok &= expect(search.inversionLabel.getText() == "Played voicing", "the played voicing");
    }
    return ok ? 0 : 1;
}
