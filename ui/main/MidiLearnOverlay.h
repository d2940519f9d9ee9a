#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/toolkit/AuditableTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The transparent layer over the whole main window while MIDI learn is on: a light dim with a card
// that says what to do, every click caught and turned into the learn target of the control beneath
// it (the nearest component that carries the "midiLearnTarget" property), and an amber outline round
// the control armed last. The footer's MIDI LEARN and PIANO MODE buttons stay clickable through it,
// so learn mode can be left from under the overlay.
class MidiLearnOverlay : public juce::Component, public zavrin::ui::AuditableTarget
{
public:
    // Gesture slots: learn mode switched on, a control armed, learn mode switched off.
    static constexpr zavrin::ui::GestureSlot kActivateSlot{0};
    static constexpr zavrin::ui::GestureSlot kTargetSelectSlot{1};
    static constexpr zavrin::ui::GestureSlot kCancelSlot{2};

    explicit MidiLearnOverlay(ZavrinAudioProcessor& processor);
    ~MidiLearnOverlay() override;

    void mouseDown(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    std::vector<zavrin::ui::GestureSlot> auditableSlots() const override;

    // Where the card with the title and the description sits for an overlay of this size.
    juce::Rectangle<int> cardBounds() const;
    // Where the outline of the armed control is stroked, in overlay coordinates; empty when nothing
    // living is armed.
    juce::Rectangle<float> armedOutlineBounds() const;

    ZavrinAudioProcessor& processor;
    // The component armed last; forgotten when it is deleted.
    juce::Component::SafePointer<juce::Component> armedControl;
    // The two components clicks go through to (the window sets the footer's two mode buttons).
    juce::Component* passThroughA = nullptr;
    juce::Component* passThroughB = nullptr;
    // The help surface this overlay is, and that it reports its opening and closing.
    zavrin::SurfaceId observedSurface = zavrin::SurfaceId::ModalMidiLearnOverlay;
    bool observed = true;

private:
    bool liesWithin(const juce::Component* passThrough, int x, int y) const;
    // The title's and the description's heights in pixels, rounded up, and the description's layout.
    int titleHeight() const;
    juce::TextLayout descriptionLayout(int& height) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiLearnOverlay)
};
