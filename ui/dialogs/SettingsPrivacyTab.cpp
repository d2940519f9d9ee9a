#include "ui/dialogs/SettingsPrivacyTab.h"

#include "ui/toolkit/ExternalLinks.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/rules/MakerWebLinks.h"

#include <utility>

namespace
{

void styleRowLabel(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(zavrin::ui::sansFontPt(13.0f, 500));
    label.setColour(juce::Label::textColourId, juce::Colour(0xFFB5B3B0));
    label.setMinimumHorizontalScale(1.0f);
    label.setJustificationType(juce::Justification::centredLeft);
}

} // namespace

SettingsPrivacyTab::SettingsPrivacyTab(ZavrinAudioProcessor& owner, juce::Component& parent)
    : processor(owner), dialog(parent)
{
    changeConsent = [&owner](bool share, bool deleteExistingData, bool eraseAndKeepSharing, ExpectedState expected,
                             std::function<void(bool)> done) {
        owner.changeAnalyticsConsentAsync(share, deleteExistingData, eraseAndKeepSharing, std::move(expected),
                                          std::move(done));
    };

    styleRowLabel(usageDataLabel, "Allow Sharing of Usage Data");
    styleRowLabel(privacyNoticeLabel, "Privacy Notice");
    styleRowLabel(analyticsIdCaption, "Analytics ID");
    styleRowLabel(analyticsIdValue, {});

    usageDataToggle.setComponentID("usageDataToggle");
    usageDataToggle.bindAnalytics(zavrin::ui::GestureSlot::Main,
                                  zavrin::ui::analyticsBindingFor(zavrin::ControlId::SettingsProductAnalyticsConsent));
    usageDataToggle.onClick = [this] { clickUsageDataToggle(); };

    privacyNoticeButton.setComponentID("privacyNoticeButton");
    privacyNoticeButton.bindAnalytics(zavrin::ui::GestureSlot::Main,
                                      zavrin::ui::analyticsBindingFor(zavrin::ControlId::SettingsPrivacyNoticeLink));
    privacyNoticeButton.onClick = [this] { openPrivacyNotice(); };
    setWebHost(zavrin::ui::configuredWebHost());

    withdrawConfirm.onResult = [this](zavrin::ConsentAction action, bool deleteExistingData) {
        answerWithdrawConfirm(action, deleteExistingData);
    };
    withdrawConfirm.onCancel = [this] { dialog.grabKeyboardFocus(); };

    for (juce::Component* row : {static_cast<juce::Component*>(&onlineServicesHeader),
                                 static_cast<juce::Component*>(&usageDataLabel),
                                 static_cast<juce::Component*>(&usageDataToggle),
                                 static_cast<juce::Component*>(&privacyNoticeLabel),
                                 static_cast<juce::Component*>(&privacyNoticeButton)})
        dialog.addAndMakeVisible(*row);
    dialog.addChildComponent(withdrawConfirm);
}

void SettingsPrivacyTab::setRowsVisible(bool visible)
{
    for (juce::Component* row : {static_cast<juce::Component*>(&onlineServicesHeader),
                                 static_cast<juce::Component*>(&usageDataLabel),
                                 static_cast<juce::Component*>(&usageDataToggle),
                                 static_cast<juce::Component*>(&privacyNoticeLabel),
                                 static_cast<juce::Component*>(&privacyNoticeButton)})
        row->setVisible(visible);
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
    usageDataToggle.setToggleState(sharing, juce::dontSendNotification);
    const juce::String caption = sharing ? "ON" : "OFF";
    if (usageDataToggle.getButtonText() != caption)
    {
        usageDataToggle.setButtonText(caption);
        usageDataToggle.repaint();
    }
    usageDataToggle.setEnabled(analytics.pendingConsentChange == nullptr);

    const auto& doc = analytics.onlineServicesSettings.doc;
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
    if (analytics.pendingConsentChange != nullptr)
        return;
    if (analytics.analyticsRecorder.recording || analytics.analyticsPaused)
    {
        // Turning sharing off, or retrying after a failure: the retry is checked against what the user
        // saw the first time.
        if (!(analytics.analyticsPaused && expectedConsentState.has_value()))
        {
            const auto& doc = analytics.onlineServicesSettings.doc;
            expectedConsentState.emplace(doc.analyticsConsentGeneration, doc.installationId);
        }
        withdrawConfirm.setBounds(dialog.getLocalBounds());
        withdrawConfirm.open();
        return;
    }
    startChange(true, false, false, std::nullopt, zavrin::ConsentOutcome::SharingGranted);
}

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
    startChange(keep, deleteExistingData, keep && deleteExistingData, expectedConsentState, outcome);
}

void SettingsPrivacyTab::startChange(bool share, bool deleteExistingData, bool eraseAndKeepSharing,
                                     ExpectedState expected, zavrin::ConsentOutcome outcome)
{
    if (changeConsent)
    {
        // The completion may come after the window (and so the dialog and this tab) is gone.
        changeConsent(share, deleteExistingData, eraseAndKeepSharing, std::move(expected),
                      [this, alive = juce::Component::SafePointer<juce::Component>(&dialog), outcome](bool ok) {
                          if (alive == nullptr)
                              return;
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
    refreshOnlineServicesRows();
}

void SettingsPrivacyTab::openPrivacyNotice()
{
    if (privacyNoticeAddress.isNotEmpty())
        zavrin::ui::openExternalLink(privacyNoticeAddress);
}
