/*
 * Checks the General tab in a standalone or hosted window, first by the dialog's state and layout,
 * then by colours read from the screenshot. The scene name decides through settingsSceneIsHosted
 * which height and rows are expected, so the processor must have been set up to match. The colour
 * checks use distances from the theme's modal colours. Failures are counted rather than returned
 * at once, so one run reports them all.
 */
#include "SettingsScenes.h"

#include "ui/main/PluginEditor.h"
#include "ui/toolkit/Theme.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace
{

// Adds up the three channel differences, from 0 for equal colours to 765 for black against white;
// alpha is ignored.
int distance(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue());
}

} // namespace

bool isSettingsGeneralScene(const juce::String& scene)
{
    return scene == "settings-general" || scene == "settings-general-hosted";
}

bool settingsSceneIsHosted(const juce::String& scene)
{
    return scene == "settings-general-hosted";
}

int checkSettingsGeneralScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                              float scale)
{
    int failed = 0;
    const auto expect = [&failed](bool ok, const juce::String& what) {
        std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.toRawUTF8());
        failed += ok ? 0 : 1;
    };
    SettingsModal& dialog = editor.settingsModal;
    const bool hosted = settingsSceneIsHosted(scene);
    expect(dialog.isShowing() && dialog.activeTab == SettingsModal::Tab::General, "the dialog shows its General tab");
    expect(dialog.isPluginHosted == hosted, hosted ? "the dialog knows it runs in a host" : "the dialog runs standalone");
    // The hosted rows are 52 higher, the room the Host DAW row takes.
    const int general = hosted ? 666 : 614;
    const juce::Rectangle<int> card = editor.getLocalArea(&dialog, dialog.cardBounds);
    // The height follows the tab button's: at 40 it would be 40 + 614 + 196 = 850 standalone and
    // 902 hosted.
    expect(card.getWidth() == 520 && card.getHeight() == dialog.generalTabButton.getHeight() + general + 196,
           "card " + card.toString() + " holds the General rows (" + juce::String(general) + ")");
    expect(dialog.hostTransportToggle.isShowing() == hosted, "the Host DAW row shows only in a host");
    expect(dialog.modAmountsToggle.getButtonText() == "ON" && dialog.voiceLeadingToggle.getButtonText() == "OFF",
           "toggles read ON and OFF from the live state");

    // Points in the window's own coordinates, read from the X server's picture.
    const auto shown = [&](int x, int y) { return shot.getPixelAt(int(float(x) * scale), int(float(y) * scale)); };
    const juce::Colour fill = shown(card.getX() + 10, card.getCentreY());
    expect(distance(fill, zavrin::ui::modal::kCardFill) <= 6, "card fill beside the rows");
    // The dividers are found by fixed offsets, 68 below the card's top and 80 above its bottom, so
    // a layout change there must be repeated here.
    const juce::Colour divider = shown(card.getCentreX(), card.getY() + 68);
    expect(distance(divider, zavrin::ui::modal::kDivider) <= 6, "divider under the title");
    const juce::Colour lowerDivider = shown(card.getCentreX(), card.getBottom() - 80);
    expect(distance(lowerDivider, zavrin::ui::modal::kDivider) <= 6, "divider above Done");
    // The active tab and the chosen options are lit: on average further from the card's fill than
    // their unlit neighbours.
    const auto meanDistance = [&](juce::Component& c) {
        // getBounds() is relative to the parent, so the conversion starts from the parent.
        const juce::Rectangle<int> area = editor.getLocalArea(c.getParentComponent(), c.getBounds());
        long sum = 0, count = 0;
        for (int y = area.getY() + 1; y < area.getBottom() - 1; ++y)
            for (int x = area.getX() + 1; x < area.getRight() - 1; ++x, ++count)
                sum += distance(shown(x, y), zavrin::ui::modal::kCardFill);
        // An area with no inner pixels gives 0 instead of dividing by zero.
        return count > 0 ? int(sum / count) : 0;
    };
    // The lit one comes first in each pair. The check thus relies on General being active and on
    // Advanced and the first grid layout being chosen.
    const std::pair<juce::Component*, juce::Component*> pairs[] = {
        {&dialog.generalTabButton, &dialog.privacyTabButton},
        {&dialog.advancedButton, &dialog.simplifiedButton},
        {&dialog.gridLayoutButtons[0], &dialog.gridLayoutButtons[1]}};
    for (const auto& [lit, unlit] : pairs)
    {
        // The lit button must lead by more than 8: beside an unlit mean of 20, 28 fails and 29
        // passes.
        const int on = meanDistance(*lit), off = meanDistance(*unlit);
        expect(on > off + 8, lit->getName() + " lit (" + juce::String(on) + ") beside " + unlit->getName() + " ("
                                 + juce::String(off) + ")");
    }
    return failed > 0 ? 1 : 0;
}
