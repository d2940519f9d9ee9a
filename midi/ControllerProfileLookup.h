#pragma once

#include "midi/ControllerProfile.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zavrin
{

// The profiles in the order the controller menus list them.
struct ControllerProfileSelectorList
{
    std::vector<const ControllerProfile*> profiles; // into the list given; each row once
    std::size_t genericCount = 0;                   // leading rows that are the product's own conventions
};

// The built-in profile with exactly this id (case and blanks matter), or null.
const ControllerProfile* controllerProfileById(const std::string& id);

// The product's own conventions first, in list order, then every other row stably sorted by
// display name with ASCII letter case ignored.
ControllerProfileSelectorList controllerProfilesForSelector(const std::vector<ControllerProfile>& profiles);

// The profile that the first input name able to pick one unambiguously picks: the name's longest
// port pattern, matched as a plain substring with ASCII case ignored, decides, and an equally long
// match from another profile leaves that name undecided. Empty when no name decides.
std::string preselectedProfileId(const std::vector<std::string>& inputNames,
                                 const std::vector<ControllerProfile>& profiles);

} // namespace zavrin
