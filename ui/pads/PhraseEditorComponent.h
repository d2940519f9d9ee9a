#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/pads/StepGridComponent.h"
#include "ui/toolkit/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

// The phrase editor: its three tabs over the step grid, showing one phrase pad. Until phrases can be
// edited here the tabs only switch the grid's mode.
class PhraseEditorComponent : public juce::Component
{
public:
    explicit PhraseEditorComponent(ZavrinAudioProcessor& processor);

    void resized() override;
    void paint(juce::Graphics& g) override;

    // Called whenever one of its tabs or toggles is used.
    std::function<void()> onControlUsed;

    // Chooses the phrase shown.
    void setEditedPhrase(int pad);

    ZavrinAudioProcessor& processor;
    int editedPad = 0;
    int gridChoice = 0; // 0 to 8
    zavrin::ui::Button phraseTab{"PHRASE EDITOR", zavrin::ButtonSize::Small};
    zavrin::ui::Button velocityTab{"VELOCITY EDITOR", zavrin::ButtonSize::Small};
    zavrin::ui::Button strumTab{"STRUM EDITOR", zavrin::ButtonSize::Small};
    StepGridComponent stepGrid;
    bool liveShown = false;
    bool liveCacheValid = false;
    std::uint64_t liveCacheRevision = 0;
    int liveCacheEditedPad = -1;
    int liveCachePlayingPad = -1;

    std::vector<juce::String> calls;

private:
    void selectTab(int tab);
};
