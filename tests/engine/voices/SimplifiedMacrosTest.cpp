/*
 * Checks how a handful of knob values turn into synth settings. Most tests fill a
 * SimplifiedMacroValues, resolve it against a made-up catalogue into a SimplifiedMacroTargets, and
 * compare the fields with numbers worked out by hand. Later tests copy such targets into
 * VoiceParams and EffectsParams, or reduce them to a single advanced filter, so they rely on the
 * resolving step covered first. The remaining ones look at the parameter predicates and modulation
 * rows without resolving any knobs. Out-of-range, NaN and infinite knobs appear among the inputs
 * because resolving must still give usable settings for them.
 */
#include "engine/voices/SimplifiedMacros.h"

#include "engine/voices/PercussionLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zavrin;

namespace
{

// The catalogue as the engine fills it, with recognisable voice choices.
SimplifiedMacroCatalog catalog()
{
    // The ids 100 + p and 200 + p carry the position inside them, so a resolved shape of 104 shows
    // at once that position 4 of the first list was picked.
    SimplifiedMacroCatalog c;
    for (int p = 0; p < kSimplifiedVoicePositions; ++p)
    {
        c.voice1Choices[static_cast<std::size_t>(p)] = 100 + p;
        c.voice2Choices[static_cast<std::size_t>(p)] = 200 + p;
    }
    const auto& sounds = simplifiedPercussionSounds();
    // The count says how many of the percussion slots are filled, and the percussion knob spreads
    // its travel over that many sounds plus an off position.
    c.percussionCount = static_cast<int>(sounds.size());
    for (std::size_t i = 0; i < sounds.size(); ++i)
    {
        c.percussionSounds[i] = sounds[i];
        c.percussionVolumes[i] = simplifiedPercussionVolume(sounds[i]);
        // A trim of 1 keeps the expected percussion volumes below equal to the plain per-sound
        // volumes.
        c.percussionTrims[i] = 1.0f;
    }
    return c;
}

SimplifiedMacroTargets resolve(const SimplifiedMacroValues& values, double step = 0.125)
{
    SimplifiedMacroTargets targets;
    resolveSimplifiedMacros(values, catalog(), step, targets);
    return targets;
}

} // namespace

// The knob rounds to the nearest of nine positions, 0 to 8: 0.5 * 8 = 4 gives the ids 104 and 204.
// Both voices take their choice from the same position, together with its volumes, drift and
// octave.
TEST(SimplifiedMacros, VoiceKnobPicksOneOfNinePairings)
{
    SimplifiedMacroValues values;
    values.voice = 0.5f;
    const SimplifiedMacroTargets t = resolve(values);
    EXPECT_EQ(t.voice1Shape, 104);
    EXPECT_EQ(t.voice2Shape, 204);
    EXPECT_EQ(t.voice1Volume, 0.6f);
    EXPECT_EQ(t.voice2Volume, 0.35f);
    EXPECT_FALSE(t.voice1Drift);
    EXPECT_TRUE(t.voice2Drift);
    EXPECT_EQ(t.voice1Octave, 0);
    EXPECT_TRUE(t.voice1Filter && t.voice2Filter);
    EXPECT_STREQ(simplifiedVoiceName(0.5f), "GITTYUP");

    struct Case
    {
        float knob;
        int position;
        const char* name;
    };
    // The rounding edge lies at 0.0625: 0.06 * 8 = 0.48 stays at position 0, while 0.07 * 8 = 0.56
    // moves to 1. Knobs outside 0 to 1 stop at the nearer end, and NaN falls to position 0 instead
    // of becoming an index.
    const Case cases[] = {
        {0.0f, 0, "BASSAW"},
        {0.06f, 0, "BASSAW"},
        {0.07f, 1, "GITTINE"},
        {1.0f, 8, "EP HACK"},
        {-3.0f, 0, "BASSAW"},
        {4.0f, 8, "EP HACK"},
        {std::numeric_limits<float>::quiet_NaN(), 0, "BASSAW"},
    };
    // The name lookup takes the raw knob, not the position, so it has to round and clamp just as
    // resolving does, or the label would disagree with the sound.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.knob);
        values.voice = c.knob;
        EXPECT_EQ(resolve(values).voice1Shape, 100 + c.position);
        EXPECT_STREQ(simplifiedVoiceName(c.knob), c.name);
    }
    // Neighbouring positions can differ in octave: position 0 plays the first voice an octave
    // down, and 1/8, which lands exactly on position 1, plays it an octave up.
    values.voice = 0.0f;
    EXPECT_EQ(resolve(values).voice1Octave, -1);
    values.voice = 1.0f / 8.0f;
    EXPECT_EQ(resolve(values).voice1Octave, 1);
}

TEST(SimplifiedMacros, PercussionKnobWalksTheSimplifiedList)
{
    EXPECT_EQ(simplifiedPercussionSounds(),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // Fifteen sounds and the off position at the bottom of the knob make 16 detents, spaced 1/15
    // apart.
    EXPECT_EQ(simplifiedPercussionDetentCount(), 16);

    struct Case
    {
        float knob;
        int sound;
        float volume;
        const char* name;
    };
    // The detent is the knob times 15, rounded: 0.5 gives 7.5, which goes up to sound 8. Detent 0
    // means no sound, reported as -1 with volume 0, and a knob below 0 ends there too. The three
    // noises have lower volumes than the other sounds listed.
    const Case cases[] = {
        {0.0f, -1, 0.0f, "OFF"},
        {1.0f / 15.0f, 1, 0.1268f, "WHITE NOISE"},
        {2.0f / 15.0f, 2, 0.08871f, "PINK NOISE"},
        {3.0f / 15.0f, 3, 0.1268f, "BROWN NOISE"},
        {4.0f / 15.0f, 4, 0.35f, "CLICK"},
        {0.5f, 8, 0.35f, "BASS 2"},
        {1.0f, 15, 0.35f, "WOOD CLICK"},
        {2.0f, 15, 0.35f, "WOOD CLICK"},
        {-1.0f, -1, 0.0f, "OFF"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.knob);
        SimplifiedMacroValues values;
        values.percussion = c.knob;
        const SimplifiedMacroTargets t = resolve(values);
        EXPECT_EQ(t.percSound, c.sound);
        EXPECT_EQ(t.percVolume, c.volume);
        EXPECT_EQ(t.percDecay, 1.0f);
        EXPECT_TRUE(t.percIgnoreAmpEnv);
        EXPECT_STREQ(simplifiedPercussionName(c.knob), c.name);
    }

    // Each sound's macro value selects it again; sounds outside the list give 0.
    for (const int sound : simplifiedPercussionSounds())
    {
        SCOPED_TRACE(sound);
        SimplifiedMacroValues values;
        values.percussion = simplifiedPercussionMacroForSound(sound);
        EXPECT_GT(values.percussion, 0.0f);
        EXPECT_EQ(resolve(values).percSound, sound);
    }
    // Sound 0 shows that the two lookups have different domains: it is outside the list, so it has
    // no knob position of its own, yet it still has a volume of 0.35. Ids 16 and -1 have volume 0.
    EXPECT_EQ(simplifiedPercussionMacroForSound(0), 0.0f);
    EXPECT_EQ(simplifiedPercussionMacroForSound(99), 0.0f);
    EXPECT_EQ(simplifiedPercussionVolume(0), 0.35f);
    EXPECT_EQ(simplifiedPercussionVolume(16), 0.0f);
    EXPECT_EQ(simplifiedPercussionVolume(-1), 0.0f);

    // An empty catalogue, or a count beyond its slots, never reads past them.
    SimplifiedMacroCatalog empty;
    SimplifiedMacroValues values;
    values.percussion = 1.0f;
    SimplifiedMacroTargets t;
    resolveSimplifiedMacros(values, empty, 0.125, t);
    EXPECT_EQ(t.percSound, -1);
    empty.percussionCount = 1000;
    // A full turn picks the last sound of the catalogue. With the count of 1000 held to 32 slots
    // that is index 31, so finding the 9 placed there shows where the reading stops.
    empty.percussionSounds[31] = 9;
    resolveSimplifiedMacros(values, empty, 0.125, t);
    EXPECT_EQ(t.percSound, 9);
}

TEST(SimplifiedMacros, FilterKnobSweepsTheToneFilter)
{
    struct Case
    {
        float knob;
        double lowpassHz;
        double lowpassQ;
        double highpassHz;
        double highpassQ;
    };
    // Between anchors the frequencies move by equal ratios and the Q values by equal amounts. Knob
    // 0.5 is halfway from 0.35 to 0.65: the low-pass is sqrt(670 * 2440), about 1279 Hz, and the
    // high-pass sqrt(10 * 83), about 28.8 Hz, while the Q values are the plain averages 1.21 and
    // 0.85. Knobs beyond either end keep the end values.
    const Case cases[] = {
        {-1.0f, 150.0, 0.7, 10.0, 0.7},   {0.01f, 150.0, 0.7, 10.0, 0.7},  {0.35f, 670.0, 1.02, 10.0, 0.7},
        {0.5f, 1279.0, 1.21, 28.8, 0.85}, {0.65f, 2440.0, 1.4, 83.0, 1.0}, {1.0f, 9000.0, 1.4, 700.0, 1.4},
        {3.0f, 9000.0, 1.4, 700.0, 1.4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.knob);
        SimplifiedMacroValues values;
        values.filter = c.knob;
        const SimplifiedMacroTargets t = resolve(values);
        // The expected frequencies are rounded, so their tolerance is relative, 0.2 percent; an
        // absolute one would be too loose at 10 Hz or too tight at 9000 Hz.
        EXPECT_NEAR(t.lowpassHz, c.lowpassHz, c.lowpassHz * 0.002);
        EXPECT_NEAR(t.lowpassQ, c.lowpassQ, 1e-5);
        EXPECT_NEAR(t.highpassHz, c.highpassHz, c.highpassHz * 0.002);
        EXPECT_NEAR(t.highpassQ, c.highpassQ, 1e-5);
        EXPECT_TRUE(t.filterEnabled);
    }
    // The curve is continuous and rising across the anchors.
    SimplifiedMacroValues values;
    // Starts from the lowest frequency of the sweep, so the first comparison holds for knob 0 as
    // well.
    float previous = 150.0f;
    for (int i = 0; i <= 1000; ++i)
    {
        values.filter = i / 1000.0f;
        const float hz = resolve(values).lowpassHz;
        ASSERT_GE(hz, previous) << i;
        // One step of 0.001 raises the cutoff by less than half a percent on the expected curve.
        // The bound of 1 percent plus 1 Hz leaves room for that and for float rounding, but a jump
        // where two segments meet would break it.
        ASSERT_LT(hz, previous * 1.01f + 1.0f) << i;
        previous = hz;
    }
    values.filterEnable = false;
    EXPECT_FALSE(resolve(values).filterEnabled);
}

TEST(SimplifiedMacros, ShapeKnobsSetTheEnvelopesInSteps)
{
    SimplifiedMacroValues values;
    values.filterShape = 0.7f;
    const double step = 0.125;
    SimplifiedMacroTargets t = resolve(values, step);
    // Attack, decay and release are multiples of the step length, so they follow the tempo.
    // Sustain is a level and must not be scaled.
    EXPECT_NEAR(t.filterEnvAttack, 0.095 * step, 1e-6);
    EXPECT_NEAR(t.filterEnvDecay, 0.825 * step, 1e-6);
    EXPECT_NEAR(t.filterEnvSustain, 0.285, 1e-6);
    EXPECT_NEAR(t.filterEnvRelease, 0.35 * step, 1e-6);
    EXPECT_EQ(t.filterEnvAmount, 1.0f);

    struct Case
    {
        const char* name;
        float ampShape;
        double step;
        double attack;
        double decay;
        double sustain;
        double release;
    };
    // At full knob the attack lasts 2 steps and decay and release 4 each: 0.25, 0.5 and 0.5 s at a
    // step of 0.125. With 8 s steps those would be 16 and 32 s, so the times stop at 4 s; with a
    // step of a microsecond they stop at 1 ms. Sustain stays the same in both limits. A knob of
    // 0.625 lies between two named shapes and gets blended values.
    const Case cases[] = {
        {"strings at 120 bpm sixteenths", 1.0f, 0.125, 0.25, 0.5, 0.8, 0.5},
        {"strings at 30 bpm whole notes stop at 4 s", 1.0f, 8.0, 4.0, 4.0, 0.8, 4.0},
        {"pluck", 0.0f, 0.125, 0.001, 0.025, 0.0, 0.04375},
        {"organ", 0.5f, 0.125, 0.01, 0.0625, 0.7, 0.125},
        {"between organ and brass", 0.625f, 0.125, 0.0175, 0.125, 0.65, 0.1875},
        {"very short steps stop at 1 ms", 0.0f, 1e-6, 0.001, 0.001, 0.0, 0.001},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Just the amp shape changes from case to case; the filter shape set above stays in place
        // and does not affect these fields.
        values.ampShape = c.ampShape;
        t = resolve(values, c.step);
        EXPECT_NEAR(t.ampEnvAttack, c.attack, 1e-6);
        EXPECT_NEAR(t.ampEnvDecay, c.decay, 1e-6);
        EXPECT_NEAR(t.ampEnvSustain, c.sustain, 1e-6);
        EXPECT_NEAR(t.ampEnvRelease, c.release, 1e-6);
    }

    struct Name
    {
        float position;
        const char* filterShape;
        const char* ampShape;
    };
    // One position gives different names on the two knobs because their zones have different
    // edges. The first filter zone includes 0.1 itself, and 0.1001 is already the next one, while
    // the amp name has not changed yet. Positions past the ends and NaN get an end name.
    const Name names[] = {
        {0.0f, "POKE", "PLUCK"},    {0.1f, "POKE", "PLUCK"},
        {0.1001f, "SNAP", "PLUCK"}, {0.95f, "SWELL", "STRINGS"},
        {-5.0f, "POKE", "PLUCK"},   {2.5f, "SWELL", "STRINGS"},
        {0.375f, "PULSE", "PIANO"}, {std::numeric_limits<float>::quiet_NaN(), "POKE", "PLUCK"},
    };
    for (const Name& n : names)
    {
        SCOPED_TRACE(n.position);
        EXPECT_STREQ(simplifiedFilterShapeName(n.position), n.filterShape);
        EXPECT_STREQ(simplifiedAmpShapeName(n.position), n.ampShape);
    }
    EXPECT_STREQ(simplifiedAmpShapeName(0.9f), "STRINGS");
}

TEST(SimplifiedMacros, GritCrushAndSpaceDriveTheEffects)
{
    struct Case
    {
        const char* name;
        float grit;
        bool gritOn;
        std::array<float, 6> expected; // comp attack, release, reduction, sat tight, harmonics, amount
    };
    // Bypassing gives the same values as grit 0, whatever the knob says. Attack, release,
    // reduction and amount follow straight lines: at 0.325 the release is 1 - 0.6 * 0.325 = 0.805.
    // The tightness and harmonics do not: a line between their ends would give about 0.729 and
    // 0.623, where 0.667 and 0.7375 are expected.
    const Case grits[] = {
        {"no grit", 0.0f, true, {0.7315f, 1.0f, 0.0f, 1.0f, 0.85f, 0.0f}},
        {"full grit", 1.0f, true, {0.26169997f, 0.4f, 0.6f, 1.0f / 6.0f, 0.15f, 1.0f}},
        {"grit bypassed", 1.0f, false, {0.7315f, 1.0f, 0.0f, 1.0f, 0.85f, 0.0f}},
        {"a quarter",
         0.325f,
         true,
         {0.7315f - 0.46980003f * 0.325f, 0.805f, 0.195f, 400.0f / 600.0f, 0.7375f, 0.325f}},
    };
    for (const Case& c : grits)
    {
        SCOPED_TRACE(c.name);
        SimplifiedMacroValues values;
        values.grit = c.grit;
        values.gritEnable = c.gritOn;
        const SimplifiedMacroTargets t = resolve(values);
        // The order here has to match the order of the expected array, since the two are compared
        // by index.
        const float got[] = {t.compAttack, t.compRelease,  t.compReduction,
                             t.satTight,   t.satHarmonics, t.satAmount};
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-5) << i;
    }

    SimplifiedMacroValues values;
    values.crush = 0.5f;
    SimplifiedMacroTargets t = resolve(values);
    EXPECT_NEAR(t.crushBits, 0.45f, 1e-6);
    EXPECT_NEAR(t.crushRate, 0.35f, 1e-6);
    EXPECT_EQ(t.crushMix, 0.5f);
    // Bypassing crush is checked through its mix, which drops to 0 with the knob still at 0.5.
    values.crushEnable = false;
    EXPECT_EQ(resolve(values).crushMix, 0.0f);

    struct Space
    {
        const char* name;
        float space;
        bool on;
        std::array<float, 6> expected; // delay time, repeats, delay mix, reverb space, character, reverb mix
    };
    // Both mixes are 0 at knob 0 but start from an offset just above it: the delay mix is 0.05 +
    // 0.05 * knob and the reverb mix 0.3 + 0.2 * knob, hence 0.07 and 0.38 at 0.4. The knob itself
    // is not clamped, so at 4 the reverb mix reaches 1.1, while fields such as delay time and
    // reverb space stop at their own limits. The delay time is not a straight line either: that
    // would give 0.41 at 0.4, not 0.375.
    const Space spaces[] = {
        {"space 0", 0.0f, true, {0.25f, 0.25f, 0.0f, 0.325f, 0.6f, 0.0f}},
        {"space 1", 1.0f, true, {0.65f, 0.5f, 0.1f, 1.0f, 0.3f, 0.5f}},
        {"just above 0 jumps the reverb in",
         0.001f,
         true,
         {0.25f, 0.25025f, 0.05005f, 0.325675f, 0.5997f, 0.3002f}},
        {"space bypassed", 1.0f, false, {0.25f, 0.25f, 0.0f, 0.325f, 0.6f, 0.0f}},
        {"space 0.4", 0.4f, true, {0.375f, 0.35f, 0.07f, 0.595f, 0.48f, 0.38f}},
        {"far past the end", 4.0f, true, {1.0f, 0.5f + 0.425f / 0.99f, 0.25f, 1.0f, -0.6f, 1.1f}},
        {"negative", -1.0f, true, {0.1f, 0.0f, 0.0f, 0.25f, 0.9f, 0.0f}},
    };
    for (const Space& c : spaces)
    {
        SCOPED_TRACE(c.name);
        SimplifiedMacroValues v;
        v.space = c.space;
        v.spaceEnable = c.on;
        t = resolve(v);
        const float got[] = {t.delayTime,   t.delayRepeats,    t.delayMix,
                             t.reverbSpace, t.reverbCharacter, t.reverbMix};
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-5) << i;
    }
    SimplifiedMacroValues v;
    // Infinity does not count as a very large knob: it gives a delay time of 0.5, not the 1.0
    // reached far past the end.
    v.space = std::numeric_limits<float>::infinity();
    t = resolve(v);
    EXPECT_EQ(t.delayTime, 0.5f);
}

TEST(SimplifiedMacros, ApplyWritesOnlyWhatTheMacrosDrive)
{
    SimplifiedMacroValues values;
    values.voice = 0.25f;
    values.percussion = 0.5f;
    values.filter = 0.3f;
    values.filterEnable = false;
    values.filterShape = 0.45f;
    values.ampShape = 0.8f;
    values.grit = 0.4f;
    values.crush = 0.2f;
    values.space = 0.7f;
    const SimplifiedMacroTargets t = resolve(values);

    // These fields are set to unusual values before applying, so an accidental write to one of
    // them shows up afterwards.
    VoiceParams voice;
    voice.oscDetune = 7.0f;
    voice.spreadMode = 3.0f;
    voice.spreadWidth = 0.4f;
    voice.filterCutoff = 1234.0f;
    voice.percVintage = true;
    voice.percEnabled = false;
    applySimplifiedTargets(t, voice);
    EXPECT_EQ(voice.voice1Shape, t.voice1Shape);
    EXPECT_EQ(voice.voice2Volume, t.voice2Volume);
    // Drift is a switch in the targets but a number in the voice, so it is written as 1 or 0.
    EXPECT_EQ(voice.voice1Vintage, t.voice1Drift ? 1.0f : 0.0f);
    EXPECT_EQ(voice.voice2Vintage, t.voice2Drift ? 1.0f : 0.0f);
    EXPECT_EQ(voice.voice2Octave, t.voice2Octave);
    EXPECT_EQ(voice.filterEnvDecay, t.filterEnvDecay);
    EXPECT_EQ(voice.filterEnvAmount, 1.0f);
    // Two separate flags: the voice is told that the macro filter is in charge even though its
    // enable switch is off here.
    EXPECT_TRUE(voice.macroFilterActive);
    EXPECT_FALSE(voice.macroFilterEnabled);
    EXPECT_EQ(voice.macroLowpassHz, t.lowpassHz);
    EXPECT_EQ(voice.macroHighpassQ, t.highpassQ);
    EXPECT_EQ(voice.ampEnvRelease, t.ampEnvRelease);
    EXPECT_EQ(voice.percSound, 8);
    EXPECT_EQ(voice.percVolume, 0.35f);
    EXPECT_EQ(voice.percDecay, 1.0f);
    // The user keeps detune, panning and the advanced cutoff; the engine keeps the percussion switches.
    EXPECT_EQ(voice.oscDetune, 7.0f);
    EXPECT_EQ(voice.spreadMode, 3.0f);
    EXPECT_EQ(voice.spreadWidth, 0.4f);
    EXPECT_EQ(voice.filterCutoff, 1234.0f);
    EXPECT_TRUE(voice.percVintage);
    EXPECT_FALSE(voice.percEnabled);

    EffectsParams effects;
    effects.reverbFamily = ReverbFamily::spring;
    // The delay stays switched off although a space knob of 0.7 resolves to a delay mix above 0;
    // applying sets levels, not switches.
    effects.delayOn = false;
    effects.restoreRevision = 9;
    applySimplifiedTargets(t, effects);
    // Both arrays list the same 15 fields in the same order, so the index printed on failure names
    // the field. Adding a driven effect field means extending both.
    const float expected[] = {t.compAttack,   t.compRelease,     t.compReduction, t.satTight,
                              t.satHarmonics, t.satAmount,       t.crushBits,     t.crushRate,
                              t.crushMix,     t.delayTime,       t.delayRepeats,  t.delayMix,
                              t.reverbSpace,  t.reverbCharacter, t.reverbMix};
    const float got[] = {effects.compAttack,  effects.compRelease,     effects.compReduction,
                         effects.satTight,    effects.satHarmonics,    effects.satAmount,
                         effects.crushBits,   effects.crushRate,       effects.crushMix,
                         effects.delayTime,   effects.delayRepeats,    effects.delayMix,
                         effects.reverbSpace, effects.reverbCharacter, effects.reverbMix};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
    EXPECT_EQ(effects.reverbFamily, ReverbFamily::spring);
    EXPECT_FALSE(effects.delayOn);
    EXPECT_EQ(effects.restoreRevision, 9u);
}

TEST(SimplifiedMacros, ParameterPredicatesSplitMacrosFromWhatTheyDrive)
{
    std::vector<int> driven;
    std::vector<int> macros;
    for (int i = 0; i < kParamCount; ++i)
    {
        if (isSimplifiedDrivenParam(static_cast<ParamID>(i)))
            driven.push_back(i);
        if (isSimplifiedMacroParam(static_cast<ParamID>(i)))
            macros.push_back(i);
        // A parameter in both groups would be a control and a result at once, so the groups must
        // not overlap.
        EXPECT_FALSE(isSimplifiedDrivenParam(static_cast<ParamID>(i)) &&
                     isSimplifiedMacroParam(static_cast<ParamID>(i)));
    }
    // The exact count catches a parameter that enters or leaves the driven group unnoticed by the
    // few checks by name below.
    EXPECT_EQ(driven.size(), 43u);
    EXPECT_TRUE(isSimplifiedDrivenParam(ParamID::voice1Shape));
    EXPECT_TRUE(isSimplifiedDrivenParam(ParamID::percIgnoreAmpEnv));
    EXPECT_TRUE(isSimplifiedDrivenParam(ParamID::filterDrive));
    EXPECT_TRUE(isSimplifiedDrivenParam(ParamID::fxReverbMix));
    EXPECT_FALSE(isSimplifiedDrivenParam(ParamID::oscDetune));
    EXPECT_FALSE(isSimplifiedDrivenParam(ParamID::spreadMode));
    EXPECT_FALSE(isSimplifiedDrivenParam(ParamID::percVintage));
    // These are the numeric values of the ParamID entries, so inserting a parameter ahead of them
    // makes this fail. The run has a gap at 74.
    EXPECT_EQ(macros, (std::vector<int>{65, 66, 67, 68, 69, 70, 71, 72, 73, 75, 76, 77}));
    EXPECT_FALSE(isSimplifiedMacroParam(ParamID::phraseQuantize));
}

TEST(SimplifiedMacros, ModulationRowsReduceToTheStrongestSource)
{
    using Row = std::array<float, kModSourceCount>;
    struct Case
    {
        const char* name;
        Row row;
        int source;
        float amount;
    };
    // The strongest source is the one with the largest absolute amount, and its sign is kept. A
    // later source must be strictly larger to win: 0.5 at index 1 beats -0.5 at index 2. A row of
    // zeros gives source 0 with amount 0.
    const Case cases[] = {
        {"zeros", {0, 0, 0, 0, 0, 0}, 0, 0.0f},
        {"a tie keeps the earlier source", {0, 0.5f, -0.5f, 0, 0, 0}, 1, 0.5f},
        {"velocity counts when set", {-0.3f, 0, 0, 0, 0, 0.2f}, 0, -0.3f},
        {"the largest magnitude wins, signed", {0.1f, 0.2f, 0, -0.9f, 0.4f, 0}, 3, -0.9f},
        {"the last source", {0, 0, 0, 0, 0, 0.01f}, 5, 0.01f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto [source, amount] = resolveSimplifiedModSlot(c.row);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(amount, c.amount);
    }

    const Row row = {0.1f, 0.2f, 0, -0.9f, 0.4f, 0};
    // For these destinations the row keeps the strongest amount in its own column and clears the
    // weaker ones.
    for (const ModDest dest : {ModDest::macroFilter, ModDest::macroAmpShape, ModDest::macroGrit,
                               ModDest::macroCrush, ModDest::macroSpace})
    {
        SCOPED_TRACE(static_cast<int>(dest));
        EXPECT_EQ(canonicalSimplifiedModRow(dest, row), (Row{0, 0, 0, -0.9f, 0, 0}));
    }
    // Here the whole row is cleared. Being a macro is not enough to keep modulation: the filter
    // shape macro is in this group too.
    for (const ModDest dest : {ModDest::macroFilterShape, ModDest::filterCutoff, ModDest::voice2Thicken})
    {
        SCOPED_TRACE(static_cast<int>(dest));
        EXPECT_EQ(canonicalSimplifiedModRow(dest, row), (Row{}));
    }
}

TEST(SimplifiedMacros, AdvancedFilterKeepsWhicheverFilterReachesFurther)
{
    struct Case
    {
        const char* name;
        float knob;
        bool enabled;
        int mode;
        float cutoff;
        float resonance;
    };
    // The resonance comes from the Q of the filter that is kept, as 1 - 1 / (2 * Q): 0.7 gives
    // about 0.286 and 1.4 about 0.643. At full knob the high-pass has climbed to 700 Hz while the
    // low-pass has opened to 9000 Hz, so mode 2 is chosen.
    const Case cases[] = {
        {"filter off opens the low-pass", 0.5f, false, 0, 20000.0f, 0.0f},
        {"a dark setting keeps the low-pass", 0.01f, true, 0, 150.00002f, 1.0f - 1.0f / 1.4f},
        {"a thin setting keeps the high-pass", 1.0f, true, 2, 699.99994f, 1.0f - 1.0f / 2.8f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SimplifiedMacroValues values;
        values.filter = c.knob;
        values.filterEnable = c.enabled;
        const AdvancedFilterApproximation a = approximateFilterForAdvanced(resolve(values));
        EXPECT_EQ(a.filterMode, c.mode);
        EXPECT_NEAR(a.cutoffHz, c.cutoff, 0.01f);
        EXPECT_NEAR(a.resonance, c.resonance, 1e-6f);
    }

    // Limits: the cutoff stays audible and the resonance short of self-oscillation.
    SimplifiedMacroTargets t;
    // The low-pass is kept and both limits act: 5 Hz is raised to 20 Hz, and a Q of 100 would give
    // 0.995, which is held to 0.95.
    t.filterEnabled = true;
    t.lowpassHz = 5.0f;
    t.lowpassQ = 100.0f;
    t.highpassHz = 20.0f;
    AdvancedFilterApproximation a = approximateFilterForAdvanced(t);
    EXPECT_EQ(a.filterMode, 0);
    EXPECT_EQ(a.cutoffHz, 20.0f);
    EXPECT_EQ(a.resonance, 0.95f);
    // The same targets now favour the high-pass, lowered from 40000 to 20000 Hz. Its Q of 0.2
    // would give 1 - 1 / 0.4 = -1.5, which becomes 0. The low-pass Q of 100 is still set, so a
    // resonance of 0 also shows that the kept filter's own Q is used.
    t.lowpassHz = 20000.0f;
    t.highpassHz = 40000.0f;
    t.highpassQ = 0.2f;
    a = approximateFilterForAdvanced(t);
    EXPECT_EQ(a.filterMode, 2);
    EXPECT_EQ(a.cutoffHz, 20000.0f);
    EXPECT_EQ(a.resonance, 0.0f);
}
