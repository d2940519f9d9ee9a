#pragma once

// Renders recordings from the General MIDI soundfont with effects off and float output. Each render
// gets a synthesiser of its own over the soundfont its thread loaded: a reused synthesiser carries
// state from one note to the next, and the same plan must always give the same samples.

#include "tools/resgen/Recipes.h"

#include <fluidsynth.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin::resgen
{

struct Recording
{
    std::vector<float> samples; // as stored: the 16-bit values divided by 32767
    std::vector<uint8_t> flac;
    double rawLevel = 0.0;        // loudness of the sound before it was normalised
    double level = 0.0;           // loudness as stored (root mean square of the first 300 ms)
    double loudnessLufs = -200.0; // loudness as stored (maximum momentary)
    double endLevelDb = 0.0;      // how loud it ends against its peak (endLevelDb)
    double rootNote = 0.0;        // pitch as a MIDI note; 0 for percussion
    bool rootMeasured = false;    // false: the key stands for the root
    int transposition = 0;        // semitones added to the key so that the patch sounds at the key
    int bendCents = 0;            // pitch bend it was played with
    std::string error;
};

class SampleRenderer
{
public:
    explicit SampleRenderer(const std::string& soundfontPath);
    ~SampleRenderer();
    SampleRenderer(const SampleRenderer&) = delete;
    SampleRenderer& operator=(const SampleRenderer&) = delete;

    const std::string& openError() const { return error; }

    // The synthesiser library fills its shared lookup tables when its first synthesiser is made, and
    // synthesisers made meanwhile on other threads do not wait for that. Call once before any thread
    // makes a renderer.
    static void initialiseLibrary();

    // Renders, shapes, measures and encodes one recording. A keyed recording whose pitch misses its
    // key by whole octaves is played again transposed; one that still misses fails.
    bool render(const RenderPlan& plan, Recording& recording);

private:
    bool renderRaw(const RenderPlan& plan, std::vector<float>& mono);

    fluid_settings_t* settings = nullptr;
    fluid_synth_t* loader = nullptr; // owns the loaded soundfont
    fluid_sfont_t* soundfont = nullptr;
    std::string error;
};

// Length of the stored recording in seconds, rounded to 0.1 ms.
double lengthSecondsOf(size_t sampleCount);

} // namespace zavrin::resgen
