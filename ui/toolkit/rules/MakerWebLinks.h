#pragma once

// The maker's web pages the program links to (the download page of the update badge, the privacy
// notice of the settings dialog): https pages on one web host, a build setting (ZAVRIN_WEB_HOST) that
// is empty unless the build sets it. The program reads no other source for it.

#include <string>
#include <string_view>

namespace zavrin::ui
{

std::string configuredWebHost();

inline constexpr std::string_view kDownloadPagePath = "/download/beta";
inline constexpr std::string_view kPrivacyNoticePath = "/privacy";

// Letters, digits, dots and hyphens, not starting with a dot or a hyphen, then optionally ':' and a
// port of up to five digits. Anything else (a scheme, a path, a user name, white space) would change
// what a link on the host opens.
bool isPlainWebHost(std::string_view host) noexcept;

// The pages on a web host over https; empty (nothing to open) without a host, or when the setting is
// not a plain host.
std::string downloadPageLink(std::string_view webHost);
std::string privacyNoticeLink(std::string_view webHost);

} // namespace zavrin::ui
