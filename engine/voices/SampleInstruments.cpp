/*
 * Builds the constant tables that describe the sampled instruments and hands them out as spans.
 * Macros from the generated measurements expand into one zone array per instrument, and
 * compile-time checks pin the length of each array. Two constexpr builders then wrap an array in a
 * SampleInstrument, taking the zone count and the longest length from the array itself and the
 * filter and layer settings from the row. The instruments keep pointers to the zone and level
 * arrays rather than copies, so these must stay at namespace scope, where they live as long as the
 * program. Everything is constant, so threads can read it without locking.
 */
#include "engine/voices/SampleBank.h"

// The measured root, length and gain of every recording, generated from the recordings themselves.
#include "resources/SampleZoneMeasurements.inc"

#include <iterator>

namespace zavrin
{

namespace
{

// Indexed by velocity layer, softest first, in dB relative to the loudest layer, whose entry is
// therefore 0. As an amplitude, -7.04 dB is 10^(-7.04 / 20), about 0.44 of the loudest layer. Only
// a pointer reaches the instrument, so the length of the array must match the layer count given in
// the instrument's row; the compiler does not compare them.
constexpr float kVoice2MarimbaLayerLevelsDb[] = {-7.04f, -5.77f, 0.0f};
constexpr float kVoice2MarkIiRhodesLayerLevelsDb[] = {-20.53f, -14.36f, -7.35f, 0.0f};
constexpr float kVoice2PianetLayerLevelsDb[] = {-7.03f, -4.31f, 0.0f};
constexpr float kVoice2VibraphoneLayerLevelsDb[] = {-14.42f, -3.59f, 0.0f};

// Zone tables: grouped by velocity layer (softest first), rising by root inside a layer.
constexpr SampleZone kVoice2ElectricCelesteZones[] = {ZAVRIN_SAMPLE_ZONES_Electric_Celeste};
// The order decides ties in nearestZoneForNote, which replaces its candidate only for a strictly
// nearer root. With roots 60 and 64 in one layer, note 62 is 2 semitones from both and plays the
// zone at 60. When no layer is asked for, a tie between layers goes to the softer one, since it
// stands earlier.
constexpr SampleZone kVoice2PickedUprightZones[] = {ZAVRIN_SAMPLE_ZONES_Picked_Upright};
constexpr SampleZone kVoice2SpoonGuitarZones[] = {ZAVRIN_SAMPLE_ZONES_Spoon_Guitar};
constexpr SampleZone kVoice2TapedPianoZones[] = {ZAVRIN_SAMPLE_ZONES_Taped_Piano};
constexpr SampleZone kVoice2RolandEp09Zones[] = {ZAVRIN_SAMPLE_ZONES_Roland_EP_09};
constexpr SampleZone kVoice2BellsZones[] = {ZAVRIN_SAMPLE_ZONES_Bells};
constexpr SampleZone kVoice2CembaloZones[] = {ZAVRIN_SAMPLE_ZONES_Cembalo};
constexpr SampleZone kVoice2ChimesZones[] = {ZAVRIN_SAMPLE_ZONES_Chimes};
constexpr SampleZone kVoice2ChoirZones[] = {ZAVRIN_SAMPLE_ZONES_Choir};
constexpr SampleZone kVoice2DulcitoneZones[] = {ZAVRIN_SAMPLE_ZONES_Dulcitone};
constexpr SampleZone kVoice2FluteZones[] = {ZAVRIN_SAMPLE_ZONES_Flute};
constexpr SampleZone kVoice2GuitarHarmonicsZones[] = {ZAVRIN_SAMPLE_ZONES_Guitar_Harmonics};
constexpr SampleZone kVoice2HarpsichordZones[] = {ZAVRIN_SAMPLE_ZONES_Harpsichord};
constexpr SampleZone kVoice2KalimbaZones[] = {ZAVRIN_SAMPLE_ZONES_Kalimba};
constexpr SampleZone kVoice2MarimbaZones[] = {ZAVRIN_SAMPLE_ZONES_Marimba};
constexpr SampleZone kVoice2MarkIiRhodesZones[] = {ZAVRIN_SAMPLE_ZONES_Mark_II_Rhodes};
constexpr SampleZone kVoice2MutedGrandZones[] = {ZAVRIN_SAMPLE_ZONES_Muted_Grand};
constexpr SampleZone kVoice2PianetZones[] = {ZAVRIN_SAMPLE_ZONES_Pianet};
constexpr SampleZone kVoice2UprightPianoZones[] = {ZAVRIN_SAMPLE_ZONES_Upright_Piano};
constexpr SampleZone kVoice2VibraphoneZones[] = {ZAVRIN_SAMPLE_ZONES_Vibraphone};
constexpr SampleZone kVoice2ViolinZones[] = {ZAVRIN_SAMPLE_ZONES_Violin};
constexpr SampleZone kVoice2Wurlitzer200aZones[] = {ZAVRIN_SAMPLE_ZONES_Wurlitzer_200A};

// Zone 0 matters most here: nearestZoneForNote returns it for an unpitched instrument whatever the
// note or layer, with an offset of 0.
constexpr SampleZone kPercussionBrownNoiseZones[] = {ZAVRIN_SAMPLE_ZONES_Brown_Noise};
constexpr SampleZone kPercussionBass1Zones[] = {ZAVRIN_SAMPLE_ZONES_Bass_1};
constexpr SampleZone kPercussionBass2Zones[] = {ZAVRIN_SAMPLE_ZONES_Bass_2};
constexpr SampleZone kPercussionGuitar1Zones[] = {ZAVRIN_SAMPLE_ZONES_Guitar_1};
constexpr SampleZone kPercussionGuitar2Zones[] = {ZAVRIN_SAMPLE_ZONES_Guitar_2};
constexpr SampleZone kPercussionCuttingBoardZones[] = {ZAVRIN_SAMPLE_ZONES_Cutting_Board};
constexpr SampleZone kPercussionEpAttackZones[] = {ZAVRIN_SAMPLE_ZONES_EP_Attack};
constexpr SampleZone kPercussionPreparedPianoZones[] = {ZAVRIN_SAMPLE_ZONES_Prepared_Piano};
constexpr SampleZone kPercussionPvcPipeZones[] = {ZAVRIN_SAMPLE_ZONES_PVC_Pipe};
constexpr SampleZone kPercussionSodaBottleZones[] = {ZAVRIN_SAMPLE_ZONES_Soda_Bottle};
constexpr SampleZone kPercussionStoneZones[] = {ZAVRIN_SAMPLE_ZONES_Stone};
constexpr SampleZone kPercussionWoodClickZones[] = {ZAVRIN_SAMPLE_ZONES_Wood_Click};

// The catalogue the recordings are made from fixes how many each instrument has.
static_assert(std::size(kVoice2ElectricCelesteZones) == 27);
// The array lengths come from the macro expansions, so a zone gained or lost in the measurements
// stops the build here instead of silently changing zoneCount and the zone indices after it.
static_assert(std::size(kVoice2PickedUprightZones) == 28);
static_assert(std::size(kVoice2SpoonGuitarZones) == 8);
static_assert(std::size(kVoice2TapedPianoZones) == 9);
static_assert(std::size(kVoice2RolandEp09Zones) == 10);
static_assert(std::size(kVoice2BellsZones) == 61);
static_assert(std::size(kVoice2CembaloZones) == 21);
static_assert(std::size(kVoice2ChimesZones) == 27);
static_assert(std::size(kVoice2ChoirZones) == 35);
static_assert(std::size(kVoice2DulcitoneZones) == 28);
static_assert(std::size(kVoice2FluteZones) == 35);
static_assert(std::size(kVoice2GuitarHarmonicsZones) == 15);
static_assert(std::size(kVoice2HarpsichordZones) == 23);
static_assert(std::size(kVoice2KalimbaZones) == 7);
static_assert(std::size(kVoice2MarimbaZones) == 48);
static_assert(std::size(kVoice2MarkIiRhodesZones) == 92);
static_assert(std::size(kVoice2MutedGrandZones) == 11);
static_assert(std::size(kVoice2PianetZones) == 49);
static_assert(std::size(kVoice2UprightPianoZones) == 29);
// 125 zones over 3 layers do not divide evenly, so the layers differ in size. The layer of a zone
// has to be read from its velocityLayer, not worked out from its index.
static_assert(std::size(kVoice2VibraphoneZones) == 125);
static_assert(std::size(kVoice2ViolinZones) == 35);
static_assert(std::size(kVoice2Wurlitzer200aZones) == 44);
static_assert(std::size(kPercussionBrownNoiseZones) == 1);
static_assert(std::size(kPercussionBass1Zones) == 3);
static_assert(std::size(kPercussionBass2Zones) == 4);
static_assert(std::size(kPercussionGuitar1Zones) == 3);
static_assert(std::size(kPercussionGuitar2Zones) == 4);
static_assert(std::size(kPercussionCuttingBoardZones) == 3);
static_assert(std::size(kPercussionEpAttackZones) == 6);
static_assert(std::size(kPercussionPreparedPianoZones) == 5);
static_assert(std::size(kPercussionPvcPipeZones) == 5);
static_assert(std::size(kPercussionSodaBottleZones) == 6);
static_assert(std::size(kPercussionStoneZones) == 5);
static_assert(std::size(kPercussionWoodClickZones) == 2);

// Taking the array by reference keeps its length N in the type; a plain pointer would lose it and
// the range-for could not run.
template <std::size_t N>
constexpr float longestZone(const SampleZone (&zones)[N])
{
    // Starting from 0 means the result is never negative. Lengths of 2.0, 3.5 and 3.0 seconds give
    // 3.5.
    float longest = 0.0f;
    for (const SampleZone& zone : zones)
        longest = zone.lengthSeconds > longest ? zone.lengthSeconds : longest;
    return longest;
}

// N is deduced from the array, so zoneCount cannot drift from the table. The layer count and the
// level table are taken as given: layerLevelsDb needs one entry per layer, or must be null.
template <std::size_t N>
constexpr SampleInstrument pitchedInstrument(const char* token, const char* displayName,
                                             const SampleZone (&zones)[N], float highpassHz, int layers,
                                             const float* layerLevelsDb)
{
    // Designated initialisers have to follow the declaration order of SampleInstrument, so moving
    // a field there means moving it here and in percussionInstrument too. The notch belongs to the
    // percussion one-shot and stays at 0, which means none.
    return {.token = token,
            .displayName = displayName,
            .pitched = true,
            .zones = zones,
            .zoneCount = static_cast<std::int32_t>(N),
            .longestZoneSeconds = longestZone(zones),
            .highpassHz = highpassHz,
            .notchHz = 0.0f,
            .notchQ = 0.0f,
            .velocityLayerCount = layers,
            .layerLevelsDb = layerLevelsDb};
}

// Percussion takes are alternatives of one unpitched sound, in a single layer.
template <std::size_t N>
constexpr SampleInstrument percussionInstrument(const char* token, const char* displayName,
                                                const SampleZone (&zones)[N], float highpassHz, float notchHz,
                                                float notchQ)
{
    return {.token = token,
            .displayName = displayName,
            .pitched = false,
            .zones = zones,
            .zoneCount = static_cast<std::int32_t>(N),
            .longestZoneSeconds = longestZone(zones),
            .highpassHz = highpassHz,
            .notchHz = notchHz,
            .notchQ = notchQ,
            .velocityLayerCount = 1,
            .layerLevelsDb = nullptr};
}

// The tokens are kept in presets, so renaming one breaks the link to presets that hold it, while
// the display name carries no such tie. Several layers do not imply a level table: wurlitzer_200a
// has 2 layers and null levels, so test the pointer before indexing it. A high-pass of 0 makes
// makeSampleRecording skip the filter; guitar_harmonics is the one row here that sets a corner, at
// 150 Hz.
constexpr SampleInstrument kVoice2Instruments[] = {
    pitchedInstrument("electric_celeste", "Electric Celeste", kVoice2ElectricCelesteZones, 0.0f, 1, nullptr),
    pitchedInstrument("picked_upright", "Picked Upright", kVoice2PickedUprightZones, 0.0f, 1, nullptr),
    pitchedInstrument("spoon_guitar", "Spoon Guitar", kVoice2SpoonGuitarZones, 0.0f, 1, nullptr),
    pitchedInstrument("taped_piano", "Taped Piano", kVoice2TapedPianoZones, 0.0f, 1, nullptr),
    pitchedInstrument("roland_ep_09", "Roland EP-09", kVoice2RolandEp09Zones, 0.0f, 1, nullptr),
    pitchedInstrument("bells", "Bells", kVoice2BellsZones, 0.0f, 1, nullptr),
    pitchedInstrument("cembalo", "Cembalo", kVoice2CembaloZones, 0.0f, 1, nullptr),
    pitchedInstrument("chimes", "Chimes", kVoice2ChimesZones, 0.0f, 1, nullptr),
    pitchedInstrument("choir", "Choir", kVoice2ChoirZones, 0.0f, 1, nullptr),
    pitchedInstrument("dulcitone", "Dulcitone", kVoice2DulcitoneZones, 0.0f, 1, nullptr),
    pitchedInstrument("flute", "Flute", kVoice2FluteZones, 0.0f, 1, nullptr),
    pitchedInstrument("guitar_harmonics", "Guitar Harmonics", kVoice2GuitarHarmonicsZones, 150.0f, 1,
                      nullptr),
    pitchedInstrument("harpsichord", "Harpsichord", kVoice2HarpsichordZones, 0.0f, 1, nullptr),
    pitchedInstrument("kalimba", "Kalimba", kVoice2KalimbaZones, 0.0f, 1, nullptr),
    pitchedInstrument("marimba", "Marimba", kVoice2MarimbaZones, 0.0f, 3, kVoice2MarimbaLayerLevelsDb),
    pitchedInstrument("mark_ii_rhodes", "Mark II Rhodes", kVoice2MarkIiRhodesZones, 0.0f, 4,
                      kVoice2MarkIiRhodesLayerLevelsDb),
    pitchedInstrument("muted_grand", "Muted Grand", kVoice2MutedGrandZones, 0.0f, 1, nullptr),
    pitchedInstrument("pianet", "Pianet", kVoice2PianetZones, 0.0f, 3, kVoice2PianetLayerLevelsDb),
    pitchedInstrument("upright_piano", "Upright Piano", kVoice2UprightPianoZones, 0.0f, 1, nullptr),
    pitchedInstrument("vibraphone", "Vibraphone", kVoice2VibraphoneZones, 0.0f, 3,
                      kVoice2VibraphoneLayerLevelsDb),
    pitchedInstrument("violin", "Violin", kVoice2ViolinZones, 0.0f, 1, nullptr),
    pitchedInstrument("wurlitzer_200a", "Wurlitzer 200A", kVoice2Wurlitzer200aZones, 0.0f, 2, nullptr),
};
// The last three numbers of a row are the high-pass corner, the notch frequency and the notch Q.
// Only stone has a notch: 4056 Hz at a Q of 8 is a band about 4056 / 8 = 507 Hz wide.
constexpr SampleInstrument kPercussionInstruments[] = {
    percussionInstrument("brown_noise", "Brown Noise", kPercussionBrownNoiseZones, 100.0f, 0.0f, 0.0f),
    percussionInstrument("bass_1", "Bass 1", kPercussionBass1Zones, 0.0f, 0.0f, 0.0f),
    percussionInstrument("bass_2", "Bass 2", kPercussionBass2Zones, 0.0f, 0.0f, 0.0f),
    percussionInstrument("guitar_1", "Guitar 1", kPercussionGuitar1Zones, 0.0f, 0.0f, 0.0f),
    percussionInstrument("guitar_2", "Guitar 2", kPercussionGuitar2Zones, 0.0f, 0.0f, 0.0f),
    percussionInstrument("cutting_board", "Cutting Board", kPercussionCuttingBoardZones, 0.0f, 0.0f, 0.0f),
    percussionInstrument("ep_attack", "EP Attack", kPercussionEpAttackZones, 0.0f, 0.0f, 0.0f),
    percussionInstrument("prepared_piano", "Prepared Piano", kPercussionPreparedPianoZones, 0.0f, 0.0f, 0.0f),
    percussionInstrument("pvc_pipe", "PVC Pipe", kPercussionPvcPipeZones, 0.0f, 0.0f, 0.0f),
    percussionInstrument("soda_bottle", "Soda Bottle", kPercussionSodaBottleZones, 0.0f, 0.0f, 0.0f),
    percussionInstrument("stone", "Stone", kPercussionStoneZones, 0.0f, 4056.0f, 8.0f),
    percussionInstrument("wood_click", "Wood Click", kPercussionWoodClickZones, 0.0f, 0.0f, 0.0f),
};

} // namespace

std::span<const SampleInstrument> voice2SampleInstruments() noexcept
{
    // The array converts to a span that carries its length, so a row added to the table reaches
    // callers with no count to update. The span points at static storage and stays valid after the
    // call.
    return kVoice2Instruments;
}

std::span<const SampleInstrument> percussionSampleInstruments() noexcept
{
    return kPercussionInstruments;
}

} // namespace zavrin
