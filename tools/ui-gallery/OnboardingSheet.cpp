/*
 * Stacks the crash course's drawings in one column, each under its own caption. The constructor
 * moves a running y down the sheet to place them and takes the final value as the sheet's height.
 * paint() reads the drawings' positions back to put the captions above them, so the layout is
 * decided in one place.
 */
#include "GallerySheets.h"

#include "ui/dialogs/OrientationPanels.h"
#include "ui/toolkit/Theme.h"

#include <memory>

namespace zavrin::gallery
{
namespace
{

// The crash course's drawings at the 668 px it gives them: the tour over the window's picture, the
// presets panel at the height it asks for, and the computer keyboard in both grid layouts.
class OnboardingSheet : public juce::Component
{
public:
    OnboardingSheet()
    {
        int y = kMargin;
        // Leaves room for the caption, places the drawing, then moves y past it and a margin. The
        // tour sits at 24 + 24 = 48, and the presets at 48 + 501 + 24 + 24 = 597.
        const auto place = [&](juce::Component& drawing, int height) {
            y += kCaption;
            drawing.setBounds(kMargin, y, kWidth, height);
            addAndMakeVisible(drawing);
            y += height + kMargin;
        };
        place(tour, 501);
        place(presets, OrientationPresetsPanel::preferredHeightForWidth(kWidth));
        keysRight.keyMap = qwertyKeyMapForGridLayout(1);
        place(keysLeft, QwertyKeyboardIllustration::preferredHeightForWidth(kWidth));
        place(keysRight, QwertyKeyboardIllustration::preferredHeightForWidth(kWidth));
        // No margin is added to y, since the last place() call already left one below its drawing.
        setSize(kWidth + 2 * kMargin, y);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(ui::theme().cardFill);
        const auto over = [&](const juce::Component& drawing, const juce::String& text) {
            caption(g, text, {kMargin, drawing.getY() - kCaption, kWidth, kCaption});
        };
        over(tour, "Tour panel, 668 x 501");
        over(presets, "Presets panel at its preferred height, " + juce::String(presets.getHeight()) + " px");
        over(keysLeft, "Computer keyboard, chord grid on the left (668 x 287)");
        over(keysRight, "Computer keyboard, chord grid on the right");
    }

private:
    static constexpr int kWidth = 668;
    static constexpr int kMargin = 24;
    static constexpr int kCaption = 24;
    OrientationTourPanel tour;
    OrientationPresetsPanel presets;
    QwertyKeyboardIllustration keysLeft;
    QwertyKeyboardIllustration keysRight;
};

} // namespace

std::unique_ptr<juce::Component> makeOnboardingSheet() { return std::make_unique<OnboardingSheet>(); }

} // namespace zavrin::gallery
