/*
 * Resolves a click to a control and draws the learn mode's dim, card and outline. A click passes
 * hitTest first; mouseDown then looks under the overlay, climbs to a tagged component and parses
 * its id. Only a valid target updates the processor's learnTarget and armedControl, and the
 * repaint that follows reads armedControl for the outline. The card's position is computed from
 * measured text in both cardBounds and paint, so a change to its layout has to be made in both.
 */
#include "ui/main/MidiLearnOverlay.h"

#include "midi/MidiTarget.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ParamAttachments.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{

const char* const kTitle = "MIDI Learn Mode";
const char* const kDescription = "Select a Zavrin control and then adjust a control on your midi device to map it.";

constexpr int kCardWidth = 300;
// The card's width less its padding on both sides: 300 - 2 * 24.
constexpr int kTextWidth = 252;
constexpr int kCardPadding = 24;
constexpr int kTitleGap = 8;

} // namespace

MidiLearnOverlay::MidiLearnOverlay(ZavrinAudioProcessor& p) : processor(p)
{
    setName("MidiLearnOverlay");
    bindAnalytics(kActivateSlot, zavrin::ui::analyticsBindingFor(zavrin::ControlId::MidiLearnActivate));
    bindAnalytics(kTargetSelectSlot, zavrin::ui::analyticsBindingFor(zavrin::ControlId::MidiLearnTargetSelect));
    bindAnalytics(kCancelSlot, zavrin::ui::analyticsBindingFor(zavrin::ControlId::MidiLearnCancel));
}

MidiLearnOverlay::~MidiLearnOverlay() = default;

std::vector<zavrin::ui::GestureSlot> MidiLearnOverlay::auditableSlots() const
{
    return {kActivateSlot, kTargetSelectSlot, kCancelSlot};
}

// Converts the component's area to overlay coordinates on each call, so the two may have different
// parents and the area follows layout changes. Null covers nothing. The pointers are raw, so a
// component has to be unset here before it is deleted.
bool MidiLearnOverlay::liesWithin(const juce::Component* passThrough, int x, int y) const
{
    if (passThrough == nullptr)
        return false;
    const auto area = getLocalArea(passThrough, passThrough->getLocalBounds());
    return area.contains(x, y);
}

bool MidiLearnOverlay::hitTest(int x, int y)
{
    // Returning false makes JUCE offer the point to whatever lies behind the overlay.
    return !liesWithin(passThroughA, x, y) && !liesWithin(passThroughB, x, y);
}

void MidiLearnOverlay::mouseDown(const juce::MouseEvent& event)
{
    juce::Component* parent = getParentComponent();
    if (parent == nullptr)
        return;

    // What lies beneath: asked of the parent while the overlay is out of the way.
    const auto inParent = parent->getLocalPoint(this, event.getPosition());
    // A visible overlay would be found as the topmost component itself. It is shown again right
    // after the lookup, before the early returns below could leave it hidden.
    setVisible(false);
    juce::Component* beneath = parent->getComponentAt(inParent);
    setVisible(true);

    // The nearest control that says what it drives: a click on a knob's caption or a button's icon
    // arms the knob or the button.
    juce::Component* tagged = nullptr;
    for (juce::Component* c = beneath; c != nullptr && c != this; c = c->getParentComponent())
    {
        if (c->getProperties().contains(zavrin::ui::kMidiLearnTargetProperty))
        {
            tagged = c;
            break;
        }
    }
    if (tagged == nullptr)
        return;

    const juce::String id = tagged->getProperties()[zavrin::ui::kMidiLearnTargetProperty].toString();
    const zavrin::MidiTarget target = zavrin::MidiTarget::fromId(id.toStdString());
    // An id that names no target leaves the previous target and its outline in place, as does a
    // click on nothing tagged.
    if (target.type == zavrin::MidiTargetType::none)
        return;

    processor.learnTarget = target;
    armedControl = tagged;
    completeGesture(kTargetSelectSlot, zavrin::ui::InputOrigin::Mouse);
    repaint();
}

int MidiLearnOverlay::titleHeight() const
{
    return static_cast<int>(std::ceil(zavrin::ui::sansFontPt(16.0f, 700).getHeight()));
}

// Returns the layout and, through the reference, its height. The lines are broken for kTextWidth,
// so the text has to be drawn at that same width.
juce::TextLayout MidiLearnOverlay::descriptionLayout(int& height) const
{
    juce::AttributedString text;
    text.setJustification(juce::Justification::centred);
    text.append(kDescription, zavrin::ui::sansFontPt(13.0f, 500), zavrin::ui::theme().textSecondary);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(text, static_cast<float>(kTextWidth));
    height = static_cast<int>(std::ceil(layout.getHeight()));
    return layout;
}

juce::Rectangle<int> MidiLearnOverlay::cardBounds() const
{
    int descriptionHeight = 0;
    descriptionLayout(descriptionHeight);
    // With a title of 20 and a description of 34 the card is 20 + 34 + 48 + 8 = 110 high; in an
    // 800 by 600 overlay it sits at (250, 245).
    const int cardHeight = titleHeight() + descriptionHeight + 2 * kCardPadding + kTitleGap;
    return {getWidth() / 2 - kCardWidth / 2, getHeight() / 2 - cardHeight / 2, kCardWidth, cardHeight};
}

juce::Rectangle<float> MidiLearnOverlay::armedOutlineBounds() const
{
    juce::Component* armed = armedControl.getComponent();
    if (armed == nullptr)
        return {};
    const auto area = getLocalArea(armed, armed->getLocalBounds());
    // A 2 pixel stroke is centred on its path, so insetting by 1 puts the stroke's outer edge on
    // the control's edge: a 60 by 24 control at (100, 50) gives (101, 51, 58, 22). The clamps keep
    // controls smaller than 2 pixels from giving negative sizes.
    return juce::Rectangle<int>(area.getX() + 1, area.getY() + 1, std::max(0, area.getWidth() - 2),
                                std::max(0, area.getHeight() - 2))
        .toFloat();
}

void MidiLearnOverlay::paint(juce::Graphics& g)
{
    const auto& theme = zavrin::ui::theme();
    g.fillAll(theme.scrimLight);

    const int th = titleHeight();
    int dh = 0;
    const juce::TextLayout description = descriptionLayout(dh);
    const int cardHeight = th + dh + 2 * kCardPadding + kTitleGap;
    const int cardTop = getHeight() / 2 - cardHeight / 2;
    const juce::Rectangle<int> card{getWidth() / 2 - kCardWidth / 2, cardTop, kCardWidth, cardHeight};
    g.setColour(theme.scrim);
    g.fillRoundedRectangle(card.toFloat(), theme.radiusCard);

    const int textX = getWidth() / 2 - kTextWidth / 2;
    g.setColour(theme.textPrimary);
    g.setFont(zavrin::ui::sansFontPt(16.0f, 700));
    g.drawText(kTitle, juce::Rectangle<int>(textX, cardTop + kCardPadding, kTextWidth, th),
               juce::Justification::centred, true);
    description.draw(g, juce::Rectangle<int>(textX, cardTop + kCardPadding + th + kTitleGap, kTextWidth, dh).toFloat());

    const auto outline = armedOutlineBounds();
    // Asks the pointer, not the rectangle, because a control that has been deleted since it was
    // armed reads as null here.
    if (armedControl.getComponent() != nullptr)
    {
        g.setColour(theme.accentAmber);
        g.drawRoundedRectangle(outline, theme.radiusControl, 2.0f);
    }
}
