// Read-only questions the panels ask of the engine, and the simplified mode's macro catalogue.

#include "engine/engine/Engine.h"

#include "engine/core/ParamRegistry.h"
#include "engine/core/Rounding.h"
#include "engine/voices/PercussionLibrary.h"
#include "engine/voices/VoiceLibraries.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace zavrin
{

namespace
{

// Steps per bar of each phrase subdivision, "1/32" to "1/2".
constexpr std::array<int, 8> kStepsPerBar{32, 24, 16, 12, 8, 6, 4, 2};

// The voice sources of the nine positions of the Voice macro.
constexpr std::array<const char*, kSimplifiedVoicePositions> kMacroVoice1Tokens{
    "sine",          "vs_061_tine1",  "vs_048_ohhh",      "vs_082_oboe",      "saw",
    "vs_071_ahhfem", "vs_055_wmreed", "vs_117_sine_2oct", "vs_129_pulse_2oct"};
// Paired by index with the voice 1 list: position p of the macro takes entry p of both, so
// position 1 plays vs_061_tine1 with spoon_guitar. Reordering one list alone changes the pairs,
// and a list with too few entries still compiles, with null tokens at its end.
constexpr std::array<const char*, kSimplifiedVoicePositions> kMacroVoice2Tokens{"saw",
                                                                                "spoon_guitar",
                                                                                "saw",
                                                                                "triangle",
                                                                                "saw",
                                                                                "electric_celeste",
                                                                                "electric_celeste",
                                                                                "picked_upright",
                                                                                "roland_ep_09"};

} // namespace

// Seconds per phrase step, from a bar of four beats, which lasts 240 / tempo seconds. At 120 bpm
// that is 2 s, so 16 steps per bar give 0.125 s. Both the macro resolution below and the effect
// chain's control tick take their step length from here.
double Engine::phraseStepSeconds(float tempo) const noexcept
{
    int stepsPerBar = 4;
    // A running preview keeps four steps per bar, whatever the current pad's subdivision.
    if (!sequencer.previewActive)
    {
        // Clamped because it indexes phrases: a pad number outside the bank reads the nearest end
        // pad.
        const int pad = std::clamp(sequencer.currentPad, 0, kPhrasePadCount - 1);
        const int subdivision = static_cast<int>(phrases[static_cast<std::size_t>(pad)].subdivision);
        // A subdivision outside the table counts as 16 steps per bar.
        stepsPerBar = subdivision >= 0 && subdivision < static_cast<int>(kStepsPerBar.size())
                          ? kStepsPerBar[static_cast<std::size_t>(subdivision)]
                          : 16;
    }
    // The floor of 1 bpm keeps a zero or negative tempo from giving an infinite or negative step.
    return 240.0 / std::max(static_cast<double>(tempo), 1.0) / stepsPerBar;
}

// Looks the tokens up in the libraries once and keeps the resulting indices in macroCatalog, which
// resolveCurrentSimplifiedMacros then reads without any lookup. A later change to the libraries or
// the percussion list shows only after another call.
void Engine::refreshSimplifiedMacroCatalog()
{
    SimplifiedMacroCatalog catalog;
    for (std::size_t p = 0; p < kMacroVoice1Tokens.size(); ++p)
    {
        // A source the library lacks falls back to its first entry.
        catalog.voice1Choices[p] = std::max(0, voice1IndexForToken(kMacroVoice1Tokens[p]));
        catalog.voice2Choices[p] = std::max(0, voice2IndexForToken(kMacroVoice2Tokens[p]));
    }
    const std::vector<int>& sounds = simplifiedPercussionSounds();
    // Sounds beyond the available slots are dropped; with fewer sounds, the slots from
    // percussionCount on keep their defaults.
    catalog.percussionCount = std::min(kSimplifiedPercussionSlots, static_cast<int>(sounds.size()));
    catalog.percussionScale = 1.0f;
    for (int i = 0; i < catalog.percussionCount; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        catalog.percussionSounds[index] = sounds[index];
        catalog.percussionVolumes[index] = simplifiedPercussionVolume(sounds[index]);
        catalog.percussionTrims[index] = 1.0f;
    }
    macroCatalog = catalog;
}

// With glided set, the continuous macros give their value at this moment of the glide, otherwise
// the value they are heading for. The voice and percussion positions and the switches come from
// the target either way, since a glide would pass through the positions in between.
SimplifiedMacroValues Engine::simplifiedMacroValues(bool glided) const noexcept
{
    const auto continuous = [this, glided](ParamID id) noexcept
    { return glided ? params.currentValue(id) : params.targetValue(id); };
    const auto on = [this](ParamID id) noexcept { return params.targetValue(id) >= 0.5f; };
    SimplifiedMacroValues values;
    values.voice = params.targetValue(ParamID::macroVoice);
    values.percussion = params.targetValue(ParamID::macroPercussion);
    values.filter = continuous(ParamID::macroFilter);
    values.filterEnable = on(ParamID::macroFilterEnable);
    values.filterShape = continuous(ParamID::macroFilterShape);
    values.ampShape = continuous(ParamID::macroAmpShape);
    values.grit = continuous(ParamID::macroGrit);
    values.gritEnable = on(ParamID::macroGritEnable);
    values.crush = continuous(ParamID::macroCrush);
    values.crushEnable = on(ParamID::macroCrushEnable);
    values.space = continuous(ParamID::macroSpace);
    values.spaceEnable = on(ParamID::macroSpaceEnable);
    return values;
}

// Works from the targets, so the answer is where the macros will settle, not what sounds during a
// glide. It depends on macroCatalog having been filled by refreshSimplifiedMacroCatalog.
SimplifiedMacroTargets Engine::resolveCurrentSimplifiedMacros() const noexcept
{
    SimplifiedMacroTargets targets;
    resolveSimplifiedMacros(simplifiedMacroValues(false), macroCatalog, phraseStepSeconds(resolvedTempoBpm()),
                            targets);
    return targets;
}

// The host's tempo wins while sync is on and that tempo is finite and positive; the result is
// clamped to kMinTempoBpm..kMaxTempoBpm in either case.
float Engine::resolvedTempoBpm() const noexcept
{
    // The target, not the glided value: the panels show where the tempo is going.
    return resolveTempoBpm(hostSyncEnabled, hostTempo, params.targetValue(ParamID::globalTempo));
}

// Time from the start of a sound to the end of its decay fade, or 0 when the index is out of range
// or there is no usable recording. The window is computed in samples, so each branch must divide
// by the same rate it passed in.
float Engine::percussionDecayEndSeconds(int sound, float decay) const noexcept
{
    const std::vector<PercussionLibraryEntry>& library = percussionLibrary();
    if (sound < 0 || sound >= static_cast<int>(library.size()))
        return 0.0f;
    const PercussionLibraryEntry& entry = library[static_cast<std::size_t>(sound)];

    if (!entry.sampled)
    {
        // A synthesised hit lasts its entry's nominal length, counted as the one-shot counts it.
        const int length = static_cast<int>(entry.soundSeconds * sampleRate);
        // The transient end is 0 here, as there is no recording to take one from.
        const PercussionDecayWindow window = percussionDecayWindow(0, length, decay, sampleRate);
        return static_cast<float>(window.fadeEnd) / sampleRate;
    }

    // A sampled sound: its loudest take, as installed in the percussion bank.
    const SampleInstrument* instrument = entry.instrument;
    if (instrument == nullptr || instrument->zones == nullptr || instrument->zoneCount <= 0)
        return 0.0f;
    int loudest = -1;
    float loudestLevel = 0.0f;
    for (int zone = 0; zone < instrument->zoneCount; ++zone)
    {
        const float level = instrument->zones[zone].gain;
        // The first zone with a gain of 0 or more is taken even at 0, and ties keep the earlier
        // zone: gains 0.5, 0.8, 0.8 choose zone 1. Negative gains are passed over.
        if (level >= 0.0f && (loudest < 0 || level > loudestLevel))
        {
            loudest = zone;
            loudestLevel = level;
        }
    }
    if (loudest < 0)
        return 0.0f;
    // An instrument's zones lie in consecutive bank slots: with a first slot of 12, zone 1 is slot
    // 13.
    const int slot = entry.firstSampleSlot + loudest;
    // The recording's own rate, which may differ from the engine's sampleRate.
    const float rate = percussionSamples.assetSampleRate(slot);
    const int length = percussionSamples.lengthSamples(slot);
    if (rate <= 0.0f || length <= 0)
        return 0.0f;
    const PercussionDecayWindow window =
        percussionDecayWindow(percussionSamples.transientEndSamples(slot), length, decay, rate);
    return static_cast<float>(window.fadeEnd) / rate;
}

// Adds the recordings behind the currently selected sounds to the end of out, without clearing it
// or removing duplicates. The shared pointers keep the recordings alive for as long as the caller
// holds them.
void Engine::appendChosenRecordings(std::vector<std::shared_ptr<const SampleRecording>>& out) const
{
    // Rounded before the cast, which alone would turn 2.9999 into 2 and choose the neighbouring
    // entry.
    const auto shapeOf = [this](ParamID id)
    { return static_cast<int>(roundHalfAway(params.targetValue(id))); };
    int voice1Shape = shapeOf(ParamID::voice1Shape);
    int voice2Shape = shapeOf(ParamID::voice2Shape);
    int percSound = shapeOf(ParamID::percSound);
    // In simplified mode the macros choose the sounds, so their resolved choices replace all three
    // parameter values.
    if (simplifiedMode)
    {
        const SimplifiedMacroTargets targets = resolveCurrentSimplifiedMacros();
        voice1Shape = targets.voice1Shape;
        voice2Shape = targets.voice2Shape;
        percSound = targets.percSound;
    }
    const auto appendInstrument =
        [&out](const SampleBank& bank, const SampleInstrument* instrument, int firstSlot)
    {
        if (instrument == nullptr || firstSlot < 0)
            return;
        // Every zone is taken, not just the loudest, and slots without a recording are skipped.
        for (int zone = 0; zone < instrument->zoneCount; ++zone)
            if (const auto& recording = bank.recording(firstSlot + zone); recording != nullptr)
                out.push_back(recording);
    };
    const auto appendVoice =
        [&](const std::vector<VoiceLibraryEntry>& library, const SampleBank& bank, int shape)
    {
        // An index outside the library, or an entry that is not sampled, adds nothing.
        if (shape >= 0 && shape < static_cast<int>(library.size()))
            if (const VoiceLibraryEntry& entry = library[static_cast<std::size_t>(shape)];
                entry.kind == VoiceSourceKind::Sampled)
                appendInstrument(bank, entry.instrument, entry.firstSampleSlot);
    };
    appendVoice(voice1Library(), voice1Samples, voice1Shape);
    appendVoice(voice2Library(), voice2Samples, voice2Shape);
    const std::vector<PercussionLibraryEntry>& percussion = percussionLibrary();
    // Percussion entries mark sampling with a flag instead of a kind, hence a check of their own
    // beside appendVoice.
    if (percSound >= 0 && percSound < static_cast<int>(percussion.size()))
        if (const PercussionLibraryEntry& entry = percussion[static_cast<std::size_t>(percSound)];
            entry.sampled)
            appendInstrument(percussionSamples, entry.instrument, entry.firstSampleSlot);
}

} // namespace zavrin
