// The phrase editor's rules: its caption, the loop menus, what an edit stores and its layout.

#include "ui/pads/rules/PhraseEditorRules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using namespace zavrin;

// Compares only the on flag and duration of each step, so a row can be traced to its source
// whatever else differs between the phrases.
bool sameRow(const Phrase& a, const Phrase& b, int lane)
{
    for (int k = 0; k < kPhraseSteps; ++k)
    {
        const PhraseCell& x = a.rows[std::size_t(lane)][std::size_t(k)];
        const PhraseCell& y = b.rows[std::size_t(lane)][std::size_t(k)];
        if (x.on != y.on || x.dur != y.dur)
            return false;
    }
    return true;
}

TEST(PhraseEditorRules, CaptionIsTheNameOrThePadNumber)
{
    Phrase phrase;
    // The pad index is zero-based and the caption one-based, so 6 gives P7. Indices outside 0 to
    // 15 are clamped first.
    EXPECT_EQ(phraseEditorCaption(phrase, 6), "P7");
    EXPECT_EQ(phraseEditorCaption(phrase, 16), "P16") << "clamped";
    EXPECT_EQ(phraseEditorCaption(phrase, -1), "P1");
    // Only the 8 characters are copied, without a terminator, so the caption's end relies on the
    // zero bytes already in the field.
    std::memcpy(phrase.name.data(), "Slow arp", 8);
    EXPECT_EQ(phraseEditorCaption(phrase, 6), "Slow arp");
    phrase.name.fill('x'); // no terminator: read no further than the field
    EXPECT_EQ(phraseEditorCaption(phrase, 0).size(), phrase.name.size());
}

// Menu items are one-based steps, loopStart is a zero-based index and loopEnd is exclusive. START
// item 8 therefore stores 7, while END item 16 stores 16. The conversions also clamp disabled
// items, so that loopEnd stays at least one above loopStart.
TEST(PhraseEditorRules, LoopMenusNeverEmptyTheLoop)
{
    // With END at 8 START offers 1..8, and START 8 makes the one-step loop 7..8.
    for (int id = 1; id <= 16; ++id)
        EXPECT_EQ(loopStartItemEnabled(id, 8), id <= 8) << id;
    EXPECT_EQ(loopStartForItem(8, 8), 7);
    EXPECT_EQ(loopStartForItem(12, 8), 7) << "a start past the end is held back";
    // With START at 5 (loopStart 4) END offers 5..16.
    for (int id = 1; id <= 16; ++id)
        EXPECT_EQ(loopEndItemEnabled(id, 4), id >= 5) << id;
    EXPECT_EQ(loopEndForItem(3, 4), 5);
    EXPECT_EQ(loopEndForItem(16, 4), 16);
}

// The merge takes the edited phrase but keeps the engine's name, its velocityDefaultProfile and
// the lanes the editor does not show. Anything added to the phrase that the editor cannot show
// needs the same treatment, or an edit would overwrite it.
TEST(PhraseEditorRules, AnEditKeepsWhatTheEditorDoesNotShow)
{
    Phrase engine;
    std::memcpy(engine.name.data(), "Renamed", 7);
    engine.velocityDefaultProfile = 2;
    // The engine's note in each lane sits at the step with the lane's number and the edited one at
    // step 15, so no lane looks the same in both and a wrong source shows up.
    for (int lane = 0; lane < kPhraseRows; ++lane)
        engine.rows[std::size_t(lane)][std::size_t(lane)] = {true, 3};
    Phrase edited;
    for (int lane = 0; lane < kPhraseRows; ++lane)
        edited.rows[std::size_t(lane)][15] = {true, 1};
    edited.velocities[3] = 127;
    edited.loopStart = 2;
    edited.loopEnd = 9;
    edited.subdivision = Subdivision::eighth;
    edited.loop = false;
    edited.strumDirections[0] = -1;

    struct Case
    {
        int polyphony;
        std::vector<bool> editedLanes; // per lane: taken from the edit, else from the engine
    };
    // Four to six voices use the lanes from 0 upwards. Two voices use lanes 2 and 3, the end of
    // the first four, so lanes 0 and 1 must come from the engine.
    const Case cases[] = {
        {4, {true, true, true, true, false, false}},
        {5, {true, true, true, true, true, false}},
        {6, {true, true, true, true, true, true}},
        {2, {false, false, true, true, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.polyphony);
        const Phrase merged = mergeEditorPhrase(edited, engine, c.polyphony);
        for (int lane = 0; lane < kPhraseRows; ++lane)
            EXPECT_TRUE(sameRow(merged, c.editedLanes[std::size_t(lane)] ? edited : engine, lane)) << "lane " << lane;
        EXPECT_EQ(merged.name, engine.name);
        EXPECT_EQ(merged.velocityDefaultProfile, 2);
        EXPECT_EQ(merged.velocities, edited.velocities);
        EXPECT_EQ(merged.loopStart, 2);
        EXPECT_EQ(merged.loopEnd, 9);
        EXPECT_EQ(merged.subdivision, Subdivision::eighth);
        EXPECT_FALSE(merged.loop);
        EXPECT_EQ(merged.strumDirections, edited.strumDirections);
    }
}

// Tabs run from the left and menus from the right, with 10 px gaps. The toggle's width of 110 is
// passed in: 862 - 10 - 110 = 742. The name fills what is left between the caption's end at 400
// and 742, and the grid starts 20 px below the 28 px toolbar.
TEST(PhraseEditorRules, LayoutPutsTabsLeftMenusRightAndTheGridBelow)
{
    using ui::EditorRect;
    const ui::PhraseEditorLayout l = ui::layoutPhraseEditor(1152, 194, 110, 50);
    EXPECT_EQ(l.phraseTab, (EditorRect{0, 0, 104, 28}));
    EXPECT_EQ(l.velocityTab, (EditorRect{114, 0, 114, 28}));
    EXPECT_EQ(l.strumTab, (EditorRect{238, 0, 100, 28}));
    EXPECT_EQ(l.loopToggle, (EditorRect{742, 0, 110, 28}));
    EXPECT_EQ(l.gridSelector, (EditorRect{862, 0, 90, 28}));
    EXPECT_EQ(l.startSelector, (EditorRect{962, 0, 90, 28}));
    EXPECT_EQ(l.endSelector, (EditorRect{1062, 0, 90, 28}));
    EXPECT_EQ(l.editingCaption, (EditorRect{348, 0, 52, 28}));
    EXPECT_EQ(l.phraseName, (EditorRect{400, 0, 342, 28}));
    EXPECT_EQ(l.stepGrid, (EditorRect{0, 48, 1152, 146}));

    // A short, narrow editor: a lower toolbar row with the menus centred on it, everything clipped
    // to what is left and nothing of negative size.
    const ui::PhraseEditorLayout s = ui::layoutPhraseEditor(300, 20, 110, 50);
    EXPECT_EQ(s.strumTab, (EditorRect{238, 0, 62, 20}));
    // The menu keeps its nominal height of 28 for centring on the 20 px row: (20 - 28) / 2 = -4.
    EXPECT_EQ(s.loopToggle.y, -4);
    for (const EditorRect& r : {s.phraseTab, s.velocityTab, s.strumTab, s.editingCaption, s.phraseName, s.loopToggle,
                                s.gridSelector, s.startSelector, s.endSelector, s.stepGrid})
    {
        EXPECT_GE(r.width, 0);
        EXPECT_GE(r.height, 0);
        EXPECT_LE(r.x + r.width, 300);
    }
    EXPECT_EQ(s.stepGrid, (EditorRect{0, 20, 300, 0}));
    // Negative editor sizes count as zero, so the grid comes out empty at the origin.
    const ui::PhraseEditorLayout none = ui::layoutPhraseEditor(-5, -5, 110, 50);
    EXPECT_EQ(none.stepGrid, (EditorRect{0, 0, 0, 0}));
}

} // namespace
