/*
 * Shows a centred card over its whole parent, with a title, a message, an optional failure line,
 * fields and a row of answers. Painting, layout and the outside-click test all use cardBounds, so
 * they agree on where the card is. showOpened fits, shows and reports the dialog; Escape and
 * clicks beside the card leave through hideAndReport.
 */
#include "ui/dialogs/StandInDialog.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

namespace zavrin::ui
{

namespace
{
constexpr int kCardWidth = 460;
constexpr int kRowHeight = 30;
} // namespace

StandInDialog::StandInDialog(SurfaceId surfaceId) : surface(surfaceId)
{
    // Lets the dialog take the focus that showOpened asks for, which Escape depends on.
    setWantsKeyboardFocus(true);
}

juce::Rectangle<int> StandInDialog::cardBounds() const
{
    // A 400 by 600 dialog with a card height of 200 gets a card 400 wide, from y 200 to 400.
    return getLocalBounds().withSizeKeepingCentre(std::min(kCardWidth, getWidth()), std::min(cardHeight, getHeight()));
}

void StandInDialog::paint(juce::Graphics& g)
{
    g.fillAll(modal::kScrim);
    const auto card = cardBounds();
    g.setColour(modal::kCardFill);
    g.fillRoundedRectangle(card.toFloat(), theme().radiusCard);
    g.setColour(modal::kCardBorder);
    // The half-pixel inset keeps the one-pixel outline inside the card's edge.
    g.drawRoundedRectangle(card.toFloat().reduced(0.5f), theme().radiusCard, 1.0f);
    auto text = card.reduced(20, 16);
    g.setColour(modal::kTitleText);
    g.setFont(sansFontPt(13.0f, 600));
    g.drawText(title, text.removeFromTop(24), juce::Justification::centredLeft);
    g.setColour(modal::kDescriptionText);
    g.setFont(sansFontPt(11.0f, 400));
    g.drawFittedText(message, text.removeFromTop(48), juce::Justification::topLeft, 3);
    if (failureText.isNotEmpty())
    {
        g.setColour(theme().danger);
        g.drawText(failureText, card.reduced(20, 16).withTrimmedBottom(kRowHeight + 4).removeFromBottom(18),
                   juce::Justification::centredLeft);
    }
}

void StandInDialog::resized()
{
    auto area = cardBounds().reduced(20, 16);
    // Must match the title and message heights used in paint, or the fields would run into the
    // text.
    area.removeFromTop(24 + 48);
    auto row = area.removeFromBottom(kRowHeight);
    // Hidden fields take no space, so the visible ones close up.
    for (auto* field : fields)
        if (field->isVisible())
            field->setBounds(area.removeFromTop(kRowHeight).withTrimmedBottom(4));
    // Three answers in a 420-wide row get 130 each, four get 105. The empty case avoids dividing
    // by zero.
    const int width = answers.empty() ? 0 : std::min(130, row.getWidth() / static_cast<int>(answers.size()));
    // Filled from the right in reverse, which leaves the last answer rightmost.
    for (auto it = answers.rbegin(); it != answers.rend(); ++it)
        (*it)->setBounds(row.removeFromRight(width).reduced(3, 0));
}

void StandInDialog::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
}

void StandInDialog::mouseDown(const juce::MouseEvent& event)
{
    if (!cardBounds().contains(event.getPosition()))
        dismiss(ExitKind::Scrim);
}

bool StandInDialog::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    dismiss(ExitKind::Escape);
    return true;
}

void StandInDialog::showOpened(OpenReason reason)
{
    parentSizeChanged();
    // Setting unchanged bounds triggers no layout, so it is run explicitly to account for fields
    // shown or hidden since.
    resized();
    setVisible(true);
    toFront(true);
    reportSurfaceEntered(surface, reason);
}

void StandInDialog::hideAndReport(ExitKind kind)
{
    // Reported while still showing, as every dialog does, so that the exit is counted before an answer
    // that opens another dialog reports that one's opening.
    reportSurfaceExited(kind);
    setVisible(false);
}

void StandInDialog::dismiss(ExitKind kind) { hideAndReport(kind); }

} // namespace zavrin::ui
