/*
 * Maps the result of a privacy choice to a fixed sentence. The views point at string literals, so
 * they stay valid for the whole run and callers need not copy them.
 */
#include "ui/main/rules/NoticeTexts.h"

namespace zavrin::ui
{

std::string_view consentOutcomeNotice(int outcome) noexcept
{
    switch (outcome)
    {
    case 0:
        return "Thank you for helping us improve Zavrin!";
    case 1:
        return "Sharing stopped. Your data deletion was requested.";
    case 2:
        return "Prior data deletion was requested. Future usage will be shared.";
    case 4:
        return "Your prior usage data was retained, but future usage will not be shared.";
    // Outcome 3 lands here too, so test for an empty view before showing a notice.
    default:
        return {};
    }
}

std::string_view consentFailureNotice(bool sharingOn) noexcept
{
    return sharingOn ? "Privacy settings changed. Please review your choice and try again."
                     : "Could not save privacy choice. Sharing is paused; please try again.";
}

} // namespace zavrin::ui
