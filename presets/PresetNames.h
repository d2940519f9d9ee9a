#pragma once

// Whether a name is already taken by another document of the same kind, before a document is saved
// under it. Names match when they are equal once trimmed of ASCII white space and with ASCII letters
// lower-cased; other bytes, UTF-8 included, compare as they are.

#include "documents/PresetOwner.h"

#include <string>
#include <vector>

namespace zavrin
{

// One existing name: whose document, which one, and the group it is compared within.
struct PresetNameRef
{
    PresetOwner owner = PresetOwner::user;
    std::string id;
    std::string name;
    int group = 0;
};

// The name without the ASCII white space at either end.
std::string trimmedPresetName(const std::string& name);

bool presetNamesMatch(const std::string& a, const std::string& b);

// True when an entry of `group` other than the document being saved (`owner` and `id`; with an empty
// id nothing is skipped) carries a matching name. The owner counts only for skipping: a user name
// equal to a factory name is taken.
bool presetNameIsTaken(const std::vector<PresetNameRef>& names, const std::string& name, PresetOwner owner,
                       const std::string& id, int group);

} // namespace zavrin
