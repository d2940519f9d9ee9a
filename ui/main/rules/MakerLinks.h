#pragma once

// Where the header's Send Feedback leads: the maker's feedback mail address, a build setting
// (ZAVRIN_FEEDBACK_ADDRESS), empty unless the build sets it. The program reads no other source for it.
// The maker's web pages are the toolkit's (MakerWebLinks).

#include <string>
#include <string_view>

namespace zavrin::ui
{

std::string configuredFeedbackAddress();

inline constexpr std::string_view kFeedbackSubject = "Feedback about the Zavrin";

// The address itself when it is a plain mail address (letters, digits, '.', '_', '+', '-' around one
// '@'); empty otherwise, so that a setting cannot add fields to the mail link.
std::string feedbackRecipient(std::string_view address);

// The window's notices when Send Feedback opens no mail: the build names no address to write to, or
// no mail program took the mail (the address is then given to write to by hand).
inline constexpr std::string_view kNoFeedbackAddressNotice = "This build has no feedback address: no mail was opened";
std::string feedbackMailFailedNotice(std::string_view address);

} // namespace zavrin::ui
