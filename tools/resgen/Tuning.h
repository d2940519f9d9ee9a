#pragma once

// Where a keyed recording sounds: the root the playback corrects by, and how far a zone plays from
// its key once corrected. The generator sets the roots with the first; the checks of the material
// and the developer report judge them with the second, on a later stretch of the sound.

#include "tools/resgen/Recipes.h"

#include <vector>

namespace zavrin::resgen
{

struct RootMeasurement
{
    double note = 0.0;     // the recording's pitch as a MIDI note
    bool measured = false; // false: the measurement was not trustworthy and the key stands
};

// The root of a recording made to sound at `key` (the period search found `periodHz`, 0 when it
// found nothing). A harmonic sound counts as measured when the fit of its partials is tight and
// agrees with the period search within 5 cents (10 above 1 kHz), or, for a stretched (piano-like)
// series the period search cannot follow, when at least four partials fit within 2 cents. Above
// 2 kHz, where the period is too short to judge, the same fit on a later stretch may agree within
// 3 cents instead; a held sound with vibrato, judged by the centre of its fundamental over three
// seconds, within 5 cents of that centre three seconds later. A bar counts by its lowest partial.
// Otherwise, and for tubes, the key itself.
RootMeasurement measureRoot(const std::vector<float>& samples, PitchKind kind, int key, double periodHz);

struct TuningError
{
    bool measured = false; // false for tubes and for sounds whose partials did not stand out
    double cents = 0.0;    // how far the zone's key sounds from that key once played through its root
};

TuningError tuningError(const std::vector<float>& samples, PitchKind kind, int key, double rootNote);

} // namespace zavrin::resgen
