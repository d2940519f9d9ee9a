/*
 * Translates the simplified synth's resolved macro targets into parameter maps for the advanced
 * synth, and builds the map of macro defaults. Each target value goes through addParamValue, which
 * turns an id into the registry's serialized name, so an id without a registry row drops out
 * silently. The three maps depend on their order: the first carries the unscaled filter envelope
 * amount, and the third replaces it with one rescaled for the cutoff that the second sets. Nothing
 * is kept between calls.
 */
#include "presets/SynthModeConversion.h"

#include "documents/KnobMigrations.h"

namespace zavrin
{

namespace
{

// Maps hold floats alone, so a switch travels as exactly 1 or 0.
float flag(bool on) noexcept
{
    return on ? 1.0f : 0.0f;
}

} // namespace

void addParamValue(ParamMap& params, ParamID id, float value)
{
    const ParamSchema* schema = paramSchemaFor(id);
    if (schema == nullptr)
        return;
    params[schema->serializedName] = value;
}

std::array<ParamMap, 3> advancedParamsFromSimplifiedTargets(const SimplifiedMacroTargets& t)
{
    std::array<ParamMap, 3> maps;
    ParamMap& sound = maps[0];
    // Shapes, percussion sound and octaves are whole numbers in the targets and are cast, because
    // the map has no integer type.
    addParamValue(sound, ParamID::voice1Shape, static_cast<float>(t.voice1Shape));
    addParamValue(sound, ParamID::voice2Shape, static_cast<float>(t.voice2Shape));
    addParamValue(sound, ParamID::percSound, static_cast<float>(t.percSound));
    addParamValue(sound, ParamID::voice1Volume, t.voice1Volume);
    addParamValue(sound, ParamID::voice2Volume, t.voice2Volume);
    addParamValue(sound, ParamID::percVolume, t.percVolume);
    addParamValue(sound, ParamID::percDecay, t.percDecay);
    addParamValue(sound, ParamID::voice1Octave, static_cast<float>(t.voice1Octave));
    addParamValue(sound, ParamID::voice2Octave, static_cast<float>(t.voice2Octave));
    addParamValue(sound, ParamID::voice1Filter, flag(t.voice1Filter));
    addParamValue(sound, ParamID::voice2Filter, flag(t.voice2Filter));
    addParamValue(sound, ParamID::voice1Drift, flag(t.voice1Drift));
    addParamValue(sound, ParamID::voice2Drift, flag(t.voice2Drift));
    addParamValue(sound, ParamID::percIgnoreAmpEnv, flag(t.percIgnoreAmpEnv));
    addParamValue(sound, ParamID::filterEnvAttack, t.filterEnvAttack);
    addParamValue(sound, ParamID::filterEnvDecay, t.filterEnvDecay);
    addParamValue(sound, ParamID::filterEnvSustain, t.filterEnvSustain);
    addParamValue(sound, ParamID::filterEnvRelease, t.filterEnvRelease);
    // Still the simplified amount; applying maps[2] after this map overwrites it under the same
    // name.
    addParamValue(sound, ParamID::filterEnvAmount, t.filterEnvAmount);
    addParamValue(sound, ParamID::ampEnvAttack, t.ampEnvAttack);
    addParamValue(sound, ParamID::ampEnvDecay, t.ampEnvDecay);
    addParamValue(sound, ParamID::ampEnvSustain, t.ampEnvSustain);
    addParamValue(sound, ParamID::ampEnvRelease, t.ampEnvRelease);
    // The advanced effects have generic slots, so the pairing carries the meaning: for the
    // compressor Ctrl1 is attack, Ctrl2 is release and Mix is the reduction. Swapping two lines
    // here would compile and change the sound.
    addParamValue(sound, ParamID::fxCompCtrl1, t.compAttack);
    addParamValue(sound, ParamID::fxCompCtrl2, t.compRelease);
    addParamValue(sound, ParamID::fxCompMix, t.compReduction);
    addParamValue(sound, ParamID::fxSatCtrl1, t.satTight);
    addParamValue(sound, ParamID::fxSatCtrl2, t.satHarmonics);
    addParamValue(sound, ParamID::fxSatMix, t.satAmount);
    addParamValue(sound, ParamID::fxCrushCtrl1, t.crushBits);
    addParamValue(sound, ParamID::fxCrushCtrl2, t.crushRate);
    addParamValue(sound, ParamID::fxCrushMix, t.crushMix);
    addParamValue(sound, ParamID::fxDelayCtrl1, t.delayTime);
    addParamValue(sound, ParamID::fxDelayCtrl2, t.delayRepeats);
    addParamValue(sound, ParamID::fxDelayMix, t.delayMix);
    addParamValue(sound, ParamID::fxReverbCtrl1, t.reverbSpace);
    addParamValue(sound, ParamID::fxReverbCtrl2, t.reverbCharacter);
    addParamValue(sound, ParamID::fxReverbMix, t.reverbMix);

    // The cutoff found here is used twice, as the filter's own setting and as the reference for
    // rescaling the envelope amount, so both must come from this one result.
    const AdvancedFilterApproximation filter = approximateFilterForAdvanced(t);
    ParamMap& filterMap = maps[1];
    addParamValue(filterMap, ParamID::filterMode, static_cast<float>(filter.filterMode));
    addParamValue(filterMap, ParamID::filterCutoff, filter.cutoffHz);
    addParamValue(filterMap, ParamID::filterResonance, filter.resonance);
    addParamValue(filterMap, ParamID::filterStructure, 0.0f);
    addParamValue(filterMap, ParamID::filterDrive, 0.0f);

    // The envelope's depth was measured against the simplified filter's fixed width; the advanced
    // filter at the approximated cutoff needs it rescaled.
    addParamValue(maps[2], ParamID::filterEnvAmount,
                  rescaleFixedWidthFilterEnvAmount(t.filterEnvAmount, filter.cutoffHz));
    return maps;
}

ParamMap simplifiedMacroDefaults()
{
    ParamMap params;
    const ParamSchema* rows = paramRegistry();
    // Walking the registry means that a new macro parameter joins the defaults as soon as
    // isSimplifiedMacroParam accepts its id.
    for (int i = 0; i < paramRegistrySize(); ++i)
        if (isSimplifiedMacroParam(rows[i].id))
            params[rows[i].serializedName] = rows[i].defaultValue;
    return params;
}

} // namespace zavrin
