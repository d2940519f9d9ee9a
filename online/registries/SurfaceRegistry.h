#pragma once

#include "online/registries/AnalyticsVocabulary.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The registry of the help surfaces (crash-course pages and dialogs) whose views usage analytics
// counts. As with controls, the id is the row number and the token is what batches store.

namespace zavrin
{

inline constexpr std::size_t kSurfaceCount = 16;

enum class SurfaceId : std::int32_t
{
    CrashCourseInterface = 0,
    CrashCourseController = 1,
    CrashCourseSynthMode = 2,
    CrashCoursePresets = 3,
    ModalGlobalSettings = 4,
    ModalChordBankOrientationHelp = 5,
    ModalPhraseBankOrientationHelp = 6,
    ModalChordSearch = 7,
    ModalSavePreset = 8,
    ModalDeletePresetConfirm = 9,
    ModalUnsavedChanges = 10,
    ModalSimplifiedModeMismatch = 11,
    ModalMidiLearnOverlay = 12,
    ModalAnalyticsDeleteConfirm = 13,
    ModalModMatrixClearAllConfirm = 14,
    ModalControllerMappingConfirm = 15,
};

struct SurfaceEntry
{
    SurfaceId id;
    std::string_view token;
    std::string_view label;
    SurfaceKind kind;
};

// The entry of an id, or null when the id is not in the registry (negative ids included).
const SurfaceEntry* surfaceEntryFor(SurfaceId id) noexcept;

// The id whose token is exactly this text (case-sensitive, whole token), if any.
std::optional<SurfaceId> surfaceIdForToken(std::string_view token) noexcept;

} // namespace zavrin
