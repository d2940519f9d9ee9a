#pragma once

// How each recording is made: which General MIDI patch plays it, at which velocity, for how long,
// and what is done to the sound afterwards. Together with the catalogue this decides every sample.

#include "tools/resgen/Catalogue.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zavrin::resgen
{

constexpr int kSampleRate = 48000;
constexpr size_t kMinimumSamples = 4839;
constexpr double kPitchToleranceSemitones = 0.5; // a keyed recording further from its key fails the build
constexpr double kStoredPeak = 0.89125093813;    // -1 dBFS: every recording is stored with this peak
constexpr double kEndLevelDb = -60.0;  // every recording has died away this far below its peak when it ends
constexpr double kStopLevelDb = -75.0; // rendering stops this far below the peak (drive may raise the tail)

enum class Treatment
{
    None,
    TapedPiano,    // low-pass, slow wow, soft saturation
    MutedGrand,    // low-pass, faster decay
    Pianet,        // low-pass, slightly faster decay
    Wurlitzer,     // drive that grows with velocity
    PreparedPiano, // damped, low-passed, ring-modulated
    BrownNoise,    // synthesised: integrated noise with a fixed seed
};

// How the pitch of a keyed recording is judged.
enum class PitchKind
{
    Harmonic,          // periodic or piano-like: a period search and a fit of its partials
    Vibrato,           // held with vibrato (voices, bowed and blown): the upper partials swing too
                       // far to fit, so the fundamental alone, averaged over seconds
    StrikeFundamental, // bars (glockenspiel): the strike tone is the lowest partial, measured alone
    Nominal,           // tubes (chimes): the strike tone is a virtual pitch no partial carries, so
                       // the soundfont's own mapping of the key is trusted
};

// Everything needed to render one recording, made from the catalogue and the recipe tables.
struct RenderPlan
{
    std::string sampleName;
    int bank = 0;
    int program = 0;
    int key = 60; // played key (the zone's key plus any transposition)
    int velocity = 100;
    int bendCents = 0;         // pitch bend (at most an octave either way)
    size_t holdSamples = 0;    // key held this long, then released
    size_t lengthSamples = 0;  // cap on the length; the exact length when exactLength is set
    size_t releaseSamples = 0; // a sound still ringing at the cap dies away over this long
    bool exactLength = false;  // the instrument's longest recording, exactly lengthSamples long
    Treatment treatment = Treatment::None;
    double lowpassHz = 0.0;
    double ringHz = 0.0; // ring modulator frequency of the prepared piano
    uint32_t seed = 1;
    bool checkPitch = false; // keyed: the pitch must match the key
    PitchKind pitch = PitchKind::Harmonic;
    int catalogueKey = -1;    // the key the recording is named after
    double levelTrimDb = 0.0; // the instrument's level against the others, beyond equal loudness
};

// The plan of one zone of the catalogue; false with a message when no recipe covers it.
bool planZone(const Catalogue& catalogue, int zoneIndex, RenderPlan& plan, std::string& error);

// How the pitch of a keyed instrument's recordings is judged, by the instrument's name or the name
// of one of its recordings; Harmonic for an unknown name.
PitchKind pitchKindOf(const std::string& instrumentName);

// The number of samples of an instrument's longest recording: the largest count whose length in
// seconds, rounded to 0.1 ms, is the catalogue's figure.
size_t longestSampleCount(const CatalogueInstrument& instrument);

// Loudness (maximum momentary, LUFS) that every zone of an instrument's loudest layer plays at once
// its gain is applied; softer layers sit below it by their level table. Through the voices, at
// volume 0.8 and velocity 100, a 4-note chord then plays as loud as one of the wavetables.
constexpr double kTargetLufs = -4.4;

// Peak that every percussion take is installed at (its stored peak times its gain): the percussion
// voices scale it by their volume and the velocity to where the synthesised hits peak.
constexpr double kPercussionTargetPeak = 2.66;

} // namespace zavrin::resgen
