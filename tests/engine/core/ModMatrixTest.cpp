/*
 * Drives a ModMatrix through control ticks and checks the parameter values it rewrites, its
 * smoothed amounts and its displayed values. A stored amount is only a target: a tick moves the
 * smoothed amount towards it, scales it by the source, pushes the normalised parameter and records
 * the result in modulated, where -1 means unmodulated. Tests therefore set cells, snap the
 * smoothing if they want full strength at once, set the sources and only then call an apply
 * function. The last two tests run a matrix with shortcuts beside one without, and the two must
 * agree tick by tick.
 */
#include "engine/core/ModMatrix.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

using namespace zavrin;

namespace
{

// Gives the normalised position that the last tick left for display, or -1 if the destination was
// not modulated. The index is not checked, so dest must lie inside the table.
float modulatedOf(const ModMatrix& m, ModDest dest)
{
    return m.modulated[static_cast<std::size_t>(dest)].load();
}

// Gives the gliding amount that the ticks work with, where amount() gives the stored target.
float smoothedOf(const ModMatrix& m, ModSource source, ModDest dest)
{
    return m.smoothed[static_cast<std::size_t>(source)][static_cast<std::size_t>(dest)];
}

// A matrix whose cells apply at full strength at once.
ModMatrix matrixWith(std::initializer_list<std::tuple<ModSource, ModDest, float>> cells)
{
    // Smoothed amounts start at 0, so without the snap the first tick would apply only about an
    // eighth of a cell (0.1248 for 32 samples at 48000). The snap has to follow the cells, as it
    // takes over the amounts present at that moment.
    ModMatrix m;
    m.setBlockTiming(32, 48000.0);
    for (const auto& [source, dest, amount] : cells)
        m.setCell(source, dest, amount);
    m.snapSmoothing();
    return m;
}

} // namespace

TEST(ModMatrix, StartsEmptyAndUnmodulated)
{
    ModMatrix m;
    EXPECT_FALSE(m.anyActive());
    EXPECT_EQ(m.smoothingCoefficient, 0.25f);
    EXPECT_FALSE(m.simplified);
    for (int d = 0; d < kModDestCount; ++d)
        EXPECT_EQ(modulatedOf(m, static_cast<ModDest>(d)), -1.0f);
}

TEST(ModMatrix, SetCellStoresClampedAmountsAndJoystickMagnitudes)
{
    struct Case
    {
        const char* name;
        ModSource source;
        float amount;
        float stored;
    };
    // Joystick cells keep only the magnitude, because the stick's own sign gives the direction: -2
    // becomes 2 and is then clamped to 1. The other sources keep their sign and are clamped to
    // -1..1.
    const Case cases[] = {
        {"joystick x negative", ModSource::joystick1x, -0.7f, 0.7f},
        {"joystick y beyond range", ModSource::joystick1y, -2.0f, 1.0f},
        {"velocity beyond range", ModSource::velocity, 1.5f, 1.0f},
        {"velocity below range", ModSource::velocity, -1.5f, -1.0f},
        {"lfo negative", ModSource::lfo, -0.3f, -0.3f},
        {"aftertouch negative", ModSource::aftertouch, -0.4f, -0.4f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModMatrix m;
        m.setCell(c.source, ModDest::fxSatMix, c.amount);
        EXPECT_EQ(m.amount(c.source, ModDest::fxSatMix), c.stored);
        EXPECT_EQ(smoothedOf(m, c.source, ModDest::fxSatMix), 0.0f) << "the smoothed amount glides";
    }
}

TEST(ModMatrix, CellsFromOutsideTheGridOrNotFiniteAreIgnored)
{
    struct Case
    {
        const char* name;
        ModSource source;
        ModDest dest;
        float amount;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"source past the end", static_cast<ModSource>(6), ModDest::filterCutoff, 0.5f},
        {"negative source", static_cast<ModSource>(-1), ModDest::filterCutoff, 0.5f},
        {"destination past the end", ModSource::velocity, static_cast<ModDest>(25), 0.5f},
        {"negative destination", ModSource::velocity, static_cast<ModDest>(-3), 0.5f},
        {"NaN amount", ModSource::velocity, ModDest::filterCutoff, std::nanf("")},
        {"infinite amount", ModSource::velocity, ModDest::filterCutoff, inf},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModMatrix m = matrixWith({{ModSource::velocity, ModDest::filterCutoff, 0.2f}});
        m.setCell(c.source, c.dest, c.amount);
        EXPECT_EQ(m.amount(ModSource::velocity, ModDest::filterCutoff), 0.2f);
        // The 0.2 cell is the only one that is not zero, so the sum over the grid is exactly 0.2.
        // A write into another cell would shift it, and a stored NaN would spread into the sum and
        // fail the comparison.
        float total = 0.0f;
        for (const auto& row : m.amounts)
        {
            for (float a : row)
                total += a;
        }
        EXPECT_EQ(total, 0.2f) << "no other cell was written";
    }
}

TEST(ModMatrix, DestinationsOutsideTheTableAreLeftAlone)
{
    ModMatrix m = matrixWith({{ModSource::velocity, ModDest::voice2Thicken, 1.0f}});
    m.setSource(ModSource::velocity, 1.0f);
    for (const auto dest : {static_cast<ModDest>(25), static_cast<ModDest>(-1), static_cast<ModDest>(1000)})
    {
        SCOPED_TRACE(static_cast<int>(dest));
        float value = 0.5f;
        // Outside the table applyDest leaves its argument, resolveForVelocity returns the value it
        // was given and isDestinationLive answers false, even with a full-strength cell and source
        // present.
        m.applyDest(dest, value);
        EXPECT_EQ(value, 0.5f);
        EXPECT_EQ(m.resolveForVelocity(dest, 0.5f, 1.0f), 0.5f);
        EXPECT_FALSE(m.isDestinationLive(dest));
    }
}

TEST(ModMatrix, SourcesKeepTheirValuesUnclampedAndRefuseNonFiniteOnes)
{
    ModMatrix m;
    m.setSource(ModSource::joystick1x, -1.0f);
    m.setSource(ModSource::aftertouch, 1.7f);
    EXPECT_EQ(m.source(ModSource::joystick1x), -1.0f);
    EXPECT_EQ(m.source(ModSource::aftertouch), 1.7f);

    // A refused value leaves the previous one standing, here 1.7, which is held although it is
    // above 1. A source outside the grid is dropped on writing and reads back as 0.
    m.setSource(ModSource::aftertouch, std::nanf(""));
    m.setSource(ModSource::aftertouch, std::numeric_limits<float>::infinity());
    EXPECT_EQ(m.source(ModSource::aftertouch), 1.7f);

    m.setSource(static_cast<ModSource>(6), 0.5f);
    EXPECT_EQ(m.source(static_cast<ModSource>(6)), 0.0f);
}

TEST(ModMatrix, SmoothingCoefficientFollowsTheTickLength)
{
    ModMatrix m;
    m.setBlockTiming(32, 48000.0);
    // The time constant is 5 ms, which is 240 samples at 48000. The coefficient is the share of
    // the remaining distance that one tick covers, about an eighth for 32 samples.
    EXPECT_NEAR(m.smoothingCoefficient, 1.0 - std::exp(-32.0 / 240.0), 1e-7);
    EXPECT_NEAR(m.smoothingCoefficient, 0.1248f, 1e-4f);

    const float kept = m.smoothingCoefficient;
    // A length of 0 would give a coefficient of 0 and stop the glides, and a rate of 0 or NaN
    // gives no usable time constant, so these calls keep the coefficient already there.
    m.setBlockTiming(0, 48000.0);
    m.setBlockTiming(32, 0.0);
    m.setBlockTiming(32, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(m.smoothingCoefficient, kept);

    // The coefficient is worked out again whenever the length or the rate changes, and each
    // length and rate gives the very float of the formula, asked once or again.
    const auto formula = [](int samples, double rate)
    { return static_cast<float>(1.0 - std::exp(-samples / (0.005 * rate))); };
    const std::pair<int, double> timings[] = {{32, 48000.0}, {32, 48000.0}, {64, 48000.0}, {64, 44100.0},
                                              {64, 44100.0}, {32, 44100.0}, {32, 48000.0}};
    for (const auto& [samples, rate] : timings)
    {
        SCOPED_TRACE(::testing::Message() << samples << " samples at " << rate << " Hz");
        m.smoothingCoefficient = 0.5f; // what a copy or a direct write may leave
        // With the field overwritten, a repeated length and rate must still write the coefficient
        // and cannot simply return early. The comparison of bit patterns then asks for the same
        // float, with no tolerance.
        m.setBlockTiming(samples, rate);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(m.smoothingCoefficient),
                  std::bit_cast<std::uint32_t>(formula(samples, rate)));
    }
}

TEST(ModMatrix, ACellSetToZeroGlidesOutAndThenSnaps)
{
    ModMatrix m = matrixWith({{ModSource::velocity, ModDest::fxCompMix, 0.4f}});
    m.setSource(ModSource::velocity, 1.0f);
    m.setCell(ModSource::velocity, ModDest::fxCompMix, 0.0f);

    // The smoothed amount moves before it is used: with k about 0.1248 it falls from 0.4 to about
    // 0.350, and the push adds that share of the room above 0.5, giving about 0.675.
    float raw = 0.5f;
    m.applyDest(ModDest::fxCompMix, raw);
    const float k = m.smoothingCoefficient;
    EXPECT_FLOAT_EQ(smoothedOf(m, ModSource::velocity, ModDest::fxCompMix), 0.4f - 0.4f * k);
    EXPECT_FLOAT_EQ(raw, 0.5f + (0.4f - 0.4f * k) * 0.5f);

    int ticks = 1;
    // The distance shrinks to about 0.875 of itself in a tick, so 0.4 needs some 63 ticks to come
    // within 0.0001. The limit of 500 ends the loop if the snap does not come. raw is set back
    // before a tick because applyDest rewrites it in place.
    while (smoothedOf(m, ModSource::velocity, ModDest::fxCompMix) != 0.0f && ticks < 500)
    {
        EXPECT_NE(modulatedOf(m, ModDest::fxCompMix), -1.0f)
            << "still modulated while gliding, tick " << ticks;
        raw = 0.5f;
        m.applyDest(ModDest::fxCompMix, raw);
        ++ticks;
    }
    EXPECT_LT(ticks, 100) << "snaps once within 0.0001";
    EXPECT_EQ(smoothedOf(m, ModSource::velocity, ModDest::fxCompMix), 0.0f);

    // One more tick after the arrival finds neither an amount nor a glide, so the display goes
    // back to -1.
    raw = 0.5f;
    m.applyDest(ModDest::fxCompMix, raw);
    EXPECT_EQ(modulatedOf(m, ModDest::fxCompMix), -1.0f);
    EXPECT_EQ(raw, 0.5f);
}

TEST(ModMatrix, ASilentSourceReportsTheValueWithoutRewritingIt)
{
    ModMatrix m = matrixWith({{ModSource::lfo, ModDest::filterCutoff, 1.0f}});
    m.setSource(ModSource::lfo, 0.0f);
    // Normalising a skewed cutoff and mapping it back can change the last bits of the float, so a
    // source at 0 must leave the raw value alone. The destination still counts as modulated and
    // shows its plain position instead of -1.
    float raw = 1234.5f;
    m.applyDest(ModDest::filterCutoff, raw);
    EXPECT_EQ(raw, 1234.5f) << "not passed through the normalised mapping";
    EXPECT_EQ(modulatedOf(m, ModDest::filterCutoff), paramRawToNormalized(ParamID::filterCutoff, 1234.5f));
}

TEST(ModMatrix, GroupsAreAppliedInOrderAndSaturate)
{
    struct Case
    {
        const char* name;
        float velocityAmount, lfoAmount, aftertouchAmount;
        float expected;
    };
    // An upward push p takes a position n to n + p * (1 - n), a downward one to n + p * n.
    // Velocity and lfo are added up first as group A, and aftertouch then works on that result as
    // group B: two pushes of 0.5 give 0.5, 0.75, 0.875. Two full amounts within group A still end
    // at 1.
    const Case cases[] = {
        // Group A lifts 0.5 to 1, then group B halves it; the other order would give 0.25 then 1.
        {"A up then B down", 1.0f, 0.0f, -0.5f, 0.5f},     {"A and B up", 0.5f, 0.0f, 0.5f, 0.875f},
        {"group A sums saturate", 1.0f, 1.0f, 0.0f, 1.0f}, {"downward push", 0.0f, -0.5f, 0.0f, 0.25f},
        {"group A cancels out", 0.5f, -0.5f, 0.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModMatrix m = matrixWith({{ModSource::velocity, ModDest::fxCompMix, c.velocityAmount},
                                  {ModSource::lfo, ModDest::fxCompMix, c.lfoAmount},
                                  {ModSource::aftertouch, ModDest::fxCompMix, c.aftertouchAmount}});
        m.setSource(ModSource::velocity, 1.0f);
        m.setSource(ModSource::lfo, 1.0f);
        m.setSource(ModSource::aftertouch, 1.0f);
        float raw = 0.5f;
        m.applyDest(ModDest::fxCompMix, raw);
        EXPECT_FLOAT_EQ(raw, c.expected);
        EXPECT_FLOAT_EQ(modulatedOf(m, ModDest::fxCompMix), c.expected);
    }
}

TEST(ModMatrix, JoystickCellsPushTowardsTheSideOfTheStick)
{
    struct Case
    {
        float stick;
        float expected;
    };
    // The cell is stored as 0.7 although it was set to -0.7. The stick at 1 gives 0.5 + 0.7 * 0.5
    // = 0.85, at -1 it gives 0.5 - 0.7 * 0.5 = 0.15.
    const Case cases[] = {{1.0f, 0.85f}, {-1.0f, 0.15f}, {0.0f, 0.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stick);
        ModMatrix m = matrixWith({{ModSource::joystick1x, ModDest::fxSatMix, -0.7f}});
        m.setSource(ModSource::joystick1x, c.stick);
        float raw = 0.5f;
        m.applyDest(ModDest::fxSatMix, raw);
        EXPECT_FLOAT_EQ(raw, c.expected);
    }
}

TEST(ModMatrix, SkewedParametersAreModulatedInTheirHostRange)
{
    ModMatrix m = matrixWith({{ModSource::velocity, ModDest::filterCutoff, 0.5f}});
    m.setSource(ModSource::velocity, 1.0f);
    // This cutoff lies at 0.5 of the normalised range, so the push gives 0.5 + 0.5 * 0.5 = 0.75
    // there, and only the result is mapped back through the skew. The same push in raw units would
    // end at another cutoff.
    float cutoff = 1000.0f;
    m.applyDest(ModDest::filterCutoff, cutoff);
    EXPECT_NEAR(modulatedOf(m, ModDest::filterCutoff), 0.75f, 1e-6f);
    EXPECT_FLOAT_EQ(cutoff, paramNormalizedToRaw(ParamID::filterCutoff, 0.75f));
}

TEST(ModMatrix, SimplifiedModeModulatesOnlyTheSoundMacros)
{
    for (int d = 0; d < kModDestCount; ++d)
    {
        const auto dest = static_cast<ModDest>(d);
        SCOPED_TRACE(d);
        ModMatrix m = matrixWith({{ModSource::velocity, dest, 0.5f}});
        m.simplified = true;
        m.setSource(ModSource::velocity, 1.0f);

        // macroFilterShape is a macro too but does not pass. A blocked destination keeps its
        // value, shows -1 and is ignored by resolveForVelocity as well.
        const bool passes = dest == ModDest::macroFilter || dest == ModDest::macroAmpShape ||
                            dest == ModDest::macroGrit || dest == ModDest::macroCrush ||
                            dest == ModDest::macroSpace;
        const ParamID param = kModDestParamIds[static_cast<std::size_t>(d)];
        // The middle of the parameter's own range leaves room above, so a destination that passes
        // has to change its raw value.
        const float before = paramNormalizedToRaw(param, 0.5f);
        float raw = before;
        m.applyDest(dest, raw);
        EXPECT_EQ(modulatedOf(m, dest) != -1.0f, passes);
        EXPECT_EQ(raw != before, passes);
        EXPECT_EQ(m.resolveForVelocity(dest, before, 1.0f) != before, passes);
    }
}

TEST(ModMatrix, MacrosFollowTheirEnables)
{
    // The smoothing is not snapped here, so one tick takes a cell from 0 to about 0.125. The
    // checks therefore ask only for a rise, and the smoothed amounts show which cells have begun
    // to glide.
    ModMatrix m;
    m.setBlockTiming(32, 48000.0);
    for (auto dest : {ModDest::macroFilter, ModDest::macroFilterShape, ModDest::macroAmpShape,
                      ModDest::macroGrit, ModDest::macroCrush, ModDest::macroSpace})
        m.setCell(ModSource::velocity, dest, 1.0f);
    m.simplified = true;
    m.setSource(ModSource::velocity, 1.0f);

    SimplifiedMacroValues macros;
    macros.filterEnable = false; // never consulted
    // Switching grit off holds back its value, its display and its glide together. filterShape
    // stands still for another reason: simplified mode does not let it through.
    macros.gritEnable = false;
    const SimplifiedMacroValues before = macros;
    m.applyToMacros(macros);

    EXPECT_GT(macros.filter, before.filter);
    EXPECT_GT(macros.ampShape, before.ampShape);
    EXPECT_GT(macros.crush, before.crush);
    EXPECT_GT(macros.space, before.space);
    EXPECT_EQ(macros.filterShape, before.filterShape);
    EXPECT_EQ(modulatedOf(m, ModDest::macroFilterShape), -1.0f);
    EXPECT_EQ(macros.grit, before.grit);
    EXPECT_EQ(modulatedOf(m, ModDest::macroGrit), -1.0f);
    EXPECT_EQ(smoothedOf(m, ModSource::velocity, ModDest::macroGrit), 0.0f)
        << "a switched-off macro does not glide";
    EXPECT_GT(smoothedOf(m, ModSource::velocity, ModDest::macroCrush), 0.0f);
}

TEST(ModMatrix, PanningWidthIsModulatedDirectlyInEveryMode)
{
    ModMatrix m = matrixWith(
        {{ModSource::velocity, ModDest::spread, 0.5f}, {ModSource::velocity, ModDest::filterCutoff, 0.5f}});
    m.simplified = true;
    m.setSource(ModSource::velocity, 1.0f);
    VoiceParams voice;
    // The width is its own position from 0 to 1, so it becomes 0.5 + 0.5 * 0.5 = 0.75 without a
    // parameter mapping. applyToVoice lets it through in simplified mode, whereas applyDest called
    // on spread in that mode does nothing.
    voice.spreadWidth = 0.5f;
    voice.spreadMode = 3.0f;
    m.applyToVoice(voice);
    EXPECT_FLOAT_EQ(voice.spreadWidth, 0.75f);
    EXPECT_FLOAT_EQ(modulatedOf(m, ModDest::spread), 0.75f);
    EXPECT_EQ(voice.spreadMode, 3.0f);
    EXPECT_EQ(voice.filterCutoff, VoiceParams{}.filterCutoff);
}

TEST(ModMatrix, VoiceDestinationsRewriteTheirOwnField)
{
    struct Case
    {
        const char* name;
        ModDest dest;
        float VoiceParams::*field;
    };
    // The pointers to members tie a destination to the field it must rewrite, so one loop also
    // shows a destination that reaches another row's field.
    const Case cases[] = {
        {"cutoff", ModDest::filterCutoff, &VoiceParams::filterCutoff},
        {"filter envelope amount", ModDest::filterEnvAmount, &VoiceParams::filterEnvAmount},
        {"amp decay", ModDest::ampEnvDecay, &VoiceParams::ampEnvDecay},
        {"panning width", ModDest::spread, &VoiceParams::spreadWidth},
        {"percussion volume", ModDest::percVolume, &VoiceParams::percVolume},
        {"voice 1 volume", ModDest::voice1Volume, &VoiceParams::voice1Volume},
        {"voice 2 volume", ModDest::voice2Volume, &VoiceParams::voice2Volume},
        {"voice 1 thicken", ModDest::voice1Thicken, &VoiceParams::voice1Thicken},
        {"voice 2 thicken", ModDest::voice2Thicken, &VoiceParams::voice2Thicken},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModMatrix m = matrixWith({{ModSource::velocity, c.dest, -1.0f}});
        m.setSource(ModSource::velocity, 1.0f);
        VoiceParams voice;
        for (const auto& field : cases)
        {
            // The fields start in the middle of their ranges. From the minimum a full downward
            // push would change nothing, and a wrong field could go unseen. Spread gets a plain
            // 0.5, as its width is not mapped through a parameter.
            const ParamID param = kModDestParamIds[static_cast<std::size_t>(field.dest)];
            voice.*(field.field) = field.dest == ModDest::spread ? 0.5f : paramNormalizedToRaw(param, 0.5f);
        }
        const VoiceParams before = voice;
        m.applyToVoice(voice);

        const ParamID param = kModDestParamIds[static_cast<std::size_t>(c.dest)];
        // A push of -1 takes a position n to n - n = 0, which maps to the minimum of the
        // parameter.
        const float minimum = c.dest == ModDest::spread ? 0.0f : paramSchemaFor(param)->minValue;
        EXPECT_EQ(voice.*(c.field), minimum);
        for (const auto& other : cases)
        {
            if (other.field != c.field)
            {
                EXPECT_EQ(voice.*(other.field), before.*(other.field)) << other.name;
            }
        }
    }
}

TEST(ModMatrix, EffectDestinationsRewriteTheirOwnField)
{
    struct Case
    {
        const char* name;
        ModDest dest;
        float EffectsParams::*field;
    };
    // A full upward push ends at 1 from any start, so the defaults of EffectsParams will do. The
    // reverb space row relies on the default family being room, as plate and spring are not
    // modulated.
    const Case cases[] = {
        {"compressor reduction", ModDest::fxCompMix, &EffectsParams::compReduction},
        {"saturation harmonics", ModDest::fxSatCtrl2, &EffectsParams::satHarmonics},
        {"saturation amount", ModDest::fxSatMix, &EffectsParams::satAmount},
        {"crusher rate", ModDest::fxCrushCtrl2, &EffectsParams::crushRate},
        {"crusher mix", ModDest::fxCrushMix, &EffectsParams::crushMix},
        {"reverb space", ModDest::fxReverbCtrl1, &EffectsParams::reverbSpace},
        {"reverb mix", ModDest::fxReverbMix, &EffectsParams::reverbMix},
        {"delay mix", ModDest::fxDelayMix, &EffectsParams::delayMix},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModMatrix m = matrixWith({{ModSource::velocity, c.dest, 1.0f}});
        m.setSource(ModSource::velocity, 1.0f);
        EffectsParams effects;
        const EffectsParams before = effects;
        m.applyToEffects(effects);
        EXPECT_EQ(effects.*(c.field), 1.0f);
        for (const auto& other : cases)
        {
            if (other.field != c.field)
            {
                EXPECT_EQ(effects.*(other.field), before.*(other.field)) << other.name;
            }
        }
        EXPECT_EQ(effects.compAttack, before.compAttack);
        EXPECT_EQ(effects.delayTime, before.delayTime);
    }
}

TEST(ModMatrix, PerformanceDestinationsRewriteGateAndStrumOnly)
{
    ModMatrix m = matrixWith({{ModSource::velocity, ModDest::phraseGate, -0.5f},
                              {ModSource::velocity, ModDest::phraseStrum, 0.5f}});
    m.setSource(ModSource::velocity, 1.0f);
    PhrasePerformance performance;
    performance.gate = 0.8f;
    performance.gateUnmodulated = 0.8f;
    performance.strum = 0.2f;
    performance.strumUnmodulated = 0.2f;
    m.applyToPhrasePerformance(performance);
    // The gate goes down to 0.8 - 0.5 * 0.8 = 0.4 and the strum up to 0.2 + 0.5 * 0.8 = 0.6. The
    // unmodulated fields hold the values from before the push and must survive the tick.
    EXPECT_FLOAT_EQ(performance.gate, 0.4f);
    EXPECT_FLOAT_EQ(performance.strum, 0.6f);
    EXPECT_EQ(performance.gateUnmodulated, 0.8f);
    EXPECT_EQ(performance.strumUnmodulated, 0.2f);
}

TEST(ModMatrix, ReverbSpaceIsModulatedOnlyInsideTheRoomFamily)
{
    struct Case
    {
        const char* name;
        ReverbFamily family;
        float space;
        float amount;
        float lfo;
        float expectedSpace;
        float expectedDisplay;
    };
    // A room takes up 0.25 to 1 of the space value and is modulated within that share. 0.2 is
    // raised to 0.25, position 0, and a push of 0.1 gives 0.25 + 0.1 * 0.75 = 0.325. 0.625 is
    // position 0.5 and ends at 1 or 0.25, so the push cannot leave the family. With a silent
    // source the raw 0.2 stays, but the display shows the raised 0.25.
    const Case cases[] = {
        {"room lifted from below its share", ReverbFamily::room, 0.2f, 0.1f, 1.0f, 0.325f, 0.325f},
        {"room pushed to the top", ReverbFamily::room, 0.625f, 1.0f, 1.0f, 1.0f, 1.0f},
        {"room pushed down stays a room", ReverbFamily::room, 0.625f, -1.0f, 1.0f, 0.25f, 0.25f},
        {"room with a silent source", ReverbFamily::room, 0.2f, 1.0f, 0.0f, 0.2f, 0.25f},
        {"plate never moves", ReverbFamily::plate, 0.1f, 1.0f, 1.0f, 0.1f, -1.0f},
        {"spring never moves", ReverbFamily::spring, 0.03f, 1.0f, 1.0f, 0.03f, -1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModMatrix m = matrixWith({{ModSource::lfo, ModDest::fxReverbCtrl1, c.amount}});
        m.setSource(ModSource::lfo, c.lfo);
        float space = c.space;
        m.applyReverbSpace(space, c.family);
        EXPECT_FLOAT_EQ(space, c.expectedSpace);
        EXPECT_FLOAT_EQ(modulatedOf(m, ModDest::fxReverbCtrl1), c.expectedDisplay);
    }
}

TEST(ModMatrix, ReverbSpaceCellsGlideInEveryFamily)
{
    ModMatrix m;
    m.setBlockTiming(32, 48000.0);
    m.setCell(ModSource::lfo, ModDest::fxReverbCtrl1, 1.0f);
    float space = 0.1f;
    // A plate leaves the space alone, yet the cell glides on: from 0 towards 1, one tick covers
    // just the coefficient. A later change to room then finds the amount on its way instead of at
    // 0.
    m.applyReverbSpace(space, ReverbFamily::plate);
    EXPECT_FLOAT_EQ(smoothedOf(m, ModSource::lfo, ModDest::fxReverbCtrl1), m.smoothingCoefficient);
}

TEST(ModMatrix, PerNoteGateAndStrumUseTheNotesOwnVelocity)
{
    ModMatrix m = matrixWith({{ModSource::velocity, ModDest::phraseGate, 0.5f},
                              {ModSource::velocity, ModDest::phraseStrum, -0.5f}});
    m.setSource(ModSource::velocity, 0.0f); // the last strike's velocity plays no part

    // Velocity 0.8 times the amount 0.5 is a push of 0.4: upwards for the gate, 0.6 + 0.4 * 0.4 =
    // 0.76, downwards for the strum, 0.6 - 0.4 * 0.6 = 0.36. The matrix's own velocity is 0, so a
    // result built on it would stay at 0.6.
    EXPECT_FLOAT_EQ(m.resolveGateForVelocity(0.6f, 0.8f), 0.6f + 0.4f * 0.4f);
    EXPECT_FLOAT_EQ(m.resolveStrumAmountForVelocity(0.6f, 0.8f), 0.6f - 0.4f * 0.6f);
    EXPECT_EQ(m.resolveGateForVelocity(0.6f, 0.0f), 0.6f);
    EXPECT_EQ(modulatedOf(m, ModDest::phraseGate), -1.0f) << "resolving changes nothing";
    // A NaN velocity gives back the value as passed, and so does an empty matrix, to the very
    // float.
    EXPECT_EQ(m.resolveGateForVelocity(0.6f, std::nanf("")), 0.6f);

    ModMatrix empty;
    EXPECT_EQ(empty.resolveGateForVelocity(0.3333333f, 1.0f), 0.3333333f);
}

TEST(ModMatrix, AnyActiveLooksAtStoredAmountsOnly)
{
    ModMatrix m;
    m.setCell(ModSource::lfo, ModDest::fxDelayMix, -0.0f);
    EXPECT_FALSE(m.anyActive());
    m.setCell(ModSource::lfo, ModDest::fxDelayMix, 0.3f);
    EXPECT_TRUE(m.anyActive());
    // Snapping puts the smoothed amount at 0.3, so a glide is still pending when the cell is
    // cleared and anyActive already answers no. emptyWithShortcuts is stricter and waits for the
    // glide to arrive.
    m.snapSmoothing();
    m.setCell(ModSource::lfo, ModDest::fxDelayMix, 0.0f);
    EXPECT_FALSE(m.anyActive()) << "a gliding smoothed amount does not count";

    m.setCell(ModSource::aftertouch, ModDest::voice1Volume, 0.5f);
    m.clearAll();
    EXPECT_FALSE(m.anyActive());
}

TEST(ModMatrix, ClearAllKeepsSourcesModeAndTiming)
{
    ModMatrix m = matrixWith({{ModSource::velocity, ModDest::filterCutoff, 0.5f}});
    m.setSource(ModSource::joystick1y, -0.4f);
    m.simplified = true;
    float raw = 0.5f;
    m.applyDest(ModDest::filterCutoff, raw);
    const float coefficient = m.smoothingCoefficient;

    // Unlike a cell set to 0, clearAll drops the smoothed amounts at once, without a glide.
    m.clearAll();
    EXPECT_EQ(m.source(ModSource::joystick1y), -0.4f);
    EXPECT_TRUE(m.simplified);
    EXPECT_EQ(m.smoothingCoefficient, coefficient);
    EXPECT_EQ(smoothedOf(m, ModSource::velocity, ModDest::filterCutoff), 0.0f);
    for (int d = 0; d < kModDestCount; ++d)
        EXPECT_EQ(modulatedOf(m, static_cast<ModDest>(d)), -1.0f);
}

TEST(ModMatrix, CopiesCarryCellsSourcesAndDisplayedValues)
{
    ModMatrix m = matrixWith({{ModSource::aftertouch, ModDest::fxSatMix, 0.5f}});
    m.setSource(ModSource::aftertouch, 0.5f);
    float raw = 0.5f;
    m.applyDest(ModDest::fxSatMix, raw);

    // Taken after a tick, so the copy has a smoothed amount and a displayed value to carry besides
    // the stored cell and the source.
    const ModMatrix copy = m;
    EXPECT_EQ(copy.amount(ModSource::aftertouch, ModDest::fxSatMix), 0.5f);
    EXPECT_EQ(copy.source(ModSource::aftertouch), 0.5f);
    EXPECT_EQ(modulatedOf(copy, ModDest::fxSatMix), modulatedOf(m, ModDest::fxSatMix));
    EXPECT_EQ(smoothedOf(copy, ModSource::aftertouch, ModDest::fxSatMix), 0.5f);
}

TEST(ModMatrix, AControlTickAllocatesNothing)
{
    ModMatrix m;
    for (int s = 0; s < kModSourceCount; ++s)
    {
        for (int d = 0; d < kModDestCount; ++d)
            m.setCell(static_cast<ModSource>(s), static_cast<ModDest>(d), 0.1f * (s + 1));
    }
    VoiceParams voice;
    EffectsParams effects;
    PhrasePerformance performance;
    SimplifiedMacroValues macros;

    // The cells and the structs are set up before the counting starts, and the amounts of 0.1 to
    // 0.6 leave no destination without a cell. Counted are the coefficient, the four apply calls
    // and the resolve for a single note.
    test::AllocationScope scope;
    m.setBlockTiming(32, 48000.0);
    m.applyToMacros(macros);
    m.setSource(ModSource::velocity, 0.7f);
    m.setSource(ModSource::lfo, 0.2f);
    m.applyToVoice(voice);
    m.applyToPhrasePerformance(performance);
    m.applyToEffects(effects);
    EXPECT_GT(m.resolveGateForVelocity(0.5f, 0.9f), 0.5f);
    EXPECT_EQ(scope.count(), 0);
}

TEST(ModDest, EachParameterFindsItsDestination)
{
    for (int d = 0; d < kModDestCount; ++d)
    {
        SCOPED_TRACE(d);
        // The table leads from destination to parameter and the lookup leads back, so the two have
        // to agree. The width is asked for by itself further down, because two parameters lead to
        // spread.
        const ParamID param = kModDestParamIds[static_cast<std::size_t>(d)];
        EXPECT_EQ(modDestForParamId(param), static_cast<ModDest>(d));
    }
    EXPECT_EQ(modDestForParamId(ParamID::spreadWidth), ModDest::spread);
    EXPECT_EQ(modDestForParamId(ParamID::filterResonance), std::nullopt);
    EXPECT_EQ(modDestForParamId(ParamID::ampEnvAttack), std::nullopt);
    EXPECT_EQ(modDestForParamId(static_cast<ParamID>(97)), std::nullopt);
}

TEST(ModMatrix, ShortcutsGiveWhatTheFullWorkingGives)
{
    // Columns that are empty, hold a negative zero, glide out after a cell was cleared, glide in,
    // or sit at their amount, over raw values that hold for some ticks and then move; every tick
    // both matrices must give the same values and leave the same smoothed amounts and displayed
    // values.
    ModMatrix quick;
    ModMatrix full;
    // Without shortcuts this matrix does the whole calculation and serves as the reference for
    // quick.
    full.shortcuts = false;
    for (ModMatrix* m : {&quick, &full})
    {
        m->setBlockTiming(32, 48000.0);
        m->setCell(ModSource::lfo, ModDest::filterCutoff, 0.5f);
        m->setCell(ModSource::joystick1x, ModDest::spread, 0.4f);
        m->setCell(ModSource::velocity, ModDest::fxReverbCtrl1, 0.3f);
        m->setCell(ModSource::aftertouch, ModDest::fxDelayMix, 0.6f);
        m->snapSmoothing();
        // Written straight into the array, so the negative zero is stored as it is, whatever
        // setCell would do with it.
        m->amounts[static_cast<std::size_t>(ModSource::lfo2)][static_cast<std::size_t>(ModDest::fxSatMix)] =
            -0.0f;
        m->setSource(ModSource::lfo, 0.25f);
        m->setSource(ModSource::joystick1x, -0.5f);
        m->setSource(ModSource::velocity, 0.8f);
        m->setSource(ModSource::aftertouch, 0.7f);
    }
    for (int tick = 0; tick < 400; ++tick)
    {
        SCOPED_TRACE(tick);
        if (tick == 5)
            for (ModMatrix* m : {&quick, &full})
            {
                m->setCell(ModSource::aftertouch, ModDest::fxDelayMix, 0.0f); // glides out
                m->setCell(ModSource::lfo2, ModDest::macroGrit, -0.7f);       // glides in
            }
        // New structs for the tick, since the apply functions modulate in place and a value kept
        // from the tick before would be pushed again.
        std::array<VoiceParams, 2> voices;
        std::array<EffectsParams, 2> effects;
        std::array<PhrasePerformance, 2> performances;
        std::array<SimplifiedMacroValues, 2> macros;
        const std::array<ModMatrix*, 2> matrices = {&quick, &full};
        for (std::size_t k = 0; k < 2; ++k)
        {
            // Raw values that hold for a few ticks and then move, and a source that moves on.
            voices[k].filterCutoff = tick % 7 < 4 ? 800.0f : 2500.0f;
            effects[k].delayMix = tick % 5 < 3 ? 0.25f : 0.75f;
            // The cutoff repeats after 7 ticks, the delay mix after 5 and the lfo after 11, so
            // their combinations come round in 7 * 5 * 11 = 385 ticks, within the 400. At tick %
            // 11 == 0 the lfo is silent, which brings in that case for the cutoff.
            matrices[k]->setSource(ModSource::lfo, static_cast<float>(tick % 11) / 10.0f);
            // Grit must be on and the family must be room, or those two cells would not act and
            // comparing them would say nothing.
            macros[k].gritEnable = true;
            effects[k].reverbFamily = ReverbFamily::room;
            matrices[k]->applyToVoice(voices[k]);
            matrices[k]->applyToEffects(effects[k]);
            matrices[k]->applyToPhrasePerformance(performances[k]);
            matrices[k]->applyToMacros(macros[k]);
        }
        // An assertion ends the test at the first tick that differs, as a difference in the
        // smoothed amounts would carry on into later ticks.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(voices[0].filterCutoff),
                  std::bit_cast<std::uint32_t>(voices[1].filterCutoff));
        ASSERT_EQ(voices[0].spreadWidth, voices[1].spreadWidth);
        ASSERT_EQ(effects[0].delayMix, effects[1].delayMix);
        ASSERT_EQ(effects[0].reverbSpace, effects[1].reverbSpace);
        ASSERT_EQ(effects[0].satAmount, effects[1].satAmount);
        ASSERT_EQ(macros[0].grit, macros[1].grit);
        ASSERT_EQ(quick.smoothed, full.smoothed);
        for (int d = 0; d < kModDestCount; ++d)
            ASSERT_EQ(modulatedOf(quick, static_cast<ModDest>(d)), modulatedOf(full, static_cast<ModDest>(d)))
                << d;
    }
    // The cleared cell glided all the way out.
    EXPECT_EQ(smoothedOf(quick, ModSource::aftertouch, ModDest::fxDelayMix), 0.0f);
    EXPECT_EQ(modulatedOf(quick, ModDest::fxDelayMix), -1.0f);
}

TEST(ModMatrix, AnEmptyMatrixTakesItsShortcutOnlyWhileNoCellIsSetOrGliding)
{
    // With no cell at all (a negative zero counts as none) every destination is left as it is and
    // shown unmodulated, the emptiness asked once per tick as the control tick asks it. A cell set in the middle must act from that tick on, even written straight
    // into the amounts; once cleared it glides out, and the matrix counts as empty only when the
    // glide has arrived. Every tick both matrices give the same values, smoothed amounts and
    // displayed values, in simplified mode too.
    for (const bool simplified : {false, true})
    {
        SCOPED_TRACE(simplified ? "simplified" : "full mode");
        ModMatrix quick;
        ModMatrix full;
        full.shortcuts = false;
        for (ModMatrix* m : {&quick, &full})
        {
            m->simplified = simplified;
            m->setBlockTiming(32, 48000.0);
            m->amounts[static_cast<std::size_t>(ModSource::lfo)][static_cast<std::size_t>(ModDest::fxSatMix)] =
                -0.0f;
            m->setSource(ModSource::lfo, 0.6f);
            m->setSource(ModSource::aftertouch, 0.9f);
            m->setSource(ModSource::lfo2, 0.7f);
        }
        int modulatedTicks = 0;
        int emptyTicks = 0;
        for (int tick = 0; tick < 300; ++tick)
        {
            SCOPED_TRACE(tick);
            // Tick 20 sets cells through setCell and straight into the amounts; tick 60 clears them.
            if (tick == 20)
                for (ModMatrix* m : {&quick, &full})
                {
                    m->setCell(ModSource::lfo, ModDest::filterCutoff, 0.5f);
                    m->setCell(ModSource::lfo, ModDest::macroFilter, 0.5f);
                    // These two cells go in without setCell, so the emptiness has to be read from
                    // the grid itself and cannot rest on something setCell noted down.
                    m->amounts[static_cast<std::size_t>(ModSource::aftertouch)]
                              [static_cast<std::size_t>(ModDest::phraseGate)] = 0.4f;
                    m->amounts[static_cast<std::size_t>(ModSource::aftertouch)]
                              [static_cast<std::size_t>(ModDest::fxDelayMix)] = -0.3f;
                }
            if (tick == 60)
                for (ModMatrix* m : {&quick, &full})
                    m->clearAll();
            // clearAll emptied the matrix one tick earlier, so the snap puts this cell at 0.7 and
            // gives the glide from tick 62 its full distance. In full mode that takes about 67
            // ticks to come within 0.0001, long over by tick 250.
            if (tick == 61)
                for (ModMatrix* m : {&quick, &full})
                {
                    m->setCell(ModSource::lfo, ModDest::voice2Volume, 0.7f);
                    m->snapSmoothing();
                }
            if (tick == 62)
                for (ModMatrix* m : {&quick, &full})
                    m->setCell(ModSource::lfo, ModDest::voice2Volume, 0.0f); // glides out from here
            // Once that glide has come to rest, the last cell of all alone.
            if (tick == 250)
            {
                // In simplified mode this voice cell does not glide, so its smoothed amount is not
                // brought down to 0 there.
                if (!simplified)
                {
                    ASSERT_EQ(smoothedOf(quick, ModSource::lfo, ModDest::voice2Volume), 0.0f);
                }
                for (ModMatrix* m : {&quick, &full})
                    m->setCell(ModSource::lfo2, ModDest::voice2Thicken, 0.2f);
            }
            std::array<VoiceParams, 2> voices;
            std::array<EffectsParams, 2> effects;
            std::array<PhrasePerformance, 2> performances;
            std::array<SimplifiedMacroValues, 2> macros;
            const std::array<ModMatrix*, 2> matrices = {&quick, &full};
            for (std::size_t k = 0; k < 2; ++k)
            {
                voices[k].filterCutoff = 1200.0f;
                voices[k].voice2Volume = 0.5f;
                voices[k].voice2Thicken = 0.5f;
                effects[k].delayMix = 0.5f;
                effects[k].reverbFamily = ReverbFamily::room;
                performances[k].gate = 0.5f;
                macros[k].filter = 0.5f;
                // As the control tick does: asked once, handed to every apply function.
                const bool empty = matrices[k]->emptyWithShortcuts();
                // The answer holds for the four calls below, so the cells must not change before
                // the last of them. Only quick is counted, since it is the one that takes the
                // shortcut.
                if (k == 0 && empty)
                    ++emptyTicks;
                matrices[k]->applyToMacros(macros[k], empty);
                matrices[k]->applyToVoice(voices[k], empty);
                matrices[k]->applyToPhrasePerformance(performances[k], empty);
                matrices[k]->applyToEffects(effects[k], empty);
            }
            ASSERT_EQ(std::bit_cast<std::uint32_t>(voices[0].filterCutoff),
                      std::bit_cast<std::uint32_t>(voices[1].filterCutoff));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(voices[0].voice2Volume),
                      std::bit_cast<std::uint32_t>(voices[1].voice2Volume));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(voices[0].voice2Thicken),
                      std::bit_cast<std::uint32_t>(voices[1].voice2Thicken));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(effects[0].delayMix),
                      std::bit_cast<std::uint32_t>(effects[1].delayMix));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(performances[0].gate),
                      std::bit_cast<std::uint32_t>(performances[1].gate));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(macros[0].filter), std::bit_cast<std::uint32_t>(macros[1].filter));
            ASSERT_EQ(quick.smoothed, full.smoothed);
            for (int d = 0; d < kModDestCount; ++d)
                ASSERT_EQ(modulatedOf(quick, static_cast<ModDest>(d)), modulatedOf(full, static_cast<ModDest>(d)))
                    << d;
            // These fields start at 0.5, so a difference means that a cell acted. The macro is
            // included because it is the one of the three that simplified mode lets through.
            if (voices[0].voice2Volume != 0.5f || performances[0].gate != 0.5f || macros[0].filter != 0.5f)
                ++modulatedTicks;
            if (tick >= 250 && !simplified)
            {
                // The cell set at tick 250 must act in that same tick: the first step of its glide
                // is enough to move the value off 0.5.
                ASSERT_NE(voices[0].voice2Thicken, 0.5f);
            }
        }
        // The cells acted and the glide out ran over many ticks. (Simplified mode keeps the voice
        // destinations to the macros, so there the voice's cells neither glide nor act.)
        EXPECT_GT(modulatedTicks, 30);
        // Ticks 0 to 19 and tick 60, right after clearAll, already make 21 empty ticks, just above
        // the bound. For the bound of 30 before it, ticks 20 to 59 give 40 ticks with a cell at
        // work in both modes.
        EXPECT_GT(emptyTicks, 20);
        EXPECT_FALSE(full.emptyWithShortcuts());
        EXPECT_EQ(modulatedOf(quick, ModDest::voice2Volume), -1.0f);
    }
}
