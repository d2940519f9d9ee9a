#pragma once

#include "ui/dialogs/DialogFrame.h"
#include "ui/pads/PhraseEditorTabsIllustration.h"
#include "ui/toolkit/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

enum class BankOrientationKind : std::int32_t
{
    ChordBanks = 0,
    PhraseBanks = 1,
};

// The help card about managing chord banks or phrase banks in edit mode, shown once per kind the
// first time a grid enters edit mode: one page for chord banks, two for phrase banks. It sits on the
// dialogs' frame (backdrop, card, Escape and a click outside close it) and pages without leaving.
class BankOrientationModal : public zavrin::ui::DialogFrame
{
public:
    // One numbered instruction; a null title marks an unused step, a null detail or bullet none.
    struct Step
    {
        const char* title;
        const char* detail;
        std::array<const char*, 3> bullets;
    };

    struct Page
    {
        const char* title;
        const char* subtitle;
        bool showEditModeIntro;
        int illustration; // 0 none, 1 the phrase editor's tabs instead of steps
        std::array<Step, 4> steps;
        const char* tip;
    };

    static const std::array<Page, 2> kChordContent;
    static const std::array<Page, 2> kPhraseContent;

    BankOrientationModal();

    // Shows the first page of a kind; opening while showing starts again at the first page.
    void open(BankOrientationKind kind);

    void paint(juce::Graphics& g) override;
    void resized() override;

    static int pageCount(BankOrientationKind kind);
    static const Page& pageOf(BankOrientationKind kind, int page);
    // The card's height: the tallest page of the kind, so that paging never moves the card.
    static int cardHeightFor(BankOrientationKind kind);
    // The height of a step's texts at a width, and of a page's tip row.
    static int stepBlockHeight(const Step& step, int width);
    static int tipHeightFor(const Page& page);

    std::function<void()> onClosed; // after every way the help closes

    BankOrientationKind kind = BankOrientationKind::ChordBanks;
    int page = 0;

    juce::Label stepLabel;
    juce::Label title;
    juce::Label subtitle;
    juce::Label tip;
    PhraseEditorTabsIllustration tabsIllustration;
    zavrin::ui::Button backButton{"Back", zavrin::ButtonSize::Large};
    zavrin::ui::Button nextButton{"Got it!", zavrin::ButtonSize::Large};

    // Set by resized, read by paint and the tests.
    juce::Rectangle<int> editModeIntroRow;
    std::array<juce::Rectangle<int>, 4> stepAreas;
    juce::Rectangle<int> tipBadge;
    juce::Rectangle<int> pageDots;

private:
    const Page& currentPage() const;
    void applyPage();
    void goBack();
    void goNext();
    void paintEditModeIntro(juce::Graphics& g) const;
    void paintStep(juce::Graphics& g, const Step& step, int number, juce::Rectangle<int> area) const;
};
