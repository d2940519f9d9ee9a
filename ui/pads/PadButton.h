#pragma once

#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/HoverTipTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One pad of a grid: its label, the states it paints (lit, queued, waiting, selected, an empty slot,
// hovered) with the theme's glow, an inline editor for renaming, and hooks through which its grid
// decides what every mouse gesture does. It reports the finished gestures of its three slots: 0 the
// press (reported by the grid), 1 a rename or double-click action (reported here), 2 a drag reorder
// (reported by the grid).
class PadButton : public juce::Component, public zavrin::ui::AuditableTarget, public zavrin::ui::HoverTipTarget
{
public:
    PadButton();
    ~PadButton() override;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    std::vector<zavrin::ui::GestureSlot> auditableSlots() const override;
    std::vector<juce::Component*> internalChildren() const override;

    // Each stores its value and repaints only on a change, except setGlowLevel, which the window's
    // poll calls on every tick of a breathing glow and always repaints.
    void setLabel(const juce::String& text);
    void setLit(bool on);
    void setQueued(bool on);
    void setWaiting(bool on);
    void setSelected(bool on);
    void setEmptySlot(bool on);
    void setGlowLevel(float level);
    void setHighlightColour(juce::Colour colour);

    // Opens the inline editor over the pad with the text, all of it selected and focused.
    void beginLabelEdit(const juce::String& text);
    // Closes the editor and takes its text as the label; the rename is offered to onRename and
    // reported as slot 1 with the origin (Return: keyboard; focus lost: mouse).
    void commitLabelEdit(zavrin::ui::InputOrigin origin);
    // Closes the editor and keeps the label; nothing is reported.
    void cancelLabelEdit();

    // ---- Hooks the grid sets once; an empty hook is skipped ---------------------------------------
    std::function<void(const juce::MouseEvent&)> onPress;
    std::function<void()> onRelease; // after onMouseUp
    std::function<bool()> onDoubleClick; // true when the grid acted on it
    std::function<void(const juce::MouseEvent&)> onDrag;
    std::function<void(const juce::MouseEvent&)> onMouseUp;
    std::function<bool(const juce::String&)> onRename; // true when the rename was accepted

    // ---- State ------------------------------------------------------------------------------------
    juce::String label;
    juce::String tipText; // the label last handed to the hover tip
    bool lit = false;     // the sounding pad: full glow, dark label
    bool queued = false;  // pressed, its start still waiting: glow at glowLevel
    bool waiting = false; // the lit pad breathing while nothing steps: glow at glowLevel, grey label
    bool selected = false;
    bool emptySlot = false; // an empty pad in edit mode: a dashed outline instead of body and label
    bool editingLabel = false;
    bool hovered = false;
    float glowLevel = 1.0f;
    std::optional<juce::Colour> highlightColour; // the theme's amber when unset
    bool haloShown = false;                      // the last paint drew a glow
    // Exists only while the label is edited (see beginLabelEdit).
    std::unique_ptr<juce::TextEditor> labelEditor;
    juce::String editStartText;

private:
    void closeLabelEditor();
    void paintEmptySlot(juce::Graphics& g, float w, float h);
    void paintInnerRim(juce::Graphics& g, float w, float h) const;
    void paintLabel(juce::Graphics& g, int w, int h);
    void paintSelectedOutline(juce::Graphics& g, float w, float h) const;
};
