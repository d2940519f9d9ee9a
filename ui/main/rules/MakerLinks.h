#pragma once

// Where the header's Send Feedback and update badge lead: the maker's feedback mail address and web
// host, both build settings (ZAVRIN_FEEDBACK_ADDRESS, ZAVRIN_WEB_HOST), empty unless the build sets
// them. The program reads no other source for them.

#include <string>
#include <string_view>

namespace zavrin::ui
{

std::string configuredFeedbackAddress();
std::string configuredWebHost();

inline constexpr std::string_view kFeedbackSubject = "Feedback about the Zavrin";
inline constexpr std::string_view kDownloadPagePath = "/download/beta";

// The address itself when it is a plain mail address (letters, digits, '.', '_', '+', '-' around one
// '@'); empty otherwise, so that a setting cannot add fields to the mail link.
std::string feedbackRecipient(std::string_view address);

// The window's notices when Send Feedback opens no mail: the build names no address to write to, or
// no mail program took the mail (the address is then given to write to by hand).
inline constexpr std::string_view kNoFeedbackAddressNotice = "This build has no feedback address: no mail was opened";
std::string feedbackMailFailedNotice(std::string_view address);

// The download page on a web host over https; empty (nothing to open) without a host, or when the
// setting is not a plain host name with an optional port.
std::string downloadPageLink(std::string_view webHost);

} // namespace zavrin::ui
