#include "ui/pads/ChordSearchModal.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <cstring>

ChordSearchModal::ChordSearchModal(ZavrinAudioProcessor& owner) : processor(owner)
{
    for (juce::Component* child : {static_cast<juce::Component*>(&searchField), static_cast<juce::Component*>(&labelField),
                                   static_cast<juce::Component*>(&noRootToggle), static_cast<juce::Component*>(&previewToggle),
                                   static_cast<juce::Component*>(&assignButton), static_cast<juce::Component*>(&closeButton)})
        addAndMakeVisible(*child);
    assignButton.onClick = [this]
    {
        if (onChordApplied && zavrin::isPadIndex(pad))
            onChordApplied(pad);
    };
    closeButton.onClick = [this] { close(); };
    setWantsKeyboardFocus(true);
}

void ChordSearchModal::resized()
{
    auto card = getLocalBounds().withSizeKeepingCentre(420, 220).reduced(16);
    card.removeFromTop(28);
    searchField.setBounds(card.removeFromTop(32));
    labelField.setBounds(card.removeFromTop(32).withTrimmedTop(4));
    auto toggles = card.removeFromTop(28);
    noRootToggle.setBounds(toggles.removeFromLeft(120));
    previewToggle.setBounds(toggles.removeFromLeft(120));
    auto buttons = card.removeFromBottom(32);
    closeButton.setBounds(buttons.removeFromRight(100));
    assignButton.setBounds(buttons.removeFromRight(100).translated(-8, 0));
}

void ChordSearchModal::paint(juce::Graphics& g)
{
    g.fillAll(zavrin::ui::modal::kScrim);
    const auto card = getLocalBounds().withSizeKeepingCentre(420, 220).toFloat();
    g.setColour(zavrin::ui::modal::kCardFill);
    g.fillRoundedRectangle(card, zavrin::ui::theme().radiusCard);
    g.setColour(zavrin::ui::modal::kCardBorder);
    g.drawRoundedRectangle(card, zavrin::ui::theme().radiusCard, 1.0f);
    g.setColour(zavrin::ui::modal::kTitleText);
    g.setFont(zavrin::ui::sansFontPt(12.0f, 600));
    juce::String title = "CHORD SEARCH: PAD " + juce::String(pad + 1);
    if (hasCapturedChord)
        title << " (" << juce::String(capturedChord.name.data(), strnlen(capturedChord.name.data(), capturedChord.name.size())) << ")";
    g.drawText(title, card.reduced(16).removeFromTop(24), juce::Justification::topLeft);
}

bool ChordSearchModal::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    return false;
}

void ChordSearchModal::close()
{
    setVisible(false);
    if (onClosed)
        onClosed();
}

void ChordSearchModal::presentCapturedChord(const zavrin::Chord& chord)
{
    calls.push_back("presentCapturedChord()");
    capturedChord = chord;
    hasCapturedChord = true;
    repaint();
}

void ChordSearchModal::refreshResults() { calls.push_back("refreshResults()"); }
void ChordSearchModal::refreshNoRootAvailability() { calls.push_back("refreshNoRootAvailability()"); }
void ChordSearchModal::refreshInversionControl() { calls.push_back("refreshInversionControl()"); }
void ChordSearchModal::syncPreview() { calls.push_back("syncPreview()"); }
void ChordSearchModal::setShape(int shape) { calls.push_back("setShape(" + juce::String(shape) + ")"); }
void ChordSearchModal::refreshPlayButton() { calls.push_back("refreshPlayButton()"); }
