// The control tick: once every 32 samples the engine condenses the parameters into the records the
// synthesiser, the phrase sequencer and the effect chain read, and runs everything that changes at
// control rate (LFOs, modulation matrix, harmony tracking, effect resets).

#include "engine/engine/Engine.h"

#include "engine/core/ParamRegistry.h"
#include "engine/core/Rounding.h"
#include "engine/voices/PercussionLibrary.h"
#include "engine/voices/VoiceLibraries.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zavrin
{

namespace
{

constexpr int kHeldNoteCapacity = 12;

bool isOn(float value) noexcept
{
    return value >= 0.5f;
}

int roundedInt(float value) noexcept
{
    return static_cast<int>(roundHalfAway(value));
}

// The sampled instrument of a library entry, when the shape picks one.
void applyLibraryEntry(const std::vector<VoiceLibraryEntry>& library, int shape,
                       const SampleInstrument*& instrument, float& gain, std::int32_t& firstSlot) noexcept
{
    instrument = nullptr;
    gain = 0.0f;
    firstSlot = 0;
    if (shape < 0 || shape >= static_cast<int>(library.size()))
        return;
    const VoiceLibraryEntry& entry = library[static_cast<std::size_t>(shape)];
    if (entry.kind != VoiceSourceKind::Sampled)
        return;
    instrument = entry.instrument;
    gain = entry.gainTrim;
    firstSlot = std::max(0, entry.firstSampleSlot);
}

// Adds one sounding note to the ascending, duplicate-free held-note list. A repeated note keeps the
// larger weight; a full list drops its highest note to make room, unless the new note would be the
// highest itself.
void addHeldNote(HeldNoteList& list, int note, float weight) noexcept
{
    int position = 0;
    while (position < list.count && list.notes[static_cast<std::size_t>(position)] < note)
        ++position;
    if (position < list.count && list.notes[static_cast<std::size_t>(position)] == note)
    {
        float& kept = list.weights[static_cast<std::size_t>(position)];
        kept = std::max(kept, weight);
        return;
    }
    if (list.count == kHeldNoteCapacity)
    {
        if (position == list.count)
            return;
        --list.count;
    }
    for (int i = list.count; i > position; --i)
    {
        list.notes[static_cast<std::size_t>(i)] = list.notes[static_cast<std::size_t>(i - 1)];
        list.weights[static_cast<std::size_t>(i)] = list.weights[static_cast<std::size_t>(i - 1)];
    }
    list.notes[static_cast<std::size_t>(position)] = static_cast<std::int8_t>(note);
    list.weights[static_cast<std::size_t>(position)] = weight;
    ++list.count;
}

// Whether a percussion sound index names a sound at all (sampled or synthesised, not "none").
bool percussionSoundPlays(int sound) noexcept
{
    const std::vector<PercussionLibraryEntry>& library = percussionLibrary();
    if (sound < 0 || sound >= static_cast<int>(library.size()))
        return false;
    const PercussionLibraryEntry& entry = library[static_cast<std::size_t>(sound)];
    return entry.sampled || entry.synthKind != PercussionSynthKind::None;
}

} // namespace

void Engine::resolveControl(int tickSamples) noexcept
{
    const int n = tickSamples;

    // The matrix's smoothing follows the tick length.
    modMatrix.setBlockTiming(n, sampleRate);
    // Asked once for the tick: no cell is written until its end.
    const bool matrixEmpty = modMatrix.emptyWithShortcuts();

    // The glides. The master volume is left out: `render` advances it one sample at a time, and a
    // second advance here would make it jump at every block boundary and arrive twice as fast.
    params.advanceAllBut(ParamID::masterVolume, n);
    const auto T = [this](ParamID id) noexcept { return params.targetValue(id); };
    const auto G = [this](ParamID id) noexcept { return params.currentValue(id); };

    // Tempo, resolved once per tick into the range every clock can take.
    const float tempo = resolveTempoBpm(hostSyncEnabled, hostTempo, G(ParamID::globalTempo));

    // The voice record.
    VoiceParams voice;
    voice.voice1Shape = roundedInt(T(ParamID::voice1Shape));
    voice.voice1Volume = G(ParamID::voice1Volume);
    voice.voice1Vintage = isOn(T(ParamID::voice1Drift)) ? 1.0f : 0.0f;
    voice.voice1Filter = isOn(T(ParamID::voice1Filter));
    voice.voice1Octave = roundedInt(T(ParamID::voice1Octave));
    voice.voice2Shape = roundedInt(T(ParamID::voice2Shape));
    voice.voice2Volume = G(ParamID::voice2Volume);
    voice.voice1Thicken = G(ParamID::voice1Thicken);
    voice.voice2Thicken = G(ParamID::voice2Thicken);
    voice.voice2Vintage = isOn(T(ParamID::voice2Drift)) ? 1.0f : 0.0f;
    voice.voice2Filter = isOn(T(ParamID::voice2Filter));
    voice.voice2Octave = roundedInt(T(ParamID::voice2Octave));
    voice.voice1Wavetables = &voice1Wavetables;
    voice.voice2Wavetables = &voice2Wavetables;
    voice.voice1Samples = &voice1Samples;
    voice.voice2Samples = &voice2Samples;
    voice.oscDetune = G(ParamID::oscDetune);
    voice.filterCutoff = G(ParamID::filterCutoff);
    voice.filterResonance = G(ParamID::filterResonance);
    voice.filterEnvAttack = G(ParamID::filterEnvAttack);
    voice.filterEnvDecay = G(ParamID::filterEnvDecay);
    voice.filterEnvSustain = G(ParamID::filterEnvSustain);
    voice.filterEnvRelease = G(ParamID::filterEnvRelease);
    voice.filterEnvAmount = G(ParamID::filterEnvAmount);
    voice.filterMode = roundedInt(T(ParamID::filterMode));
    voice.filterStructure = roundedInt(T(ParamID::filterStructure));
    voice.filterDrive = isOn(T(ParamID::filterDrive));
    voice.spreadMode = T(ParamID::spreadMode);
    voice.spreadWidth = G(ParamID::spreadWidth);
    voice.ampEnvAttack = G(ParamID::ampEnvAttack);
    voice.ampEnvDecay = G(ParamID::ampEnvDecay);
    voice.ampEnvSustain = G(ParamID::ampEnvSustain);
    voice.ampEnvRelease = G(ParamID::ampEnvRelease);
    voice.percSound = roundedInt(T(ParamID::percSound));
    voice.percVolume = G(ParamID::percVolume);
    voice.percDecay = G(ParamID::percDecay);
    // The stored `percIgnoreAmpEnv` parameter is kept with presets but no longer consulted.
    voice.percIgnoreAmpEnv = true;
    voice.percVintage = isOn(T(ParamID::percVintage));
    voice.percEnabled = simplifiedMode || isOn(T(ParamID::percEnable));
    voice.percussionSamples = &percussionSamples;
    voice.phraseGlide = G(ParamID::phraseGlide);

    // Simplified mode: the macros choose the voices, the tone filter, the envelopes and the
    // percussion, and later the effects. They see the modulation sources of the previous tick.
    SimplifiedMacroTargets simplifiedTargets;
    if (simplifiedMode)
    {
        SimplifiedMacroValues macros = simplifiedMacroValues(true);
        modMatrix.applyToMacros(macros, matrixEmpty);
        resolveSimplifiedMacros(macros, macroCatalog, phraseStepSeconds(tempo), simplifiedTargets);
        applySimplifiedTargets(simplifiedTargets, voice);
    }

    // Sampled instruments of the chosen library entries.
    applyLibraryEntry(voice1Library(), voice.voice1Shape, voice.voice1Instrument, voice.voice1InstrumentGain,
                      voice.voice1SampleSlot);
    applyLibraryEntry(voice2Library(), voice.voice2Shape, voice.voice2Instrument, voice.voice2InstrumentGain,
                      voice.voice2SampleSlot);

    // LFOs: they run while something plays and restart with phrases and chord presses.
    const bool active = sequencer.chordArmed || sequencer.phraseLatched || sequencer.phraseHeld ||
                        (pianoInput.voiceCount >= 1 && !sequencer.previewActive);
    const std::uint32_t chordStrikes = pianoInputRevision + sequencer.chordRevision;
    const auto runLfo = [&](Lfo& lfo, LfoRunGate& gate, ParamID restartParam, ParamID rateParam,
                            ParamID dottedParam, ParamID shapeParam) noexcept
    {
        const LfoRunGate::Decision decision =
            gate.update(active, playing, sequencer.phraseRestartCount, chordStrikes, isOn(T(restartParam)),
                        playStartCount);
        if (decision.restart)
            lfo.restart();
        lfo.setRate(static_cast<LfoRate>(std::clamp(roundedInt(T(rateParam)), 0, kLfoRateCount - 1)),
                    isOn(T(dottedParam)));
        lfo.setShape(static_cast<LfoShape>(std::clamp(roundedInt(T(shapeParam)), 0, kLfoShapeCount - 1)));
        if (decision.run)
            lfo.advance(n, tempo);
    };
    runLfo(lfo1, lfo1Gate, ParamID::lfoRestartOnChordPress, ParamID::lfoRate, ParamID::lfoDotted,
           ParamID::lfoShape);
    runLfo(lfo2, lfo2Gate, ParamID::lfo2RestartOnChordPress, ParamID::lfo2Rate, ParamID::lfo2Dotted,
           ParamID::lfo2Shape);

    // Matrix sources of the engine's own making.
    modMatrix.setSource(ModSource::velocity, synth.chordVelocity);
    modMatrix.setSource(ModSource::lfo, 0.5f * lfo1.value + 0.5f);
    modMatrix.setSource(ModSource::lfo2, 0.5f * lfo2.value + 0.5f);

    // Voice modulation and the voice switches (the macros own the voices in simplified mode).
    if (!simplifiedMode)
    {
        modMatrix.applyToVoice(voice, matrixEmpty);
        if (!isOn(T(ParamID::voice1Enable)))
            voice.voice1Volume = 0.0f;
        if (!isOn(T(ParamID::voice2Enable)))
            voice.voice2Volume = 0.0f;
    }
    // The mapping depends on the cutoff alone: worked out again only when its bits change.
    const auto cutoffBits = std::bit_cast<std::uint32_t>(voice.filterCutoff);
    if (!cutoffMapping.valid || cutoffMapping.rawBits != cutoffBits)
    {
        cutoffMapping.normalized = paramRawToNormalized(ParamID::filterCutoff, voice.filterCutoff);
        cutoffMapping.rawBits = cutoffBits;
        cutoffMapping.valid = true;
    }
    voice.filterCutoffNormalized = cutoffMapping.normalized;

    // Phrase performance.
    PhrasePerformance performance;
    performance.swing = T(ParamID::phraseSwing);
    performance.dynamics = T(ParamID::phraseDynamics);
    performance.gate = T(ParamID::phraseGate);
    performance.gateUnmodulated = performance.gate;
    performance.improvise = T(ParamID::phraseImprov);
    performance.strum = T(ParamID::phraseStrum);
    performance.strumUnmodulated = performance.strum;
    performance.lurchPerBeat = isOn(T(ParamID::phraseLurchMode));
    performance.lurch = {T(ParamID::phraseLurch1), T(ParamID::phraseLurch2), T(ParamID::phraseLurch3),
                         T(ParamID::phraseLurch4)};
    performance.percussionActive = voice.percEnabled && percussionSoundPlays(voice.percSound);
    modMatrix.applyToPhrasePerformance(performance, matrixEmpty);

    // The voice and phrase records of this tick.
    voiceParams = voice;
    phrasePerformance = performance;
    resolvedTempo = tempo;

    // Lab settings with the sympathize switch.
    labParams = labSettings;
    labParams.forceSympathize = isOn(T(ParamID::fxSympathize));

    // Harmony of the notes the synthesiser holds.
    HeldNoteList held;
    for (const SynthVoice& synthVoice : synth.voices)
    {
        const EnvelopeStage stage = synthVoice.ampStage();
        if (stage == EnvelopeStage::idle || stage == EnvelopeStage::release)
            continue;
        const int note = synthVoice.currentNote();
        if (note < 0 || note > 127)
            continue;
        addHeldNote(held, note, std::clamp(synthVoice.noteGain(), 0.0f, 1.0f));
    }
    HarmonyTiming timing;
    timing.phraseRunning = sequencer.phraseRunning() || sequencer.previewActive;
    timing.stepLengthSamples = sequencer.stepDuration;
    timing.stepPositionSamples = sequencer.stepPosition();
    timing.gateLengthSamples = sequencer.gateSamples;
    timing.tempoBpm = tempo;
    const int armedRoot = sequencer.chordArmed ? sequencer.armedChord.rootPc : -1;
    harmony.update(held, armedRoot, synth.noteOnCount, timing, labParams.harmonyHoldSeconds,
                   static_cast<int>(labParams.harmonyHarmonics), n);

    // The effects record.
    EffectsParams fx;
    fx.compAttack = G(ParamID::fxCompCtrl1);
    fx.compRelease = G(ParamID::fxCompCtrl2);
    fx.compReduction = G(ParamID::fxCompMix);
    fx.satTight = G(ParamID::fxSatCtrl1);
    fx.satHarmonics = G(ParamID::fxSatCtrl2);
    fx.satAmount = G(ParamID::fxSatMix);
    fx.crushBits = G(ParamID::fxCrushCtrl1);
    fx.crushRate = G(ParamID::fxCrushCtrl2);
    fx.crushMix = G(ParamID::fxCrushMix);
    fx.delayTime = T(ParamID::fxDelayCtrl1); // a delay time that glided would sweep the pitch
    fx.delayRepeats = G(ParamID::fxDelayCtrl2);
    fx.delayMix = G(ParamID::fxDelayMix);
    fx.reverbSpace = G(ParamID::fxReverbCtrl1);
    fx.reverbCharacter = G(ParamID::fxReverbCtrl2);
    fx.reverbMix = G(ParamID::fxReverbMix);

    // Reverb family and the effect switches.
    std::array<bool, kEffectSlotCount> switches{true, true, true, true, true};
    if (simplifiedMode)
    {
        fx.reverbFamily = ReverbFamily::room;
        applySimplifiedTargets(simplifiedTargets, fx);
    }
    else
    {
        const float space = T(ParamID::fxReverbCtrl1);
        fx.reverbFamily = space >= 0.1875f   ? ReverbFamily::room
                          : space >= 0.0625f ? ReverbFamily::plate
                                             : ReverbFamily::spring;
        modMatrix.applyToEffects(fx, matrixEmpty);
        switches = {isOn(T(ParamID::fxCompEnable)), isOn(T(ParamID::fxSatEnable)),
                    isOn(T(ParamID::fxCrushEnable)), isOn(T(ParamID::fxDelayEnable)),
                    isOn(T(ParamID::fxReverbEnable))};
    }
    float* const amounts[kEffectSlotCount] = {&fx.compReduction, &fx.satAmount, &fx.crushMix, &fx.delayMix,
                                              &fx.reverbMix};
    for (int slot = 0; slot < kEffectSlotCount; ++slot)
    {
        const auto i = static_cast<std::size_t>(slot);
        // An effect switched on starts from silence instead of from the state it was left in.
        if (switches[i] && !effectSwitchStates[i])
            effects.resetSlot(slot);
        if (!switches[i])
            *amounts[i] = 0.0f;
        effectSwitchStates[i] = switches[i];
    }
    fx.delayOn = switches[3];
    fx.compOn = switches[0];
    fx.restoreRevision = restoreRevision.load(std::memory_order_relaxed);

    // The effects record of this tick.
    effectsParams = fx;
}

} // namespace zavrin
