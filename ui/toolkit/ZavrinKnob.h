#pragma once

#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/HoverTipTarget.h"
#include "ui/toolkit/KnobSize.h"
#include "ui/toolkit/rules/KnobValueRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace zavrin::ui
{

// The rotary control behind every sound and performance parameter: a normalised value 0..1 changed
// by vertical dragging and drawn as a 270-degree arc around a shaded cap with a pointer. Options make
// it bipolar (centre at 12 o'clock), stepped (dots for discrete positions), sticky at detents, or
// one-sided around an anchor; it can also show a modulated value beside the set one. It knows
// nothing of parameters: owners write the members below and listen to the three callbacks. Each
// finished press is reported as gesture slot 0.
class ZavrinKnob : public juce::Component, public AuditableTarget, public HoverTipTarget
{
public:
    ZavrinKnob();
    ~ZavrinKnob() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;

    std::vector<GestureSlot> auditableSlots() const override;

    // Called with values in 0..1 only, whatever the owner wrote into the members.
    std::function<void(float)> onValueChange; // after each change made by the user
    std::function<void(float)> onDragStart;   // a press or double-click begins a gesture
    std::function<void(float)> onDragEnd;     // the gesture ended, with the final value

    float value = 0.5f;
    float defaultValue = 0.5f;             // what a double-click restores
    float modulatedValue = -1.0f;          // shown beside the value; below 0 (or NaN) when unmodulated
    float modulationRepaintStep = 0.003f;  // smallest change of the modulated value worth a repaint
    float lastPaintedModulation = 0.0f;
    bool hasLastPaintedModulation = false;
    KnobSize size = KnobSize::Large;       // set by the owning KnobWithLabel; painting uses the bounds
    bool bipolar = false;
    bool snapToValues = false;
    float anchor = -1.0f;                  // below 0: not one-sided
    bool anchorAllowsAbove = false;        // the continuous side is at or above the anchor
    std::optional<juce::Colour> accentColour;
    std::vector<float> snapValues;         // every step of a stepped knob, or the stops beyond the anchor
    std::vector<float> detents;            // ascending sticky values
    bool showDetentDots = false;
    float detentDeadZone = 0.02f;          // half-width of a detent's band, in drag-position units
    bool fineDragEnabled = false;          // Shift drags at a tenth of the rate
    bool fineDragActive = false;
    float dragStartY = 0.0f;               // pointer y where the drag started or last restarted
    float dragStartValue = 0.0f;           // the value at that moment

private:
    KnobDragRules dragRules() const;
    void paintTrack(juce::Graphics& g, const KnobGeometry& geometry, float startValue, float endValue) const;
    void paintValueArc(juce::Graphics& g, const KnobGeometry& geometry, float a, float b, float gap) const;
    void paintDetentDot(juce::Graphics& g, const KnobGeometry& geometry, float dotValue, bool lit) const;
    void paintCapAndPointer(juce::Graphics& g, const KnobGeometry& geometry) const;
    static void paintInsetShadow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float size);
    juce::Colour arcColour() const;
};

// The writer of a knob's modulation display (the window's timer) goes through this: an unmodulated
// parameter (or a NaN value) clears the display once; a modulated one stores the value clamped to
// 0..1 and repaints only when nothing was painted yet or it moved by at least the repaint step.
// Returns whether the knob was asked to repaint.
bool updateKnobModulationDisplay(ZavrinKnob& knob, bool modulated, float modulatedValue);

// Attaching or detaching a parameter clears the modulation display.
void resetKnobModulationDisplay(ZavrinKnob& knob);

} // namespace zavrin::ui
