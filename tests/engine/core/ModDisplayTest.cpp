/*
 * Runs a ModMatrix through a tick, captures it into a ModDisplayFrame and checks what a parameter
 * then shows, along with the arithmetic of the amount knob and the indicator level. The frame
 * holds one normalised value per destination, with -1 for unmodulated. capture takes the values of
 * the last tick but leaves out destinations that are no longer live, and the queries by parameter
 * fall back to the caller's base value when there is nothing to show.
 */
#include "engine/core/ModDisplay.h"

#include <gtest/gtest.h>

using namespace zavrin;

namespace
{

// A matrix after one tick in which filterCutoff (velocity), fxSatMix (lfo) and fxCrushMix
// (aftertouch only) were all modulated.
ModMatrix tickedMatrix()
{
    // The order matters: the amounts are snapped so that they do not glide up from zero, and the
    // sources are set before the two apply calls, which write the modulated values that capture
    // reads.
    ModMatrix m;
    m.setCell(ModSource::velocity, ModDest::filterCutoff, 0.5f);
    m.setCell(ModSource::lfo, ModDest::fxSatMix, 0.5f);
    m.setCell(ModSource::aftertouch, ModDest::fxCrushMix, 0.5f);
    m.snapSmoothing();
    m.setSource(ModSource::velocity, 1.0f);
    m.setSource(ModSource::lfo, 1.0f);
    m.setSource(ModSource::aftertouch, 1.0f);
    EffectsParams effects;
    VoiceParams voice;
    voice.filterCutoff = 1000.0f;
    m.applyToVoice(voice);
    m.applyToEffects(effects);
    return m;
}

} // namespace

TEST(ModDisplayFrame, AClearedFrameShowsNothing)
{
    ModDisplayFrame frame;
    // Filled with a valid position first, so the checks hold only if clear overwrites it.
    frame.values.fill(0.3f);
    frame.clear();
    EXPECT_FALSE(frame.anyModulated());
    for (int i = 0; i < kParamCount; ++i)
    {
        const auto id = static_cast<ParamID>(i);
        SCOPED_TRACE(i);
        EXPECT_FALSE(frame.isModulated(id));
        EXPECT_EQ(frame.normalizedFor(id, 0.42f), 0.42f);
        EXPECT_EQ(frame.signedDeviationFor(id, 0.42f), 0.0f);
    }
}

TEST(ModDisplayFrame, CaptureCopiesOnlyLiveDestinations)
{
    ModMatrix m = tickedMatrix();
    ModDisplayFrame frame;
    frame.capture(m);
    EXPECT_TRUE(frame.anyModulated());
    // A cutoff of 1000 normalises to 0.5 and velocity adds half of the room above it: 0.5 + 0.5 *
    // 0.5 = 0.75. The two mixes start from 0 and reach 0 + 0.5 * 1 = 0.5.
    EXPECT_FLOAT_EQ(frame.rawNormalized(ModDest::filterCutoff), 0.75f);
    EXPECT_FLOAT_EQ(frame.rawNormalized(ModDest::fxSatMix), 0.5f);
    EXPECT_FLOAT_EQ(frame.rawNormalized(ModDest::fxCrushMix), 0.5f);
    EXPECT_EQ(frame.rawNormalized(ModDest::fxDelayMix), -1.0f);

    // The pressure goes back to zero: the aftertouch-only destination disappears at once,
    // before any tick has run again.
    m.setSource(ModSource::aftertouch, 0.0f);
    frame.capture(m);
    EXPECT_EQ(frame.rawNormalized(ModDest::fxCrushMix), -1.0f);
    EXPECT_FLOAT_EQ(frame.rawNormalized(ModDest::filterCutoff), 0.75f);

    EXPECT_EQ(frame.rawNormalized(static_cast<ModDest>(25)), -1.0f);
}

TEST(ModMatrix, ControllerCellsAreLiveOnlyAwayFromTheCentre)
{
    struct Case
    {
        const char* name;
        ModSource source;
        float amount;
        float sourceValue;
        bool live;
    };
    // Aftertouch and the joystick axes need an amount and a source away from zero, while velocity
    // and the two LFOs are live on a non-zero amount alone. No tick has run here, so the answer
    // comes from the stored amounts and not from the gliding ones.
    const Case cases[] = {
        {"aftertouch released", ModSource::aftertouch, 0.5f, 0.0f, false},
        {"aftertouch pressed lightly", ModSource::aftertouch, 0.5f, 0.01f, true},
        {"joystick x centred", ModSource::joystick1x, 0.5f, 0.0f, false},
        {"joystick x left", ModSource::joystick1x, 0.5f, -0.3f, true},
        {"joystick y up", ModSource::joystick1y, 0.5f, 0.3f, true},
        {"velocity counts by amount", ModSource::velocity, 0.5f, 0.0f, true},
        {"lfo counts by amount", ModSource::lfo, -0.5f, 0.0f, true},
        {"lfo2 counts by amount", ModSource::lfo2, 0.2f, 0.0f, true},
        {"empty cell", ModSource::aftertouch, 0.0f, 1.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModMatrix m;
        m.setCell(c.source, ModDest::voice1Volume, c.amount);
        m.setSource(c.source, c.sourceValue);
        EXPECT_EQ(m.isDestinationLive(ModDest::voice1Volume), c.live);
        EXPECT_FALSE(m.isDestinationLive(ModDest::voice2Volume));
    }
}

TEST(ModDisplayFrame, ParametersFindTheirDestinationsEntry)
{
    ModDisplayFrame frame;
    frame.values[static_cast<std::size_t>(ModDest::spread)] = 0.8f;
    frame.values[static_cast<std::size_t>(ModDest::fxReverbMix)] = 0.25f;

    // Two parameters share the spread entry, so one value marks both as modulated.
    EXPECT_TRUE(frame.isModulated(ParamID::spreadMode));
    EXPECT_TRUE(frame.isModulated(ParamID::spreadWidth));
    EXPECT_EQ(frame.normalizedFor(ParamID::spreadWidth, 0.0f), 0.8f);
    EXPECT_FLOAT_EQ(frame.signedDeviationFor(ParamID::fxReverbMix, 0.5f), -0.25f);
    EXPECT_EQ(frame.normalizedFor(ParamID::fxReverbMix, 0.9f), 0.25f);
    EXPECT_FALSE(frame.isModulated(ParamID::fxReverbCtrl2));
    EXPECT_EQ(frame.signedDeviationFor(ParamID::filterResonance, 0.5f), 0.0f);
    EXPECT_EQ(frame.normalizedFor(ParamID::filterResonance, 0.1f), 0.1f);
}

TEST(ModAmountKnob, MapsAmountsToPositionsAndBack)
{
    struct Case
    {
        float amount;
        bool bipolar;
        float position;
    };
    // A bipolar knob maps the amount to (amount + 1) / 2, so -0.5 sits at 0.25; a unipolar knob
    // uses the amount itself as its position.
    const Case cases[] = {{-1.0f, true, 0.0f},  {0.0f, true, 0.5f},  {1.0f, true, 1.0f},
                          {-0.5f, true, 0.25f}, {0.0f, false, 0.0f}, {0.7f, false, 0.7f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.amount << (c.bipolar ? " bipolar" : " unipolar"));
        EXPECT_FLOAT_EQ(modNormalizedFromAmount(c.amount, c.bipolar), c.position);
        EXPECT_FLOAT_EQ(modAmountFromNormalized(c.position, c.bipolar), c.amount);
    }
}

TEST(ModAmountKnob, DragMovesThePositionWithinItsRange)
{
    struct Case
    {
        const char* name;
        float amount;
        float delta;
        bool bipolar;
        float expected;
    };
    // The drag moves the position by 0.005 per unit and clamps it there. Bipolar -0.5 is position
    // 0.25; 50 * 0.005 brings it to 0.5, which is amount 0. The same motion thus changes a bipolar
    // amount twice as much as a unipolar one.
    const Case cases[] = {
        {"bipolar clamped at the top", 0.9f, 40.0f, true, 1.0f},
        {"unipolar clamped at zero", 0.9f, -200.0f, false, 0.0f},
        {"bipolar through the centre", -0.5f, 50.0f, true, 0.0f},
        {"bipolar clamped at the bottom", -0.2f, -1000.0f, true, -1.0f},
        {"unipolar step", 0.3f, 20.0f, false, 0.4f},
        {"no motion", 0.3f, 0.0f, true, 0.3f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(modAmountAfterDrag(c.amount, c.delta, c.bipolar, 0.005f), c.expected, 1e-6f);
    }
}

TEST(ModIndicator, LevelFollowsHalfTheDepthWithinItsCap)
{
    struct Case
    {
        const char* name;
        float base;
        float depth;
        bool enabled;
        float expected;
    };
    // The enabled rows agree with the larger of base and 0.25, plus half the depth, held between 0
    // and the larger of base and 0.55. For 0.1 and 0.4 that is 0.25 + 0.2 = 0.45; for 0.8 and 0.6
    // the sum of 1.1 is held at 0.8.
    const Case cases[] = {
        {"below the cap", 0.1f, 0.4f, true, 0.45f},  {"capped at the base", 0.8f, 0.6f, true, 0.8f},
        {"capped at 0.55", 0.1f, 0.8f, true, 0.55f}, {"pulled below zero", 0.1f, -1.0f, true, 0.0f},
        {"pulled down", 0.6f, -0.4f, true, 0.4f},    {"disabled", 0.3f, 0.9f, false, 0.3f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(modIndicatorLevel(c.base, c.depth, c.enabled), c.expected);
    }
}
