/*
 * Opens the settings dialog on its Privacy tab, waits for the state a scene needs and compares
 * sampled pixels and widget states with what is expected. The order is showPrivacySceneMoment,
 * then privacySceneReady until it returns true, then checkPrivacyScene on a picture taken after
 * that. The readiness test also acts: in the withdraw scene it clicks the switch itself, so that
 * scene needs at least two calls. The shared state is the editor's own dialog.
 */
#include "PrivacyScenes.h"

#include "ui/main/PluginEditor.h"

#include <algorithm>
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

// The tolerance is for the three channel differences added up, not for each channel; alpha is
// ignored.
bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue())
           <= tolerance;
}

} // namespace

bool isPrivacyScene(const juce::String& scene)
{
    return scene == "settings-privacy" || scene == "settings-withdraw";
}

void showPrivacySceneMoment(ZavrinAudioProcessorEditor& editor)
{
    editor.openSettings();
    // Runs the tab's handler directly, without a mouse event, so the handler must already be
    // assigned.
    editor.settingsModal.privacyTabButton.onClick();
}

bool privacySceneReady(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    auto& settings = editor.settingsModal;
    auto& tab = settings.privacyTab;
    // A new user's first window starts sharing once the settings are read; the dialog's refresh shows it.
    const bool sharingShown = settings.isShowing() && tab.usageDataToggle.isShowing()
                              && tab.usageDataToggle.getButtonText() == "ON";
    if (scene == "settings-privacy")
        return sharingShown;
    auto& confirm = tab.withdrawConfirm;
    // Until the confirmation is visible, a call can at most click the switch. Once it is visible
    // the click is skipped, so the dialog is not asked for again.
    if (!confirm.isVisible())
    {
        if (sharingShown && tab.usageDataToggle.isEnabled())
        {
            tab.usageDataToggle.onClick();
            // Ticks the box without notifying listeners; just the state and the look change.
            confirm.deleteExistingToggle.setToggleState(true, juce::dontSendNotification);
        }
        // Returns false even if the click opened the confirmation at once, so the picture waits
        // for a later call.
        return false;
    }
    return confirm.isShowing();
}

int checkPrivacyScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                      float scale)
{
    auto& settings = editor.settingsModal;
    auto& tab = settings.privacyTab;
    // Takes a point in a component's coordinates through the editor's to the picture's pixels; at
    // scale 2, editor point (50, 30) reads pixel (100, 60).
    const auto shown = [&](juce::Component& c, juce::Point<int> p) {
        const auto at = editor.getLocalPoint(&c, p);
        return shot.getPixelAt(int(float(at.x) * scale), int(float(at.y) * scale));
    };
    // &= on bools evaluates its right side in any case, so each check below prints its line even
    // after a failure.
    bool ok = expect(settings.activeTab == SettingsModal::Tab::Privacy, "the dialog shows its Privacy tab");
    ok &= expect(tab.usageDataToggle.getButtonText() == "ON" && tab.usageDataToggle.getToggleState(),
                 "the sharing switch says ON");
    ok &= expect(!tab.privacyNoticeButton.isEnabled(), "View rests without a web host");
    if (scene == "settings-privacy")
    {
        const auto toggle = tab.usageDataToggle.getLocalBounds();
        const auto face = shown(tab.usageDataToggle, {toggle.getX() + 6, toggle.getCentreY()});
        // The lit face runs from the deep amber to the light one.
        const juce::Colour deep = zavrin::ui::theme().accentAmberDeep;
        const juce::Colour light = zavrin::ui::theme().accentAmber;
        // Accepts a channel between the two ends in either order, with 8 to spare: ends of 200 and
        // 240 allow 192 to 248.
        const auto between = [](int v, int a, int b) { return v >= std::min(a, b) - 8 && v <= std::max(a, b) + 8; };
        ok &= expect(between(face.getRed(), deep.getRed(), light.getRed())
                         && between(face.getGreen(), deep.getGreen(), light.getGreen())
                         && between(face.getBlue(), deep.getBlue(), light.getBlue()),
                     "the switch is lit amber " + describe(face));
        // Reads two units below the icon's centre, where the stem is expected.
        const auto info = shown(tab.usageDataInfo, tab.usageDataInfo.getLocalBounds().getCentre().translated(0, 2));
        ok &= expect(near(info, juce::Colour(0xFF83807C), 40), "the information icon's stem " + describe(info));
        // This scene ends here, as the confirmation is not opened in it.
        return ok ? 0 : 1;
    }
    auto& confirm = tab.withdrawConfirm;
    ok &= expect(confirm.isShowing() && confirm.deleteExistingToggle.getToggleState(),
                 "the confirmation shows with its box ticked");
    const auto card = confirm.cardBounds;
    // These are the component's own units, so the picture's scale doesn't matter.
    ok &= expect(card.getWidth() == 440 && card.getHeight() == 286, "the card is 440 x 286");
    const auto fill = shown(confirm, {card.getX() + 12, card.getCentreY()});
    ok &= expect(near(fill, zavrin::ui::modal::kCardFill, 3), "the card's fill " + describe(fill));
    const auto stop = confirm.stopButton.getBounds();
    // getBounds() is relative to the button's parent, so this point is right as long as the button
    // is a direct child of the confirmation. Five units in from the left edge reads the face
    // beside the caption.
    const auto face = shown(confirm, {stop.getX() + 5, stop.getCentreY()});
    ok &= expect(near(face, juce::Colour(0xFFDC2626), 3), "Stop is red " + describe(face));
    ok &= expect(card.contains(stop) && card.contains(confirm.continueButton.getBounds()),
                 "both buttons lie on the card");
    return ok ? 0 : 1;
}
