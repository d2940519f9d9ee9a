#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// When the header's update badge shows. At start it follows the newer version an earlier check
// stored; later the daily check may report one, possibly after the window has closed.

namespace zavrin::ui
{

// Whether a stored "availableUpdateVersion" asks for the badge: not empty and newer than this build's version.
bool updateBadgeShowsForStoredVersion(std::string_view availableUpdateVersion);

// The result handler of the update check: calls `show` while the flag in `alive` is still true and
// does nothing once the window that made it has cleared it. The version text is not read.
std::function<void(const std::string&)> makeUpdateResultHandler(std::shared_ptr<std::atomic<bool>> alive,
                                                                std::function<void()> show);

} // namespace zavrin::ui
