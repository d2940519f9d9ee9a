/*
 * Decides when the update badge shows, at start from a stored version and later through a
 * callback.
 */
#include "ui/main/rules/UpdateBadge.h"

#include "online/updates/ReleaseManifest.h"

namespace zavrin::ui
{

bool updateBadgeShowsForStoredVersion(std::string_view availableUpdateVersion)
{
    return !availableUpdateVersion.empty() && zavrin::isNewerVersion(availableUpdateVersion, zavrin::kProductVersion);
}

std::function<void(const std::string&)> makeUpdateResultHandler(std::shared_ptr<std::atomic<bool>> alive,
                                                                std::function<void()> show)
{
    // The captured shared_ptr keeps the flag itself alive after the window has gone, so a late
    // result can still read it.
    return [alive = std::move(alive), show = std::move(show)](const std::string&) {
        if (alive != nullptr && alive->load() && show)
            show();
    };
}

} // namespace zavrin::ui
