/*
 * Gives toggle buttons a themed checkbox look and reports their clicks as gestures. The input
 * handlers of AuditableToggleButton record where the input came from, and clicked passes that on
 * before the base class goes on. The look is separate: styleCheckbox sets the colours and attaches
 * one shared CheckboxLookAndFeel, which then paints the button.
 */
#include "ui/toolkit/Checkbox.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/KeyboardClick.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{
namespace
{
constexpr float kDisabledAlpha = 0.4f;
// The box takes the first 12 px, which leaves a gap of 8 before the caption.
constexpr int kCaptionX = 20;

juce::Font captionFont()
{
    return sansFontPt(10.0f, 600);
}
} // namespace

AuditableToggleButton::AuditableToggleButton(const juce::String& buttonText) : juce::ToggleButton(buttonText)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

AuditableToggleButton::~AuditableToggleButton()
{
    // Lets go of the shared look at once, whatever order owners and statics are torn down in.
    setLookAndFeel(nullptr);
}

void AuditableToggleButton::mouseDown(const juce::MouseEvent& event)
{
    // Has to precede the base call, which can already send the click.
    lastInputOrigin = InputOrigin::Mouse;
    juce::ToggleButton::mouseDown(event);
}

bool AuditableToggleButton::keyPressed(const juce::KeyPress& key)
{
    return clickOnReturn(*this, key, lastInputOrigin);
}

bool AuditableToggleButton::keyStateChanged(bool isKeyDown)
{
    if (isKeyDown)
        lastInputOrigin = InputOrigin::Keyboard;
    // Unhandled on purpose of the return value: the key goes on to the parent.
    return false;
}

void AuditableToggleButton::clicked(const juce::ModifierKeys& modifiers)
{
    completeGesture(GestureSlot::Main, lastInputOrigin);
    juce::ToggleButton::clicked(modifiers);
}

std::vector<GestureSlot> AuditableToggleButton::auditableSlots() const
{
    return {GestureSlot::Main};
}

namespace modal
{

void CheckboxLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool /*highlighted*/,
                                           bool /*down*/)
{
    const Theme& t = theme();
    const float alpha = button.isEnabled() ? 1.0f : kDisabledAlpha;
    const float height = static_cast<float>(button.getHeight());

    g.setColour(withScaledAlpha(t.fieldFill, alpha));
    // Centred on the height: in a button 20 px high the box spans 4 to 16 and the tick 7 to 13.
    g.fillRoundedRectangle(0.0f, height / 2.0f - 6.0f, 12.0f, 12.0f, t.radiusSmall);

    if (button.getToggleState())
    {
        g.setColour(withScaledAlpha(button.findColour(juce::ToggleButton::tickColourId), alpha));
        g.fillRoundedRectangle(3.0f, height / 2.0f - 3.0f, 6.0f, 6.0f, t.radiusSmall);
    }

    // A button narrower than 20 px leaves no caption width, so just the box is drawn.
    const int x = std::min(button.getWidth(), kCaptionX);
    const int captionWidth = button.getWidth() - x;
    if (captionWidth <= 0 || button.getButtonText().isEmpty())
        return;
    g.setColour(withScaledAlpha(button.findColour(juce::ToggleButton::textColourId), alpha));
    g.setFont(captionFont());
    g.drawText(button.getButtonText().toUpperCase(), x, 0, captionWidth, button.getHeight(),
               juce::Justification::centredLeft, true);
}

int CheckboxLookAndFeel::preferredWidth(const juce::String& caption)
{
    if (caption.isEmpty())
        return kCaptionX;
    // Measures the upper-case text, as that is what gets painted.
    return static_cast<int>(std::ceil(captionFont().getStringWidthFloat(caption.toUpperCase()))) + kCaptionX;
}

CheckboxLookAndFeel& checkboxLookAndFeel()
{
    // Buttons hold a pointer to this object without owning it, so it has to outlive them.
    static CheckboxLookAndFeel instance;
    return instance;
}

void styleCheckbox(juce::ToggleButton& toggle)
{
    // The two colours are copied here, so a changed theme reaches them after another call; the box
    // fill is read at each paint.
    toggle.setColour(juce::ToggleButton::textColourId, theme().textPrimary);
    toggle.setColour(juce::ToggleButton::tickColourId, theme().checkboxTick);
    toggle.setLookAndFeel(&checkboxLookAndFeel());
}

} // namespace modal

} // namespace zavrin::ui
