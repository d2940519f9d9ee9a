#pragma once

// Brings every journalled privacy choice into the settings document, in the order the choices were
// saved and each exactly once, then hands the identities queued for deletion to the deletion service
// and removes the applied intents from the journal.

#include "online/AnalyticsDeletionService.h"
#include "online/OnlineServicesSettingsDoc.h"
#include "online/OnlineServicesSettingsFile.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>

namespace zavrin
{

// Queues one identity for deletion, with the document's own proof when it is the active identity.
void queueAnalyticsDeletion(OnlineServicesSettingsDoc& doc, const std::string& installationId);

} // namespace zavrin

namespace zavrin::ui
{

// The caller holds the privacy-intent gate. Ok when every journalled intent is applied and removed
// (or there were none), Busy when the settings file was locked, Failed otherwise.
OnlineServicesSettingsFile::FileOpResult
replayPrivacyIntentsUnderGate(const juce::File& settingsFile, const juce::File& queueFolder,
                              AnalyticsDeletionService::Sender sender, std::int32_t retryMs,
                              std::function<void()> completion,
                              AnalyticsDeletionService& service = analyticsDeletionService());

} // namespace zavrin::ui
