/*
 * Shows a short illustrated help in a centred card, with one page for chord banks and two for
 * phrase banks. Opening it or moving between pages sets the kind and page, then reloads the texts,
 * analytics bindings and button states and lays the card out again. Layout measures the text and
 * stores rectangles that painting later reads, so it must run before each page is drawn. The
 * height sums, the layout cuts and the painting repeat the same spacings and have to be changed
 * together.
 */
#include "ui/dialogs/BankOrientationModal.h"

#include "ui/dialogs/OrientationText.h"
#include "ui/toolkit/Fonts.h"

#include <algorithm>
#include <cmath>

namespace
{

using zavrin::ui::orientation::paintWrappedText;
using zavrin::ui::orientation::textHeight;

const juce::Colour kHeaderText{0xFF9C9A96};
const juce::Colour kStepLabelText{0xFF83807C};
const juce::Colour kTitleText{0xFFF3F2F2};
const juce::Colour kBodyText{0xFFB5B3B0};
const juce::Colour kTipText{0xFF83807C};
const juce::Colour kDivider{0xFF353331};
const juce::Colour kStepFill{0xFF353331};
const juce::Colour kStepOutline{0xFF696763};
const juce::Colour kAccent{0xFFFFA933};
const juce::Colour kOnAccent{0xFF1A1A19};
const juce::Colour kPillFill{0xFF4F4D4A};
const juce::Colour kDotOff{0xFF4F4D4A};

constexpr int kCardWidth = 720;
// The card's 720 less the margin of 26 on each side.
constexpr int kInnerWidth = 668;
constexpr int kMargin = 26;
// Steps are measured at the card's inner width less their own inset of 24 on each side.
constexpr int kStepWidth = 584;
constexpr int kStepInset = 24;
// With the insets this gives the measured step width: 668 - 2 * 24 - 36 = 584. The column is the
// 24 wide circle plus a gap of 12.
constexpr int kNumberColumn = 36; // the number circle and the gap to its text
constexpr int kBulletColumn = 18;
constexpr int kTipWidth = 620;

// Measuring and painting share these two fonts; using another font in only one of them would make
// the reserved heights wrong.
juce::Font titleFont() { return zavrin::ui::sansFontPt(14.0f, 600); }
juce::Font bodyFont() { return zavrin::ui::sansFontPt(13.0f, 500); }

// Optional texts are null in the page tables and become empty strings here.
juce::String textOf(const char* text)
{
    return text == nullptr ? juce::String() : juce::String::fromUTF8(text);
}

// Copy and paste take Ctrl on this platform; the help names the keys the player actually presses.
juce::String platformKeys(const char* text)
{
    juce::String shown = textOf(text);
#if !JUCE_MAC
    // The match includes the quotation marks, so the wording in the page tables must keep exactly
    // this form. Both measuring and painting of a step's detail go through this function, so the
    // height fits the text shown.
    shown = shown.replace("\"Command + C\"", "\"Ctrl + C\"").replace("\"Command + V\"", "\"Ctrl + V\"");
#endif
    return shown;
}

bool hasSteps(const BankOrientationModal::Page& page)
{
    return page.steps[0].title != nullptr;
}

// Counting stops at the first step without a title, so steps must be filled from the front. The
// first phrase page has three and an empty fourth, which gives 3.
int usedSteps(const BankOrientationModal::Page& page)
{
    int count = 0;
    while (count < 4 && page.steps[static_cast<std::size_t>(count)].title != nullptr)
        ++count;
    return count;
}

// Adds up what resized() later cuts away. The 246 is 52 for the two margins, 40 for the buttons,
// 30 and 16 around the tip, 32 for the header, 32 below it, 20 for the title and two gaps of 12.
// The 52 for the intro is its row of 32 plus 20, and each step adds insets of 48, with 16 more
// between steps.
int pageHeight(const BankOrientationModal::Page& page)
{
    int content = 0;
    if (page.illustration == 1)
        content = PhraseEditorTabsIllustration::preferredHeightForWidth(kInnerWidth);
    else if (hasSteps(page))
        for (int i = 0; i < usedSteps(page); ++i)
            content += std::max(BankOrientationModal::stepBlockHeight(page.steps[static_cast<std::size_t>(i)], kStepWidth), 24)
                       + (i == 0 ? 48 : 64);
    return textHeight(bodyFont(), textOf(page.subtitle), kInnerWidth) + (page.showEditModeIntro ? 52 : 0) + content
           + BankOrientationModal::tipHeightFor(page) + 246;
}

// Rounded up so that a fractional width doesn't cut off the last glyph: 30.2 becomes 31.
int measuredWidth(const juce::Font& font, const juce::String& text)
{
    return static_cast<int>(std::ceil(font.getStringWidthFloat(text)));
}

} // namespace

// The second entry is empty and stays out of reach because the chord help counts one page. It
// gives both tables the same type, which lets pageOf() choose between them by reference.
const std::array<BankOrientationModal::Page, 2> BankOrientationModal::kChordContent{{
    {"Managing Your Chord Banks",
     "Manage your Chord Banks and load global Chord Banks from the selector menu.",
     true,
     0,
     {{{"Select a chord pad by clicking it",
        "Select multiple pads by holding \"Shift\" key while selecting, or click and drag a \"lasso\"",
        {nullptr, nullptr, nullptr}},
       {"Assign a chord to the selected pad(s)",
        nullptr,
        {"Click a pad, then play a chord on your MIDI controller",
         "Double click a pad to launch a chord search window",
         "Press any of the 6 transformation buttons below the pad grid to change all selected pads"}},
       {"Drag and drop pads to optimize your layout", nullptr, {nullptr, nullptr, nullptr}},
       {"Remove assigned chords of selected pads by clicking \"Delete\" key", nullptr, {nullptr, nullptr, nullptr}}}},
     "While in Edit Mode, click the \"Suggest\" button to get musically relevant chord recommendations."},
    {nullptr, nullptr, false, 0, {}, nullptr},
}};

// The second page has no steps; its illustration value of 1 selects the drawing of the editor tabs
// instead.
const std::array<BankOrientationModal::Page, 2> BankOrientationModal::kPhraseContent{{
    {"Managing Your Phrase Banks",
     "Manage your Phrase Banks and load global Phrase Banks from the selector menu.",
     true,
     0,
     {{{"Select a phrase pad by clicking it",
        "Select multiple pads by holding \"Shift\" key while selecting, or click and drag a \"lasso\"",
        {nullptr, nullptr, nullptr}},
       {"Drag and drop pads to optimize your layout",
        "Copy and paste a selected pad using \"Command + C\" and \"Command + V\"",
        {nullptr, nullptr, nullptr}},
       {"Remove an assigned phrase of selected pads by clicking \"Delete\" key", nullptr, {nullptr, nullptr, nullptr}},
       {nullptr, nullptr, {nullptr, nullptr, nullptr}}}},
     "While in Edit Mode, transform the selected pads' phrases by clicking any of the six buttons below the grid."},
    {"Editing the Selected Phrase",
     "Select a single pad to edit its phrase in the three editors above the grid.",
     false,
     1,
     {},
     "Tie neighboring steps together by holding Shift while clicking the beginning and ending steps."},
}};

// No surface is given to the frame here, because it depends on the kind of help and is set by
// applyPage().
BankOrientationModal::BankOrientationModal()
    : DialogFrame(std::nullopt, zavrin::ControlId::BankOrientationDismiss)
{
    titleLabel.setText("Zavrin Crash Course", juce::dontSendNotification);
    titleLabel.setFont(zavrin::ui::sansFontPt(16.0f, 500));
    titleLabel.setColour(juce::Label::textColourId, kHeaderText);

    const auto style = [](juce::Label& label, juce::Font font, juce::Colour colour, juce::Justification justification) {
        label.setFont(font);
        label.setColour(juce::Label::textColourId, colour);
        label.setJustificationType(justification);
        // A scale of 1 keeps the labels from squeezing their text horizontally to make it fit.
        label.setMinimumHorizontalScale(1.0f);
    };
    style(stepLabel, zavrin::ui::sansFontPt(10.0f, 600), kStepLabelText, juce::Justification::centredRight);
    style(title, zavrin::ui::sansFontPt(20.0f, 600), kTitleText, juce::Justification::centredLeft);
    // Without the label's default border the text lines up with the card's left margin and gets
    // the full height of its row.
    title.setBorderSize({});
    style(subtitle, bodyFont(), kBodyText, juce::Justification::topLeft);
    subtitle.setBorderSize({});
    style(tip, bodyFont(), kTipText, juce::Justification::centredLeft);

    // Parts added with addChildComponent start hidden; applyPage() shows those the current page
    // needs.
    addChildComponent(stepLabel);
    addAndMakeVisible(title);
    addAndMakeVisible(subtitle);
    addAndMakeVisible(tip);
    // The drawing is only a picture, so clicks on it pass through to what lies behind.
    tabsIllustration.setInterceptsMouseClicks(false, false);
    addChildComponent(tabsIllustration);
    addChildComponent(backButton);
    addAndMakeVisible(nextButton);
    nextButton.visualState = zavrin::ButtonVisualState::Selected;
    backButton.onClick = [this] { goBack(); };
    nextButton.onClick = [this] { goNext(); };
    // Every way out ends the same way for the window: the help is gone, the focus comes back.
    onCancel = [this] {
        if (onClosed)
            onClosed();
    };
}

int BankOrientationModal::pageCount(BankOrientationKind kind)
{
    return kind == BankOrientationKind::PhraseBanks ? 2 : 1;
}

// The index is clamped to the pages of the kind, so the chord help yields its single page for
// every index.
const BankOrientationModal::Page& BankOrientationModal::pageOf(BankOrientationKind kind, int index)
{
    const auto& pages = kind == BankOrientationKind::PhraseBanks ? kPhraseContent : kChordContent;
    return pages[static_cast<std::size_t>(std::clamp(index, 0, pageCount(kind) - 1))];
}

const BankOrientationModal::Page& BankOrientationModal::currentPage() const
{
    return pageOf(kind, page);
}

// Must mirror paintStep(): a gap of 4 before the detail and before each bullet, and bullet text
// narrowed by the bullet column, 584 - 18 = 566. The first null bullet ends the list.
int BankOrientationModal::stepBlockHeight(const Step& step, int width)
{
    int height = textHeight(titleFont(), textOf(step.title), width);
    if (step.detail != nullptr)
        height += 4 + textHeight(bodyFont(), platformKeys(step.detail), width);
    for (const char* bullet : step.bullets)
    {
        if (bullet == nullptr)
            break;
        height += 4 + textHeight(bodyFont(), textOf(bullet), width - kBulletColumn);
    }
    return height;
}

// A tip shorter than 24 still gets 24, plus 20 of padding, so a single short line takes 44.
int BankOrientationModal::tipHeightFor(const Page& page)
{
    return std::max(textHeight(bodyFont(), textOf(page.tip), kTipWidth), 24) + 20;
}

// Takes the tallest page so that the card keeps its size while the user moves between pages. Pages
// of 600 and 520 would both be shown in a card of 600.
int BankOrientationModal::cardHeightFor(BankOrientationKind kind)
{
    int height = 0;
    for (int i = 0; i < pageCount(kind); ++i)
        height = std::max(height, pageHeight(pageOf(kind, i)));
    return height;
}

void BankOrientationModal::open(BankOrientationKind newKind)
{
    // Only the phrase help has a kind of its own; anything else (a hand-made value) is the chord help.
    kind = newKind == BankOrientationKind::PhraseBanks ? BankOrientationKind::PhraseBanks : BankOrientationKind::ChordBanks;
    // Each opening starts on the first page. Kind and page must be set before applyPage(), which
    // reads both, and the content is ready before the frame is shown.
    page = 0;
    applyPage();
    openFrame();
}

// Brings everything that depends on the kind and page up to date; each change of either has to be
// followed by this call.
void BankOrientationModal::applyPage()
{
    const bool phrases = kind == BankOrientationKind::PhraseBanks;
    surface = phrases ? zavrin::SurfaceId::ModalPhraseBankOrientationHelp : zavrin::SurfaceId::ModalChordBankOrientationHelp;
    // The phrase pages are reported as 1 and 2, the single chord page as 0. The bindings carry
    // this number and so are renewed on each page.
    const std::int32_t card = phrases ? page + 1 : 0;
    using zavrin::ui::analyticsBindingFor;
    using zavrin::ui::GestureSlot;
    bindAnalytics(GestureSlot::Dismiss, analyticsBindingFor(zavrin::ControlId::BankOrientationDismiss, card));
    closeButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(zavrin::ControlId::BankOrientationClose, card));
    backButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(zavrin::ControlId::BankOrientationBack, card));
    nextButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(zavrin::ControlId::BankOrientationNext, card));

    const Page& shown = currentPage();
    title.setText(textOf(shown.title), juce::dontSendNotification);
    subtitle.setText(textOf(shown.subtitle), juce::dontSendNotification);
    tip.setText(textOf(shown.tip), juce::dontSendNotification);
    tabsIllustration.setVisible(shown.illustration == 1);
    stepLabel.setVisible(phrases);
    stepLabel.setText("STEP " + juce::String(page + 1) + " OF " + juce::String(pageCount(kind)), juce::dontSendNotification);
    backButton.setVisible(page > 0);
    nextButton.setButtonText(page + 1 < pageCount(kind) ? "Next" : "Got it!");
    // Called directly because a page change alters texts and rows but not the component's own
    // size, so no resize would follow by itself. The repaint is needed for the steps, badge and
    // dots, which are drawn by hand.
    resized();
    repaint();
}

void BankOrientationModal::goBack()
{
    if (page <= 0)
        return;
    --page;
    applyPage();
}

// On the last page the button ends the help. It hands over the cancel callback, so finishing
// notifies the owner through onClosed just as cancelling does.
void BankOrientationModal::goNext()
{
    if (page + 1 < pageCount(kind))
    {
        ++page;
        applyPage();
        return;
    }
    leave(zavrin::ExitKind::Complete, onCancel);
}

void BankOrientationModal::resized()
{
    const Page& shown = currentPage();
    const bool phrases = kind == BankOrientationKind::PhraseBanks;
    const int height = cardHeightFor(kind);
    // Centred on the component even when that is too small: at a width of 600 the card starts at
    // 300 - 360 = -60.
    cardBounds = {getWidth() / 2 - kCardWidth / 2, getHeight() / 2 - height / 2, kCardWidth, height};
    const int x0 = cardBounds.getX() + kMargin;
    // Each cut takes what it asks for or what is left, never a negative size.
    juce::Rectangle<int> area(x0, cardBounds.getY() + kMargin, kInnerWidth, std::max(height - 2 * kMargin, 0));

    // The button and tip rows are cut from the bottom first, which pins them there. On a page
    // shorter than the card the spare room ends up above the tip.
    const auto buttonRow = area.removeFromBottom(40);
    // The lower divider runs through this gap, 20 above the buttons and 10 below the tip row.
    area.removeFromBottom(20 + 10);
    const auto tipRow = area.removeFromBottom(tipHeightFor(shown));
    area.removeFromBottom(16);

    const auto headerRow = area.removeFromTop(32);
    // The title ends where its neighbour begins: 26 + 538 = 564, the left edge of the step label,
    // or 26 + 640 = 666, the left edge of the close button, when no step label is shown. The close
    // button ends at 694, on the right margin.
    titleLabel.setBounds(x0, headerRow.getY(), phrases ? 538 : 640, headerRow.getHeight());
    stepLabel.setBounds(cardBounds.getX() + 564, headerRow.getY(), 90, headerRow.getHeight());
    closeButton.setBounds(cardBounds.getX() + 666, headerRow.getY() + headerRow.getHeight() / 2 - 14, 28, 28);

    area.removeFromTop(32);
    title.setBounds(area.removeFromTop(20));
    area.removeFromTop(12);
    subtitle.setBounds(area.removeFromTop(textHeight(bodyFont(), subtitle.getText(), kInnerWidth)));
    area.removeFromTop(12);
    if (shown.showEditModeIntro)
    {
        // Kept for paint(), which draws this row by hand. A page without the intro clears it.
        editModeIntroRow = area.removeFromTop(32);
        area.removeFromTop(20);
    }
    else
        editModeIntroRow = {};

    if (shown.illustration == 1)
    {
        // The drawing takes its preferred height or what is left, and is centred vertically in the
        // remaining area.
        const int wanted = std::min(PhraseEditorTabsIllustration::preferredHeightForWidth(kInnerWidth), area.getHeight());
        tabsIllustration.setBounds(area.getX(), area.getY() + (area.getHeight() - wanted) / 2, area.getWidth(), wanted);
    }
    else
        for (int i = 0; i < usedSteps(shown); ++i)
        {
            // The gap lies only between steps, which is why pageHeight() adds 48 for the first and
            // 64 for the others.
            if (i > 0)
                area.removeFromTop(16);
            // The minimum of 24 leaves room for the number circle; the 48 is the inset above and
            // below. A text 18 high gives a box of 72.
            stepAreas[static_cast<std::size_t>(i)] = area.removeFromTop(
                std::max(stepBlockHeight(shown.steps[static_cast<std::size_t>(i)], kStepWidth), 24) + 48);
        }

    const int tipHeight = tipRow.getHeight();
    // The badge covers 26 to 64 across the card. The tip starts at 74 and its 620 end at 694, on
    // the right margin.
    tipBadge = {x0, tipRow.getY() + (tipHeight - 18) / 2, 38, 18};
    tip.setBounds(cardBounds.getX() + 74, tipRow.getY(), kTipWidth, tipHeight);

    // The row is filled from the right: Next first, then Back 12 to its left in whatever room
    // remains, and the dots may use only what lies left of both.
    const int nextWidth = std::min(nextButton.preferredBounds().getWidth(), kInnerWidth);
    nextButton.setBounds(buttonRow.getRight() - nextWidth, buttonRow.getY(), nextWidth, 40);
    int leftmost = nextButton.getX();
    if (page > 0)
    {
        const int room = std::max(leftmost - 12 - x0, 0);
        const int backWidth = std::min(backButton.preferredBounds().getWidth(), room);
        backButton.setBounds(leftmost - 12 - backWidth, buttonRow.getY(), backWidth, 40);
        leftmost = backButton.getX();
    }
    // The 24 holds two dots of 8 placed 16 apart. An empty rectangle tells paint() to draw none.
    pageDots = phrases ? juce::Rectangle<int>(x0, buttonRow.getY(), std::clamp(leftmost - x0, 0, 24), buttonRow.getHeight())
                       : juce::Rectangle<int>();
}

void BankOrientationModal::paint(juce::Graphics& g)
{
    // The frame paints first, so that the dividers, steps and badge lie on top of it.
    DialogFrame::paint(g);
    g.setColour(kDivider);
    const int left = cardBounds.getX() + kMargin;
    const int width = std::max(cardBounds.getWidth() - 2 * kMargin, 0);
    // The upper divider lies 10 below the header row, which ends at 26 + 32 = 58.
    g.fillRect(left, cardBounds.getY() + 68, width, 1);
    g.fillRect(left, cardBounds.getBottom() - 86, width, 1);

    const Page& shown = currentPage();
    if (shown.showEditModeIntro)
        paintEditModeIntro(g);
    // Step rectangles from a previous page may remain in the array; this check and the step count
    // keep them from being drawn.
    if (shown.illustration == 0)
        for (int i = 0; i < usedSteps(shown); ++i)
            paintStep(g, shown.steps[static_cast<std::size_t>(i)], i + 1, stepAreas[static_cast<std::size_t>(i)]);

    g.setColour(kAccent.withAlpha(static_cast<juce::uint8>(0x2E)));
    g.fillRoundedRectangle(tipBadge.toFloat(), 3.0f);
    g.setColour(kAccent);
    g.setFont(zavrin::ui::sansFontPt(9.5f, 700));
    g.drawText("TIP", tipBadge, juce::Justification::centred, false);

    if (!pageDots.isEmpty())
        for (int dot = 0; dot < 2; ++dot)
        {
            g.setColour(dot == page ? kAccent : kDotOff);
            g.fillEllipse(static_cast<float>(pageDots.getX() + 16 * dot),
                          static_cast<float>(pageDots.getY() + pageDots.getHeight() / 2 - 4), 8.0f, 8.0f);
        }
}

// Draws one sentence in several fonts by moving x along the row. Each piece and gap is cut to the
// room left, so nothing starts beyond the row's right edge.
void BankOrientationModal::paintEditModeIntro(juce::Graphics& g) const
{
    const auto row = editModeIntroRow;
    int x = row.getX();
    const auto room = [&] { return std::max(row.getRight() - x, 0); };
    const auto piece = [&](const juce::String& text, juce::Font font, juce::Colour colour) {
        const int width = std::min(measuredWidth(font, text), room());
        g.setFont(font);
        g.setColour(colour);
        g.drawText(text, x, row.getY(), width, row.getHeight(), juce::Justification::centredLeft, false);
        x += width;
    };
    const auto gap = [&](int size) { x += std::min(size, room()); };

    piece("Click the", bodyFont(), kBodyText);
    gap(12);
    const juce::Font pillFont = zavrin::ui::sansFontPt(10.0f, 600);
    // The 24 puts 12 on each side of the word. The 20 high pill sits 6 below the top of the 32
    // high row.
    const int pillWidth = std::min(measuredWidth(pillFont, "EDIT") + 24, room());
    const juce::Rectangle<int> pill(x, row.getY() + (row.getHeight() - 20) / 2, pillWidth, std::min(20, row.getHeight()));
    g.setColour(kPillFill);
    g.fillRoundedRectangle(pill.toFloat(), 3.0f);
    g.setFont(pillFont);
    g.setColour(kHeaderText);
    g.drawText("EDIT", pill, juce::Justification::centred, false);
    x += pillWidth;
    gap(12);
    piece("button to enter ", bodyFont(), kBodyText);
    piece("Edit Mode", zavrin::ui::sansFontPt(13.0f, 700), kTitleText);
    piece(", where you can:", bodyFont(), kBodyText);
}

// Draws a box with a numbered circle and the step's text beside it, inside the rectangle resized()
// stored for it.
void BankOrientationModal::paintStep(juce::Graphics& g, const Step& step, int number, juce::Rectangle<int> area) const
{
    g.setColour(kStepFill);
    g.fillRoundedRectangle(area.toFloat(), 5.0f);
    g.setColour(kStepOutline);
    // Moved in by half a pixel so that the outline, one pixel wide, stays inside the box.
    g.drawRoundedRectangle(area.toFloat().reduced(0.5f), 5.0f, 1.0f);

    const auto inner = area.reduced(kStepInset);
    const int columnX = inner.getX() + kNumberColumn;
    const int columnWidth = std::max(inner.getWidth() - kNumberColumn, 0);
    // A step with more than a title starts at the top beside its circle. A lone title is centred
    // and the circle is centred on it: with 24 of inner height and a title of 18, the text starts
    // 3 down and the circle at 3 + 9 - 12 = 0.
    const bool topAligned = step.detail != nullptr || step.bullets[0] != nullptr;
    const juce::String titleText = textOf(step.title);
    const int titleBlock = std::min(textHeight(titleFont(), titleText, columnWidth), inner.getHeight());
    const int textTop = topAligned ? inner.getY() : inner.getY() + (inner.getHeight() - titleBlock) / 2;
    const int circleTop = topAligned ? inner.getY() : textTop + titleBlock / 2 - 12;

    const juce::Rectangle<float> circle(static_cast<float>(inner.getX()), static_cast<float>(circleTop),
                                        static_cast<float>(std::min(inner.getWidth(), 24)), 24.0f);
    g.setColour(kAccent);
    g.fillEllipse(circle);
    g.setColour(kOnAccent);
    g.setFont(titleFont());
    g.drawText(juce::String(number), circle, juce::Justification::centred, false);

    int y = textTop;
    // Measured again from the current y for each text, so that a box too small for its content
    // gives height 0 rather than a negative one.
    const auto roomBelow = [&] { return std::max(inner.getBottom() - y, 0); };
    y += paintWrappedText(g, titleFont(), kTitleText, titleText, {columnX, y, columnWidth, roomBelow()});
    if (step.detail != nullptr)
    {
        y += std::min(4, roomBelow());
        y += paintWrappedText(g, bodyFont(), kBodyText, platformKeys(step.detail), {columnX, y, columnWidth, roomBelow()});
    }
    for (const char* bullet : step.bullets)
    {
        if (bullet == nullptr)
            break;
        y += std::min(4, roomBelow());
        const int bulletWidth = std::max(columnWidth - kBulletColumn, 0);
        // The height returned for the bullet mark is ignored, because its text starts at the same
        // y; only the text moves y on.
        paintWrappedText(g, bodyFont(), kBodyText, juce::String::fromUTF8("\xe2\x80\xa2"),
                         {columnX, y, std::min(kBulletColumn, columnWidth), roomBelow()});
        y += paintWrappedText(g, bodyFont(), kBodyText, textOf(bullet),
                              {columnX + kBulletColumn, y, bulletWidth, roomBelow()});
    }
}
