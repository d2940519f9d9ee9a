#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "online/registries/ControlRegistry.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ParamAttachments.h"
#include "ui/toolkit/Selector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace zavrin::ui
{

// The parameters and controls of one LFO.
struct LfoIds
{
    int index;
    const char* rateId;
    const char* dottedId;
    const char* shapeId;
    ControlId shapeControl;
    ControlId rateControl;
    ControlId dottedControl;
    const char* caption;
};

extern const LfoIds kLfo1Ids;
extern const LfoIds kLfo2Ids;

// The outline of an LFO shape's preview in a unit square whose y grows downwards: fixed outlines for
// the six basic shapes, the engine's own curve sampled at 97 points for the others (so the picture is
// what the LFO plays). Empty for a shape outside 0..31.
juce::Path lfoShapePreviewPath(int shape);

// The rate button lit for a rate parameter's plain value: its nearest whole choice, held to 0..10;
// a value that is not a number lights the first.
int litLfoRateButton(float rateValue);

// Where one LFO's controls go in a set of width `width`: the shape menu from `shapeX`, the rate
// buttons in a row at their own widths 4 px apart, DOTTED flush right but never closer than 12 px to
// the last rate button.
struct LfoControlSetLayout
{
    juce::Rectangle<int> shapeSelector;
    std::array<juce::Rectangle<int>, kLfoRateCount> rateButtons;
    juce::Rectangle<int> dottedButton;
};
LfoControlSetLayout layoutLfoControlSet(int width, int shapeX, const std::array<int, kLfoRateCount>& rateWidths,
                                        int buttonHeight, int dottedWidth);

// The LFO page: tabs "1" and "2" choose which LFO's controls show (both LFOs keep running); each
// set holds a shape menu with a picture of every shape, eleven rate buttons and DOTTED. The chosen tab
// lives in the processor, so a new window and a restored state open on it.
class LfoPanel : public juce::Component, private juce::Timer
{
public:
    // One LFO's controls, writing its parameters directly.
    class ControlSet : public juce::Component
    {
    public:
        ControlSet(ZavrinAudioProcessor& processor, const LfoIds& ids);
        ~ControlSet() override;

        void resized() override;

        // Lights the button of the current rate and DOTTED when it is on.
        void refresh();
        // A rate button's click: sets the rate as one complete host gesture.
        void chooseRate(int index);
        // DOTTED's click: flips the flag as one complete host gesture.
        void toggleDotted();
        void drawShapePreview(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& itemText) const;

        ZavrinAudioProcessor& processor;
        const LfoIds& ids;
        int shapeX = 0;
        Selector shapeSelector;
        std::unique_ptr<ChoiceIdParamAttachment> shapeAttachment;
        std::array<std::unique_ptr<Button>, kLfoRateCount> rateButtons;
        Button dottedButton{{}, ButtonSize::Small};

    private:
        juce::RangedAudioParameter* parameter(const char* id) const;
    };

    explicit LfoPanel(ZavrinAudioProcessor& processor);
    ~LfoPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // A tab was clicked (0 for LFO 1, 1 for LFO 2), also the one already shown.
    std::function<void(int)> onLfoTabChosen;

    // Shows that LFO, remembers it in the processor and tells the window.
    void chooseTab(int tab);

    ZavrinAudioProcessor& processor;
    std::array<std::unique_ptr<ControlSet>, 2> controlSets;
    std::array<std::unique_ptr<Button>, 2> tabButtons;
    int selectedLfo = 0;

    // Public so that tests can step the page without waiting for the clock.
    void timerCallback() override;
    // Hands the stepping to the window's poll, which calls timerCallback() on its own tick: the
    // message thread then wakes once a tick for the whole window instead of once more per page.
    void stopOwnClock() { stopTimer(); }

private:
    void showTab(int tab);
};

} // namespace zavrin::ui
