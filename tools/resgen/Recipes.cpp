#include "tools/resgen/Recipes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace zavrin::resgen
{

namespace
{

// A keyed instrument, played from one patch of the General MIDI soundfont.
struct InstrumentRecipe
{
    const char* name;
    int bank;
    int program;
    std::array<int, 4> layerVelocities; // softest layer first
    double releaseSeconds;              // the key is let go this long before the length cap
    double lowpassHz;
    Treatment treatment;
    PitchKind pitch = PitchKind::Harmonic;
    bool sustained = false; // held for the instrument's whole length, then released
    int transpose = 0;      // semitones added to every key: the patch sounds this far above it
    int lowestKey = 0;      // played keys below it are played on it, bent down
    int highestKey = 127;   // played keys above it are played on it, bent up
    std::array<int, 2> avoidKeys = {-1, -1}; // keys the patch maps to a sample of another octave
    double levelTrimDb = 0.0;                // loudness against the other instruments
};

// Decaying sounds ring until they have died away, up to the instrument's longest length; sustained
// ones (choir, flute, violin) are held for that length and released.
// clang-format off
constexpr InstrumentRecipe kInstrumentRecipes[] = {
    {"Electric_Celeste", 0, 8, {100}, 1.0, 0.0, Treatment::None},
    {"Picked_Upright", 0, 46, {100}, 1.0, 0.0, Treatment::None},
    {"Spoon_Guitar", 0, 25, {100}, 1.0, 0.0, Treatment::None},
    {"Taped_Piano", 0, 1, {100}, 1.0, 4500.0, Treatment::TapedPiano},
    {"Roland_EP_09", 0, 5, {100}, 1.0, 0.0, Treatment::None},
    {"Bells", 0, 9, {100}, 0.2, 0.0, Treatment::None, PitchKind::StrikeFundamental},
    {"Cembalo", 8, 6, {100}, 1.0, 0.0, Treatment::None},
    {"Chimes", 0, 14, {100}, 1.0, 0.0, Treatment::None, PitchKind::Nominal},
    {"Choir", 0, 52, {100}, 0.8, 0.0, Treatment::None, PitchKind::Vibrato, true},
    {"Dulcitone", 0, 10, {100}, 1.0, 0.0, Treatment::None},
    {"Flute", 0, 73, {100}, 0.5, 0.0, Treatment::None, PitchKind::Vibrato, true},
    // The harmonics patch sounds two octaves above its key, and three on its lowest keys and on
    // 46 and 47: those zones are played from a neighbour that sounds two octaves up, bent.
    {"Guitar_Harmonics", 0, 31, {100}, 1.0, 0.0, Treatment::None, PitchKind::Harmonic, false,
     -24, 39, 127, {46, 47}},
    {"Harpsichord", 0, 6, {100}, 1.0, 0.0, Treatment::None},
    {"Kalimba", 0, 108, {100}, 1.0, 0.0, Treatment::None},
    // Layered instruments with a steep level table play softer at velocity 100 than at full
    // strength; their trims bring that chord up to the others.
    {"Marimba", 0, 12, {45, 85, 120}, 0.2, 0.0, Treatment::None, PitchKind::Harmonic, false,
     0, 0, 127, {-1, -1}, 1.5},
    {"Mark_II_Rhodes", 0, 4, {30, 60, 90, 127}, 1.0, 0.0, Treatment::None, PitchKind::Harmonic, false,
     0, 0, 127, {-1, -1}, 4.7},
    {"Muted_Grand", 0, 0, {100}, 1.0, 2200.0, Treatment::MutedGrand},
    {"Pianet", 0, 7, {45, 85, 120}, 1.0, 2500.0, Treatment::Pianet, PitchKind::Harmonic, false,
     0, 0, 127, {-1, -1}, 1.0},
    {"Upright_Piano", 0, 0, {100}, 1.0, 0.0, Treatment::None, PitchKind::Harmonic, false, 0, 0, 108},
    {"Vibraphone", 0, 11, {40, 80, 120}, 0.3, 0.0, Treatment::None},
    {"Violin", 0, 40, {100}, 0.5, 0.0, Treatment::None, PitchKind::Vibrato, true},
    {"Wurlitzer_200A", 8, 4, {55, 115}, 1.0, 0.0, Treatment::Wurlitzer},
};
// clang-format on

// One take of a percussion sound. Takes of one sound differ in kit, key, velocity and bend.
struct TakeRecipe
{
    int bank;
    int program;
    int key;
    int velocity;
    int bendCents;
    double capSeconds;
    double ringHz;
};

struct PercussionRecipe
{
    const char* name;
    Treatment treatment;
    double lowpassHz;
    int longestTake; // 1-based: the take cut to the sound's longest length
    std::array<TakeRecipe, 6> takes;
};

constexpr PercussionRecipe kPercussionRecipes[] = {
    {"Brown_Noise", Treatment::BrownNoise, 0.0, 1, {{{0, 0, 60, 100, 0, 1.0, 0.0}}}},
    // Kick drums of the standard and room kits.
    {"Bass_1",
     Treatment::None,
     0.0,
     2,
     {{{128, 0, 36, 112, 0, 0.40, 0.0}, {128, 0, 35, 124, -30, 1.0, 0.0}, {128, 8, 36, 100, 20, 0.38, 0.0}}}},
    // Kick drums of the power and jazz kits.
    {"Bass_2",
     Treatment::None,
     0.0,
     1,
     {{{128, 16, 36, 120, 0, 1.0, 0.0},
       {128, 16, 35, 104, 25, 0.48, 0.0},
       {128, 32, 36, 118, -20, 0.46, 0.0},
       {128, 32, 35, 96, 10, 0.44, 0.0}}}},
    // Palm-muted guitar.
    {"Guitar_1",
     Treatment::None,
     0.0,
     1,
     {{{0, 28, 40, 118, 0, 1.0, 0.0}, {0, 28, 45, 104, 15, 0.42, 0.0}, {0, 28, 43, 96, -15, 0.40, 0.0}}}},
    // Fret noise.
    {"Guitar_2",
     Treatment::None,
     0.0,
     3,
     {{{0, 120, 60, 110, 0, 0.40, 0.0},
       {0, 120, 64, 96, 20, 0.42, 0.0},
       {0, 120, 57, 120, -20, 1.0, 0.0},
       {0, 120, 62, 88, 40, 0.36, 0.0}}}},
    // Wood block.
    {"Cutting_Board",
     Treatment::None,
     3500.0,
     1,
     {{{0, 115, 60, 120, 0, 1.0, 0.0}, {0, 115, 55, 100, 30, 0.50, 0.0}, {0, 115, 64, 110, -25, 0.48, 0.0}}}},
    // The first moments of the electric piano, without its ring.
    {"EP_Attack",
     Treatment::None,
     0.0,
     4,
     {{{0, 4, 48, 110, 0, 0.150, 0.0},
       {0, 4, 55, 120, 0, 0.145, 0.0},
       {0, 4, 60, 100, 10, 0.155, 0.0},
       {0, 4, 64, 127, 0, 1.0, 0.0},
       {0, 4, 67, 90, -10, 0.140, 0.0},
       {0, 4, 72, 115, 0, 0.135, 0.0}}}},
    // A piano damped by hand and ring-modulated, like a string with a bolt in it.
    {"Prepared_Piano",
     Treatment::PreparedPiano,
     3000.0,
     3,
     {{{0, 0, 43, 110, 0, 0.85, 317.0},
       {0, 0, 50, 100, 0, 0.80, 431.0},
       {0, 0, 38, 120, 0, 1.0, 263.0},
       {0, 0, 55, 95, 0, 0.75, 587.0},
       {0, 0, 47, 115, 0, 0.90, 373.0}}}},
    // Toms.
    {"PVC_Pipe",
     Treatment::None,
     0.0,
     2,
     {{{128, 0, 45, 110, 0, 0.60, 0.0},
       {128, 0, 41, 120, 0, 1.0, 0.0},
       {128, 0, 48, 100, 15, 0.55, 0.0},
       {128, 8, 47, 112, -10, 0.58, 0.0},
       {128, 8, 43, 104, 20, 0.62, 0.0}}}},
    // Tinkle bell.
    {"Soda_Bottle",
     Treatment::None,
     0.0,
     5,
     {{{0, 112, 72, 100, 0, 0.34, 0.0},
       {0, 112, 74, 110, 0, 0.33, 0.0},
       {0, 112, 76, 96, 15, 0.35, 0.0},
       {0, 112, 79, 120, -15, 0.32, 0.0},
       {0, 112, 69, 115, 0, 1.0, 0.0},
       {0, 112, 81, 90, 10, 0.30, 0.0}}}},
    // Side stick and claves.
    {"Stone",
     Treatment::None,
     0.0,
     4,
     {{{128, 0, 37, 110, 0, 0.60, 0.0},
       {128, 8, 37, 120, 15, 0.62, 0.0},
       {128, 0, 75, 105, 0, 0.58, 0.0},
       {128, 32, 37, 124, -15, 1.0, 0.0},
       {128, 0, 75, 92, 30, 0.55, 0.0}}}},
    // Wood blocks: the second take is the shortest recording of the whole set.
    {"Wood_Click",
     Treatment::None,
     0.0,
     1,
     {{{128, 0, 76, 115, 0, 1.0, 0.0}, {128, 0, 77, 100, 10, 0.09, 0.0}}}},
};

size_t secondsToSamples(double seconds)
{
    return static_cast<size_t>(std::llround(std::max(0.0, seconds) * kSampleRate));
}

bool isAvoided(const InstrumentRecipe& recipe, int key)
{
    return std::find(recipe.avoidKeys.begin(), recipe.avoidKeys.end(), key) != recipe.avoidKeys.end();
}

uint32_t seedForName(const std::string& name)
{
    uint32_t hash = 2166136261u; // FNV-1a
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash != 0 ? hash : 1u;
}

} // namespace

PitchKind pitchKindOf(const std::string& instrumentName)
{
    for (const auto& recipe : kInstrumentRecipes)
    {
        const std::string name = recipe.name;
        if (instrumentName == name || instrumentName.rfind(name + "_", 0) == 0)
            return recipe.pitch;
    }
    return PitchKind::Harmonic;
}

size_t longestSampleCount(const CatalogueInstrument& instrument)
{
    // Largest N with N / rate below (L + 0.5) tenths of a millisecond, L the length in those units.
    const long long tenths = std::llround(instrument.longestSeconds * 10000.0);
    return static_cast<size_t>(((2 * tenths + 1) * kSampleRate - 1) / 20000);
}

bool planZone(const Catalogue& catalogue, int zoneIndex, RenderPlan& plan, std::string& error)
{
    const CatalogueZone& zone = catalogue.zones[static_cast<size_t>(zoneIndex)];
    const CatalogueInstrument& instrument = catalogue.instruments[static_cast<size_t>(zone.instrument)];
    const size_t longest = longestSampleCount(instrument);
    plan = RenderPlan{};
    plan.sampleName = zone.sampleName;
    plan.seed = seedForName(zone.sampleName);
    plan.catalogueKey = zone.key;

    if (instrument.pitched)
    {
        const InstrumentRecipe* recipe = nullptr;
        for (const auto& candidate : kInstrumentRecipes)
            if (instrument.name == candidate.name)
                recipe = &candidate;
        if (recipe == nullptr || zone.layer >= 4 ||
            recipe->layerVelocities[static_cast<size_t>(zone.layer)] <= 0)
        {
            error = zone.sampleName + ": no recipe";
            return false;
        }
        // The lowest zone of the loudest layer is the instrument's longest recording.
        int lowestOfLoudest = -1;
        for (int index : instrument.zones)
            if (catalogue.zones[static_cast<size_t>(index)].layer == instrument.layerCount - 1)
            {
                lowestOfLoudest = index;
                break;
            }
        plan.bank = recipe->bank;
        plan.program = recipe->program;
        plan.key = std::clamp(zone.key + recipe->transpose, recipe->lowestKey, recipe->highestKey);
        for (int step = 1; isAvoided(*recipe, plan.key) && step < 12; ++step)
            for (int candidate : {plan.key - step, plan.key + step})
                if (candidate >= recipe->lowestKey && candidate <= recipe->highestKey &&
                    !isAvoided(*recipe, candidate))
                {
                    plan.key = candidate;
                    break;
                }
        plan.bendCents = (zone.key + recipe->transpose - plan.key) * 100;
        plan.velocity = recipe->layerVelocities[static_cast<size_t>(zone.layer)];
        plan.treatment = recipe->treatment;
        plan.lowpassHz = recipe->lowpassHz;
        plan.checkPitch = true;
        plan.pitch = recipe->pitch;
        plan.levelTrimDb = recipe->levelTrimDb;
        plan.exactLength = zoneIndex == lowestOfLoudest;
        plan.lengthSamples = plan.exactLength ? longest : longest - 1;
        plan.releaseSamples = secondsToSamples(recipe->releaseSeconds);
        // A decaying sound is held until just before the cap, so that it dies away by itself; a
        // sustained one is released there.
        plan.holdSamples = plan.lengthSamples > 2 * plan.releaseSamples
                               ? plan.lengthSamples - plan.releaseSamples
                               : plan.lengthSamples / 2;
        return true;
    }

    const PercussionRecipe* recipe = nullptr;
    for (const auto& candidate : kPercussionRecipes)
        if (instrument.name == candidate.name)
            recipe = &candidate;
    if (recipe == nullptr || zone.take < 1 || zone.take > 6 ||
        recipe->takes[static_cast<size_t>(zone.take - 1)].velocity <= 0)
    {
        error = zone.sampleName + ": no recipe";
        return false;
    }
    const TakeRecipe& take = recipe->takes[static_cast<size_t>(zone.take - 1)];
    plan.bank = take.bank;
    plan.program = take.program;
    plan.key = take.key;
    plan.velocity = take.velocity;
    plan.bendCents = take.bendCents;
    plan.treatment = recipe->treatment;
    plan.lowpassHz = recipe->lowpassHz;
    plan.ringHz = take.ringHz;
    if (zone.take == recipe->longestTake)
    {
        plan.exactLength = true;
        plan.lengthSamples = longest;
    }
    else
        plan.lengthSamples = std::min(longest - 1, secondsToSamples(take.capSeconds));
    plan.holdSamples = plan.lengthSamples;
    // A take cut short of its natural end (the attack of the electric piano) dies away over its
    // last third.
    plan.releaseSamples = plan.lengthSamples / 3;
    return true;
}

} // namespace zavrin::resgen
