#pragma once

#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/HoverTipTarget.h"
#include "ui/toolkit/Theme.h"
#include "ui/toolkit/rules/ButtonRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The one push, toggle and icon button of the whole interface, painted entirely from the theme: an
// upper-case caption, optional icon, status dot and small labels on its four sides, a glowing
// highlight when on, and five sizes. Every click is reported as a finished gesture.

namespace zavrin::ui
{

// A corner radius of the theme, by name; values above Card stand for Control.
enum class ThemeRadius : std::int32_t
{
    Small = 0,
    Control = 1,
    Panel = 2,
    Card = 3,
};

class Button : public juce::Button, public AuditableTarget, public HoverTipTarget
{
public:
    enum class Side : std::int32_t
    {
        Top = 0,
        Bottom = 1,
        Left = 2,
        Right = 3,
    };

    struct SideLabelState
    {
        juce::String text;
        bool visible = false;
        bool vertical = false; // Top and Bottom only: the text turned to read upward
    };

    Button(const juce::String& name, ButtonSize buttonSize);
    ~Button() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void enablementChanged() override;
    // Return clicks; Space and every other key are left to others.
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    using juce::Button::clicked;
    void clicked(const juce::ModifierKeys& modifiers) override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    std::vector<GestureSlot> auditableSlots() const override;

    // The room a side label takes outside the body; 0 when it is hidden.
    int sideLabelMargin(Side side) const;

    // The preferred width and height, at the origin.
    juce::Rectangle<int> preferredBounds() const;

    // Where the body goes in the component's bounds, after the side labels took their room.
    juce::Rectangle<int> bodyBounds() const;

    std::function<bool()> clickFilter; // returning false keeps a click from analytics, not from onClick
    ButtonSize size;
    ButtonVisualState visualState = ButtonVisualState::Normal;
    bool invertToggle = false; // looks on while the toggle is off (bypass switches)
    RoundedCorners corners;
    std::optional<ThemeRadius> cornerRadius;
    std::optional<juce::Colour> highlightColour; // accentAmber when none
    float highlightAmount = 0.0f;
    bool destructive = false;
    bool emphasised = false;
    bool outlined = false;
    bool haloPainted = false; // whether the last paint drew a highlight
    juce::Path icon;
    bool hasIcon = false;
    bool iconOnly = false;
    ButtonLabelAlign labelAlign = ButtonLabelAlign::Centre;
    bool showDot = false;
    float dotLevel = 0.0f;
    std::array<SideLabelState, 4> sideLabels;
    InputOrigin lastInputOrigin = InputOrigin::Mouse;
};

// Icon shapes in a 100 by 100 box; owners put them into `icon` and the button scales them to fit.
juce::Path makeClosePath();

// The filled outline of stroked icon lines on the 100 x 100 icon grid: 10 units wide, rounded ends.
juce::Path strokedIconOutline(const juce::Path& strokes);
juce::Path makeSavePath();
juce::Path makeTrashPath();

} // namespace zavrin::ui
