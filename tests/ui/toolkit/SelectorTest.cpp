/*
 * Exercises a selector that works in two modes: with items in its combo it is a list, and with an
 * empty combo it is a number field driven by value, minimum, maximum and stepSize. Tests that
 * change the look or labels call applyVariant before they inspect the children or paint, since
 * that call hands the layout to the combo and the step buttons. Input then arrives through a
 * button's onClick, a direct step, or a press that opens the typed entry. Results are read from
 * the selected id or value, from the owner's callbacks, and from a recorder that collects
 * analytics gestures. The painting tests render into an image and look for ink inside the boxes
 * the layout promises.
 */
#include "ui/toolkit/Selector.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/LabelWidth.h"
#include "ui/toolkit/Theme.h"
#include "support/ControlTestSupport.h"
#include "support/ImageChecks.h"
#include "support/MessageLoop.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zavrin::ui
{
namespace
{

using test::paintComponent;
using test::pixelAt;
using test::sameColour;

// The id bound to the main gesture slot, so a recorded gesture can be matched to the selector that
// sent it.
constexpr auto kControl = ControlId::HeaderPerformanceSelector;

// JUCE reports two flags here, one for the component itself and one for its children. Just the
// first is returned, because the tests ask whether a click lands on the component or passes
// through to whatever lies behind it.
bool takesClicks(juce::Component& component)
{
    bool self = false;
    bool children = false;
    component.getInterceptsMouseClicks(self, children);
    return self;
}

// Items 1..5 named One..Five; item 3 disabled.
void addFiveItems(Selector& selector)
{
    // Ids start at 1 because a JUCE combo box uses 0 for "nothing selected"; the name's index is
    // therefore id - 1.
    for (int id = 1; id <= 5; ++id)
        selector.combo.addItem(juce::StringArray{"One", "Two", "Three", "Four", "Five"}[id - 1], id);
    selector.combo.setItemEnabled(3, false);
}

// With no items added and no look chosen, the selector must settle on the number mode and the
// LabelledDropdown look by itself.
TEST(Selector, ANumberFieldLaysOutWithStackedArrowsAndAsksFor170)
{
    Selector selector;
    selector.setSize(120, 28);
    selector.applyVariant();
    EXPECT_FALSE(selector.isListMode());
    EXPECT_EQ(selector.effectiveVariant(), Selector::Variant::LabelledDropdown);
    EXPECT_TRUE(selector.stepPlusButton.isVisible());
    EXPECT_TRUE(selector.stepMinusButton.isVisible());
    // Both arrows share a 24 px column at the right edge: 120 - 24 = 96. Each takes half the
    // height, 28 / 2 = 14, so the lower one begins at y = 14.
    EXPECT_EQ(selector.stepPlusButton.getBounds(), juce::Rectangle<int>(96, 0, 24, 14));
    EXPECT_EQ(selector.stepMinusButton.getBounds(), juce::Rectangle<int>(96, 14, 24, 14));
    EXPECT_EQ(selector.stepPlusButton.direction, ChevronDirection::Up);
    // Icon boxes are in each button's own coordinates. The upper one ends at 4 + 10 = 14, the
    // bottom of its button, and the lower one starts at 0, the top of its button, so the two
    // chevrons meet at the middle line.
    EXPECT_EQ(selector.stepPlusButton.iconBounds, juce::Rectangle<float>(3.0f, 4.0f, 10.0f, 10.0f));
    EXPECT_EQ(selector.stepMinusButton.iconBounds, juce::Rectangle<float>(3.0f, 0.0f, 10.0f, 10.0f));
    EXPECT_FLOAT_EQ(selector.stepPlusButton.strokeThickness, 1.5f);
    EXPECT_EQ(selector.preferredWidthForContent(0), 170);
    EXPECT_FALSE(takesClicks(selector.combo)) << "clicks reach the selector to open typed entry";
}

// Each row lists what a 100 x 28 selector must pass to its children. A look without arrows leaves
// its thickness at 0, which is not compared.
TEST(Selector, LayoutOfEachLookGoesToItsChildren)
{
    struct Case
    {
        const char* name;
        // When empty, the selector picks the look itself: a list gets no step arrows unless its
        // items are marked ascending.
        std::optional<Selector::Variant> variant;
        bool ascending;
        juce::Rectangle<int> value;
        bool arrows;
        float thickness;
        juce::Justification justification;
        float fontSize;
    };
    // The value widths are what the side areas leave of 100 px: 100 - 8 - 32 = 60 for the first
    // two rows, 100 - 2 * 24 = 52 for Stepper and 100 - 2 * 36 = 28 for LargeStepper.
    const Case cases[] = {
        {"Dropdown", std::nullopt, false, {8, 0, 60, 28}, false, 0.0f, juce::Justification::centredLeft, 10.0f},
        {"ascending list", std::nullopt, true, {8, 0, 60, 28}, true, 1.5f, juce::Justification::centredLeft, 10.0f},
        {"Stepper", Selector::Variant::Stepper, false, {24, 0, 52, 28}, true, 2.0f, juce::Justification::centred,
         10.0f},
        {"LargeStepper", Selector::Variant::LargeStepper, false, {36, 0, 28, 28}, true, 2.0f,
         juce::Justification::centred, 12.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Selector selector;
        addFiveItems(selector);
        selector.variant = c.variant;
        selector.ascendingItems = c.ascending;
        selector.setSize(100, 28);
        selector.applyVariant();
        EXPECT_EQ(selector.layout().value, c.value);
        EXPECT_EQ(selector.combo.getBounds(), c.value);
        // In list mode the combo takes the clicks itself, the reverse of the number field, where
        // they must fall through to the selector.
        EXPECT_TRUE(takesClicks(selector.combo));
        EXPECT_EQ(selector.stepPlusButton.isVisible(), c.arrows);
        EXPECT_EQ(selector.stepMinusButton.isVisible(), c.arrows);
        if (c.arrows)
        {
            EXPECT_FLOAT_EQ(selector.stepMinusButton.strokeThickness, c.thickness);
        }
        EXPECT_EQ(selector.combo.getJustificationType().getFlags(), c.justification.getFlags());
        EXPECT_FLOAT_EQ(selector.comboLookAndFeel.fontSize, c.fontSize);

        // The number looks' typed entry, made when typing begins, takes the value's place and
        // justification.
        EXPECT_EQ(selector.typedEntry, nullptr);
        // Rows without a chosen look are left out: emptying the combo turns the list into a number
        // field, and the selector would then choose its look afresh. With an explicit look, the
        // same row's box still applies.
        if (c.variant)
        {
            selector.combo.clear(juce::dontSendNotification);
            selector.applyVariant();
            ASSERT_EQ(selector.layout().value, c.value);
            // The press must land inside the value box, because the areas beside it belong to the
            // arrows. Both boxes are centred at x = 50, and 14 is half the height.
            test::MouseGesture(selector).press(float(c.value.getCentreX()), 14.0f);
            ASSERT_TRUE(selector.isTypingNumber());
            EXPECT_EQ(selector.typedEntry->getBounds(), c.value);
            EXPECT_EQ(selector.typedEntry->getJustificationType().getFlags(), c.justification.getFlags());
        }
    }
}

// The expected widths are built from the same font the value is drawn in, so they follow the
// installed font instead of fixed pixel counts.
TEST(Selector, PreferredWidthMeasuresTheWidestItem)
{
    Selector selector;
    selector.combo.addItem("A", 1);
    selector.combo.addItem("A much longer preset name than the others", 2);
    // Rounded up, since a width cut to whole pixels could be slightly too narrow for the text.
    const int widest = int(std::ceil(sansFontPt(10.0f, 500).getStringWidthFloat("A much longer preset name than the others")));
    // Makes sure the long name needs more than the 170 that a number field asks for; otherwise the
    // next check could not tell a measured width from that figure.
    ASSERT_GT(widest + 40, 170);
    // The 40 px are the space around the value in a plain list: 8 to its left and 32 to its right.
    EXPECT_EQ(selector.preferredWidthForContent(500), widest + 40);
    selector.leadingLabel = "Bank";
    // A caption adds its own measured width plus a gap of 8.
    EXPECT_EQ(selector.preferredWidthForContent(500), widest + 40 + measureLabelWidth("Bank") + 8);
    selector.variant = Selector::Variant::Stepper;
    // The 48 px are the two arrow columns of 24 each. The label "Bank" is still set at this point,
    // yet adds nothing.
    EXPECT_EQ(selector.preferredWidthForContent(500), widest + 48) << "steppers ignore captions";
}

// Stepping through items 1..5 (3 disabled, 4 hidden) by the arrows, in each look and order.
TEST(Selector, ArrowsStepThroughTheListSkippingDisabledAndHiddenItems)
{
    enum class Arrow
    {
        Plus,
        Minus
    };
    struct Case
    {
        const char* name;
        // Empty with ascending set gives the look with stacked arrows, where Plus is the upper
        // arrow; in a stepper Plus is the left one.
        std::optional<Selector::Variant> variant;
        bool ascending;
        int selected;
        Arrow arrow;
        int expected; // 0: nothing changes
    };
    // With 3 disabled and 4 hidden, the ids that can be reached are 1, 2 and 5. From 2, a step
    // forward therefore passes over two items and lands on 5. Marking the items ascending swaps
    // the arrows: Plus then moves forward through the list and Minus moves back.
    const Case cases[] = {
        {"Stepper: the left arrow goes to the previous item", Selector::Variant::Stepper, false, 2, Arrow::Plus, 1},
        {"Stepper: the right arrow goes to the next item, over 3 and 4", Selector::Variant::Stepper, false, 2,
         Arrow::Minus, 5},
        {"Stepper ascending: the left arrow goes to the next item", Selector::Variant::Stepper, true, 2, Arrow::Plus,
         5},
        {"Stepper ascending: the right arrow goes to the previous item", Selector::Variant::Stepper, true, 2,
         Arrow::Minus, 1},
        {"LabelledDropdown ascending: up goes to the next item", std::nullopt, true, 1, Arrow::Plus, 2},
        {"LabelledDropdown ascending: down goes to the previous item", std::nullopt, true, 2, Arrow::Minus, 1},
        {"no wrap past the first item", Selector::Variant::Stepper, false, 1, Arrow::Plus, 0},
        {"no wrap past the last item", Selector::Variant::Stepper, false, 5, Arrow::Minus, 0},
        {"nothing selected, index forward: the first item", Selector::Variant::Stepper, false, 0, Arrow::Minus, 1},
        {"nothing selected, index back: nothing", Selector::Variant::Stepper, false, 0, Arrow::Plus, 0},
        {"a selected id not in the menu counts as nothing", Selector::Variant::Stepper, false, 42, Arrow::Minus, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared before the selector, so that the recorder and its installation are destroyed
        // after it and are still there for whatever the selector reports.
        test::RecordingInteractionRecorder recorder;
        test::ScopedInteractionRecorder installed(recorder);
        Selector selector;
        addFiveItems(selector);
        // Hidden items are named by id, not by position, and they stay in the combo.
        selector.hiddenItemIds = {4};
        selector.variant = c.variant;
        selector.ascendingItems = c.ascending;
        selector.setSize(160, 28);
        selector.applyVariant();
        selector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(kControl));
        // Set without a notification so that the starting selection cannot count as a change. Id
        // 42 matches no item, which puts the selector in the same state as having no selection.
        selector.combo.setSelectedId(c.selected, juce::dontSendNotification);
        int changes = 0;
        selector.combo.onChange = [&] { ++changes; };

        auto& button = c.arrow == Arrow::Plus ? selector.stepPlusButton : selector.stepMinusButton;
        // Calling an empty std::function throws, so the test stops here if the handler was never
        // attached.
        ASSERT_TRUE(button.onClick);
        button.onClick();

        const int expected = c.expected == 0 ? selector.combo.getSelectedId() : c.expected;
        EXPECT_EQ(selector.combo.getSelectedId(), expected);
        // No message loop runs in this test, so a notification posted for later cannot have
        // arrived yet. A synchronous call to the owner would raise the count to 1.
        EXPECT_EQ(changes, 0) << "the owner hears of a step asynchronously";
        // A step that finds no item to go to must leave no trace in the analytics either.
        if (c.expected == 0)
            EXPECT_TRUE(recorder.gestures.empty());
        else
        {
            ASSERT_EQ(recorder.gestures.size(), 1u);
            EXPECT_EQ(recorder.gestures[0].origin, int(InputOrigin::Mouse));
            EXPECT_EQ(recorder.gestures[0].controlId, int(kControl));
        }
    }
}

// With every item disabled or hidden, the search for the next usable item has nothing to find. It
// must still come to an end and leave the selection alone, whatever the size and sign of the step.
TEST(Selector, ListsWhereNoItemCanBeChosenNeverStep)
{
    Selector selector;
    addFiveItems(selector);
    for (int id = 1; id <= 5; ++id)
        selector.combo.setItemEnabled(id, false);
    selector.combo.setSelectedId(2, juce::dontSendNotification);
    // The extremes catch index arithmetic that overflows. The lowest value is min() + 1 because
    // its negation still fits in an int, which is not so for min() itself.
    for (const int delta : {1, -1, 7, -7, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() + 1})
    {
        selector.step(delta);
        EXPECT_EQ(selector.combo.getSelectedId(), 2) << delta;
    }
    // The same with hidden items and nothing selected: stepping back keeps id 0 instead of picking
    // an item.
    Selector hidden;
    addFiveItems(hidden);
    hidden.hiddenItemIds = {1, 2, 3, 4, 5};
    hidden.step(-1);
    EXPECT_EQ(hidden.combo.getSelectedId(), 0);
}

// A step adds delta * stepSize to the value and then limits the sum to the range. The callback and
// the gesture follow only if the value really changed.
TEST(Selector, NumericStepsStayInTheRange)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        double value;
        double minimum;
        double maximum;
        double stepSize;
        int delta;
        double expected;
        bool changes;
    };
    // Limiting does not snap to multiples of the step: 9.5 + 2 = 11.5 becomes 10. With minimum 5
    // above maximum 1, the step 3 + 1 = 4 ends at 5, so the minimum wins. An infinite step gives
    // an infinite sum, which a maximum of 10 cuts to 10; with an infinite maximum nothing finite
    // results and the old value stays.
    const Case cases[] = {
        {"one step up", 5.0, 0.0, 10.0, 2.0, 1, 7.0, true},
        {"one step down", 5.0, 0.0, 10.0, 2.0, -1, 3.0, true},
        {"limited at the top, no grid", 9.5, 0.0, 10.0, 2.0, 1, 10.0, true},
        {"at the top nothing happens", 10.0, 0.0, 10.0, 2.0, 1, 10.0, false},
        {"at the bottom nothing happens", 0.0, 0.0, 10.0, 2.0, -1, 0.0, false},
        {"a step of 0 changes nothing", 5.0, 0.0, 10.0, 0.0, 1, 5.0, false},
        {"a negative step goes the other way", 5.0, 0.0, 10.0, -1.0, 1, 4.0, true},
        {"minimum above maximum", 3.0, 5.0, 1.0, 1.0, 1, 5.0, true},
        {"a NaN step is ignored", 5.0, 0.0, 10.0, kNaN, 1, 5.0, false},
        {"an infinite step is limited", 5.0, 0.0, 10.0, kInf, 1, 10.0, true},
        {"an infinite step with no upper limit is ignored", 5.0, 0.0, kInf, kInf, 1, 5.0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::RecordingInteractionRecorder recorder;
        test::ScopedInteractionRecorder installed(recorder);
        Selector selector;
        selector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(kControl));
        selector.value = c.value;
        selector.minimum = c.minimum;
        selector.maximum = c.maximum;
        selector.stepSize = c.stepSize;
        // Collecting the values shows both what was reported and how often: a second call for the
        // same step would make the vector too long.
        std::vector<double> heard;
        selector.onValueChange = [&](double v) { heard.push_back(v); };
        selector.step(c.delta);
        // Exact comparison is fine here, as these finite values and their sums are represented
        // exactly in a double.
        EXPECT_EQ(selector.value, c.expected);
        EXPECT_EQ(heard, c.changes ? std::vector<double>{c.expected} : std::vector<double>{});
        EXPECT_EQ(recorder.gestures.size(), c.changes ? 1u : 0u);
        if (!recorder.gestures.empty())
        {
            // A direct call to step counts as mouse input, just like an arrow's click; only typed
            // entries are reported as keyboard input.
            EXPECT_EQ(recorder.gestures[0].origin, int(InputOrigin::Mouse));
        }
    }
}

// Halves round away from zero: 2.5 shows as 3 and -2.5 as -3, where rounding to even would give 2
// and -2. A formatter replaces the rounding altogether and receives the unrounded value.
TEST(Selector, NumbersShowRoundedOrThroughTheFormatter)
{
    Selector selector;
    selector.minimum = -10.0;
    selector.maximum = 10.0;
    selector.value = 2.5;
    EXPECT_EQ(selector.numericText(), "3");
    selector.value = -2.5;
    EXPECT_EQ(selector.numericText(), "-3");
    selector.valueFormatter = [](double v) { return juce::String(v, 1) + " st"; };
    EXPECT_EQ(selector.numericText(), "-2.5 st");
}

TEST(Selector, AClickOnANumberOpensTypedEntryWithItsText)
{
    Selector selector;
    selector.setSize(120, 28);
    selector.applyVariant();
    selector.minimum = -10.0;
    selector.maximum = 10.0;
    selector.value = -2.5;
    EXPECT_EQ(selector.typedEntry, nullptr) << "no editor until typing begins";
    test::MouseGesture(selector).press(20.0f, 14.0f);
    ASSERT_TRUE(selector.isTypingNumber());
    // The editor opens with the displayed text, so it holds the rounded -3 and not the stored
    // -2.5.
    EXPECT_EQ(selector.typedEntry->getText(), "-3");
    EXPECT_EQ(selector.typedEntry->getBounds(), selector.layout().value);
    // Clicking a number must not open the item list as well.
    EXPECT_FALSE(selector.dropdown.isVisible());

    // Disabling discards the entry; a disabled selector opens nothing.
    selector.setEnabled(false);
    EXPECT_FALSE(selector.isTypingNumber());
    test::MouseGesture(selector).press(20.0f, 14.0f);
    EXPECT_FALSE(selector.isTypingNumber());
    // Still the unrounded value, which shows that the entry was thrown away: committing its text
    // would have read the number back from "-3".
    EXPECT_EQ(selector.value, -2.5);
}

// A commit reads the number at the start of the text, limits it to the range and closes the
// editor. Text that is blank after trimming ends the entry without any report.
TEST(Selector, TypedEntriesCommitTheirLeadingNumberLimitedToTheRange)
{
    struct Case
    {
        const char* name;
        std::string text;
        double value;
        double minimum;
        double maximum;
        double expected;
        // Whether onValueChange is called, which needs a value different from the old one.
        bool changes;
        // Whether a gesture is recorded. This is independent of a change: typing the current value
        // 5 again still counts as an action by the user.
        bool gesture;
    };
    // "12.5.3" is read up to its second point, giving 12.5. A lone point reads as 0, which a
    // minimum of 1 then raises to 1. 400 nines exceed the largest double, about 1.8e308, and read
    // as infinity: a maximum of 20 turns that into 20, while an infinite maximum leaves nothing
    // finite to store, so 5 stays although the gesture is recorded.
    const Case cases[] = {
        {"a number", "7.25", 1.0, 0.0, 20.0, 7.25, true, true},
        {"the leading number of 12.5.3", "12.5.3", 1.0, 0.0, 20.0, 12.5, true, true},
        {"a lone point is 0", ".", 5.0, 0.0, 20.0, 0.0, true, true},
        {"a lone point is 0, then limited", ".", 5.0, 1.0, 20.0, 1.0, true, true},
        {"above the range", "99", 5.0, 0.0, 20.0, 20.0, true, true},
        {"white space around", "  3 ", 5.0, 0.0, 20.0, 3.0, true, true},
        {"the current value reports without a change", "5", 5.0, 0.0, 20.0, 5.0, false, true},
        {"an empty entry does nothing", "   ", 5.0, 0.0, 20.0, 5.0, false, false},
        // Digits beyond the doubles read as infinite, which is limited like any other number.
        {"too many digits", std::string(400, '9'), 5.0, 0.0, 20.0, 20.0, true, true},
        {"too many digits without an upper limit", std::string(400, '9'), 5.0, 0.0,
         std::numeric_limits<double>::infinity(), 5.0, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::RecordingInteractionRecorder recorder;
        test::ScopedInteractionRecorder installed(recorder);
        Selector selector;
        selector.setSize(120, 28);
        selector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(kControl));
        selector.value = c.value;
        selector.minimum = c.minimum;
        selector.maximum = c.maximum;
        std::vector<double> heard;
        selector.onValueChange = [&](double v) { heard.push_back(v); };
        test::MouseGesture(selector).press(20.0f, 14.0f);
        ASSERT_TRUE(selector.isTypingNumber());
        // setText does not pass through the editor's input filter, so texts with white space reach
        // the commit unaltered.
        selector.typedEntry->setText(c.text, false);
        selector.commitTypedEntry();

        EXPECT_FALSE(selector.isTypingNumber());
        EXPECT_EQ(selector.value, c.expected);
        // The value must never become infinite or NaN, even where the range itself has no upper
        // limit.
        EXPECT_TRUE(std::isfinite(selector.value));
        EXPECT_EQ(heard, c.changes ? std::vector<double>{c.expected} : std::vector<double>{});
        ASSERT_EQ(recorder.gestures.size(), c.gesture ? 1u : 0u);
        if (c.gesture)
        {
            EXPECT_EQ(recorder.gestures[0].origin, int(InputOrigin::Keyboard));
        }

        // A second commit with the editor closed does nothing.
        selector.commitTypedEntry();
        EXPECT_EQ(recorder.gestures.size(), c.gesture ? 1u : 0u);
    }
}

// Return and loss of focus both commit, while Escape discards. The selector is reused from one key
// to the next, so each entry starts from the value the previous one left.
TEST(Selector, TheEditorsKeysAndFocusLossCommitOrDiscard)
{
    test::RecordingInteractionRecorder recorder;
    test::ScopedInteractionRecorder installed(recorder);
    Selector selector;
    selector.setSize(120, 28);
    selector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(kControl));
    selector.maximum = 10.0;
    using Key = std::function<void()> juce::TextEditor::*;
    // Opens the entry, fills it and calls one of the editor's handlers directly, so no real key
    // press or keyboard focus is needed. The handler is passed as a pointer to a std::function
    // member. A failed ASSERT inside leaves just this lambda, not the whole test.
    const auto typeAndThen = [&](const char* text, Key key) {
        test::MouseGesture(selector).press(20.0f, 14.0f);
        ASSERT_TRUE(selector.isTypingNumber());
        selector.typedEntry->setText(text, false);
        ASSERT_TRUE((*selector.typedEntry).*key);
        ((*selector.typedEntry).*key)();
    };
    typeAndThen("4", &juce::TextEditor::onEscapeKey);
    EXPECT_FALSE(selector.isTypingNumber());
    EXPECT_EQ(selector.value, 0.0) << "Escape discards";
    EXPECT_TRUE(recorder.gestures.empty());
    typeAndThen("4", &juce::TextEditor::onFocusLost);
    EXPECT_EQ(selector.value, 4.0);
    typeAndThen("6", &juce::TextEditor::onReturnKey);
    EXPECT_EQ(selector.value, 6.0);
    // One gesture for the loss of focus and one for Return; the discarded entry added none.
    EXPECT_EQ(recorder.gestures.size(), 2u);
}

// The typed entry is made when typing begins and destroyed once it ends (after its own callback
// returned); typing again before that keeps it.
TEST(Selector, TheTypedEntryExistsOnlyWhileANumberIsTyped)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process (run each test on its own, as CTest does)";
    Selector selector;
    selector.setSize(120, 28);
    selector.maximum = 10.0;
    using Key = std::function<void()> juce::TextEditor::*;
    // The three ways to end typing must all lead to the editor's removal, whether the text was
    // committed or discarded.
    for (const Key key : {Key(&juce::TextEditor::onReturnKey), Key(&juce::TextEditor::onEscapeKey),
                          Key(&juce::TextEditor::onFocusLost)})
    {
        test::MouseGesture(selector).press(20.0f, 14.0f);
        ASSERT_NE(selector.typedEntry, nullptr);
        ((*selector.typedEntry).*key)();
        // Typing is over at once, although the editor object may live on until the message loop
        // runs. For that reason isTypingNumber, not the pointer, tells whether an entry is active.
        EXPECT_FALSE(selector.isTypingNumber());
        EXPECT_EQ(test::runMessageLoopUntil([&] { return selector.typedEntry == nullptr; }, 5000),
                  test::MessageLoopResult::ConditionMet);
    }

    // Ends an entry and opens the next without running the message loop between them, so the
    // removal requested by the first is still pending when the second begins.
    test::MouseGesture(selector).press(20.0f, 14.0f);
    selector.typedEntry->onReturnKey();
    test::MouseGesture(selector).press(20.0f, 14.0f);
    int rounds = 0;
    // Waiting for the 51st check of the condition gives that pending removal time to run. It must
    // notice that typing has resumed and leave the editor in place.
    EXPECT_EQ(test::runMessageLoopUntil([&] { return ++rounds > 50; }, 5000), test::MessageLoopResult::ConditionMet);
    ASSERT_NE(selector.typedEntry, nullptr) << "opened again before it went";
    EXPECT_TRUE(selector.isTypingNumber());
}

TEST(Selector, TypedEntryAcceptsOnlyDigitsAndThePoint)
{
    Selector selector;
    selector.setSize(120, 28);
    test::MouseGesture(selector).press(20.0f, 14.0f);
    ASSERT_TRUE(selector.isTypingNumber());
    // Emptied first so that the opening text does not mix with the inserted characters.
    selector.typedEntry->setText({}, false);
    // insertTextAtCaret applies the input filter, as real typing does. From "-1e5x.5" it drops the
    // minus, the e and the x, which leaves "15.5".
    selector.typedEntry->insertTextAtCaret("-1e5x.5");
    EXPECT_EQ(selector.typedEntry->getText(), "15.5");
}

TEST(Selector, EnablementReachesTheChildrenAndTheCursor)
{
    juce::Component parent;
    Selector selector;
    parent.addAndMakeVisible(selector);
    EXPECT_EQ(selector.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    // Disabling the parent and not the selector shows that an inherited state counts too, both for
    // the children and for the cursor.
    parent.setEnabled(false);
    EXPECT_FALSE(selector.combo.isEnabled());
    EXPECT_FALSE(selector.stepPlusButton.isEnabled());
    EXPECT_FALSE(selector.stepMinusButton.isEnabled());
    EXPECT_EQ(selector.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    EXPECT_EQ(selector.stepPlusButton.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    parent.setEnabled(true);
    EXPECT_TRUE(selector.combo.isEnabled());
    EXPECT_EQ(selector.stepMinusButton.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ(selector.auditableSlots(), std::vector<GestureSlot>{GestureSlot::Main});
    // The vectors are compared element by element, so the order is part of the check: combo, plus
    // button, minus button.
    EXPECT_EQ(selector.internalChildren(),
              (std::vector<juce::Component*>{&selector.combo, &selector.stepPlusButton, &selector.stepMinusButton}));
    // Until now the selector had no size; the press at (20, 14) needs a value area to land in.
    // While typing lasts, the editor joins the list of children as its last entry.
    selector.setSize(120, 28);
    test::MouseGesture(selector).press(20.0f, 14.0f);
    ASSERT_TRUE(selector.isTypingNumber());
    EXPECT_EQ(selector.internalChildren(),
              (std::vector<juce::Component*>{&selector.combo, &selector.stepPlusButton, &selector.stepMinusButton,
                                             selector.typedEntry.get()}));
}

// The looks, measured by their pixels: frame, value text and arrows.
TEST(Selector, PaintsFrameTextAndTheArrowsOfEachLook)
{
    const Theme& t = theme();
    struct Case
    {
        const char* name;
        std::optional<Selector::Variant> variant;
        std::vector<juce::Rectangle<int>> arrowBoxes; // where chevron ink must be, each its own
        bool centred;
    };
    // Boxes for a 160 x 28 selector. The single 16 px chevron ends 8 px before the right edge, 136
    // + 16 = 152, and is centred vertically, (28 - 16) / 2 = 6. The stacked ones sit 3 px into the
    // column that starts at 136. The steppers mirror their boxes: 8 px from the left and 8 px from
    // the right, as in 132 + 20 = 152.
    const Case cases[] = {
        {"Dropdown", Selector::Variant::Dropdown, {{136, 6, 16, 16}}, false},
        {"LabelledDropdown", Selector::Variant::LabelledDropdown, {{139, 4, 10, 10}, {139, 14, 10, 10}}, false},
        {"Stepper", Selector::Variant::Stepper, {{8, 6, 16, 16}, {136, 6, 16, 16}}, true},
        {"LargeStepper", Selector::Variant::LargeStepper, {{8, 4, 20, 20}, {132, 4, 20, 20}}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Selector selector;
        selector.variant = c.variant;
        selector.value = 7.0;
        selector.maximum = 10.0;
        selector.setSize(160, 28);
        selector.applyVariant();
        // At scale 1 a pixel equals a layout unit, so boxes from the layout can be used on the
        // image directly.
        const juce::Image image = paintComponent(selector, 1.0f);

        // Row 2 lies inside the frame and above the text, so it shows the plain fill. Row 0 and
        // column 0 show the border blended over that fill.
        EXPECT_PRED3(sameColour, pixelAt(image, 80, 2), t.selectorFill, 1);
        EXPECT_PRED3(sameColour, pixelAt(image, 80, 0), t.selectorFill.overlaidWith(t.selectorBorder), 2);
        EXPECT_PRED3(sameColour, pixelAt(image, 0, 14), t.selectorFill.overlaidWith(t.selectorBorder), 2);

        // The search box is widened by 2 px to catch the stroke's width and its soft edges. Those
        // edges are blends with the fill, so the colour farthest from the fill stands for the
        // chevron's own colour.
        for (const auto& box : c.arrowBoxes)
        {
            const auto ink = test::inkDifferingFrom(image, box.expanded(2), t.selectorFill);
            ASSERT_FALSE(ink.isEmpty()) << box.toString();
            EXPECT_TRUE(box.expanded(2).contains(ink)) << ink.toString();
            EXPECT_PRED3(sameColour, test::farthestColourFrom(image, ink, t.selectorFill), t.selectorChevron, 40);
        }

        const auto value = selector.layout().value;
        // Two rows are cut at the top and bottom to keep the border from being taken for text.
        const auto text = test::inkDifferingFrom(image, value.reduced(0, 2), t.selectorFill);
        ASSERT_FALSE(text.isEmpty());
        const int textWidth = int(std::ceil(sansFontPt(c.variant == Selector::Variant::LargeStepper ? 12.0f : 10.0f, 500)
                                                .getStringWidthFloat("7")));
        if (c.centred)
        {
            EXPECT_NEAR(text.getCentreX(), value.getCentreX(), 2);
        }
        else
        {
            EXPECT_NEAR(text.getX(), value.getX(), 2);
        }
        EXPECT_LE(text.getWidth(), textWidth + 1);
        EXPECT_PRED3(sameColour, test::farthestColourFrom(image, text, t.selectorFill), t.selectorText, 40);
    }
}

// Compares the ink of the same digit in both steppers, which use 12 and 10 point text.
TEST(Selector, LargeStepperTextIsTallerThanStepperText)
{
    const auto textHeight = [](Selector::Variant variant) {
        Selector selector;
        selector.variant = variant;
        selector.value = 8.0;
        selector.maximum = 10.0;
        selector.setSize(160, 40);
        selector.applyVariant();
        // Painted at double scale, where the difference in height spans more pixels and the margin
        // of 1 below is not just rounding. The searched area is in image pixels: x from 80 to 240
        // of 320, which leaves out the arrows, and y from 4 to 76 of 80, which leaves out the
        // border.
        const juce::Image image = paintComponent(selector, 2.0f);
        return test::inkDifferingFrom(image, {80, 4, 160, 72}, theme().selectorFill).getHeight();
    };
    EXPECT_GT(textHeight(Selector::Variant::LargeStepper), textHeight(Selector::Variant::Stepper) + 1);
}

TEST(Selector, CaptionsAreDrawnInTheirBoxes)
{
    const Theme& t = theme();
    Selector selector;
    selector.combo.addItem("Alpha", 1);
    selector.combo.setSelectedId(1, juce::dontSendNotification);
    selector.leadingLabel = "Key";
    selector.trailingLabel = "BPM";
    selector.setSize(220, 28);
    selector.applyVariant();
    const auto lay = selector.layout();
    ASSERT_EQ(lay.leadingLabel, juce::Rectangle<int>(8, 0, measureLabelWidth("Key"), 28));
    const juce::Image image = paintComponent(selector, 1.0f);
    for (const auto& box : {lay.leadingLabel, lay.trailingLabel})
    {
        // One pixel wider at each side for soft glyph edges, and two rows less at the top and
        // bottom to leave out the frame.
        const auto ink = test::inkDifferingFrom(image, box.expanded(1, -2), t.selectorFill);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.getX(), box.getX() - 1);
        EXPECT_LE(ink.getRight(), box.getRight() + 1);
        EXPECT_PRED3(sameColour, test::farthestColourFrom(image, ink, t.selectorFill), t.selectorCaption, 40);
    }
    // The selected item's text, drawn by the combo, starts the value area.
    const auto text = test::inkDifferingFrom(image, lay.value.reduced(0, 2), t.selectorFill);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_NEAR(text.getX(), lay.value.getX(), 2);
    EXPECT_PRED3(sameColour, test::farthestColourFrom(image, text, t.selectorFill), t.selectorText, 40);
}

// 45 % of 255 is 114.75, rounded to 115, or 0x73. The parent is disabled here, so the dimming has
// to follow the inherited state.
TEST(Selector, ADisabledSelectorPaintsAtFortyFivePercent)
{
    const Theme& t = theme();
    juce::Component parent;
    Selector selector;
    selector.variant = Selector::Variant::Dropdown;
    parent.setSize(160, 28);
    parent.addAndMakeVisible(selector);
    selector.setBounds(0, 0, 160, 28);
    selector.applyVariant();
    parent.setEnabled(false);
    const juce::Image image = paintComponent(selector, 1.0f);
    EXPECT_EQ(pixelAt(image, 80, 3).getAlpha(), 115);
    const juce::Colour fill = t.selectorFill.withAlpha(juce::uint8(115));
    // The expected edge is the dimmed fill with the dimmed border laid over it: the layers are
    // faded one by one, not the finished picture as a whole.
    EXPECT_PRED3(sameColour, pixelAt(image, 80, 0), fill.overlaidWith(t.selectorBorder.withAlpha(juce::uint8(115))), 2);
    const auto chevron = test::inkDifferingFrom(image, {134, 4, 20, 20}, fill, 16);
    ASSERT_FALSE(chevron.isEmpty());
    const juce::Colour ink = test::farthestColourFrom(image, chevron, fill);
    // Two layers of alpha 115 add up to about 115 + 115 * 140 / 255 = 178, which is below 200. An
    // opaque chevron would reach 255.
    EXPECT_LE(ink.getAlpha(), 200) << "the chevron is dimmed too";

    // A disabled step button dims its chevron to 0x73.
    Selector stepper;
    stepper.variant = Selector::Variant::Stepper;
    stepper.setSize(160, 28);
    stepper.applyVariant();
    stepper.setEnabled(false);
    // A clear image the size of the button receives nothing but the button's own drawing, so the
    // selector's fill cannot add to the alpha.
    juce::Image arrow(juce::Image::ARGB, 24, 28, true);
    {
        juce::Graphics g(arrow);
        stepper.stepPlusButton.paintButton(g, false, false);
    }
    // Soft edges are weaker than the body of the stroke, so the highest alpha found is that of the
    // stroke itself.
    int strongest = 0;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 24; ++x)
            strongest = std::max(strongest, int(arrow.getPixelAt(x, y).getAlpha()));
    EXPECT_NEAR(strongest, 0x73, 2);
}

// Hovering adds a faint shade and pressing a stronger one; if both apply, the pressed shade
// replaces the other and the two do not add up.
TEST(Selector, StepButtonsShadeWhenHoveredOrPressed)
{
    const Theme& t = theme();
    Selector selector;
    selector.variant = Selector::Variant::Stepper;
    selector.setSize(160, 28);
    selector.applyVariant();
    struct Case
    {
        const char* name;
        bool highlighted;
        bool down;
        int alpha;
    };
    for (const Case c : {Case{"rest", false, false, 0}, Case{"hovered", true, false, 0x1A},
                         Case{"pressed", false, true, 0x40}, Case{"both", true, true, 0x40}})
    {
        SCOPED_TRACE(c.name);
        juce::Image image(juce::Image::ARGB, 24, 28, true);
        {
            juce::Graphics g(image);
            selector.stepPlusButton.paintButton(g, c.highlighted, c.down);
        }
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "the shade leaves a 1 px edge";
        // This pixel is inside the 1 px edge but clear of the chevron, whose box starts at (8, 6),
        // so it shows the shade alone.
        EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), c.alpha);
        if (c.alpha > 0)
        {
            // JUCE images store premultiplied colour, so at a low alpha the channels come back
            // slightly rounded; the tolerance allows for that.
            EXPECT_PRED3(sameColour, image.getPixelAt(2, 2), t.selectorText.withAlpha(juce::uint8(c.alpha)), 3);
        }
    }
}

TEST(Selector, ChevronsPointTheirWay)
{
    struct Case
    {
        ChevronDirection direction;
        int dx; // where the apex lies from the centre
        int dy;
    };
    for (const Case c : {Case{ChevronDirection::Up, 0, -1}, Case{ChevronDirection::Down, 0, 1},
                         Case{ChevronDirection::Left, -1, 0}, Case{ChevronDirection::Right, 1, 0}})
    {
        SCOPED_TRACE(int(c.direction));
        const juce::Image image = test::paintImage(40, 40, 1.0f, [&](juce::Graphics& g) {
            g.setColour(juce::Colours::white);
            strokeChevron(g, {0.0f, 0.0f, 40.0f, 40.0f}, c.direction, 2.0f);
        });
        // The arms span 2 * 10 across the opening and 2 * 5 towards the apex. With the 2 px stroke
        // this makes 22 x 12, or 12 x 22 for the sideways directions.
        const auto ink = test::inkBounds(image, 128);
        // a = 10 across the opening, b = 5 towards the apex.
        if (c.dx == 0)
        {
            EXPECT_NEAR(ink.getWidth(), 22, 2);
            EXPECT_NEAR(ink.getHeight(), 12, 2);
            // For Up the apex is at (20, 15) and must be inked, while (20, 25) lies between the
            // arm ends and must stay clear. A chevron turned the wrong way would fail both checks
            // although its bounds are the same.
            EXPECT_GT(pixelAt(image, 20, 20 + 5 * c.dy).getAlpha(), 128) << "the apex";
            EXPECT_LT(pixelAt(image, 20, 20 - 5 * c.dy).getAlpha(), 64) << "the open side";
        }
        else
        {
            EXPECT_NEAR(ink.getWidth(), 12, 2);
            EXPECT_NEAR(ink.getHeight(), 22, 2);
            EXPECT_GT(pixelAt(image, 20 + 5 * c.dx, 20).getAlpha(), 128) << "the apex";
            EXPECT_LT(pixelAt(image, 20 - 5 * c.dx, 20).getAlpha(), 64) << "the open side";
        }
    }
    // A value other than the four directions must not draw an arbitrary arrow: at most a dot
    // within 3 px of the centre is accepted.
    const juce::Image none = test::paintImage(40, 40, 1.0f, [](juce::Graphics& g) {
        g.setColour(juce::Colours::white);
        strokeChevron(g, {0.0f, 0.0f, 40.0f, 40.0f}, static_cast<ChevronDirection>(9), 2.0f);
    });
    const auto dot = test::inkBounds(none, 0);
    EXPECT_TRUE(dot.isEmpty() || juce::Rectangle<int>(17, 17, 6, 6).contains(dot)) << dot.toString();
}

// The owner's painter gets a box right behind the selected text and is called once per paint.
// Filling the box with red shows that its drawing ends up on top.
TEST(Selector, ItemMarksArePaintedAfterTheSelectedText)
{
    Selector selector;
    selector.combo.addItem("Alpha", 1);
    selector.combo.setSelectedId(1, juce::dontSendNotification);
    std::vector<std::pair<juce::Rectangle<float>, juce::String>> calls;
    selector.itemDecorationPainter = [&](juce::Graphics& g, juce::Rectangle<float> box, const juce::String& text) {
        calls.emplace_back(box, text);
        g.setColour(juce::Colours::red);
        g.fillRect(box);
    };
    selector.setSize(200, 28);
    selector.applyVariant();
    const juce::Image image = paintComponent(selector, 1.0f);
    ASSERT_EQ(calls.size(), 1u);
    // The left inset of 8, the text's width and a gap of 8. The mark is 10 px wide and starts at y
    // = (28 - 10) / 2 = 9.
    const float x = 8.0f + sansFontPt(10.0f, 500).getStringWidthFloat("Alpha") + 8.0f;
    EXPECT_FLOAT_EQ(calls[0].first.getX(), x);
    EXPECT_FLOAT_EQ(calls[0].first.getY(), 9.0f);
    EXPECT_FLOAT_EQ(calls[0].first.getWidth(), 10.0f);
    EXPECT_EQ(calls[0].second, "Alpha");
    EXPECT_PRED3(sameColour, pixelAt(image, int(x) + 5, 14), juce::Colours::red, 2);
    // From 200 px go 32 for the chevron side, 18 for the mark with its gap (10 + 8) and 8 for the
    // left inset, which leaves 142.
    EXPECT_EQ(selector.layout().value.getWidth(), 200 - 32 - 18 - 8) << "room kept for the mark";

    // Cleared so that the count below covers the second paint alone. A stepper still calls the
    // painter with the text, but gives it no room to draw in.
    calls.clear();
    selector.variant = Selector::Variant::Stepper;
    selector.applyVariant();
    paintComponent(selector, 1.0f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].first.isEmpty()) << "steppers pass an empty box";
}

// With no width, subtracting insets, captions and arrow columns would go below zero; each box of
// the layout must be limited to 0 instead.
TEST(Selector, ZeroSizedSelectorsPaintWithoutHarm)
{
    for (const auto variant : {Selector::Variant::Dropdown, Selector::Variant::LabelledDropdown,
                               Selector::Variant::Stepper, Selector::Variant::LargeStepper})
    {
        Selector selector;
        addFiveItems(selector);
        selector.variant = variant;
        selector.leadingLabel = "Key";
        selector.setSize(0, 0);
        selector.applyVariant();
        const auto lay = selector.layout();
        for (const auto& box : {lay.value, lay.leadingLabel, lay.trailingLabel, lay.chevron, lay.stepPlusArea,
                                lay.stepMinusArea})
        {
            EXPECT_GE(box.getWidth(), 0);
            EXPECT_GE(box.getHeight(), 0);
        }
        paintComponent(selector, 1.0f);
        // Stepping depends on the items and not on the size, so it has to work on a selector that
        // occupies no space.
        selector.step(1);
    }
}

} // namespace
} // namespace zavrin::ui
