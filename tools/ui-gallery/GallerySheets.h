#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The pages of the gallery: each is a component laid out at its own fixed size showing toolkit
// pieces in their states. A toolkit widget gets its page here when it is added.

namespace zavrin::gallery
{

struct Sheet
{
    juce::String name; // file name stem of its pictures
    std::function<std::unique_ptr<juce::Component>()> make;
};

std::vector<Sheet> gallerySheets();

// Small muted text naming a row or column of a sheet, and the sheet's title at its top left.
void caption(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
             juce::Justification justification = juce::Justification::centredLeft);
void sheetHeading(juce::Graphics& g, const juce::String& text);

// Hover tips of both sizes with every run style (HoverTipSheet.cpp).
std::unique_ptr<juce::Component> makeHoverTipSheet();
// The selector's four looks and its open dropdown lists (SelectorSheet.cpp).
std::unique_ptr<juce::Component> makeSelectorSheet();
// The main window's transport footer, inside a host and standalone (FooterSheet.cpp).
std::unique_ptr<juce::Component> makeFooterSheet();
// Buttons, checkboxes, text fields, headers, labels and toasts.
std::vector<Sheet> controlSheets();

// The main window's performance side panel in three states (SidePanelSheet.cpp).
std::unique_ptr<juce::Component> makeSidePanelSheet();
// Pads in their states and the card of a dragged pad (PadSheet.cpp).
std::unique_ptr<juce::Component> makePadSheet();
// The phrase editor's tabs illustration at the help page's width (PhraseEditorTabsSheet.cpp).
std::unique_ptr<juce::Component> makePhraseEditorTabsSheet();
// The crash course's tour, presets and keyboard drawings (OnboardingSheet.cpp).
std::unique_ptr<juce::Component> makeOnboardingSheet();
// The settings dialog's MIDI pieces, the audio-device panel and the mapping confirmation
// (MidiDialogsSheet.cpp).
std::unique_ptr<juce::Component> makeMidiDialogsSheet();

} // namespace zavrin::gallery
