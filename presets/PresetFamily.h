#pragma once

// One kind of preset as the processor owns it: its store, the document last loaded or saved (against
// which unsaved changes are measured) and the number the saves report for a new document.

#include "presets/PresetStore.h"

#include <cstdint>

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
};

} // namespace zavrin::ui
