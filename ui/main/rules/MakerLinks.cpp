#include "ui/main/rules/MakerLinks.h"

#ifndef ZAVRIN_FEEDBACK_ADDRESS
#define ZAVRIN_FEEDBACK_ADDRESS ""
#endif
#ifndef ZAVRIN_WEB_HOST
#define ZAVRIN_WEB_HOST ""
#endif

namespace zavrin::ui
{

namespace
{

bool isHostCharacter(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Letters, digits, dots and hyphens, then optionally ':' and a port of digits. Anything else (a
// scheme, a path, a user name, white space) would change what the link opens.
bool isPlainHost(std::string_view host) noexcept
{
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-')
        return false;
    for (const char c : name)
        if (!isHostCharacter(c))
            return false;
    if (colon == std::string_view::npos)
        return true;
    const std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5)
        return false;
    for (const char c : port)
        if (c < '0' || c > '9')
            return false;
    return true;
}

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

std::string configuredWebHost()
{
    return ZAVRIN_WEB_HOST;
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
    for (std::size_t i = 0; i < address.size(); ++i)
        if (i != at && !isMailCharacter(address[i]))
            return {};
    return std::string(address);
}

std::string downloadPageLink(std::string_view webHost)
{
    if (!isPlainHost(webHost))
        return {};
    std::string link = "https://";
    link.append(webHost).append(kDownloadPagePath);
    return link;
}

} // namespace zavrin::ui
