/*
 * Keeps one constant row per parameter and answers questions about parameters from that table:
 * rows by id, ids by either of two names, and the layout from which the host's parameter tree is
 * built. The conversions between raw values and the host's 0..1 range take their limits from the
 * row and their curve from a power worked out from the same skew centre that the layout hands out,
 * so both describe one curve. The table is fixed at compile time, while the powers and the layout
 * list are built on first use and then only read. Callers may therefore ask in any order, with no
 * setup call.
 */
#include "engine/core/ParamRegistry.h"

#include "engine/core/SourceMenuTexts.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zavrin
{

namespace
{

// Row i must describe the parameter whose ParamID is i, because lookups by id index straight into
// this array; append a new row together with the next enumerator and a higher kParamCount. Too
// many rows fail to compile, but too few leave zeroed rows at the end whose null names would break
// the name searches. The three numbers are default, minimum and maximum, as in 0.8, 0, 1 for
// masterVolume, and a swapped pair still compiles. Int, Choice and Bool rows are all unsmoothed,
// since a glide would pass through the values in between.
constexpr std::array<ParamSchema, kParamCount> kRegistry{{
    {ParamID::globalTempo, "globalTempo", "global_tempo", "Tempo", ParamKind::Float, 120.0f, 30.0f, 300.0f,
     true, ParamScope::Performance},
    {ParamID::masterVolume, "masterVolume", "master_volume", "Master Volume", ParamKind::Float, 0.8f, 0.0f,
     1.0f, true, ParamScope::GlobalSettings},
    {ParamID::quantize, "quantize", "quantize", "Chord Quantize", ParamKind::Choice, 2.0f, 0.0f, 7.0f, false,
     ParamScope::Performance},
    {ParamID::voice1Shape, "voice1Shape", "voice1_shape", "Voice 1 Shape", ParamKind::Choice, 0.0f, 0.0f,
     27.0f, false, ParamScope::SynthPreset},
    {ParamID::voice1Volume, "voice1Volume", "voice1_volume", "Voice 1 Volume", ParamKind::Float, 0.8f, 0.0f,
     1.0f, true, ParamScope::SynthPreset},
    {ParamID::voice1Drift, "voice1Drift", "voice1_drift", "Voice 1 Vintage", ParamKind::Bool, 0.0f, 0.0f,
     1.0f, false, ParamScope::SynthPreset},
    {ParamID::voice1Filter, "voice1Filter", "voice1_filter", "Voice 1 Filter", ParamKind::Bool, 1.0f, 0.0f,
     1.0f, false, ParamScope::SynthPreset},
    {ParamID::voice1Octave, "voice1Octave", "voice1_octave", "Voice 1 Octave", ParamKind::Int, 0.0f, -1.0f,
     1.0f, false, ParamScope::SynthPreset},
    {ParamID::voice2Shape, "voice2Shape", "voice2_shape", "Voice 2 Shape", ParamKind::Choice, 3.0f, 0.0f,
     25.0f, false, ParamScope::SynthPreset},
    {ParamID::voice2Volume, "voice2Volume", "voice2_volume", "Voice 2 Volume", ParamKind::Float, 0.0f, 0.0f,
     1.0f, true, ParamScope::SynthPreset},
    {ParamID::voice2Drift, "voice2Drift", "voice2_drift", "Voice 2 Vintage", ParamKind::Bool, 0.0f, 0.0f,
     1.0f, false, ParamScope::SynthPreset},
    {ParamID::voice2Filter, "voice2Filter", "voice2_filter", "Voice 2 Filter", ParamKind::Bool, 1.0f, 0.0f,
     1.0f, false, ParamScope::SynthPreset},
    {ParamID::voice2Octave, "voice2Octave", "voice2_octave", "Voice 2 Octave", ParamKind::Int, 0.0f, -1.0f,
     1.0f, false, ParamScope::SynthPreset},
    {ParamID::oscDetune, "oscDetune", "osc_detune", "Osc Detune", ParamKind::Float, 6.0f, 0.0f, 50.0f, true,
     ParamScope::SynthPreset},
    {ParamID::percSound, "percSound", "perc_sound", "Percussion Sound", ParamKind::Choice, 0.0f, 0.0f, 15.0f,
     false, ParamScope::SynthPreset},
    {ParamID::percVolume, "percVolume", "perc_volume", "Percussion Volume", ParamKind::Float, 0.7f, 0.0f,
     1.0f, true, ParamScope::SynthPreset},
    {ParamID::percDecay, "percDecay", "perc_decay", "Percussion Decay", ParamKind::Float, 1.0f, 0.0f, 1.0f,
     true, ParamScope::SynthPreset},
    {ParamID::percIgnoreAmpEnv, "percIgnoreAmpEnv", "perc_ignore_amp_env", "Ignore Amp Env", ParamKind::Bool,
     1.0f, 0.0f, 1.0f, false, ParamScope::SynthPreset},
    {ParamID::spreadMode, "spreadMode", "spread_mode", "Panning", ParamKind::Choice, 0.0f, 0.0f, 5.0f, false,
     ParamScope::SynthPreset},
    {ParamID::filterMode, "filterMode", "filter_mode", "Filter Type", ParamKind::Choice, 0.0f, 0.0f, 9.0f,
     false, ParamScope::SynthPreset},
    {ParamID::filterCutoff, "filterCutoff", "filter_cutoff", "Filter Cutoff", ParamKind::Float, 9000.0f,
     20.0f, 20000.0f, true, ParamScope::SynthPreset},
    {ParamID::filterResonance, "filterResonance", "filter_resonance", "Filter Resonance", ParamKind::Float,
     0.1f, 0.0f, 1.0f, true, ParamScope::SynthPreset},
    {ParamID::filterEnvAttack, "filterEnvAttack", "filter_env_attack", "Filter Env Attack", ParamKind::Float,
     0.005f, 0.001f, 4.0f, true, ParamScope::SynthPreset},
    {ParamID::filterEnvDecay, "filterEnvDecay", "filter_env_decay", "Filter Env Decay", ParamKind::Float,
     0.2f, 0.001f, 4.0f, true, ParamScope::SynthPreset},
    {ParamID::filterEnvSustain, "filterEnvSustain", "filter_env_sustain", "Filter Env Sustain",
     ParamKind::Float, 0.0f, 0.0f, 1.0f, true, ParamScope::SynthPreset},
    {ParamID::filterEnvRelease, "filterEnvRelease", "filter_env_release", "Filter Env Release",
     ParamKind::Float, 0.2f, 0.001f, 4.0f, true, ParamScope::SynthPreset},
    {ParamID::filterEnvAmount, "filterEnvAmount", "filter_env_amount", "Filter Env Amount", ParamKind::Float,
     0.0f, -1.0f, 1.0f, true, ParamScope::SynthPreset},
    {ParamID::ampEnvAttack, "ampEnvAttack", "amp_env_attack", "Amp Env Attack", ParamKind::Float, 0.003f,
     0.001f, 4.0f, true, ParamScope::SynthPreset},
    {ParamID::ampEnvDecay, "ampEnvDecay", "amp_env_decay", "Amp Env Decay", ParamKind::Float, 0.3f, 0.001f,
     4.0f, true, ParamScope::SynthPreset},
    {ParamID::ampEnvSustain, "ampEnvSustain", "amp_env_sustain", "Amp Env Sustain", ParamKind::Float, 0.7f,
     0.0f, 1.0f, true, ParamScope::SynthPreset},
    {ParamID::ampEnvRelease, "ampEnvRelease", "amp_env_release", "Amp Env Release", ParamKind::Float, 0.3f,
     0.001f, 4.0f, true, ParamScope::SynthPreset},
    {ParamID::chordTriggerMode, "chordTriggerMode", "chord_trigger_mode", "Chord Trigger Mode",
     ParamKind::Bool, 0.0f, 0.0f, 1.0f, false, ParamScope::GlobalSettings},
    {ParamID::voiceLeading, "voiceLeading", "voice_leading", "Voice Leading", ParamKind::Bool, 0.0f, 0.0f,
     1.0f, false, ParamScope::GlobalSettings},
    {ParamID::chordOctave, "chordOctave", "chord_octave", "Octave", ParamKind::Int, 0.0f, -3.0f, 3.0f, false,
     ParamScope::Performance},
    {ParamID::velocitySensitivity, "velocitySensitivity", "velocity_sensitivity", "Velocity Sensitivity",
     ParamKind::Choice, 1.0f, 0.0f, 2.0f, false, ParamScope::GlobalSettings},
    {ParamID::phraseSwing, "phraseSwing", "phrase_swing", "Swing/Lurch", ParamKind::Float, 0.0f, -1.0f, 1.0f,
     false, ParamScope::Performance},
    {ParamID::phraseGlide, "phraseGlide", "phrase_glide", "Glide", ParamKind::Float, 0.0f, 0.0f, 1.0f, false,
     ParamScope::Performance},
    {ParamID::phraseDynamics, "phraseDynamics", "phrase_dynamics", "Dynamics", ParamKind::Float, 1.0f, 0.0f,
     1.0f, false, ParamScope::Performance},
    {ParamID::phraseGate, "phraseGate", "phrase_gate", "Gate", ParamKind::Float, 1.0f, 0.0f, 1.0f, false,
     ParamScope::Performance},
    {ParamID::phraseImprov, "phraseImprov", "phrase_improv", "Improv", ParamKind::Float, 0.0f, 0.0f, 1.0f,
     false, ParamScope::Performance},
    {ParamID::phraseStrum, "phraseStrum", "phrase_strum", "Strum", ParamKind::Float, 0.0f, 0.0f, 1.0f, false,
     ParamScope::Performance},
    {ParamID::phraseLurchMode, "phraseLurchMode", "phrase_lurch_mode", "Per-Beat Lurch", ParamKind::Bool,
     0.0f, 0.0f, 1.0f, false, ParamScope::Performance},
    {ParamID::phraseLurch1, "phraseLurch1", "phrase_lurch_1", "Lurch Beat 1", ParamKind::Float, 0.0f, -1.0f,
     1.0f, false, ParamScope::Performance},
    {ParamID::phraseLurch2, "phraseLurch2", "phrase_lurch_2", "Lurch Beat 2", ParamKind::Float, 0.0f, -1.0f,
     1.0f, false, ParamScope::Performance},
    {ParamID::phraseLurch3, "phraseLurch3", "phrase_lurch_3", "Lurch Beat 3", ParamKind::Float, 0.0f, -1.0f,
     1.0f, false, ParamScope::Performance},
    {ParamID::phraseLurch4, "phraseLurch4", "phrase_lurch_4", "Lurch Beat 4", ParamKind::Float, 0.0f, -1.0f,
     1.0f, false, ParamScope::Performance},
    {ParamID::fxCompCtrl1, "fxCompCtrl1", "fx_comp_ctrl1", "Comp Attack", ParamKind::Float, 0.5f, 0.0f, 1.0f,
     true, ParamScope::SynthPreset},
    {ParamID::fxCompCtrl2, "fxCompCtrl2", "fx_comp_ctrl2", "Comp Release", ParamKind::Float, 0.6f, 0.0f, 1.0f,
     true, ParamScope::SynthPreset},
    {ParamID::fxCompMix, "fxCompMix", "fx_comp_mix", "Comp Reduction", ParamKind::Float, 0.0f, 0.0f, 1.0f,
     true, ParamScope::SynthPreset},
    {ParamID::fxSatCtrl1, "fxSatCtrl1", "fx_sat_ctrl1", "Sat Tight", ParamKind::Float, 0.5f, 0.0f, 1.0f, true,
     ParamScope::SynthPreset},
    {ParamID::fxSatCtrl2, "fxSatCtrl2", "fx_sat_ctrl2", "Sat Harmonics", ParamKind::Float, 0.5f, 0.0f, 1.0f,
     true, ParamScope::SynthPreset},
    {ParamID::fxSatMix, "fxSatMix", "fx_sat_mix", "Sat Amount", ParamKind::Float, 0.0f, 0.0f, 1.0f, true,
     ParamScope::SynthPreset},
    {ParamID::fxCrushCtrl1, "fxCrushCtrl1", "fx_crush_ctrl1", "Bit Crusher Bits", ParamKind::Float, 0.5f,
     0.0f, 1.0f, true, ParamScope::SynthPreset},
    {ParamID::fxCrushCtrl2, "fxCrushCtrl2", "fx_crush_ctrl2", "Bit Crusher Rate", ParamKind::Float, 0.5f,
     0.0f, 1.0f, true, ParamScope::SynthPreset},
    {ParamID::fxCrushMix, "fxCrushMix", "fx_crush_mix", "Bit Crusher Mix", ParamKind::Float, 0.0f, 0.0f, 1.0f,
     true, ParamScope::SynthPreset},
    {ParamID::fxDelayCtrl1, "fxDelayCtrl1", "fx_delay_ctrl1", "Delay Time", ParamKind::Float, 0.5f, 0.0f,
     1.0f, false, ParamScope::SynthPreset},
    {ParamID::fxDelayCtrl2, "fxDelayCtrl2", "fx_delay_ctrl2", "Delay Repeats", ParamKind::Float, 0.5f, 0.0f,
     1.0f, true, ParamScope::SynthPreset},
    {ParamID::fxDelayMix, "fxDelayMix", "fx_delay_mix", "Delay Mix", ParamKind::Float, 0.0f, 0.0f, 1.0f, true,
     ParamScope::SynthPreset},
    {ParamID::fxReverbCtrl1, "fxReverbCtrl1", "fx_reverb_ctrl1", "Reverb Space", ParamKind::Float, 0.5f, 0.0f,
     1.0f, true, ParamScope::SynthPreset},
    {ParamID::fxReverbCtrl2, "fxReverbCtrl2", "fx_reverb_ctrl2", "Reverb Character", ParamKind::Float, 0.5f,
     0.0f, 1.0f, true, ParamScope::SynthPreset},
    {ParamID::fxReverbMix, "fxReverbMix", "fx_reverb_mix", "Reverb Mix", ParamKind::Float, 0.0f, 0.0f, 1.0f,
     true, ParamScope::SynthPreset},
    {ParamID::lfoRate, "lfoRate", "lfo_rate", "LFO 1 Rate", ParamKind::Choice, 5.0f, 0.0f, 10.0f, false,
     ParamScope::Performance},
    {ParamID::lfoDotted, "lfoDotted", "lfo_dotted", "LFO 1 Dotted", ParamKind::Bool, 0.0f, 0.0f, 1.0f, false,
     ParamScope::Performance},
    {ParamID::lfoShape, "lfoShape", "lfo_shape", "LFO 1 Shape", ParamKind::Choice, 0.0f, 0.0f, 31.0f, false,
     ParamScope::Performance},
    {ParamID::lfoRestartOnChordPress, "lfoRestartOnChordPress", "lfo_restart_on_chord_press",
     "LFO 1 Restart On Chord Press", ParamKind::Bool, 0.0f, 0.0f, 1.0f, false, ParamScope::GlobalSettings},
    {ParamID::macroVoice, "macroVoice", "macro_voice", "Voice", ParamKind::Float, 0.0f, 0.0f, 1.0f, false,
     ParamScope::SynthPreset},
    {ParamID::macroPercussion, "macroPercussion", "macro_percussion", "Percussion", ParamKind::Float, 0.0f,
     0.0f, 1.0f, false, ParamScope::SynthPreset},
    {ParamID::macroFilter, "macroFilter", "macro_filter", "Filter", ParamKind::Float, 0.5f, 0.0f, 1.0f, true,
     ParamScope::SynthPreset},
    {ParamID::macroFilterShape, "macroFilterShape", "macro_filter_shape", "Filter Shape", ParamKind::Float,
     0.0f, 0.0f, 1.0f, true, ParamScope::SynthPreset},
    {ParamID::macroAmpShape, "macroAmpShape", "macro_amp_shape", "Amp Shape", ParamKind::Float, 0.5f, 0.0f,
     1.0f, true, ParamScope::SynthPreset},
    {ParamID::macroGrit, "macroGrit", "macro_grit", "Grit", ParamKind::Float, 0.0f, 0.0f, 1.0f, true,
     ParamScope::SynthPreset},
    {ParamID::macroCrush, "macroCrush", "macro_crush", "Bit Crusher", ParamKind::Float, 0.0f, 0.0f, 1.0f,
     true, ParamScope::SynthPreset},
    {ParamID::macroSpace, "macroSpace", "macro_space", "Space", ParamKind::Float, 0.0f, 0.0f, 1.0f, true,
     ParamScope::SynthPreset},
    {ParamID::macroFilterEnable, "macroFilterEnable", "macro_filter_enable", "Filter Enable", ParamKind::Bool,
     1.0f, 0.0f, 1.0f, false, ParamScope::SynthPreset},
    {ParamID::phraseQuantize, "phraseQuantize", "phrase_quantize", "Phrase Quantize", ParamKind::Choice, 2.0f,
     0.0f, 7.0f, false, ParamScope::Performance},
    {ParamID::macroGritEnable, "macroGritEnable", "macro_grit_enable", "Grit Enable", ParamKind::Bool, 1.0f,
     0.0f, 1.0f, false, ParamScope::SynthPreset},
    {ParamID::macroCrushEnable, "macroCrushEnable", "macro_crush_enable", "Bit Crusher Enable",
     ParamKind::Bool, 1.0f, 0.0f, 1.0f, false, ParamScope::SynthPreset},
    {ParamID::macroSpaceEnable, "macroSpaceEnable", "macro_space_enable", "Space Enable", ParamKind::Bool,
     1.0f, 0.0f, 1.0f, false, ParamScope::SynthPreset},
    {ParamID::voice1Enable, "voice1Enable", "voice1_enable", "Voice 1 On", ParamKind::Bool, 1.0f, 0.0f, 1.0f,
     false, ParamScope::SynthPreset},
    {ParamID::voice2Enable, "voice2Enable", "voice2_enable", "Voice 2 On", ParamKind::Bool, 1.0f, 0.0f, 1.0f,
     false, ParamScope::SynthPreset},
    {ParamID::percEnable, "percEnable", "perc_enable", "Percussion On", ParamKind::Bool, 1.0f, 0.0f, 1.0f,
     false, ParamScope::SynthPreset},
    {ParamID::fxCompEnable, "fxCompEnable", "fx_comp_enable", "Compression On", ParamKind::Bool, 1.0f, 0.0f,
     1.0f, false, ParamScope::SynthPreset},
    {ParamID::fxSatEnable, "fxSatEnable", "fx_sat_enable", "Saturation On", ParamKind::Bool, 1.0f, 0.0f, 1.0f,
     false, ParamScope::SynthPreset},
    {ParamID::fxCrushEnable, "fxCrushEnable", "fx_crush_enable", "Bit Crusher On", ParamKind::Bool, 1.0f,
     0.0f, 1.0f, false, ParamScope::SynthPreset},
    {ParamID::fxDelayEnable, "fxDelayEnable", "fx_delay_enable", "Delay On", ParamKind::Bool, 1.0f, 0.0f,
     1.0f, false, ParamScope::SynthPreset},
    {ParamID::fxReverbEnable, "fxReverbEnable", "fx_reverb_enable", "Reverb On", ParamKind::Bool, 1.0f, 0.0f,
     1.0f, false, ParamScope::SynthPreset},
    {ParamID::lfo2Rate, "lfo2Rate", "lfo2_rate", "LFO 2 Rate", ParamKind::Choice, 5.0f, 0.0f, 10.0f, false,
     ParamScope::Performance},
    {ParamID::lfo2Dotted, "lfo2Dotted", "lfo2_dotted", "LFO 2 Dotted", ParamKind::Bool, 0.0f, 0.0f, 1.0f,
     false, ParamScope::Performance},
    {ParamID::lfo2Shape, "lfo2Shape", "lfo2_shape", "LFO 2 Shape", ParamKind::Choice, 0.0f, 0.0f, 31.0f,
     false, ParamScope::Performance},
    {ParamID::lfo2RestartOnChordPress, "lfo2RestartOnChordPress", "lfo2_restart_on_chord_press",
     "LFO 2 Restart On Chord Press", ParamKind::Bool, 0.0f, 0.0f, 1.0f, false, ParamScope::GlobalSettings},
    {ParamID::filterStructure, "filterStructure", "filter_structure", "Filter Structure", ParamKind::Choice,
     0.0f, 0.0f, 1.0f, false, ParamScope::SynthPreset},
    {ParamID::filterDrive, "filterDrive", "filter_drive", "Filter Drive", ParamKind::Bool, 0.0f, 0.0f, 1.0f,
     false, ParamScope::SynthPreset},
    {ParamID::percVintage, "percVintage", "perc_vintage", "Percussion Vintage", ParamKind::Bool, 0.0f, 0.0f,
     1.0f, false, ParamScope::SynthPreset},
    {ParamID::spreadWidth, "spreadWidth", "spread_width", "Panning Width", ParamKind::Float, 1.0f, 0.0f, 1.0f,
     true, ParamScope::SynthPreset},
    {ParamID::voice1Thicken, "voice1Thicken", "voice1_thicken", "Voice 1 Thicken", ParamKind::Float, 0.0f,
     0.0f, 1.0f, true, ParamScope::SynthPreset},
    {ParamID::voice2Thicken, "voice2Thicken", "voice2_thicken", "Voice 2 Thicken", ParamKind::Float, 0.0f,
     0.0f, 1.0f, true, ParamScope::SynthPreset},
    {ParamID::fxSympathize, "fxSympathize", "fx_sympathize", "Sympathize", ParamKind::Bool, 0.0f, 0.0f, 1.0f,
     false, ParamScope::SynthPreset},
}};

// In these lists a label's position is the raw value it stands for, so the number of labels must
// be the row's maximum plus one. Here eight labels serve the range 0..7, and the default 2 selects
// "1/16". Reordering labels changes what an already stored number means.
constexpr const char* kQuantizeChoices = "Free,1/32,1/16,1/12,1/8,1/4,1/2,1 bar";
constexpr const char* kSpreadModeChoices = "Spread (L2R),Sides,Pair,Ping-Pong,Random,Spread (Alt)";
constexpr const char* kFilterModeChoices = "LP,BP,HP,Notch,Formant,Comb,Pipe,Metal,Phase,Dual";
// Three labels for 0..2; the row's default of 1 lands on "Average".
constexpr const char* kVelocitySensitivityChoices = "Light Touch,Average,Heavy Touch";
// Eleven labels for 0..10, shared by both LFO rate rows. Their default of 5 is "1/4".
constexpr const char* kLfoRateChoices = "1/32,1/16,1/12,1/8,1/6,1/4,1/2,1 bar,2 bar,3 bar,4 bar";
// The adjacent literals join into one string, so each line but the last has to end with its comma.
// Without it two labels would merge and every later one would move down by one. The 32 labels
// match the range 0..31 of both LFO shape rows.
constexpr const char* kLfoShapeChoices =
    "Sine,Triangle,Square,Saw Up,Saw Down,Random,Exponential Triangle,Exponential Saw Down,"
    "Exponential Saw Up,4-Step Triangle,6-Step Triangle,8-Step Triangle,4-Step Saw Down,"
    "6-Step Saw Down,8-Step Saw Down,4-Step Saw Up,6-Step Saw Up,8-Step Saw Up,2-Pulse Gate,"
    "3-Pulse Gate,4-Pulse Gate,2-Pulse Pluck,3-Pulse Pluck,4-Pulse Pluck,2-Pulse Swell,3-Pulse Swell,"
    "4-Pulse Swell,2-Pulse Bump,3-Pulse Bump,4-Pulse Bump,Bounce,Tresillo";
// Two labels for a Choice row with range 0..1, which stays a Choice and not a Bool so that both
// states have a name.
constexpr const char* kFilterStructureChoices = "A,B";

// The raw value that the host range puts at its middle; 0 for a linear range.
constexpr float skewCentreFor(ParamID id) noexcept
{
    // Both the layout descriptors and skewExponentFor() read this switch, which keeps the host's
    // range and the conversions here in step. A centre must lie strictly between the row's minimum
    // and maximum; otherwise the conversions treat the parameter as linear although the descriptor
    // still carries the centre.
    switch (id)
    {
    // These rows run from 0.001 to 4, so a centre of 0.5 gives the lower half of the host range to
    // times up to 0.5. The power is about 0.333. The sustain levels and the filter envelope amount
    // are absent here and stay linear.
    case ParamID::filterEnvAttack:
    case ParamID::filterEnvDecay:
    case ParamID::filterEnvRelease:
    case ParamID::ampEnvAttack:
    case ParamID::ampEnvDecay:
    case ParamID::ampEnvRelease:
        return 0.5f;
    // On a 0..1 range a centre of 0.25 gives a power of 0.5, so the normalized value is the square
    // root of the raw one: the default 0.8 of voice1Volume sits at about 0.894. masterVolume is
    // not in this group and stays linear.
    case ParamID::voice1Volume:
    case ParamID::voice2Volume:
    case ParamID::percVolume:
        return 0.25f;
    // With the range 20..20000 the centre lies at 980 / 19980, about 0.049 of the way up, which
    // gives a power of about 0.230. Half of the host range thus covers 20..1000.
    case ParamID::filterCutoff:
        return 1000.0f;
    default:
        return 0.0f;
    }
}

// Pairs each Choice row with its label list. A new Choice row needs a case here as well, since the
// default branch would give it an empty list without any compile error.
const char* choicesFor(ParamID id) noexcept
{
    switch (id)
    {
    // Chord and phrase quantize share one list, so the same raw number means the same grid in
    // both.
    case ParamID::quantize:
    case ParamID::phraseQuantize:
        return kQuantizeChoices;
    case ParamID::spreadMode:
        return kSpreadModeChoices;
    case ParamID::filterMode:
        return kFilterModeChoices;
    case ParamID::velocitySensitivity:
        return kVelocitySensitivityChoices;
    case ParamID::lfoRate:
    case ParamID::lfo2Rate:
        return kLfoRateChoices;
    case ParamID::lfoShape:
    case ParamID::lfo2Shape:
        return kLfoShapeChoices;
    case ParamID::filterStructure:
        return kFilterStructureChoices;
    // The two voices have lists of their own because their ranges differ, 0..27 against 0..25, and
    // percSound runs 0..15. The lists therefore have to hold 28, 26 and 16 labels; a change in
    // their length needs a matching maximum in the row.
    case ParamID::voice1Shape:
        return kVoice1SourceChoices;
    case ParamID::voice2Shape:
        return kVoice2SourceChoices;
    case ParamID::percSound:
        return kPercussionSoundChoices;
    // An empty string instead of null, so a descriptor's choices can be read as text for every
    // kind of parameter.
    default:
        return "";
    }
}

// The power that puts a parameter's skew centre at 0.5, or 1 for a linear parameter. Only a
// centre strictly inside the range skews.
float skewExponentFor(const ParamSchema& row) noexcept
{
    // A centre of 0 means linear, and for a range that starts at 0 or above it fails the test
    // below. For a range such as -1..1 it passes, but lies exactly halfway, so the formula gives 1
    // all the same. A range that crosses zero unevenly would be skewed by this, so it would need
    // separate handling.
    const float centre = skewCentreFor(row.id);
    if (!(row.minValue < centre && centre < row.maxValue))
        return 1.0f;
    // Solves p^k = 0.5 for k, where p is the centre's linear position and -0.6931472 is ln 0.5. As
    // p lies strictly between 0 and 1, its logarithm is negative and k comes out positive. For p =
    // 0.25 this is -0.693 / -1.386 = 0.5. A centre on the maximum would divide by zero, which the
    // test above rules out.
    return -0.6931472f / std::log((centre - row.minValue) / (row.maxValue - row.minValue));
}

// Computed once; reading it allocates nothing.
const std::array<float, kParamCount>& skewExponents() noexcept
{
    // Initialisation of a local static is thread-safe, so concurrent first callers see one
    // finished array. The first call pays for the logarithms; later calls only check that the
    // array exists.
    static const std::array<float, kParamCount> exponents = []
    {
        std::array<float, kParamCount> result{};
        // Filled by row position but read by id in the conversions, which is correct only while
        // the table keeps its rows in id order.
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = skewExponentFor(kRegistry[i]);
        return result;
    }();
    return exponents;
}

} // namespace

// Points to the first of paramRegistrySize() contiguous rows. The table has static storage, so the
// pointer stays valid for the whole run and nobody has to free it.
const ParamSchema* paramRegistry() noexcept
{
    return kRegistry.data();
}

// Equals the array's length by construction, as the table is declared with kParamCount elements.
int paramRegistrySize() noexcept
{
    return kParamCount;
}

// Constant-time access by position, with no search and no comparison against the row's own id
// field.
const ParamSchema* paramSchemaFor(ParamID id) noexcept
{
    // The enum's underlying type is unsigned, so one upper bound check covers every value that a
    // cast from a stored number could produce: 96 is the last valid index and 97 already gives
    // null.
    const auto index = static_cast<std::uint32_t>(id);
    if (index >= kRegistry.size())
        return nullptr;
    return &kRegistry[index];
}

// Scans the rows from the start and returns the first match, so the cost grows with the table. The
// serialized names are all different, which makes the first match the only one.
std::optional<ParamID> paramIdForSerializedName(const std::string& name) noexcept
{
    for (const auto& row : kRegistry)
    {
        if (name == row.serializedName)
            return row.id;
    }
    return std::nullopt;
}

// Same scan over the snake_case column. The two name sets must not be mixed: "global_tempo" is
// found here while "globalTempo" is not, though a one-word name such as "quantize" works in both.
// The view needs no terminating zero, because the comparison goes by length.
std::optional<ParamID> paramIdForApvtsId(std::string_view apvtsId) noexcept
{
    for (const auto& row : kRegistry)
    {
        if (apvtsId == std::string_view(row.apvtsId))
            return row.id;
    }
    return std::nullopt;
}

// Not noexcept, unlike its neighbours, because the first call allocates the vector. Should that
// throw, the static stays uninitialised and the next call tries again. Later calls return the same
// vector, so references to it and to its elements stay valid.
const std::vector<ParamLayoutDescriptor>& paramLayoutDescriptors()
{
    static const std::vector<ParamLayoutDescriptor> descriptors = []
    {
        std::vector<ParamLayoutDescriptor> result;
        result.reserve(kRegistry.size());
        // Iterates by reference because each descriptor stores the row's address; a copy made by
        // the loop would leave that pointer dangling.
        for (const auto& row : kRegistry)
        {
            // Only the tempo moves in whole steps in the host. Int, Choice and Bool rows get 0
            // here as well, so their kind has to be taken from the schema.
            const float interval = row.id == ParamID::globalTempo ? 1.0f : 0.0f;
            // The values follow the field order of ParamLayoutDescriptor. Skew centre and interval
            // are both floats, so exchanging them would compile unnoticed.
            result.push_back({&row, skewCentreFor(row.id), interval, choicesFor(row.id)});
        }
        return result;
    }();
    return descriptors;
}

// Finds the linear position within the range, limits it to 0..1 and raises it to the parameter's
// power. A filterCutoff of 1000 gives 0.049, which to the power 0.230 is 0.5; a globalTempo of 120
// is linear and gives 90 / 270, about 0.333.
float paramRawToNormalized(ParamID id, float raw) noexcept
{
    const ParamSchema* row = paramSchemaFor(id);
    // An unknown id and an empty range both yield 0. The range test keeps the division below from
    // dividing by zero, and the null test has to come before the powers are indexed, since that
    // access is unchecked.
    if (row == nullptr || row->minValue >= row->maxValue)
        return 0.0f;
    const float p = std::clamp((raw - row->minValue) / (row->maxValue - row->minValue), 0.0f, 1.0f);
    const float k = skewExponents()[static_cast<std::size_t>(id)];
    // The exact comparison is enough, because skewExponentFor() returns a literal 1 for most
    // linear rows. It spares them the pow call. At p = 0 the result remains 0, as the power is
    // positive.
    if (k != 1.0f)
        return std::pow(p, k);
    return p;
}

// Inverse of paramRawToNormalized() for raw values inside the range; values that were clamped
// there come back as the limit. The result is neither rounded nor snapped to the descriptor's
// interval: 0.3 on the quantize range 0..7 gives 2.1, and the reader rounds it to 2.
float paramNormalizedToRaw(ParamID id, float normalized) noexcept
{
    const ParamSchema* row = paramSchemaFor(id);
    if (row == nullptr)
        return 0.0f;
    float x = std::clamp(normalized, 0.0f, 1.0f);
    const float k = skewExponents()[static_cast<std::size_t>(id)];
    // Computes x^(1/k), which undoes the power k. For a volume with k = 0.5, x = 0.5 becomes 0.25.
    // Zero is left out because its logarithm is not finite, and it already maps to the minimum.
    if (x > 0.0f && k != 1.0f)
        x = std::exp(std::log(x) / k);
    // Maps the linear position onto the range. For filterCutoff at normalized 0.5, x is now about
    // 0.049, and 20 + 19980 * 0.049 leads back to the centre of about 1000.
    return row->minValue + (row->maxValue - row->minValue) * x;
}

} // namespace zavrin
