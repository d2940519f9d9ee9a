/*
 * Checks the table of user interface controls in which a control's id is also its row number. The
 * tests walk rows 0 to kControlCount - 1 through controlEntryFor, go back from token to id with
 * controlIdForToken, and compare groups, interaction kinds and fixed positions with tables written
 * out here. A second lookup, boundedControlSlot, numbers just the controls that report a bounded
 * value, and its slots must follow the id order. Adding, moving or regrouping a control therefore
 * means updating the expected tables along with the registry.
 */
#include "online/registries/ControlRegistry.h"

#include "engine/chords/Chord.h"
#include "online/registries/ControlValueLabels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zavrin
{
namespace
{

// Casts without a range check on purpose, so that the tests can also ask for ids that no row has,
// such as -1 or 259.
ControlId idOf(int row)
{
    return static_cast<ControlId>(row);
}

TEST(ControlRegistry, EveryRowIsItsOwnIdAndItsTokenLeadsBackToIt)
{
    // Collects the tokens seen so far; insert reports false in its second member when a token is
    // already present, which is how a duplicate on two rows is caught.
    std::set<std::string_view> tokens;
    for (int row = 0; row < static_cast<int>(kControlCount); ++row)
    {
        SCOPED_TRACE(row);
        const ControlEntry* entry = controlEntryFor(idOf(row));
        // Must be an ASSERT, since the checks below dereference the entry.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(static_cast<int>(entry->id), row);
        EXPECT_TRUE(tokens.insert(entry->token).second) << "duplicate token " << entry->token;
        EXPECT_EQ(controlIdForToken(entry->token), idOf(row));
        EXPECT_FALSE(entry->label.empty());

        // "area.control", lower-case words joined by "_".
        const auto dot = entry->token.find('.');
        // Without a dot, npos + 1 would wrap to 0 and the checks below would mean nothing, so the
        // test stops here.
        ASSERT_NE(dot, std::string_view::npos) << entry->token;
        EXPECT_GT(dot, 0u);
        // With the check above, this demands at least one character on each side of the dot:
        // ".suggest" and "chord_bank." would both fail. The search after it rules out a second
        // dot.
        EXPECT_LT(dot + 1, entry->token.size());
        EXPECT_EQ(entry->token.find('.', dot + 1), std::string_view::npos);
        // Digits pass as well as lower-case letters. The cast to unsigned char is needed because
        // islower and isdigit have undefined behaviour for negative char values.
        for (const char c : entry->token)
            EXPECT_TRUE(c == '.' || c == '_' || std::islower(static_cast<unsigned char>(c)) ||
                        std::isdigit(static_cast<unsigned char>(c)))
                << entry->token;
    }
}

TEST(ControlRegistry, GroupsHoldTheirRowsByInteractionKind)
{
    // Rows per group, by kind: press, toggle, drag, select, commit, pad press.
    const std::map<std::string_view, std::array<int, 6>> expected = {
        {"Header", {7, 0, 0, 1, 0, 0}},
        {"Chord Bank", {8, 1, 2, 6, 0, 3}},
        {"Phrase Bank", {10, 1, 2, 6, 1, 1}},
        {"Phrase Editor", {3, 1, 1, 3, 0, 0}},
        {"Performance", {2, 2, 7, 1, 0, 0}},
        {"LFO", {0, 2, 0, 5, 0, 0}},
        {"Advanced Synth Settings", {3, 12, 28, 7, 0, 0}},
        {"Synth Settings", {0, 0, 2, 0, 0, 0}},
        {"Simplified Synth Settings", {0, 2, 11, 1, 0, 0}},
        {"Modulation Matrix", {6, 2, 2, 2, 0, 0}},
        {"Footer", {1, 5, 2, 2, 0, 0}},
        {"Chord Search", {7, 2, 0, 3, 2, 0}},
        {"Preset Workflow", {6, 2, 0, 1, 2, 0}},
        {"MIDI Learn", {2, 0, 0, 1, 1, 0}},
        {"Simplified Mode Mismatch", {5, 0, 0, 0, 0, 0}},
        {"Crash Course", {9, 3, 0, 2, 0, 0}},
        {"Bank Orientation", {4, 0, 0, 0, 0, 0}},
        {"Global Settings", {19, 10, 0, 9, 0, 0}},
        {"Controller Mapping Confirmation", {3, 1, 0, 0, 1, 0}},
    };
    // A group first met here starts with six zeros, because operator[] value-initialises the
    // array. Comparing whole maps also catches a group that is new, renamed or gone, not just a
    // wrong count. The expected counts add up to 259, one for each of the ids 0 to 258.
    std::map<std::string_view, std::array<int, 6>> counted;
    for (int row = 0; row < static_cast<int>(kControlCount); ++row)
    {
        const ControlEntry& entry = *controlEntryFor(idOf(row));
        const auto kind = static_cast<int>(entry.interactionKind);
        // The kind becomes an array index two lines on, so a value outside 0 to 5 has to end the
        // test before it is used.
        ASSERT_GE(kind, 0);
        ASSERT_LT(kind, 6);
        ++counted[entry.group][static_cast<std::size_t>(kind)];
    }
    EXPECT_EQ(counted, expected);
}

TEST(ControlRegistry, RowsStandWhereStoredCountsExpectThem)
{
    struct Case
    {
        int id;
        const char* token;
        const char* group;
        InteractionKind kind;
    };
    // Sample rows from the first id, 0, to the last, 258. A row inserted or removed in the middle
    // shifts those after it: one new row before 24 would move "chord_bank.suggest" to 25 and fail
    // here. New controls therefore belong at the end.
    const Case cases[] = {
        {0, "header.performance_selector", "Header", InteractionKind::Select},
        {24, "chord_bank.suggest", "Chord Bank", InteractionKind::Press},
        {67, "synth.voice_panning", "Synth Settings", InteractionKind::Drag},
        {156, "midi_learn.mapping_complete", "MIDI Learn", InteractionKind::Commit},
        {209, "header.update_available", "Header", InteractionKind::Press},
        {211, "chord_bank.midi_assign", "Chord Bank", InteractionKind::PadPress},
        {221, "controller_mapping.confirm", "Controller Mapping Confirmation", InteractionKind::Commit},
        {240, "footer.metronome", "Footer", InteractionKind::Toggle},
        {253, "chord_bank.clear_selected_pads", "Chord Bank", InteractionKind::Press},
        {258, "mod_matrix.cell_amount_reset", "Modulation Matrix", InteractionKind::Press},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.token);
        const ControlEntry* entry = controlEntryFor(idOf(c.id));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->token, c.token);
        EXPECT_EQ(entry->group, c.group);
        EXPECT_EQ(entry->interactionKind, c.kind);
    }
    // The enumerators are checked as well as the numbers, so that a name in the code cannot drift
    // to another row.
    EXPECT_EQ(controlEntryFor(ControlId::ChordBankSuggest)->token, "chord_bank.suggest");
    EXPECT_EQ(controlEntryFor(ControlId::SynthVoicePanning)->label, "Panning (Legacy Combined)");
    EXPECT_EQ(controlEntryFor(ControlId::ChordSearchKeyboardNav)->label, "Keyboard Navigate");
}

TEST(ControlRegistry, UnknownIdsAndTokensGiveNothing)
{
    // The first id past the end, since 258 is the last row.
    EXPECT_EQ(controlEntryFor(idOf(259)), nullptr);
    EXPECT_EQ(controlEntryFor(idOf(-1)), nullptr);
    EXPECT_EQ(controlEntryFor(idOf(1 << 30)), nullptr);

    // Near misses of a real token: wrong case, a space at either end, the area alone, a trailing
    // dot and the empty text. Lookup has to be exact, without trimming or case folding.
    const char* unknown[] = {"Chord_bank.suggest", "chord_bank.suggest ", " chord_bank.suggest", "",
                             "chord_bank",         "chord_bank.suggest.", "CHORD_BANK.SUGGEST"};
    for (const char* token : unknown)
    {
        SCOPED_TRACE(token);
        EXPECT_FALSE(controlIdForToken(token).has_value());
    }
    // A token followed by a NUL byte is a different text, not a prefix match.
    EXPECT_FALSE(controlIdForToken(std::string_view("chord_bank.suggest\0", 19)).has_value());
    // One letter short, so a lookup that accepts prefixes fails here.
    EXPECT_FALSE(controlIdForToken("chord_bank.sugges").has_value());
}

TEST(ControlRegistry, BoundedControlsTakeSlotsZeroToFortyInIdOrder)
{
    // Must stay in ascending order, because a control's slot is its position in this list: 13 has
    // slot 0, 14 has slot 1, 107 has slot 12 and 258 has slot 40. A new id in the middle would
    // renumber the slots of those after it.
    const std::vector<int> boundedIds = {13,  14,  15,  31,  32,  34,  49,  61,  94,  95,  96,  97,  107, 108,
                                         109, 110, 111, 112, 134, 162, 163, 164, 168, 173, 174, 175, 176, 177,
                                         184, 187, 188, 196, 208, 211, 217, 231, 233, 236, 237, 257, 258};
    ASSERT_EQ(boundedIds.size(), 41u);
    std::size_t nextSlot = 0;
    for (int row = 0; row < static_cast<int>(kControlCount); ++row)
    {
        SCOPED_TRACE(row);
        const ControlEntry& entry = *controlEntryFor(idOf(row));
        const bool isBounded = std::find(boundedIds.begin(), boundedIds.end(), row) != boundedIds.end();
        EXPECT_EQ(entry.boundedPropertyName.has_value(), isBounded);
        if (!isBounded)
        {
            EXPECT_FALSE(boundedControlSlot(idOf(row)).has_value());
            // Unbounded rows carry fixed fillers: a maximum of -1, one instance and no labels. A
            // maximum of 0 would read as a real range with one value.
            EXPECT_EQ(entry.boundedMaximum, -1);
            EXPECT_EQ(entry.instanceCount, 1);
            EXPECT_TRUE(entry.valueLabels.empty());
            continue;
        }
        // An empty optional equals no number, so this one comparison checks both that a slot
        // exists and that it is the next one.
        EXPECT_EQ(boundedControlSlot(idOf(row)), nextSlot);
        ++nextSlot;
        // The analytics counter store holds values 0 to 155 for each of 48 slots.
        EXPECT_GE(entry.boundedMaximum, 1);
        EXPECT_LE(entry.boundedMaximum, 155);
        if (!entry.valueLabels.empty())
        {
            // Values start at 0, so a maximum of 10 needs eleven labels. Controls without labels
            // skip this check, as their values are plain numbers.
            EXPECT_EQ(entry.valueLabels.size(), static_cast<std::size_t>(entry.boundedMaximum) + 1);
        }
    }
    EXPECT_EQ(nextSlot, 41u);

    EXPECT_EQ(boundedControlSlot(idOf(13)), 0u);
    EXPECT_EQ(boundedControlSlot(idOf(258)), 40u);
    // Row 24 exists but is unbounded, while 300 and -1 are no rows at all; all three give the same
    // empty answer.
    EXPECT_FALSE(boundedControlSlot(idOf(24)).has_value());
    EXPECT_FALSE(boundedControlSlot(idOf(300)).has_value());
    EXPECT_FALSE(boundedControlSlot(idOf(-1)).has_value());
}

TEST(ControlRegistry, BoundedRowsCarryTheirPropertyAndValueNames)
{
    struct Case
    {
        int id;
        // Independent of the maximum: pad control 13 has 16 instances for values 0 to 15, but
        // control 49 has one instance that takes three values, and control 107 has five instances
        // for values 0 to 155.
        int instances;
        const char* property;
        int maximum;
        std::vector<std::string_view> labels;
    };
    // Stands for rows whose values have no names; it compares equal to a vector built from an
    // empty label range.
    const std::vector<std::string_view> none;
    const Case cases[] = {
        {13, 16, "padIndex", 15, none},
        {49, 1, "editorMode", 2, {"Phrase Editor Step", "Velocity Editor Step", "Strum Editor Step"}},
        {61, 11, "rateIndex", 10, {kLfoRateLabels.begin(), kLfoRateLabels.end()}},
        {94, 5, "slot", 4, {"COMPRESSION", "SATURATION", "BITCRUSHER", "DELAY", "REVERB"}},
        {107, 5, "cell", 155, none},
        {109, 3, "effect", 2, none},
        {134, 5, "shape", 4, {"Default", "Closed", "Open", "Drop 2", "Quartal"}},
        {168, 6, "rowIndex", 5, none},
        {177, 1, "card", 2, none},
        {184, 2, "mode", 1, {"Simplified", "Advanced"}},
        {187, 2, "layout", 1, {"Chord L / Phrase R", "Phrase L / Chord R"}},
        {188, 8, "scale", 7, {"Auto", "100%", "90%", "80%", "70%", "110%", "120%", "130%"}},
        {208, 1, "presetType", 3, {"performance", "chord_bank", "phrase_bank", "synth_preset"}},
        {217, 5, "slot", 4, {"COMPRESSION", "SATURATION", "BITCRUSHER", "DELAY", "REVERB"}},
        {231,
         11,
         "rateIndex",
         10,
         {"1/32", "1/16", "1/12", "1/8", "1/6", "1/4", "1/2", "1 bar", "2 bar", "3 bar", "4 bar"}},
        {233, 2, "lfoIndex", 1, {"LFO 1", "LFO 2"}},
        {236, 2, "structureIndex", 1, {"A", "B"}},
        {237, 3, "count", 2, {"4-note", "5-note", "6-note"}},
        {258, 1, "cell", 155, none},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        const ControlEntry& entry = *controlEntryFor(idOf(c.id));
        EXPECT_EQ(entry.instanceCount, c.instances);
        EXPECT_EQ(entry.boundedPropertyName, std::string_view(c.property));
        EXPECT_EQ(entry.boundedMaximum, c.maximum);
        // Copies the labels into a vector so that their number, order and text are compared
        // together.
        EXPECT_EQ(std::vector<std::string_view>(entry.valueLabels.begin(), entry.valueLabels.end()),
                  c.labels);
    }
    // The voicing shape names are the chord record's own.
    EXPECT_EQ(controlEntryFor(ControlId::ChordSearchVoicingShape)->valueLabels.data(),
              kChordVoicingShapeLabels.data());
}

} // namespace
} // namespace zavrin
