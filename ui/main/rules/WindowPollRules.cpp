/*
 * Stateless rules for the window's polling: chord size, beat count, knob ring, poll interval,
 * toast ageing and capture text. The caller holds the counters and the toast's age and passes them
 * in. Numbers outside a table get a fallback instead of being used as an index.
 */
#include "ui/main/rules/WindowPollRules.h"

#include "engine/chords/Chord.h"
#include "engine/core/FixedText.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zavrin::ui
{

namespace
{

// By subdivision: 1/32, 1/16T, 1/16, 1/8T, 1/8, 1/4T, 1/4, 1/2, and one more entry of 4.
constexpr std::array<std::int32_t, 9> kBeatsPerSubdivision = {4, 3, 4, 3, 4, 3, 4, 4, 4};

// By modulation destination: the parameter whose knob shows its ring.
constexpr std::array<std::int32_t, 25> kModDestRingParams = {20, 26, 28, 48, 50, 51, 53, 54, 58, 60, 38, 40, 67,
                                                             68, 69, 70, 71, 72, 18, 15, 4,  9,  57, 94, 95};
constexpr int kSharedPanningDestination = 18;
constexpr int kSpreadWidthParam = 93;

} // namespace

int shownChordSize(int polyphony) noexcept
{
    return (polyphony == 5 || polyphony == 6) ? polyphony : 4;
}

int beatsPerSubdivision(int subdivision) noexcept
{
    if (subdivision < 0 || subdivision >= static_cast<int>(kBeatsPerSubdivision.size()))
        return 4;
    return kBeatsPerSubdivision[static_cast<std::size_t>(subdivision)];
}

int modRingParamFor(int destination) noexcept
{
    if (destination < 0 || destination >= static_cast<int>(kModDestRingParams.size()))
        return -1;
    // This destination bypasses its table entry: index 18 holds 18, but the ring shows on
    // parameter 93. The entry must stay, since the later ones are found by position.
    if (destination == kSharedPanningDestination)
        return kSpreadWidthParam;
    return kModDestRingParams[static_cast<std::size_t>(destination)];
}

int pollIntervalAfterQuietTicks(int quietTicks) noexcept
{
    return quietTicks >= kQuietTicksBeforeRest ? kRestingPollIntervalMs : kPollIntervalMs;
}

ToastAge ageToast(float elapsedSeconds, float step) noexcept
{
    ToastAge age;
    age.elapsedSeconds = elapsedSeconds + step;
    // Written as a negation so that a NaN age also returns here. An age exactly equal to the hold
    // time is not fading yet.
    if (!(age.elapsedSeconds > kToastHoldSeconds))
        return age;
    const float t = age.elapsedSeconds - kToastHoldSeconds;
    if (t >= kToastFadeSeconds)
    {
        age.visible = false;
        age.opacity = 0.0f;
        return age;
    }
    age.fading = true;
    // Opacity falls in a straight line: halfway through the fade it is 0.5.
    age.opacity = std::clamp(1.0f - t / kToastFadeSeconds, 0.0f, 1.0f);
    return age;
}

std::string captureToastText(bool complete, int notesMissing, const Chord& heldChord, ChordSpelling spelling)
{
    if (complete)
        return std::string(fixedTextView(spelledChordName(heldChord, spelling)));
    // Only a count of one takes the singular; 2 gives "2 more notes required".
    if (notesMissing == 1)
        return "1 more note required";
    return std::to_string(notesMissing) + " more notes required";
}

} // namespace zavrin::ui
