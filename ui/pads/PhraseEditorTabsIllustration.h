#pragma once

#include "ui/pads/StepGridComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// A drawing that explains the phrase editor's three tabs for the phrase-bank help page: three panels,
// each a tab-like title, a four-voice, four-step miniature of the step grid in that tab's mode drawn
// from one fixed example, and a caption. It reads no live data.
class PhraseEditorTabsIllustration : public juce::Component
{
public:
    struct Panel
    {
        const char* title;
        const char* caption;
        StepGridComponent::Mode mode;
    };

    static const std::array<Panel, 3> kPanels;

    ~PhraseEditorTabsIllustration() override;

    void paint(juce::Graphics& g) override;

    // The height that shows every caption whole at the help page's 668 px; the width is not used.
    static int preferredHeightForWidth(int width);
};
