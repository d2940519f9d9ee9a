// The settings dialog's Privacy tab: the "Online Services" section with the usage-data row, the
// privacy notice row and the confirmation shown before sharing stops.

#include "ui/dialogs/SettingsModal.h"

void SettingsModal::buildPrivacyTab()
{
    // Builds, styles, binds and adds the Privacy rows.
}

void SettingsModal::showPrivacyTab(bool shown)
{
    juce::ignoreUnused(shown);
}

void SettingsModal::layoutPrivacyTab(juce::Rectangle<int> tabArea)
{
    juce::ignoreUnused(tabArea);
}

void SettingsModal::refreshOnlineServicesRows()
{
    // Reads the usage-data toggle from the processor's online-services settings.
}
