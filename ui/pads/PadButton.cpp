/*
 * Draws a single pad from flags set by its grid, passes mouse gestures on to the grid's hooks and
 * runs the inline rename. The setters store a value and ask for a repaint; paint then reads the
 * flags together, so their order of precedence lives there. Painting also has effects of its own:
 * it switches the hover tip and remembers whether a glow was drawn. A rename starts in
 * beginLabelEdit and ends in commitLabelEdit or cancelLabelEdit, with editingLabel making
 * whichever comes first the one that counts. The editor is destroyed by a later message, after its
 * own callbacks have returned.
 */
#include "ui/pads/PadButton.h"

#include "ui/pads/DashedRoundedOutline.h"
#include "ui/pads/rules/PadLabelWrap.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr juce::uint8 kFaintAlpha = 0x4C; // the empty look's dashes and plus sign
constexpr float kLabelPt = 12.0f;
// Shared by the label and the editor, so a rename opens over the same box the label is wrapped in.
constexpr int kLabelInset = 8;

// The width of a UTF-8 text as its glyphs are laid out in the font.
float glyphWidth(const juce::Font& font, std::string_view text)
{
    juce::GlyphArrangement glyphs;
    // A string_view need not end in a null, so its size is passed along with its data.
    glyphs.addLineOfText(font, juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), 0.0f, 0.0f);
    // The -1 takes the glyphs through to the end of the line, and true counts white space, so a
    // trailing space still adds to the width.
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

} // namespace

PadButton::PadButton()
{
    // The glow's halo reaches past the pad.
    setPaintingIsUnclipped(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

PadButton::~PadButton() = default;

void PadButton::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PadButton::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PadButton::mouseDown(const juce::MouseEvent& event)
{
    if (onPress)
        onPress(event);
}

void PadButton::mouseDrag(const juce::MouseEvent& event)
{
    if (onDrag)
        onDrag(event);
}

// The order matters to the grid: it hands the drop position to the drag controller in onMouseUp
// and ends the press in onRelease, so the drop has to be known first.
void PadButton::mouseUp(const juce::MouseEvent& event)
{
    if (onMouseUp)
        onMouseUp(event);
    if (onRelease)
        onRelease();
}

// The tests run left to right, so onDoubleClick is called even when onRename is set; the last test
// then leaves the reporting to commitLabelEdit.
void PadButton::mouseDoubleClick(const juce::MouseEvent&)
{
    // With a rename hook the gesture is reported once the rename is accepted.
    if (onDoubleClick && onDoubleClick() && !onRename)
        completeGesture(zavrin::ui::GestureSlot{1}, zavrin::ui::InputOrigin::Mouse);
}

std::vector<zavrin::ui::GestureSlot> PadButton::auditableSlots() const
{
    return {zavrin::ui::GestureSlot{0}, zavrin::ui::GestureSlot{1}, zavrin::ui::GestureSlot{2}};
}

// The editor stays in this list for a moment after a rename ends, until the posted message
// destroys it, so the pointer must not be kept across messages.
std::vector<juce::Component*> PadButton::internalChildren() const
{
    if (labelEditor == nullptr)
        return {};
    return {labelEditor.get()};
}

namespace
{
// Comparing first means that relabelling the whole grid redraws just the pads whose value differs.
template <typename T>
void store(juce::Component& pad, T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    pad.repaint();
}
} // namespace

void PadButton::setLabel(const juce::String& text) { store(*this, label, text); }
void PadButton::setLit(bool on) { store(*this, lit, on); }
void PadButton::setQueued(bool on) { store(*this, queued, on); }
void PadButton::setWaiting(bool on) { store(*this, waiting, on); }
void PadButton::setSelected(bool on) { store(*this, selected, on); }
void PadButton::setEmptySlot(bool on) { store(*this, emptySlot, on); }

void PadButton::setGlowLevel(float level)
{
    // Stored whatever the flags say, but paint reads it just while the pad is queued or waiting.
    glowLevel = level;
    repaint();
}

void PadButton::setHighlightColour(juce::Colour colour)
{
    // Wrapped in an optional to match the field's type. An unset field equals no colour, so the
    // first call stores even the theme's amber.
    store(*this, highlightColour, std::optional<juce::Colour>(colour));
}

// JUCE's text editor listens to every mouse event of the desktop, and while any such listener lives
// the desktop polls the pointer ten times a second; the grids hold 32 pads. So the editor is made
// when a rename begins and destroyed after it ends.
void PadButton::beginLabelEdit(const juce::String& text)
{
    // The editor of a rename that has just ended may still await its destruction; it is then
    // reused, handlers and all.
    if (labelEditor == nullptr)
    {
        const auto& t = zavrin::ui::theme();
        labelEditor = std::make_unique<juce::TextEditor>();
        auto& editor = *labelEditor;
        editor.setMultiLine(true, true);
        // The text wraps over several lines as the label does, while Return is kept free to commit
        // the rename.
        editor.setReturnKeyStartsNewLine(false);
        editor.setJustification(juce::Justification::centred);
        editor.setFont(zavrin::ui::sansFontPt(kLabelPt, 500));
        editor.setColour(juce::TextEditor::textColourId, t.padText);
        editor.setColour(juce::TextEditor::backgroundColourId, t.padFill);
        editor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        editor.onReturnKey = [this] { commitLabelEdit(zavrin::ui::InputOrigin::Keyboard); };
        editor.onEscapeKey = [this] { cancelLabelEdit(); };
        // Hiding the editor can itself take the focus away and lead back here; commitLabelEdit
        // finds editingLabel already false and does nothing.
        editor.onFocusLost = [this] { commitLabelEdit(zavrin::ui::InputOrigin::Mouse); };
        addChildComponent(editor);
    }
    auto& editor = *labelEditor;
    // Set before the focus moves, and read by the message closeLabelEditor posted earlier: true,
    // it keeps that message from destroying the reused editor.
    editingLabel = true;
    editStartText = text;
    // Clamped at zero for a pad narrower than its two insets: 10 px wide would give 10 - 16 = -6.
    editor.setBounds(kLabelInset, kLabelInset, std::max(getWidth() - 2 * kLabelInset, 0),
                     std::max(getHeight() - 2 * kLabelInset, 0));
    editor.setText(text, juce::dontSendNotification);
    editor.setVisible(true);
    editor.toFront(true);
    editor.selectAll();
    // Comes after setVisible, because JUCE gives keyboard focus just to a component that is
    // showing.
    editor.grabKeyboardFocus();
    repaint();
}

// Callers clear editingLabel before calling; were it still set when the message arrives, the
// editor would be kept alive.
void PadButton::closeLabelEditor()
{
    if (labelEditor == nullptr)
        return;
    labelEditor->setVisible(false);
    // The editor may be running the very callback that closed it: it is destroyed on a later message,
    // unless a rename began again meanwhile.
    juce::MessageManager::callAsync([safeThis = juce::Component::SafePointer<PadButton>(this)] {
        // The pad may be gone by the time the message runs, hence the safe pointer instead of a
        // bare this.
        if (safeThis != nullptr && !safeThis->editingLabel)
            safeThis->labelEditor.reset();
    });
}

void PadButton::commitLabelEdit(zavrin::ui::InputOrigin origin)
{
    if (!editingLabel)
        return;
    editingLabel = false;
    // Read before the editor is closed. The pad shows the new text at once, without waiting for
    // the answer of onRename.
    const juce::String text = labelEditor != nullptr ? labelEditor->getText() : editStartText;
    closeLabelEditor();
    if (text != label)
    {
        label = text;
        repaint();
    }
    // The hook is offered the text even when it is unchanged. Without a hook, an edit that starts
    // and ends as "Intro" reports nothing.
    if (onRename)
    {
        if (onRename(text))
            completeGesture(zavrin::ui::GestureSlot{1}, origin);
    }
    else if (text != editStartText)
    {
        completeGesture(zavrin::ui::GestureSlot{1}, origin);
    }
}

// The label is untouched while the editor is open, so nothing has to be restored; the repaint
// brings back the text that paint left out.
void PadButton::cancelLabelEdit()
{
    if (!editingLabel)
        return;
    editingLabel = false;
    closeLabelEditor();
    repaint();
}

void PadButton::paint(juce::Graphics& g)
{
    const auto& t = zavrin::ui::theme();
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    if (emptySlot)
    {
        paintEmptySlot(g, w, h);
        return;
    }

    // Queued and waiting win over lit: a pad both lit and waiting with glowLevel 0.4 glows at 0.4,
    // a pad just lit at 1, and one with none of the flags at 0.
    float level = 0.0f;
    if (queued || waiting)
        level = glowLevel;
    else if (lit)
        level = 1.0f;

    g.setColour(hovered && !lit ? t.padFillAlt : t.padFill);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, t.radiusPanel);
    if (level > 0.0f)
        zavrin::ui::paintHighlightFill(g, {0.0f, 0.0f, w, h}, t.radiusPanel, highlightColour.value_or(t.accentAmber),
                                       level);
    else if (haloShown)
        zavrin::ui::repaintHighlightHalo(*this); // the halo left around the pad is cleared once
    // Updated after the test above, which needs the previous paint's value. The repaint requested
    // there finds it false, so the clearing happens once and does not repeat.
    haloShown = level > 0.0f;

    paintInnerRim(g, w, h);
    if (!editingLabel)
        paintLabel(g, getWidth(), getHeight());
    paintSelectedOutline(g, w, h);
}

void PadButton::paintEmptySlot(juce::Graphics& g, float w, float h)
{
    const auto& t = zavrin::ui::theme();
    // A tip left from a label that was cut short would otherwise still appear over the empty slot.
    setHoverTipEnabled(false);
    const juce::Colour faint = t.padText.withAlpha(kFaintAlpha);
    strokeDashedRoundedRectangle(g, {1.0f, 1.0f, w - 2.0f, h - 2.0f}, t.radiusPanel, 1.5f, faint);
    if (hovered)
    {
        // The plus sign's arms reach 7 px from the centre, half the ring's radius of 14.
        const float cx = w / 2.0f;
        const float cy = h / 2.0f;
        g.setColour(faint);
        g.drawEllipse(cx - 14.0f, cy - 14.0f, 28.0f, 28.0f, 1.5f);
        g.drawLine(cx - 7.0f, cy, cx + 7.0f, cy, 1.5f);
        g.drawLine(cx, cy - 7.0f, cx, cy + 7.0f, 1.5f);
    }
    paintSelectedOutline(g, w, h);
}

void PadButton::paintInnerRim(juce::Graphics& g, float w, float h) const
{
    // An empty pad has no body to clip to or fill.
    if (w <= 0.0f || h <= 0.0f)
        return;
    const auto& t = zavrin::ui::theme();
    const float radius = t.radiusPanel - 1.0f;
    struct Frame
    {
        float inset;
        float cornerRadius;
        // Kept as uint8 so that withAlpha reads it on the 0 to 255 scale; its float overload
        // expects 0 to 1.
        juce::uint8 alpha;
    };
    // A faint sheen just inside the edge, from the widest frame to the narrowest; where the frames
    // overlap near the edge their alphas add up.
    const Frame frames[] = {{8.0f, std::max(radius - 7.0f, 0.0f), 0},
                            {6.25f, std::max(radius - 5.25f, 0.0f), 1},
                            {4.5f, 0.5f, 1},
                            {2.75f, 2.25f, 2}};
    // Restores the clip on return, so the selected outline painted afterwards is not cut by the
    // body's shape.
    const juce::Graphics::ScopedSaveState saved(g);
    juce::Path body;
    body.addRoundedRectangle(0.0f, 0.0f, w, h, t.radiusPanel);
    g.reduceClipRegion(body);
    // A point 1 px from the edge lies in all four frames and gets 0 + 1 + 1 + 2 = 4 of 255; at 3
    // px the last frame no longer reaches it and 2 remain; at 5 px it is 1.
    for (const Frame& f : frames)
    {
        juce::Path frame;
        frame.addRectangle(0.0f, 0.0f, w, h);
        frame.addRoundedRectangle(f.inset, f.inset, std::max(w - 2.0f * f.inset, 0.0f),
                                  std::max(h - 2.0f * f.inset, 0.0f), f.cornerRadius);
        // Even-odd filling leaves the inner rectangle open, which makes a ring; non-zero winding
        // could fill it as well.
        frame.setUsingNonZeroWinding(false);
        g.setColour(t.padSheen.withAlpha(f.alpha));
        g.fillPath(frame);
    }
}

void PadButton::paintLabel(juce::Graphics& g, int w, int h)
{
    const auto& t = zavrin::ui::theme();
    // The same font measures and draws, so the heavier weight of a lit or selected pad can break
    // lines elsewhere, or cut short a label that fits at 500.
    const juce::Font font = zavrin::ui::sansFontPt(kLabelPt, lit || selected ? 600 : 500);
    const int boxWidth = std::max(w - 2 * kLabelInset, 0);
    const int boxHeight = std::max(h - 2 * kLabelInset, 0);
    const zavrin::PadLabelWrap wrap = zavrin::wrapPadLabel(label.toStdString(), static_cast<float>(boxWidth),
                                                           [&font](std::string_view text) { return glyphWidth(font, text); });

    // A label cut short shows whole in the pad's tip; the tip is escaped, so "<b>" stays literal.
    if (wrap.truncated)
    {
        // A glowing pad repaints often; comparing with tipText keeps the tip from being rebuilt on
        // each of those paints.
        if (!isHoverTipEnabled() || tipText != label)
        {
            tipText = label;
            markup = juce::String::fromUTF8(zavrin::escapeHoverTipMarkup(label.toStdString()).c_str());
            options.size = zavrin::HoverTipSize::Compact;
            side = zavrin::HoverTipSide::Below;
            setHoverTipEnabled(true);
        }
    }
    else if (isHoverTipEnabled())
    {
        setHoverTipEnabled(false);
    }

    // A waiting pad keeps the ordinary text colour even when lit, since its glow may be too weak
    // behind dark text.
    g.setColour(lit && !waiting ? t.textOnAccent : t.padText);
    g.setFont(font);
    const int lineHeight = juce::roundToInt(font.getHeight());
    // Centres the block of lines: on a pad 68 px high the box is 52, so two lines of 15 px start
    // at (52 - 30) / 2 + 8 = 19. More lines than fit give a negative half and spread evenly past
    // both ends of the box.
    int top = (boxHeight - static_cast<int>(wrap.lines.size()) * lineHeight) / 2 + kLabelInset;
    for (const std::string& line : wrap.lines)
    {
        g.drawText(juce::String::fromUTF8(line.data(), static_cast<int>(line.size())), kLabelInset, top, boxWidth,
                   lineHeight, juce::Justification::centred, true);
        top += lineHeight;
    }
}

void PadButton::paintSelectedOutline(juce::Graphics& g, float w, float h) const
{
    if (!selected)
        return;
    g.setColour(zavrin::ui::theme().buttonTextOn);
    // The 2 px stroke is centred on a path 1 px in, so it covers the pad's outermost 2 px and does
    // not spill outside.
    g.drawRoundedRectangle(1.0f, 1.0f, std::max(w - 2.0f, 0.0f), std::max(h - 2.0f, 0.0f), zavrin::ui::theme().radiusPanel,
                           2.0f);
}
