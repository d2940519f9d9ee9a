// Construction, preparation and the parameter defaults of the engine.

#include "engine/engine/Engine.h"

#include "engine/chords/DefaultChordBank.h"
#include "engine/core/ParamRegistry.h"
#include "engine/phrases/PhraseGenerator.h"
#include "engine/voices/PercussionLibrary.h"
#include "engine/voices/VoiceLibraries.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

Engine::Engine()
    : phrases(defaultPhraseBank()), chords(defaultChordBank()),
      chordRealizations(makeBankRealizations(chords))
{
    // The tracker reads the rate to time its debounce and release hold; until prepared the engine
    // assumes the same 48 kHz as the rest of its parts.
    harmony.prepare(48000.0);
    // The transport runs from the start, and `playing` says so only while the sequencer's runs too:
    // a phrase latched before anyone touches the transport must step.
    sequencer.setPlaying(true, synth, ResumeMode::fromStart, 0.0);
}

Engine::~Engine() = default;

void Engine::prepare(double requestedSampleRate, int maxBlockSize)
{
    // A rate that is not a positive finite number (a host that has not settled yet) counts as
    // 48 kHz, as the synthesiser already treats it: every clock and glide below divides by it.
    const double newSampleRate =
        requestedSampleRate > 0.0 && std::isfinite(requestedSampleRate) ? requestedSampleRate : 48000.0;

    // The libraries are built on first use: make sure that never happens on the audio thread.
    (void)voice1Library();
    (void)voice2Library();
    (void)percussionLibrary();

    // Block limits and the control tick start afresh.
    maxBlock = maxBlockSize > 0 ? std::min(maxBlockSize, kEngineMaxBlock) : kEngineMaxBlock;
    sampleRate = static_cast<float>(newSampleRate);
    tickPhase = 0;

    // Glide length: 20 ms.
    params.prepare(newSampleRate);

    // Synthesiser.
    synth.prepare(newSampleRate);

    // Clock and sequencer timing; the improvisation draws the same sequence after every prepare.
    clockSampleRate = newSampleRate;
    playedSamples = 0;
    barBeat = 0.0;
    sequencer.sampleRate = newSampleRate;
    sequencer.improviseRng = PhraseRng{kImproviseSeed};
    sequencer.stepDuration = 0.0;
    sequencer.gateSamples = 0.0;

    // Effects, harmony and tape.
    effects.prepare(newSampleRate, maxBlock);
    harmony.prepare(newSampleRate);
    tape.prepare(newSampleRate);

    // Limiter: a 33.3 ms release.
    limiterRelease = static_cast<float>(std::exp(-1.0 / (0.033333335 * newSampleRate)));
    limiterReduction = 0.0f;

    // Metronome and LFOs.
    metronome.prepare(newSampleRate);
    lfo1.prepare(newSampleRate);
    lfo2.prepare(newSampleRate);

    // Bank sizes; installed contents stay where their slot remains.
    voice1Wavetables.resizePreservingContent(voice1MultisampleBase() - 4);
    voice2Wavetables.resizePreservingContent(voice2MultisampleBase() - 4);
    percussionSamples.resizePreservingContent(percussionSampleSlotCount());
    voice1Samples.resizePreservingContent(voice1SampleSlotCount());
    voice2Samples.resizePreservingContent(voice2SampleSlotCount());

    // The choices the macros pick from.
    refreshSimplifiedMacroCatalog();
}

void Engine::setDefaultParams() noexcept
{
    const ParamSchema* rows = paramRegistry();
    const int count = paramRegistrySize();
    for (int i = 0; i < count; ++i)
        params.setImmediate(rows[i].id, rows[i].defaultValue);
}

} // namespace zavrin
