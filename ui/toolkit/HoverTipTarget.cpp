/*
 * Decides when a control's tip appears, where it goes and when it leaves. Mouse events start a
 * polling timer, and its ticks show the tip once the delay has passed or end the hover when the
 * pointer is gone. A press or wheel turn suppresses the tip for the rest of that hover. The popup
 * is a child of the control's top-level component, and the shared activeTip keeps at most one tip
 * on screen.
 */
#include "ui/toolkit/HoverTipTarget.h"

#include "ui/toolkit/HoverTipTargetImpl.h"

#include <algorithm>

namespace zavrin::ui
{

// Does not own the Impl. hide() clears it and the destructor calls hide(), so it cannot outlive
// the object it points to.
HoverTipTarget::Impl* HoverTipTarget::Impl::activeTip = nullptr;

HoverTipTarget::Impl::Impl(HoverTipTarget& owner, juce::Component& control)
    : target(owner),
      component(&control),
      nowMs([] { return juce::Time::getMillisecondCounter(); }),
      isShowing([](const juce::Component& c) { return c.isShowing(); }),
      isPointerOver([](const juce::Component& c) { return c.isMouseOver(true); })
{
    // Listens to nested children as well, matching isMouseOver(true), so a pointer over a child
    // still counts as over the control.
    control.addMouseListener(this, true);
}

HoverTipTarget::Impl::~Impl()
{
    stopTimer();
    if (component != nullptr)
        component->removeMouseListener(this);
    hide();
}

void HoverTipTarget::Impl::startTracking()
{
    if (tracking)
        return;
    tracking = true;
    enteredAtMs = nowMs();
    startTimer(kTickMs);
}

void HoverTipTarget::Impl::pointerArrived()
{
    // Later moves change nothing: the delay runs from the pointer's arrival, not its last movement.
    startTracking();
}

void HoverTipTarget::Impl::pressedOrWheeled()
{
    // Tracking must run even if the press is the first event seen, because only a tick that finds
    // the pointer gone lifts the suppression.
    startTracking();
    suppressed = true;
    hide();
}

void HoverTipTarget::Impl::tick()
{
    // Leaving is noticed here by polling. Disabling the target or hiding the control ends the
    // hover in the same way, and the next mouse event starts a new delay.
    const bool stillHovered = component != nullptr && isShowing(*component) && isPointerOver(*component)
                              && target.enabled;
    if (!stillHovered)
    {
        tracking = false;
        suppressed = false;
        stopTimer();
        hide();
        return;
    }
    if (suppressed || tip != nullptr)
        return;
    // Entered at 4294967290 and now at 10, the difference is still 16 ms.
    const auto elapsed = static_cast<std::uint32_t>(nowMs() - enteredAtMs); // wraps with the counter
    // A negative delay counts as zero; cast directly it would become a huge wait.
    if (elapsed >= static_cast<std::uint32_t>(std::max(target.options.delayMs, 0)))
        show();
}

void HoverTipTarget::Impl::show()
{
    if (!target.enabled || target.markup.isEmpty() || component == nullptr)
        return;

    juce::Component* top = component.getComponent();
    while (top->getParentComponent() != nullptr)
        top = top->getParentComponent();

    if (activeTip != nullptr && activeTip != this)
    {
        Impl* other = activeTip;
        activeTip = nullptr;
        other->hide();
        // The displaced tip stays away until the pointer leaves its control; otherwise two nested
        // targets would take the screen from each other on every tick.
        if (other->tracking)
            other->suppressed = true;
    }
    hide();

    auto popup = std::make_unique<HoverTip>();
    popup->options = target.options;
    popup->markup = target.markup;
    popup->relayout();

    const juce::Rectangle<int> card = hoverTipCardSize(popup->width, popup->heightInLines, popup->options.size);

    // An empty rectangle, the default, stands for the whole control.
    juce::Rectangle<int> anchor = target.hoverTipAnchorBounds();
    if (anchor.getWidth() <= 0 || anchor.getHeight() <= 0)
        anchor = component->getLocalBounds();
    // The popup will be a child of `top`, so the anchor is needed in that component's coordinates.
    anchor = top->getLocalArea(component.getComponent(), anchor);

    HoverTipPlacementInput in;
    in.anchorX = anchor.getX();
    in.anchorY = anchor.getY();
    in.anchorWidth = anchor.getWidth();
    in.anchorHeight = anchor.getHeight();
    in.areaWidth = top->getWidth();
    in.areaHeight = top->getHeight();
    in.tipWidth = card.getWidth();
    in.tipHeight = card.getHeight();
    in.gap = target.options.gap.value_or(hoverTipSizeSpec(target.options.size).anchorGap);
    in.margin = kMargin;
    in.side = target.side;
    const HoverTipPlacement placement = computeHoverTipPlacement(in);

    constexpr int m = kHoverTipShadowMargin;
    // The placement is for the card alone. A card of 80 by 20 at (100, 50) gives a popup of 104 by
    // 44 at (88, 38).
    popup->setBounds(placement.position.x - m, placement.position.y - m, std::max(0, card.getWidth() + 2 * m),
                     std::max(0, card.getHeight() + 2 * m));
    popup->setVisible(true);
    top->addChildComponent(popup.get());
    // False leaves the keyboard focus where it is.
    popup->toFront(false);
    tip = std::move(popup);
    activeTip = this;
}

// May be called with no tip up. The timer and tracking go on, so a tip hidden mid-hover returns on
// a later tick unless it is suppressed or disabled.
void HoverTipTarget::Impl::hide()
{
    if (activeTip == this)
        activeTip = nullptr;
    if (tip == nullptr)
        return;
    if (auto* parent = tip->getParentComponent())
        parent->removeChildComponent(tip.get());
    tip.reset();
}

void HoverTipTarget::Impl::mouseEnter(const juce::MouseEvent&)
{
    pointerArrived();
}

void HoverTipTarget::Impl::mouseMove(const juce::MouseEvent&)
{
    pointerArrived();
}

void HoverTipTarget::Impl::mouseDown(const juce::MouseEvent&)
{
    pressedOrWheeled();
}

void HoverTipTarget::Impl::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    pressedOrWheeled();
}

void HoverTipTarget::Impl::timerCallback()
{
    tick();
}

HoverTipTarget::HoverTipTarget() = default;

// Defined here, where Impl is a complete type and can be deleted.
HoverTipTarget::~HoverTipTarget() = default;

juce::Rectangle<int> HoverTipTarget::hoverTipAnchorBounds() const
{
    return {};
}

void HoverTipTarget::setHoverTipEnabled(bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
    if (shouldBeEnabled)
    {
        // The Impl is made on the first enabling and then kept. The cast looks across to the
        // Component side of the finished object, so a target that is no Component gets no tip.
        if (impl == nullptr)
            if (auto* control = dynamic_cast<juce::Component*>(this))
                impl = std::make_unique<Impl>(*this, *control);
        return;
    }
    if (impl != nullptr)
        impl->hide();
}

} // namespace zavrin::ui
