#pragma once

#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/HoverTipTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The themed single-line text field of the dialogs: a white field with an optional glyph at the left
// and an optional upper-case caption, and an inner editor that does the typing. The owner sees every
// key before the editor does.

namespace zavrin::ui
{

class TextInput : public juce::Component, public AuditableTarget, public HoverTipTarget
{
public:
    class Editor : public juce::TextEditor
    {
    public:
        ~Editor() override;
        // A key the handler takes goes no further; the rest reach the platform text editor.
        bool keyPressed(const juce::KeyPress& key) override;

        std::function<bool(const juce::KeyPress&)> keyHandler;
    };

    TextInput();
    ~TextInput() override;

    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    std::vector<GestureSlot> auditableSlots() const override;
    std::vector<juce::Component*> internalChildren() const override;

    // Where the editor goes in a field of this size; resized() applies it.
    juce::Rectangle<int> editorBounds(int width, int height) const;

    std::function<bool(const juce::KeyPress&)> onKeyPress; // sees every key first; true consumes it
    std::function<void()> onTextChange;
    std::function<void()> onReturnKey;
    std::function<void()> onEscapeKey;
    Editor editor;
    juce::Colour borderColour{juce::Colours::transparentBlack}; // opacity 0 means the theme's outline
    juce::String caption;
    juce::Path icon;
    bool hasIcon = false;
};

} // namespace zavrin::ui
