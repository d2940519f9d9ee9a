/*
 * Turns the positions of a few macro knobs into concrete synth settings by looking them up in
 * fixed tables and interpolating between anchors. resolveSimplifiedMacros runs five helpers, each
 * filling its own group of fields in one targets object, and the two applySimplifiedTargets
 * overloads then copy that object over the voice and effect records, so resolving has to come
 * first. Percussion names, detents and macro values all derive from one cached sound list, which
 * keeps their indices aligned. The remaining functions classify parameters, reduce modulation rows
 * and collapse the tone filter's two halves into one.
 */
#include "engine/voices/SimplifiedMacros.h"

#include "engine/core/DelayTime.h"
#include "engine/voices/PercussionLibrary.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

namespace zavrin
{

namespace
{

// One detent of the Voice knob: the level, octave, filter routing and drift switch of both voices.
// The drift switches end up as a vintage amount of 1 or 0 when the targets are applied.
struct VoicePosition
{
    float volume1;
    std::int32_t octave1;
    bool filter1;
    bool drift1;
    float volume2;
    std::int32_t octave2;
    bool filter2;
    bool drift2;
};

// Row order is shared with kVoiceNames and with the catalog's two choice arrays, which are read
// with the same index, so reordering one means reordering all. Row 5, for example, is HARPER, with
// voice 2 an octave step up at volume 0.25.
constexpr std::array<VoicePosition, kSimplifiedVoicePositions> kVoicePositions = {{
    {0.3f, -1, true, false, 0.5f, 0, true, false},
    {0.3f, 1, true, false, 0.6f, 0, true, false},
    {0.6f, 0, true, true, 0.5f, 0, true, false},
    {0.5f, 0, true, false, 0.4f, 0, true, true},
    {0.6f, 0, true, false, 0.35f, 0, true, true},
    {0.65f, 0, true, false, 0.25f, 1, true, true},
    {0.5f, 0, true, false, 0.5f, 0, true, true},
    {0.25f, -1, true, false, 0.7f, 0, true, false},
    {0.25f, 0, true, false, 0.6f, 0, true, true},
}};

constexpr std::array<const char*, kSimplifiedVoicePositions> kVoiceNames = {
    "BASSAW", "GITTINE", "BITSAW", "TRIVOX", "GITTYUP", "HARPER", "WOODESTE", "UPSINE", "EP HACK",
};

// The tone filter's anchors on the Filter knob.
constexpr std::array<float, 4> kFilterAnchorPos = {0.01f, 0.35f, 0.65f, 1.0f};
// Q is interpolated directly over the anchor positions, while both cutoff frequencies are
// interpolated as log2 values.
constexpr std::array<float, 4> kLpQ = {0.7f, 1.02f, 1.4f, 1.4f};
constexpr std::array<float, 4> kHpQ = {0.7f, 0.7f, 1.0f, 1.4f};
// log2 of the high-pass frequency: 10 Hz, 10 Hz, 83 Hz, 700 Hz.
constexpr std::array<float, 4> kHpLog2 = {3.321928f, 3.321928f, 6.3750396f, 9.451211f};

// The filter envelope shapes POKE, SNAP, PULSE, BLOOM, STRIKE, SWELL; times as factors of a step.
constexpr std::array<float, 6> kFilterShapeAnchors = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
// With a step of 0.125 s, POKE attacks in 0.05 x 0.125 = 0.00625 s and SWELL in 0.35 x 0.125 =
// 0.04375 s.
constexpr std::array<float, 6> kFilterShapeAttack = {0.05f, 0.03f, 0.08f, 0.16f, 0.03f, 0.35f};
constexpr std::array<float, 6> kFilterShapeDecay = {0.2f, 0.35f, 0.6f, 0.9f, 0.75f, 1.25f};
// Sustain is a level, so unlike the other three tables it is never multiplied by the step.
constexpr std::array<float, 6> kFilterShapeSustain = {0.0f, 0.1f, 0.25f, 0.45f, 0.12f, 0.7f};
constexpr std::array<float, 6> kFilterShapeRelease = {0.1f, 0.15f, 0.25f, 0.5f, 0.2f, 0.8f};
constexpr std::array<const char*, 6> kFilterShapeNames = {"POKE",  "SNAP",   "PULSE",
                                                          "BLOOM", "STRIKE", "SWELL"};

// The amplitude envelope shapes PLUCK, PIANO, ORGAN, BRASS, STRINGS. The first three attacks are
// absolute; every other time is a factor of a step.
constexpr std::array<float, 5> kAmpShapeAnchors = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
// STRINGS decays over four steps, so any step longer than one second reaches the 4 s ceiling in
// clampedTime.
constexpr std::array<float, 5> kAmpShapeDecay = {0.2f, 2.0f, 0.5f, 1.5f, 4.0f};
constexpr std::array<float, 5> kAmpShapeSustain = {0.0f, 0.3f, 0.7f, 0.6f, 0.8f};
constexpr std::array<float, 5> kAmpShapeRelease = {0.35f, 4.0f, 1.0f, 2.0f, 4.0f};
constexpr std::array<const char*, 5> kAmpShapeNames = {"PLUCK", "PIANO", "ORGAN", "BRASS", "STRINGS"};

// Grit's saturation: (position, tightness in Hz, harmonics).
constexpr std::array<float, 4> kGritPositions = {0.0f, 0.15f, 0.5f, 1.0f};
// resolveEffects divides these by 600, the largest entry, to get a 0..1 control. A larger entry
// would be flattened by the clamp there unless the divisor changed too.
constexpr std::array<float, 4> kGritTightHz = {600.0f, 500.0f, 300.0f, 100.0f};
// Signed values that resolveEffects maps from -1..1 to 0..1, so 0.7 becomes 0.85 and -0.7 becomes
// 0.15.
constexpr std::array<float, 4> kGritHarmonics = {0.7f, 0.7f, 0.25f, -0.7f};

// Linear interpolation over anchors: the first segment whose upper end reaches x; the end values
// outside the anchors.
float lerpAnchors(float x, std::span<const float> positions, std::span<const float> values) noexcept
{
    // Needs at least one position, strictly ascending positions and a value for each of them. An
    // empty span would wrap this subtraction, and equal neighbours could divide by zero below.
    const std::size_t last = positions.size() - 1;
    // Written as a negated comparison so that NaN also takes the first value instead of reaching
    // the search.
    if (!(x > positions[0]))
        return values[0];
    if (x >= positions[last])
        return values[last];
    std::size_t i = 0;
    while (i + 1 < last && positions[i + 1] < x)
        ++i;
    // A filter shape of 0.3 stops at segment 1 (0.2 to 0.4) with t = 0.5, so the decay factor is
    // halfway between 0.35 and 0.6, which is 0.475.
    const float t = (x - positions[i]) / (positions[i + 1] - positions[i]);
    return values[i] + (values[i + 1] - values[i]) * t;
}

// Keeps every envelope time between 1 ms and 4 s, whatever the step length. A step of zero
// therefore still gives 1 ms stages.
float clampedTime(double seconds) noexcept
{
    return static_cast<float>(std::clamp(seconds, 0.001, 4.0));
}

// The name of the nearest anchor; the lower anchor on a tie, the first name for NaN.
template <std::size_t N>
const char* nearestName(float x, const std::array<float, N>& anchors,
                        const std::array<const char*, N>& names) noexcept
{
    std::size_t best = 0;
    // The distance to anchor 0 is taken as |x|, which holds only because both anchor tables start
    // at 0. For NaN this stays NaN, so no later comparison succeeds and the first name is kept.
    float bestDistance = std::min(std::fabs(x), 2.0f);
    for (std::size_t i = 1; i < N; ++i)
    {
        const float distance = std::fabs(x - anchors[i]);
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return names[best];
}

// round(count x) held to 0..count; 0 for NaN.
int roundedIndex(float x, int count) noexcept
{
    // Voice 0.3 with count 8 scales to 2.4 and gives 2. A count of 0 gives 0 for every x, which
    // callers with an empty list depend on.
    const float scaled = static_cast<float>(count) * x;
    if (!(scaled > 0.0f))
        return 0;
    // Returning early at the top also keeps huge or infinite values away from lround, whose result
    // would not fit an int.
    if (scaled >= static_cast<float>(count))
        return count;
    return static_cast<int>(std::lround(scaled));
}

// Changes only a to z and ignores the locale, so the bytes of multi-byte characters pass through
// untouched.
std::string asciiUpper(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return upper;
}

// Entry 0 is OFF and entry i names sound i - 1 of simplifiedPercussionSounds, whose indices were
// already checked against the library. The list is built on the first call, which allocates, and
// is not changed afterwards.
const std::vector<std::string>& percussionNames()
{
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> list{"OFF"};
        const auto& library = percussionLibrary();
        for (const int sound : simplifiedPercussionSounds())
            list.push_back(asciiUpper(library[static_cast<std::size_t>(sound)].displayName));
        return list;
    }();
    return names;
}

// Snaps to the nearest of the nine rows without blending between them, so both voices' settings
// always come from the same row.
void resolveVoice(const SimplifiedMacroValues& values, const SimplifiedMacroCatalog& catalog,
                  SimplifiedMacroTargets& targets) noexcept
{
    const int p = roundedIndex(values.voice, kSimplifiedVoicePositions - 1);
    const auto index = static_cast<std::size_t>(p);
    const VoicePosition& row = kVoicePositions[index];
    targets.voice1Shape = catalog.voice1Choices[index];
    targets.voice2Shape = catalog.voice2Choices[index];
    targets.voice1Volume = row.volume1;
    targets.voice2Volume = row.volume2;
    targets.voice1Octave = row.octave1;
    targets.voice2Octave = row.octave2;
    targets.voice1Filter = row.filter1;
    targets.voice2Filter = row.filter2;
    targets.voice1Drift = row.drift1;
    targets.voice2Drift = row.drift2;
}

void resolvePercussion(const SimplifiedMacroValues& values, const SimplifiedMacroCatalog& catalog,
                       SimplifiedMacroTargets& targets) noexcept
{
    // The count is held to the size of the catalog arrays, because c - 1 and c index them directly
    // below.
    const int n = std::clamp(catalog.percussionCount, 0, kSimplifiedPercussionSlots);
    // With four sounds, a macro of 0.5 gives c = 2, which selects percussionSounds[1]; c = 0 means
    // off.
    const int c = roundedIndex(values.percussion, n);
    if (c == 0)
    {
        targets.percSound = -1;
        targets.percVolume = 0.0f;
    }
    else
    {
        targets.percSound = catalog.percussionSounds[static_cast<std::size_t>(c - 1)];
        targets.percVolume = catalog.percussionVolumes[static_cast<std::size_t>(c - 1)];
    }
    // Indexed by c rather than c - 1, since the decay table has an extra element at the front for
    // no percussion.
    targets.percDecay = catalog.percussionDecays[static_cast<std::size_t>(c)];
    targets.percIgnoreAmpEnv = true;
}

// The frequencies and Qs are computed even when the filter is switched off; only the flag records
// that state.
void resolveFilter(const SimplifiedMacroValues& values, SimplifiedMacroTargets& targets) noexcept
{
    targets.filterEnabled = values.filterEnable;
    const float d = values.filter;
    // At and beyond the outer anchors, fixed end values are used, so a knob position outside the
    // range holds the end setting instead of extrapolating.
    if (d <= 0.01f)
    {
        targets.lowpassHz = 150.00002f;
        targets.lowpassQ = 0.7f;
        targets.highpassHz = 9.999999f;
        targets.highpassQ = 0.7f;
        return;
    }
    if (d >= 1.0f)
    {
        targets.lowpassHz = 9000.003f;
        targets.lowpassQ = 1.4f;
        targets.highpassHz = 699.99994f;
        targets.highpassQ = 1.4f;
        return;
    }
    // Exponential in frequency: 150 Hz, 670 Hz, 2440 Hz and 9000 Hz at the four anchors.
    float u = 0.0f;
    // Each segment is linear in log2 of the frequency, so equal knob travel gives equal musical
    // intervals. At 0.5, u is about 10.32 and the low-pass lands near 1279 Hz, the geometric mean
    // of 670 and 2440 Hz.
    if (d <= 0.35f)
        u = (d - 0.01f) / 0.34f * 2.1591988f + 7.228819f;
    else if (d <= 0.65f)
        u = (d - 0.35f) / 0.29999998f * 1.8646479f + 9.388018f;
    else
        u = (d - 0.65f) / 0.35000002f * 1.8830442f + 11.2526655f;
    targets.lowpassHz = std::exp2(u);
    // The first two high-pass anchors are equal, so it stays near 10 Hz up to 0.35 and only then
    // climbs, reaching about 29 Hz at 0.5.
    targets.highpassHz = std::exp2(lerpAnchors(d, kFilterAnchorPos, kHpLog2));
    targets.lowpassQ = lerpAnchors(d, kFilterAnchorPos, kLpQ);
    targets.highpassQ = lerpAnchors(d, kFilterAnchorPos, kHpQ);
}

// Times are a table factor multiplied by the step and then limited by clampedTime, so the
// envelopes follow the tempo of the phrase; the sustain levels skip both stages.
void resolveEnvelopes(const SimplifiedMacroValues& values, double step,
                      SimplifiedMacroTargets& targets) noexcept
{
    const float f = values.filterShape;
    targets.filterEnvAttack = clampedTime(step * lerpAnchors(f, kFilterShapeAnchors, kFilterShapeAttack));
    targets.filterEnvDecay = clampedTime(step * lerpAnchors(f, kFilterShapeAnchors, kFilterShapeDecay));
    targets.filterEnvSustain = lerpAnchors(f, kFilterShapeAnchors, kFilterShapeSustain);
    targets.filterEnvRelease = clampedTime(step * lerpAnchors(f, kFilterShapeAnchors, kFilterShapeRelease));
    targets.filterEnvAmount = 1.0f;

    const float m = values.ampShape;
    const auto t = static_cast<float>(step);
    // Built on each call because the last two attacks depend on the step. At 0.125 s they are
    // 0.025 s and 0.25 s, so a shape of 0.625 blends 0.01 and 0.025 into 0.0175 s.
    const std::array<float, 5> attacks = {0.001f, 0.001f, 0.01f, 0.2f * t, 2.0f * t};
    targets.ampEnvAttack = clampedTime(lerpAnchors(m, kAmpShapeAnchors, attacks));
    targets.ampEnvDecay = clampedTime(step * lerpAnchors(m, kAmpShapeAnchors, kAmpShapeDecay));
    targets.ampEnvSustain = lerpAnchors(m, kAmpShapeAnchors, kAmpShapeSustain);
    targets.ampEnvRelease = clampedTime(step * lerpAnchors(m, kAmpShapeAnchors, kAmpShapeRelease));
}

// A switched-off macro is treated as a knob at zero, so its amount or mix drops to 0 while the
// secondary controls still take their zero-position values.
void resolveEffects(const SimplifiedMacroValues& values, SimplifiedMacroTargets& targets) noexcept
{
    const float g = values.gritEnable ? values.grit : 0.0f;
    // Across the knob, attack falls from 0.7315 to 0.2617 and release from 1 to 0.4, while
    // reduction rises from 0 to 0.6.
    targets.compAttack = 0.7315f - 0.46980003f * g;
    targets.compRelease = 1.0f - 0.6f * g;
    targets.compReduction = 0.6f * g;
    targets.satAmount = g;
    const float v = std::clamp(g, 0.0f, 1.0f);
    // Grit 0.5 gives 300 / 600 = 0.5 for tightness and 0.25 x 0.5 + 0.5 = 0.625 for harmonics.
    targets.satTight = std::clamp(lerpAnchors(v, kGritPositions, kGritTightHz) / 600.0f, 0.0f, 1.0f);
    targets.satHarmonics =
        std::clamp(lerpAnchors(v, kGritPositions, kGritHarmonics), -1.0f, 1.0f) * 0.5f + 0.5f;

    const float c = std::clamp(values.crushEnable ? values.crush : 0.0f, 0.0f, 1.0f);
    targets.crushBits = 0.3f + 0.3f * c;
    targets.crushRate = 0.2f + 0.3f * c;
    targets.crushMix = c;

    const float s = values.spaceEnable ? values.space : 0.0f;
    const float y = 0.5f * s + 0.16666667f;
    // std::clamp lets NaN through, and rounding NaN to an integer gives no dependable index, so
    // non-finite values take the middle position instead.
    if (std::isfinite(y))
    {
        // Space 0 gives 1/6 x 6 = 1 and Space 1 gives 2/3 x 6 = 4, so the knob's normal range
        // moves through division entries 1 to 4.
        const int k = std::clamp(static_cast<int>(std::lround(std::clamp(y, 0.0f, 1.0f) * 6.0f)), 0, 6);
        targets.delayTime = kDelayDivisionPositions[static_cast<std::size_t>(k)];
    }
    else
    {
        targets.delayTime = 0.5f;
    }
    float r = std::clamp(0.25f * s + 0.25f, 0.0f, 1.0f);
    if (!std::isfinite(r))
        r = 0.5f;
    // Within 0..1 Space yields repeats of 0.25 to 0.5, which pass unchanged. Above that the curve
    // continues from 0.5 without a jump but with a flatter slope, reaching about 0.929 at r = 1.
    targets.delayRepeats = r <= 0.5f ? r : (0.85f * r - 0.425f) / 0.99f + 0.5f;
    const float room = 0.9f * s + 0.1f;
    // The room size maps onto the upper three quarters of the control: Space 0 gives 0.325 and
    // Space 1 gives 1.
    targets.reverbSpace = room < 0.0f ? 0.25f : std::min(1.0f, room) * 0.75f + 0.25f;
    targets.reverbCharacter = 0.6f - 0.3f * s;
    // Zero silences both effects completely. Just above it the mixes start at 0.05 for delay and
    // 0.3 for reverb, so there is a deliberate step here rather than a fade from nothing.
    if (s <= 0.0f)
    {
        targets.delayMix = 0.0f;
        targets.reverbMix = 0.0f;
    }
    else
    {
        targets.delayMix = 0.05f * s + 0.05f;
        targets.reverbMix = 0.19999999f * s + 0.3f;
    }
}

} // namespace

// The helpers together write every field of targets, so a reused object carries nothing over from
// the previous tick. A new field needs a helper that sets it on every path. No helper reads
// another's output, so their order is free.
void resolveSimplifiedMacros(const SimplifiedMacroValues& values, const SimplifiedMacroCatalog& catalog,
                             double stepSeconds, SimplifiedMacroTargets& targets) noexcept
{
    resolveVoice(values, catalog, targets);
    resolvePercussion(values, catalog, targets);
    resolveFilter(values, targets);
    resolveEnvelopes(values, stepSeconds, targets);
    resolveEffects(values, targets);
}

void applySimplifiedTargets(const SimplifiedMacroTargets& targets, VoiceParams& voiceParams) noexcept
{
    voiceParams.voice1Shape = targets.voice1Shape;
    voiceParams.voice1Volume = targets.voice1Volume;
    voiceParams.voice1Vintage = targets.voice1Drift ? 1.0f : 0.0f;
    voiceParams.voice1Filter = targets.voice1Filter;
    voiceParams.voice1Octave = targets.voice1Octave;
    voiceParams.voice2Shape = targets.voice2Shape;
    voiceParams.voice2Volume = targets.voice2Volume;
    voiceParams.voice2Vintage = targets.voice2Drift ? 1.0f : 0.0f;
    voiceParams.voice2Filter = targets.voice2Filter;
    voiceParams.voice2Octave = targets.voice2Octave;

    voiceParams.filterEnvAttack = targets.filterEnvAttack;
    voiceParams.filterEnvDecay = targets.filterEnvDecay;
    voiceParams.filterEnvSustain = targets.filterEnvSustain;
    voiceParams.filterEnvRelease = targets.filterEnvRelease;
    voiceParams.filterEnvAmount = targets.filterEnvAmount;

    // Set even when the filter is switched off; the on/off state travels separately in
    // macroFilterEnabled.
    voiceParams.macroFilterActive = true;
    voiceParams.macroFilterEnabled = targets.filterEnabled;
    voiceParams.macroLowpassHz = targets.lowpassHz;
    voiceParams.macroLowpassQ = targets.lowpassQ;
    voiceParams.macroHighpassHz = targets.highpassHz;
    voiceParams.macroHighpassQ = targets.highpassQ;

    voiceParams.ampEnvAttack = targets.ampEnvAttack;
    voiceParams.ampEnvDecay = targets.ampEnvDecay;
    voiceParams.ampEnvSustain = targets.ampEnvSustain;
    voiceParams.ampEnvRelease = targets.ampEnvRelease;

    voiceParams.percSound = targets.percSound;
    voiceParams.percVolume = targets.percVolume;
    voiceParams.percDecay = targets.percDecay;
    voiceParams.percIgnoreAmpEnv = targets.percIgnoreAmpEnv;
}

// No enable flags are copied, because resolveEffects has already turned a disabled macro into a
// zero amount or mix.
void applySimplifiedTargets(const SimplifiedMacroTargets& targets, EffectsParams& effectsParams) noexcept
{
    effectsParams.compAttack = targets.compAttack;
    effectsParams.compRelease = targets.compRelease;
    effectsParams.compReduction = targets.compReduction;
    effectsParams.satTight = targets.satTight;
    effectsParams.satHarmonics = targets.satHarmonics;
    effectsParams.satAmount = targets.satAmount;
    effectsParams.crushBits = targets.crushBits;
    effectsParams.crushRate = targets.crushRate;
    effectsParams.crushMix = targets.crushMix;
    effectsParams.delayTime = targets.delayTime;
    effectsParams.delayRepeats = targets.delayRepeats;
    effectsParams.delayMix = targets.delayMix;
    effectsParams.reverbSpace = targets.reverbSpace;
    effectsParams.reverbCharacter = targets.reverbCharacter;
    effectsParams.reverbMix = targets.reverbMix;
}

// Uses the same rounding and count as resolveVoice, so the name shown matches the row that sounds.
const char* simplifiedVoiceName(float position) noexcept
{
    return kVoiceNames[static_cast<std::size_t>(roundedIndex(position, kSimplifiedVoicePositions - 1))];
}

// The name snaps to the nearest shape while the envelope itself blends: 0.35 reads PULSE, yet its
// times lie three quarters of the way from SNAP to PULSE.
const char* simplifiedFilterShapeName(float position) noexcept
{
    return nearestName(position, kFilterShapeAnchors, kFilterShapeNames);
}

const char* simplifiedAmpShapeName(float position) noexcept
{
    return nearestName(position, kAmpShapeAnchors, kAmpShapeNames);
}

// The returned pointer refers to the static name list, so callers must not free it. With no sounds
// n is 0 and the result is OFF.
const char* simplifiedPercussionName(float position)
{
    const auto& names = percussionNames();
    const int n = names.size() < 2 ? 0 : static_cast<int>(names.size()) - 1;
    return names[static_cast<std::size_t>(roundedIndex(position, n))].c_str();
}

// The position in this list sets the knob detent, so adding, removing or reordering menu entries
// changes which sound a given macro value selects.
const std::vector<int>& simplifiedPercussionSounds()
{
    static const std::vector<int> sounds = []
    {
        std::vector<int> list;
        const auto& library = percussionLibrary();
        for (const int index : percussionMenuLayout())
        {
            // Layout entries that are not valid library indices are dropped before the library is
            // read.
            if (index < 0 || index >= static_cast<int>(library.size()))
                continue;
            const PercussionLibraryEntry& entry = library[static_cast<std::size_t>(index)];
            if (entry.token != "none" && !entry.marked)
                list.push_back(index);
        }
        return list;
    }();
    return sounds;
}

int simplifiedPercussionDetentCount()
{
    return static_cast<int>(simplifiedPercussionSounds().size()) + 1;
}

// Inverse of the knob rounding: the third of four sounds gives 3 / 4 = 0.75, which rounds back to
// detent 3.
float simplifiedPercussionMacroForSound(int soundIndex)
{
    const auto& sounds = simplifiedPercussionSounds();
    const auto found = std::find(sounds.begin(), sounds.end(), soundIndex);
    // An empty list also leaves here, so the division below never sees a size of zero.
    if (found == sounds.end())
        return 0.0f;
    return static_cast<float>(found - sounds.begin() + 1) / static_cast<float>(sounds.size());
}

float simplifiedPercussionVolume(int soundIndex)
{
    const auto& library = percussionLibrary();
    if (soundIndex < 0 || soundIndex >= static_cast<int>(library.size()))
        return 0.0f;
    // The noises are far denser than the struck sounds and sit lower to match them.
    const std::string& token = library[static_cast<std::size_t>(soundIndex)].token;
    if (token == "white_noise" || token == "brown_noise")
        return 0.1268f;
    if (token == "pink_noise")
        return 0.08871f;
    return 0.35f;
}

// The ranges are raw ParamID values, so renumbering or inserting enum entries changes the answer
// without a compile error. The gaps, such as 13 and 18, are parameters reported as not driven.
bool isSimplifiedDrivenParam(ParamID id) noexcept
{
    const auto i = static_cast<std::uint32_t>(id);
    return (i >= 3 && i <= 12) || (i >= 14 && i <= 17) || (i >= 19 && i <= 30) || (i >= 46 && i <= 60) ||
           i == 90 || i == 91;
}

// Also tied to the enum's numbering; 74 lies between the two ranges and is excluded. No id
// satisfies both this test and isSimplifiedDrivenParam.
bool isSimplifiedMacroParam(ParamID id) noexcept
{
    const auto i = static_cast<std::uint32_t>(id);
    return (i >= 65 && i <= 73) || (i >= 75 && i <= 77);
}

std::pair<int, float> resolveSimplifiedModSlot(const std::array<float, kModSourceCount>& row) noexcept
{
    int source = 0;
    float amount = 0.0f;
    float largest = 0.0f;
    for (int i = 0; i < kModSourceCount; ++i)
    {
        const float value = row[static_cast<std::size_t>(i)];
        // Magnitudes are compared but the signed value is kept. A row starting 0.2, -0.6, 0.6 with
        // zeros after it gives source 1 and -0.6, and a NaN entry never wins.
        if (std::fabs(value) > largest)
        {
            source = i;
            amount = value;
            largest = std::fabs(value);
        }
    }
    return {source, amount};
}

std::array<float, kModSourceCount>
canonicalSimplifiedModRow(ModDest dest, const std::array<float, kModSourceCount>& row) noexcept
{
    // Starts as all zeros, so losing sources, and whole rows for destinations not listed below,
    // come back cleared.
    std::array<float, kModSourceCount> canonical{};
    switch (dest)
    {
    case ModDest::macroFilter:
    case ModDest::macroAmpShape:
    case ModDest::macroGrit:
    case ModDest::macroCrush:
    case ModDest::macroSpace:
    {
        const auto [source, amount] = resolveSimplifiedModSlot(row);
        canonical[static_cast<std::size_t>(source)] = amount;
        break;
    }
    default:
        break;
    }
    return canonical;
}

// Keeps one of the tone filter's two halves, since the result has room for a single mode, cutoff
// and resonance.
AdvancedFilterApproximation approximateFilterForAdvanced(const SimplifiedMacroTargets& targets) noexcept
{
    AdvancedFilterApproximation result;
    // A disabled filter becomes a low-pass at the top of the cutoff parameter's range with no
    // resonance.
    if (!targets.filterEnabled)
    {
        result.filterMode = 0;
        result.cutoffHz = paramNormalizedToRaw(ParamID::filterCutoff, 1.0f);
        result.resonance = 0.0f;
        return result;
    }
    // Whichever filter reaches further into the audible range is the one worth keeping.
    const float highpassReach = std::log2(targets.highpassHz / 20.0f);
    // Both reaches are in octaves. With the knob at the top the high-pass reaches about 5.1 and
    // the low-pass 1.2, so the high-pass at 700 Hz is kept; at the bottom it is -1 against 7.1. A
    // tie keeps the low-pass.
    const float lowpassReach = std::log2(20000.0f / targets.lowpassHz);
    float cutoff = targets.lowpassHz;
    float q = targets.lowpassQ;
    result.filterMode = 0;
    if (highpassReach > lowpassReach)
    {
        result.filterMode = 2;
        cutoff = targets.highpassHz;
        q = targets.highpassQ;
    }
    result.cutoffHz = std::clamp(cutoff, 20.0f, 20000.0f);
    // Converts Q to a 0..0.95 resonance: Q 0.7 gives about 0.29 and Q 1.4 about 0.64. Q must not
    // be zero, and the resolved values stay between 0.7 and 1.4.
    result.resonance = std::clamp(1.0f - 1.0f / (2.0f * q), 0.0f, 0.95f);
    return result;
}

} // namespace zavrin
