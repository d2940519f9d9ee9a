/*
 * Drives the usage-data switch and the privacy notice link of the settings dialog. A click on the
 * switch asks for sharing directly or, when sharing is on or paused, opens the confirmation, whose
 * answer comes back through answerWithdrawConfirm. Both paths end in startChange, which hands the
 * request to changeConsent. The switch is then copied from the processor's recorder by
 * refreshOnlineServicesRows, once right after the request and again when the completion arrives.
 */
#include "ui/dialogs/SettingsPrivacyTab.h"

#include "ui/toolkit/ExternalLinks.h"
#include "ui/toolkit/rules/MakerWebLinks.h"

#include <algorithm>
#include <utility>

namespace zavrin::ui
{

// Cuts the rows off the top one after another. With an area 400 wide starting at 0, the header
// covers 0 to 41, the usage row 41 to 85 and the notice row 93 to 137, with the button at x 328
// and y 101.
SettingsPrivacyLayout layoutSettingsPrivacyTab(juce::Rectangle<int> tabArea)
{
    constexpr int kHeaderHeight = 41;
    constexpr int kRowHeight = 44;
    constexpr int kRowGap = 8;
    constexpr int kButtonWidth = 72;
    constexpr int kButtonHeight = 28;
    SettingsPrivacyLayout out;
    juce::Rectangle<int> area = tabArea;
    out.header = area.removeFromTop(kHeaderHeight);
    out.usageDataRow = area.removeFromTop(kRowHeight);
    area.removeFromTop(kRowGap);
    const juce::Rectangle<int> notice = area.removeFromTop(kRowHeight);
    // In a row narrower than the button the label shrinks to width 0 instead of a negative one.
    out.privacyNoticeLabel = notice.withWidth(std::max(0, notice.getWidth() - kButtonWidth));
    out.privacyNoticeButton = {notice.getRight() - kButtonWidth, notice.getY() + (notice.getHeight() - kButtonHeight) / 2,
                               kButtonWidth, kButtonHeight};
    return out;
}

} // namespace zavrin::ui

SettingsPrivacyTab::SettingsPrivacyTab(ZavrinAudioProcessor& owner, juce::Component& parent)
    : processor(owner), dialog(parent)
{
    // Holds the processor by reference, so the processor must outlive this tab.
    changeConsent = [&owner](bool share, bool deleteExistingData, bool eraseAndKeepSharing, ExpectedState expected,
                             std::function<void(bool)> done) {
        owner.changeAnalyticsConsentAsync(share, deleteExistingData, eraseAndKeepSharing, std::move(expected),
                                          std::move(done));
    };

    usageDataLabel.setText("Allow Sharing of Usage Data", juce::dontSendNotification);
    privacyNoticeLabel.setText("Privacy Notice", juce::dontSendNotification);
    analyticsIdCaption.setText("Analytics ID", juce::dontSendNotification);

    usageDataToggle.setComponentID("usageDataToggle");
    usageDataToggle.bindAnalytics(zavrin::ui::GestureSlot::Main,
                                  zavrin::ui::analyticsBindingFor(zavrin::ControlId::SettingsProductAnalyticsConsent));
    usageDataToggle.onClick = [this] { clickUsageDataToggle(); };
    usageDataInfo.markup = "<title>Share Usage Data</title>Share anonymized feature-usage data to help us improve "
                           "Zavrin. Never your presets, audio, MIDI data, or anything you type.";
    usageDataInfo.setHoverTipEnabled(true);

    privacyNoticeButton.setComponentID("privacyNoticeButton");
    privacyNoticeButton.bindAnalytics(zavrin::ui::GestureSlot::Main,
                                      zavrin::ui::analyticsBindingFor(zavrin::ControlId::SettingsPrivacyNoticeLink));
    privacyNoticeButton.onClick = [this] { openPrivacyNotice(); };
    // Also settles whether the button starts out enabled.
    setWebHost(zavrin::ui::configuredWebHost());

    withdrawConfirm.onResult = [this](zavrin::ConsentAction action, bool deleteExistingData) {
        answerWithdrawConfirm(action, deleteExistingData);
    };
    // Cancelling starts no change. The remembered consent state stays, and the next opening
    // replaces it unless sharing is paused.
    withdrawConfirm.onCancel = [this] { dialog.grabKeyboardFocus(); };
}

std::array<juce::Component*, 6> SettingsPrivacyTab::rows()
{
    return {&onlineServicesHeader, &usageDataLabel, &usageDataToggle, &usageDataInfo, &privacyNoticeLabel,
            &privacyNoticeButton};
}

void SettingsPrivacyTab::setWebHost(std::string_view webHost)
{
    const std::string link = zavrin::ui::privacyNoticeLink(webHost);
    privacyNoticeAddress = juce::String::fromUTF8(link.c_str());
    // Without a page to open the button says so rather than doing nothing.
    privacyNoticeButton.setEnabled(privacyNoticeAddress.isNotEmpty());
}

void SettingsPrivacyTab::refreshOnlineServicesRows()
{
    const auto& analytics = processor.analytics;
    const bool sharing = analytics.analyticsRecorder.recording;
    // Sent without notification, because copying the state must not pass for a click that asks for
    // a change.
    usageDataToggle.setToggleState(sharing, juce::dontSendNotification);
    const juce::String caption = sharing ? "ON" : "OFF";
    if (usageDataToggle.getButtonText() != caption)
    {
        usageDataToggle.setButtonText(caption);
        usageDataToggle.repaint();
    }
    usageDataToggle.setEnabled(analytics.pendingConsentChange == nullptr);

    const auto& doc = analytics.onlineServicesSettings.doc;
    // Sharing takes precedence over pending deletions: while the recorder runs, the current
    // identity is given even if older ones still wait to be deleted.
    juce::String id = "Not sharing";
    if (sharing)
        id = juce::String::fromUTF8(doc.installationId.c_str());
    else if (!doc.pendingDeletionIds.empty())
        id = "Deletion pending...";
    analyticsIdValue.setText(id, juce::dontSendNotification);
}

void SettingsPrivacyTab::clickUsageDataToggle()
{
    const auto& analytics = processor.analytics;
    // The switch is disabled only as of the last refresh, so the present state is checked here to
    // keep a second change from starting.
    if (analytics.pendingConsentChange != nullptr)
        return;
    // While paused but not recording the switch reads "OFF", yet a click still leads to the
    // confirmation and not to a fresh grant.
    if (analytics.analyticsRecorder.recording || analytics.analyticsPaused)
    {
        // Turning sharing off, or retrying after a failure: the retry is checked against what the user
        // saw the first time.
        if (!(analytics.analyticsPaused && expectedConsentState.has_value()))
        {
            // Example: the user saw generation 5 and the change failed, leaving sharing paused.
            // The next click skips this and still sends 5, even if the document has moved on to 6.
            const auto& doc = analytics.onlineServicesSettings.doc;
            expectedConsentState.emplace(doc.analyticsConsentGeneration, doc.installationId);
        }
        // Sized again at each opening, so that it covers the dialog as it is now.
        withdrawConfirm.setBounds(dialog.getLocalBounds());
        withdrawConfirm.open();
        return;
    }
    // Granting needs no confirmation and is sent without an expected state.
    startChange(true, false, false, std::nullopt, zavrin::ConsentOutcome::SharingGranted);
}

// Turns the two choices into one of four outcomes. Any action other than KeepSharing counts as
// stopping. Keeping with deletion sends share, delete and erase-and-keep all true; stopping with
// deletion sends only delete as true.
void SettingsPrivacyTab::answerWithdrawConfirm(zavrin::ConsentAction action, bool deleteExistingData)
{
    using zavrin::ConsentAction;
    using zavrin::ConsentOutcome;
    const bool keep = action == ConsentAction::KeepSharing;
    const ConsentOutcome outcome = keep ? (deleteExistingData ? ConsentOutcome::DeletionRequestedSharingKept
                                                              : ConsentOutcome::SharingKept)
                                        : (deleteExistingData ? ConsentOutcome::StoppedDeletionRequested
                                                              : ConsentOutcome::StoppedDataRetained);
    // Keeping what already runs changes nothing; while sharing is paused the same answer resumes it.
    if (keep && !deleteExistingData && processor.analytics.analyticsRecorder.recording)
        return;
    // The expected state is passed as a copy, so it is still there for a retry if this change
    // fails.
    startChange(keep, deleteExistingData, keep && deleteExistingData, expectedConsentState, outcome);
}

// The outcome is fixed before the change starts and is reported only if it succeeds; a failure is
// told without it. With no changeConsent set, nothing is requested and neither callback runs.
void SettingsPrivacyTab::startChange(bool share, bool deleteExistingData, bool eraseAndKeepSharing,
                                     ExpectedState expected, zavrin::ConsentOutcome outcome)
{
    if (changeConsent)
    {
        // The completion may come after the window (and so the dialog and this tab) is gone.
        changeConsent(share, deleteExistingData, eraseAndKeepSharing, std::move(expected),
                      [this, alive = juce::Component::SafePointer<juce::Component>(&dialog), outcome](bool ok) {
                          // The tab is no component and can't be watched itself, so the dialog
                          // stands for both. No member may be touched before this check.
                          if (alive == nullptr)
                              return;
                          // Refreshed before the callbacks, so the owner's handler finds the
                          // switch already matching the recorder.
                          refreshOnlineServicesRows();
                          if (ok)
                          {
                              if (onConsentChanged)
                                  onConsentChanged(outcome);
                          }
                          else if (onConsentChangeFailed)
                          {
                              onConsentChangeFailed();
                          }
                      });
    }
    // Picks up a change that is now pending, which disables the switch until a later refresh finds
    // none.
    refreshOnlineServicesRows();
}

void SettingsPrivacyTab::openPrivacyNotice()
{
    // The disabled button already blocks clicks, but this method can also be called directly.
    if (privacyNoticeAddress.isNotEmpty())
        zavrin::ui::openExternalLink(privacyNoticeAddress);
}
