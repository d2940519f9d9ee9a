#pragma once

// What the save and unsaved-changes dialogs are told about the live document of a kind: its name,
// whether it may be overwritten in place, whose names a new name is checked against, and those names.
// Only a document of the user's that was saved before (it has an id) and fits the live synth mode may
// be overwritten; a factory document never is.

#include "presets/PresetFamily.h"
#include "presets/PresetNameList.h"
#include "presets/PresetNames.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin::ui
{

struct PresetDialogFields
{
    std::string name;
    bool shareDefault = false; // the live document is a factory one
    bool overwriteAllowed = false;
    std::int32_t ownerForNameCheck = 0; // 1 for a factory document, else 0
    std::string currentId;
    std::vector<PresetNameRef> existingNames;
};

// `Filter` is the kind's list filter (AuthoredInMode for synth presets and performances, which then
// read `simplified`, the engine's synth mode; ShowEveryPreset for banks).
template <typename Doc, typename Filter>
PresetDialogFields presetDialogFields(const PresetFamily<Doc>& family, bool simplified)
{
    const Doc& baseline = family.baseline;
    const Filter fits = detail::makeNameListFilter<Filter>(simplified);
    PresetDialogFields fields;
    fields.name = baseline.name;
    fields.shareDefault = baseline.owner == PresetOwner::global;
    fields.overwriteAllowed = baseline.owner == PresetOwner::user && !baseline.id.empty() && fits(baseline);
    fields.ownerForNameCheck = baseline.owner == PresetOwner::global ? 1 : 0;
    fields.currentId = baseline.id;
    fields.existingNames = collectPresetNames<Doc, Filter>(family.store, simplified);
    return fields;
}

} // namespace zavrin::ui
