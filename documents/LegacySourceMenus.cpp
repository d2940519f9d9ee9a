/*
 * Moves stored sound choices from older menus to newer ones. A choice is stored as an index, so
 * each step turns the index into its token through the old menu and looks the token up in the new
 * one; a sound the new menu lacks becomes entry 0. The steps form a chain and must run oldest
 * first, once each: the first writes percussion for the V23 menu and voice 1 for the V28 menu, the
 * V24 step takes percussion on to V28, and the V29 and V30 steps end at the menus the voice
 * libraries give. Skipping or repeating one would read an index against the wrong menu.
 */
#include "documents/LegacySourceMenus.h"

#include "engine/voices/PercussionLibrary.h"
#include "engine/voices/SimplifiedMacros.h"
#include "engine/voices/VoiceLibraries.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <span>
#include <utility>

namespace zavrin
{

// In these menu tables the position is the stored index, so reordering, inserting or removing an
// entry changes what old files play.
constexpr std::array<std::string_view, 15> kLegacyPercussionTokens = {
    "none",      "click",   "white_noise", "pink_noise",       "blip",      "bells", "brown_noise", "clap",
    "dulcitone", "kalimba", "mute_bell",   "muted_baby_grand", "noise_box", "tom",   "woodblock",
};

// The same sounds in another order, without "clap": "white_noise" moves from 2 to 11, and a stored
// "clap" becomes entry 0.
constexpr std::array<std::string_view, 14> kPercussionTokensV23 = {
    "none",       "click",       "blip",      "woodblock",
    "tom",        "noise_box",   "mute_bell", "muted_baby_grand",
    "kalimba",    "dulcitone",   "bells",     "white_noise",
    "pink_noise", "brown_noise",
};

// Adds the guitars and basses and lacks "blip", which becomes entry 0 when an index comes over
// from the V23 menu.
constexpr std::array<std::string_view, 17> kPercussionTokensV28 = {
    "none",      "guitar_1", "guitar_2",    "bass_1",     "bass_2",           "click",
    "woodblock", "tom",      "noise_box",   "mute_bell",  "muted_baby_grand", "kalimba",
    "dulcitone", "bells",    "white_noise", "pink_noise", "brown_noise",
};

// Indexed by the step of the old macro, 1 to 5. Entry 0 only keeps the numbering aligned and is
// not looked up, because the macro's off case returns earlier.
constexpr std::array<std::string_view, 6> kSimplifiedPercussionTokensV28 = {
    "", "muted_baby_grand", "kalimba", "mute_bell", "white_noise", "pink_noise",
};

// No replacement appears among the retired tokens, so one lookup is enough; a new row has to keep
// to that, or its sound would stop at a retired name.
constexpr std::array<TokenReplacement, 74> kVoice1TrimReplacements = {{
    {"vs_032_sine", "sine"},
    {"vs_118_sine_4oct", "sine"},
    {"vs_033_saw", "saw"},
    {"vs_036_rdbell", "saw"},
    {"vs_044_disbel", "saw"},
    {"vs_064_hipipe", "saw"},
    {"vs_069_fmtorg", "saw"},
    {"vs_070_clar", "saw"},
    {"vs_074_regvox", "saw"},
    {"vs_075_vocal1", "saw"},
    {"vs_077_hiahhhh", "saw"},
    {"vs_079_guitar", "saw"},
    {"vs_112_wave_112", "saw"},
    {"vs_122_square_oct_5th", "saw"},
    {"vs_128_prodigy_saw", "saw"},
    {"vs_034_square", "square"},
    {"vs_091_hiharm", "square"},
    {"vs_121_square_5th", "square"},
    {"vs_063_orient", "triangle"},
    {"vs_094_wmwad", "triangle"},
    {"vs_127_prodigy_triangle", "triangle"},
    {"vs_037_r2bell", "vs_097_medpure"},
    {"vs_096_pure", "vs_097_medpure"},
    {"vs_113_bell_partial_1", "vs_097_medpure"},
    {"vs_038_w2bell", "vs_042_fmtahh"},
    {"vs_039_fmtbell", "vs_042_fmtahh"},
    {"vs_040_fzreed", "vs_042_fmtahh"},
    {"vs_041_fmtaoh", "vs_042_fmtahh"},
    {"vs_053_m_harm", "vs_042_fmtahh"},
    {"vs_054_hitop", "vs_042_fmtahh"},
    {"vs_106_ahhhpnch", "vs_042_fmtahh"},
    {"vs_110_reedhrm", "vs_042_fmtahh"},
    {"vs_115_saw_3rd_5th", "vs_042_fmtahh"},
    {"vs_045_pulse_1", "vs_129_pulse_2oct"},
    {"vs_056_harm_3rd_5th", "vs_129_pulse_2oct"},
    {"vs_085_hack1", "vs_129_pulse_2oct"},
    {"vs_111_litefund", "vs_129_pulse_2oct"},
    {"vs_047_sqrreed", "vs_043_triplus"},
    {"vs_086_hack2", "vs_043_triplus"},
    {"vs_101_pinch_2", "vs_043_triplus"},
    {"vs_102_clustr", "vs_043_triplus"},
    {"vs_109_nofund", "vs_043_triplus"},
    {"vs_049_ehhhh", "vs_120_saw_2oct"},
    {"vs_051_piano1", "vs_120_saw_2oct"},
    {"vs_062_phsqr", "vs_120_saw_2oct"},
    {"vs_065_mass", "vs_120_saw_2oct"},
    {"vs_066_reedorg", "vs_120_saw_2oct"},
    {"vs_073_ahhbass", "vs_120_saw_2oct"},
    {"vs_087_hack3", "vs_120_saw_2oct"},
    {"vs_103_mpinch", "vs_120_saw_2oct"},
    {"vs_108_brreed", "vs_120_saw_2oct"},
    {"vs_119_saw_oct_5th", "vs_120_saw_2oct"},
    {"vs_057_hollow", "vs_082_oboe"},
    {"vs_067_orgahh", "vs_082_oboe"},
    {"vs_068_melorg", "vs_082_oboe"},
    {"vs_076_vocal2", "vs_082_oboe"},
    {"vs_080_nice", "vs_082_oboe"},
    {"vs_081_wwind", "vs_082_oboe"},
    {"vs_107_pnoorg", "vs_082_oboe"},
    {"vs_124_wave_124", "vs_082_oboe"},
    {"vs_058_hvy7", "vs_089_belhrm"},
    {"vs_114_wave_114", "vs_089_belhrm"},
    {"vs_059_belorg", "vs_055_wmreed"},
    {"vs_078_bass", "vs_055_wmreed"},
    {"vs_095_wood", "vs_055_wmreed"},
    {"vs_060_bassbell", "vs_071_ahhfem"},
    {"vs_083_harp", "vs_071_ahhfem"},
    {"vs_099_fulbell", "vs_071_ahhfem"},
    {"vs_084_pipe", "vs_093_belreed"},
    {"vs_098_hiharm_2", "vs_117_sine_2oct"},
    {"vs_100_bell", "vs_130_triangle_2oct"},
    {"vs_125_bell_partial_2", "vs_130_triangle_2oct"},
    {"vs_105_orgpnch", "vs_046_pulse_2"},
    {"vs_116_sine_oct_5th", "vs_090_bellvox"},
}};

namespace
{

// These come first in both old voice menus, so indices 0 to 3 mean the same oscillator in either.
constexpr std::array<std::string_view, 4> kOscillatorTokens = {"saw", "square", "triangle", "sine"};

// The position counts, not the number in the name: there is no 126, so in the full menu, after the
// four oscillators, "vs_125_bell_partial_2" is 97 and "vs_127_prodigy_triangle" is 98.
constexpr std::array<std::string_view, 96> kLegacyWavetableTokens = {
    "vs_032_sine",
    "vs_033_saw",
    "vs_034_square",
    "vs_035_wmbell",
    "vs_036_rdbell",
    "vs_037_r2bell",
    "vs_038_w2bell",
    "vs_039_fmtbell",
    "vs_040_fzreed",
    "vs_041_fmtaoh",
    "vs_042_fmtahh",
    "vs_043_triplus",
    "vs_044_disbel",
    "vs_045_pulse_1",
    "vs_046_pulse_2",
    "vs_047_sqrreed",
    "vs_048_ohhh",
    "vs_049_ehhhh",
    "vs_050_feedback",
    "vs_051_piano1",
    "vs_052_epiano",
    "vs_053_m_harm",
    "vs_054_hitop",
    "vs_055_wmreed",
    "vs_056_harm_3rd_5th",
    "vs_057_hollow",
    "vs_058_hvy7",
    "vs_059_belorg",
    "vs_060_bassbell",
    "vs_061_tine1",
    "vs_062_phsqr",
    "vs_063_orient",
    "vs_064_hipipe",
    "vs_065_mass",
    "vs_066_reedorg",
    "vs_067_orgahh",
    "vs_068_melorg",
    "vs_069_fmtorg",
    "vs_070_clar",
    "vs_071_ahhfem",
    "vs_072_ahhhhom",
    "vs_073_ahhbass",
    "vs_074_regvox",
    "vs_075_vocal1",
    "vs_076_vocal2",
    "vs_077_hiahhhh",
    "vs_078_bass",
    "vs_079_guitar",
    "vs_080_nice",
    "vs_081_wwind",
    "vs_082_oboe",
    "vs_083_harp",
    "vs_084_pipe",
    "vs_085_hack1",
    "vs_086_hack2",
    "vs_087_hack3",
    "vs_088_pinch",
    "vs_089_belhrm",
    "vs_090_bellvox",
    "vs_091_hiharm",
    "vs_092_hireed",
    "vs_093_belreed",
    "vs_094_wmwad",
    "vs_095_wood",
    "vs_096_pure",
    "vs_097_medpure",
    "vs_098_hiharm_2",
    "vs_099_fulbell",
    "vs_100_bell",
    "vs_101_pinch_2",
    "vs_102_clustr",
    "vs_103_mpinch",
    "vs_104_voxpunch",
    "vs_105_orgpnch",
    "vs_106_ahhhpnch",
    "vs_107_pnoorg",
    "vs_108_brreed",
    "vs_109_nofund",
    "vs_110_reedhrm",
    "vs_111_litefund",
    "vs_112_wave_112",
    "vs_113_bell_partial_1",
    "vs_114_wave_114",
    "vs_115_saw_3rd_5th",
    "vs_116_sine_oct_5th",
    "vs_117_sine_2oct",
    "vs_118_sine_4oct",
    "vs_119_saw_oct_5th",
    "vs_120_saw_2oct",
    "vs_121_square_5th",
    "vs_122_square_oct_5th",
    "vs_123_square_2oct",
    "vs_124_wave_124",
    "vs_125_bell_partial_2",
    "vs_127_prodigy_triangle",
    "vs_128_prodigy_saw",
};

// In the oldest voice 1 menu these follow 4 oscillators and 32 slots, at indices 36 to 40.
constexpr std::array<std::string_view, 5> kLegacyVoice1SampleTokens = {
    "electric_celeste", "picked_upright", "spoon_guitar", "taped_piano", "roland_ep_09",
};

constexpr int kLegacyUserSampleSlots = 32;

// The oldest voice 1 menu: the oscillators, 32 user sample slots, then five instruments.
std::vector<std::string> legacyVoice1Tokens()
{
    std::vector<std::string> tokens(kOscillatorTokens.begin(), kOscillatorTokens.end());
    for (int slot = 1; slot <= kLegacyUserSampleSlots; ++slot)
    {
        char name[24];
        // Slots count from 1 with three digits, "user_001" to "user_032", so index 4 is the first
        // slot.
        std::snprintf(name, sizeof name, "user_%03d", slot);
        tokens.emplace_back(name);
    }
    tokens.insert(tokens.end(), kLegacyVoice1SampleTokens.begin(), kLegacyVoice1SampleTokens.end());
    return tokens;
}

// The index of the first entry that is exactly `token`, or -1.
template <typename List>
int positionIn(const List& list, std::string_view token) noexcept
{
    const auto found = std::find(std::begin(list), std::end(list), token);
    return found == std::end(list) ? -1 : static_cast<int>(found - std::begin(list));
}

// Entry `index` of a menu, or the empty token (which no menu holds) outside it.
template <typename List>
std::string_view tokenAt(const List& list, int index) noexcept
{
    // The sign is tested before the cast, since -1, which a value that is not finite rounds to,
    // would turn into a huge unsigned index.
    if (index < 0 || static_cast<std::size_t>(index) >= std::size(list))
        return {};
    return list[static_cast<std::size_t>(index)];
}

// Rewrites a stored percussion index through its token: `indexOfToken` gives the new index of a
// sound, below 0 when the new menu lacks it. Indices outside the old menu select entry 0.
template <typename IndexOfToken>
void remapPercussion(ParamMap& params, std::span<const std::string_view> oldMenu, IndexOfToken indexOfToken)
{
    // An absent sound stays absent and is not written out as a default.
    const auto found = params.find(serializedParamName(ParamID::percSound));
    if (found == params.end())
        return;
    const std::string_view token = tokenAt(oldMenu, roundedStoredIndex(found->second));
    // The empty token of an index outside the menu skips the lookup, so `indexOfToken` is called
    // only with real menu entries.
    const int index = token.empty() ? 0 : indexOfToken(token);
    found->second = static_cast<float>(std::max(index, 0));
}

} // namespace

// 100 entries, the oscillators at 0 to 3 and the wavetables from 4.
std::vector<std::string> legacyVoice2Tokens()
{
    std::vector<std::string> tokens(kOscillatorTokens.begin(), kOscillatorTokens.end());
    tokens.insert(tokens.end(), kLegacyWavetableTokens.begin(), kLegacyWavetableTokens.end());
    return tokens;
}

// Voice 1 at this stage has the menu voice 2 had before. It is built once and kept for the whole
// run, so views of its tokens stay valid after the call.
const std::vector<std::string>& voice1TokensV28()
{
    static const std::vector<std::string> tokens = legacyVoice2Tokens();
    return tokens;
}

// An absent parameter counts as its default, so a file that never stored a shape still gets a
// token.
int storedIndex(const ParamMap& params, ParamID id)
{
    return roundedStoredIndex(storedValueOrDefault(params, id));
}

// Settles both voices together, because a sound may now be offered only by the other voice. In
// that case the voices trade places, along with their volume, drift, filter, octave and enable
// settings, so that each sound keeps its own. Percussion is converted at the end, whether or not
// they traded.
void migrateLegacySourceMenus(ParamMap& params, std::vector<ModMatrixCellDoc>& cells)
{
    const std::vector<std::string> oldVoice1 = legacyVoice1Tokens();
    const std::vector<std::string> oldVoice2 = legacyVoice2Tokens();
    const std::vector<std::string>& voice1Menu = voice1TokensV28();

    // Both tokens are taken before anything is written, as the shape parameters are overwritten
    // further down. An index outside the old menu gives an empty token, which ends as entry 0.
    const std::string t1(tokenAt(oldVoice1, storedIndex(params, ParamID::voice1Shape)));
    const std::string t2(tokenAt(oldVoice2, storedIndex(params, ParamID::voice2Shape)));

    // Old voice 1 played a sound only voice 2 offers now, or old voice 2 played a wavetable, which
    // only voice 1 offers now.
    const bool swap = (positionIn(voice1Menu, t1) < 0 && voice2IndexForToken(t1) >= 0) ||
                      (voice2IndexForToken(t2) < 0 && positionIn(voice1Menu, t2) >= 0);

    // Views into `t1` and `t2`, which stay unchanged; a swap exchanges only the views. Example:
    // voice 1 on "saw" and voice 2 on "vs_035_wmbell", with no such wavetable in the new voice 2
    // menu, leaves `w1` as the wavetable and `w2` as "saw".
    std::string_view w1 = t1;
    std::string_view w2 = t2;
    if (swap)
    {
        // The shapes are left out because their indices belong to different menus; they are
        // written from the swapped tokens below.
        static constexpr std::pair<ParamID, ParamID> kVoicePairs[] = {
            {ParamID::voice1Volume, ParamID::voice2Volume}, {ParamID::voice1Drift, ParamID::voice2Drift},
            {ParamID::voice1Filter, ParamID::voice2Filter}, {ParamID::voice1Octave, ParamID::voice2Octave},
            {ParamID::voice1Enable, ParamID::voice2Enable},
        };
        for (const auto& [first, second] : kVoicePairs)
        {
            // Both values are read before either is written. Absent ones are read as their
            // defaults and then stored, since the two voices' defaults may differ and each has to
            // travel with its sound.
            const float a = storedValueOrDefault(params, first);
            const float b = storedValueOrDefault(params, second);
            params[serializedParamName(first)] = b;
            params[serializedParamName(second)] = a;
        }
        const std::string& volume1 = serializedParamName(ParamID::voice1Volume);
        const std::string& volume2 = serializedParamName(ParamID::voice2Volume);
        for (ModMatrixCellDoc& cell : cells)
        {
            // The second test must be an else: a cell just moved to voice 2's volume would
            // otherwise be moved straight back.
            if (cell.dest == volume1)
                cell.dest = volume2;
            else if (cell.dest == volume2)
                cell.dest = volume1;
        }
        std::swap(w1, w2);
    }

    // Either lookup gives a value below 0 for a sound its menu lacks, raised to entry 0 below. For
    // voice 1 that entry is "saw".
    const int k1 = positionIn(voice1Menu, w1);
    const int k2 = voice2IndexForToken(w2);
    const std::string& shape1 = serializedParamName(ParamID::voice1Shape);
    const std::string& shape2 = serializedParamName(ParamID::voice2Shape);
    // Without a swap an absent shape stays absent. After a swap both must be written, because an
    // absent one stood for a default sound that now belongs to the other voice.
    if (swap || params.contains(shape1))
        params[shape1] = static_cast<float>(std::max(k1, 0));
    if (swap || params.contains(shape2))
        params[shape2] = static_cast<float>(std::max(k2, 0));

    remapPercussion(params, kLegacyPercussionTokens,
                    [](std::string_view token) { return positionIn(kPercussionTokensV23, token); });
}

// Expects an index into the V23 menu, as the step before writes it: "white_noise" goes from 11 to
// 14, and "blip" at 2 becomes 0.
void migratePercussionMenuV24(ParamMap& params)
{
    remapPercussion(params, kPercussionTokensV23,
                    [](std::string_view token) { return positionIn(kPercussionTokensV28, token); });
}

// Retired wavetables are replaced by a remaining sound before the lookup. Index 98,
// "vs_127_prodigy_triangle", becomes "triangle" and then whatever index the voice library gives
// that token.
void migrateVoice1MenuV29(ParamMap& params)
{
    const auto found = params.find(serializedParamName(ParamID::voice1Shape));
    if (found == params.end())
        return;
    // The view points into the lasting V28 menu or, after a replacement, into the constant table,
    // so it outlives the loop.
    std::string_view token = tokenAt(voice1TokensV28(), roundedStoredIndex(found->second));
    for (const TokenReplacement& pair : kVoice1TrimReplacements)
    {
        if (pair.retired == token)
        {
            token = pair.replacement;
            break;
        }
    }
    // An empty token skips the library lookup; it and an unknown sound both select entry 0.
    found->second = static_cast<float>(std::max(token.empty() ? -1 : voice1IndexForToken(token), 0));
}

// Converts the sound choice and the macro separately; a map without the sound can still have its
// macro converted.
void migratePercussionMenuV30(ParamMap& params)
{
    remapPercussion(params, kPercussionTokensV28,
                    [](std::string_view token) { return percussionIndexForToken(token); });

    const auto macro = params.find(serializedParamName(ParamID::macroPercussion));
    if (macro == params.end())
        return;
    // The old macro had five steps above off. A value that is not finite names no step and turns
    // the percussion off, like a value below the first step. The product is taken in float, the
    // precision the value is stored in, so 0.9 lands on 4.5 and rounds up to the last step.
    const float value = macro->second;
    // Halves round away from zero: 0.5 gives 2.5 and so step 3, "mute_bell", while 0.09 gives 0.45
    // and so step 0, off.
    const float steps = std::round(value * 5.0f);
    if (!std::isfinite(value) || !(steps >= 1.0f))
    {
        macro->second = 0.0f;
        return;
    }
    // Values above 1 select the last step. Comparing before the cast keeps a very large float from
    // being converted to an integer.
    const auto step = steps >= 5.0f ? std::size_t{5} : static_cast<std::size_t>(steps);
    const int sound = percussionIndexForToken(kSimplifiedPercussionTokensV28[step]);
    // The macro is now stored as the position belonging to the sound itself; a sound the
    // percussion library lacks turns it off.
    macro->second = sound >= 0 ? simplifiedPercussionMacroForSound(sound) : 0.0f;
}

} // namespace zavrin
