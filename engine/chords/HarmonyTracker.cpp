/*
 * Debounces the held notes into a current chord and caches its analysis. Each tick either confirms
 * the current chord, ages a differing set in `pending`, or counts down the release when nothing is
 * held. Until a new set is committed, the old chord and its analysis stay in force if it is still
 * latched. The analysis step comes last because it reads the frame this tick has just settled.
 */
#include "engine/chords/HarmonyTracker.h"

#include <algorithm>
#include <cstddef>

namespace zavrin
{

namespace
{

// A new note set becomes the chord once it has held still this long. The factor is kept in single
// precision so that 960 samples at 48 kHz (thirty 32-sample ticks) are enough.
constexpr float kDebounceSeconds = 0.02f;

int heldCount(const HeldNoteList& list)
{
    return std::clamp(static_cast<int>(list.count), 0, 12);
}

// Same notes in the same order; the weights do not count.
bool sameNotes(const HeldNoteList& a, const HeldNoteList& b)
{
    const int count = heldCount(a);
    if (count != heldCount(b))
        return false;
    return std::equal(a.notes.begin(), a.notes.begin() + count, b.notes.begin());
}

HeldNoteList copyOf(const HeldNoteList& list)
{
    HeldNoteList copy;
    copy.count = heldCount(list);
    for (int i = 0; i < copy.count; ++i)
    {
        copy.notes[static_cast<std::size_t>(i)] = list.notes[static_cast<std::size_t>(i)];
        copy.weights[static_cast<std::size_t>(i)] = list.weights[static_cast<std::size_t>(i)];
    }
    return copy;
}

std::uint16_t pitchClassMaskOf(const HeldNoteList& list)
{
    unsigned mask = 0;
    for (int i = 0; i < heldCount(list); ++i)
        mask |= 1u << (((list.notes[static_cast<std::size_t>(i)] % 12) + 12) % 12);
    return static_cast<std::uint16_t>(mask);
}

} // namespace

void HarmonyTracker::prepare(double rate) noexcept
{
    *this = HarmonyTracker{};
    // Must follow the reset above, which also clears the rate.
    sampleRate = rate;
}

void HarmonyTracker::update(const HeldNoteList& held, int rootPitchClass, std::uint32_t noteOnCount,
                            const HarmonyTiming& timing, float releaseHoldSeconds, int harmonicLimit,
                            int tickSamples) noexcept
{
    frame.timing = timing;
    frame.noteOnCount = noteOnCount;
    frame.active = heldCount(held) > 0;

    bool keepAnalysis = false; // otherwise the analysis is cleared
    if (frame.active)
    {
        releaseSamples = 0.0;
        if (frame.latched && sameNotes(held, frame.heldNotes))
        {
            // Returning to the current chord discards a half-aged set, so short excursions never
            // add up to a commit.
            pending = HeldNoteList{};
            pendingSamples = 0.0;
            // The root follows at once without a new commit; changeCount stays, and the cache
            // check below notices the root itself.
            frame.rootPitchClass = rootPitchClass;
            keepAnalysis = true;
        }
        else
        {
            if (sameNotes(held, pending))
            {
                pendingSamples += tickSamples;
            }
            else
            {
                // The weights are captured here, on the first tick of the set, and later ticks
                // with the same notes do not refresh them. That tick already counts towards the
                // debounce.
                pending = copyOf(held);
                pendingSamples = tickSamples;
            }

            if (pendingSamples >= static_cast<double>(kDebounceSeconds) * sampleRate)
            {
                frame.heldNotes = pending;
                frame.pitchClassMask = pitchClassMaskOf(pending);
                frame.rootPitchClass = rootPitchClass;
                frame.latched = true;
                // Also rises when the same notes return after the hold ran out, since an unlatched
                // chord must pass the debounce again.
                frame.changeCount += 1;
                pending = HeldNoteList{};
                pendingSamples = 0.0;
            }
            keepAnalysis = frame.latched;
        }
    }
    else
    {
        pending = HeldNoteList{};
        pendingSamples = 0.0;
        if (frame.latched)
        {
            // Counts only while latched and restarts when a note is held; a hold of 0 seconds ends
            // the chord on the first empty tick.
            releaseSamples += tickSamples;
            // The chord stays current for the hold; its notes stay in the frame after that.
            if (releaseSamples >= static_cast<double>(releaseHoldSeconds) * sampleRate)
                frame.latched = false;
        }
        keepAnalysis = frame.latched;
    }

    if (keepAnalysis)
    {
        // The change count stands in for the notes, so they need no comparison here. Anything new
        // that analyzeHarmony reads from the frame must join this key, or stale results would be
        // kept.
        if (analysis.valid && analyzedHarmonicLimit == harmonicLimit &&
            analyzedRootPitchClass == frame.rootPitchClass && analyzedChangeCount == frame.changeCount)
            return;
        analysis = analyzeHarmony(frame, harmonicLimit, sampleRate);
        analyzedHarmonicLimit = harmonicLimit;
        analyzedRootPitchClass = frame.rootPitchClass;
        analyzedChangeCount = frame.changeCount;
        return;
    }

    if (analysis.valid)
        analysis = HarmonyAnalysis{};
    analyzedHarmonicLimit = 0;
}

} // namespace zavrin
