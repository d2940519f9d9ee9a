/*
 * Composes a mailto link from the recipient, a fixed subject and the product version, escaping
 * subject and body so that spaces or ampersands cannot break the query.
 */
#include "ui/main/FeedbackMail.h"

#include "online/updates/ReleaseManifest.h"
#include "ui/main/rules/MakerLinks.h"

namespace zavrin::ui
{

juce::String feedbackMailLink(const juce::String& recipient)
{
    // The length is passed along, so the text need not end in a null.
    const juce::String subject(kFeedbackSubject.data(), kFeedbackSubject.size());
    const juce::String body = juce::String("App version: ") + zavrin::kProductVersion;
    return "mailto:" + juce::String(feedbackRecipient(recipient.toStdString())) + "?subject="
           + juce::URL::addEscapeChars(subject, true) + "&body=" + juce::URL::addEscapeChars(body, true);
}

} // namespace zavrin::ui
