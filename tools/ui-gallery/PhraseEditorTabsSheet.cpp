#include "GallerySheets.h"

#include "ui/pads/PhraseEditorTabsIllustration.h"
#include "ui/toolkit/Theme.h"

#include <memory>

namespace zavrin::gallery
{
namespace
{

// The phrase editor's tabs illustration at the 668 px the phrase-bank help page gives it, at the
// height it asks for, on a dialog card.
class PhraseEditorTabsSheet : public juce::Component
{
public:
    PhraseEditorTabsSheet()
    {
        const int height = PhraseEditorTabsIllustration::preferredHeightForWidth(kWidth);
        setSize(kWidth + 2 * kMargin, height + 2 * kMargin + kCaption);
        drawing.setBounds(kMargin, kMargin + kCaption, kWidth, height);
        addAndMakeVisible(drawing);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(ui::theme().cardFill);
        caption(g, "Phrase editor tabs at 668 px, " + juce::String(drawing.getHeight()) + " px high",
                {kMargin, kMargin, kWidth, kCaption});
    }

private:
    static constexpr int kWidth = 668;
    static constexpr int kMargin = 24;
    static constexpr int kCaption = 24;
    PhraseEditorTabsIllustration drawing;
};

} // namespace

std::unique_ptr<juce::Component> makePhraseEditorTabsSheet() { return std::make_unique<PhraseEditorTabsSheet>(); }

} // namespace zavrin::gallery
