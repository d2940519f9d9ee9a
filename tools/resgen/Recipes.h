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

// Everything needed to render one recording, made from the catalogue and the recipe tables.
struct RenderPlan
{
    std::string sampleName;
    int bank = 0;
    int program = 0;
    int key = 60; // played key (the zone's key plus any transposition)
    int velocity = 100;
    int bendCents = 0;        // pitch bend (at most an octave either way)
    size_t holdSamples = 0;   // key held this long, then released
    size_t lengthSamples = 0; // cap on the length; the exact length when exactLength is set
    bool exactLength = false; // the instrument's longest recording, cut to exactly lengthSamples
    Treatment treatment = Treatment::None;
    double lowpassHz = 0.0;
    double ringHz = 0.0; // ring modulator frequency of the prepared piano
    uint32_t seed = 1;
    bool checkPitch = false; // keyed and harmonic: the pitch must match the key
    int catalogueKey = -1;   // the key the recording is named after
};

// The plan of one zone of the catalogue; false with a message when no recipe covers it.
bool planZone(const Catalogue& catalogue, int zoneIndex, RenderPlan& plan, std::string& error);

// The number of samples of an instrument's longest recording: the largest count whose length in
// seconds, rounded to 0.1 ms, is the catalogue's figure.
size_t longestSampleCount(const CatalogueInstrument& instrument);

// Loudness (noteLoudness) that every zone of an instrument's loudest layer plays at once its gain
// is applied; softer layers sit below it.
constexpr double kTargetLevel = 0.25;

} // namespace zavrin::resgen
