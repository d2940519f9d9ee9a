/*
 * Draws the field's frame, icon and caption itself and leaves typing to an inner text editor, made
 * once the field and all its ancestors are visible. ShownWatch listens along that chain and calls
 * followShown(), which makes the editor at once but drops it on a later message. Between editors
 * the text is held in keptText, so reading and setting it works either way. The editor's callbacks
 * look up the field's handlers at each call, so these may be set or changed after the editor is
 * made.
 */
#include "ui/toolkit/TextInput.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/LabelWidth.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>

namespace zavrin::ui
{
namespace
{

// The field's outline when the owner sets none.
const juce::Colour& kBorder = theme().fieldBorder;

constexpr float kDisabledAlpha = 0.45f;

juce::Font fieldFont()
{
    return sansFontPt(10.0f, 500);
}

} // namespace

TextInput::Editor::~Editor() = default;

bool TextInput::Editor::keyPressed(const juce::KeyPress& key)
{
    // A handler that returns true keeps the key from the editor.
    if (keyHandler && keyHandler(key))
        return true;
    return juce::TextEditor::keyPressed(key);
}

TextInput::TextInput() = default;

TextInput::Editor& TextInput::editor()
{
    if (editorHolder != nullptr)
        return *editorHolder;
    editorHolder = std::make_unique<Editor>();
    Editor& made = *editorHolder;
    made.setMultiLine(false);
    made.setReturnKeyStartsNewLine(false);
    made.setSelectAllWhenFocused(true);
    made.setJustification(juce::Justification::centredLeft);
    made.setFont(fieldFont());
    made.setBorder(juce::BorderSize<int>(0));
    made.setIndents(0, 0);
    const Theme& t = theme();
    made.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    made.setColour(juce::TextEditor::textColourId, t.fieldText);
    made.setColour(juce::TextEditor::highlightedTextColourId, t.fieldText);
    // Both outlines are transparent because paint() draws the frame around the whole field.
    made.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    made.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    if (emptyText.isNotEmpty())
        made.setTextToShowWhenEmpty(emptyText, emptyTextColour);
    // The false suppresses the change message, so restoring the text does not look like typing.
    made.setText(keptText, false);
    made.setEnabled(isEnabled());

    made.onTextChange = [this] {
        if (onTextChange)
            onTextChange();
    };
    made.onReturnKey = [this] {
        if (onReturnKey)
            onReturnKey();
    };
    made.onEscapeKey = [this] {
        if (onEscapeKey)
            onEscapeKey();
    };
    made.keyHandler = [this](const juce::KeyPress& key) { return onKeyPress ? onKeyPress(key) : false; };

    // resized() skips a missing editor, so a new one has to be given its bounds here.
    made.setBounds(editorBounds(getWidth(), getHeight()));
    addAndMakeVisible(made);
    return made;
}

juce::String TextInput::getText() const
{
    // keptText is not updated during typing, so the editor's text comes first while there is one.
    return editorHolder != nullptr ? editorHolder->getText() : keptText;
}

void TextInput::setText(const juce::String& text)
{
    keptText = text;
    if (editorHolder != nullptr)
        editorHolder->setText(text, false);
}

void TextInput::setTextToShowWhenEmpty(const juce::String& text, juce::Colour colour)
{
    emptyText = text;
    emptyTextColour = colour;
    if (editorHolder != nullptr)
        editorHolder->setTextToShowWhenEmpty(text, colour);
}

bool TextInput::shownInItsTree() const
{
    // A field on its own is not shown yet: its owner's constructor makes it visible before adding it
    // to a dialog that may well be hidden.
    if (getParentComponent() == nullptr)
        return false;
    // Only the visible flags count, not whether the topmost component is on the desktop.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}

void TextInput::followShown()
{
    if (shownInItsTree())
    {
        editor();
        return;
    }
    if (editorHolder == nullptr)
        return;
    // The field may have stopped showing inside one of the editor's own callbacks (Return closing
    // the dialog): the editor goes on a later message, unless the field shows again meanwhile.
    juce::MessageManager::callAsync([safeThis = juce::Component::SafePointer<TextInput>(this)] {
        // All is checked again because the message runs later: the field may be deleted, an
        // earlier message may have dropped the editor, or the field may be visible again.
        if (safeThis == nullptr || safeThis->editorHolder == nullptr || safeThis->shownInItsTree())
            return;
        // The text must be saved before the editor that holds it goes.
        safeThis->keptText = safeThis->editorHolder->getText();
        safeThis->editorHolder.reset();
    });
}

TextInput::ShownWatch::ShownWatch(TextInput& owner) : input(owner)
{
    listenToTheTree();
}

TextInput::ShownWatch::~ShownWatch()
{
    stopListening();
}

void TextInput::ShownWatch::listenToTheTree()
{
    // Dropping the old registrations first keeps former ancestors from being heard after a move.
    stopListening();
    for (juce::Component* c = &input; c != nullptr; c = c->getParentComponent())
    {
        c->addComponentListener(this);
        watched.emplace_back(c);
    }
}

void TextInput::ShownWatch::stopListening()
{
    for (auto& c : watched)
        if (c != nullptr)
            c->removeComponentListener(this);
    watched.clear();
}

void TextInput::ShownWatch::componentVisibilityChanged(juce::Component&)
{
    input.followShown();
}

void TextInput::ShownWatch::componentParentHierarchyChanged(juce::Component&)
{
    // A new parent anywhere in the chain changes which ancestors decide whether the field is
    // shown, so the whole chain is registered anew.
    listenToTheTree();
    input.followShown();
}

void TextInput::ShownWatch::componentBeingDeleted(juce::Component& component)
{
    component.removeComponentListener(this);
}

TextInput::~TextInput() = default;

void TextInput::enablementChanged()
{
    if (editorHolder != nullptr)
        editorHolder->setEnabled(isEnabled());
    repaint();
}

void TextInput::paint(juce::Graphics& g)
{
    const Theme& t = theme();
    const float alpha = isEnabled() ? 1.0f : kDisabledAlpha;
    const int w = getWidth();
    const int h = getHeight();
    const float radius = t.radiusControl;

    g.setColour(opaqueWithScaledAlpha(t.fieldFill, alpha));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), radius);

    // An alpha of 0 stands for a colour that was not set and selects the default outline.
    g.setColour(opaqueWithScaledAlpha(borderColour.getAlpha() != 0 ? borderColour : kBorder, alpha));
    g.drawRoundedRectangle(0.5f, 0.5f, float(std::max(0, w - 1)), float(std::max(0, h - 1)), radius, 1.0f);

    const juce::Rectangle<float> iconArea = icon.getBounds();
    if (hasIcon && iconArea.getWidth() > 0.0f && iconArea.getHeight() > 0.0f)
    {
        // The icon is fitted into a box inset by 8. In a field 200 by 40 the box is 24 by 24, so
        // an icon 12 by 24 keeps a scale of 1 and starts at x = 14. Subtracting the path's own
        // origin lets it be drawn anywhere in its coordinates.
        const float boxWidth = float(std::max(0, std::min(w, h) - 16));
        const float boxHeight = float(std::max(0, h - 16));
        const float scale = std::min(boxWidth / iconArea.getWidth(), boxHeight / iconArea.getHeight());
        // A field no more than 16 high leaves no box, and the icon is skipped.
        if (scale > 0.0f)
        {
            const float offsetX = (boxWidth - iconArea.getWidth() * scale) / 2.0f + 8.0f - iconArea.getX() * scale;
            const float offsetY = (boxHeight - iconArea.getHeight() * scale) / 2.0f + 8.0f - iconArea.getY() * scale;
            g.setColour(opaqueWithScaledAlpha(t.glyph, alpha));
            g.fillPath(icon, juce::AffineTransform::scale(scale).translated(offsetX, offsetY));
        }
    }

    if (caption.isNotEmpty())
    {
        g.setColour(opaqueWithScaledAlpha(t.fieldCaption, alpha));
        g.setFont(fieldFont());
        g.drawText(caption.toUpperCase(), hasIcon ? h + 8 : 8, 0, measureLabelWidth(caption), h,
                   juce::Justification::centredLeft, true);
    }
}

// For a field 200 by 40 with an icon and a caption measuring 50, the icon takes 40 and the lead is
// 64, so the editor starts at 104 and is 160 - 64 - 8 = 88 wide. Without either it starts at 8 and
// is 184 wide.
juce::Rectangle<int> TextInput::editorBounds(int width, int height) const
{
    const int iconWidth = hasIcon ? height : 0;
    const int room = hasIcon ? std::max(0, width - height) : width;
    const int lead = caption.isNotEmpty() ? measureLabelWidth(caption) + 14 : 8;
    return {iconWidth + lead, 0, std::max(0, room - lead - 8), std::max(0, height)};
}

void TextInput::resized()
{
    if (editorHolder != nullptr)
        editorHolder->setBounds(editorBounds(getWidth(), getHeight()));
}

std::vector<GestureSlot> TextInput::auditableSlots() const
{
    return {GestureSlot::Main};
}

std::vector<juce::Component*> TextInput::internalChildren() const
{
    // Asking for the children does not create an editor; the list is empty until there is one.
    if (editorHolder == nullptr)
        return {};
    return {editorHolder.get()};
}

} // namespace zavrin::ui
