/*
 * Lays out, paints and closes the card that the dialogs share. A derived dialog registers its
 * buttons with addAction and its text with addBody; resized then works from the buttons' widths to
 * the inner width, from that to the card's height, and places everything inside cardBounds. paint
 * and mouseDown read the same cardBounds, so a layout has to come before them. Each way of closing
 * ends in leave(), which reports, hides and then calls back.
 */
#include "ui/dialogs/DialogFrame.h"

#include "online/registries/AnalyticsRecorderSlots.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ItalicLabel.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <utility>

namespace zavrin::ui
{

namespace
{
// An alpha of 0x59 out of 255 is about 35 % opacity.
constexpr juce::uint8 kShadowAlpha = 0x59;
constexpr int kShadowRadius = 24;
constexpr int kShadowOffsetY = 6;
} // namespace

int dialogActionWidth(int preferredWidth)
{
    return std::max(kDialogMinimumActionWidth, preferredWidth);
}

int dialogActionsWidth(const std::vector<int>& actionWidths)
{
    // Without this return, size() - 1 would wrap round on the unsigned zero. Three buttons of 96
    // give 288 + 2 * 12 = 312.
    if (actionWidths.empty())
        return 0;
    int sum = 0;
    for (const int width : actionWidths)
        sum += width;
    return sum + kDialogActionGap * static_cast<int>(actionWidths.size() - 1);
}

juce::Rectangle<int> dialogCardBounds(int dialogWidth, int dialogHeight, int innerWidth, int cardHeight)
{
    // A negative inner width counts as 0, which leaves the two margins, 52. An inner width of 454
    // makes a card of 506; in a dialog 801 wide its x is 400 - 253 = 147, in one 300 wide it is
    // 150 - 253 = -103.
    const int cardWidth = std::max(0, innerWidth) + 2 * kDialogMargin;
    const int height = std::max(0, cardHeight);
    // C++ division truncates toward zero, as the dialog's half wants; the card's half is never negative.
    return {dialogWidth / 2 - cardWidth / 2, dialogHeight / 2 - height / 2, cardWidth, height};
}

// Returns one rectangle per width in the same order, even when the room runs out. For a card at x
// 147 with an inner width of 454 and two widths of 96, the inner area runs from 173 to 627, so the
// buttons start at 531 and 423.
std::vector<juce::Rectangle<int>> dialogActionBounds(juce::Rectangle<int> card, int innerWidth,
                                                     const std::vector<int>& actionWidths)
{
    std::vector<juce::Rectangle<int>> bounds;
    bounds.reserve(actionWidths.size());
    const int left = card.getX() + kDialogMargin;
    const int y = card.getBottom() - kDialogMargin - kDialogActionHeight;
    int right = left + std::max(0, innerWidth);
    for (const int wanted : actionWidths)
    {
        // Once the row is full, right lies left of the inner area. The inner max keeps clamp's
        // upper bound from falling below its lower one, and such a button gets width 0 at the left
        // edge.
        const int width = std::clamp(wanted, 0, std::max(0, right - left));
        bounds.emplace_back(std::max(left, right - width), y, width, kDialogActionHeight);
        right -= width + kDialogActionGap;
    }
    return bounds;
}

// Centres the button on the title's height, so a title 26 high puts it one pixel above the title's
// top. It covers the right end of the title label, which spans the whole inner width.
juce::Rectangle<int> dialogCloseBounds(juce::Rectangle<int> card, juce::Rectangle<int> title)
{
    return {card.getRight() - kDialogMargin - kDialogCloseSize, title.getY() + title.getHeight() / 2 - kDialogCloseSize / 2,
            kDialogCloseSize, kDialogCloseSize};
}

// ---- DialogBodyLabel --------------------------------------------------------------------------------

DialogBodyLabel::DialogBodyLabel()
{
    setFont(sansFontPt(13.0f, 500));
    setColour(textColourId, modal::kDescriptionText);
    setJustificationType(juce::Justification::topLeft);
    setMinimumHorizontalScale(1.0f);
    // Without a border the text has the label's full width, the same width heightFor measures
    // with.
    setBorderSize({});
}

void DialogBodyLabel::paint(juce::Graphics& g)
{
    // juce::Label fits its text into its height, squeezing or cutting it; a dialog's message must show
    // whole, so it is laid out word-wrapped, as wrappedLineCount measures it.
    const juce::Font font = getFont();
    g.setFont(font);
    g.setColour(findColour(textColourId).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
    // drawMultiLineText takes the first line's baseline, so the ascent brings that line's top to
    // the label's top edge.
    g.drawMultiLineText(getText(), 0, juce::roundToInt(font.getAscent()), getWidth(), juce::Justification::left);
}

int DialogBodyLabel::heightFor(int width, int minimum) const
{
    const juce::Font font = getFont();
    // Rounding comes after the multiplication, so fractions don't add up line by line: 3 lines of
    // 17.4 give 52, not 51.
    const int needed = juce::roundToInt(float(wrappedLineCount(font, getText(), width)) * font.getHeight());
    return std::max(minimum, needed);
}

// ---- DialogFrame ------------------------------------------------------------------------------------

DialogFrame::DialogFrame(std::optional<SurfaceId> surfaceId, ControlId dismissControl) : surface(surfaceId)
{
    titleLabel.setFont(sansFontPt(16.0f, 700));
    titleLabel.setColour(juce::Label::textColourId, modal::kTitleText);
    titleLabel.setMinimumHorizontalScale(1.0f);
    titleLabel.setBorderSize({}); // its text starts where the body's and the buttons' row do
    addAndMakeVisible(titleLabel);

    closeButton.icon = makeClosePath();
    closeButton.hasIcon = true;
    closeButton.iconOnly = true;
    closeButton.onClick = [this] { cancel(); };
    addAndMakeVisible(closeButton);

    // Escape reaches keyPressed through the keyboard focus, and the default focusTarget is the
    // dialog itself.
    setWantsKeyboardFocus(true);
    bindAnalytics(GestureSlot::Dismiss, analyticsBindingFor(dismissControl));
}

std::vector<GestureSlot> DialogFrame::auditableSlots() const
{
    return {GestureSlot::Dismiss};
}

int DialogFrame::innerWidthFor(int actionsWidth) const
{
    return std::max(minimumInnerWidth, actionsWidth);
}

int DialogFrame::cardHeightFor(int innerWidth) const
{
    // heightFor never returns less than bodyHeight, so the card can grow but not shrink. With a
    // cardHeight of 416 and a bodyHeight of 260, a text that needs 300 gives 456.
    return body == nullptr ? cardHeight : cardHeight + body->heightFor(innerWidth, bodyHeight) - bodyHeight;
}

void DialogFrame::layoutContent(juce::Rectangle<int> card, int innerWidth)
{
    if (body != nullptr)
        body->setBounds(card.getX() + kDialogMargin, card.getY() + bodyTop, innerWidth,
                        body->heightFor(innerWidth, bodyHeight));
}

juce::Component& DialogFrame::focusTarget()
{
    return *this;
}

// The order matters: the body's wrapping depends on the inner width, and the card's height on that
// wrapping. layoutContent comes last so that overrides can read the bounds of the title and
// buttons.
void DialogFrame::resized()
{
    std::vector<int> widths;
    widths.reserve(actions.size());
    for (const Button* action : actions)
        widths.push_back(dialogActionWidth(action->preferredBounds().getWidth()));
    const int inner = innerWidthFor(dialogActionsWidth(widths));
    cardBounds = dialogCardBounds(getWidth(), getHeight(), inner, cardHeightFor(inner));

    titleLabel.setBounds(cardBounds.getX() + kDialogMargin, cardBounds.getY() + kDialogMargin, inner, titleHeight);
    closeButton.setBounds(dialogCloseBounds(cardBounds, titleLabel.getBounds()));
    const auto placed = dialogActionBounds(cardBounds, inner, widths);
    for (std::size_t i = 0; i < actions.size(); ++i)
        actions[i]->setBounds(placed[i]);
    layoutContent(cardBounds, inner);
}

void DialogFrame::paint(juce::Graphics& g)
{
    g.fillAll(modal::kScrim);
    const juce::DropShadow shadow(theme().shadow.withAlpha(kShadowAlpha), kShadowRadius, {0, kShadowOffsetY});
    shadow.drawForRectangle(g, cardBounds);
    const float radius = theme().radiusCard;
    g.setColour(modal::kCardFill);
    g.fillRoundedRectangle(cardBounds.toFloat(), radius);
    // The half-pixel inset centres the one-pixel stroke on whole pixels inside the card's edge. A
    // card from 147 to 653 is stroked along 147.5 and 652.5.
    const juce::Rectangle<float> edge(float(cardBounds.getX()) + 0.5f, float(cardBounds.getY()) + 0.5f,
                                      float(std::max(cardBounds.getWidth() - 1, 0)),
                                      float(std::max(cardBounds.getHeight() - 1, 0)));
    g.setColour(modal::kCardBorder);
    g.drawRoundedRectangle(edge, radius, 1.0f);
}

void DialogFrame::mouseDown(const juce::MouseEvent& event)
{
    // Presses on the card's own children never arrive here; a press on its background does nothing.
    if (!cardBounds.contains(event.getPosition()))
        dismiss(ExitKind::Scrim, InputOrigin::Mouse);
}

bool DialogFrame::keyPressed(const juce::KeyPress& key)
{
    // Escape together with a modifier isn't handled; returning false lets the key travel on.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().isAnyModifierKeyDown())
        return false;
    dismiss(ExitKind::Escape, InputOrigin::Keyboard);
    return true;
}

void DialogFrame::openFrame()
{
    // New texts don't change the dialog's own size, so JUCE wouldn't lay it out again by itself.
    // The explicit call measures the body and the card for the texts just set.
    resized();
    setVisible(true);
    toFront(true);
    // Comes after setVisible, since a component that isn't showing can't take the keyboard focus.
    focusTarget().grabKeyboardFocus();
    if (surface)
        reportSurfaceEntered(*surface, OpenReason::UserAction);
}

void DialogFrame::leave(ExitKind kind, const std::function<void()>& callback)
{
    if (surface)
        reportSurfaceExited(kind);
    // Hiding comes before the callback: if the owner opens this same dialog again from there, a
    // later hide would close it at once. A dialog without a surface skips the report but does the
    // rest.
    setVisible(false);
    if (callback)
        callback();
}

// Serves the exits that have no button of their own, so the gesture is completed here on the
// dialog's own slot. The kind changes just the report; onCancel is called as for cancel().
void DialogFrame::dismiss(ExitKind kind, InputOrigin origin)
{
    completeGesture(GestureSlot::Dismiss, origin);
    leave(kind, onCancel);
}

void DialogFrame::cancel()
{
    leave(ExitKind::Close, onCancel);
}

// Keeps a plain pointer to the button, which therefore has to live as long as the dialog is laid
// out. The size set here overrides the one the button was built with.
void DialogFrame::addAction(Button& button, ControlId control, std::function<void()> onClick)
{
    button.size = ButtonSize::Large;
    button.bindAnalytics(GestureSlot::Main, analyticsBindingFor(control));
    button.onClick = std::move(onClick);
    addAndMakeVisible(button);
    actions.push_back(&button);
}

// The frame lays out one body: a second call replaces the first, whose label stays a child but is
// no longer placed. The height is a minimum and has to fit the cardHeight and bodyTop the dialog
// sets.
void DialogFrame::addBody(DialogBodyLabel& label, int height)
{
    body = &label;
    bodyHeight = height;
    addAndMakeVisible(label);
}

} // namespace zavrin::ui
