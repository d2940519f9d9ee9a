/*
 * Builds https links from a host and a fixed path, but only after isPlainWebHost accepts the host;
 * otherwise the link is empty, which callers must treat as nothing to open.
 */
#include "ui/toolkit/rules/MakerWebLinks.h"

#ifndef ZAVRIN_WEB_HOST
#define ZAVRIN_WEB_HOST ""
#endif

namespace zavrin::ui
{

namespace
{

bool isHostCharacter(char c) noexcept
{
    // Explicit ASCII ranges keep the answer independent of the locale and reject bytes outside
    // ASCII.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

std::string pageLink(std::string_view webHost, std::string_view path)
{
    if (!isPlainWebHost(webHost))
        return {};
    std::string link = "https://";
    link.append(webHost).append(path);
    return link;
}

} // namespace

std::string configuredWebHost()
{
    return ZAVRIN_WEB_HOST;
}

bool isPlainWebHost(std::string_view host) noexcept
{
    const std::size_t colon = host.find(':');
    // Without a colon, find returns npos and substr takes the whole host as the name.
    const std::string_view name = host.substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-')
        return false;
    for (const char c : name)
        if (!isHostCharacter(c))
            return false;
    if (colon == std::string_view::npos)
        return true;
    const std::string_view port = host.substr(colon + 1);
    // "host:8443" passes, while "host:" fails here on its empty port. A second colon, as in
    // "host:1:2", ends up in the port and fails the digit test.
    if (port.empty() || port.size() > 5)
        return false;
    for (const char c : port)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string downloadPageLink(std::string_view webHost)
{
    return pageLink(webHost, kDownloadPagePath);
}

std::string privacyNoticeLink(std::string_view webHost)
{
    return pageLink(webHost, kPrivacyNoticePath);
}

} // namespace zavrin::ui
