/*
 * These tests check when switching to another document must first ask about unsaved changes. For
 * chord and phrase banks, the live content is compared with a baseline to give two flags, and a
 * gate combines such flags with the user's setting to decide whether the switch runs at once. For
 * synth presets the check is whether the live state is still an untouched blank. The tables cover
 * saved documents, whose every change prompts, and new ones, which prompt once they have been
 * edited.
 */
#include "presets/SwitchPrompt.h"

#include "documents/BlankDocuments.h"
#include "engine/chords/DefaultChordBank.h"
#include "engine/phrases/PhraseGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using zavrin::SwitchPromptFlags;

TEST(SwitchPrompt, TheGateAsksOnlyForChangedTouchedDocumentsWhilePromptsAreOn)
{
    struct Case
    {
        bool dirty, skip, promptsOn, atOnce;
    };
    // Of these rows the second alone has to ask: changed, not to be skipped, and prompts on.
    // Changing any one of the three lets the switch run at once.
    const Case cases[] = {
        {false, false, true, true}, {true, false, true, false}, {true, true, true, true},
        {true, false, false, true}, {false, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dirty << c.skip << c.promptsOn);
        EXPECT_EQ(zavrin::switchRunsAtOnce(c.dirty, c.skip, c.promptsOn), c.atOnce);
    }
}

TEST(SwitchPrompt, ChordBankRules)
{
    const auto blank = zavrin::blankChordBankDoc().chords;
    const auto played = zavrin::defaultChordBank();
    auto oneEdited = blank;
    // Sets the last of the 16 pads, so a check that stopped early would miss the edit.
    oneEdited[15] = played[0];

    zavrin::ChordBankDoc saved;
    saved.id = "saved";
    saved.chords = played;
    zavrin::ChordBankDoc fresh; // never saved
    fresh.name = "New Chord Bank";

    struct Case
    {
        const char* name;
        const zavrin::ChordBankDoc& baseline;
        std::array<zavrin::Chord, 16> live;
        // First whether the live pads differ from the baseline, then whether the prompt may be
        // skipped because a new bank is untouched. Both can be true, and the skip then wins at the
        // gate.
        SwitchPromptFlags expected;
    };
    const Case cases[] = {
        {"saved bank as saved", saved, played, {false, false}},
        {"saved bank with one pad edited", saved, [&] { auto c = played; c[3] = blank[3]; return c; }(), {true, false}},
        {"saved bank emptied still prompts", saved, blank, {true, false}},
        {"new bank with all pads empty: untouched", fresh, blank, {true, true}},
        {"new bank with one pad set", fresh, oneEdited, {true, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zavrin::chordBankSwitchPrompt(c.live, c.baseline), c.expected);
    }
}

TEST(SwitchPrompt, PhraseBankRules)
{
    const auto blank = zavrin::blankPhraseBankDoc(4).phrases;
    const auto generated = zavrin::defaultPhraseBank();
    zavrin::PhraseBankDoc saved;
    saved.id = "saved";
    saved.phrases = generated;
    zavrin::PhraseBankDoc fresh;
    // Unlike the fresh chord bank above, this baseline is given the blank content, so the
    // untouched case is expected to be unchanged as well as skippable.
    fresh.phrases = blank;
    auto edited = blank;
    // Flips a single step, the smallest edit that must end the untouched state.
    edited[0].rows[0][0].on = !edited[0].rows[0][0].on;

    struct Case
    {
        const char* name;
        const zavrin::PhraseBankDoc& baseline;
        std::array<zavrin::Phrase, zavrin::kPhraseBankSize> live;
        SwitchPromptFlags expected;
    };
    const Case cases[] = {
        {"saved bank as saved", saved, generated, {false, false}},
        {"saved bank changed", saved, blank, {true, false}},
        {"new blank bank untouched", fresh, blank, {false, true}},
        {"new bank with a step set", fresh, edited, {true, false}},
        // A blank bank of another chord size differs from the baseline's accents, yet is untouched.
        {"new bank, blank of another chord size", fresh, zavrin::blankPhraseBankDoc(6).phrases, {true, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zavrin::phraseBankSwitchPrompt(c.live, c.baseline), c.expected);
    }
}

TEST(SwitchPrompt, SynthPresetUntouchedBlank)
{
    const zavrin::ParamMap blank = zavrin::blankSynthPresetDoc(false).params;
    // The variants below change or erase this key. Were it absent, indexing would insert it and
    // erasing would do nothing, and the cases would no longer test what they say.
    ASSERT_TRUE(blank.count("ampEnvSustain"));
    zavrin::ParamMap rounded = blank;
    // Moves the value to the next float towards 2, the smallest step there is, which must not
    // count as an edit.
    rounded["ampEnvSustain"] = std::nextafter(rounded["ampEnvSustain"], 2.0f);
    zavrin::ParamMap edited = blank;
    edited["ampEnvSustain"] += 0.1f;
    zavrin::ParamMap missing = blank;
    missing.erase("ampEnvSustain");
    zavrin::ParamMap notANumber = blank;
    // Every ordered comparison with NaN is false, so a check that looks for a difference above
    // some limit would take it for unchanged. It must count as touched.
    notANumber["ampEnvSustain"] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<zavrin::ModMatrixCellDoc> oneCell{{"lfo", "filterCutoff", 0.5f}};

    struct Case
    {
        const char* name;
        // A filled id means the preset was saved, and that alone rules out an untouched blank even
        // when all its values are the blank ones.
        std::string id;
        zavrin::ParamMap live;
        std::vector<zavrin::ModMatrixCellDoc> cells;
        bool untouched;
    };
    const Case cases[] = {
        {"new and blank", "", blank, {}, true},
        {"new, blank up to the host's rounding", "", rounded, {}, true},
        {"saved preset", "p1", blank, {}, false},
        {"a parameter edited", "", edited, {}, false},
        {"a parameter missing", "", missing, {}, false},
        {"a parameter not a number", "", notANumber, {}, false},
        {"a modulation cell", "", blank, oneCell, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zavrin::synthPresetIsUntouchedBlank(c.id, c.live, c.cells), c.untouched);
    }
}

} // namespace
