#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zavrin::ui
{

// The width in whole pixels that a control's caption takes: the text in upper case at 10 pt Medium,
// rounded up; 0 for no text. Selectors and text fields size their captions with it, so captions of
// both line up.
int measureLabelWidth(const juce::String& text);

} // namespace zavrin::ui
