/*
 * Rewrites parameter values in place from a grid of source-to-destination amounts. For a
 * destination, advanceCells glides the smoothed amounts one step towards their targets, multiplies
 * them by the source values and adds them up in two groups; the groups then push the normalised
 * value in turn, and the result is mapped back to raw. What was reached, or -1, is left in
 * `modulated` for the display. Each tick has to pass in fresh unmodulated values, since a value
 * already modulated would be pushed again. resolveForVelocity repeats the working for a single
 * note without moving any state.
 */
#include "engine/core/ModMatrix.h"

#include "engine/core/FloatLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace zavrin
{

namespace
{

constexpr auto kRelaxed = std::memory_order_relaxed;
// Ends a glide that would otherwise only creep closer to its target. A cleared cell thus reaches
// exactly zero, which the tests for an empty column and an empty matrix rely on.
constexpr float kSnapDistance = 0.0001f;

bool validSource(ModSource source) noexcept
{
    // The unsigned cast turns a negative value into a large one, so one comparison rejects both
    // ends of the range.
    return static_cast<std::uint32_t>(source) < static_cast<std::uint32_t>(kModSourceCount);
}

bool validDest(ModDest dest) noexcept
{
    return static_cast<std::uint32_t>(dest) < static_cast<std::uint32_t>(kModDestCount);
}

// The split affects the result, because pushes do not commute: from 0.5, group A at +0.5 and then
// group B at -0.5 give 0.75 and then 0.375, while the other order would give 0.625.
bool inGroupA(int source) noexcept
{
    const auto s = static_cast<ModSource>(source);
    return s == ModSource::velocity || s == ModSource::lfo || s == ModSource::lfo2;
}

bool isJoystick(ModSource source) noexcept
{
    return source == ModSource::joystick1x || source == ModSource::joystick1y;
}

// In simplified mode only the macros that drive the simplified sound are modulated; the filter
// shape macro is not one of them.
bool passesSimplifiedGate(int dest) noexcept
{
    switch (static_cast<ModDest>(dest))
    {
    case ModDest::macroFilter:
    case ModDest::macroAmpShape:
    case ModDest::macroGrit:
    case ModDest::macroCrush:
    case ModDest::macroSpace:
        return true;
    default:
        return false;
    }
}

// Moves a 0..1 value towards 1 (m > 0) or 0 (m < 0) by the share |m| of the way there.
float push(float x, float m) noexcept
{
    // From 0.5, m = 0.5 gives 0.75 and m = -0.5 gives 0.25. Several cells can add up to more than
    // 1, and the clamp catches that: m = 1.5 would give 1.25.
    x = m >= 0.0f ? x + m * (1.0f - x) : x + m * x;
    return std::clamp(x, 0.0f, 1.0f);
}

ParamID paramOf(int dest) noexcept
{
    return kModDestParamIds[static_cast<std::size_t>(dest)];
}

} // namespace

namespace
{
// Indexed by the ModSource value, so the order has to follow the enumerators.
constexpr const char* kModSourceIds[kModSourceCount] = {"velocity",   "aftertouch", "joystick1x",
                                                        "joystick1y", "lfo",        "lfo2"};
} // namespace

std::optional<ModSource> modSourceForId(std::string_view id) noexcept
{
    for (int i = 0; i < kModSourceCount; ++i)
        if (id == kModSourceIds[i])
            return static_cast<ModSource>(i);
    return std::nullopt;
}

const char* modSourceId(ModSource source) noexcept
{
    const int index = static_cast<int>(source);
    return index >= 0 && index < kModSourceCount ? kModSourceIds[index] : "";
}

std::optional<ModDest> modDestForParamId(ParamID id) noexcept
{
    // The table lists the panning choice for this destination, so a search would not find the
    // width.
    if (id == ParamID::spreadWidth)
        return ModDest::spread;
    for (int d = 0; d < kModDestCount; ++d)
    {
        if (kModDestParamIds[static_cast<std::size_t>(d)] == id)
            return static_cast<ModDest>(d);
    }
    return std::nullopt;
}

// The array has no initialiser of its own, and a zero would read as a real modulated value.
ModMatrix::ModMatrix() noexcept
{
    for (auto& entry : modulated)
        entry.store(-1.0f, kRelaxed);
}

ModMatrix::ModMatrix(const ModMatrix& other) noexcept
{
    *this = other;
}

// Atomics cannot be copied as a whole, so they go across one by one, each consistent only in
// itself. The `shortcuts` flag, the mapping cache and the timing cache are not copied; the target
// keeps its own.
ModMatrix& ModMatrix::operator=(const ModMatrix& other) noexcept
{
    if (this == &other)
        return *this;
    amounts = other.amounts;
    for (std::size_t s = 0; s < sources.size(); ++s)
        sources[s].store(other.sources[s].load(kRelaxed), kRelaxed);
    simplified = other.simplified;
    smoothed = other.smoothed;
    smoothingCoefficient = other.smoothingCoefficient;
    for (std::size_t d = 0; d < modulated.size(); ++d)
        modulated[d].store(other.modulated[d].load(kRelaxed), kRelaxed);
    return *this;
}

void ModMatrix::setBlockTiming(int samples, double sampleRate) noexcept
{
    // Written as a negated comparison so that a NaN rate is rejected too; the previous coefficient
    // then stays in force.
    if (samples < 1 || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return;
    // Every control tick asks with the same tick length and rate: the exponential is worked out
    // again only when they change.
    if (samples != timedSamples || sampleRate != timedRate)
    {
        timedSamples = samples;
        timedRate = sampleRate;
        // For 32 samples at 48000 Hz this is 1 - exp(-32 / 240), about 0.125 of the remaining
        // distance per tick.
        timedCoefficient = static_cast<float>(1.0 - std::exp(-samples / (0.005 * sampleRate)));
    }
    // Stored even when the timing is unchanged, because copying another matrix replaces this
    // coefficient but not the cached one.
    smoothingCoefficient = timedCoefficient;
}

void ModMatrix::setCell(ModSource source, ModDest dest, float value) noexcept
{
    if (!validSource(source) || !validDest(dest) || !std::isfinite(value))
        return;
    // A joystick's direction comes from the sign of its source value, so its cell holds only a
    // strength: -0.5 is stored as 0.5.
    if (isJoystick(source))
        value = std::fabs(value);
    amounts[static_cast<std::size_t>(source)][static_cast<std::size_t>(dest)] =
        std::clamp(value, -1.0f, 1.0f);
}

float ModMatrix::amount(ModSource source, ModDest dest) const noexcept
{
    if (!validSource(source) || !validDest(dest))
        return 0.0f;
    return amounts[static_cast<std::size_t>(source)][static_cast<std::size_t>(dest)];
}

// Looks at the targets only, so a cleared cell that is still gliding out does not count, whereas
// allCellsEmpty does count it.
bool ModMatrix::anyActive() const noexcept
{
    for (const auto& row : amounts)
    {
        for (float a : row)
        {
            if (a != 0.0f)
                return true;
        }
    }
    return false;
}

void ModMatrix::setSource(ModSource source, float value) noexcept
{
    // Only non-finite values are turned away; the range is not enforced, so callers have to keep
    // to the one given for each source.
    if (!validSource(source) || !std::isfinite(value))
        return;
    sources[static_cast<std::size_t>(source)].store(value, kRelaxed);
}

float ModMatrix::source(ModSource source) const noexcept
{
    if (!validSource(source))
        return 0.0f;
    return sources[static_cast<std::size_t>(source)].load(kRelaxed);
}

// Clears the smoothed amounts along with the targets, so nothing glides out afterwards. Source
// values and the simplified flag stay as they are.
void ModMatrix::clearAll() noexcept
{
    for (auto& row : amounts)
        row.fill(0.0f);
    for (auto& row : smoothed)
        row.fill(0.0f);
    for (auto& entry : modulated)
        entry.store(-1.0f, kRelaxed);
}

// Skips the clamping and the joystick rule of setCell, so the cells must already obey them.
// `cells` must not be this matrix's own `amounts`, which clearAll zeroes before the copy.
void ModMatrix::installAmounts(const ModMatrixAmounts& cells) noexcept
{
    clearAll();
    amounts = cells;
    snapSmoothing();
}

void ModMatrix::snapSmoothing() noexcept
{
    smoothed = amounts;
}

void ModMatrix::setModulated(int dest, float value) noexcept
{
    modulated[static_cast<std::size_t>(dest)].store(value, kRelaxed);
}

// Each call moves the smoothed amounts one step, so a destination must be advanced at most once
// per tick or its glide runs too fast.
ModMatrix::Sums ModMatrix::advanceCells(int dest) noexcept
{
    Sums sums;
    const auto d = static_cast<std::size_t>(dest);
    if (shortcuts)
    {
        // Either sign of zero is an empty cell: with the sign bits dropped, the column is empty
        // exactly when the bits of all its targets and smoothed amounts add up to none.
        std::uint32_t bits = 0;
        for (std::size_t s = 0; s < amounts.size(); ++s)
            bits |=
                std::bit_cast<std::uint32_t>(amounts[s][d]) | std::bit_cast<std::uint32_t>(smoothed[s][d]);
        if ((bits & 0x7FFFFFFFu) == 0)
            return sums;
    }
    for (std::size_t s = 0; s < amounts.size(); ++s)
    {
        const float target = amounts[s][d];
        float& current = smoothed[s][d];
        if (target == 0.0f && current == 0.0f)
            continue;
        // Set even when the source is at zero: the destination then shows its plain value instead
        // of -1, and the raw value stays untouched.
        sums.active = true;
        // With a coefficient of 0.25, a cell going from 0 to 1 passes 0.25 and then 0.4375.
        current += (target - current) * smoothingCoefficient;
        if (std::fabs(target - current) < kSnapDistance)
            current = target;
        const float contribution = current * sources[s].load(kRelaxed);
        if (inGroupA(static_cast<int>(s)))
            sums.groupA += contribution;
        else
            sums.groupB += contribution;
    }
    return sums;
}

void ModMatrix::applyMapped(int dest, float& raw) noexcept
{
    const Sums sums = advanceCells(dest);
    if (!sums.active)
    {
        setModulated(dest, -1.0f);
        return;
    }
    const ParamID param = paramOf(dest);
    const auto d = static_cast<std::size_t>(dest);
    // Compares bits so that only an identical input reuses the cached mapping, and a NaN matches
    // itself. The valid flag keeps the zero-filled cache from matching a first raw value of 0.
    const bool sameRaw =
        mappedValid[d] && std::bit_cast<std::uint32_t>(raw) == std::bit_cast<std::uint32_t>(mappedRaw[d]);
    if (!shortcuts || !sameRaw)
    {
        // The key is the value as it came in, before modulation, so a resting parameter matches
        // again on the next tick even while its output moves.
        mappedRaw[d] = raw;
        mappedNormalized[d] = paramRawToNormalized(param, raw);
        mappedValid[d] = true;
    }
    float x = mappedNormalized[d];
    if (sums.groupA != 0.0f)
        x = push(x, sums.groupA);
    if (sums.groupB != 0.0f)
        x = push(x, sums.groupB);
    setModulated(dest, x);
    // An unmodulated value is left exactly as it was, not passed through the mapping and back.
    if (sums.groupA != 0.0f || sums.groupB != 0.0f)
        raw = paramNormalizedToRaw(param, x);
}

void ModMatrix::applyDest(ModDest dest, float& raw) noexcept
{
    if (!validDest(dest))
        return;
    const int d = static_cast<int>(dest);
    // Returns before advanceCells, so the cells of a held-back destination do not glide; once
    // simplified mode ends they carry on from where they stood.
    if (simplified && !passesSimplifiedGate(d))
    {
        setModulated(d, -1.0f);
        return;
    }
    applyMapped(d, raw);
}

// Asked on every control tick: with 256-bit vectors where the processor has them, eight cells at a time.
ZAVRIN_WIDE_CLONES bool ModMatrix::allCellsEmpty() const noexcept
{
    // Either sign of zero is an empty cell: with the sign bits dropped, the matrix is empty exactly
    // when the bits of all its targets and smoothed amounts add up to none; eight cells at a time.
    using WideInts = std::uint32_t __attribute__((vector_size(32)));
    // The loops below walk the nested arrays as one flat run of cells, which needs them to be free
    // of padding.
    static_assert(sizeof(ModMatrixAmounts) == sizeof(float) * kModSourceCount * kModDestCount);
    constexpr std::size_t kCells = static_cast<std::size_t>(kModSourceCount) * kModDestCount;
    const auto* targets = reinterpret_cast<const unsigned char*>(amounts.data());
    const auto* current = reinterpret_cast<const unsigned char*>(smoothed.data());
    WideInts lanes{};
    std::size_t i = 0;
#pragma GCC unroll 20
    // The 150 cells make 18 full groups of eight; the six left over are handled after the loop.
    for (; i + 8 <= kCells; i += 8)
    {
        WideInts a;
        WideInts b;
        // Copying through memcpy asks for no 32-byte alignment of the arrays and keeps the change
        // of type within the aliasing rules.
        std::memcpy(&a, targets + i * sizeof(float), sizeof a);
        std::memcpy(&b, current + i * sizeof(float), sizeof b);
        lanes |= a | b;
    }
    std::uint32_t bits = 0;
    for (std::size_t lane = 0; lane < 8; ++lane)
        bits |= lanes[lane];
    for (; i < kCells; ++i)
    {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        std::memcpy(&a, targets + i * sizeof(float), sizeof a);
        std::memcpy(&b, current + i * sizeof(float), sizeof b);
        bits |= a | b;
    }
    return (bits & 0x7FFFFFFFu) == 0;
}

// With the shortcuts off this is false even for an empty matrix, which sends the apply functions
// through their full working.
bool ModMatrix::emptyWithShortcuts() const noexcept
{
    return shortcuts && allCellsEmpty();
}

// `Dests` has to name exactly the destinations the caller's full working would mark. One left out
// would keep showing its last value after the matrix became empty.
template <ModDest... Dests>
bool ModMatrix::leaveUnmodulatedWhenEmpty(bool cellsEmpty) noexcept
{
    // What every destination's own working gives when no cell is set and none glides: it is not
    // modulated, its raw value is left as it is, and no smoothed amount moves. The destinations are
    // known when compiled, so the marks are plain stores, in the order given.
    if (!shortcuts || !cellsEmpty)
        return false;
    (setModulated(static_cast<int>(Dests), -1.0f), ...);
    return true;
}

void ModMatrix::applyToVoice(VoiceParams& voice, bool cellsEmpty) noexcept
{
    if (leaveUnmodulatedWhenEmpty<ModDest::filterCutoff, ModDest::filterEnvAmount, ModDest::ampEnvDecay,
                                  ModDest::spread, ModDest::percVolume, ModDest::voice1Volume,
                                  ModDest::voice2Volume, ModDest::voice1Thicken, ModDest::voice2Thicken>(
            cellsEmpty))
        return;
    applyDest(ModDest::filterCutoff, voice.filterCutoff);
    applyDest(ModDest::filterEnvAmount, voice.filterEnvAmount);
    applyDest(ModDest::ampEnvDecay, voice.ampEnvDecay);
    applyPanningWidth(voice);
    applyDest(ModDest::percVolume, voice.percVolume);
    applyDest(ModDest::voice1Volume, voice.voice1Volume);
    applyDest(ModDest::voice2Volume, voice.voice2Volume);
    applyDest(ModDest::voice1Thicken, voice.voice1Thicken);
    applyDest(ModDest::voice2Thicken, voice.voice2Thicken);
}

// The panning width is 0..1 in itself, so it is modulated directly, in every mode.
void ModMatrix::applyPanningWidth(VoiceParams& voice) noexcept
{
    // paramOf gives the panning choice for this destination, not the width, so applyMapped would
    // use the wrong parameter's range. Going round applyDest also skips the simplified-mode gate.
    const int d = static_cast<int>(ModDest::spread);
    const Sums sums = advanceCells(d);
    if (!sums.active)
    {
        setModulated(d, -1.0f);
        return;
    }
    float x = voice.spreadWidth;
    if (sums.groupA != 0.0f)
        x = push(x, sums.groupA);
    if (sums.groupB != 0.0f)
        x = push(x, sums.groupB);
    setModulated(d, x);
    if (sums.groupA != 0.0f || sums.groupB != 0.0f)
        voice.spreadWidth = x;
}

void ModMatrix::applyToEffects(EffectsParams& effects, bool cellsEmpty) noexcept
{
    if (leaveUnmodulatedWhenEmpty<ModDest::fxCompMix, ModDest::fxSatCtrl2, ModDest::fxSatMix,
                                  ModDest::fxCrushCtrl2, ModDest::fxCrushMix, ModDest::fxReverbMix,
                                  ModDest::fxDelayMix, ModDest::fxReverbCtrl1>(cellsEmpty))
        return;
    // In simplified mode applyDest marks these seven unmodulated and leaves their values alone.
    // The reverb space has its own function, without that gate.
    applyDest(ModDest::fxCompMix, effects.compReduction);
    applyDest(ModDest::fxSatCtrl2, effects.satHarmonics);
    applyDest(ModDest::fxSatMix, effects.satAmount);
    applyDest(ModDest::fxCrushCtrl2, effects.crushRate);
    applyDest(ModDest::fxCrushMix, effects.crushMix);
    applyDest(ModDest::fxReverbMix, effects.reverbMix);
    applyDest(ModDest::fxDelayMix, effects.delayMix);
    applyReverbSpace(effects.reverbSpace, effects.reverbFamily);
}

// Only the room family is modulated, within its own share of the space control (0.25..1), so the
// modulation can never move the sound into another family.
void ModMatrix::applyReverbSpace(float& space, ReverbFamily family) noexcept
{
    const int d = static_cast<int>(ModDest::fxReverbCtrl1);
    // Advanced before the family is checked, so the cells keep gliding under other families and
    // have no old glide to catch up on when the room returns.
    const Sums sums = advanceCells(d);
    if (family != ReverbFamily::room || !sums.active)
    {
        setModulated(d, -1.0f);
        return;
    }
    // Maps the room's share onto 0..1 and back below: a space of 0.4 becomes 0.2, a push of 0.5
    // makes it 0.6, and that returns as 0.7.
    float x = std::clamp((space - 0.25f) / 0.75f, 0.0f, 1.0f);
    if (sums.groupA != 0.0f)
        x = push(x, sums.groupA);
    if (sums.groupB != 0.0f)
        x = push(x, sums.groupB);
    const float y = x * 0.75f + 0.25f;
    // Stores the position on the whole space control, not the one inside the room's share, so the
    // display can compare it with the control.
    setModulated(d, y);
    if (sums.groupA != 0.0f || sums.groupB != 0.0f)
        space = y;
}

void ModMatrix::applyToPhrasePerformance(PhrasePerformance& performance, bool cellsEmpty) noexcept
{
    if (leaveUnmodulatedWhenEmpty<ModDest::phraseGate, ModDest::phraseStrum>(cellsEmpty))
        return;
    applyDest(ModDest::phraseGate, performance.gate);
    applyDest(ModDest::phraseStrum, performance.strum);
}

void ModMatrix::applyToMacros(SimplifiedMacroValues& macros, bool cellsEmpty) noexcept
{
    if (leaveUnmodulatedWhenEmpty<ModDest::macroFilter, ModDest::macroFilterShape, ModDest::macroAmpShape,
                                  ModDest::macroGrit, ModDest::macroCrush, ModDest::macroSpace>(cellsEmpty))
        return;
    applyDest(ModDest::macroFilter, macros.filter);
    applyDest(ModDest::macroFilterShape, macros.filterShape);
    applyDest(ModDest::macroAmpShape, macros.ampShape);

    // A switched-off macro is not modulated, and its cells do not glide meanwhile.
    const auto applyIfEnabled = [this](ModDest dest, bool enabled, float& value)
    {
        // The smoothed amounts stay frozen while the macro is off, and the glide resumes from
        // there once it is on again.
        if (enabled)
            applyDest(dest, value);
        else
            setModulated(static_cast<int>(dest), -1.0f);
    };
    applyIfEnabled(ModDest::macroGrit, macros.gritEnable, macros.grit);
    applyIfEnabled(ModDest::macroCrush, macros.crushEnable, macros.crush);
    applyIfEnabled(ModDest::macroSpace, macros.spaceEnable, macros.space);
}

// Pushes from the value it is given, so that has to be the unmodulated one. The note's own
// velocity stands in for the stored one: a cell of 0.5 at velocity 0.8 sums to 0.4 and moves a
// normalised 0.5 to 0.7.
float ModMatrix::resolveForVelocity(ModDest dest, float value, float velocity) const noexcept
{
    if (!validDest(dest) || !std::isfinite(velocity))
        return value;
    const int d = static_cast<int>(dest);
    if (simplified && !passesSimplifiedGate(d))
        return value;

    float groupA = 0.0f;
    float groupB = 0.0f;
    for (std::size_t s = 0; s < amounts.size(); ++s)
    {
        const float target = amounts[s][static_cast<std::size_t>(d)];
        const float current = smoothed[s][static_cast<std::size_t>(d)];
        // Only the smoothed amount contributes, so a newly set cell has no effect on notes until a
        // tick has started its glide.
        if (target == 0.0f && current == 0.0f)
            continue;
        const bool isVelocity = static_cast<ModSource>(s) == ModSource::velocity;
        const float sourceValue = isVelocity ? velocity : sources[s].load(kRelaxed);
        if (inGroupA(static_cast<int>(s)))
            groupA += current * sourceValue;
        else
            groupB += current * sourceValue;
    }
    // Returns the value as it came, since a trip through the mapping and back could alter it
    // slightly.
    if (groupA == 0.0f && groupB == 0.0f)
        return value;

    const ParamID param = paramOf(d);
    float x = paramRawToNormalized(param, value);
    if (groupA != 0.0f)
        x = push(x, groupA);
    if (groupB != 0.0f)
        x = push(x, groupB);
    return paramNormalizedToRaw(param, x);
}

float ModMatrix::resolveGateForVelocity(float gate, float velocity) const noexcept
{
    return resolveForVelocity(ModDest::phraseGate, gate, velocity);
}

float ModMatrix::resolveStrumAmountForVelocity(float strum, float velocity) const noexcept
{
    return resolveForVelocity(ModDest::phraseStrum, strum, velocity);
}

// Goes by the targets, not the smoothed amounts, so a cleared cell stops showing at once while its
// effect still glides out. Velocity and LFO cells ignore the source value, so an LFO passing
// through zero does not make the display blink.
bool ModMatrix::isDestinationLive(ModDest dest) const noexcept
{
    if (!validDest(dest))
        return false;
    const auto d = static_cast<std::size_t>(dest);
    const auto cell = [&](ModSource s) { return amounts[static_cast<std::size_t>(s)][d]; };
    const auto controllerCell = [&](ModSource s) { return cell(s) != 0.0f && source(s) != 0.0f; };
    return cell(ModSource::velocity) != 0.0f || controllerCell(ModSource::aftertouch) ||
           controllerCell(ModSource::joystick1x) || controllerCell(ModSource::joystick1y) ||
           cell(ModSource::lfo) != 0.0f || cell(ModSource::lfo2) != 0.0f;
}

} // namespace zavrin
