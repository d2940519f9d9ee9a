#pragma once

#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/HoverTipTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The themed single-line text field of the dialogs: a white field with an optional glyph at the left
// and an optional upper-case caption, and an inner editor that does the typing. The owner sees every
// key before the editor does.
//
// JUCE's text editor listens to every mouse event of the desktop, and while any such listener lives
// the desktop polls the pointer ten times a second; the main window keeps its dialogs hidden until
// they open. So the inner editor exists only while the field shows (it and every parent visible) or
// since someone asked for it, and is destroyed once the field stops showing; its text stays for the
// next one.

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

    // The inner editor, made if there is none.
    Editor& editor();
    // The inner editor if there is one.
    Editor* existingEditor() const { return editorHolder.get(); }
    // The field's text, whether an editor holds it now or not; setting it sends no change message
    // and makes no editor.
    juce::String getText() const;
    void setText(const juce::String& text);
    // The grey text the empty field shows, kept for every editor the field makes.
    void setTextToShowWhenEmpty(const juce::String& text, juce::Colour colour);

    std::function<bool(const juce::KeyPress&)> onKeyPress; // sees every key first; true consumes it
    std::function<void()> onTextChange;
    std::function<void()> onReturnKey;
    std::function<void()> onEscapeKey;
    juce::Colour borderColour{juce::Colours::transparentBlack}; // opacity 0 means the theme's outline
    juce::String caption;
    juce::Path icon;
    bool hasIcon = false;

private:
    // Listens to the field and every parent, for changes of their visibility and of the parents.
    class ShownWatch : private juce::ComponentListener
    {
    public:
        explicit ShownWatch(TextInput& owner);
        ~ShownWatch() override;

    private:
        void componentVisibilityChanged(juce::Component&) override;
        void componentParentHierarchyChanged(juce::Component&) override;
        void componentBeingDeleted(juce::Component& component) override;
        void listenToTheTree();
        void stopListening();

        TextInput& input;
        std::vector<juce::Component::SafePointer<juce::Component>> watched;
    };

    bool shownInItsTree() const;
    // Makes the editor when the field shows; lets it go (after its callbacks returned) when not.
    void followShown();

    std::unique_ptr<Editor> editorHolder;
    juce::String keptText;
    juce::String emptyText;
    juce::Colour emptyTextColour;
    ShownWatch shownWatch{*this};
};

} // namespace zavrin::ui
