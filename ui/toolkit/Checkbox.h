#pragma once

#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/HoverTipTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The checkbox of every dialog and panel: a toggle that reports each click as a gesture, and the
// one shared look that draws it as a small white box, a dark square when ticked and an upper-case
// caption beside it.

namespace zavrin::ui
{

class AuditableToggleButton : public juce::ToggleButton, public AuditableTarget, public HoverTipTarget
{
public:
    explicit AuditableToggleButton(const juce::String& buttonText);
    ~AuditableToggleButton() override;

    void mouseDown(const juce::MouseEvent& event) override;
    // Return clicks (and so toggles); Space and every other key are left to others.
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    using juce::ToggleButton::clicked;
    void clicked(const juce::ModifierKeys& modifiers) override;

    std::vector<GestureSlot> auditableSlots() const override;

    // Whether the last input came from the mouse or the keyboard; reported with the click.
    InputOrigin lastInputOrigin = InputOrigin::Mouse;
};

namespace modal
{

class CheckboxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Hovering and pressing change nothing in the drawing.
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;

    // The width a checkbox needs to show its whole caption: the box column of 20 px and the caption.
    static int preferredWidth(const juce::String& caption);
};

// The one shared look, made on first use and kept until the process exits, so it outlives every
// checkbox that uses it.
CheckboxLookAndFeel& checkboxLookAndFeel();

// Gives any toggle the checkbox look: caption and tick colours from the theme and the shared look.
void styleCheckbox(juce::ToggleButton& toggle);

} // namespace modal

} // namespace zavrin::ui
