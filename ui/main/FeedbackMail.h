#pragma once

#include <juce_core/juce_core.h>

// The mail the header's Send Feedback button opens: to the maker's feedback address (none when the
// build sets none), with a subject and a body naming the version, both escaped as URL query values.

namespace zavrin::ui
{

juce::String feedbackMailLink(const juce::String& recipient);

} // namespace zavrin::ui
