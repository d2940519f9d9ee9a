/*
 * Supplies the feedback address set by the build, checks an address before it is used as a mail
 * recipient, and words the notice for a mail that did not open.
 */
#include "ui/main/rules/MakerLinks.h"

#ifndef ZAVRIN_FEEDBACK_ADDRESS
#define ZAVRIN_FEEDBACK_ADDRESS ""
#endif

namespace zavrin::ui
{

namespace
{

bool isMailCharacter(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
           || c == '+' || c == '-';
}

} // namespace

std::string configuredFeedbackAddress()
{
    return ZAVRIN_FEEDBACK_ADDRESS;
}

std::string feedbackMailFailedNotice(std::string_view address)
{
    return "No mail program opened the feedback mail: write to " + std::string(address);
}

std::string feedbackRecipient(std::string_view address)
{
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size())
        return {};
    // `at` is the first '@', so a second one fails the character test: "a@b@c" is refused at index
    // 3.
    for (std::size_t i = 0; i < address.size(); ++i)
        if (i != at && !isMailCharacter(address[i]))
            return {};
    return std::string(address);
}

} // namespace zavrin::ui
