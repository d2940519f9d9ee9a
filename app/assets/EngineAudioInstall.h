#pragma once

// Installation of the audio embedded in the program into an engine: the voices' wavetables and
// sampled instruments, the percussion recordings and the spring reverb's recorded response. Decodes and
// allocates, so it runs on the thread that prepares the processor, after `Engine::prepare` has sized the
// banks and while no audio is being rendered (the caller holds the engine lock around it when audio may run).

#include "engine/voices/SampleBank.h"
#include "engine/voices/VoiceLibraries.h"
#include "engine/voices/WavetableBank.h"

#include <cstddef>

namespace zavrin
{

struct Engine;
struct ReverbFx;

// What one installation did. A slot whose material is missing or refused stays as it was.
struct EmbeddedAudioInstallResult
{
    int wavetablesInstalled = 0;
    int wavetablesFailed = 0;
    int recordingsInstalled = 0; // zones of the voices' sampled instruments
    int recordingsFailed = 0;
    int percussionInstalled = 0; // takes of the sampled percussion sounds
    int percussionFailed = 0;
    bool springImpulseInstalled = false; // by this call
    bool springImpulsePresent = false;   // the spring holds a response after this call

    // Every wavetable, recording and percussion take is in place. The spring does not count: without its
    // response only the spring family of the reverb is silent, and it is never installed twice.
    bool complete() const noexcept
    {
        return wavetablesFailed == 0 && recordingsFailed == 0 && percussionFailed == 0;
    }
};

// Installs what one voice library entry plays: a wavetable entry at `index` into table slot
// index - 4 with the entry's gain trim, a sampled entry's zones into the slots from its first
// sample slot on with the instrument's high-pass. Oscillators need nothing. Adds the installed
// and the failed tables or zones to `result`; a failed zone does not stop the others.
void installVoiceLibraryEntry(const VoiceLibraryEntry& entry, int index, WavetableBank& tables,
                              SampleBank& samples, EmbeddedAudioInstallResult& result);

// Installs the takes of every sampled percussion sound into the percussion bank, from the sound's
// first sample slot on, without a high-pass. Adds what landed and what failed to `result`.
void installPercussionRecordings(SampleBank& percussion, EmbeddedAudioInstallResult& result);

// Decodes the embedded spring response and installs it into the reverb's spring, which prepares
// it for the reverb's running rate. Does nothing when the spring already holds a response. True
// when this call installed it.
bool installEmbeddedSpringImpulse(ReverbFx& reverb);

// The bytes of decoded recordings and wavetables alive in this process. Every engine installed here
// shares one copy of each piece of material; the copy goes when the last bank holding it does.
std::size_t sharedMaterialBytes();

// Every wavetable and sampled instrument of both voice libraries and every percussion take into
// the engine's banks, then the spring response. Material another engine of the process already
// holds is shared rather than decoded again; the rest is decoded on a few threads. The caller refreshes what depends on the banks
// afterwards (`Engine::refreshSimplifiedMacroCatalog`).
EmbeddedAudioInstallResult installEmbeddedAudio(Engine& engine);

} // namespace zavrin
