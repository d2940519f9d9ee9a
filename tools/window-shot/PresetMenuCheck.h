#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

class ZavrinAudioProcessorEditor;

namespace zavrin::ui
{
class Selector;
}

// A preset selector's open menu, as the X server shows it over the window: it is open, lists the
// section headers and the create row it should, and its card covers the window (the card is a child
// of the top-level window, so the editor painted offscreen does not hold it, and most of the card's
// pixels differ from that picture). Each check is printed on its own line; true when all hold.
bool checkPresetMenu(const juce::Image& shot, const juce::Image& painted, ZavrinAudioProcessorEditor& editor,
                     const zavrin::ui::Selector& selector, const std::vector<juce::String>& headers,
                     const juce::String& createRow, float scale);
