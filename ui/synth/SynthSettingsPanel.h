#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "documents/PresetOwner.h"
#include "ui/synth/SimplifiedSynthBody.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ModDisplayRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

// The synth page in its simplified and advanced forms. Until its controls exist it shows a labelled
// card with the preset buttons, loads synth presets through the window's gate, and records the rest.
class SynthSettingsPanel : public juce::Component
{
public:
    SynthSettingsPanel(ZavrinAudioProcessor& processor, zavrin::ui::ModDisplayRegistry* registry);

    void paint(juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onSavePreset;
    std::function<void()> onSavePresetAs;
    std::function<void()> onDeletePreset;
    // The load to run, which the window may hold back behind the unsaved-changes dialog.
    std::function<void(std::function<void()>)> onPresetSelected;
    // After the panel loaded a synth preset or created a blank one; not after a failed load.
    std::function<void()> onAfterSwitch;

    void setSimplifiedMode(bool simplified);
    void refreshSynthPresetSelector(bool force);

    // ---- Answers of its preset selector ------------------------------------------------------------
    // Hands the window the load of that preset (or runs it when the window set no gate).
    void choosePreset(zavrin::PresetOwner owner, const std::string& id);
    void chooseBlankPreset();

    ZavrinAudioProcessor& processor;
    zavrin::ui::ModDisplayRegistry* const registry;
    bool simplifiedMode = false;
    zavrin::ui::SimplifiedSynthBody simplifiedBody;
    zavrin::ui::Button saveButton{"SAVE", zavrin::ButtonSize::Small};
    zavrin::ui::Button saveAsButton{"SAVE AS", zavrin::ButtonSize::Small};
    zavrin::ui::Button deleteButton{"DELETE", zavrin::ButtonSize::Small};
    std::vector<juce::String> calls;

private:
    void runThroughGate(std::function<void()> load);
};
