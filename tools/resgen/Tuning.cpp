#include "tools/resgen/Tuning.h"

#include "tools/resgen/Dsp.h"

#include <algorithm>
#include <cmath>

namespace zavrin::resgen
{

namespace
{

PartialFit fitFrom(const std::vector<float>& samples, PitchKind kind, int key, double startSeconds)
{
    // Past the attack, where the pitch has settled, for two seconds; three for a held sound, whose
    // fundamental is taken as the centre of its cluster so that vibrato and chorus average out.
    const bool held = kind == PitchKind::Vibrato;
    const size_t start = std::min(static_cast<size_t>(startSeconds * kSampleRate), samples.size() / 2);
    const size_t length =
        std::min(static_cast<size_t>((held ? 3.0 : 2.0) * kSampleRate), samples.size() - start);
    if (held)
    {
        PartialFit centre;
        centre.hz = fundamentalCentreHz(samples, start, length, frequencyForMidiNote(key), kSampleRate);
        centre.partials = centre.hz > 0.0 ? 1 : 0;
        return centre;
    }
    return fitPartials(samples, start, length, frequencyForMidiNote(key), kSampleRate,
                       kind == PitchKind::StrikeFundamental ? 1 : 16);
}

double centsBetween(double hz, double referenceHz)
{
    return 1200.0 * std::log2(hz / referenceHz);
}

} // namespace

RootMeasurement measureRoot(const std::vector<float>& samples, PitchKind kind, int key, double periodHz)
{
    const RootMeasurement nominal{static_cast<double>(key), false};
    if (kind == PitchKind::Nominal)
        return nominal;
    const PartialFit fit = fitFrom(samples, kind, key, 0.1);
    if (fit.hz <= 0.0)
        return nominal;
    const double cents = centsBetween(fit.hz, frequencyForMidiNote(key));
    if (std::fabs(cents) > 50.0)
        return nominal;
    if (kind == PitchKind::StrikeFundamental)
        return {key + cents / 100.0, true};
    // A period of a few dozen samples is only resolved to several cents: high notes agree more
    // loosely, and above 2 kHz the period search does not judge at all.
    const bool periodJudges = fit.hz < 2000.0 && periodHz > 0.0;
    const double tolerance = fit.hz > 1000.0 ? 10.0 : 5.0;
    if (periodJudges && fit.residualCents <= 3.0 && std::fabs(centsBetween(fit.hz, periodHz)) <= tolerance)
        return {key + cents / 100.0, true};
    if (kind == PitchKind::Harmonic && fit.partials >= 4 && fit.residualCents <= 2.0)
        return {key + cents / 100.0, true};
    // A held sound's vibrato sways the period search; a high note's period is too short for it:
    // there the same measurement on a later stretch judges instead.
    if (kind == PitchKind::Vibrato || !periodJudges)
    {
        const bool held = kind == PitchKind::Vibrato;
        const PartialFit later = fitFrom(samples, kind, key, held ? 3.5 : 0.5);
        if (later.hz > 0.0 && fit.residualCents <= 3.0 &&
            std::fabs(centsBetween(later.hz, fit.hz)) <= (held ? 5.0 : 3.0))
            return {key + cents / 100.0, true};
    }
    return nominal;
}

TuningError tuningError(const std::vector<float>& samples, PitchKind kind, int key, double rootNote)
{
    if (kind == PitchKind::Nominal)
        return {};
    if (kind == PitchKind::Harmonic || kind == PitchKind::Vibrato)
    {
        // A recording octaves away from its key has partials near the key's too: judge the octave first.
        const int octave = octaveOfPitch(samples, static_cast<size_t>(0.1 * kSampleRate),
                                         frequencyForMidiNote(key), kSampleRate);
        if (octave != 0)
            return {true, 1200.0 * octave};
    }
    const PartialFit fit = fitFrom(samples, kind, key, 0.3);
    if (fit.hz <= 0.0 || fit.residualCents > 5.0)
        return {};
    return {true, centsBetween(fit.hz, frequencyForMidiNote(key)) - 100.0 * (rootNote - key)};
}

} // namespace zavrin::resgen
