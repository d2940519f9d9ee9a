/*
 * Checks layoutTransportFooter as plain arithmetic: a footer size, the hosted flag and three
 * caption widths go in, and a rectangle for each control comes out. The row has a left group, a
 * centre group and an output group at the right. The tests start from the full 1524 px width and
 * then narrow the footer until the groups compete for room. No component or font is involved.
 */
#include "ui/main/TransportFooterLayout.h"

#include <gtest/gtest.h>

namespace
{

using R = juce::Rectangle<int>;

// Fixed caption widths keep the expected numbers independent of font metrics. The three differ, so
// a width given to the wrong control shows up in the rectangles.
TransportFooterLayoutInput input(int width, int height, bool hosted)
{
    TransportFooterLayoutInput in;
    in.width = width;
    in.height = height;
    in.hosted = hosted;
    in.midiLearnWidth = 95;
    in.pianoModeWidth = 101;
    in.metronomeWidth = 97;
    return in;
}

} // namespace

TEST(TransportFooterLayout, PlacesTheHostedRowOfTheFullWidthFooter)
{
    // The left group runs with gaps of 10: 18 + 68 + 10 = 96 for SYNC, then 96 + 60 + 10 = 166.
    // The output group uses gaps of 8 and ends at 1444 + 64 = 1508, which is 16 short of the
    // width.
    const auto layout = layoutTransportFooter(input(1524, 64, true));
    EXPECT_EQ(layout.transport, R(18, 18, 68, 28));
    EXPECT_EQ(layout.sync, R(96, 18, 60, 28));
    EXPECT_EQ(layout.midiLearn, R(166, 18, 95, 28));
    EXPECT_EQ(layout.pianoMode, R(271, 18, 101, 28));
    // The centre group of 514 px, centred.
    EXPECT_EQ(layout.tempo, R(762 - 257, 18, 120, 28));
    EXPECT_EQ(layout.tap, R(635, 18, 44, 28));
    EXPECT_EQ(layout.chordQuantize, R(689, 18, 160, 28));
    EXPECT_EQ(layout.phraseQuantize, R(859, 18, 160, 28));
    EXPECT_TRUE(layout.metronome.isEmpty());
    EXPECT_EQ(layout.outputLabel, R(1227, 18, 56, 28));
    EXPECT_EQ(layout.fader, R(1291, 18, 145, 28));
    EXPECT_EQ(layout.dbReadout, R(1444, 18, 64, 28));
}

TEST(TransportFooterLayout, StandaloneDropsSyncAndWidensTheCentreByTheMetronome)
{
    const auto layout = layoutTransportFooter(input(1524, 64, false));
    EXPECT_TRUE(layout.sync.isEmpty());
    EXPECT_EQ(layout.midiLearn.getX(), 96);
    // The 514 px of the hosted group plus a gap of 10, then the metronome's 97, make 621. Integer
    // halving gives 310, so the tempo starts at 762 - 310 = 452.
    const int group = 524 + 97;
    EXPECT_EQ(layout.tempo.getX(), 762 - group / 2);
    EXPECT_EQ(layout.metronome, R(layout.phraseQuantize.getRight() + 10, 18, 97, 28));
    EXPECT_EQ(layout.metronome.getRight(), layout.tempo.getX() + group);
    EXPECT_EQ(layout.outputLabel.getX(), 1227);
}

TEST(TransportFooterLayout, CentreGroupNeverSlidesUnderPianoMode)
{
    // Centred, the group would start at 450 - 257 = 193, but PIANO MODE ends at 372. The left
    // group wins and the tempo moves to 388.
    const auto layout = layoutTransportFooter(input(900, 64, true));
    EXPECT_EQ(layout.tempo.getX(), layout.pianoMode.getRight() + 16);
}

TEST(TransportFooterLayout, OutputGroupShiftsByHalfOfWhatItLacks)
{
    // 600 px hosted: 212 px are left after PIANO MODE, 69 short of the group's 281.
    const auto layout = layoutTransportFooter(input(600, 64, true));
    EXPECT_EQ(layout.pianoMode.getRight(), 372);
    // The group would start at 372, right after PIANO MODE, and moves left by 69 / 2 = 34 in
    // integers, to 338. Its inner spacing stays as in the wide footer.
    EXPECT_EQ(layout.outputLabel, R(584 - 212 - 34, 18, 56, 28));
    EXPECT_EQ(layout.fader.getX(), 338 + 64);
    EXPECT_EQ(layout.dbReadout.getX(), 338 + 217);
}

TEST(TransportFooterLayout, RowCentresInTheHeightAndNarrowFootersGiveNoNegativeWidths)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        int rowY;
    };
    const Case cases[] = {{"full", 1524, 64, 18}, {"tall", 1524, 100, 36}, {"narrow", 200, 64, 18},
                          {"no room at all", 10, 4, -10}, {"negative width", -50, 64, 18}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const bool hosted : {true, false})
        {
            const auto l = layoutTransportFooter(input(c.width, c.height, hosted));
            for (const R& r : {l.transport, l.sync, l.midiLearn, l.pianoMode, l.tempo, l.tap, l.chordQuantize,
                               l.phraseQuantize, l.metronome, l.outputLabel, l.fader, l.dbReadout})
            {
                EXPECT_GE(r.getWidth(), 0);
                // A control without room, or absent in this mode, has an empty rectangle whose
                // position carries no meaning, so the row is compared just for the others.
                if (!r.isEmpty())
                {
                    EXPECT_EQ(r.getY(), c.rowY);
                }
            }
        }
    }
    // A 200 px footer: 168 px of row for the left group, so MIDI LEARN is cut and PIANO MODE gets nothing.
    const auto narrow = layoutTransportFooter(input(200, 64, true));
    // MIDI LEARN keeps its place at 166 and is cut where the row ends, at 200 - 16 = 184, which
    // leaves 18 of its 95 px.
    EXPECT_EQ(narrow.midiLearn, R(166, 18, 18, 28));
    EXPECT_EQ(narrow.pianoMode.getWidth(), 0);
}
