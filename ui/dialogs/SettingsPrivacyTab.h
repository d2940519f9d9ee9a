#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/dialogs/AnalyticsWithdrawConfirmModal.h"
#include "ui/dialogs/ConsentOutcome.h"
#include "ui/dialogs/InfoIconButton.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/SectionHeader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <string_view>

namespace zavrin::ui
{

// Where the Privacy rows sit, from the top of the settings dialog's tab area: the "Online Services"
// header, the usage-data row (a toggle row with its information icon), a gap, and the privacy notice
// row with "View" at its right end. Each part takes at most what is left.
struct SettingsPrivacyLayout
{
    juce::Rectangle<int> header;
    juce::Rectangle<int> usageDataRow;
    juce::Rectangle<int> privacyNoticeLabel;
    juce::Rectangle<int> privacyNoticeButton;
};
SettingsPrivacyLayout layoutSettingsPrivacyTab(juce::Rectangle<int> tabArea);

} // namespace zavrin::ui

// The Privacy tab of the settings dialog: the switch that allows or stops sharing of usage data and
// the link to the privacy notice. The switch only ever mirrors whether the processor's recorder is
// recording; a click asks for a change (turning sharing off asks the withdraw confirmation first) and
// the change, made in the background, reports back to the dialog's owner.
//
// The tab is a part of the dialog, not a component: the dialog styles, adds and places its rows and
// the confirmation, and the tab lives as long as the dialog.
class SettingsPrivacyTab
{
public:
    using ExpectedState = zavrin::ui::ProcessorAnalytics::ExpectedState;
    // A change of the usage-data choice: share, delete the existing data, erase it and keep sharing
    // under a new identity, the consent state the user saw, and the completion, called once on the
    // message thread with whether the change is complete.
    using ConsentChange = std::function<void(bool share, bool deleteExistingData, bool eraseAndKeepSharing,
                                             ExpectedState expected, std::function<void(bool ok)> done)>;

    SettingsPrivacyTab(ZavrinAudioProcessor& processor, juce::Component& dialog);

    // Copies the recorder's state into the switch: "ON" while recording, else "OFF"; disabled while
    // a change is in flight. The identity row's value follows too.
    void refreshOnlineServicesRows();
    // The rows of the tab in their order; the confirmation is not one of them.
    std::array<juce::Component*, 6> rows();
    // Where "View" leads: the privacy notice on the maker's web host, disabled without a plain host.
    void setWebHost(std::string_view webHost);

    // The answers of the switch, the confirmation and "View", as their clicks give them.
    void clickUsageDataToggle();
    void answerWithdrawConfirm(zavrin::ConsentAction action, bool deleteExistingData);
    void openPrivacyNotice();

    // Told once a change started here completed, while the dialog exists.
    std::function<void(zavrin::ConsentOutcome)> onConsentChanged;
    std::function<void()> onConsentChangeFailed;
    // The processor's consent change by default; tests answer at once.
    ConsentChange changeConsent;

    zavrin::ui::SectionHeader onlineServicesHeader{"Online Services"};
    juce::Label usageDataLabel;
    zavrin::ui::Button usageDataToggle{"OFF", zavrin::ButtonSize::Medium};
    zavrin::ui::InfoIconButton usageDataInfo;
    zavrin::ui::AnalyticsWithdrawConfirmModal withdrawConfirm;
    // The consent generation and identity the user saw when the confirmation first opened; a retry
    // after a failure keeps them.
    ExpectedState expectedConsentState;
    juce::Label privacyNoticeLabel;
    zavrin::ui::Button privacyNoticeButton{"View", zavrin::ButtonSize::Medium};
    juce::String privacyNoticeAddress;
    // Kept up to date but never shown: the tab shows neither the identity nor pending deletions.
    juce::Label analyticsIdCaption;
    juce::Label analyticsIdValue;

private:
    void startChange(bool share, bool deleteExistingData, bool eraseAndKeepSharing, ExpectedState expected,
                     zavrin::ConsentOutcome outcome);

    ZavrinAudioProcessor& processor;
    juce::Component& dialog;
};
