/*
 * Checks the per-type descriptors of the filter and the functions that turn its normalised
 * controls into frequencies, gains, feedback and labels. The tests call these functions directly
 * with literal inputs and share no fixture or state, so they can run in any order. Most loop over
 * a table that mixes ordinary points with out-of-range ones, which pins the clamping along with
 * the formula. Expected values are written as numbers, so retuning a curve or limit means
 * recalculating the rows here.
 */
#include "engine/voices/FilterTypeDescriptors.h"

#include "engine/core/ParamRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zavrin;

TEST(FilterTypeDescriptor, TypeNamesAreTheFilterTypeChoices)
{
    std::string joined;
    // Order matters as well as spelling: a type's index must equal the position of its name in the
    // comma-separated choices, or the parameter would select a different filter from the one it
    // shows.
    for (int type = 0; type < 10; ++type)
    {
        if (type > 0)
            joined += ',';
        joined += filterTypeDescriptor(type).typeName;
    }
    EXPECT_EQ(joined, paramLayoutDescriptors()[static_cast<std::size_t>(ParamID::filterMode)].choices);
}

TEST(FilterTypeDescriptor, UnknownTypesReadAsLowpass)
{
    for (int type : {-1, 10, 1000})
    {
        // EXPECT failures do not stop the loop, so the trace tells which input failed.
        SCOPED_TRACE(type);
        // Comparing addresses demands the very same entry as type 0, not just one with equal
        // contents.
        EXPECT_EQ(&filterTypeDescriptor(type), &filterTypeDescriptor(0));
    }
    EXPECT_STREQ(filterTypeDescriptor(0).typeName, "LP");
}

TEST(FilterTypeDescriptor, SpecialHandlingBelongsToTheRightTypes)
{
    struct Case
    {
        int type;
        const char* caption;
        const char* knob1;
        int specialKind;
        bool isPhase;
    };
    // Formant has special kind 1, while PIPE and METAL share kind 2. PHASE keeps kind 0 and is
    // recognised by its own flag, so testing specialKind alone would miss it.
    const Case cases[] = {
        {3, "NOTCH", "CENTRE", 0, false}, {4, "FORMANT", "VOWEL", 1, false}, {6, "PIPE", "TUNE", 2, false},
        {7, "METAL", "TUNE", 2, false},   {8, "PHASE", "CENTRE", 0, true},   {9, "DUAL", "CUTOFF", 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        const FilterTypeDescriptor& d = filterTypeDescriptor(c.type);
        EXPECT_STREQ(d.caption, c.caption);
        EXPECT_STREQ(d.knob1Label, c.knob1);
        EXPECT_EQ(d.specialKind, c.specialKind);
        EXPECT_EQ(d.isPhase, c.isPhase);
    }
}

TEST(FilterFormantBands, InterpolateBetweenNeighbouringVowels)
{
    FilterFormantBand bands[4];
    // Five vowels sit 0.25 apart, so 0.125 is halfway between the first two. Frequency and
    // bandwidth blend geometrically: 600 and 400 Hz give 489.9, where a linear blend would give
    // 500.
    resolveFilterFormantBands(0.125f, bands);
    EXPECT_NEAR(bands[0].frequencyHz, 600.0f * std::sqrt(400.0f / 600.0f), 0.01f);
    EXPECT_NEAR(bands[0].frequencyHz, 489.9f, 0.05f);
    EXPECT_NEAR(bands[0].bandwidthHz, std::sqrt(60.0f * 40.0f), 0.01f);
    EXPECT_FLOAT_EQ(bands[0].gainDb, 0.0f);
    EXPECT_FLOAT_EQ(bands[1].gainDb, -9.5f);
    EXPECT_NEAR(bands[3].frequencyHz, std::sqrt(2450.0f * 2800.0f), 0.05f);
}

TEST(FilterFormantBands, EndsAndOutOfRangePositionsGiveWholeVowels)
{
    struct Case
    {
        const char* name;
        float vowel;
        std::size_t row;
    };
    // The row is the clamped position times four, so 0.5 lands on row 2 without blending. NaN has
    // to end at row 0 as well, because it must never reach the index calculation.
    const Case cases[] = {{"A", 0.0f, 0},     {"I", 0.5f, 2},      {"U", 1.0f, 4},
                          {"above", 3.0f, 4}, {"below", -1.0f, 0}, {"NaN", std::nanf(""), 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::array<FilterFormantBand, 4> bands{};
        resolveFilterFormantBands(c.vowel, bands);
        const FilterVowelAnchor& anchor = kVowelAnchors[c.row];
        for (std::size_t i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(bands[i].frequencyHz, anchor.frequencies[i]);
            EXPECT_FLOAT_EQ(bands[i].bandwidthHz, anchor.bandwidths[i]);
            EXPECT_FLOAT_EQ(bands[i].gainDb, anchor.gains[i]);
        }
    }
}

TEST(FilterVowelLabel, NamesOneOrTwoVowels)
{
    struct Case
    {
        float vowel;
        const char* label;
    };
    // Positions close to an anchor get one letter: 0.24 is 0.96 of a step and reads "E", while
    // 0.125 is half a step and reads "AE".
    const Case cases[] = {
        {0.0f, "A"},  {0.02f, "A"},   {0.125f, "AE"}, {0.24f, "E"}, {0.5f, "I"},
        {0.77f, "O"}, {0.875f, "OU"}, {1.0f, "U"},    {2.0f, "U"},  {-0.5f, "A"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.vowel);
        const auto label = filterVowelLabel(c.vowel);
        // A zero second character marks a single vowel. The length is passed explicitly, so a
        // two-letter label needs no terminator.
        EXPECT_EQ(std::string(label.data(), label[1] == '\0' ? 1 : 2), c.label);
    }
}

TEST(FilterModes, TuningAndBaseFrequency)
{
    struct Case
    {
        float note;
        float tune;
        float cents;
        float hz;
    };
    // Tune spans 48 semitones centred on 0.5, so 1.0 adds 24 and takes 440 Hz to 1760. Tune is
    // clamped first: 2.0 acts as 1.0 and lifts note 57 from 220 to 880 Hz.
    const Case cases[] = {
        {69.0f, 0.5f, 0.0f, 440.0f},    {69.0f, 1.0f, 0.0f, 1760.0f}, {60.0f, 0.0f, 0.0f, 65.406f},
        {69.0f, 0.5f, 100.0f, 466.16f}, {69.0f, -3.0f, 0.0f, 110.0f}, {57.0f, 2.0f, 0.0f, 880.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.note << " " << c.tune << " " << c.cents);
        // The tolerance scales with the expected pitch, keeping the check equally strict for low
        // and high notes.
        EXPECT_NEAR(filterModalBaseHz(c.note, c.tune, c.cents), c.hz, c.hz * 1e-5f);
    }
    EXPECT_EQ(resolveFilterTuneSemitones(-1.0f), -24.0f);
    EXPECT_EQ(resolveFilterTuneSemitones(0.75f), 12.0f);
}

TEST(FilterModes, ModesFadeOutNearTheTopOfTheBand)
{
    struct Case
    {
        float hz;
        float sampleRate;
        float frequency;
        float gain;
    };
    // The gains fit a raised cosine falling from 1 at 0.40 of the sample rate to 0 at 0.45. At
    // 44100 that is 17640 to 19845 Hz, with 0.5 midway at 18742.5. Higher modes are held at 19845
    // Hz and silent, yet 30000 Hz passes in full at 88200.
    const Case cases[] = {
        {1000.0f, 44100.0f, 1000.0f, 1.0f},   {18000.0f, 44100.0f, 18000.0f, 0.93566f},
        {18742.5f, 44100.0f, 18742.5f, 0.5f}, {19845.0f, 44100.0f, 19845.0f, 0.0f},
        {30000.0f, 44100.0f, 19845.0f, 0.0f}, {30000.0f, 88200.0f, 30000.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hz << " at " << c.sampleRate);
        const auto [frequency, gain] = resolveFilterModalMode(c.hz, c.sampleRate);
        EXPECT_FLOAT_EQ(frequency, c.frequency);
        EXPECT_NEAR(gain, c.gain, 1e-4f);
    }
}

TEST(FilterModes, MetalPartialsFollowTheStructure)
{
    EXPECT_EQ(filterModalSet(7, 0).count, 2);
    EXPECT_EQ(filterModalSet(7, 1).count, 4);
    // A type other than METAL with a structure of 5 still yields a usable set of four.
    EXPECT_EQ(filterModalSet(0, 5).count, 4);
    EXPECT_FLOAT_EQ(filterModalSet(7, 1).ratios[3], 8.933f);
    EXPECT_FLOAT_EQ(filterModalSet(7, 0).ratios[1], 2.756f);
}

TEST(FilterPhase, FeedbackAndItsPercent)
{
    struct Case
    {
        float control;
        float feedback;
        int percent;
    };
    // Feedback is (2 * control - 1) * 0.85 after clamping the control to 0..1. The percentage is
    // relative to that 0.85 limit, so 0.9 gives 0.68 but shows 80, and 0.506 gives 1.2 percent,
    // shown as 1.
    const Case cases[] = {{0.5f, 0.0f, 0},       {0.25f, -0.425f, -50}, {1.2f, 0.85f, 100},
                          {-1.0f, -0.85f, -100}, {0.9f, 0.68f, 80},     {0.506f, 0.0102f, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.control);
        EXPECT_NEAR(resolvePhaseFeedback(c.control), c.feedback, 1e-6f);
        EXPECT_EQ(phaseFeedbackPercent(c.control), c.percent);
    }
}

TEST(FilterDual, SpreadSeparatesTheCutoffsWithinLimits)
{
    struct Case
    {
        const char* name;
        float cutoff;
        float spread;
        float maxHz;
        float upper;
        float lower;
    };
    // Full spread moves each cutoff two octaves, so 1000 Hz becomes 4000 and 250. Each side is
    // limited separately: 15000 at 0.5 would reach 30000 and stops at 21168, while the lower one
    // stays at 7500.
    const Case cases[] = {
        {"upper limited", 15000.0f, 0.5f, 21168.0f, 21168.0f, 7500.0f},
        {"lower raised to 20 Hz", 30.0f, 1.0f, 20000.0f, 120.0f, 20.0f},
        {"no spread", 5000.0f, 0.0f, 20000.0f, 5000.0f, 5000.0f},
        {"spread clamped", 1000.0f, 4.0f, 20000.0f, 4000.0f, 250.0f},
        {"negative spread is none", 1000.0f, -1.0f, 20000.0f, 1000.0f, 1000.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto [upper, lower] = resolveDualCutoffs(c.cutoff, c.spread, c.maxHz);
        EXPECT_FLOAT_EQ(upper, c.upper);
        EXPECT_FLOAT_EQ(lower, c.lower);
    }
}
