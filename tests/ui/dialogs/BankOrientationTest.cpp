// The bank help: its pages, how it pages and closes, what it reports, where its parts go and what it
// paints.

#include "SurfaceLog.h"
#include "support/ControlTestSupport.h"
#include "support/ImageChecks.h"

#include "ui/dialogs/BankOrientationModal.h"
#include "ui/dialogs/OrientationText.h"
#include "ui/toolkit/Fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using zavrin::test::clickWithMouse;
using zavrin::test::pixelAt;

// Surfaces and gestures in one list; a gesture as "gesture C V" (control id, bounded value).
class HelpLog : public SurfaceLog, public zavrin::ui::InteractionRecorder
{
public:
    // The recorder is one global slot, so only one HelpLog may live at a time: destroying an older
    // one would also unhook a newer one. The tests create it before the dialog, so it outlives
    // whatever the dialog still reports.
    HelpLog() { zavrin::ui::setInteractionRecorder(this); }
    ~HelpLog() override { zavrin::ui::setInteractionRecorder(nullptr); }
    void record(std::int32_t controlId, std::int32_t, std::int32_t, std::int32_t value) override
    {
        // Keeps the control id and the value and drops the two arguments between them, so the
        // tests do not pin those down.
        lines.push_back("gesture " + std::to_string(controlId) + " " + std::to_string(value));
    }
};

// The help as a hidden child over its whole parent, with a count of the closing callbacks. The
// count lets a test tell one call from a repeated one.
struct Help
{
    Help()
    {
        window.setBounds(0, 0, 1524, 1082);
        window.addChildComponent(help);
        help.setBounds(window.getLocalBounds());
        help.onClosed = [this] { ++closed; };
    }
    // Declared before the help, so the parent outlives its child.
    juce::Component window;
    BankOrientationModal help;
    int closed = 0;
};

// Makes an event for a direct mouseDown call on the component, with the point in that component's
// own coordinates.
juce::MouseEvent pressAt(juce::Component& c, juce::Point<int> p)
{
    return zavrin::test::mouseEventAt(c, p.toFloat());
}

TEST(BankOrientation, TheChordHelpIsOnePageThatEndsAtOnce)
{
    HelpLog log;
    Help h;
    h.help.open(BankOrientationKind::ChordBanks);
    EXPECT_TRUE(h.help.isVisible());
    EXPECT_FALSE(h.help.stepLabel.isVisible());
    EXPECT_FALSE(h.help.backButton.isVisible());
    EXPECT_FALSE(h.help.tabsIllustration.isVisible());
    EXPECT_TRUE(h.help.pageDots.isEmpty());
    EXPECT_EQ(h.help.nextButton.getButtonText(), "Got it!");
    EXPECT_EQ(h.help.titleLabel.getText(), "Zavrin Crash Course");
    EXPECT_EQ(h.help.title.getText(), "Managing Your Chord Banks");
    clickWithMouse(h.help.nextButton);
    EXPECT_FALSE(h.help.isVisible());
    EXPECT_EQ(h.closed, 1);
    // The press counts for "next" with card 0, then the help leaves as complete.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"enter 5 3", "gesture 176 0", "exit 5"}));
}

TEST(BankOrientation, ThePhraseHelpPagesForwardAndBackInOneCard)
{
    HelpLog log;
    Help h;
    auto& help = h.help;
    help.open(BankOrientationKind::PhraseBanks);
    // Taken on the first page after opening, as the measure for each later page.
    const auto card = help.cardBounds;
    struct Expect
    {
        int page;
        const char* caption;
        const char* stepText;
        bool back, illustration;
    };
    const auto check = [&](const Expect& e) {
        SCOPED_TRACE(e.page);
        EXPECT_EQ(help.page, e.page);
        EXPECT_EQ(help.nextButton.getButtonText(), e.caption);
        EXPECT_EQ(help.stepLabel.getText(), e.stepText);
        EXPECT_TRUE(help.stepLabel.isVisible());
        EXPECT_EQ(help.backButton.isVisible(), e.back);
        EXPECT_EQ(help.tabsIllustration.isVisible(), e.illustration);
        EXPECT_EQ(help.cardBounds, card); // paging never moves or resizes the card
        EXPECT_FALSE(help.pageDots.isEmpty());
    };
    check({0, "Next", "STEP 1 OF 2", false, false});
    EXPECT_EQ(help.title.getText(), "Managing Your Phrase Banks");
    clickWithMouse(help.nextButton);
    check({1, "Got it!", "STEP 2 OF 2", true, true});
    EXPECT_EQ(help.title.getText(), "Editing the Selected Phrase");
    // This row exists only on pages that show the edit-mode introduction, and it is empty where
    // there is none.
    EXPECT_TRUE(help.editModeIntroRow.isEmpty());
    clickWithMouse(help.backButton);
    check({0, "Next", "STEP 1 OF 2", false, false});
    clickWithMouse(help.nextButton);
    clickWithMouse(help.nextButton);
    EXPECT_FALSE(help.isVisible());
    // 176 is the next button and 175 the back button. The click on back happens on page 2 and is
    // logged as such, not with the page it leads to. The last press, also on page 2, ends the help
    // with the same exit code as the chord help.
    EXPECT_EQ(h.closed, 1);
    // Paging reports no exit; every gesture carries the page it was made on (1 or 2).
    EXPECT_EQ(log.lines, (std::vector<std::string>{"enter 6 3", "gesture 176 1", "gesture 175 2", "gesture 176 1",
                                                   "gesture 176 2", "exit 5"}));

    // The illustration sits centred in the room between the subtitle and the tip row.
    help.open(BankOrientationKind::PhraseBanks);
    EXPECT_EQ(help.page, 0); // reopening starts again at the first page
    clickWithMouse(help.nextButton);
    const auto drawing = help.tabsIllustration.getBounds();
    // The fixed gaps, 12 under the subtitle and 16 above the tip, are taken off first, so that
    // only the spare room is compared. One pixel of difference is allowed for an odd remainder.
    const int above = drawing.getY() - (help.subtitle.getBottom() + 12);
    const int below = help.tip.getY() - 16 - drawing.getBottom();
    EXPECT_NEAR(above, below, 1);
    // 668 is the width inside the card: 720 less a margin of 26 on each side.
    EXPECT_EQ(drawing.getHeight(), PhraseEditorTabsIllustration::preferredHeightForWidth(668));
}

TEST(BankOrientation, EveryWayOutReportsItsKindOnceAndCallsTheOwner)
{
    struct Case
    {
        const char* name;
        std::function<void(BankOrientationModal&)> act;
        // Only the lines after opening are listed. The common first line is put in front when the
        // comparison is made.
        std::vector<std::string> lines; // after "enter 5 3"
    };
    const std::vector<Case> cases = {
        {"close button", [](auto& m) { clickWithMouse(m.closeButton); }, {"gesture 174 0", "exit 2"}},
        {"got it", [](auto& m) { clickWithMouse(m.nextButton); }, {"gesture 176 0", "exit 5"}},
        {"click outside", [](auto& m) { m.mouseDown(pressAt(m, {5, 5})); }, {"gesture 177 0", "exit 4"}},
        {"escape", [](auto& m) { m.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); }, {"gesture 177 0", "exit 3"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new log and a new dialog for each case, so neither lines nor the closing count carry
        // over.
        HelpLog log;
        Help h;
        h.help.open(BankOrientationKind::ChordBanks);
        c.act(h.help);
        EXPECT_FALSE(h.help.isVisible());
        EXPECT_EQ(h.closed, 1);
        std::vector<std::string> expected{"enter 5 3"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(log.lines, expected);
    }

    // Neither a press on the card's own background nor Escape with a modifier closes it.
    HelpLog log;
    // The logs of the loop are gone by now, so this one has the recorder slot to itself.
    Help h;
    h.help.open(BankOrientationKind::ChordBanks);
    // Four pixels in from the card's left edge is inside its margin of 26, so the press lands on
    // the card itself and not on one of its parts.
    h.help.mouseDown(pressAt(h.help, h.help.cardBounds.getTopLeft().translated(4, 60)));
    // Returning false leaves the key unhandled, so it can still reach someone else.
    EXPECT_FALSE(h.help.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE(h.help.isVisible());
    EXPECT_EQ(h.closed, 0);
    EXPECT_EQ(log.lines, std::vector<std::string>{"enter 5 3"});
}

TEST(BankOrientation, AKindOtherThanPhraseBanksShowsTheChordHelp)
{
    SurfaceLog log;
    Help h;
    // A value outside the two kinds used here must not be kept as it is: the stored kind becomes
    // ChordBanks, so the pages, the title and the reported surface agree.
    h.help.open(static_cast<BankOrientationKind>(7));
    EXPECT_EQ(h.help.kind, BankOrientationKind::ChordBanks);
    EXPECT_EQ(h.help.title.getText(), "Managing Your Chord Banks");
    EXPECT_EQ(log.lines, std::vector<std::string>{"enter 5 3"});
}

TEST(BankOrientation, TheCardTakesTheTallestPageAndItsPartsFollowTheLayout)
{
    using zavrin::ui::orientation::textHeight;
    // Text is measured with the font used here rather than given as fixed heights, so the expected
    // card follows the font's real metrics.
    const juce::Font body = zavrin::ui::sansFontPt(13.0f, 500);
    for (const auto kind : {BankOrientationKind::ChordBanks, BankOrientationKind::PhraseBanks})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        int tallest = 0;
        for (int p = 0; p < BankOrientationModal::pageCount(kind); ++p)
        {
            const auto& page = BankOrientationModal::pageOf(kind, p);
            int content = 0;
            if (page.illustration == 1)
                content = PhraseEditorTabsIllustration::preferredHeightForWidth(668);
            // A null title ends the steps, of which there are at most four. A step takes its text
            // height, at least 24, plus 48 of padding, and each one after the first adds a gap of
            // 16. Steps with texts of 20 and 40 would take 24 + 48 and 40 + 64, together 176.
            for (int s = 0; s < 4 && page.steps[static_cast<std::size_t>(s)].title != nullptr; ++s)
                content += std::max(BankOrientationModal::stepBlockHeight(page.steps[static_cast<std::size_t>(s)], 584), 24)
                           + (s == 0 ? 48 : 64);
            // 246 is the part that is equal for each page, and the 52 for the introduction counts
            // only where it is shown. Taking the maximum over the pages is what lets the card keep
            // its size while paging.
            tallest = std::max(tallest, textHeight(body, page.subtitle, 668) + (page.showEditModeIntro ? 52 : 0)
                                            + content + BankOrientationModal::tipHeightFor(page) + 246);
        }
        EXPECT_EQ(BankOrientationModal::cardHeightFor(kind), tallest);

        Help h;
        h.help.open(kind);
        const auto card = h.help.cardBounds;
        // Centred on 762, 541, so the card's left edge is at 402. The height is halved as an
        // integer, which matters when it is odd.
        EXPECT_EQ(card, juce::Rectangle<int>(1524 / 2 - 360, 1082 / 2 - tallest / 2, 720, tallest));
        // The title gets 102 less in the phrase help, the kind whose step label is visible.
        EXPECT_EQ(h.help.titleLabel.getBounds(),
                  juce::Rectangle<int>(card.getX() + 26, card.getY() + 26, kind == BankOrientationKind::ChordBanks ? 640 : 538, 32));
        // 666 + 28 = 694, so the button ends at the card's right margin of 26.
        EXPECT_EQ(h.help.closeButton.getBounds(), juce::Rectangle<int>(card.getX() + 666, card.getY() + 28, 28, 28));
        EXPECT_EQ(h.help.title.getY(), card.getY() + 26 + 32 + 32);
        EXPECT_EQ(h.help.nextButton.getRight(), card.getRight() - 26);
        EXPECT_EQ(h.help.nextButton.getBottom(), card.getBottom() - 26);
        EXPECT_EQ(h.help.tipBadge.getWidth(), 38);
        EXPECT_EQ(h.help.tip.getX(), card.getX() + 74);
        EXPECT_EQ(h.help.tip.getBottom(), card.getBottom() - 26 - 40 - 30);
    }

    // A window smaller than the card never gives a part a negative size.
    Help tiny;
    // Far below the card's 720 width, so heights worked out by subtraction would go negative
    // unless the layout stops them at 0.
    tiny.help.setBounds(0, 0, 100, 80);
    tiny.help.open(BankOrientationKind::PhraseBanks);
    for (auto* child : tiny.help.getChildren())
        EXPECT_GE(child->getHeight(), 0);
}

// Each step's texts fit the card drawn for it: measured where they are drawn, beside the number.
TEST(BankOrientation, EveryStepsTextsFitItsCard)
{
    Help h;
    for (const auto kind : {BankOrientationKind::ChordBanks, BankOrientationKind::PhraseBanks})
    {
        h.help.open(kind);
        const auto& page = BankOrientationModal::pageOf(kind, 0);
        for (int s = 0; s < 4 && page.steps[static_cast<std::size_t>(s)].title != nullptr; ++s)
        {
            const auto area = h.help.stepAreas[static_cast<std::size_t>(s)];
            // The text column is the card less 24 of padding on each side and 36 for the number. A
            // card of 668 leaves 584, the width used for the card's height above.
            const int column = area.getWidth() - 48 - 36;
            EXPECT_LE(BankOrientationModal::stepBlockHeight(page.steps[static_cast<std::size_t>(s)], column),
                      area.getHeight() - 48)
                << "step " << s + 1;
        }
    }
}

// The number circles as painted: top-aligned beside a step with a detail or bullets, centred in the
// card of a step with neither; the tip badge's tint and the lit page dot.
TEST(BankOrientation, StepsWithDetailsStartAtTheTopAndBareStepsAreCentred)
{
    Help h;
    auto& help = h.help;
    help.open(BankOrientationKind::ChordBanks);
    // Painted at scale 1, so the component's coordinates can be used directly as pixel positions.
    const juce::Image image = zavrin::test::paintComponent(help, 1.0f);
    const juce::Colour accent(0xFFFFA933);
    const auto circleRows = [&](juce::Rectangle<int> area) {
        // The rows where the circle's column shows the accent.
        const int x = area.getX() + 24 + 4;
        int first = -1, last = -1;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (pixelAt(image, x, y) == accent)
            {
                if (first < 0)
                    first = y;
                last = y;
            }
        return std::pair{first, last};
    };
    for (int s = 0; s < 4; ++s)
    {
        SCOPED_TRACE(s + 1);
        const auto area = help.stepAreas[static_cast<std::size_t>(s)];
        const auto [first, last] = circleRows(area);
        // -1 means no accent pixel was found. Going on would take the middle of two such values as
        // a position.
        ASSERT_GE(first, 0);
        const int centre = (first + last) / 2;
        // A circle of 24 under a padding of 24 has its centre 36 below the card's top. The two
        // bare steps have theirs at the middle of the card instead.
        if (s < 2)
            EXPECT_NEAR(centre, area.getY() + 24 + 12, 2); // steps 1 and 2 have a detail or bullets
        else
            EXPECT_NEAR(centre, area.getCentreY(), 2);
    }
    // The title's ink: a bare step's title sits lower in its card by half the room its one line leaves.
    const auto inkTop = [&](juce::Rectangle<int> area) {
        for (int y = area.getY() + 20; y < area.getBottom(); ++y)
            for (int x = area.getX() + 24 + 36; x < area.getX() + 300; ++x)
                if (pixelAt(image, x, y).getBrightness() > 0.6f)
                    return y - area.getY();
        return -1;
    };
    const int lineHeight = zavrin::ui::orientation::textHeight(zavrin::ui::sansFontPt(14.0f, 600), "Drag", 500);
    // A line as tall as the circle would leave no room to share, and a bare title would then not
    // sit lower at all.
    ASSERT_LT(lineHeight, 24);
    // A line of 18, for example, leaves 6 of the 24, so the bare title starts 3 lower than one
    // that begins at the top.
    EXPECT_NEAR(inkTop(help.stepAreas[2]) - inkTop(help.stepAreas[0]), (24 - lineHeight) / 2, 1);
    EXPECT_EQ(inkTop(help.stepAreas[3]), inkTop(help.stepAreas[2]));

    const auto badge = help.tipBadge;
    // One pixel in from the left edge at half height, to read the badge's background away from its
    // contents.
    const juce::Colour tint = pixelAt(image, badge.getX() + 1, badge.getY() + badge.getHeight() / 2);
    // The accent laid over the dark card at 46 / 255, about 18 percent: red goes from 26 towards
    // 255 and ends near 67. The tolerance of 3 takes up rounding in the blending.
    EXPECT_NEAR(tint.getRed(), juce::Colour(0xFF1A1A19).interpolatedWith(accent, 0x2E / 255.0f).getRed(), 3);

    help.open(BankOrientationKind::PhraseBanks);
    clickWithMouse(help.nextButton);
    // Painted at double scale, so the positions below are multiplied by 2 before the pixel is
    // read.
    const juce::Image paged = zavrin::test::paintComponent(help, 2.0f);
    const auto dot = [&](int index) {
        // Dots are 16 apart. The second is read at 16 + 4 = 20 from the left, which is pixel 40 of
        // the scaled image.
        const auto d = help.pageDots;
        return pixelAt(paged, (d.getX() + 16 * index + 4) * 2, (d.getY() + d.getHeight() / 2) * 2);
    };
    EXPECT_EQ(dot(1), accent);
    EXPECT_EQ(dot(0), juce::Colour(0xFF4F4D4A));
}

TEST(BankOrientation, CopyAndPasteNameTheKeysOfThisPlatform)
{
    Help h;
    h.help.open(BankOrientationKind::PhraseBanks);
    const juce::Image image = zavrin::test::paintComponent(h.help, 1.0f);
    // The stored text keeps its words; the drawn one names Ctrl on Linux. Measured, not read: the
    // second step's detail is as wide as the Ctrl text.
    const auto& step = BankOrientationModal::pageOf(BankOrientationKind::PhraseBanks, 0).steps[1];
    EXPECT_STREQ(step.detail, "Copy and paste a selected pad using \"Command + C\" and \"Command + V\"");
    const juce::Font body = zavrin::ui::sansFontPt(13.0f, 500);
    // Measured with the same font as the drawn detail. "Ctrl" is much narrower than "Command", and
    // the text has it twice, so the width shows which of the two was drawn.
    const float ctrl = body.getStringWidthFloat("Copy and paste a selected pad using \"Ctrl + C\" and \"Ctrl + V\"");
    const auto area = h.help.stepAreas[1];
    // The detail starts below the padding of 24, the title's own height and a gap of 4. The title
    // is measured at the width it has in the card, 84 being the 48 of padding and the 36 of the
    // number column.
    const int detailTop = area.getY() + 24 + zavrin::ui::orientation::textHeight(zavrin::ui::sansFontPt(14.0f, 600),
                                                                                 step.title, area.getWidth() - 84) + 4;
    int right = 0;
    // Only 14 rows are searched, about one line, and the bright pixel furthest to the right marks
    // the end of the drawn text.
    for (int y = detailTop; y < detailTop + 14; ++y)
        for (int x = area.getX() + 60; x < area.getRight() - 24; ++x)
            if (pixelAt(image, x, y).getBrightness() > 0.5f)
                right = std::max(right, x);
    // The text starts 24 + 36 into the card, so this is its drawn width. The tolerance of 4 covers
    // the space beside the outer letters and the soft edges of the glyphs.
    EXPECT_NEAR(right - (area.getX() + 24 + 36), ctrl, 4.0f);
}

} // namespace
