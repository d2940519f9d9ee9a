#include "engine/chords/ChordVoicer.h"

#include "engine/chords/InsertionSort.h"
#include "engine/chords/VoicingShapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>

namespace zavrin
{

namespace
{

std::size_t at(int i)
{
    return static_cast<std::size_t>(i);
}

int noteCount(const Chord& chord)
{
    return std::clamp(static_cast<int>(chord.count), 0, 6);
}

// Note k of a chord repeated upwards an octave at a time to fill more voices, at most 127.
int extendedNote(const Chord& chord, int count, int k)
{
    return std::min(127, chord.notes[at(k % count)] + 12 * (k / count));
}

// The depth-first search of voice leading: each voice tries the placements of its target tone
// nearest its previous pitch, and the assignment of least cost wins (the first, among equals).
struct VoiceLeadSearch
{
    bool prune = false;
    int voices = 0;
    std::array<int, 6> previous{};
    std::array<std::array<int, 32>, 6> candidates{};
    std::array<int, 6> candidateCount{};
    float centre = 0.0f;
    float targetMean = 0.0f;
    std::array<int, 6> current{};
    std::array<int, 6> best{};
    float bestCost = std::numeric_limits<float>::infinity();
    bool found = false;

    float cost() const
    {
        int movement = 0;
        int sum = 0;
        int highest = current[0];
        int lowest = current[0];
        for (int i = 0; i < voices; ++i)
        {
            movement += std::abs(current[at(i)] - previous[at(i)]);
            sum += current[at(i)];
            highest = std::max(highest, current[at(i)]);
            lowest = std::min(lowest, current[at(i)]);
        }
        const float mean = static_cast<float>(sum) / static_cast<float>(voices);
        return static_cast<float>(movement) + 1.2f * std::fabs(mean - centre) +
               0.2f * static_cast<float>(highest - lowest) +
               4.0f * std::max(0.0f, std::fabs(mean - targetMean) - 3.0f);
    }

    // Movement plus a fifth of the span of voices 0..voice: no completion can cost less.
    float lowerBound(int voice) const
    {
        int movement = 0;
        int highest = current[0];
        int lowest = current[0];
        for (int i = 0; i <= voice; ++i)
        {
            movement += std::abs(current[at(i)] - previous[at(i)]);
            highest = std::max(highest, current[at(i)]);
            lowest = std::min(lowest, current[at(i)]);
        }
        return static_cast<float>(movement) + 0.2f * static_cast<float>(highest - lowest);
    }

    void run(int voice)
    {
        if (voice == voices)
        {
            const float c = cost();
            if (c < bestCost)
            {
                bestCost = c;
                best = current;
                found = true;
            }
            return;
        }
        for (int c = 0; c < candidateCount[at(voice)]; ++c)
        {
            const int pitch = candidates[at(voice)][at(c)];
            if (std::find(current.begin(), current.begin() + voice, pitch) != current.begin() + voice)
                continue;
            current[at(voice)] = pitch;
            if (prune && found && bestCost < lowerBound(voice))
                continue;
            run(voice + 1);
        }
    }
};

// The note of pitch class `pc` nearest to `p`; at equal distance the one in p's own octave, then
// the lower one.
int anchorNear(int p, int pc)
{
    int anchor = std::clamp(12 * (p / 12) + pc, 0, 127);
    int distance = std::abs(anchor - p);
    for (int value = pc; value <= 127; value += 12)
        if (std::abs(value - p) < distance)
        {
            anchor = value;
            distance = std::abs(value - p);
        }
    return anchor;
}

void gatherCandidates(VoiceLeadSearch& search, int voice, int anchor, int pc)
{
    auto& list = search.candidates[at(voice)];
    int& count = search.candidateCount[at(voice)];
    count = 0;
    const int ranges[3][2] = {{anchor - 7, anchor + 7}, {anchor - 19, anchor - 5}, {anchor + 5, anchor + 19}};
    for (const auto& range : ranges)
        for (int pitch = std::max(range[0], 0); pitch <= std::min(range[1], 127); ++pitch)
        {
            if (pitch % 12 != pc || count >= static_cast<int>(list.size()))
                continue;
            if (std::find(list.begin(), list.begin() + count, pitch) == list.begin() + count)
                list[at(count++)] = pitch;
        }
    if (count == 0)
        list[at(count++)] = pc + 60;
}

Chord withCore(const Chord& chord, const ChordCore& core)
{
    Chord result = chord;
    result.notes.fill(0);
    result.count = std::clamp(static_cast<int>(core.count), 0, 6);
    for (int i = 0; i < result.count; ++i)
        result.notes[at(i)] = core.notes[at(i)];
    return result;
}

ChordCore coreOf(const Chord& chord)
{
    ChordCore core;
    core.count = noteCount(chord);
    for (int i = 0; i < core.count; ++i)
        core.notes[at(i)] = chord.notes[at(i)];
    return core;
}

void sortNotes(Chord& chord)
{
    insertionSort(chord.notes.data(), chord.notes.data() + noteCount(chord));
}

Chord shiftedByOctaves(const Chord& chord, int octave)
{
    // Beyond eleven octaves every note is pinned to an end of the range anyway.
    const int shift = 12 * std::clamp(octave, -11, 11);
    Chord result = chord;
    for (int i = 0; i < noteCount(result); ++i)
        result.notes[at(i)] = static_cast<std::int8_t>(std::clamp(result.notes[at(i)] + shift, 0, 127));
    sortNotes(result);
    return result;
}

// The mean note of a voicing filled to `voices` voices: the register the following chords keep near.
float registerCentre(const Chord& chord, int voices)
{
    const int c = noteCount(chord);
    if (c == 0 || voices <= 0)
        return 0.0f;
    if (c == 1)
        return static_cast<float>(chord.notes[0]);
    int sum = 0;
    for (int k = 0; k < voices; ++k)
        sum += extendedNote(chord, c, k);
    return static_cast<float>(sum) / static_cast<float>(voices);
}

// A voicing is led only to a different chord: pressing the same pad again replays it as it is.
bool authoredDifferently(const Chord& a, const Chord& b)
{
    return !fixedNameEquals(a.name, b.name) || a.shape != b.shape || a.noRoot != b.noRoot ||
           a.inversion != b.inversion || a.captured != b.captured || a.inversionBasis != b.inversionBasis;
}

// The pad's inversion steps, authored against its own note count, mapped onto a realization of
// `realized` notes, so that a whole turn of the authored chord is a whole turn of the realized one.
int realizedInversionSteps(const Chord& chord, int realized)
{
    const int basis =
        chord.inversionBasis != 0 ? chord.inversionBasis : std::max(1, static_cast<int>(chord.count));
    const int inversion = std::clamp(static_cast<int>(chord.inversion), -3 * basis, 3 * basis);
    int turns = inversion / basis;
    int rest = inversion % basis;
    if (rest < 0)
    {
        --turns;
        rest += basis;
    }
    const int n = std::max(1, realized);
    return turns * n + std::min(rest, n - 1);
}

} // namespace

Chord applyInversion(const Chord& chord, int steps) noexcept
{
    Chord result = chord;
    const int count = noteCount(result);
    if (count == 0)
        return result;
    sortNotes(result);
    // Every effective step moves the note sum towards an end of the range, so after this many
    // steps all notes sit at 0 or 127 and further steps change nothing.
    constexpr int kMaxEffectiveSteps = 6 * 128;
    const int repeats = std::min(std::abs(steps), kMaxEffectiveSteps);
    for (int i = 0; i < repeats; ++i)
    {
        if (steps > 0)
        {
            auto& lowest = result.notes[0];
            lowest = static_cast<std::int8_t>(std::min(127, lowest + 12));
        }
        else
        {
            auto& highest = result.notes[at(count - 1)];
            highest = static_cast<std::int8_t>(highest < 13 ? 0 : highest - 12);
        }
        insertionSort(result.notes.data(), result.notes.data() + count);
    }
    return result;
}

namespace detail
{

Chord voiceLeadImpl(const Chord& previous, const Chord& target, float centre, int voices, bool prune) noexcept
{
    VoiceLeadSearch search;
    search.prune = prune;
    search.voices = std::clamp(voices, 1, 6);
    search.centre = centre;

    const int previousCount = noteCount(previous);
    const int targetCount = noteCount(target);
    int targetSum = 0;
    for (int i = 0; i < search.voices; ++i)
    {
        const int p = previousCount < 2 ? (previousCount == 1 ? previous.notes[0] : 60)
                                        : extendedNote(previous, previousCount, i);
        const int tone = targetCount < 2 ? target.notes[0] : extendedNote(target, targetCount, i);
        const int pc = ((tone % 12) + 12) % 12;
        search.previous[at(i)] = p;
        targetSum += tone;
        gatherCandidates(search, i, anchorNear(p, pc), pc);
    }
    search.targetMean =
        targetCount == 0 ? 0.0f : static_cast<float>(targetSum) / static_cast<float>(search.voices);

    search.run(0);

    Chord result = target;
    result.notes.fill(0);
    result.count = search.voices;
    const auto& chosen = search.found ? search.best : search.previous;
    for (int i = 0; i < search.voices; ++i)
        result.notes[at(i)] = static_cast<std::int8_t>(std::clamp(chosen[at(i)], 0, 127));
    return result;
}

} // namespace detail

void ChordVoicer::reset() noexcept
{
    *this = ChordVoicer{};
}

Chord ChordVoicer::voice(const Chord& chord, const ChordRealizationSet& realizations, bool voiceLeading,
                         int octave, PolyphonyCount polyphonyCount) noexcept
{
    // The chord size indexes the realizations, so anything but 4, 5 or 6 is brought into range.
    const int size = std::clamp(static_cast<int>(polyphonyCount), 4, 6);
    if (size != polyphony)
    {
        hasPrevious = false;
        lastOutputValid = false;
        polyphony = size;
    }

    const ChordCore& realization = realizations.entries[at(size - 4)];
    Chord voicing = withCore(chord, realization);

    if (chord.captured)
    {
        hasPrevious = false;
        previousSource = chord;
        const Chord result = shiftedByOctaves(voicing, octave);
        lastOutput = result;
        lastOutputValid = true;
        return result;
    }

    // An empty chord has no tones to lead to; leading it would make an empty pad sound.
    const bool led =
        voiceLeading && hasPrevious && voicing.count > 0 && authoredDifferently(chord, previousSource);
    if (led)
        voicing = detail::voiceLeadImpl(previousVoicing, voicing, centre, size, true);
    if (!hasPrevious)
        centre = registerCentre(voicing, size);
    previousVoicing = voicing;
    hasPrevious = true;
    previousSource = chord;

    const int steps = realizedInversionSteps(chord, realization.count);
    if (steps == 0)
    {
        sortNotes(voicing);
    }
    else if (led)
    {
        // Invert the realization's own tones, each taken at its lowest led placement, then fill.
        Chord tones = voicing;
        tones.notes.fill(0);
        tones.count = std::clamp(static_cast<int>(realization.count), 0, 6);
        for (int i = 0; i < tones.count; ++i)
        {
            const int tone = realization.notes[at(i)];
            int chosen = -1;
            for (int k = 0; k < noteCount(voicing); ++k)
            {
                const int note = voicing.notes[at(k)];
                if (note % 12 == ((tone % 12) + 12) % 12 && (chosen < 0 || note < chosen))
                    chosen = note;
            }
            tones.notes[at(i)] = static_cast<std::int8_t>(chosen >= 0 ? chosen : std::max(0, tone));
        }
        sortNotes(tones);
        voicing = withCore(voicing, materializeStack(coreOf(applyInversion(tones, steps)), size));
    }
    else
    {
        voicing = applyInversion(voicing, steps);
    }

    const Chord placed = shiftedByOctaves(voicing, octave);

    if (chord.shape != ChordVoicingShape::defaultShape)
    {
        const Chord result = detail::applyShapeImpl(placed, chord.shape, lastOutput, lastOutputValid, size,
                                                    detail::SearchPlan{});
        lastOutput = result;
        lastOutputValid = true;
        return result;
    }

    lastOutput = placed;
    lastOutputValid = true;
    return withCore(placed, materializeStack(coreOf(placed), size));
}

} // namespace zavrin
