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
    if (keyHandler && keyHandler(key))
        return true;
    return juce::TextEditor::keyPressed(key);
}

TextInput::TextInput()
{
    editor.setMultiLine(false);
    editor.setReturnKeyStartsNewLine(false);
    editor.setSelectAllWhenFocused(true);
    editor.setJustification(juce::Justification::centredLeft);
    editor.setFont(fieldFont());
    editor.setBorder(juce::BorderSize<int>(0));
    editor.setIndents(0, 0);
    const Theme& t = theme();
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::textColourId, t.fieldText);
    editor.setColour(juce::TextEditor::highlightedTextColourId, t.fieldText);
    editor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    editor.onTextChange = [this] {
        if (onTextChange)
            onTextChange();
    };
    editor.onReturnKey = [this] {
        if (onReturnKey)
            onReturnKey();
    };
    editor.onEscapeKey = [this] {
        if (onEscapeKey)
            onEscapeKey();
    };
    editor.keyHandler = [this](const juce::KeyPress& key) { return onKeyPress ? onKeyPress(key) : false; };

    addAndMakeVisible(editor);
}

TextInput::~TextInput() = default;

void TextInput::enablementChanged()
{
    editor.setEnabled(isEnabled());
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

    g.setColour(opaqueWithScaledAlpha(borderColour.getAlpha() != 0 ? borderColour : kBorder, alpha));
    g.drawRoundedRectangle(0.5f, 0.5f, float(std::max(0, w - 1)), float(std::max(0, h - 1)), radius, 1.0f);

    const juce::Rectangle<float> iconArea = icon.getBounds();
    if (hasIcon && iconArea.getWidth() > 0.0f && iconArea.getHeight() > 0.0f)
    {
        const float boxWidth = float(std::max(0, std::min(w, h) - 16));
        const float boxHeight = float(std::max(0, h - 16));
        const float scale = std::min(boxWidth / iconArea.getWidth(), boxHeight / iconArea.getHeight());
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

juce::Rectangle<int> TextInput::editorBounds(int width, int height) const
{
    const int iconWidth = hasIcon ? height : 0;
    const int room = hasIcon ? std::max(0, width - height) : width;
    const int lead = caption.isNotEmpty() ? measureLabelWidth(caption) + 14 : 8;
    return {iconWidth + lead, 0, std::max(0, room - lead - 8), std::max(0, height)};
}

void TextInput::resized()
{
    editor.setBounds(editorBounds(getWidth(), getHeight()));
}

std::vector<GestureSlot> TextInput::auditableSlots() const
{
    return {GestureSlot::Main};
}

std::vector<juce::Component*> TextInput::internalChildren() const
{
    return {const_cast<Editor*>(&editor)};
}

} // namespace zavrin::ui
