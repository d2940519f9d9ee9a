// The settings dialog's Privacy tab: the "Online Services" section with the usage-data row, the
// privacy notice row and the confirmation shown before sharing stops. What the rows do is the tab's
// own (SettingsPrivacyTab); the dialog styles, shows and places them.

#include "ui/dialogs/SettingsModal.h"

void SettingsModal::buildPrivacyTab()
{
    for (juce::Label* label : {&privacyTab.usageDataLabel, &privacyTab.privacyNoticeLabel})
        styleRowLabel(*label, label->getText());
    for (juce::Component* row : privacyTab.rows())
        addAndMakeVisible(*row);
    // Over the settings card when it opens; hidden until then.
    addChildComponent(privacyTab.withdrawConfirm);
    privacyTab.onConsentChanged = [this](zavrin::ConsentOutcome outcome) {
        if (onConsentChanged)
            onConsentChanged(outcome);
    };
    privacyTab.onConsentChangeFailed = [this] {
        if (onConsentChangeFailed)
            onConsentChangeFailed();
    };
}

void SettingsModal::showPrivacyTab(bool shown)
{
    for (juce::Component* row : privacyTab.rows())
        row->setVisible(shown);
}

void SettingsModal::layoutPrivacyTab(juce::Rectangle<int> tabArea)
{
    const zavrin::ui::SettingsPrivacyLayout rows = zavrin::ui::layoutSettingsPrivacyTab(tabArea);
    privacyTab.onlineServicesHeader.setBounds(rows.header);
    layoutToggleRow(privacyTab.usageDataLabel, privacyTab.usageDataToggle, rows.usageDataRow, &privacyTab.usageDataInfo);
    privacyTab.privacyNoticeLabel.setBounds(rows.privacyNoticeLabel);
    privacyTab.privacyNoticeButton.setBounds(rows.privacyNoticeButton);
    privacyTab.withdrawConfirm.setBounds(getLocalBounds());
}

void SettingsModal::refreshOnlineServicesRows()
{
    privacyTab.refreshOnlineServicesRows();
}
