/*
 * Drives a Selector's dropdown list from opening to commit or dismissal and checks its rows,
 * geometry, input handling and pixels. Opening the combo's popup turns its root menu into rows and
 * places the list over the selector's top-level component. Keys and mouse releases then act on the
 * highlighted or pressed row, and a commit closes the list and reports the id through the combo.
 * Most tests share a Fixture whose Window records whatever the list passes on. They read and set
 * the dropdown's fields directly, so row indexes must agree with the Row enum.
 */
#include "ui/toolkit/Selector.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"
#include "support/ControlTestSupport.h"
#include "support/ImageChecks.h"
#include "support/MessageLoop.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>

// The dropdown list, opened headless: the selector's top-level component has no window, which is
// enough to open the list, press keys at it and release the pointer on its rows.

namespace zavrin::ui
{
namespace
{

using test::paintComponent;
using test::pixelAt;
using test::sameColour;

// The window around a selector: records the keys and focus changes that reach it.
struct Window : juce::Component
{
    // Records the key whether or not it claims it. The return value travels back through the
    // list's own keyPressed, so a test can tell a handled key from one that nobody wanted.
    bool keyPressed(const juce::KeyPress& key) override
    {
        keys.push_back(key);
        return handleKeys;
    }
    bool keyStateChanged(bool isKeyDown) override
    {
        ++keyStates;
        // Releases are not claimed even with handleKeys set, which gives the tests one true and
        // one false answer to follow back through the list.
        return isKeyDown && handleKeys;
    }
    void focusOfChildComponentChanged(FocusChangeType) override { ++focusChanges; }

    std::vector<juce::KeyPress> keys;
    int keyStates = 0;
    int focusChanges = 0;
    bool handleKeys = true;
};

// Rows of the menu below, in order.
enum Row
{
    // The values are indexes into dropdown.rows, so their order must follow the order in which
    // Fixture adds its headings, items and separator.
    kFactoryHeader,
    kAlpha,
    kBeta, // disabled
    kSeparator,
    kUserHeader,
    kGamma, // selected, with a badge
    kSaveAs, // an action
    // Seven, although the combo gets eight entries: the item with id 5 is hidden and has no row.
    kRowCount,
};

struct Fixture
{
    // The defaults leave ample room below the selector, whose bottom edge is at 40 + 28 = 68.
    // Tests about tight space pass their own sizes.
    Fixture(int windowWidth = 400, int windowHeight = 400, juce::Rectangle<int> selectorBounds = {20, 40, 150, 28})
    {
        window.setSize(windowWidth, windowHeight);
        window.addAndMakeVisible(selector);
        selector.setBounds(selectorBounds);
        selector.combo.addSectionHeading("Factory");
        selector.combo.addItem("Alpha", 1);
        selector.combo.addItem("Beta", 2);
        selector.combo.setItemEnabled(2, false);
        selector.combo.addSeparator();
        selector.combo.addSectionHeading("User");
        selector.combo.addItem("Gamma", 3);
        selector.combo.addItem("Save As", 4);
        selector.combo.addItem("Hidden", 5);
        selector.combo.setSelectedId(3, juce::dontSendNotification);
        selector.actionItemIds = {4};
        // Hidden ids stay in the combo's menu and are left out when the rows are built.
        selector.hiddenItemIds = {5};
        selector.rowBadgeText = [](const juce::PopupMenu::Item& item) {
            return item.itemID == 3 ? juce::String("NEW") : juce::String();
        };
        // Logs the id at each change, so tests can tell a commit from a selection that was merely
        // set. The lambda holds this, so a Fixture must stay where it was built.
        selector.combo.onChange = [this] { changes.push_back(selector.combo.getSelectedId()); };
        // Without a binding there would be no gesture for the Return test to find in its recorder.
        selector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::HeaderPerformanceSelector));
        selector.applyVariant();
    }

    // The list is open by the time showPopup returns. The reference is to a member of the
    // selector, so it stays valid after a dismissal and names the same object at the next opening.
    SelectorDropdown& open()
    {
        selector.combo.showPopup();
        return selector.dropdown;
    }

    // Declared before the selector and so destroyed after it. A list still open at the end of a
    // test can then be taken off a window that still exists.
    Window window;
    Selector selector;
    std::vector<int> changes;
};

// The text height at 10 pt plus 16 px of padding, rounded to whole pixels. Items and headers share
// this height, while separators take 9 px and actions 44 px.
int plainRowHeight()
{
    return juce::roundToInt(sansFontPt(10.0f, 500).getHeight() + 16.0f);
}

// A point in the middle of a row, in the rows component's coordinates.
juce::Point<float> rowCentre(const SelectorDropdown& dropdown, int row)
{
    return {float(dropdown.rowsComponent.getWidth()) / 2.0f,
            float(dropdown.rowTops[std::size_t(row)] + dropdown.rowHeights[std::size_t(row)] / 2)};
}

TEST(SelectorDropdown, IsClosedUntilOpened)
{
    Selector selector;
    const SelectorDropdown& dropdown = selector.dropdown;
    EXPECT_FALSE(dropdown.isVisible());
    EXPECT_EQ(dropdown.getParentComponent(), nullptr);
    EXPECT_TRUE(dropdown.rows.empty());
    EXPECT_EQ(dropdown.contentHeight, 0);
    EXPECT_TRUE(dropdown.listBounds.isEmpty());
    EXPECT_FALSE(dropdown.scrollable);
    EXPECT_EQ(dropdown.highlightedRow, -1);
    EXPECT_EQ(dropdown.hoveredRow, -1);
    // The viewport is wired to the rows component before any opening, so opening has only to fill
    // and size it.
    EXPECT_EQ(dropdown.viewport.getViewedComponent(), &dropdown.rowsComponent);
    EXPECT_TRUE(dropdown.viewport.isVisible());
    EXPECT_TRUE(dropdown.getWantsKeyboardFocus());
}

TEST(SelectorDropdown, OpensOverTheWindowWithTheTopLevelRowsBelowTheSelector)
{
    Fixture f;
    SelectorDropdown& dropdown = f.open();
    EXPECT_TRUE(dropdown.isVisible());
    EXPECT_EQ(dropdown.getParentComponent(), &f.window);
    EXPECT_EQ(dropdown.getBounds(), f.window.getLocalBounds());
    EXPECT_EQ(f.window.getChildren().getLast(), &dropdown) << "on top";

    ASSERT_EQ(dropdown.rows.size(), size_t(kRowCount)) << "the hidden item is left out";
    const auto& r = dropdown.rows;
    EXPECT_TRUE(r[kFactoryHeader].isHeader);
    EXPECT_EQ(r[kFactoryHeader].text, "Factory");
    // Headers carry id 0, the value a combo uses for no selection, so a header cannot pass for a
    // menu item.
    EXPECT_EQ(r[kFactoryHeader].itemId, 0);
    EXPECT_EQ(r[kAlpha].itemId, 1);
    EXPECT_FALSE(r[kBeta].isEnabled);
    EXPECT_TRUE(r[kSeparator].isSeparator);
    EXPECT_TRUE(r[kGamma].isSelected);
    EXPECT_FALSE(r[kAlpha].isSelected);
    EXPECT_EQ(r[kGamma].badge, "NEW");
    EXPECT_TRUE(r[kAlpha].badge.isEmpty());
    EXPECT_TRUE(r[kSaveAs].isAction);
    EXPECT_FALSE(r[kGamma].isAction);
    // Opening starts the highlight on the selected row, so the arrow keys move from the current
    // choice.
    EXPECT_EQ(dropdown.highlightedRow, int(kGamma));

    const int plain = plainRowHeight();
    // In Row order. The action's 44 px hold a button with 8 px margins above and below, which
    // leaves 28 px for the button itself.
    const std::vector<int> heights = {plain, plain, plain, 9, plain, plain, 44};
    EXPECT_EQ(dropdown.rowHeights, heights);
    // Three plain rows come before the separator: the Factory header, Alpha and the disabled Beta.
    // Disabled rows keep their full height.
    EXPECT_EQ(dropdown.rowTops[kSeparator], 3 * plain);
    EXPECT_EQ(dropdown.contentHeight, 5 * plain + 9 + 44);

    // Below the selector with a 2 px gap, at least as wide as it, not scrollable.
    EXPECT_EQ(dropdown.listBounds, juce::Rectangle<int>(20, 70, 150, dropdown.contentHeight));
    EXPECT_FALSE(dropdown.scrollable);
    // The card keeps a 1 px outline on each side, so the rows get 150 - 2 = 148 px.
    EXPECT_EQ(dropdown.viewport.getBounds(), dropdown.listBounds.reduced(1));
    EXPECT_EQ(dropdown.rowsComponent.getWidth(), 148);
    EXPECT_EQ(dropdown.rowsComponent.getHeight(), dropdown.contentHeight);
}

TEST(SelectorDropdown, TakesTheScaleOfTheSelectorsWindowAndLaysOutInItsUnits)
{
    // A host or the player's window scale transforms the window between the selector and the
    // top-level component the list lives on: the list must come out as large as the selector.
    Fixture f(800, 800);
    // Declared after the fixture and so destroyed first. A juce::Component detaches its children
    // without deleting them, so the fixture's selector outlives its temporary parent.
    juce::Component scaledWindow;
    f.window.removeChildComponent(&f.selector);
    f.window.addAndMakeVisible(scaledWindow);
    scaledWindow.setBounds(0, 0, 400, 400);
    // The selector's bounds stay in unscaled units, while on the top-level window its 150 px now
    // take up 300.
    scaledWindow.setTransform(juce::AffineTransform::scale(2.0f));
    scaledWindow.addAndMakeVisible(f.selector);
    f.selector.setBounds(20, 40, 150, 28);

    SelectorDropdown& dropdown = f.open();
    EXPECT_EQ(dropdown.getParentComponent(), &f.window);
    EXPECT_TRUE(dropdown.getTransform() == juce::AffineTransform::scale(2.0f));
    // The window is 800 px wide and the list is drawn at twice its size, so 800 / 2 = 400 of its
    // own units cover the window.
    EXPECT_EQ(dropdown.getBounds(), juce::Rectangle<int>(0, 0, 400, 400)) << "covers the window in its own units";
    EXPECT_EQ(dropdown.listBounds, juce::Rectangle<int>(20, 70, 150, dropdown.contentHeight))
        << "below the selector, as wide as it";
    // Converts the card back to the window's units, where the width is 150 * 2 = 300 and the top
    // is 70 * 2 = 140.
    const auto listInWindow = f.window.getLocalArea(&dropdown, dropdown.listBounds);
    EXPECT_EQ(listInWindow.getWidth(), 300);
    EXPECT_EQ(listInWindow.getY(), 140);

    // Opened again without the scale, the list drops it.
    f.selector.dropdown.dismiss();
    scaledWindow.setTransform({});
    // The same dropdown object is opened a second time, so a transform left over from the first
    // opening would show here.
    SelectorDropdown& plain = f.open();
    EXPECT_TRUE(plain.getTransform().isIdentity());
    EXPECT_EQ(plain.getBounds(), f.window.getLocalBounds());
}

TEST(SelectorDropdown, ContentWidthCountsTextTickMarkBadgeAndButton)
{
    const juce::Font font = sansFontPt(10.0f, 500);
    // Rounds up to whole pixels, as a width rounded down could fall a fraction short of the text.
    const auto ceilWidth = [](const juce::Font& f, const juce::String& text) {
        return int(std::ceil(f.getStringWidthFloat(text)));
    };
    SelectorDropdown::Style style;
    style.font = font;
    const juce::String longText = "A rather long preset name";
    struct Case
    {
        const char* name;
        SelectorDropdown::Row row;
        bool decoration;
        int expected;
    };
    SelectorDropdown::Row item;
    item.text = longText;
    item.itemId = 1;
    SelectorDropdown::Row badged = item;
    badged.badge = "NEW";
    SelectorDropdown::Row action = item;
    action.isAction = true;
    SelectorDropdown::Row header = item;
    header.isHeader = true;
    header.itemId = 0;
    SelectorDropdown::Row separator;
    separator.isSeparator = true;
    // Text is set on purpose: a separator must count as 0 px wide even when its row carries some.
    separator.text = "ignored";
    // The text plus 8 px of padding at either side and the 18 px column that holds the tick. The
    // column is counted even for rows that are not selected.
    const int text = ceilWidth(font, longText) + 16 + 18;
    // A mark adds 26 px, the 8 px gap before it and the 18 px from its left edge to the badge. A
    // badge adds its own text width plus 20. An action is measured in upper case at weight 600 and
    // has no tick column.
    const Case cases[] = {
        {"item", item, false, text},
        {"header", header, false, text},
        {"item with a mark", item, true, text + 26},
        {"item with a badge", badged, false, text + ceilWidth(sansFontPt(9.0f, 600), "NEW") + 20},
        {"both side by side", badged, true, text + 26 + ceilWidth(sansFontPt(9.0f, 600), "NEW") + 20},
        {"action", action, false, ceilWidth(sansFontPt(10.0f, 600), longText.toUpperCase()) + 24 + 16},
        {"separator", separator, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SelectorDropdown::measureContentWidth({c.row}, style, c.decoration), c.expected);
    }
    // With no rows the decoration flag alone must not add any width.
    EXPECT_EQ(SelectorDropdown::measureContentWidth({}, style, true), 0);
}

// The highlight walks from one selectable row to the next and stops at both ends without wrapping.
// Up from Gamma, row 5, passes rows 4, 3 and 2 and lands on row 1. With no highlight, Down starts
// at row 1 while Up leaves it at -1.
TEST(SelectorDropdown, KeysMoveTheHighlightOverHeadersSeparatorsAndDisabledRows)
{
    using K = juce::KeyPress;
    struct Case
    {
        const char* name;
        int start;
        std::vector<int> keys;
        int expected;
    };
    const Case cases[] = {
        {"up from Gamma skips header, separator and the disabled Beta", kGamma, {K::upKey}, kAlpha},
        {"up on the first selectable row changes nothing", kAlpha, {K::upKey}, kAlpha},
        {"up with no highlight changes nothing", -1, {K::upKey}, -1},
        {"down with no highlight: the first selectable row", -1, {K::downKey}, kAlpha},
        {"down from Alpha skips Beta, separator and header", kAlpha, {K::downKey}, kGamma},
        {"the action row counts as selectable", kGamma, {K::downKey}, kSaveAs},
        {"down at the end changes nothing", kSaveAs, {K::downKey}, kSaveAs},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        SelectorDropdown& dropdown = f.open();
        // Set directly, so that each case starts from its own row and not from the selected Gamma.
        dropdown.highlightedRow = c.start;
        // The arrow keys return true even where the highlight cannot move. Otherwise Up on the
        // first row would go on to the window.
        for (const int key : c.keys)
            EXPECT_TRUE(dropdown.keyPressed(K(key)));
        EXPECT_EQ(dropdown.highlightedRow, c.expected);
        EXPECT_TRUE(dropdown.isVisible());
        EXPECT_TRUE(f.window.keys.empty()) << "used keys stay with the list";
    }
}

TEST(SelectorDropdown, ReturnCommitsTheHighlightedRowOnce)
{
    // Both recorder objects come before the Fixture and so outlive it, which keeps them in place
    // for as long as the selector can report anything.
    test::RecordingInteractionRecorder recorder;
    test::ScopedInteractionRecorder installed(recorder);
    Fixture f;
    SelectorDropdown& dropdown = f.open();
    dropdown.highlightedRow = kAlpha;
    EXPECT_TRUE(dropdown.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_FALSE(dropdown.isVisible());
    EXPECT_EQ(dropdown.getParentComponent(), nullptr);
    EXPECT_EQ(f.selector.combo.getSelectedId(), 1);
    // No message loop runs in this test, so the entry can only come from a synchronous
    // notification during the key press.
    EXPECT_EQ(f.changes, std::vector<int>{1}) << "the owner hears at once";
    ASSERT_EQ(recorder.gestures.size(), 1u);
    EXPECT_EQ(recorder.gestures[0].origin, int(InputOrigin::Mouse)) << "a row chosen by key reports Mouse";
    // A commit clears the rows and the commit callback, so the closed list holds nothing that
    // could be committed a second time.
    EXPECT_TRUE(dropdown.rows.empty());
    EXPECT_FALSE(dropdown.onCommit);
}

TEST(SelectorDropdown, ReturnOnNothingChoosableLeavesTheListOpen)
{
    // No highlight at all, then one row of each kind that cannot be chosen. Opening never
    // highlights these, so the test puts the highlight there itself.
    for (const int row : {-1, int(kFactoryHeader), int(kBeta), int(kSeparator)})
    {
        SCOPED_TRACE(row);
        Fixture f;
        SelectorDropdown& dropdown = f.open();
        dropdown.highlightedRow = row;
        // Return counts as used even when it commits nothing, so it does not go on to the window.
        EXPECT_TRUE(dropdown.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
        EXPECT_TRUE(dropdown.isVisible());
        EXPECT_EQ(f.selector.combo.getSelectedId(), 3);
        EXPECT_TRUE(f.changes.empty());
    }
}

TEST(SelectorDropdown, EscapeClosesWithoutChoosing)
{
    Fixture f;
    int dismissals = 0;
    SelectorDropdown& dropdown = f.open();
    // The selector installs its own dismissal handler when it opens the list. The copy lets the
    // counting wrapper call it afterwards, so the selector's part of closing still takes place.
    const auto installed = dropdown.onDismiss;
    ASSERT_TRUE(installed);
    dropdown.onDismiss = [&, installed] {
        ++dismissals;
        installed();
    };
    EXPECT_TRUE(dropdown.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(dropdown.isVisible());
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(f.selector.combo.getSelectedId(), 3);
    EXPECT_TRUE(f.changes.empty());
    // The list is already closed here, so a second dismissal must not run the handler again.
    dropdown.dismiss();
    EXPECT_EQ(dismissals, 1) << "dismissing a closed list does nothing";
    EXPECT_TRUE(dropdown.onDismiss) << "kept across openings";
}

TEST(SelectorDropdown, KeysItDoesNotUseReachTheWindow)
{
    struct Case
    {
        const char* name;
        juce::KeyPress key;
    };
    // The list claims its keys only without modifiers. The last three cases are keys it does use,
    // each with one modifier added, and they must be passed on like any letter.
    const Case cases[] = {
        {"a letter", juce::KeyPress('a', {}, 'a')},
        {"up with shift", juce::KeyPress(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)},
        {"return with control", juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0)},
        {"escape with alt", juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        SelectorDropdown& dropdown = f.open();
        const int highlighted = dropdown.highlightedRow;
        // The true comes from the Window, which claims keys while handleKeys is set; the list
        // merely hands the answer back.
        EXPECT_TRUE(dropdown.keyPressed(c.key));
        ASSERT_EQ(f.window.keys.size(), 1u);
        EXPECT_EQ(f.window.keys[0], c.key);
        EXPECT_TRUE(dropdown.isVisible());
        EXPECT_EQ(dropdown.highlightedRow, highlighted);
        f.window.handleKeys = false;
        EXPECT_FALSE(dropdown.keyPressed(c.key)) << "nobody handled it";
    }
    Fixture f;
    SelectorDropdown& dropdown = f.open();
    EXPECT_TRUE(dropdown.keyStateChanged(true));
    EXPECT_EQ(f.window.keyStates, 1);
    // The Window answers false to a key release even though handleKeys is set, and that answer too
    // must come back unchanged.
    EXPECT_FALSE(dropdown.keyStateChanged(false));
}

TEST(SelectorDropdown, FocusChangesAreForwardedToTheOwnersAncestors)
{
    Fixture f;
    SelectorDropdown& dropdown = f.open();
    // Called by hand, since no real focus moves while the window is not on the desktop.
    dropdown.focusLost(juce::Component::focusChangedByMouseClick);
    EXPECT_EQ(f.window.focusChanges, 1);
    EXPECT_TRUE(dropdown.isVisible()) << "losing focus does not close the list";
    dropdown.dismiss();
    // The owner still exists at this point, so it is the closed state alone that stops the
    // forwarding.
    dropdown.focusLost(juce::Component::focusChangedByMouseClick);
    EXPECT_EQ(f.window.focusChanges, 1) << "a closed list forwards nothing";
}

TEST(SelectorDropdown, HoverLightsOnlyEnabledItemRows)
{
    struct Case
    {
        const char* name;
        int row;
        int expected;
    };
    const Case cases[] = {
        {"an item", kAlpha, kAlpha},
        {"a header", kFactoryHeader, -1},
        {"a separator", kSeparator, -1},
        {"a disabled item", kBeta, -1},
        {"an action row", kSaveAs, -1},
    };
    // One list serves all the cases, so their order matters: Alpha is lit first, and moving on to
    // the header must clear it again.
    Fixture f;
    SelectorDropdown& dropdown = f.open();
    test::MouseGesture mouse(dropdown.rowsComponent);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto at = rowCentre(dropdown, c.row);
        dropdown.rowsComponent.mouseMove(test::mouseEventAt(dropdown.rowsComponent, at));
        EXPECT_EQ(dropdown.hoveredRow, c.expected);
    }
    // A row has to be lit before the exit, or the -1 afterwards would prove nothing.
    dropdown.rowsComponent.mouseMove(test::mouseEventAt(dropdown.rowsComponent, rowCentre(dropdown, kGamma)));
    EXPECT_EQ(dropdown.hoveredRow, int(kGamma));
    dropdown.rowsComponent.mouseExit(test::mouseEventAt(dropdown.rowsComponent, {0.0f, 0.0f}));
    EXPECT_EQ(dropdown.hoveredRow, -1);
}

TEST(SelectorDropdown, ReleasesCommitRowsAndActionsOnlyInsideTheirButton)
{
    struct Case
    {
        const char* name;
        int row;
        float dx;  // from the row's left edge; negative: from its centre
        float dy;  // from the row's top
        int expected; // the selected id afterwards; 3 means nothing changed
    };
    // With 8 px margins in a 44 px row, the action's button spans y 8 to 36. A release at 22 is
    // inside it, while 4 and 40 fall in the margins. Plain items take a release anywhere in the
    // row.
    const Case cases[] = {
        {"an item", kAlpha, -1.0f, 14.0f, 1},
        {"a header", kFactoryHeader, -1.0f, 10.0f, 3},
        {"a disabled item", kBeta, -1.0f, 10.0f, 3},
        {"a separator", kSeparator, -1.0f, 4.0f, 3},
        {"an action inside its button", kSaveAs, 20.0f, 22.0f, 4},
        {"an action in its left margin", kSaveAs, 4.0f, 22.0f, 3},
        {"an action in its top margin", kSaveAs, 40.0f, 4.0f, 3},
        {"an action in its bottom margin", kSaveAs, 40.0f, 40.0f, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh list for each case, because a commit closes it and changes the selected id.
        Fixture f;
        SelectorDropdown& dropdown = f.open();
        const float x = c.dx < 0.0f ? float(dropdown.rowsComponent.getWidth()) / 2.0f : c.dx;
        const float y = float(dropdown.rowTops[std::size_t(c.row)]) + c.dy;
        test::MouseGesture mouse(dropdown.rowsComponent);
        mouse.press(x, y);
        EXPECT_TRUE(dropdown.isVisible()) << "a press alone chooses nothing";
        mouse.release(x, y);
        EXPECT_EQ(f.selector.combo.getSelectedId(), c.expected);
        // Only a commit closes the list. Releases on headers, separators, disabled rows and
        // margins leave it open, and the id stays at 3.
        EXPECT_EQ(dropdown.isVisible(), c.expected == 3);
    }
    // A release in the right margin of the action row, and one dragged off the list.
    Fixture f;
    SelectorDropdown& dropdown = f.open();
    const int width = dropdown.rowsComponent.getWidth();
    test::MouseGesture mouse(dropdown.rowsComponent);
    // With rows 148 px wide, x 144 lies in the right margin of the button. The next release has
    // the height of Alpha's row but lies 30 px beyond its right edge, so the height alone must not
    // pick a row.
    mouse.release(float(width - 4), float(dropdown.rowTops[kSaveAs] + 22));
    mouse.release(float(width + 30), float(dropdown.rowTops[kAlpha] + 10));
    EXPECT_TRUE(dropdown.isVisible());
    EXPECT_EQ(f.selector.combo.getSelectedId(), 3);
}

TEST(SelectorDropdown, APressOutsideTheCardCloses)
{
    Fixture f;
    SelectorDropdown& dropdown = f.open();
    const auto card = dropdown.listBounds;
    // The viewport sits 1 px inside the card, so the corner pixel belongs to the overlay itself
    // and not to the rows. The press is therefore sent to the dropdown, which must still count it
    // as inside.
    test::MouseGesture(dropdown).press(float(card.getX()), float(card.getY()));
    EXPECT_TRUE(dropdown.isVisible()) << "the card's own edge";
    // The card spans x 20 to 170, so this press lands at x 175, outside it but still on the
    // overlay that covers the window.
    test::MouseGesture(dropdown).press(float(card.getRight() + 5), float(card.getY()));
    EXPECT_FALSE(dropdown.isVisible());
    EXPECT_EQ(f.selector.combo.getSelectedId(), 3);
}

TEST(SelectorDropdown, OpeningAgainReplacesTheOpenList)
{
    Fixture f;
    SelectorDropdown& dropdown = f.open();
    // Moved away from the selected row, so that the reopened list shows whether it resets the
    // highlight.
    dropdown.highlightedRow = kAlpha;
    f.selector.combo.addItem("Delta", 6);
    f.open();
    // Delta is added at the end and takes index 7, so the indexes in Row still hold for the rows
    // before it.
    EXPECT_EQ(dropdown.rows.size(), size_t(kRowCount + 1));
    EXPECT_EQ(dropdown.highlightedRow, int(kGamma));
    // Counts how often the window holds the list as a child; opening twice must leave one entry.
    int overlays = 0;
    for (auto* child : f.window.getChildren())
        overlays += child == &dropdown ? 1 : 0;
    EXPECT_EQ(overlays, 1);
    // A press on the selector itself opens the list as well.
    dropdown.dismiss();
    test::MouseGesture(f.selector).press(2.0f, 2.0f);
    EXPECT_TRUE(dropdown.isVisible());
}

TEST(SelectorDropdown, OpensAboveWhenBelowIsShort)
{
    // 50 px below, 300 above: the card ends 2 px above the selector.
    Fixture f(400, 378, {20, 300, 150, 28});
    SelectorDropdown& dropdown = f.open();
    EXPECT_EQ(dropdown.listBounds.getBottom(), 298);
    // The 298 px above the selector hold the whole content, so changing sides cuts nothing off.
    EXPECT_EQ(dropdown.listBounds.getHeight(), dropdown.contentHeight);
    EXPECT_FALSE(dropdown.scrollable);
}

TEST(SelectorDropdown, ALongListIsCutScrollableAndShowsTheSelectedRow)
{
    Window window;
    Selector selector;
    window.setSize(300, 200);
    window.addAndMakeVisible(selector);
    selector.setBounds(10, 10, 60, 28);
    // No headings, so the row index is the id less one and id 35 is row 34.
    for (int id = 1; id <= 40; ++id)
        selector.combo.addItem("Item " + juce::String(id), id);
    selector.combo.setSelectedId(35, juce::dontSendNotification);
    selector.applyVariant();
    SelectorDropdown& dropdown = selector.dropdown;
    selector.combo.showPopup();

    ASSERT_TRUE(dropdown.scrollable);
    EXPECT_EQ(dropdown.listBounds.getY(), 40);
    // The list starts 2 px below the selector's bottom edge at 38 and runs down to the window's
    // edge: 200 - 40 = 160.
    EXPECT_EQ(dropdown.listBounds.getHeight(), 160);
    const int thickness = dropdown.viewport.getScrollBarThickness();
    const int content = SelectorDropdown::measureContentWidth(dropdown.rows, dropdown.style, false);
    // Needed for the next check: if the content were narrower than the 60 px selector, the minimum
    // width could hide whether room for the scroll bar was added.
    ASSERT_GT(content, 60);
    EXPECT_EQ(dropdown.listBounds.getWidth(), content + thickness) << "the scroll bar takes its own room";
    EXPECT_EQ(dropdown.rowsComponent.getWidth(), dropdown.viewport.getWidth() - thickness);
    EXPECT_TRUE(dropdown.viewport.getVerticalScrollBar().isVisible());
    EXPECT_EQ(dropdown.viewport.getVerticalScrollBar().findColour(juce::ScrollBar::thumbColourId),
              theme().selectorChevron);

    const auto visibleTop = [&] { return dropdown.viewport.getViewPositionY(); };
    // True only if the whole row lies within the view, from its top edge to its bottom edge.
    const auto rowVisible = [&](int row) {
        const int top = dropdown.rowTops[std::size_t(row)];
        return top >= visibleTop() && top + dropdown.rowHeights[std::size_t(row)] <=
                                           visibleTop() + dropdown.viewport.getViewHeight();
    };
    EXPECT_EQ(dropdown.highlightedRow, 34);
    EXPECT_TRUE(rowVisible(34));
    EXPECT_GT(visibleTop(), 0);
    // Every row here can be selected, so each press moves by one: 34 - 30 = 4.
    for (int i = 0; i < 30; ++i)
        dropdown.keyPressed(juce::KeyPress(juce::KeyPress::upKey));
    EXPECT_EQ(dropdown.highlightedRow, 4);
    EXPECT_TRUE(rowVisible(4));
    // Going up, the view stops as soon as the row touches its top edge, neither centring the row
    // nor scrolling past it.
    EXPECT_EQ(visibleTop(), dropdown.rowTops[4]) << "scrolled just far enough";
}

TEST(SelectorDropdown, AListWiderThanTheWindowTakesItsWidth)
{
    Window window;
    Selector selector;
    window.setSize(120, 300);
    window.addAndMakeVisible(selector);
    // Only 60 px remain to the right of x 60, so the card has to move left to 0 before it can use
    // the full 120 px.
    selector.setBounds(60, 10, 50, 28);
    selector.combo.addItem("A preset name far too long for this narrow window", 1);
    selector.combo.showPopup();
    EXPECT_EQ(selector.dropdown.listBounds.getX(), 0);
    EXPECT_EQ(selector.dropdown.listBounds.getWidth(), 120);
}

TEST(SelectorDropdown, BadMenusOpenWithoutHarm)
{
    struct Case
    {
        const char* name;
        // Runs when the selector already has its parent and bounds, and before applyVariant and
        // the opening.
        std::function<void(Selector&)> setUp;
        int windowWidth;
        int windowHeight;
        juce::Rectangle<int> bounds;
        int chosen; // what Down and Return choose; 0: nothing can be chosen
    };
    const Case cases[] = {
        {"an empty menu", [](Selector&) {}, 300, 300, {10, 10, 100, 28}, 0},
        {"only headers and separators", [](Selector& s) {
             s.combo.addSectionHeading("Nothing");
             s.combo.addSeparator();
         }, 300, 300, {10, 10, 100, 28}, 0},
        {"every item disabled", [](Selector& s) {
             s.combo.addItem("One", 1);
             s.combo.addItem("Two", 2);
             s.combo.setItemEnabled(1, false);
             s.combo.setItemEnabled(2, false);
         }, 300, 300, {10, 10, 100, 28}, 0},
        {"every item hidden", [](Selector& s) {
             s.combo.addItem("One", 1);
             s.hiddenItemIds = {1};
         }, 300, 300, {10, 10, 100, 28}, 0},
        {"a selected id not in the menu", [](Selector& s) {
             s.combo.addItem("One", 1);
             s.combo.setSelectedId(9, juce::dontSendNotification);
         }, 300, 300, {10, 10, 100, 28}, 1},
        {"a selector of 0 px", [](Selector& s) { s.combo.addItem("One", 1); }, 300, 300, {10, 10, 0, 0}, 1},
        {"a window of 0 px", [](Selector& s) { s.combo.addItem("One", 1); }, 0, 0, {0, 0, 0, 0}, 1},
        {"a selector outside the window", [](Selector& s) { s.combo.addItem("One", 1); }, 100, 100,
         {300, 300, 100, 28}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Window window;
        Selector selector;
        window.setSize(c.windowWidth, c.windowHeight);
        window.addAndMakeVisible(selector);
        selector.setBounds(c.bounds);
        c.setUp(selector);
        selector.applyVariant();
        selector.combo.showPopup();
        SelectorDropdown& dropdown = selector.dropdown;
        EXPECT_TRUE(dropdown.isVisible());
        EXPECT_GE(dropdown.listBounds.getWidth(), 0);
        EXPECT_GE(dropdown.listBounds.getHeight(), 0);
        EXPECT_GE(dropdown.viewport.getWidth(), 0);
        EXPECT_GE(dropdown.rowsComponent.getWidth(), 0);
        // Read before any key is pressed, since the cases without a choice expect this same id
        // afterwards.
        const int selected = selector.combo.getSelectedId();
        // Down reaches the first selectable row, Up has nowhere further to go and Return commits
        // it. Where nothing can be selected, all three keys must do no harm.
        for (const int key : {juce::KeyPress::downKey, juce::KeyPress::upKey, juce::KeyPress::returnKey})
            dropdown.keyPressed(juce::KeyPress(key));
        EXPECT_EQ(selector.combo.getSelectedId(), c.chosen == 0 ? selected : c.chosen);
        // The list stays open exactly in the cases where Return found nothing to commit.
        EXPECT_EQ(dropdown.isVisible(), c.chosen == 0);
        if (window.getWidth() > 0)
            paintComponent(window, 1.0f);
        // Stepping through the same menus is run just to show that it copes with them; the
        // resulting selection is not checked.
        selector.step(1);
        selector.step(-1);
        // Cases that committed have closed the list already, so for them this repeats a dismissal,
        // which must do nothing.
        dropdown.dismiss();
        EXPECT_FALSE(dropdown.isVisible());
    }
}

TEST(SelectorDropdown, ASelectorWithoutParentHostsItsOwnList)
{
    Selector selector;
    selector.setSize(150, 28);
    selector.combo.addItem("One", 1);
    // A component without a parent is its own top-level component, so the overlay becomes a child
    // of the selector itself.
    selector.combo.showPopup();
    EXPECT_EQ(selector.dropdown.getParentComponent(), &selector);
    selector.dropdown.highlightedRow = 0;
    selector.dropdown.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(selector.combo.getSelectedId(), 1);
}

TEST(SelectorDropdown, DestroyingTheSelectorClosesTheListFirst)
{
    Window window;
    window.setSize(300, 300);
    // Held by pointer so that the test decides when the selector goes, while the window and its
    // open list are still there.
    auto selector = std::make_unique<Selector>();
    window.addAndMakeVisible(*selector);
    selector->setBounds(10, 10, 120, 28);
    selector->combo.addItem("One", 1);
    int commits = 0;
    selector->combo.onChange = [&] { ++commits; };
    selector->combo.showPopup();
    int dismissals = 0;
    const auto installed = selector->dropdown.onDismiss;
    // Captures the selector's handler by value, because the assignment replaces the original. The
    // handler runs once more while the selector is being destroyed, and its counter lives outside
    // the selector.
    selector->dropdown.onDismiss = [&dismissals, installed] {
        ++dismissals;
        installed();
    };
    // The selector and its open list, side by side under the window.
    ASSERT_EQ(window.getNumChildComponents(), 2);
    selector.reset();
    EXPECT_EQ(window.getNumChildComponents(), 0) << "no overlay is left behind";
    EXPECT_EQ(dismissals, 1) << "the list was closed, not just torn down";
    EXPECT_EQ(commits, 0);
}

// An owner that goes away while its list is open is simply not told any more.
TEST(SelectorDropdown, HoldsItsOwnerWeakly)
{
    Window window;
    window.setSize(300, 300);
    auto owner = std::make_unique<juce::Component>();
    window.addAndMakeVisible(*owner);
    owner->setBounds(10, 10, 100, 28);
    SelectorDropdown dropdown;
    SelectorDropdown::Row row;
    row.text = "One";
    row.itemId = 1;
    std::vector<int> committed;
    // Opened directly, with no Selector in between, so owner, window and commit callback can be
    // told apart and the owner removed alone.
    dropdown.open(*owner, window, {row}, {}, [&](int id) { committed.push_back(id); }, {});
    owner.reset();
    // The window is alive and would claim the letter, so the false shows that keys travel through
    // the owner's parents and not through the component the list is placed on.
    EXPECT_FALSE(dropdown.keyPressed(juce::KeyPress('a', {}, 'a'))) << "no owner, nobody to offer it to";
    EXPECT_TRUE(window.keys.empty());
    EXPECT_FALSE(dropdown.keyStateChanged(true));
    dropdown.focusLost(juce::Component::focusChangedDirectly);
    EXPECT_EQ(window.focusChanges, 0);
    // The commit callback does not depend on the owner, so a choice still gets through and closes
    // the list.
    dropdown.commitRow(0);
    EXPECT_EQ(committed, std::vector<int>{1});
    EXPECT_FALSE(dropdown.isVisible());
}

// In a real window on a display (scripts/test lends one): the open list takes the keyboard focus,
// a letter typed at it reaches the window's own key handling, and Escape gives the focus back to
// the selector. Keys enter through the window's peer, as the window system delivers them.
TEST(SelectorDropdown, InAWindowTakesTheFocusPassesLettersOnAndGivesTheFocusBack)
{
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (primary == nullptr || primary->userArea.isEmpty())
        GTEST_SKIP() << "no display (run under Xvfb, as scripts/test does)";
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process";

    Window window;
    Selector selector;
    window.setBounds(100, 100, 400, 300);
    // Lets the window itself take the keyboard focus when it is brought to the front.
    window.setWantsKeyboardFocus(true);
    window.addAndMakeVisible(selector);
    selector.setBounds(20, 20, 150, 28);
    selector.combo.addItem("One", 1);
    selector.combo.addItem("Two", 2);
    selector.combo.setSelectedId(1, juce::dontSendNotification);
    selector.applyVariant();
    window.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible(true);

    enum class Phase
    {
        WaitForWindow,
        WaitForListFocus,
        WaitForFocusBack,
        Done,
    };
    // The phases are stepped by the condition that the message loop polls. Each one acts and
    // returns false, so the loop can deliver the resulting focus change before the next phase
    // looks for it.
    Phase phase = Phase::WaitForWindow;
    double shownAt = 0.0;
    bool letterReachedWindow = false;
    bool listStillOpenAfterLetter = false;
    const auto result = test::runMessageLoopUntil(
        [&] {
            const double now = juce::Time::getMillisecondCounterHiRes();
            auto* peer = window.getPeer();
            switch (phase)
            {
                case Phase::WaitForWindow:
                    if (shownAt == 0.0 && window.isShowing())
                        shownAt = now;
                    // The window must have been showing for more than 300 ms before the list
                    // opens. shownAt stays 0.0 until the first poll that finds the window showing,
                    // and the wait counts from there.
                    if (shownAt > 0.0 && now - shownAt > 300.0 && peer != nullptr)
                    {
                        window.toFront(true);
                        selector.combo.showPopup();
                        phase = Phase::WaitForListFocus;
                    }
                    return false;
                case Phase::WaitForListFocus:
                    // False asks about the list alone: focus on one of its children would not
                    // count.
                    if (!selector.dropdown.hasKeyboardFocus(false))
                        return false;
                    // The peer was checked before this phase was entered. handleKeyPress delivers
                    // the key before it returns, so the results can be read straight afterwards.
                    peer->handleKeyPress(juce::KeyPress('a', {}, 'a'));
                    letterReachedWindow = window.keys.size() == 1 && window.keys[0].getKeyCode() == 'a';
                    listStillOpenAfterLetter = selector.dropdown.isVisible();
                    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
                    phase = Phase::WaitForFocusBack;
                    return false;
                case Phase::WaitForFocusBack:
                    // True also accepts focus on a child of the selector. Waiting for both
                    // conditions covers a focus change that arrives after the list has closed.
                    if (selector.dropdown.isVisible() || !selector.hasKeyboardFocus(true))
                        return false;
                    phase = Phase::Done;
                    return true;
                case Phase::Done: return true;
            }
            return true;
        },
        10000);

    // On a timeout the number names the phase that got stuck; 1, for example, means that the list
    // never received the focus.
    ASSERT_EQ(result, test::MessageLoopResult::ConditionMet) << "phase " << static_cast<int>(phase);
    EXPECT_TRUE(letterReachedWindow);
    EXPECT_TRUE(listStillOpenAfterLetter);
    EXPECT_EQ(window.keys.size(), 1u) << "Escape stayed with the list";
    EXPECT_EQ(selector.combo.getSelectedId(), 1);
    window.removeFromDesktop();
}

// The open list by its pixels: card, highlight, tick, badge, action button, separator and a mark
// beside the badge.
TEST(SelectorDropdown, PaintsCardRowsTickBadgeAndActionButton)
{
    const Theme& t = theme();
    Fixture f;
    // A flat red fill makes the mark's box easy to find among the theme's colours.
    f.selector.itemDecorationPainter = [](juce::Graphics& g, juce::Rectangle<float> box, const juce::String&) {
        g.setColour(juce::Colours::red);
        g.fillRect(box);
    };
    SelectorDropdown& dropdown = f.open();
    // Takes the highlight off Gamma, so that its tick, mark and badge are measured against the
    // plain card colour.
    dropdown.highlightedRow = kAlpha;
    const juce::Image image = paintComponent(f.window, 1.0f);
    // The list is not scrolled here, so a row's top in the picture is simply this origin plus its
    // entry in rowTops.
    const juce::Point<int> origin = dropdown.viewport.getPosition(); // rows start here
    const auto rowY = [&](int row) { return origin.y + dropdown.rowTops[std::size_t(row)]; };
    const auto rowCy = [&](int row) { return rowY(row) + dropdown.rowHeights[std::size_t(row)] / 2; };
    const juce::Rectangle<int> card = dropdown.listBounds;

    EXPECT_PRED3(sameColour, pixelAt(image, card.getX(), card.getCentreY()),
                 t.selectorFill.overlaidWith(t.selectorBorder), 3) << "outline";
    // A plain row's background is the card; the highlighted row is tinted.
    EXPECT_PRED3(sameColour, pixelAt(image, card.getRight() - 4, rowY(kGamma) + 2), t.selectorFill, 2);
    EXPECT_PRED3(sameColour, pixelAt(image, card.getRight() - 4, rowY(kAlpha) + 2),
                 t.selectorFill.overlaidWith(t.selectorBorder.withAlpha(juce::uint8(0x4C))), 3);
    EXPECT_PRED3(sameColour, pixelAt(image, card.getRight() - 4, rowY(kBeta) + 2), t.selectorFill, 2)
        << "a disabled row is never highlighted";

    // The tick left of the selected row's text, in amber.
    const auto tick = test::inkDifferingFrom(image, {origin.x, rowY(kGamma), 24, dropdown.rowHeights[kGamma]}, t.selectorFill);
    ASSERT_FALSE(tick.isEmpty());
    EXPECT_NEAR(tick.getCentreX(), origin.x + 8 + 7, 2);
    EXPECT_NEAR(tick.getCentreY(), rowCy(kGamma), 2);
    // The colour farthest from the background comes from the core of the stroke, not from its
    // blended edges.
    EXPECT_PRED3(sameColour, test::farthestColourFrom(image, tick, t.selectorFill), t.accentAmber, 40);
    // Alpha is the highlighted row, so its ink is looked for against the tinted colour; against
    // the plain card the whole area would count as ink.
    EXPECT_TRUE(test::inkDifferingFrom(image, {origin.x, rowY(kAlpha), 24, dropdown.rowHeights[kAlpha]},
                                t.selectorFill.overlaidWith(t.selectorBorder.withAlpha(juce::uint8(0x4C))))
                    .isEmpty())
        << "no tick on an unselected row";

    // The mark, then the badge chip, after the text.
    const int tx = origin.x + 8 + 18;
    // Truncated to whole pixels, so the positions built on it can be a pixel off. The samples
    // below are taken a few pixels inside each shape for that reason.
    const int tw = int(sansFontPt(10.0f, 500).getStringWidthFloat("Gamma"));
    const int markX = tx + tw + 8;
    EXPECT_PRED3(sameColour, pixelAt(image, markX + 5, rowCy(kGamma)), juce::Colours::red, 2);
    const int chipX = markX + 18;
    EXPECT_PRED3(sameColour, pixelAt(image, chipX + 3, rowCy(kGamma) - 4), t.selectorBadgeFill, 3);
    // The badge starts 18 px after the mark's left edge, so a sample at 14 px must not show its
    // fill yet.
    EXPECT_FALSE(sameColour(pixelAt(image, markX + 14, rowCy(kGamma)), t.selectorBadgeFill, 3))
        << "a gap between mark and badge";

    // The action row: a button with an 8 px margin.
    const int actionTop = rowY(kSaveAs);
    // The button starts 8 px in from the row's left and top, so (12, 10) is on it, while x 4 and y
    // 4 in the next two checks fall in the margins.
    EXPECT_PRED3(sameColour, pixelAt(image, origin.x + 12, actionTop + 10), t.buttonFillOn, 3);
    EXPECT_PRED3(sameColour, pixelAt(image, origin.x + 4, actionTop + 22), t.selectorFill, 2);
    EXPECT_PRED3(sameColour, pixelAt(image, origin.x + 40, actionTop + 4), t.selectorFill, 2);

    // The separator: one line across, inset by the spacing.
    const int separatorY = rowCy(kSeparator);
    // The row is 9 px high, so its centre lies 9 / 2 = 4 px below its top. The check 2 px higher
    // is still inside the row and shows that the line is thin; the one at x 3 shows that it stops
    // short of the edge.
    EXPECT_FALSE(sameColour(pixelAt(image, origin.x + 40, separatorY), t.selectorFill, 3));
    EXPECT_PRED3(sameColour, pixelAt(image, origin.x + 40, separatorY - 2), t.selectorFill, 2);
    EXPECT_PRED3(sameColour, pixelAt(image, origin.x + 3, separatorY), t.selectorFill, 2);
}

} // namespace
} // namespace zavrin::ui
