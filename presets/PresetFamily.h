#pragma once

// One kind of preset as the processor owns it: its store, the document last loaded or saved (against
// which unsaved changes are measured) and the number the saves report for a new document.

#include "presets/PresetStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace zavrin::ui
{

// What a family reports when it saves a new document.
enum PresetType : std::int32_t
{
    kPresetTypePerformance = 0,
    kPresetTypeChordBank = 1,
    kPresetTypePhraseBank = 2,
    kPresetTypeSynthPreset = 3,
};

template <typename T>
struct PresetFamily
{
    PresetStore<T> store;
    T baseline{};
    std::int32_t presetType = 0;

    // The baseline becomes a copy of the stored document a loaded child came from: the user's
    // document with that id, else the factory one; with no id, or one neither list holds, the default
    // document of the kind (no name), which then shows as changed.
    void resolveBaselineFromSourceId(const std::string& id)
    {
        std::optional<T> found;
        if (!id.empty())
        {
            found = store.find(PresetOwner::user, id);
            if (!found)
                found = store.find(PresetOwner::global, id);
        }
        baseline = found ? std::move(*found) : T{};
    }

    // A new, never saved document of the kind under `name`.
    void resetBaselineToNew(const std::string& name)
    {
        baseline = T{};
        baseline.name = name;
    }
};

} // namespace zavrin::ui
