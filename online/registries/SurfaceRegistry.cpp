/*
 * Holds the fixed table of help surfaces and answers lookups in both directions: id to row, and
 * token to id. The table is constexpr, so nothing has to be set up before the first call and no
 * call changes it. Two compile-time checks guard what the lookups rely on. A surface count raised
 * without a new row also fails the build, since the zero-filled last row would carry id 0.
 */
#include "online/registries/SurfaceRegistry.h"

#include "online/registries/RegistryLookup.h"

#include <array>

namespace zavrin
{
namespace
{

// clang-format off
constexpr std::array<SurfaceEntry, kSurfaceCount> kSurfaces = {{
    {SurfaceId::CrashCourseInterface, "crash_course.interface", "Interface", SurfaceKind::HelpStep},
    {SurfaceId::CrashCourseController, "crash_course.controller", "Controller", SurfaceKind::HelpStep},
    {SurfaceId::CrashCourseSynthMode, "crash_course.synth_mode", "Synth Mode", SurfaceKind::HelpStep},
    {SurfaceId::CrashCoursePresets, "crash_course.presets", "Presets", SurfaceKind::HelpStep},
    {SurfaceId::ModalGlobalSettings, "modal.global_settings", "Global Settings", SurfaceKind::Modal},
    {SurfaceId::ModalChordBankOrientationHelp, "modal.chord_bank_orientation_help", "Chord Bank Orientation", SurfaceKind::Modal},
    {SurfaceId::ModalPhraseBankOrientationHelp, "modal.phrase_bank_orientation_help", "Phrase Bank Orientation", SurfaceKind::Modal},
    {SurfaceId::ModalChordSearch, "modal.chord_search", "Chord Search", SurfaceKind::Modal},
    {SurfaceId::ModalSavePreset, "modal.save_preset", "Save Preset", SurfaceKind::Modal},
    {SurfaceId::ModalDeletePresetConfirm, "modal.delete_preset_confirm", "Delete Preset", SurfaceKind::Modal},
    {SurfaceId::ModalUnsavedChanges, "modal.unsaved_changes", "Unsaved Changes", SurfaceKind::Modal},
    {SurfaceId::ModalSimplifiedModeMismatch, "modal.simplified_mode_mismatch", "Simplified Mode Mismatch", SurfaceKind::Modal},
    {SurfaceId::ModalMidiLearnOverlay, "modal.midi_learn_overlay", "MIDI Learn", SurfaceKind::Modal},
    {SurfaceId::ModalAnalyticsDeleteConfirm, "modal.analytics_delete_confirm", "Delete Analytics Data Confirm", SurfaceKind::Modal},
    {SurfaceId::ModalModMatrixClearAllConfirm, "modal.mod_matrix_clear_all_confirm", "Clear Mod Matrix Confirm", SurfaceKind::Modal},
    {SurfaceId::ModalControllerMappingConfirm, "modal.controller_mapping_confirm", "Controller Mapping Confirm", SurfaceKind::Modal},
}};
// clang-format on

static_assert(registry::idsEqualRows(kSurfaces), "every surface id must equal its row");
// The token search stops at the first match, so a repeated token would make the later row's id
// unreachable.
static_assert(registry::tokensUnique(kSurfaces), "surface tokens must be unique");

} // namespace

// The pointer refers to the static table, so it stays valid and callers must not free it.
const SurfaceEntry* surfaceEntryFor(SurfaceId id) noexcept
{
    // The id is used directly as an index: 15 gives the last row, while 16 and -1 (4294967295 as
    // unsigned) give null.
    return registry::rowFor(kSurfaces, id);
}

std::optional<SurfaceId> surfaceIdForToken(std::string_view token) noexcept
{
    // A linear scan over the 16 rows; empty text finds nothing, as no row has an empty token.
    return registry::idForToken(kSurfaces, token);
}

} // namespace zavrin
