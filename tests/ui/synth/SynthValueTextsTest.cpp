// The synth page's knob texts and the PANNING knob's pattern order.

#include "ui/synth/PanningPattern.h"
#include "ui/synth/SynthValueTexts.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using namespace zavrin::ui;

// Each row hands a function its own input, such as seconds for envTimeText (0.005 reads "5 ms") or
// hertz for hzText, and compares the whole string, so a changed unit, sign or number of decimals
// fails the row.
TEST(SynthValueTexts, ReadAsThePageShowsThem)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the functions in the table share one
        // signature. It also keeps each row a constant without captured state.
        juce::String (*text)(float);
        float value;
        const char* expected;
    };
    // The unit is chosen before rounding: 0.9996 s is still below one second, so it becomes 999.6
    // ms and reads "1000 ms", while 1.0 reads "1.00 s". Likewise 999.6 Hz reads "1000 Hz" but 1000
    // reads "1.0 kHz". Halves differ by function: percentText turns 12.5 into 12, the even
    // neighbour, while panWidthText turns 0.125 * 180 = 22.5 into 23. Texts centred on 0.5 scale
    // the distance from it: phase 0.3 gives (0.3 - 0.5) * 200 = -40%, and tune 0.75 gives 0.25 *
    // 48 = +12.0 ST.
    const Case cases[] = {
        {"percent", percentText, 0.1f, "10%"},
        {"percent full", percentText, 1.0f, "100%"},
        {"percent half to even", percentText, 0.125f, "12%"},
        {"bipolar centre", bipolarPercentText, 0.0f, "+0%"},
        {"bipolar up", bipolarPercentText, 0.35f, "+35%"},
        {"bipolar bottom", bipolarPercentText, -1.0f, "-100%"},
        {"bipolar never minus zero", bipolarPercentText, -0.004f, "+0%"},
        {"time ms", envTimeText, 0.005f, "5 ms"},
        {"time just under", envTimeText, 0.9994f, "999 ms"},
        {"time rounds up to 1000", envTimeText, 0.9996f, "1000 ms"},
        {"time one second", envTimeText, 1.0f, "1.00 s"},
        {"time seconds", envTimeText, 1.5f, "1.50 s"},
        {"time release", envTimeText, 1.25f, "1.25 s"},
        {"time longest", envTimeText, 4.0f, "4.00 s"},
        {"time shortest", envTimeText, 0.001f, "1 ms"},
        {"hz", hzText, 440.0f, "440 Hz"},
        {"hz down", hzText, 999.4f, "999 Hz"},
        {"hz up", hzText, 999.6f, "1000 Hz"},
        {"khz", hzText, 1000.0f, "1.0 kHz"},
        {"khz mid", hzText, 9000.0f, "9.0 kHz"},
        {"khz top", hzText, 20000.0f, "20.0 kHz"},
        {"octave down", octaveText, -1.0f, "-1 OCTAVE"},
        {"octave up", octaveText, 1.0f, "+1 OCTAVE"},
        {"octave centre", octaveText, 0.0f, "DEFAULT"},
        {"octave near centre", octaveText, 0.4f, "DEFAULT"},
        {"octave near down", octaveText, -0.6f, "-1 OCTAVE"},
        {"filter type LP", filterTypeText, 0.0f, "LP"},
        {"filter type formant", filterTypeText, 4.0f, "FORMANT"},
        {"filter type dual", filterTypeText, 9.0f, "DUAL"},
        {"phase centre", phaseFeedbackText, 0.5f, "+0%"},
        {"phase down", phaseFeedbackText, 0.3f, "-40%"},
        {"vowel A", filterVowelText, 0.0f, "A"},
        {"vowel I", filterVowelText, 0.5f, "I"},
        {"vowel U", filterVowelText, 1.0f, "U"},
        {"vowel pair", filterVowelText, 0.125f, "A-E"},
        {"tune up", filterTuneText, 0.75f, "+12.0 ST"},
        {"tune centre", filterTuneText, 0.5f, "0.0 ST"},
        {"tune bottom", filterTuneText, 0.0f, "-24.0 ST"},
        {"tune never minus zero", filterTuneText, 0.499f, "0.0 ST"},
        {"width none", panWidthText, 0.0f, "0\xc2\xb0"},
        {"width half", panWidthText, 0.5f, "90\xc2\xb0"},
        {"width half away from zero", panWidthText, 0.125f, "23\xc2\xb0"},
        {"width full", panWidthText, 1.0f, "180\xc2\xb0"},
        {"decay ms", decayEndText, 0.9994f, "999 ms"},
        {"decay s", decayEndText, 1.0f, "1.00 s"},
    };
    for (const Case& c : cases)
    {
        // The trace adds the row's name to a failure, since the expectation below is the same
        // source line for the whole table.
        SCOPED_TRACE(c.name);
        // The width rows hold the degree sign as the two UTF-8 bytes C2 B0. JUCE's constructor
        // from a char pointer expects ASCII, so the expected text has to be decoded explicitly.
        EXPECT_EQ(c.text(c.value), juce::String::fromUTF8(c.expected));
    }
}

// Feeds NaN, both infinities and finite positions on either side of 0..1 through the formatters
// and the plain text functions. The loops only demand a readable text; the exact results of
// holding a position to the range are checked after them.
TEST(SynthValueTexts, PositionsOutsideTheKnobNeverReadAsNanOrInfinity)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float positions[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, -1.0f, 2.0f};
    juce::AudioParameterFloat bipolar{"b", "b", {-1.0f, 1.0f}, 0.0f};
    // Some formatters read their range from a parameter and others take none. The last entry
    // passes a null parameter, which must still yield a formatter that can be called and returns a
    // text.
    const ValueFormatter formatters[] = {
        percentFormatter(&bipolar), bipolarPercentFormatter(&bipolar), envTimeFormatter(&bipolar),
        hzFormatter(&bipolar),      octaveFormatter(&bipolar),         filterTypeFormatter(&bipolar),
        phaseFeedbackFormatter(&bipolar), visualPercentFormatter(),    panningFormatter(),
        panWidthFormatter(),        filterVowelFormatter(),            filterTuneFormatter(),
        percentFormatter(nullptr)};
    // These take the value directly, with no parameter range applied first, so each must cope with
    // NaN and infinity by itself.
    juce::String (*const texts[])(float) = {percentText, bipolarPercentText, envTimeText, hzText,
                                           octaveText, filterTypeText, phaseFeedbackText, filterVowelText,
                                           filterTuneText, panningText, panWidthText, decayEndText};
    // The search ignores case so that spellings such as "NaN", "nan" and "Inf" are all caught. The
    // check for an empty text is separate, because an empty string would pass the search.
    const auto check = [](const juce::String& text) {
        EXPECT_TRUE(text.isNotEmpty());
        EXPECT_FALSE(text.containsIgnoreCase("nan") || text.containsIgnoreCase("inf")) << text;
    };
    for (const float p : positions)
    {
        SCOPED_TRACE(p);
        for (const auto& formatter : formatters)
            check(formatter(p));
        for (auto* text : texts)
            check(text(p));
    }
    // The position is the knob's, so it is held to 0..1 before the parameter's range applies.
    EXPECT_EQ(bipolarPercentFormatter(&bipolar)(2.0f), "+100%");
    EXPECT_EQ(bipolarPercentFormatter(&bipolar)(-1.0f), "-100%");
    // The width text holds its input as well: 2.0 becomes 1.0 and reads 180 degrees, not 360.
    EXPECT_EQ(panWidthText(2.0f), juce::String::fromUTF8("180\xc2\xb0"));
}

// The formatters take a knob position from 0 to 1 and convert it through the parameter's range
// before making the text. On the -1..1 range, position 0.5 is the value 0 and reads "+0%", where
// percentText given 0.5 directly would treat it as half.
TEST(SynthValueTexts, ParameterFormattersShowTheParametersOwnValue)
{
    juce::AudioParameterFloat bipolar{"b", "b", {-1.0f, 1.0f}, 0.0f};
    juce::AudioParameterFloat hertz{"h", "h", {20.0f, 20000.0f}, 440.0f};
    EXPECT_EQ(bipolarPercentFormatter(&bipolar)(0.5f), "+0%");
    EXPECT_EQ(bipolarPercentFormatter(&bipolar)(0.0f), "-100%");
    EXPECT_EQ(bipolarPercentFormatter(&bipolar)(1.0f), "+100%");
    EXPECT_EQ(octaveFormatter(&bipolar)(0.5f), "DEFAULT");
    EXPECT_EQ(octaveFormatter(&bipolar)(0.0f), "-1 OCTAVE");
    // Position 1 is the top of the 20..20000 range, so the formatter sees 20000 Hz and switches to
    // kHz.
    EXPECT_EQ(hzFormatter(&hertz)(1.0f), "20.0 kHz");
    // This formatter has no parameter, so the position itself is the percentage: 0.8 reads "80%".
    EXPECT_EQ(visualPercentFormatter()(0.8f), "80%");
}

// The knob's order differs from the order of the stored numbers. Checking both directions against
// the same rows keeps the two conversions inverse to each other, so a stored pattern returns to
// the position it was chosen at.
TEST(PanningPattern, TheKnobOrderMapsToTheStoredPatternsBothWays)
{
    struct Row
    {
        float position;
        float raw;
        const char* text;
    };
    // Six patterns lie 0.2 apart, so position * 5 is the step. Steps 0 to 5 hold the stored
    // numbers 0, 5, 1, 2, 3, 4: the pattern stored as 5 sits second on the knob, and renumbering
    // it would change what stored values mean.
    const Row rows[] = {{0.0f, 0.0f, "SPREAD (L2R)"}, {0.2f, 5.0f, "SPREAD (ALT)"}, {0.4f, 1.0f, "SIDES"},
                        {0.6f, 2.0f, "PAIR"},         {0.8f, 3.0f, "PING-PONG"},    {1.0f, 4.0f, "RANDOM"}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(zavrin::panningRawFromVisual(r.position), r.raw);
        // Positions such as 0.6 have no exact float form, so they are compared with a small
        // tolerance. Stored numbers are whole and can be compared exactly.
        EXPECT_FLOAT_EQ(zavrin::panningVisualFromRaw(r.raw), r.position);
        EXPECT_EQ(panningText(r.position), r.text);
    }
    // Between steps the nearer step wins, halves away from zero; values outside the range go to the
    // nearer end, and what is not a number to the first pattern.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(zavrin::panningRawFromVisual(0.1f), 5.0f);
    EXPECT_EQ(zavrin::panningRawFromVisual(0.3f), 1.0f);
    EXPECT_EQ(zavrin::panningRawFromVisual(2.0f), 4.0f);
    EXPECT_EQ(zavrin::panningRawFromVisual(-1.0f), 0.0f);
    EXPECT_EQ(zavrin::panningRawFromVisual(nan), 0.0f);
    // Holding happens on the stored number, not on the position: 7 becomes 5, the highest stored
    // number, whose place is the second step at 0.2 and not the knob's right end.
    EXPECT_FLOAT_EQ(zavrin::panningVisualFromRaw(7.0f), 0.2f);
    EXPECT_FLOAT_EQ(zavrin::panningVisualFromRaw(-3.0f), 0.0f);
    EXPECT_FLOAT_EQ(zavrin::panningVisualFromRaw(nan), 0.0f);
    // A fractional stored value is rounded first: 2.4 becomes 2, which is PAIR at 0.6.
    EXPECT_FLOAT_EQ(zavrin::panningVisualFromRaw(2.4f), 0.6f);
    EXPECT_EQ(zavrin::panningPatternIndex(7.0f), 5);
    EXPECT_EQ(zavrin::panningPatternIndex(-3.0f), 0);
}

// Covers the effect knobs' texts in one table, then the delay time and the reverb's middle
// control, which need more than a single float and so cannot use the table's signature.
TEST(SynthValueTexts, TheEffectsColumnReadsAsThePageShowsIt)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        juce::String (*text)(float);
        float value;
        const char* expected;
    };
    // Worked values: attack 0.5 is 1 + 149 * 0.5 = 75.5, shown as 76. Release has six steps, so
    // 0.1 * 5 = 0.5 rounds to step 1 and 0.09 * 5 = 0.45 stays at step 0. An infinite release
    // reads as the first step, although a finite 2.0 reads as the last. Harmonics 0.494 is 0.006
    // from the centre, past the 0.005 band, and reads 1%. Bits fall evenly, 16 - 10 * 0.5 = 11,
    // but the rate falls by ratio: its middle is the square root of 48000 * 500, about 4.9 kHz.
    const Case cases[] = {
        {"percent halves to even", percentOf01, 0.125f, "12%"},
        {"percent NaN", percentOf01, nan, "0%"},
        {"attack shortest", compAttackMsFormatter, 0.0f, "1 ms"},
        {"attack longest", compAttackMsFormatter, 1.0f, "150 ms"},
        {"attack half to even", compAttackMsFormatter, 0.5f, "76 ms"},
        {"release first", compReleaseDivisionFormatter, 0.0f, "1/32 Note"},
        {"release half away from zero", compReleaseDivisionFormatter, 0.1f, "1/16 Note"},
        {"release just below half", compReleaseDivisionFormatter, 0.09f, "1/32 Note"},
        {"release middle", compReleaseDivisionFormatter, 0.6f, "1/8 Note"},
        {"release last", compReleaseDivisionFormatter, 1.0f, "1/4 Note"},
        {"release below 1 taken as 0", compReleaseDivisionFormatter, -0.5f, "1/32 Note"},
        {"release above 5 taken as 5", compReleaseDivisionFormatter, 2.0f, "1/4 Note"},
        {"release infinite", compReleaseDivisionFormatter, inf, "1/32 Note"},
        {"release NaN", compReleaseDivisionFormatter, nan, "1/32 Note"},
        {"tight off", saturationTightFormatter, 0.005f, "OFF"},
        {"tight half", saturationTightFormatter, 0.5f, "300 Hz"},
        {"tight full", saturationTightFormatter, 1.0f, "600 Hz"},
        {"harmonics centre", saturationHarmonicsFormatter, 0.5f, "BALANCED"},
        {"harmonics within 0.005", saturationHarmonicsFormatter, 0.504f, "BALANCED"},
        {"harmonics just beyond", saturationHarmonicsFormatter, 0.494f, "ODD 1%"},
        {"harmonics odd", saturationHarmonicsFormatter, 0.0f, "ODD 100%"},
        {"harmonics even", saturationHarmonicsFormatter, 0.75f, "EVEN 50%"},
        {"harmonics beyond", saturationHarmonicsFormatter, 3.0f, "EVEN 100%"},
        {"bits top", crushBitsFormatter, 0.0f, "16.0 bits"},
        {"bits middle", crushBitsFormatter, 0.5f, "11.0 bits"},
        {"bits bottom", crushBitsFormatter, 1.0f, "6.0 bits"},
        {"bits below", crushBitsFormatter, -1.0f, "16.0 bits"},
        {"bits beyond", crushBitsFormatter, 2.0f, "6.0 bits"},
        {"rate top", crushRateFormatter, 0.0f, "48.0 kHz"},
        {"rate middle", crushRateFormatter, 0.5f, "4.9 kHz"},
        {"rate bottom", crushRateFormatter, 1.0f, "500 Hz"},
        {"delay at 0", delayTimeFormatterFallback, 0.0f, "1/64"},
        {"delay division", delayTimeFormatterFallback, 0.5f, "1/4"},
        {"delay bar", delayTimeFormatterFallback, 1.0f, "1 BAR"},
        {"space spring", reverbSpaceFormatter, 0.0f, "SPRING"},
        {"space plate", reverbSpaceFormatter, 0.125f, "PLATE"},
        {"space room start", reverbSpaceFormatter, 0.25f, "ROOM 0.9 s"},
        {"space hall start", reverbSpaceFormatter, 0.4375f, "HALL 2.1 s"},
        {"space cloud end", reverbSpaceFormatter, 1.0f, "CLOUD 14 s"},
        {"space NaN", reverbSpaceFormatter, nan, "SPRING"},
        {"tone dark", reverbToneFormatter, 0.0f, "DARK"},
        {"tone warm", reverbToneFormatter, 0.2f, "WARM"},
        {"tone neutral", reverbToneFormatter, 0.5f, "NEUTRAL"},
        {"tone clear", reverbToneFormatter, 1.0f, "CLEAR"},
        {"tone below", reverbToneFormatter, -1.0f, "DARK"},
        {"ms short", delayMsText, 1.0f, "1.0 ms"},
        {"ms", delayMsText, 250.0f, "250 ms"},
        {"ms seconds", delayMsText, 8000.0f, "8.00 s"},
        {"seconds short", reverbSecondsText, 4.84f, "4.8 s"},
        {"seconds long", reverbSecondsText, 12.5f, "12 s"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // These expected texts are plain ASCII, so no UTF-8 decoding is needed here.
        EXPECT_EQ(c.text(c.value), juce::String(c.expected));
    }

    // The delay time's own cases, and the reverb's middle control per family.
    zavrin::DelayTimeTarget target;
    target.ms = 8000.0f;
    // The flag says only that the time was limited. Which end it hit comes from the time itself,
    // so with the flag still set, 8000 ms reads MAX and 1 ms reads MIN.
    target.clamped = true;
    EXPECT_EQ(formatDelayTime(target), "8.00 s MAX");
    target.ms = 1.0f;
    EXPECT_EQ(formatDelayTime(target), "1.0 ms MIN");
    // Resetting also clears the flag left from above, which would otherwise carry over into the
    // next texts.
    target = {};
    // With a division set, its note name is shown and no milliseconds. The default target has
    // none, which is why 333.3 ms is shown as a time further down.
    target.division = 2;
    EXPECT_EQ(formatDelayTime(target), "1/8.");
    target = {};
    target.ms = 333.3f;
    EXPECT_EQ(formatDelayTime(target), "333 ms");
    // Position 0.45 is the same in both calls, so the text must follow the second argument as
    // well.
    EXPECT_NE(formatDelayTime(zavrin::delayTimeTargetFor(0.45f, 60.0)),
              formatDelayTime(zavrin::delayTimeTargetFor(0.45f, 120.0)));

    using zavrin::ReverbFamily;
    // The same control reads differently per family. Spring runs from 0.9 to 4.8 s and plate from
    // 0.7 to 5.0 s, while room shows a tone word, with NaN read like position 0.
    EXPECT_EQ(reverbMiddleText(ReverbFamily::spring, 0.0f), "0.9 s");
    EXPECT_EQ(reverbMiddleText(ReverbFamily::spring, 1.0f), "4.8 s");
    EXPECT_EQ(reverbMiddleText(ReverbFamily::spring, -1.0f), "0.9 s");
    EXPECT_EQ(reverbMiddleText(ReverbFamily::plate, 0.0f), "0.7 s");
    EXPECT_EQ(reverbMiddleText(ReverbFamily::plate, 1.0f), "5.0 s");
    EXPECT_EQ(reverbMiddleText(ReverbFamily::room, 0.5f), "NEUTRAL");
    EXPECT_EQ(reverbMiddleText(ReverbFamily::room, nan), "DARK");
}

} // namespace
