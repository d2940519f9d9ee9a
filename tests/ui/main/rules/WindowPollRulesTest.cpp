/*
 * Pins the rules behind the window's poll as plain values in and out: chord size, beats per grid
 * step, modulation ring placement, toast timing and capture texts. Only the toast test carries
 * state, feeding the elapsed time from one call into the next as the poll would.
 */
#include "ui/main/rules/WindowPollRules.h"

#include "engine/chords/Chord.h"
#include "engine/core/FixedText.h"
#include "engine/core/ModMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zavrin::ui
{
namespace
{

TEST(WindowPollRules, ChordSizeOtherThanFiveOrSixIsShownAsFour)
{
    const int cases[][2] = {{4, 4}, {5, 5}, {6, 6}, {7, 4}, {0, 4}, {-5, 4}, {3, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(shownChordSize(c[0]), c[1]) << c[0];
}

TEST(WindowPollRules, TripletGridsGiveThreeBeatsEveryOtherGridFour)
{
    // The index is the subdivision. Only 1, 3 and 5 are triplets; 7 gives four, so being odd is
    // not the rule.
    const int expected[] = {4, 3, 4, 3, 4, 3, 4, 4, 4};
    for (int s = 0; s < 9; ++s)
        EXPECT_EQ(beatsPerSubdivision(s), expected[s]) << s;
    EXPECT_EQ(beatsPerSubdivision(9), 4);
    EXPECT_EQ(beatsPerSubdivision(255), 4);
    EXPECT_EQ(beatsPerSubdivision(-1), 4);
}

// Each ring is drawn on the knob of the parameter that feeds its destination, except the shared
// panning destination, which two parameters feed and which is drawn on the spread width.
TEST(WindowPollRules, EveryRingIsDrawnOnAKnobOfItsOwnDestination)
{
    for (int d = 0; d < kModDestCount; ++d)
    {
        SCOPED_TRACE(d);
        // A round trip: destination to parameter, then back to the same destination. The parameter
        // is asserted first because -1 must not be cast to a ParamID.
        const int param = modRingParamFor(d);
        ASSERT_GE(param, 0);
        const auto dest = modDestForParamId(static_cast<ParamID>(param));
        ASSERT_TRUE(dest.has_value());
        EXPECT_EQ(static_cast<int>(*dest), d);
    }
    // The round trip would accept either parameter of a shared destination, so exact ids are
    // pinned too. 24 is the last destination with a ring; 25 and -1 give -1.
    EXPECT_EQ(modRingParamFor(18), 93);
    EXPECT_EQ(modRingParamFor(0), 20);
    EXPECT_EQ(modRingParamFor(24), 95);
    EXPECT_EQ(modRingParamFor(25), -1);
    EXPECT_EQ(modRingParamFor(-1), -1);
}

// Ticks of the window's poll from the moment a toast was shown.
TEST(WindowPollRules, AToastShowsFullyForTwoAndAHalfSecondsThenFadesOutOverFourTenths)
{
    float elapsed = 0.0f;
    bool hiddenSeen = false;
    for (int tick = 1; tick <= 100 && !hiddenSeen; ++tick)
    {
        const ToastAge age = ageToast(elapsed, kPollStepSeconds);
        elapsed = age.elapsedSeconds;
        // Counted from the tick, not from the summed steps. The limits below sit just under 2.5
        // and 2.9 s, so rounding at ticks 75 and 87 may fall either way.
        const float t = static_cast<float>(tick) / 30.0f;
        SCOPED_TRACE(t);
        if (t < 2.49f)
        {
            EXPECT_TRUE(age.visible);
            EXPECT_FALSE(age.fading);
        }
        else if (std::abs(t - 2.7f) < 0.01f)
        {
            // Tick 81: 0.2 s into a 0.4 s fade leaves half the opacity.
            ASSERT_TRUE(age.fading);
            EXPECT_NEAR(age.opacity, 0.5f, 0.01f);
        }
        else if (t < 2.89f)
        {
            EXPECT_TRUE(age.visible);
            if (age.fading)
            {
                EXPECT_NEAR(age.opacity, 1.0f - (t - 2.5f) / 0.4f, 0.02f);
            }
        }
        hiddenSeen = !age.visible;
        if (hiddenSeen)
        {
            // The tolerance is a little over one tick, so hiding at tick 87 (2.9 s) or 88 (2.933
            // s) passes.
            EXPECT_NEAR(t, 2.9f, 0.034f) << "hidden at the first tick with 2.9 s or more";
        }
    }
    // Fails if the 100 ticks, about 3.3 s, ran out with the toast still visible.
    EXPECT_TRUE(hiddenSeen);
}

TEST(WindowPollRules, CaptureTextsCountTheMissingNotesThenNameTheChord)
{
    Chord held;
    copyFixedText(held.name, "C#m7");
    // Pitch class 1 can be spelled C# or Db, which lets one chord give both names in the last
    // rows.
    held.rootPc = 1;
    struct Case
    {
        const char* name;
        bool complete;
        int missing;
        ChordSpelling spelling;
        const char* expected;
    };
    const Case cases[] = {
        {"three missing", false, 3, ChordSpelling::canonical, "3 more notes required"},
        {"two missing", false, 2, ChordSpelling::canonical, "2 more notes required"},
        {"one missing", false, 1, ChordSpelling::canonical, "1 more note required"},
        {"complete, flats", true, 0, ChordSpelling::flats, "Dbm7"},
        {"complete, sharps", true, 0, ChordSpelling::sharps, "C#m7"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(captureToastText(c.complete, c.missing, held, c.spelling), c.expected);
    }
}

} // namespace
} // namespace zavrin::ui
