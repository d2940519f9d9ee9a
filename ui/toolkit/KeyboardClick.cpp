#include "ui/toolkit/KeyboardClick.h"

namespace zavrin::ui
{

bool clickOnReturn(juce::Button& button, const juce::KeyPress& key, InputOrigin& lastInputOrigin)
{
    lastInputOrigin = InputOrigin::Keyboard;
    if (button.isEnabled() && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        // Posted: the click runs from the message loop, as a mouse click's listeners would.
        button.triggerClick();
        return true;
    }
    return false;
}

} // namespace zavrin::ui
