#include "SynthScenes.h"

#include "PresetMenuCheck.h"

#include "ui/main/PluginEditor.h"

#include <cstdio>
#include <cstdlib>

namespace
{

void setRaw(ZavrinAudioProcessor& processor, const char* id, float raw)
{
    if (auto* parameter = processor.valueTreeState.getParameter(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(raw));
}

void report(bool& failed, bool ok, const juce::String& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
    failed = failed || !ok;
}

// How far the brightest pixel of an area of the picture stands above its darkest, in 0..1. A section
// drawn at 0.4 shows its text much closer to the card behind it.
float contrastIn(const juce::Image& shot, juce::Rectangle<int> area, float scale)
{
    float lowest = 1.0f, highest = 0.0f;
    const auto scaled = area.toFloat() * scale;
    for (int y = int(scaled.getY()); y < int(scaled.getBottom()); ++y)
        for (int x = int(scaled.getX()); x < int(scaled.getRight()); ++x)
        {
            const float b = shot.getPixelAt(x, y).getPerceivedBrightness();
            lowest = std::min(lowest, b);
            highest = std::max(highest, b);
        }
    return highest - lowest;
}

// The most a pixel of an area of the picture scores by `measure`, scaled as the picture is.
int mostIn(const juce::Image& shot, juce::Rectangle<int> area, float scale, int (*measure)(juce::Colour))
{
    int most = 0;
    const auto scaled = (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection(shot.getBounds());
    for (int y = scaled.getY(); y < scaled.getBottom(); ++y)
        for (int x = scaled.getX(); x < scaled.getRight(); ++x)
            most = std::max(most, measure(shot.getPixelAt(x, y)));
    return most;
}

// How amber the most amber pixel of an area is (red above blue, 0..255): the wet dot's light on a
// grey button.
int amberIn(const juce::Image& shot, juce::Rectangle<int> area, float scale)
{
    return mostIn(shot, area, scale, [](juce::Colour c) { return int(c.getRed()) - int(c.getBlue()); });
}

// How teal the most teal pixel of an area is (green above red, 0..255): a lit tab or rate button.
int tealIn(const juce::Image& shot, juce::Rectangle<int> area, float scale)
{
    return mostIn(shot, area, scale, [](juce::Colour c) { return int(c.getGreen()) - int(c.getRed()); });
}

// The effects scene: an LFO on REVERB's dry/wet and on SATURATION's harmonics. The window runs
// without audio, so the tick that would store the modulated values is stood in for here.
void stageEffectsScene(ZavrinAudioProcessor& processor)
{
    setRaw(processor, "filter_mode", 6.0f); // PIPE
    setRaw(processor, "fx_reverb_mix", 0.35f);
    setRaw(processor, "fx_delay_mix", 0.2f);
    setRaw(processor, "fx_comp_mix", 0.0f);
    setRaw(processor, "fx_sat_mix", 0.0f);
    setRaw(processor, "fx_crush_mix", 0.0f);
    setRaw(processor, "fx_reverb_ctrl1", 0.6f);
    const zavrin::EngineLockGuard guard(processor.engineLock);
    auto& matrix = processor.engine.modMatrix;
    matrix.setCell(zavrin::ModSource::lfo, zavrin::ModDest::fxReverbMix, 0.6f);
    matrix.setCell(zavrin::ModSource::lfo, zavrin::ModDest::fxSatCtrl2, 0.8f);
    matrix.modulated[static_cast<std::size_t>(zavrin::ModDest::fxReverbMix)].store(0.95f);
    matrix.modulated[static_cast<std::size_t>(zavrin::ModDest::fxSatCtrl2)].store(0.9f);
}

// The simplified scene: the page in simplified mode, GRIT bypassed, an LFO on FILTER and Joystick Y
// on SPACE.
void stageSimplifiedScene(ZavrinAudioProcessor& processor)
{
    setRaw(processor, "macro_grit_enable", 0.0f);
    setRaw(processor, "macro_voice", 0.375f);
    setRaw(processor, "macro_space", 0.6f);
    const zavrin::EngineLockGuard guard(processor.engineLock);
    processor.engine.modMatrix.setCell(zavrin::ModSource::lfo, zavrin::ModDest::macroFilter, 0.5f);
    processor.engine.modMatrix.setCell(zavrin::ModSource::joystick1y, zavrin::ModDest::macroSpace, 0.7f);
    // The window follows a mode set elsewhere on its first tick.
    processor.engine.simplifiedMode = true;
}

// The matrix scenes: cells on several rows, the joystick cell of DELAY WET selected.
void stageMatrixScene(ZavrinAudioProcessorEditor& editor)
{
    ZavrinAudioProcessor& processor = editor.processor;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        auto& matrix = processor.engine.modMatrix;
        matrix.setCell(zavrin::ModSource::lfo, zavrin::ModDest::filterCutoff, 0.5f);
        matrix.setCell(zavrin::ModSource::velocity, zavrin::ModDest::voice1Volume, -0.3f);
        matrix.setCell(zavrin::ModSource::joystick1x, zavrin::ModDest::fxDelayMix, 0.6f);
        matrix.setCell(zavrin::ModSource::lfo2, zavrin::ModDest::phraseGate, 0.4f);
        matrix.setCell(zavrin::ModSource::aftertouch, zavrin::ModDest::fxReverbMix, 0.004f); // rounds to 0 %
    }
    processor.modMatrixSelection = {static_cast<std::int32_t>(zavrin::ModSource::joystick1x),
                                    static_cast<std::int32_t>(zavrin::ModDest::fxDelayMix)};
    processor.globalSettings.showModAmountsInMatrix = true;
    processor.globalSettings.showModMatrixClearAllPrompts = true;
    editor.modMatrixPanel.refreshFromProcessor();
}

// The LFO scene: LFO 2 shown on Bounce at a dotted eighth; its shape menu opens once the window shows.
void stageLfoScene(ZavrinAudioProcessor& processor)
{
    processor.lfoPanelSelection = 1;
    setRaw(processor, "lfo2_shape", 30.0f);
    setRaw(processor, "lfo2_rate", 3.0f);
    setRaw(processor, "lfo2_dotted", 1.0f);
}

} // namespace

bool isSynthScene(const juce::String& scene)
{
    return scene == "synth-advanced" || scene == "synth-preset-menu" || scene == "synth-effects"
           || scene == "synth-simplified" || scene == "mod-matrix" || scene == "mod-matrix-clear-all"
           || scene == "lfo-shapes";
}

bool stageSynthScene(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    if (!isSynthScene(scene))
        return false;
    ZavrinAudioProcessor& processor = editor.processor;
    if (processor.engine.simplifiedMode)
        return false;
    if (scene == "synth-effects")
    {
        stageEffectsScene(processor);
        return true;
    }
    if (scene == "synth-simplified")
    {
        stageSimplifiedScene(processor);
        return true;
    }
    if (scene == "mod-matrix" || scene == "mod-matrix-clear-all")
    {
        stageMatrixScene(editor);
        return true;
    }
    if (scene == "lfo-shapes")
    {
        stageLfoScene(processor);
        return true;
    }
    if (!processor.saveSynthPreset("Warm Keys", false, zavrin::PresetSaveMode::saveAsNew))
        return false;
    setRaw(processor, "voice1_volume", 0.55f);
    setRaw(processor, "voice2_enable", 0.0f);
    editor.synthPanel.refreshSynthPresetSelector(true);
    return true;
}

void showSynthSceneMoment(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    if (scene == "synth-preset-menu")
        editor.synthPanel.synthPresetSelector.combo.showPopup();
    if (scene == "synth-effects")
        editor.synthPanel.selectEffect(4);
    if (scene == "mod-matrix-clear-all")
        editor.modMatrixPanel.pressClearAll();
    if (scene == "lfo-shapes")
        editor.lfoPanel.controlSets[1]->shapeSelector.combo.showPopup();
}

bool synthSceneReady(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    if (scene == "synth-preset-menu")
        return editor.synthPanel.synthPresetSelector.dropdown.isShowing();
    if (scene == "mod-matrix-clear-all")
        return editor.clearAllModal.isShowing();
    if (scene == "lfo-shapes")
        return editor.lfoPanel.controlSets[1]->shapeSelector.dropdown.isShowing();
    return true;
}

int checkSynthScene(const juce::Image& shot, const juce::Image& painted, ZavrinAudioProcessorEditor& editor,
                    const juce::String& scene, float scale)
{
    bool failed = false;
    SynthSettingsPanel& page = editor.synthPanel;
    if (scene == "synth-effects")
    {
        report(failed, page.filterCutoffKnob->caption == "TUNE" && page.filterCutoffKnob->knob.bipolar,
               "PIPE: CUTOFF reads \"" + page.filterCutoffKnob->caption + "\", drawn bipolar");
        report(failed, page.selectedEffect == 4 && page.effectKnob1->caption == "SPACE",
               "REVERB selected, CONTROL 1 reads \"" + page.effectKnob1->caption + "\"");
        // The dot sits at the button's right end: lit on SATURATION (a modulated control), faintly on
        // DELAY (20 % mixed in), dark on COMPRESSION (nothing mixed in). REVERB is selected, so its
        // whole button glows.
        const auto dotArea = [&](int slot) {
            const auto b = page.effectButtons[static_cast<std::size_t>(slot)].getBounds();
            return editor.getLocalArea(&page, b.withTrimmedLeft(b.getWidth() - 18).reduced(0, 4));
        };
        const int saturation = amberIn(shot, dotArea(1), scale);
        const int delay = amberIn(shot, dotArea(3), scale);
        const int compression = amberIn(shot, dotArea(0), scale);
        report(failed, saturation > delay + 20 && delay > compression + 20 && compression < 30,
               "wet dots: SATURATION " + juce::String(saturation) + ", DELAY " + juce::String(delay)
                   + ", COMPRESSION " + juce::String(compression) + " (red above blue)");
        return failed ? 1 : 0;
    }
    if (scene == "mod-matrix" || scene == "mod-matrix-clear-all")
    {
        auto& grid = editor.modMatrixPanel.grid;
        report(failed, grid.showAmounts && grid.selectedSource == 2 && grid.selectedDestination == 22,
               "amounts shown, the joystick cell of DELAY WET selected");
        if (scene == "mod-matrix")
        {
            // The selected cell's "60%" in the orange accent, the lone 0 % cell a dot.
            const auto geometry = grid.computeGeometry();
            int row = 0;
            while (row < static_cast<int>(grid.destRows.size()) && grid.destRows[static_cast<std::size_t>(row)].dest != zavrin::ModDest::fxDelayMix)
                ++row;
            const auto centre = juce::Point<float>(geometry.gridLeft + 2.5f * geometry.columnWidth,
                                                   geometry.headerHeight + (static_cast<float>(row) + 0.5f) * geometry.rowHeight)
                                    .toInt();
            const auto area = editor.getLocalArea(&grid, juce::Rectangle<int>(centre.x - 14, centre.y - 6, 28, 12));
            const int amber = amberIn(shot, area, scale);
            report(failed, amber > 120, "the selected cell's text is orange (red above blue " + juce::String(amber) + ")");
        }
        else
        {
            auto& dialog = editor.clearAllModal;
            // Whether the X server has handed the focus over yet depends on the machine's load; the
            // picture is about what shows.
            report(failed, dialog.isShowing(), "the clear-all dialog shows");
            // The window behind is dimmed: the chord pad under the scrim is darker than painted alone.
            const float behind = contrastIn(shot, editor.getLocalArea(&editor.chordGrid, editor.chordGrid.getLocalBounds().reduced(20)), scale);
            report(failed, behind < 0.35f, "the window behind is dimmed: contrast " + juce::String(behind, 2));
        }
        return failed ? 1 : 0;
    }
    if (scene == "lfo-shapes")
    {
        auto& lfo = editor.lfoPanel;
        auto& set = *lfo.controlSets[1];
        report(failed, lfo.selectedLfo == 1 && set.isShowing() && !lfo.controlSets[0]->isShowing(),
               "LFO 2's controls show");
        report(failed, set.shapeSelector.combo.getText() == "Bounce" && set.shapeSelector.dropdown.isShowing(),
               "the shape menu is open on \"" + set.shapeSelector.combo.getText() + "\"");
        const auto areaOf = [&](juce::Component& c) { return editor.getLocalArea(c.getParentComponent(), c.getBounds()); };
        const int tab2 = tealIn(shot, areaOf(*lfo.tabButtons[1]), scale);
        const int tab1 = tealIn(shot, areaOf(*lfo.tabButtons[0]), scale);
        const int eighth = tealIn(shot, areaOf(*set.rateButtons[3]), scale);
        const int quarter = tealIn(shot, areaOf(*set.rateButtons[5]), scale);
        report(failed, tab2 > tab1 + 40 && eighth > quarter + 40,
               "teal on tab 2 " + juce::String(tab2) + " (tab 1 " + juce::String(tab1) + "), 1/8 "
                   + juce::String(eighth) + " (1/4 " + juce::String(quarter) + ")");
        // DOTTED lies under the open menu: its state, not its picture.
        report(failed, set.dottedButton.visualState == zavrin::ButtonVisualState::On, "DOTTED is lit");
        // The captions under the rate buttons are not cut off by the page.
        const auto lastRate = set.rateButtons.back()->getBounds();
        report(failed, set.getLocalBounds().contains(lastRate), "the rate captions fit in the page");
        return failed ? 1 : 0;
    }
    if (scene == "synth-simplified")
    {
        auto& body = page.simplifiedBody;
        report(failed, page.simplifiedMode && body.isShowing(), "the simplified page shows");
        report(failed, body.modPairs[0].sourceIndex == 4 && body.modPairs[4].sourceIndex == 3,
               "the pairs show LFO 1 on FILTER and JOYSTICK Y on SPACE");
        const auto areaOf = [&](juce::Component& c) { return editor.getLocalArea(&body, c.getBounds()); };
        const float grit = contrastIn(shot, areaOf(*body.gritKnob), scale);
        const float crush = contrastIn(shot, areaOf(*body.crushKnob), scale);
        report(failed, grit < crush * 0.7f,
               "GRIT is dimmed: contrast " + juce::String(grit, 2) + " against " + juce::String(crush, 2));
        // The synth card widened over the gap beside the hidden matrix: its top margin there is card,
        // not the backdrop the advanced page left.
        const auto pixel = [&](int x, int y) {
            return shot.getPixelAt(juce::roundToInt(static_cast<float>(x) * scale),
                                   juce::roundToInt(static_cast<float>(y) * scale));
        };
        // The card is translucent over the backdrop's glows, so it is compared with itself close by.
        const int marginY = page.getY() - 4;
        const int gapX = editor.modMatrixPanel.getX() - 8;
        const juce::Colour gap = pixel(gapX, marginY);
        const juce::Colour card = pixel(gapX - 40, marginY).interpolatedWith(pixel(gapX + 40, marginY), 0.5f);
        const int difference = std::abs(gap.getRed() - card.getRed()) + std::abs(gap.getGreen() - card.getGreen())
                               + std::abs(gap.getBlue() - card.getBlue());
        report(failed, difference <= 6,
               "the card runs on where the matrix was: " + gap.toDisplayString(false) + " against "
                   + card.toDisplayString(false));
        return failed ? 1 : 0;
    }
    report(failed, page.synthPresetSelector.combo.getText() == "Warm Keys*",
           "the selector shows \"" + page.synthPresetSelector.combo.getText() + "\"");
    report(failed, page.saveButton.isShowing() && page.deleteButton.isShowing(), "Save and Delete show");

    if (scene == "synth-advanced")
    {
        // Voice 2's title drawn faint against Voice 1's (in the menu scene the menu covers Voice 1).
        const auto titleArea = [&](SynthSettingsPanel::VoiceSection& section) {
            return editor.getLocalArea(&page, section.header.getBounds().withTrimmedLeft(28).withWidth(50).withHeight(20));
        };
        const float voice1 = contrastIn(shot, titleArea(page.voice1Section), scale);
        const float voice2 = contrastIn(shot, titleArea(page.voice2Section), scale);
        report(failed, voice2 < voice1 * 0.6f,
               "Voice 2's title is dimmed: contrast " + juce::String(voice2, 2) + " against " + juce::String(voice1, 2));
    }

    if (scene == "synth-preset-menu")
        failed = !checkPresetMenu(shot, painted, editor, page.synthPresetSelector, {"User", "Global"},
                                  "+ Create Synth Preset", scale)
                 || failed;
    return failed ? 1 : 0;
}
