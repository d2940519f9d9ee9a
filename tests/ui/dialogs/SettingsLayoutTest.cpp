// Where the settings dialog's card, tabs, rows and row parts go, from measured sizes alone.

#include "ui/dialogs/SettingsLayout.h"

#include <gtest/gtest.h>

using namespace zavrin::ui;

namespace
{

using R = juce::Rectangle<int>;

// With 614 and 294 the card is 30 + 614 + 196 = 840 high, and its top is 541 - 420 = 121. A window
// too small for it does not shrink it: 300 wide gives a left edge of 150 - 260 = -110.
TEST(SettingsLayout, TheCardFollowsTheTallerOfGeneralAndAudioMidi)
{
    struct Case
    {
        const char* name;
        // The last two are the content heights of the two tabs; the larger one sets the card's
        // height.
        int width, height, general, audioMidi;
        R card;
    };
    // T = 30: the card is 30 + max(G, A) + 196 high, centred with truncating halves.
    const Case cases[] = {
        {"standalone General", 1524, 1082, 614, 294, {502, 1082 / 2 - 840 / 2, 520, 840}},
        {"hosted General", 1524, 1082, 666, 77, {502, 541 - 446, 520, 892}},
        {"Audio & MIDI taller", 1524, 1082, 614, 700, {502, 541 - 463, 520, 926}},
        {"window smaller than the card", 300, 500, 614, 77, {-110, 250 - 420, 520, 840}},
        {"odd window", 1525, 1083, 614, 77, {1525 / 2 - 260, 1083 / 2 - 420, 520, 840}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SettingsFrameInput in;
        in.width = c.width;
        in.height = c.height;
        in.tabRowHeight = 30;
        // Tab and button widths stay the same in all cases, so only the window and the two content
        // heights vary.
        in.tabWidths = {90, 120, 80};
        in.doneWidth = 110;
        in.generalHeight = c.general;
        in.audioMidiHeight = c.audioMidi;
        EXPECT_EQ(layoutSettingsFrame(in).card, c.card);
    }
}

TEST(SettingsLayout, TitleTabsFooterAndDividersInsideTheCard)
{
    SettingsFrameInput in;
    in.width = 1524;
    in.height = 1082;
    in.tabRowHeight = 30;
    in.tabWidths = {90, 120, 80};
    in.doneWidth = 110;
    in.generalHeight = 614;
    in.audioMidiHeight = 77;
    const SettingsFrameLayout l = layoutSettingsFrame(in);
    const int x = l.card.getX(), y = l.card.getY(), bottom = l.card.getBottom();
    EXPECT_EQ(l.title, R(x + 26, y + 26, 468, 32));
    // 28 square, 26 in from the right edge and centred on the title's 32 high line.
    EXPECT_EQ(l.close, R(l.card.getRight() - 54, y + 26 + 16 - 14, 28, 28));
    EXPECT_EQ(l.tabs[0], R(x + 26, y + 78, 90, 30));
    // Tabs stand 8 apart: the second starts at 90 + 8 = 98, the third at 98 + 120 + 8 = 226.
    EXPECT_EQ(l.tabs[1], R(x + 26 + 98, y + 78, 120, 30));
    EXPECT_EQ(l.tabs[2], R(x + 26 + 226, y + 78, 80, 30));
    // The area starts 28 below the tab row, at 78 + 30 + 28 = 136, and ends at 750. The footer
    // follows 20 lower, at 840 - 70 = 770. The fixed parts are thus 106 above and 90 below,
    // together the card's 196.
    EXPECT_EQ(l.tabArea, R(x + 26, y + 136, 468, 614));
    EXPECT_EQ(l.footer, R(x + 26, bottom - 70, 468, 44));
    // 40 high in a 44 high footer, so it sits 2 below the footer's top, flush right.
    EXPECT_EQ(l.done, R(x + 26 + 468 - 110, bottom - 68, 110, 40));
    EXPECT_EQ(l.dividers[0], R(x + 26, y + 68, 468, 1));
    EXPECT_EQ(l.dividers[1], R(x + 26, bottom - 80, 468, 1));

    // Tabs wider than the row keep within it, each taking what the ones before left.
    in.tabWidths = {300, 300, 300};
    const SettingsFrameLayout wide = layoutSettingsFrame(in);
    EXPECT_EQ(wide.tabs[0].getWidth(), 300);
    // 300 and a gap of 8 leave 160 of the 468 for the second tab and nothing for the third.
    EXPECT_EQ(wide.tabs[1], R(x + 26 + 308, y + 78, 160, 30));
    EXPECT_EQ(wide.tabs[2].getWidth(), 0);
}

TEST(SettingsLayout, RowsOfToggleAndOptions)
{
    const R row{100, 200, 468, 44};
    const SettingsToggleRow plain = layoutSettingsToggleRow(row, std::nullopt);
    EXPECT_EQ(plain.label, R(100, 200, 396, 44));
    // The toggle takes the last 72 of the row, from 100 + 396, and its 28 are centred in 44, which
    // puts it 8 down.
    EXPECT_EQ(plain.toggle, R(496, 208, 72, 28));
    EXPECT_TRUE(plain.icon.isEmpty());
    // The icon follows the text's end, not the label's.
    EXPECT_EQ(layoutSettingsToggleRow(row, 187).icon, R(100 + 187 + 8, 214, 16, 16));

    const SettingsOptionRow options = layoutSettingsOptionRow(row, 100, 90);
    // The group is 100 + 8 + 90 = 198 wide and ends at the row's right edge, 568.
    EXPECT_EQ(options.buttons[0], R(568 - 198, 208, 100, 28));
    EXPECT_EQ(options.buttons[1], R(568 - 90, 208, 90, 28));
    EXPECT_EQ(options.label, R(100, 200, 468 - 198, 44));
    // Wider than the row: the group takes the whole row, the label nothing.
    const SettingsOptionRow crowded = layoutSettingsOptionRow(row, 300, 300);
    EXPECT_EQ(crowded.label.getWidth(), 0);
    EXPECT_EQ(crowded.buttons[0].getX(), 100);
}

// A section is a 41 high header and 44 high rows with 8 between them; the second section starts 28
// below the first. From 100 the first row is at 141, the next at 193, and the last common row ends
// at 714, hence 614. The host row adds 8 + 44 = 52.
TEST(SettingsLayout, GeneralRowsAre614HighOr666InAHost)
{
    const R area{50, 100, 468, 800};
    for (const bool hosted : {false, true})
    {
        SCOPED_TRACE(hosted);
        const SettingsGeneralLayout l = layoutSettingsGeneralTab(area, hosted);
        EXPECT_EQ(l.bottom - area.getY(), hosted ? 666 : 614);
        EXPECT_EQ(l.interfaceHeader, R(50, 100, 468, 41));
        EXPECT_EQ(l.windowScaleLabel, R(50, 141, 338, 44));
        EXPECT_EQ(l.windowScaleSelector, R(388, 149, 130, 28));
        EXPECT_EQ(l.synthModeRow, R(50, 193, 468, 44));
        EXPECT_EQ(l.restoreButton, R(446, 253, 72, 28));
        EXPECT_EQ(l.gridLayoutRow, R(50, 349, 468, 44));
        EXPECT_EQ(l.playbackHeader, R(50, 421, 468, 41));
        EXPECT_EQ(l.polyphonySelector, R(388, 470, 130, 28));
        EXPECT_EQ(l.phraseRestartRow, R(50, 566, 468, 44));
        EXPECT_EQ(l.lfo2RestartToggle, R(446, 678, 72, 28));
        EXPECT_EQ(l.hostTransportToggle.isEmpty(), !hosted);
        if (hosted)
        {
            EXPECT_EQ(l.hostTransportLabel, R(50, 722, 396, 44));
        }
    }
    // A short tab area: rows take only what is left, never a negative size.
    const SettingsGeneralLayout cut = layoutSettingsGeneralTab({50, 100, 468, 100}, false);
    EXPECT_EQ(cut.windowScaleLabel.getHeight(), 44);
    // The area ends at 200. The header and first row reach 185, the gap 193, so 7 are left for
    // this row and nothing for those after it.
    EXPECT_EQ(cut.synthModeRow.getHeight(), 7);
    EXPECT_EQ(cut.restoreLabel.getHeight(), 0);
    EXPECT_EQ(cut.bottom, 200);
}

} // namespace
