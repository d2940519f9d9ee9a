/*
 * Gives the resource tests one shared set of expectations. Totals typed in by hand stand beside
 * zone rows that the ZONES macro pulls from the included measurements, so a test can hold one
 * against the other. The instrument table is built on first use and handed out by const reference;
 * the wavetable list is a compile-time constant.
 */
#pragma once

// What the embedded recordings must be: every instrument and percussion sound with its number of
// recordings, velocity layers and longest length, next to the measured zone rows the build made.

#include "resources/SampleZoneMeasurements.inc"

#include <array>
#include <utility>
#include <vector>

namespace zavrin::test
{

// Filled by position from the rows of the .inc file, so the order of the fields must match the
// order in those rows.
struct MeasuredZone
{
    // Fractional MIDI key, expected within 0.5 of the key in the sample name; 0 for unpitched
    // sounds.
    float rootNote;
    // Without the suffix: the lookup test appends "_flac" to get the resource name.
    const char* sampleName;
    float lengthSeconds;
    float gain;
    // Counts from 0 for the softest, so a sound with 3 layers uses 0 to 2.
    int velocityLayer;
};

// Also filled by position. The tests require zones.size() to equal recordings and the longest zone
// to equal longestSeconds.
struct ExpectedInstrument
{
    const char* name;
    // False for percussion, whose zones all carry root 0 and are exempt from the rising-root
    // check.
    bool pitched;
    int recordings;
    int layers;
    float longestSeconds;
    // Where given, there is one level per layer relative to the loudest at 0 dB: -7.04 dB is a
    // gain of about 0.44.
    std::vector<float> layerLevelsDb; // softest first; empty when the layers carry no level table
    std::vector<MeasuredZone> zones;
};

// Pastes the argument onto a prefix, so ZONES(Bells) becomes the rows of ZAVRIN_SAMPLE_ZONES_Bells
// inside a vector. The argument must be spelled exactly like the macro's ending. It is undefined
// after the table so that this short name does not leak into files including the header.
#define ZONES(instrument)                                                                                    \
    std::vector<MeasuredZone>                                                                                \
    {                                                                                                        \
        ZAVRIN_SAMPLE_ZONES_##instrument                                                                     \
    }

// The static local is built once, on the first call and safely across threads. As the function is
// inline, files that include it share one table, and the reference stays valid until static
// objects are destroyed.
inline const std::vector<ExpectedInstrument>& expectedInstruments()
{
    // Recordings add up to 767 in the pitched rows and 47 in the others. The embedded lookup test
    // states both totals and their sum, so a new recording changes that test as well.
    static const std::vector<ExpectedInstrument> instruments = {
        {"Electric_Celeste", true, 27, 1, 16.2203f, {}, ZONES(Electric_Celeste)},
        {"Picked_Upright", true, 28, 1, 21.7396f, {}, ZONES(Picked_Upright)},
        {"Spoon_Guitar", true, 8, 1, 14.9609f, {}, ZONES(Spoon_Guitar)},
        {"Taped_Piano", true, 9, 1, 15.3801f, {}, ZONES(Taped_Piano)},
        {"Roland_EP_09", true, 10, 1, 5.5356f, {}, ZONES(Roland_EP_09)},
        {"Bells", true, 61, 1, 0.9880f, {}, ZONES(Bells)},
        {"Cembalo", true, 21, 1, 17.3402f, {}, ZONES(Cembalo)},
        {"Chimes", true, 27, 1, 8.5164f, {}, ZONES(Chimes)},
        {"Choir", true, 35, 1, 7.9110f, {}, ZONES(Choir)},
        {"Dulcitone", true, 28, 1, 7.5851f, {}, ZONES(Dulcitone)},
        {"Flute", true, 35, 1, 8.3956f, {}, ZONES(Flute)},
        {"Guitar_Harmonics", true, 15, 1, 17.2712f, {}, ZONES(Guitar_Harmonics)},
        {"Harpsichord", true, 23, 1, 13.2297f, {}, ZONES(Harpsichord)},
        {"Kalimba", true, 7, 1, 4.7079f, {}, ZONES(Kalimba)},
        {"Marimba", true, 48, 3, 1.7292f, {-7.04f, -5.77f, 0.0f}, ZONES(Marimba)},
        {"Mark_II_Rhodes", true, 92, 4, 43.3346f, {-20.53f, -14.36f, -7.35f, 0.0f}, ZONES(Mark_II_Rhodes)},
        {"Muted_Grand", true, 11, 1, 19.3618f, {}, ZONES(Muted_Grand)},
        {"Pianet", true, 49, 3, 15.8853f, {-7.03f, -4.31f, 0.0f}, ZONES(Pianet)},
        {"Upright_Piano", true, 29, 1, 17.1402f, {}, ZONES(Upright_Piano)},
        {"Vibraphone", true, 125, 3, 2.2317f, {-14.42f, -3.59f, 0.0f}, ZONES(Vibraphone)},
        {"Violin", true, 35, 1, 8.2084f, {}, ZONES(Violin)},
        {"Wurlitzer_200A", true, 44, 2, 21.4170f, {}, ZONES(Wurlitzer_200A)},
        {"Brown_Noise", false, 1, 1, 0.2209f, {}, ZONES(Brown_Noise)},
        {"Bass_1", false, 3, 1, 0.4150f, {}, ZONES(Bass_1)},
        {"Bass_2", false, 4, 1, 0.5100f, {}, ZONES(Bass_2)},
        {"Guitar_1", false, 3, 1, 0.4600f, {}, ZONES(Guitar_1)},
        {"Guitar_2", false, 4, 1, 0.4600f, {}, ZONES(Guitar_2)},
        {"Cutting_Board", false, 3, 1, 0.5650f, {}, ZONES(Cutting_Board)},
        {"EP_Attack", false, 6, 1, 0.1596f, {}, ZONES(EP_Attack)},
        {"Prepared_Piano", false, 5, 1, 0.9700f, {}, ZONES(Prepared_Piano)},
        {"PVC_Pipe", false, 5, 1, 0.6950f, {}, ZONES(PVC_Pipe)},
        {"Soda_Bottle", false, 6, 1, 0.3774f, {}, ZONES(Soda_Bottle)},
        {"Stone", false, 5, 1, 0.7204f, {}, ZONES(Stone)},
        {"Wood_Click", false, 2, 1, 0.1249f, {}, ZONES(Wood_Click)},
    };
    return instruments;
}

#undef ZONES

// The wavetables and the gain trim each is installed with.
inline constexpr std::array<std::pair<const char*, float>, 24> kExpectedWavetables = {{
    {"VS_035_WmBell", 1.95837f},      {"VS_042_FmtAhh", 1.78953f},     {"VS_043_TriPlus", 2.3011f},
    {"VS_046_Pulse_2", 3.65648f},     {"VS_048_Ohhh", 2.44611f},       {"VS_050_Feedback", 1.68805f},
    {"VS_052_EPiano", 4.11269f},      {"VS_055_WmReed", 2.48522f},     {"VS_061_Tine1", 4.09273f},
    {"VS_071_AhhFem", 2.42653f},      {"VS_072_AhhhHom", 2.00359f},    {"VS_082_Oboe", 2.26641f},
    {"VS_088_Pinch", 3.25933f},       {"VS_089_BelHrm", 2.09601f},     {"VS_090_BellVox", 2.53423f},
    {"VS_092_HiReed", 3.31282f},      {"VS_093_BelReed", 3.17183f},    {"VS_097_MedPure", 1.94205f},
    {"VS_104_VoxPunch", 3.20879f},    {"VS_117_Sine_2Oct", 2.10944f},  {"VS_120_Saw_2Oct", 2.44717f},
    {"VS_123_Square_2Oct", 2.07525f}, {"VS_129_Pulse_2Oct", 2.47739f}, {"VS_130_Triangle_2Oct", 1.97023f},
}};

} // namespace zavrin::test
