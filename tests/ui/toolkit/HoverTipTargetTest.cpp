/*
 * Checks when a hover tip appears, where it is placed and when it goes. Most tests drive a
 * target's logic by hand: World replaces its clock, its visibility check and its pointer check,
 * then pointerArrived(), pressedOrWheeled() and tick() are called in a chosen order. The logic
 * learns of a departure only by polling in tick(), so the tests tick after each change. All
 * targets share the static activeTip, which allows one tip at a time and has to be null again once
 * its owner is gone. The last test uses a real window, pointer and message loop instead.
 */
#include "ui/toolkit/HoverTipTarget.h"

#include "ui/toolkit/HoverTip.h"
#include "ui/toolkit/HoverTipTargetImpl.h"

#include "support/MessageLoop.h"
#include "support/VirtualDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace zavrin::ui
{

// Reaches the private hover logic of a target, so the rules can be stepped with a made-up clock.
struct HoverTipTargetTestAccess
{
    // Gives null until the tip has been switched on for the first time, so enable the target
    // before using the result.
    static HoverTipTarget::Impl* impl(HoverTipTarget& target) { return target.impl.get(); }
};

namespace
{

constexpr const char* kTipText = "<title>Voice 1 Filter</title>Enable filtering of Voice 1 to shape its tone.";

// Bases are destroyed in reverse order, so with the component listed first the tip's logic goes
// while the component is still whole. MixinFirstControl covers the opposite order.
class Control : public juce::Component, public HoverTipTarget
{
public:
    juce::Rectangle<int> anchor; // empty: the whole control
    juce::Rectangle<int> hoverTipAnchorBounds() const override { return anchor; }
};

// The mixin listed before the component: the component is gone before the tip's logic is.
class MixinFirstControl : public HoverTipTarget, public juce::Component
{
};

// A made-up world for one or more targets: a clock, and which controls the pointer is over.
struct World
{
    // Starts well above zero, so a time that was never set cannot pass for a real arrival time.
    std::uint32_t now = 5000;
    juce::Array<const juce::Component*> under; // the controls the pointer is over

    // Switches the tip on and puts this world's clock and pointer in place of the real ones. The
    // hooks capture this object's address, so a World must stay where it is and is declared before
    // the controls that use it, to be destroyed after them.
    HoverTipTarget::Impl& attach(Control& control, const juce::String& markup = kTipText)
    {
        control.markup = markup;
        // Has to come before the lookup below, since switching on is what creates the logic.
        control.setHoverTipEnabled(true);
        HoverTipTarget::Impl* impl = HoverTipTargetTestAccess::impl(control);
        EXPECT_NE(impl, nullptr);
        impl->nowMs = [this] { return now; };
        // These controls sit in no desktop window, so JUCE's own isShowing() would be false for
        // them and no tip could be tested.
        impl->isShowing = [](const juce::Component&) { return true; };
        impl->isPointerOver = [this](const juce::Component& c) { return under.contains(&c); };
        return *impl;
    }

    // Stands for both an arrival and a further move. The control is listed at most once however
    // often this is called, so a single leave() is enough to take it out.
    void enter(Control& control)
    {
        // The pointer list is updated first, so the logic already finds the pointer over the
        // control when it is told of the arrival.
        under.addIfNotAlreadyThere(&control);
        HoverTipTargetTestAccess::impl(control)->pointerArrived();
    }

    // Does not notify the logic; the departure is noticed at the next tick(), which asks
    // isPointerOver.
    void leave(Control& control) { under.removeFirstMatchingValue(&control); }
};

// Looks at direct children only, which is enough because a popup is added straight to the
// top-level component.
int tipsIn(const juce::Component& top)
{
    int count = 0;
    for (auto* child : top.getChildren())
        if (dynamic_cast<HoverTip*>(child) != nullptr)
            ++count;
    return count;
}

// The control is declared after its parent and so destroyed first, taking its tip out of a parent
// that still exists.
struct Window
{
    Window()
    {
        top.setSize(800, 600);
        top.addAndMakeVisible(control);
        control.setBounds(100, 100, 80, 30);
    }
    juce::Component top;
    Control control;
};

TEST(HoverTipTarget, StartsOffWithoutLogicAndCreatesItOnceWhenSwitchedOn)
{
    Control control;
    EXPECT_FALSE(control.isHoverTipEnabled());
    EXPECT_EQ(control.side, HoverTipSide::Below);
    EXPECT_EQ(control.options.size, HoverTipSize::Standard);
    EXPECT_EQ(control.options.delayMs, 1000);
    EXPECT_FLOAT_EQ(control.options.opacity, 1.0f);
    EXPECT_FALSE(control.options.gap.has_value());
    EXPECT_FALSE(control.options.background.has_value());
    EXPECT_EQ(HoverTipTargetTestAccess::impl(control), nullptr);

    // Switching off a target that was never on must not create the logic as a side effect.
    control.setHoverTipEnabled(false);
    EXPECT_EQ(HoverTipTargetTestAccess::impl(control), nullptr);
    control.setHoverTipEnabled(true);
    HoverTipTarget::Impl* first = HoverTipTargetTestAccess::impl(control);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->tracking);
    EXPECT_FALSE(first->suppressed);
    control.setHoverTipEnabled(false);
    control.setHoverTipEnabled(true);
    // The logic object survives being switched off and on, so a reference returned by
    // World::attach stays valid for the life of the control.
    EXPECT_EQ(HoverTipTargetTestAccess::impl(control), first);
}

TEST(HoverTipTarget, ShowsOneDelayAfterTheArrivalHoweverThePointerMoves)
{
    struct Case
    {
        const char* name;
        std::int32_t delayMs;
        std::uint32_t enteredAt;
        std::uint32_t notYet; // ms after arrival with no tip yet (0: the first tick already shows)
        std::uint32_t shown;  // ms after arrival with the tip
    };
    // In the last case the 32-bit counter starts 256 ms before it wraps: 999 ms later it reads
    // 743, and only an unsigned subtraction still gives 999 elapsed.
    const Case cases[] = {
        {"default delay", 1000, 5000, 999, 1000},
        {"short delay", 200, 5000, 199, 200},
        {"zero delay", 0, 5000, 0, 0},
        {"negative delay counts as zero", -300, 5000, 0, 0},
        {"the counter wraps during the delay", 1000, 0xFFFFFF00u, 999, 1000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        World world;
        Window window;
        window.control.options.delayMs = c.delayMs;
        auto& impl = world.attach(window.control);
        world.now = c.enteredAt;
        world.enter(window.control);
        EXPECT_TRUE(impl.tracking);
        EXPECT_EQ(impl.enteredAtMs, c.enteredAt);
        if (c.notYet > 0)
        {
            // Moving on keeps the original arrival time.
            world.now = c.enteredAt + c.notYet / 2;
            // A second arrival at half time, 499 ms for the default delay. If it restarted the
            // wait, only 501 ms would have passed at the 1000 ms mark and the tip would be missing
            // there.
            world.enter(window.control);
            impl.tick();
            world.now = c.enteredAt + c.notYet;
            impl.tick();
            EXPECT_EQ(impl.tip, nullptr);
            EXPECT_EQ(tipsIn(window.top), 0);
        }
        // Times count from the arrival and the limit is inclusive: exactly 1000 ms is enough, 999
        // is not. With a delay of zero or less the clock has not moved at all and the first tick
        // shows the tip.
        world.now = c.enteredAt + c.shown;
        impl.tick();
        ASSERT_NE(impl.tip, nullptr);
        EXPECT_EQ(impl.tip->getParentComponent(), &window.top);
        EXPECT_TRUE(impl.tip->isVisible());
        EXPECT_EQ(HoverTipTarget::Impl::activeTip, &impl);
        // Later ticks keep the same popup.
        HoverTip* shown = impl.tip.get();
        world.now += 400;
        impl.tick();
        EXPECT_EQ(impl.tip.get(), shown);
        EXPECT_EQ(tipsIn(window.top), 1);
    }
    // Each case's window is gone by now, so destroying a control with a visible tip must have
    // cleared the shared pointer; a stale one would leak into later tests.
    EXPECT_EQ(HoverTipTarget::Impl::activeTip, nullptr);
}

TEST(HoverTipTarget, AnEmptyTextNeverShows)
{
    World world;
    Window window;
    auto& impl = world.attach(window.control, {});
    world.enter(window.control);
    // Ten seconds in all, ten times the default delay, so the tip is absent for lack of text and
    // not for lack of time.
    for (int i = 0; i < 10; ++i)
    {
        world.now += 1000;
        impl.tick();
    }
    EXPECT_EQ(impl.tip, nullptr);
    EXPECT_EQ(tipsIn(window.top), 0);
}

TEST(HoverTipTarget, GoesWithinATickOfLeavingHidingOrSwitchingOff)
{
    enum class Ending
    {
        Leave,
        Hide,
        SwitchOff,
    };
    const std::pair<const char*, Ending> cases[] = {
        {"pointer leaves", Ending::Leave},
        {"control hidden", Ending::Hide},
        {"tip switched off", Ending::SwitchOff},
    };
    for (const auto& [name, ending] : cases)
    {
        SCOPED_TRACE(name);
        World world;
        Window window;
        auto& impl = world.attach(window.control);
        bool showing = true;
        // Replaces the constant answer that attach() installed, so that the test can hide the
        // control by changing a flag.
        impl.isShowing = [&](const juce::Component&) { return showing; };
        world.enter(window.control);
        world.now += 1000;
        impl.tick();
        ASSERT_NE(impl.tip, nullptr);

        if (ending == Ending::Leave)
            world.leave(window.control);
        if (ending == Ending::Hide)
            showing = false;
        if (ending == Ending::SwitchOff)
        {
            window.control.setHoverTipEnabled(false);
            // At once, without waiting for a tick.
            EXPECT_EQ(impl.tip, nullptr);
            EXPECT_EQ(HoverTipTarget::Impl::activeTip, nullptr);
        }
        // For leaving and hiding, this is the first point at which the logic can notice the
        // change. After switching off, it shows that a late tick does not bring the tip back.
        impl.tick();
        EXPECT_EQ(impl.tip, nullptr);
        EXPECT_EQ(tipsIn(window.top), 0);
        // With both flags cleared, the next arrival starts a full new wait.
        EXPECT_FALSE(impl.tracking);
        EXPECT_FALSE(impl.suppressed);
        EXPECT_EQ(HoverTipTarget::Impl::activeTip, nullptr);
    }
}

TEST(HoverTipTarget, APressOrWheelKeepsTheTipAwayUntilThePointerLeavesAndComesBack)
{
    World world;
    Window window;
    auto& impl = world.attach(window.control);
    world.enter(window.control);
    world.now += 1000;
    impl.tick();
    ASSERT_NE(impl.tip, nullptr);

    impl.pressedOrWheeled();
    EXPECT_EQ(impl.tip, nullptr);
    EXPECT_EQ(HoverTipTarget::Impl::activeTip, nullptr);
    // Neither time nor further movement lifts the suppression: five seconds pass with the pointer
    // still over the control.
    for (int i = 0; i < 5; ++i)
    {
        world.now += 1000;
        world.enter(window.control);
        impl.tick();
        EXPECT_EQ(impl.tip, nullptr);
    }

    world.leave(window.control);
    // This tick is needed: suppression ends only when a tick finds the pointer away. Leaving and
    // returning between two ticks would go unnoticed.
    impl.tick();
    EXPECT_FALSE(impl.suppressed);
    world.enter(window.control);
    // The delay starts again at the return, so the tip is still missing after 999 ms and appears
    // one later.
    world.now += 999;
    impl.tick();
    EXPECT_EQ(impl.tip, nullptr);
    world.now += 1;
    impl.tick();
    EXPECT_NE(impl.tip, nullptr);

    // A press before the tip ever showed starts the timing and suppresses it too.
    world.leave(window.control);
    impl.tick();
    // Adds the control directly and not through enter(), so the press is the first thing the logic
    // hears about this visit.
    world.under.add(&window.control);
    impl.pressedOrWheeled();
    EXPECT_TRUE(impl.tracking);
    world.now += 5000;
    impl.tick();
    EXPECT_EQ(impl.tip, nullptr);
}

TEST(HoverTipTarget, OnlyOneTipIsOnScreenAndADisplacedOneStaysAway)
{
    World world;
    juce::Component top;
    top.setSize(800, 600);
    Control outer;
    Control inner;
    Control sibling;
    top.addAndMakeVisible(outer);
    top.addAndMakeVisible(sibling);
    outer.addAndMakeVisible(inner);
    outer.setBounds(100, 100, 300, 200);
    inner.setBounds(20, 20, 80, 30);
    sibling.setBounds(500, 100, 80, 30);
    auto& outerImpl = world.attach(outer, "<title>Outer</title>The panel.");
    auto& innerImpl = world.attach(inner, "Inner");
    auto& siblingImpl = world.attach(sibling, "Sibling");

    // The pointer arrives in the outer control, then in the inner one inside it.
    world.enter(outer);
    world.now += 300;
    world.enter(inner);
    // The outer control was entered at 5000 and the inner at 5300. At 6000 only the outer delay is
    // over; at 6300 the inner one ends too and its tip displaces the outer. The pointer counts as
    // over both all along, since the inner control lies inside the outer.
    world.now += 700;
    outerImpl.tick();
    ASSERT_NE(outerImpl.tip, nullptr);
    world.now += 300;
    innerImpl.tick();
    outerImpl.tick();
    ASSERT_NE(innerImpl.tip, nullptr);
    EXPECT_EQ(outerImpl.tip, nullptr);
    EXPECT_EQ(HoverTipTarget::Impl::activeTip, &innerImpl);
    EXPECT_EQ(tipsIn(top), 1);

    // Ticking on does not make the two take the screen from each other.
    for (int i = 0; i < 10; ++i)
    {
        // The outer control ticks first in each round, with its delay long over and the pointer
        // still on it, so it would take the screen back if being displaced did not keep it away.
        world.now += 40;
        outerImpl.tick();
        innerImpl.tick();
        EXPECT_EQ(tipsIn(top), 1);
        EXPECT_NE(innerImpl.tip, nullptr);
    }

    // A tip shown directly elsewhere replaces the inner one.
    siblingImpl.show();
    // show() waits for no delay and no pointer: the sibling was never entered, and the inner tip
    // goes at once, without a tick.
    EXPECT_EQ(innerImpl.tip, nullptr);
    EXPECT_NE(siblingImpl.tip, nullptr);
    EXPECT_EQ(HoverTipTarget::Impl::activeTip, &siblingImpl);
    EXPECT_EQ(tipsIn(top), 1);
}

TEST(HoverTipTarget, APopupIsTwelvePixelsLargerThanItsCardAndTakesNoClicksOrFocus)
{
    World world;
    Window window;
    window.control.options.size = HoverTipSize::Compact;
    auto& impl = world.attach(window.control, "One line");
    impl.show();
    ASSERT_NE(impl.tip, nullptr);
    const HoverTip& tip = *impl.tip;
    const juce::Rectangle<int> card = hoverTipCardSize(tip.width, tip.heightInLines, HoverTipSize::Compact);
    EXPECT_GT(tip.width, 0.0f);
    EXPECT_EQ(tip.lineCount, 1);
    // The popup has a 12 px margin on each side of the card, which makes 24 in each direction.
    EXPECT_EQ(tip.getWidth(), card.getWidth() + 24);
    EXPECT_EQ(tip.getHeight(), card.getHeight() + 24);
    EXPECT_EQ(card.getHeight(), 35);
    // Both start as true, so the false values checked below can only come from the call.
    bool clicks = true;
    bool childClicks = true;
    tip.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(childClicks);
    EXPECT_FALSE(tip.getWantsKeyboardFocus());
    EXPECT_EQ(window.top.getChildren().getLast(), &tip); // in front of everything
}

TEST(HoverTipTarget, PlacesTheCardBesideTheAnchorInTheTopLevelsCoordinates)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> controlInPanel; // the panel sits at (50, 40) in the 800 x 600 window
        juce::Rectangle<int> anchor;         // in the control; empty for the whole control
        HoverTipSide side;
        std::optional<std::int32_t> gap;
        HoverTipSide expectedSide;
    };
    // The second case must flip: the control's bottom is at 40 + 520 + 30 = 590, and a 24 px gap
    // puts the card at 614, outside the 600 px window. It goes above instead and ends at 560 - 24
    // = 536.
    const Case cases[] = {
        {"below the whole control", {100, 100, 80, 30}, {}, HoverTipSide::Below, {}, HoverTipSide::Below},
        {"below at the bottom edge goes above", {100, 520, 80, 30}, {}, HoverTipSide::Below, {}, HoverTipSide::Above},
        {"beside an anchor inside the control", {100, 100, 80, 80}, {10, 50, 20, 20}, HoverTipSide::Right, {}, HoverTipSide::Right},
        {"a zero-height anchor is the whole control", {100, 100, 80, 30}, {10, 10, 20, 0}, HoverTipSide::Above, {}, HoverTipSide::Above},
        {"a gap of its own", {100, 100, 80, 30}, {}, HoverTipSide::Below, 0, HoverTipSide::Below},
        {"at the left edge, kept 4 px inside", {-50, 200, 60, 30}, {}, HoverTipSide::Below, {}, HoverTipSide::Below},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        World world;
        juce::Component top;
        juce::Component panel;
        Control control;
        top.setSize(800, 600);
        top.addAndMakeVisible(panel);
        panel.setBounds(50, 40, 700, 560);
        panel.addAndMakeVisible(control);
        control.setBounds(c.controlInPanel);
        control.anchor = c.anchor;
        control.side = c.side;
        control.options.gap = c.gap;
        auto& impl = world.attach(control);
        impl.show();
        ASSERT_NE(impl.tip, nullptr);
        ASSERT_EQ(impl.tip->getParentComponent(), &top);

        // Takes the popup's margin off again, as positions and gaps are measured from the card.
        const juce::Rectangle<int> card = impl.tip->getBounds().reduced(12);
        // An anchor counts only if both its sides are above zero. The 20 x 0 one is dropped
        // entirely, its position included, and the full 80 x 30 control is used.
        const juce::Rectangle<int> anchorInControl =
            c.anchor.getWidth() > 0 && c.anchor.getHeight() > 0 ? c.anchor : control.getLocalBounds();
        // Adds the control's place in the panel and the panel's place in the window. For the
        // anchor at (10, 50) this gives (160, 190), so a card to its right starts at 180 + 24 =
        // 204.
        const juce::Rectangle<int> anchor = anchorInControl + c.controlInPanel.getPosition() + juce::Point<int>(50, 40);
        // An unset gap means 24, while an explicit 0 is a real value and puts the card against the
        // anchor.
        const int gap = c.gap.value_or(24);
        switch (c.expectedSide)
        {
            case HoverTipSide::Below: EXPECT_EQ(card.getY(), anchor.getBottom() + gap); break;
            case HoverTipSide::Above: EXPECT_EQ(card.getBottom(), anchor.getY() - gap); break;
            case HoverTipSide::Right: EXPECT_EQ(card.getX(), anchor.getRight() + gap); break;
            case HoverTipSide::Left: EXPECT_EQ(card.getRight(), anchor.getX() - gap); break;
        }
        if (c.expectedSide == HoverTipSide::Below || c.expectedSide == HoverTipSide::Above)
        {
            EXPECT_GE(card.getX(), 4);
            EXPECT_LE(card.getRight(), 800 - 4);
            // A card pushed to the 4 px margin is no longer centred. In the left-edge case the
            // anchor spans 0 to 60 with its centre at 30, so any card wider than about 52 px ends
            // up there.
            if (card.getX() > 4)
            {
                EXPECT_EQ(card.getX(), anchor.getX() + anchor.getWidth() / 2 - card.getWidth() / 2);
            }
        }
        else
        {
            EXPECT_EQ(card.getY(), anchor.getY() + anchor.getHeight() / 2 - card.getHeight() / 2);
        }
    }
}

TEST(HoverTipTarget, ATipNeverOutlivesItsControlOrTheWindow)
{
    World world;
    {
        SCOPED_TRACE("control destroyed while its tip shows");
        juce::Component top;
        top.setSize(400, 300);
        auto control = std::make_unique<Control>();
        top.addAndMakeVisible(*control);
        control->setBounds(10, 10, 50, 20);
        world.attach(*control).show();
        // The popup is the last child because it is added in front. The safe pointer turns null
        // only when the popup is deleted, so it tells deletion from mere removal from the parent.
        juce::Component::SafePointer<juce::Component> tip(top.getChildren().getLast());
        ASSERT_NE(dynamic_cast<HoverTip*>(tip.getComponent()), nullptr);
        control.reset();
        EXPECT_EQ(tip, nullptr);
        EXPECT_EQ(top.getNumChildComponents(), 0);
        EXPECT_EQ(HoverTipTarget::Impl::activeTip, nullptr);
    }
    {
        SCOPED_TRACE("a nested control destroyed with its panel");
        juce::Component top;
        top.setSize(400, 300);
        auto panel = std::make_unique<Control>();
        // Held by a plain pointer because a JUCE component does not own its children; the panel's
        // deleteAllChildren() below frees it.
        Control* inner = new Control();
        top.addAndMakeVisible(*panel);
        panel->setBounds(0, 0, 200, 200);
        panel->addAndMakeVisible(inner);
        inner->setBounds(10, 10, 50, 20);
        world.attach(*panel, "Panel");
        world.attach(*inner).show();
        juce::Component::SafePointer<juce::Component> tip(top.getChildren().getLast());
        ASSERT_NE(dynamic_cast<HoverTip*>(tip.getComponent()), nullptr);
        // Has to run before the panel is reset, whose destructor would only detach the inner
        // control and leak it. The tip is a child of the window, not of the panel, and must still
        // go with its control.
        panel->deleteAllChildren();
        panel.reset();
        EXPECT_EQ(tip, nullptr);
        EXPECT_EQ(top.getNumChildComponents(), 0);
    }
    {
        SCOPED_TRACE("the window destroyed with the control inside it");
        struct OwningWindow : juce::Component
        {
            OwningWindow()
            {
                setSize(400, 300);
                addAndMakeVisible(control);
                control.setBounds(10, 10, 50, 20);
            }
            // As a member, the control is destroyed before the window's Component base, so its tip
            // is removed while the window can still let go of it.
            Control control;
        };
        auto window = std::make_unique<OwningWindow>();
        world.attach(window->control).show();
        juce::Component::SafePointer<juce::Component> tip(window->getChildren().getLast());
        ASSERT_NE(dynamic_cast<HoverTip*>(tip.getComponent()), nullptr);
        window.reset();
        EXPECT_EQ(tip, nullptr);
        EXPECT_EQ(HoverTipTarget::Impl::activeTip, nullptr);
    }
    {
        SCOPED_TRACE("the window destroyed while the control lives on");
        auto top = std::make_unique<juce::Component>();
        top->setSize(400, 300);
        Control control;
        top->addAndMakeVisible(control);
        control.setBounds(10, 10, 50, 20);
        auto& impl = world.attach(control);
        // Having a parent stands in for being on screen, so destroying the window makes the
        // control count as hidden at the next tick.
        impl.isShowing = [](const juce::Component& c) { return c.getParentComponent() != nullptr; };
        world.enter(control);
        world.now += 1000;
        impl.tick();
        ASSERT_NE(impl.tip, nullptr);
        // The window's destructor detaches its children without deleting them. The logic still
        // owns the popup, so the tip pointer stays set until the tick below clears it.
        top.reset();
        EXPECT_EQ(impl.tip->getParentComponent(), nullptr); // off screen at once
        impl.tick();
        EXPECT_EQ(impl.tip, nullptr);
        EXPECT_EQ(HoverTipTarget::Impl::activeTip, nullptr);
    }
    {
        SCOPED_TRACE("the mixin listed before the component");
        juce::Component top;
        top.setSize(400, 300);
        auto control = std::make_unique<MixinFirstControl>();
        top.addAndMakeVisible(*control);
        control->markup = "First";
        control->setHoverTipEnabled(true);
        HoverTipTargetTestAccess::impl(*control)->show();
        // The control itself and its popup.
        EXPECT_EQ(top.getNumChildComponents(), 2);
        control.reset();
        EXPECT_EQ(top.getNumChildComponents(), 0);
        EXPECT_EQ(HoverTipTarget::Impl::activeTip, nullptr);
    }
}

// The real pointer, moved by the window system: the tip appears about a second after the pointer
// arrives and goes within a tick of it leaving. Needs a display (scripts/test lends one).
TEST(HoverTipTarget, FollowsTheRealPointerInAWindow)
{
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (primary == nullptr || primary->userArea.isEmpty())
        GTEST_SKIP() << "no display (run under Xvfb, as scripts/test does)";
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process";

    juce::Component window;
    Control control;
    window.setBounds(100, 100, 400, 300);
    window.addAndMakeVisible(control);
    control.setBounds(100, 100, 120, 40);
    control.markup = kTipText;
    control.setHoverTipEnabled(true);
    // Tries the virtual display's pointer first and falls back to JUCE's own call if that does not
    // work. Positions are in screen coordinates.
    const auto movePointer = [](juce::Point<int> position) {
        if (!test::movePointerOnDisplay(position.x, position.y))
            juce::Desktop::setMousePosition(position);
    };
    // Parks the pointer outside the window, which starts at (100, 100), so that the later move is
    // a real arrival.
    movePointer({20, 20});
    window.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible(true);

    enum class Phase
    {
        WaitForWindow,
        WaitForTip,
        WaitForLeaving,
        Done,
    };
    Phase phase = Phase::WaitForWindow;
    double windowShownAt = 0.0;
    double arrivedAt = 0.0;
    double tipAt = 0.0;
    double leftAt = 0.0;
    double goneAt = 0.0;
    const auto tipShows = [&] {
        for (auto* child : window.getChildren())
            if (dynamic_cast<HoverTip*>(child) != nullptr && child->isVisible())
                return true;
        return false;
    };

    // The condition is polled from the running message loop, so it must not block: each call does
    // at most one step and returns, which leaves the loop free to deliver pointer events and timer
    // ticks. True ends the run.
    const auto result = test::runMessageLoopUntil(
        [&] {
            const double now = juce::Time::getMillisecondCounterHiRes();
            switch (phase)
            {
                case Phase::WaitForWindow:
                    // Zero means not seen yet, so only the first sighting is recorded and the 300
                    // ms count from there.
                    if (windowShownAt == 0.0 && window.isShowing())
                        windowShownAt = now;
                    // Give the window system a moment to map the window before the pointer arrives.
                    if (windowShownAt > 0.0 && now - windowShownAt > 300.0)
                    {
                        // Asks for the control's actual place on screen, because the window system
                        // may have put the window somewhere other than requested.
                        movePointer(control.getScreenBounds().getCentre());
                        arrivedAt = now;
                        phase = Phase::WaitForTip;
                    }
                    return false;
                case Phase::WaitForTip:
                    if (!tipShows())
                        return false;
                    tipAt = now;
                    movePointer({20, 20});
                    // Reads the clock again, so the time spent moving the pointer does not count
                    // towards the tip's disappearance.
                    leftAt = juce::Time::getMillisecondCounterHiRes();
                    phase = Phase::WaitForLeaving;
                    return false;
                case Phase::WaitForLeaving:
                    if (tipShows())
                        return false;
                    goneAt = now;
                    phase = Phase::Done;
                    return true;
                case Phase::Done: return true;
            }
            return true;
        },
        20000);

    // On a timeout the phase number tells which step never finished: 0 the window, 1 the tip, 2
    // its removal.
    ASSERT_EQ(result, test::MessageLoopResult::ConditionMet) << "phase " << static_cast<int>(phase);
    std::printf("tip after %.0f ms, gone %.0f ms after leaving\n", tipAt - arrivedAt, goneAt - leftAt);
    // The lower limit allows 50 ms of timing error under the default delay of 1000 ms.
    EXPECT_GE(tipAt - arrivedAt, 950.0);
    EXPECT_LT(tipAt - arrivedAt, 5000.0);
    EXPECT_LT(goneAt - leftAt, 1000.0);
}

} // namespace
} // namespace zavrin::ui
