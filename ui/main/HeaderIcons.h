#pragma once

#include <juce_graphics/juce_graphics.h>

// The icons of the main window's header. Each is a path in its own box; the button scales it into
// its icon box, so only proportions matter.

namespace zavrin::ui
{

// Eight teeth around (50, 50) of a 100 x 100 box with a round hole of diameter 32, filled even-odd.
juce::Path makeGearPath();

// The outline of "?" in the window's bold face at 100 px, filled non-zero.
juce::Path makeQuestionMarkPath();

// A shaft and an arrow head pointing right, stroked 10 units wide with round ends and joints.
juce::Path makeRightArrowPath();

} // namespace zavrin::ui
