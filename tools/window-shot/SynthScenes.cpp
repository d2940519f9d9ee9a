#include "SynthScenes.h"

#include "PresetMenuCheck.h"

#include "ui/main/PluginEditor.h"

#include <cstdio>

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

} // namespace

bool isSynthScene(const juce::String& scene)
{
    return scene == "synth-advanced" || scene == "synth-preset-menu";
}

bool stageSynthScene(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    if (!isSynthScene(scene))
        return false;
    ZavrinAudioProcessor& processor = editor.processor;
    if (processor.engine.simplifiedMode)
        return false;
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
}

int checkSynthScene(const juce::Image& shot, const juce::Image& painted, ZavrinAudioProcessorEditor& editor,
                    const juce::String& scene, float scale)
{
    bool failed = false;
    SynthSettingsPanel& page = editor.synthPanel;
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
