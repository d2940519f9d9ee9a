#pragma once

#include "ui/toolkit/AuditableTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zavrin::ui
{

// How buttons and checkboxes take keys: every key marks the keyboard as the last input; Return
// clicks an enabled control (its ancestors enabled too) and is consumed; Space and every other key
// are left to others, so a focused control never clicks by accident while the player types or plays.
bool clickOnReturn(juce::Button& button, const juce::KeyPress& key, InputOrigin& lastInputOrigin);

} // namespace zavrin::ui
