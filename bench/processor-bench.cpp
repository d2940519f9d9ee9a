// Measures what the audio processor's callback costs per block beside the engine's render alone: the
// same performance is played once as MIDI through processBlock (channel filter, pad mapping, held-pad
// tables, rings, try-lock, host-transport follower, render, load counters) and once as pad events
// handed straight to the render of another processor's engine, which holds the same start-up
// performance and sounds, so the difference is the callback's own work. The performance: a phrase pad
// held from the start, a chord pad changed on every beat at 120 bpm (release and press), a
// modulation-wheel controller and channel pressure in every block (queued for the message thread,
// which drains between blocks, untimed). Then silence: nothing played at all, blocks of 256.
//
//     processor-bench [--seconds 20] [--blocks 64,512] [--silent-only | --contention]
//     processor-bench --memory
//
// Reports per block size the mean and worst CPU time per block (less one read of the CPU clock) of
// both and the processor's share on top of the engine. A timing tool, never run by the test suite;
// build it in Release. --silent-only runs the silent processBlock alone, for instruction counts of
// the callback in silence. --memory reports the resident memory of one processor after its
// preparation (which installs the embedded audio) and what a second one in the same process adds,
// then where that goes: a third processor stage by stage and an engine part by part (resident and
// allocated bytes of each).
//
// --contention instead runs 64-sample blocks at real-time pace on an audio thread of their own while
// this thread, as the window would, presses a chord pad every 60 ms (and lets it go 60 ms later) and
// loads a performance every 600 ms, and reports how many blocks found the engine lock busy, per
// minute of audio.

#include "app/processor/ZavrinAudioProcessor.h"
#include "bench/BenchClock.h"
#include "engine/chords/ChordLibrary.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The bytes operator new has handed out and not yet taken back, for the memory breakdown: what a
// component allocates, beside what of it is resident (touched pages).
namespace
{
std::atomic<long long> liveHeapBytes{0};
}

void* operator new(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    liveHeapBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    if (p == nullptr)
        return;
    liveHeapBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    operator delete(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace
{

using zavrin::bench::clockReadCost;
using zavrin::bench::secondsSince;
using zavrin::bench::threadCpuSeconds;

constexpr double kRate = 48000.0;
constexpr int kChordNotes[] = {36, 37, 38, 39}; // chord pads 1 to 4 in the default layout
constexpr int kPhraseNote = 52;                // phrase pad 1
constexpr int kSilentBlock = 256;

struct Timing
{
    double total = 0.0;
    double worst = 0.0;
    long blocks = 0;

    void add(double seconds)
    {
        total += seconds;
        worst = std::max(worst, seconds);
        ++blocks;
    }
    double mean() const { return blocks > 0 ? total / static_cast<double>(blocks) : 0.0; }
};

zavrin::Phrase busyPhrase()
{
    zavrin::Phrase phrase;
    for (auto& row : phrase.rows)
        for (std::size_t step = 0; step < row.size(); step += 2)
            row[step].on = true;
    zavrin::validatePhrase(phrase);
    return phrase;
}

void setPads(zavrin::Engine& engine)
{
    const char* names[] = {"Cmaj7", "Am9", "Dm7", "G13"};
    for (int pad = 0; pad < 4; ++pad)
    {
        const auto id = zavrin::ChordLibrary::parseChordName(names[pad]);
        if (id)
            engine.setChord(pad, zavrin::ChordLibrary::makeChord(id->rootPc, id->formId));
    }
    engine.setPhrase(0, busyPhrase());
    engine.setPolyphony(6);
    engine.setPlaying(true);
}

// The beat a block starts in, and whether a beat line falls inside it (then at which offset).
bool beatInBlock(long blockStart, int blockSize, long& beat, int& offset)
{
    const long samplesPerBeat = static_cast<long>(kRate / 2.0); // 120 bpm
    const long next = ((blockStart + samplesPerBeat - 1) / samplesPerBeat) * samplesPerBeat;
    if (next >= blockStart + blockSize)
        return false;
    beat = next / samplesPerBeat;
    offset = static_cast<int>(next - blockStart);
    return true;
}

// Plays the performance as MIDI through processBlock. With `lockHeld` the bench holds the engine lock
// through every block, so only the callback's own work runs (MIDI pass, tables, rings, backlog).
struct ProcessorRun
{
    ProcessorRun(int size, bool held, bool play = true)
        : blockSize(size), lockHeld(held), playing(play), buffer(2, size)
    {
        processor = std::make_unique<ZavrinAudioProcessor>();
        processor->prepareToPlay(kRate, blockSize);
        if (playing)
        {
            processor->engineLock.lock();
            setPads(processor->engine);
            processor->engineLock.unlock();
        }
    }

    void block(long b)
    {
        const long start = b * blockSize;
        midi.clear();
        if (!playing)
        {
            const double t0 = threadCpuSeconds();
            processor->processBlock(buffer, midi);
            timing.add(secondsSince(t0));
            return;
        }
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, kPhraseNote, static_cast<juce::uint8>(100)), 0);
        long beat = 0;
        int offset = 0;
        if (beatInBlock(start, blockSize, beat, offset))
        {
            if (beat > 0)
                midi.addEvent(juce::MidiMessage::noteOff(1, kChordNotes[(beat - 1) % 4]), offset);
            midi.addEvent(juce::MidiMessage::noteOn(1, kChordNotes[beat % 4], static_cast<juce::uint8>(100)), offset);
        }
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, static_cast<int>(b % 128)), 0);
        midi.addEvent(juce::MidiMessage::channelPressureChange(1, static_cast<int>(b % 128)), 0);

        if (lockHeld)
            processor->engineLock.lock();
        const double t0 = threadCpuSeconds();
        processor->processBlock(buffer, midi);
        timing.add(secondsSince(t0));
        if (lockHeld)
            processor->engineLock.unlock();
        processor->drainMidiDispatch();
    }

    int blockSize;
    bool lockHeld;
    bool playing;
    std::unique_ptr<ZavrinAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    Timing timing;
};

// Plays the same performance as pad events straight into Engine::render, on the engine of a
// processor of its own: the same start-up performance, sounds and installed material as the one
// ProcessorRun plays through processBlock.
struct EngineRun
{
    EngineRun(int size, bool play = true) : blockSize(size), playing(play), left(static_cast<std::size_t>(size)), right(left)
    {
        owner = std::make_unique<ZavrinAudioProcessor>();
        owner->prepareToPlay(kRate, blockSize);
        engine = &owner->engine;
        if (playing)
        {
            owner->engineLock.lock();
            setPads(*engine);
            owner->engineLock.unlock();
        }
        schedule = std::make_unique<zavrin::PerformanceSchedule>();
    }

    void block(long b)
    {
        const long start = b * blockSize;
        schedule->count = 0;
        const auto add = [&](zavrin::PerformanceEventType type, int offset) -> zavrin::PerformanceEvent& {
            zavrin::PerformanceEvent& e = schedule->events[static_cast<std::size_t>(schedule->count++)];
            e = zavrin::PerformanceEvent{};
            e.type = type;
            e.offset = offset;
            e.pad = -1;
            return e;
        };
        if (b == 0 && playing)
            add(zavrin::PerformanceEventType::pressPhrasePad, 0).pad = 0;
        long beat = 0;
        int offset = 0;
        int armIndex = -1;
        if (playing && beatInBlock(start, blockSize, beat, offset))
        {
            if (beat > 0)
            {
                zavrin::PerformanceEvent& release = add(zavrin::PerformanceEventType::disarmChordPress, offset);
                release.pressId = heldPress;
                release.gestureKey = gesture;
            }
            armIndex = schedule->count;
            zavrin::PerformanceEvent& arm = add(zavrin::PerformanceEventType::armChord, offset);
            arm.pad = static_cast<int>(beat % 4);
            arm.velocity = 100.0f;
            arm.gestureKey = ++gesture;
        }
        if (playing)
            engine->modMatrix.setSource(zavrin::ModSource::aftertouch, static_cast<float>(b % 128) / 127.0f);
        for (auto& entry : results.entries)
            entry = {0, zavrin::ChordPressStatus::nothing};

        float* channels[] = {left.data(), right.data()};
        const zavrin::AudioBlock audio{channels, 2, blockSize};
        const double t0 = threadCpuSeconds();
        engine->render(audio, *schedule, &results);
        timing.add(secondsSince(t0));
        if (armIndex >= 0)
            heldPress = results.entries[static_cast<std::size_t>(armIndex)].pressId;
    }

    int blockSize;
    bool playing;
    std::unique_ptr<ZavrinAudioProcessor> owner;
    zavrin::Engine* engine = nullptr;
    std::vector<float> left;
    std::vector<float> right;
    std::unique_ptr<zavrin::PerformanceSchedule> schedule;
    zavrin::ChordPressResult results;
    std::uint32_t heldPress = 0;
    std::uint64_t gesture = 0;
    Timing timing;
};

// The load of the contention test, for `seconds` of audio; prints the contended blocks.
void runContention(double seconds)
{
    constexpr int kBlock = 64;
    ZavrinAudioProcessor processor;
    processor.prepareToPlay(kRate, kBlock);
    if (!processor.savePerformance("Contention", false, zavrin::PresetSaveMode::saveAsNew))
    {
        std::fputs("processor-bench: the performance to load could not be saved\n", stderr);
        return;
    }
    const std::string performance = processor.performances.baseline.id;

    const long blocks = static_cast<long>(seconds * kRate / kBlock);
    std::atomic<long> blocksDone{0};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double>(kBlock / kRate);
        const auto start = std::chrono::steady_clock::now();
        for (long b = 0; b < blocks; ++b)
        {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::nanoseconds>(period * b));
            processor.processBlock(buffer, midi);
            blocksDone.store(b + 1);
        }
    });

    std::uint32_t held = 0;
    int loads = 0;
    for (int step = 0; blocksDone.load() < blocks; ++step)
    {
        if (held != 0)
        {
            const zavrin::EngineLockGuard guard(processor.engineLock);
            processor.engine.releaseChordPress(std::exchange(held, 0u));
        }
        else
            held = processor.pressChordPad(step % 8, 100.0f); // as the chord grid presses a pad
        if (step % 10 == 9 && processor.loadPerformance(zavrin::PresetOwner::user, performance,
                                                        ZavrinAudioProcessor::ModeLoad::followDocument))
            ++loads;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    audio.join();

    const auto& stats = processor.audioThreadStats;
    const double minutes = static_cast<double>(blocks) * kBlock / kRate / 60.0;
    const auto contended = stats.contendedBlocks.load();
    std::printf("  contended blocks: %llu of %ld (%.2f per minute), longest run %llu; %d performance loads\n",
                static_cast<unsigned long long>(contended), blocks, static_cast<double>(contended) / minutes,
                static_cast<unsigned long long>(stats.longestContendedRun.load()), loads);
}

// The process's resident memory in MB from /proc: the whole, its anonymous part and its file pages
// (the mapped material among them, which other processes share).
struct Resident
{
    double total = 0.0, anonymous = 0.0, file = 0.0;
};

Resident resident()
{
    Resident r;
    if (FILE* status = std::fopen("/proc/self/status", "r"))
    {
        char row[256];
        while (std::fgets(row, sizeof(row), status) != nullptr)
        {
            long kb = 0;
            if (std::sscanf(row, "VmRSS: %ld", &kb) == 1)
                r.total = static_cast<double>(kb) / 1024.0;
            else if (std::sscanf(row, "RssAnon: %ld", &kb) == 1)
                r.anonymous = static_cast<double>(kb) / 1024.0;
            else if (std::sscanf(row, "RssFile: %ld", &kb) == 1)
                r.file = static_cast<double>(kb) / 1024.0;
        }
        std::fclose(status);
    }
    return r;
}

double wallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void reportMemoryDetail();

void reportMemory()
{
    const auto row = [](const char* what, const Resident& r) {
        std::printf("  %-40s %6.0f MB resident (%.0f MB anonymous, %.0f MB file pages)\n", what, r.total, r.anonymous,
                    r.file);
    };
    row("before any processor:", resident());
    auto first = std::make_unique<ZavrinAudioProcessor>();
    const double start = wallSeconds();
    first->prepareToPlay(kRate, 256);
    const double installed = wallSeconds();
    const Resident one = resident();
    row("one processor, prepared:", one);
    std::printf("  its preparation (with the install of the embedded audio): %.3f s\n", installed - start);
    auto second = std::make_unique<ZavrinAudioProcessor>();
    second->prepareToPlay(kRate, 256);
    const Resident two = resident();
    row("a second processor, prepared:", two);
    std::printf("  the second adds %.1f MB\n", two.total - one.total);
    reportMemoryDetail();
}

// Where a processor's memory goes: a third processor stage by stage, then each part of an engine
// built and prepared on its own at 48 kHz as the engine builds it, with what it adds to the
// anonymous resident pages (touched memory), to the bytes operator new holds for it (touched or only
// reserved), and its own size. Runs while the first two processors live, so what engines share is
// there already and counts for nothing, as for a second processor.
class MemoryBreakdown
{
public:
    // The anonymous resident pages are read with the allocator's free memory given back first, so
    // that scratch memory a part freed again does not count for it.
    template <typename Build>
    void row(const char* name, std::size_t objectBytes, Build build)
    {
        malloc_trim(0);
        const Resident before = resident();
        const long long heapBefore = liveHeapBytes.load();
        build(kept);
        malloc_trim(0);
        const Resident after = resident();
        const double allocated = static_cast<double>(liveHeapBytes.load() - heapBefore) / (1024.0 * 1024.0);
        std::printf("  %-46s %7.2f MB resident %7.2f MB allocated", name, after.anonymous - before.anonymous,
                    allocated);
        if (objectBytes > 0)
            std::printf("  (object %.2f MB)", static_cast<double>(objectBytes) / (1024.0 * 1024.0));
        std::printf("\n");
    }

    template <typename T, typename Prepare>
    void part(const char* name, int count, Prepare prepare)
    {
        row(name, sizeof(T) * static_cast<std::size_t>(count), [&](std::vector<std::shared_ptr<void>>& into) {
            for (int i = 0; i < count; ++i)
            {
                auto made = std::make_shared<T>();
                prepare(*made, i);
                into.push_back(std::move(made));
            }
        });
    }

private:
    std::vector<std::shared_ptr<void>> kept;
};

void reportMemoryDetail()
{
    using namespace zavrin;
    MemoryBreakdown m;
    std::printf("a third processor beside those two, stage by stage:\n");
    std::unique_ptr<ZavrinAudioProcessor> processor;
    m.row("processor construction (engine, documents, ...)", sizeof(ZavrinAudioProcessor),
          [&](auto&) { processor = std::make_unique<ZavrinAudioProcessor>(); });
    m.row("prepareToPlay (engine prepare, install, ...)", 0, [&](auto&) { processor->prepareToPlay(kRate, 256); });


    std::printf("an engine, part by part (each built and prepared on its own):\n");
    m.part<SynthVoice>("synth voices, 18 and 18 twins", 2 * SynthEngine::kVoiceCount, [](SynthVoice& v, int i) {
        v.prepare(kRate, static_cast<std::uint32_t>(i < SynthEngine::kVoiceCount ? i + 1 : 1001 + i - 18),
                  i < SynthEngine::kVoiceCount ? VoiceLane::main : VoiceLane::pair);
    });
    m.part<PercussionVoicePool>("percussion pool", 1, [](PercussionVoicePool& p, int) { p.prepare(kRate); });
    m.part<CompressorFx>("compressor", 1, [](CompressorFx& f, int) { f.prepare(kRate); });
    m.part<SaturationFx>("saturation", 1, [](SaturationFx& f, int) { f.prepare(kRate); });
    m.part<BitCrusherFx>("bit crusher", 1, [](BitCrusherFx& f, int) { f.prepare(kRate, kControlTickSamples); });
    m.part<DelayFx>("delay", 1, [](DelayFx& f, int) { f.prepare(kRate); });
    m.part<ReverbSpring>("reverb: spring, no response", 1, [](ReverbSpring& f, int) { f.prepare(kRate); });
    m.part<ReverbFx>("reverb: whole, spring response installed", 1, [](ReverbFx& f, int) {
        f.prepare(kRate);
        installEmbeddedSpringImpulse(f);
    });
    m.part<ReverbPlate>("reverb: plate", 1, [](ReverbPlate& f, int) { f.prepare(kRate); });
    m.part<ReverbRoomCloud>("reverb: room", 1, [](ReverbRoomCloud& f, int) { f.prepare(kRate); });
    m.part<ReverbSympathize>("reverb: sympathize", 1, [](ReverbSympathize& f, int) { f.prepare(kRate, kControlTickSamples); });
    m.part<SplinterFx>("splinter", 1, [](SplinterFx& f, int) { f.prepare(kRate, kControlTickSamples); });
    m.part<SpectralImprintFx>("spectral imprint", 1, [](SpectralImprintFx& f, int) { f.prepare(kRate, kControlTickSamples); });
    m.part<LabLoudnessMeter>("loudness meters, 2", 2, [](LabLoudnessMeter& f, int) { f.prepare(kRate); });
    m.part<HarmonyTracker>("harmony tracker", 1, [](HarmonyTracker& f, int) { f.prepare(kRate); });
    m.part<TapeFx>("tape", 1, [](TapeFx& f, int) { f.prepare(kRate); });
    m.part<Metronome>("metronome", 1, [](Metronome& f, int) { f.prepare(kRate); });
    m.part<PhraseSequencer>("phrase sequencer", 1, [](PhraseSequencer&, int) {});
    std::unique_ptr<Engine> engine;
    m.row("whole engine: construction", sizeof(Engine), [&](auto&) { engine = std::make_unique<Engine>(); });
    m.row("whole engine: prepare", 0, [&](auto&) { engine->prepare(kRate, 256); });
    m.row("whole engine: install of the embedded audio", 0, [&](auto&) { installEmbeddedAudio(*engine); });
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 20.0;
    std::vector<int> blocks = {64, 512};
    bool silentOnly = false;
    bool contention = false;
    bool memory = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::max(1.0, std::atof(argv[++i]));
        else if (arg == "--blocks" && i + 1 < argc)
        {
            blocks.clear();
            for (const juce::String& size : juce::StringArray::fromTokens(argv[++i], ",", ""))
                if (size.getIntValue() > 0)
                    blocks.push_back(size.getIntValue());
        }
        else if (arg == "--silent-only")
            silentOnly = true;
        else if (arg == "--contention")
            contention = true;
        else if (arg == "--memory")
            memory = true;
        else
        {
            std::fputs("usage: processor-bench [--seconds S] [--blocks 64,512] [--silent-only | --contention | --memory]\n",
                       stderr);
            return 2;
        }
    }

    // The processor makes its user folders when it is built: keep them out of the user's own.
    const juce::File home = juce::File::createTempFile("processor-bench").withFileExtension("");
    home.createDirectory();
    ::setenv("XDG_CONFIG_HOME", home.getFullPathName().toRawUTF8(), 1);
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto line = [](const char* name, const Timing& t, double deadline) {
        std::printf("  %-34s mean %.4f ms (%.2f %% of the deadline), worst %.4f ms\n", name, 1000.0 * t.mean(),
                    100.0 * t.mean() / deadline, 1000.0 * t.worst);
    };
    const auto difference = [](const Timing& processor, const Timing& engine) {
        std::printf("  processBlock minus render: %.4f ms per block (%+.1f %% of the render)\n",
                    1000.0 * (processor.mean() - engine.mean()),
                    engine.mean() > 0.0 ? 100.0 * (processor.mean() / engine.mean() - 1.0) : 0.0);
    };

    if (contention)
    {
        std::printf("64-sample blocks in real time, a chord pad pressed every 60 ms, a performance loaded every "
                    "600 ms; %.0f s at %.0f Hz\n",
                    seconds, kRate);
        runContention(seconds);
        home.deleteRecursively();
        return 0;
    }
    if (memory)
    {
        reportMemory();
        home.deleteRecursively();
        return 0;
    }

    if (silentOnly)
    {
        ProcessorRun silent(kSilentBlock, false, false);
        const long count = static_cast<long>(seconds * kRate / kSilentBlock);
        for (long b = 0; b < count; ++b)
            silent.block(b);
        line("silent processBlock:", silent.timing, kSilentBlock / kRate);
        home.deleteRecursively();
        return 0;
    }

    std::printf("phrase held, chord pad changed every beat at 120 bpm, a controller and channel pressure "
                "every block; %.0f s at %.0f Hz; block times leave out one read of the thread's CPU clock "
                "(%.2f us)\n",
                seconds, kRate, 1e6 * clockReadCost());
    for (const int size : blocks)
    {
        // Block by block in turn, so that both see the same load of the machine.
        EngineRun engine(size);
        ProcessorRun processor(size, false);
        ProcessorRun callbackOnly(size, true);
        const long count = static_cast<long>(seconds * kRate / size);
        for (long b = 0; b < count; ++b)
        {
            engine.block(b);
            processor.block(b);
            callbackOnly.block(b);
        }
        const double deadline = size / kRate;
        std::printf("block %d (deadline %.3f ms):\n", size, 1000.0 * deadline);
        line("engine render:", engine.timing, deadline);
        line("processBlock:", processor.timing, deadline);
        line("processBlock, engine lock busy:", callbackOnly.timing, deadline);
        difference(processor.timing, engine.timing);
    }

    // Nothing played: what the callback costs while the instrument is idle (the share of the
    // deadline is the share of a core the audio thread spends).
    {
        EngineRun engine(kSilentBlock, false);
        ProcessorRun processor(kSilentBlock, false, false);
        const long count = static_cast<long>(seconds * kRate / kSilentBlock);
        for (long b = 0; b < count; ++b)
        {
            engine.block(b);
            processor.block(b);
        }
        const double deadline = kSilentBlock / kRate;
        std::printf("silence, nothing played, block %d (deadline %.3f ms):\n", kSilentBlock, 1000.0 * deadline);
        line("engine render:", engine.timing, deadline);
        line("processBlock:", processor.timing, deadline);
        difference(processor.timing, engine.timing);
    }
    home.deleteRecursively();
    return 0;
}
