#pragma once

// Installation of the audio embedded in the program into an engine: the voices' wavetables and
// sampled instruments, the percussion recordings and the spring reverb's recorded response. Decodes and
// allocates, so it runs on the thread that prepares the processor, after `Engine::prepare` has sized the
// banks and while no audio is being rendered (the caller holds the engine lock around it when audio may run).

#include "app/assets/EmbeddedAudio.h"
#include "engine/voices/SampleBank.h"
#include "engine/voices/VoiceLibraries.h"
#include "engine/voices/WavetableBank.h"

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
    // One line for each slot (or the spring) that this call could not fill, saying which and why.
    std::vector<std::string> failures;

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

// Where this build keeps its decoded recordings (see MaterialCache.h): a file in the user's cache
// folder named by the key of the material; empty when there is no cache folder. An install that
// decodes the recordings writes it; the next installs, in any process, map it.
std::string materialCachePath();

// Every wavetable and sampled instrument of both voice libraries and every percussion take into
// the engine's banks, then the spring response. Material another engine of the process already
// holds is shared rather than decoded again; the rest is decoded on a few threads. The caller refreshes what depends on the banks
// afterwards (`Engine::refreshSimplifiedMacroCatalog`).
EmbeddedAudioInstallResult installEmbeddedAudio(Engine& engine);

// Where the material is read from. Null lookups mean the program's own embedded resources; tests
// hand in their own to take pieces away or count what is read.
struct EmbeddedAudioSources
{
    EmbeddedResourceLookup recordings = nullptr;
    EmbeddedResourceLookup wavetables = nullptr;
    EmbeddedResourceLookup impulses = nullptr;

    bool programOwn() const noexcept { return recordings == nullptr && wavetables == nullptr && impulses == nullptr; }
};

// Installs the embedded audio into one engine over its lifetime, in two steps, so that the slow
// decoding runs outside the engine lock and only the quick placing holds it:
//
//     installer.decodePending(engine);           // no lock: reads the bank sizes, decodes
//     { lock; result = installer.installDecoded(engine); }
//
// Both steps run on the thread that prepares the engine (which is also the only thread that resizes
// its banks), after Engine::prepare. A slot that holds its material is never decoded again. A slot
// whose resource is missing or cannot be decoded is given up after its first failure: the embedded
// bytes cannot change while the program runs, so trying again would only repeat the work. A slot
// the bank refused (it was not sized yet) is tried again by the next pair of calls.
class EmbeddedAudioInstaller
{
public:
    explicit EmbeddedAudioInstaller(EmbeddedAudioSources sources = {});
    ~EmbeddedAudioInstaller();
    EmbeddedAudioInstaller(const EmbeddedAudioInstaller&) = delete;
    EmbeddedAudioInstaller& operator=(const EmbeddedAudioInstaller&) = delete;

    // Decodes the material of every empty slot that was not given up, and the spring's response
    // when the spring holds none. Writes nothing into the engine.
    void decodePending(Engine& engine);
    // Places what decodePending made into the banks and the spring. Call with the engine lock held.
    // Without a decodePending before it, does nothing.
    EmbeddedAudioInstallResult installDecoded(Engine& engine);

    // Every wavetable, recording and percussion take is in place (the spring does not count).
    bool complete() const noexcept { return lastComplete; }
    // Over the installer's life: slots it set out to fill, and pieces of material it decoded
    // (material another engine of the process already held is taken, not decoded).
    int slotsAttempted() const noexcept { return attempted; }
    int piecesDecoded() const noexcept { return decoded; }
    // Slots given up for good because their material is missing or unreadable.
    int slotsGivenUp() const noexcept { return static_cast<int>(givenUp.size()); }

private:
    struct Decoded;

    EmbeddedAudioSources sources;
    std::unique_ptr<Decoded> pending;
    std::set<std::pair<const void*, int>> givenUp; // bank, slot
    bool springGivenUp = false;
    bool lastComplete = false;
    int attempted = 0;
    int decoded = 0;
};

} // namespace zavrin
