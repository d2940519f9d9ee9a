/*
 * Holds the table of help steps and modal windows to a fixed list in which the position is the
 * surface's id. Each row is read by id through surfaceEntryFor and found again by its token
 * through surfaceIdForToken, so both directions must agree. Ids outside the table and texts that
 * nearly match a token must give an empty answer.
 */
#include "online/registries/SurfaceRegistry.h"

#include <gtest/gtest.h>

namespace zavrin
{
namespace
{

TEST(SurfaceRegistry, EveryRowIsItsOwnIdWithItsTokenAndKind)
{
    struct Case
    {
        const char* token;
        const char* label;
        SurfaceKind kind;
    };
    // The order matters: the index is cast to a SurfaceId below. "modal.chord_search" is at index
    // 7, so ModalChordSearch has to be 7.
    const Case rows[] = {
        {"crash_course.interface", "Interface", SurfaceKind::HelpStep},
        {"crash_course.controller", "Controller", SurfaceKind::HelpStep},
        {"crash_course.synth_mode", "Synth Mode", SurfaceKind::HelpStep},
        {"crash_course.presets", "Presets", SurfaceKind::HelpStep},
        {"modal.global_settings", "Global Settings", SurfaceKind::Modal},
        {"modal.chord_bank_orientation_help", "Chord Bank Orientation", SurfaceKind::Modal},
        {"modal.phrase_bank_orientation_help", "Phrase Bank Orientation", SurfaceKind::Modal},
        {"modal.chord_search", "Chord Search", SurfaceKind::Modal},
        {"modal.save_preset", "Save Preset", SurfaceKind::Modal},
        {"modal.delete_preset_confirm", "Delete Preset", SurfaceKind::Modal},
        {"modal.unsaved_changes", "Unsaved Changes", SurfaceKind::Modal},
        {"modal.simplified_mode_mismatch", "Simplified Mode Mismatch", SurfaceKind::Modal},
        {"modal.midi_learn_overlay", "MIDI Learn", SurfaceKind::Modal},
        {"modal.analytics_delete_confirm", "Delete Analytics Data Confirm", SurfaceKind::Modal},
        {"modal.mod_matrix_clear_all_confirm", "Clear Mod Matrix Confirm", SurfaceKind::Modal},
        {"modal.controller_mapping_confirm", "Controller Mapping Confirm", SurfaceKind::Modal},
    };
    // Stops the build when a surface is added to the registry without a row here, and keeps the
    // loop below from reading past this array.
    static_assert(std::size(rows) == kSurfaceCount);
    for (int row = 0; row < static_cast<int>(kSurfaceCount); ++row)
    {
        SCOPED_TRACE(row);
        const auto id = static_cast<SurfaceId>(row);
        const SurfaceEntry* entry = surfaceEntryFor(id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->id, id);
        EXPECT_EQ(entry->token, rows[row].token);
        EXPECT_EQ(entry->label, rows[row].label);
        EXPECT_EQ(entry->kind, rows[row].kind);
        EXPECT_EQ(surfaceIdForToken(rows[row].token), id);
    }
    EXPECT_EQ(surfaceEntryFor(SurfaceId::ModalChordSearch)->token, "modal.chord_search");
}

TEST(SurfaceRegistry, UnknownIdsAndTokensGiveNothing)
{
    // Rows run from 0 to 15, so 16 is the first id without one.
    EXPECT_EQ(surfaceEntryFor(static_cast<SurfaceId>(16)), nullptr);
    EXPECT_EQ(surfaceEntryFor(static_cast<SurfaceId>(-1)), nullptr);
    // The last row must still be found, which shows that the search reaches the end of the table
    // and that the refusals below are not simply a lookup that finds nothing.
    EXPECT_EQ(surfaceIdForToken("modal.controller_mapping_confirm"),
              SurfaceId::ModalControllerMappingConfirm);
    // The area alone, an empty text, a capital letter, a trailing space and a missing last letter:
    // a match has to be exact and whole.
    for (const char* token : {"modal", "", "Modal.chord_search", "modal.chord_search ", "modal.chord_searc"})
    {
        SCOPED_TRACE(token);
        EXPECT_FALSE(surfaceIdForToken(token).has_value());
    }
}

} // namespace
} // namespace zavrin
