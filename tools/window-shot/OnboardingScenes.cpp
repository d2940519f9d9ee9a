#include "OnboardingScenes.h"

#include "ui/main/PluginEditor.h"

#include <array>
#include <set>
#include <cstdio>
#include <cstdlib>

namespace
{

bool expect(bool ok, const juce::String& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
    return ok;
}

juce::String describe(juce::Colour c)
{
    return "#" + c.toDisplayString(false);
}

bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue())
           <= tolerance;
}

constexpr int kTourWidth = 1414;
constexpr int kTourHeight = 1060;

// Where each part of the 1524 x 1082 window goes in the tour's 1414 x 1060 picture: the wide parts
// narrowed to the tiles' widths, the phrase editor and the lower row moved up 22 pixels.
const std::array<TourRegion, 8> kTourRegions{{
    {{0, 0, 1524, 56}, {0, 0, 1414, 56}},           // header
    {{16, 56, 1184, 296}, {16, 56, 1074, 296}},     // synth card
    {{16, 364, 1184, 226}, {16, 364, 1074, 204}},   // phrase editor card
    {{1216, 56, 292, 534}, {1106, 56, 292, 512}},   // matrix
    {{16, 602, 559, 416}, {16, 580, 504, 416}},     // chord grid
    {{587, 602, 350, 416}, {532, 580, 350, 416}},   // middle column
    {{949, 602, 559, 416}, {894, 580, 504, 416}},   // phrase grid
    {{0, 1018, 1524, 64}, {0, 996, 1414, 64}},      // footer
}};

} // namespace

bool isOnboardingScene(const juce::String& scene)
{
    return scene == "bank-help-chord" || scene == "bank-help-phrase-2" || scene == "tour-source";
}

void showOnboardingSceneMoment(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    // The button's own click, as a person's: the grid enters edit mode and the window shows the help.
    if (scene == "bank-help-chord")
        editor.chordGrid.editButton.triggerClick();
    else if (scene == "bank-help-phrase-2")
        editor.phraseGrid.editButton.triggerClick();
}

bool onboardingSceneReady(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    auto& help = editor.bankOrientationModal;
    if (scene == "tour-source")
        return editor.isShowing();
    if (!help.isShowing())
        return false;
    if (scene == "bank-help-phrase-2" && help.page == 0 && help.kind == BankOrientationKind::PhraseBanks)
    {
        help.nextButton.triggerClick();
        return false;
    }
    return scene == "bank-help-chord" ? help.page == 0 : help.page == 1;
}

int checkOnboardingScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                         float scale)
{
    if (scene == "tour-source")
        return 0;
    auto& help = editor.bankOrientationModal;
    const auto shown = [&](juce::Point<int> p) {
        const auto inWindow = editor.getLocalPoint(&help, p);
        return shot.getPixelAt(juce::roundToInt(float(inWindow.x) * scale), juce::roundToInt(float(inWindow.y) * scale));
    };
    const juce::Colour accent(0xFFFFA933);
    bool ok = true;
    const bool chords = scene == "bank-help-chord";
    ok &= expect(help.kind == (chords ? BankOrientationKind::ChordBanks : BankOrientationKind::PhraseBanks),
                 "the help of the grid whose edit mode was entered");
    ok &= expect(help.hasKeyboardFocus(true), "the help has the keyboard focus");
    if (chords)
    {
        ok &= expect(!help.stepLabel.isVisible() && !help.backButton.isVisible() && help.pageDots.isEmpty(),
                     "one page: no step label, no Back, no dots");
        // Each of the four steps shows its number in an orange circle at the card's left.
        for (int step = 0; step < 4; ++step)
        {
            const auto area = help.stepAreas[static_cast<std::size_t>(step)];
            const bool centred = step >= 2;
            const int circleY = centred ? area.getCentreY() : area.getY() + 24 + 12;
            const auto c = shown({area.getX() + 24 + 5, circleY});
            ok &= expect(near(c, accent, 24), "step " + juce::String(step + 1) + "'s circle " + describe(c));
        }
    }
    else
    {
        ok &= expect(help.page == 1 && help.stepLabel.getText() == "STEP 2 OF 2", "page 2 says STEP 2 OF 2");
        ok &= expect(help.tabsIllustration.isVisible() && help.backButton.isVisible(),
                     "the tabs drawing and Back show");
        const auto dots = help.pageDots;
        const auto first = shown({dots.getX() + 4, dots.getCentreY()});
        const auto second = shown({dots.getX() + 20, dots.getCentreY()});
        ok &= expect(near(second, accent, 24) && near(first, juce::Colour(0xFF4F4D4A), 24),
                     "the second dot is lit: " + describe(first) + " " + describe(second));
        // The drawing is not one flat colour.
        const auto area = help.tabsIllustration.getBounds();
        std::set<juce::uint32> colours;
        for (int y = area.getY(); y < area.getBottom(); y += 7)
            for (int x = area.getX(); x < area.getRight(); x += 7)
                colours.insert(shown({x, y}).getARGB());
        ok &= expect(colours.size() > 8, "the tabs drawing shows " + juce::String(int(colours.size())) + " colours");
    }
    const auto badge = help.tipBadge;
    const auto tip = shown({badge.getX() + 2, badge.getY() + 2});
    ok &= expect(!near(tip, juce::Colour(0xFF1A1A19), 6), "the TIP badge is tinted " + describe(tip));
    return ok ? 0 : 1;
}

juce::Image composeTourImage(const juce::Image& window)
{
    juce::Image tour(juce::Image::RGB, kTourWidth, kTourHeight, true);
    juce::Graphics g(tour);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // The whole window scaled down first, so nothing between the regions is left blank.
    g.drawImage(window, 0, 0, kTourWidth, kTourHeight, 0, 0, window.getWidth(), window.getHeight());
    for (const auto& region : kTourRegions)
        g.drawImage(window, region.tour.getX(), region.tour.getY(), region.tour.getWidth(), region.tour.getHeight(),
                    region.window.getX(), region.window.getY(), region.window.getWidth(), region.window.getHeight());
    return tour;
}

int writeTourSource(ZavrinAudioProcessorEditor& editor, const juce::File& out)
{
    const juce::Image window = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    if (!expect(window.getWidth() == 1524 && window.getHeight() == 1082,
                "the window paints at 1524 x 1082 (" + juce::String(window.getWidth()) + " x "
                    + juce::String(window.getHeight()) + ")"))
        return 1;
    const juce::Image tour = composeTourImage(window);
    out.getParentDirectory().createDirectory();
    out.deleteFile();
    juce::FileOutputStream stream(out);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(0.85f);
    if (!stream.openedOk() || !jpeg.writeImageToStream(tour, stream))
    {
        std::fprintf(stderr, "cannot write %s\n", out.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf("%s\n", out.getFullPathName().toRawUTF8());
    return 0;
}
