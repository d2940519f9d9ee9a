#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

// Opening web pages and mail addresses outside the program (feedback mail, privacy and download
// pages). On Linux only http, https and mailto links are opened, by starting xdg-open directly with
// the link as its one argument: no shell reads the link, and a local path or file link (which could
// name a program) is never opened.

namespace zavrin::ui
{

// The replaceable opener: while it holds a target, every link goes to it unchanged instead of the
// platform. Tests install one so that no browser or mail client ever starts.
std::function<void(const juce::String&)>& opener();

// Opens a link; a bare mail address gets "mailto:" in front. Nothing is reported back: a link that
// cannot or may not be opened is logged and left.
void openExternalLink(const juce::String& link);

// The same, then tells on the message thread whether the link was opened: false when it may not be
// opened, when the platform's opener could not start, or when it ended in failure (no program is set
// up for such links). A hooked opener always reports success.
void openExternalLink(const juce::String& link, std::function<void(bool opened)> onResult);

namespace detail
{
// The text handed to the platform: the link read as a URL and printed back with its query, with
// "mailto:" in front when it holds an at sign and no colon.
juce::String platformLinkText(const juce::String& link);

// Whether the platform may open a text: http, https or mailto (any case) and no control characters.
bool isOpenableLink(const juce::String& text);

// Starts a program found on the PATH with exactly these arguments (argv[0] first), without a shell
// and without waiting; its input and output go to /dev/null and a helper thread reaps it when it
// ends, then hands `onExit` (when given) whether it exited with status 0, on that helper thread.
// False when it could not be started.
bool launchDetached(const std::vector<std::string>& arguments, std::function<void(bool succeeded)> onExit = {});
} // namespace detail

} // namespace zavrin::ui
