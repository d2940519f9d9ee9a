#pragma once

#include "ui/toolkit/Button.h"
#include "ui/toolkit/HoverTipTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zavrin::ui
{

// Light Touch, Average or Heavy Touch: how strongly the played velocity shapes the sound, as three
// buttons each under a small drawing of its response curve. It knows nothing of the parameter it
// stands for; its owner copies the parameter in and writes the choice back.
class VelocitySensitivitySelector : public juce::Component, public HoverTipTarget
{
public:
    VelocitySensitivitySelector();

    // After a click, with the chosen index (also when it was chosen already).
    std::function<void(int)> onChange;

    // Selects a choice as a click on its button would, without calling onChange; anything outside
    // 0..2 selects Average.
    void setSelection(int index);
    int getSelection() const { return selection; }

    void resized() override;
    void paint(juce::Graphics& g) override;

    static constexpr int kChoiceCount = 3;
    // The exponent of each choice's curve: the response rises as velocity^e.
    static constexpr std::array<float, kChoiceCount> kExponents{0.5f, 1.0f, 2.0f};
    static constexpr int kCurvePoints = 21;
    // The curve of an exponent in a unit box with y downward: (x, 1 - x^e) for x = 0, 0.05, ..., 1.
    static std::array<juce::Point<float>, kCurvePoints> curvePoints(float exponent);

    std::array<Button, kChoiceCount> buttons{Button{"Light Touch", ButtonSize::Medium},
                                             Button{"Average", ButtonSize::Medium},
                                             Button{"Heavy Touch", ButtonSize::Medium}};
    std::array<juce::Rectangle<float>, kChoiceCount> curveBounds;

private:
    void select(int index, bool notify);

    int selection = 1;
};

} // namespace zavrin::ui
