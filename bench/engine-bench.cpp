// Measures what the sound engine costs on one core in a dense performance: six-voice chords under
// a phrase that fires every voice on every sixteenth at 120 bpm, with ratchets on every other bar
// and a strum on the others, both voice sources sounding (a wavetable and a sampled instrument),
// the percussion layer on, every effect stage and both lab effects on, a heavy reverb, and the
// modulation matrix busy with both LFOs. The performance is rendered for 60 s in blocks of 64 and
// of 512 samples at 48 kHz; then every note stops and 10 s of tail follow.
//
//     engine-bench [--seconds 60] [--tail 10] [--rate 48000] [--blocks 64,512] [--reverb room]
//                  [--heavy-voices] [--worst N] [--counters] [--block-log FILE] [--repeat N]
//                  [--write FILE.wav]
//     engine-bench --midi FILE.mid [--blocks 64] [--write FILE.wav]
//     engine-bench --compare-fluidsynth FILE.mid [--blocks 64] [--separate N]
//     engine-bench --make-midi FILE.mid [--seconds 60]
//
// --midi plays the sampler-path scene instead: a MIDI file's notes through the direct-note path
// (the keyboard input that sounds notes without the sequencer), voice 2 the upright piano, voice 1
// off, nothing routed through the voice filter, every effect off and at mix 0. It reports the CPU
// per sounding voice per output frame. --compare-fluidsynth renders the same file through the
// soundfont player libfluidsynth in the same run (same piano, effects off, same blocks; built only
// where the library was found) and prints both costs and their ratio. With --separate N each
// renderer instead runs alone in a fresh process of its own, N times in turn (zavrin, fluidsynth,
// zavrin, ...), so neither one's caches, heap or loaded code weigh on the other; it prints each
// pair's ratio, their median, and the instrument's cost before any voice sounds (the same scene
// with no notes). --make-midi writes the
// benchmark's own load: 6-note chords re-struck every sixteenth at 120 bpm, strummed on even bars,
// triplet ratchets on odd bars. --write saves the first block size's output as a 32-bit float
// WAV, to compare the output of two builds. Every run first reports how long installing the
// embedded audio takes and the peak memory after it. Every block's CPU time is read from the
// thread's CPU clock, less the cost of one read of that clock (printed first).
//
// --heavy-voices adds the costliest voice settings: vintage drift, thickening, Pair panning (every
// note doubled) and the dual filter with drive. Before the scene plays, the recordings its sounds
// can play are read once, as the processor reads them when a performance or a sound is loaded;
// --cold-recordings leaves them unread, so their first notes map them on the rendering thread.
// --worst N lists the N costliest busy blocks with
// the time they start at. --counters also counts per busy block the rendering thread's page faults
// and the note starts and chord strikes, and lists the costliest blocks (--worst N of them, else 8)
// with them: a block that is costly for what it does shows many starts, one that is costly for the
// machine shows faults; it then also times as many blocks of fixed work on the same thread, to show
// what spread the machine alone puts on block times. --block-log FILE (implies --counters) writes
// every busy block's cost and counters, for comparing the same blocks over several runs. --repeat N
// renders the scene N times per block size and also reports each block's least cost over the runs:
// the engine's own worst block, with the machine's interruptions (which hit other blocks in every
// run) mostly filtered out.
// Reports per block size: the real-time factor (audio seconds per CPU second of the rendering
// thread), the mean and worst block and the worst as a share of the block's deadline; for the
// tail its cost per block against the busy part, the same for its silent part (after the output's
// last sample at -140 dBFS or above) and the subnormal samples in its output. A timing tool, never
// run by the test suite; build it in Release for figures worth quoting.

#include "bench/BenchClock.h"
#include "bench/BenchMidi.h"
#include "engine/core/ModMatrix.h"
#include "engine/core/ParamRegistry.h"
#include "engine/engine/Engine.h"
#include "engine/voices/VoiceLibraries.h"
#include "tools/FloatWavFile.h"

#if defined(ZAVRIN_BENCH_WITH_FLUIDSYNTH)
#include <fluidsynth.h>
#endif

#if defined(ZAVRIN_BENCH_WITH_MATERIAL)
#include "app/assets/EngineAudioInstall.h"
#endif

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zavrin;
using bench::clockReadCost;
using bench::secondsSince;
using bench::threadCpuSeconds;

namespace
{

struct Options
{
    double seconds = 60.0;
    double tailSeconds = 10.0;
    double rate = 48000.0;
    std::vector<int> blocks = {64, 512};
    std::string reverb = "room";
    bool heavyVoices = false;
    bool coldRecordings = false; // leave the chosen sounds' recordings untouched before the scene
    int listWorst = 0; // how many of the costliest busy blocks to list with their times
    int repeat = 1;        // runs of the scene per block size; each block's least cost over them is reported
    int separate = 0;      // with --compare-fluidsynth: rounds of each renderer in a process of its own
    bool counters = false; // count page faults and note starts per block, list the costliest blocks with them
    std::string midiFile;      // the sampler-path scene from this file
    std::string fluidsynthFile; // the sampler-path scene and the soundfont player on this file
    std::string makeMidi;      // write the benchmark's load here and stop
    std::string writeWav;      // the first block size's output
    std::string blockLog;      // every busy block's cost and counters, first block size only
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double wallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The process's peak resident memory so far, in MB.
double peakMemoryMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--heavy-voices")
        {
            options.heavyVoices = true;
            continue;
        }
        if (arg == "--cold-recordings")
        {
            options.coldRecordings = true;
            continue;
        }
        if (arg == "--counters")
        {
            options.counters = true;
            continue;
        }
        if ((arg == "--worst" || arg == "--repeat" || arg == "--separate") && i + 1 < argc)
        {
            // --worst lists 0..1000 blocks; --repeat runs the scene and --separate each renderer
            // 1..100 times.
            const bool worst = arg == "--worst";
            char* end = nullptr;
            const long count = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || count < (worst ? 0 : 1) || count > (worst ? 1000 : 100))
                return false;
            (worst ? options.listWorst : arg == "--repeat" ? options.repeat : options.separate) =
                static_cast<int>(count);
            continue;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr)
            return false;
        ++i;
        char* rest = nullptr;
        if (arg == "--midi" || arg == "--compare-fluidsynth" || arg == "--make-midi" || arg == "--write" ||
            arg == "--block-log")
        {
            (arg == "--midi"                 ? options.midiFile
             : arg == "--compare-fluidsynth" ? options.fluidsynthFile
             : arg == "--make-midi"          ? options.makeMidi
             : arg == "--write"              ? options.writeWav
                                             : options.blockLog) = value;
            if (arg == "--block-log")
                options.counters = true;
        }
        else if (arg == "--seconds" || arg == "--tail" || arg == "--rate")
        {
            const double number = std::strtod(value, &rest);
            // Only the tail may be left out; durations are at most an hour, rates have their own range.
            if (*rest != '\0' || !std::isfinite(number) || number < 0.0 ||
                (number == 0.0 && arg != "--tail") || (arg != "--rate" && number > 3600.0))
                return false;
            (arg == "--seconds" ? options.seconds
             : arg == "--tail"  ? options.tailSeconds
                                : options.rate) = number;
            if (arg == "--rate" && (number < 8000.0 || number > 384000.0))
                return false;
        }
        else if (arg == "--blocks")
        {
            options.blocks.clear();
            std::string text = value;
            std::size_t start = 0;
            while (start <= text.size())
            {
                const std::size_t end = std::min(text.find(',', start), text.size());
                const long block = std::strtol(text.substr(start, end - start).c_str(), &rest, 10);
                if (*rest != '\0' || block < 1 || block > kEngineMaxBlock)
                    return false;
                options.blocks.push_back(static_cast<int>(block));
                start = end + 1;
            }
        }
        else if (arg == "--reverb")
        {
            options.reverb = value;
            if (options.reverb != "spring" && options.reverb != "plate" && options.reverb != "room")
                return false;
        }
        else
        {
            return false;
        }
    }
    return true;
}

// Every voice on every step at full level, alternating strum directions.
Phrase busyPhrase()
{
    Phrase phrase;
    for (auto& row : phrase.rows)
        for (auto& cell : row)
            cell = PhraseCell{true, 1};
    phrase.velocities.fill(127);
    phrase.subdivision = Subdivision::sixteenth;
    return phrase;
}

float reverbSpace(const std::string& family)
{
    // The space control also picks the family: spring below 0.0625, plate below 0.1875, room above.
    if (family == "spring")
        return 0.05f;
    if (family == "plate")
        return 0.17f;
    return 0.95f;
}

void setUpDenseScene(Engine& engine, const Options& options)
{
    engine.setDefaultParams();
    auto set = [&](ParamID id, float value) { engine.params.setImmediate(id, value); };
    set(ParamID::globalTempo, 120.0f);
    set(ParamID::quantize, 0.0f);       // chords change at once
    set(ParamID::phraseQuantize, 0.0f); // the phrase starts at once
    set(ParamID::voice1Shape, static_cast<float>(std::max(0, voice1IndexForToken("vs_035_wmbell"))));
    set(ParamID::voice2Shape, static_cast<float>(std::max(0, voice2IndexForToken("mark_ii_rhodes"))));
    set(ParamID::voice1Volume, 0.7f);
    set(ParamID::voice2Volume, 0.7f);
    set(ParamID::percEnable, 1.0f);
    set(ParamID::percSound, 7.0f);
    set(ParamID::percVolume, 0.6f);
    set(ParamID::percVintage, 1.0f);
    if (options.heavyVoices)
    {
        // The costliest voice settings on top: vintage drift, thickening, every note doubled by
        // its twin (Pair panning), and the dual filter with drive.
        set(ParamID::voice1Drift, 1.0f);
        set(ParamID::voice2Drift, 1.0f);
        set(ParamID::voice1Thicken, 0.8f);
        set(ParamID::voice2Thicken, 0.8f);
        set(ParamID::spreadMode, 2.0f);
        set(ParamID::spreadWidth, 0.8f);
        set(ParamID::filterMode, 9.0f);
        set(ParamID::filterStructure, 1.0f);
        set(ParamID::filterDrive, 1.0f);
    }
    set(ParamID::filterCutoff, 2500.0f);
    set(ParamID::filterResonance, 0.6f);
    set(ParamID::filterEnvAmount, 0.5f);
    set(ParamID::ampEnvRelease, 0.8f);
    set(ParamID::phraseStrum, 0.7f);
    set(ParamID::phraseSwing, 0.2f);
    set(ParamID::phraseGate, 0.9f);
    set(ParamID::phraseImprov, 0.3f);

    set(ParamID::fxCompMix, 0.7f);
    set(ParamID::fxSatMix, 0.6f);
    set(ParamID::fxSatCtrl2, 0.7f);
    set(ParamID::fxCrushMix, 0.5f);
    set(ParamID::fxCrushCtrl1, 0.6f);
    set(ParamID::fxDelayMix, 0.5f);
    set(ParamID::fxDelayCtrl2, 0.85f);
    set(ParamID::fxReverbCtrl1, reverbSpace(options.reverb));
    set(ParamID::fxReverbCtrl2, 0.9f);
    set(ParamID::fxReverbMix, 0.8f);
    set(ParamID::fxSympathize, 1.0f); // the chord-tuned stages follow the harmony
    // The two lab effects are off in the lab defaults; switch them on to measure them.
    EffectsLabParams lab = engine.labSettings;
    lab.splinterOn = 1.0f;
    lab.imprintOn = 1.0f;
    engine.setLabSettings(lab);

    set(ParamID::lfoRate, 1.0f); // 1/16
    set(ParamID::lfoShape, 3.0f);
    set(ParamID::lfo2Rate, 6.0f); // 1/2
    set(ParamID::lfo2Shape, 1.0f);
    engine.modMatrix.setCell(ModSource::lfo, ModDest::filterCutoff, 0.5f);
    engine.modMatrix.setCell(ModSource::lfo, ModDest::ampEnvDecay, 0.4f);
    engine.modMatrix.setCell(ModSource::lfo, ModDest::fxDelayMix, 0.2f);
    engine.modMatrix.setCell(ModSource::lfo2, ModDest::fxReverbMix, -0.3f);
    engine.modMatrix.setCell(ModSource::lfo2, ModDest::spread, 0.5f);
    engine.modMatrix.setCell(ModSource::lfo2, ModDest::fxSatCtrl2, 0.4f);
    engine.modMatrix.setCell(ModSource::lfo2, ModDest::phraseGate, -0.3f);
    engine.modMatrix.setCell(ModSource::velocity, ModDest::voice2Volume, 0.3f);
    engine.modMatrix.snapSmoothing();

    engine.setPolyphony(6);
    for (auto& phrase : engine.phrases)
        phrase = busyPhrase();
    // The transport runs from the first sample, as in the standalone application; the sequencer
    // steps phrases only while it does.
    engine.setPlaying(true);
}

// What happened in one block, counted when --counters is on: the rendering thread's page faults
// (memory first touched, or taken back by the system) and the note starts and chord strikes.
struct BlockCounters
{
    long minorFaults = 0;
    long majorFaults = 0;
    long switches = 0; // the thread taken off its core (voluntarily or not) during the block
    std::uint32_t noteStarts = 0;
    std::uint32_t chordStrikes = 0;
    int soundingVoices = 0; // after the block
};

rusage threadUsage()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage;
}

int countSoundingVoices(const Engine& engine)
{
    int voices = 0;
    for (const auto& v : engine.synth.voices)
        voices += v.isSounding() ? 1 : 0;
    for (const auto& v : engine.synth.pairVoices)
        voices += v.isSounding() ? 1 : 0;
    return voices;
}

struct Measurement
{
    double busyCpu = 0.0;
    double worstBusyBlock = 0.0;
    double worstBusyAt = 0.0; // seconds into the performance
    std::int64_t busyBlocks = 0;
    double tailCpu = 0.0;
    double lateTailCpu = 0.0; // the second half of the tail, when the reverb has died away
    std::int64_t tailBlocks = 0;
    std::int64_t lateTailBlocks = 0;
    std::int64_t tailSubnormals = 0;
    std::int64_t busySubnormals = 0;
    std::int64_t nonFinite = 0;
    double busyPeak = 0.0;
    double tailPeakLastSecond = 0.0;
    std::vector<double> blockTimes;
    std::vector<BlockCounters> blockCounters; // per busy block, with --counters
    std::vector<double> tailTimes; // every tail block's cost and output peak, in order
    std::vector<double> tailPeaks;
};

// Silence is below -140 dBFS.
constexpr double kSilentPeak = 1e-7;

// The silent part of the tail: the blocks after the last one whose output reached -140 dBFS.
struct SilentTail
{
    double startSeconds = 0.0; // into the tail
    double meanCpu = 0.0;
    std::int64_t blocks = 0;
};

SilentTail silentTailOf(const Measurement& m, int blockSize, double rate)
{
    std::size_t first = m.tailPeaks.size();
    while (first > 0 && m.tailPeaks[first - 1] < kSilentPeak)
        --first;
    SilentTail silent;
    silent.startSeconds = static_cast<double>(first) * blockSize / rate;
    for (std::size_t i = first; i < m.tailTimes.size(); ++i)
        silent.meanCpu += m.tailTimes[i];
    silent.blocks = static_cast<std::int64_t>(m.tailTimes.size() - first);
    if (silent.blocks > 0)
        silent.meanCpu /= static_cast<double>(silent.blocks);
    return silent;
}

std::int64_t countSubnormals(const float* samples, int count, std::int64_t& nonFinite)
{
    std::int64_t subnormals = 0;
    for (int i = 0; i < count; ++i)
    {
        const int kind = std::fpclassify(samples[i]);
        subnormals += kind == FP_SUBNORMAL ? 1 : 0;
        nonFinite += (kind == FP_NAN || kind == FP_INFINITE) ? 1 : 0;
    }
    return subnormals;
}

// An engine prepared for the rate and block with the embedded audio installed.
std::unique_ptr<Engine> makeEngine(const Options& options, int blockSize)
{
    auto engine = std::make_unique<Engine>();
    engine->setDefaultParams();
    engine->prepare(options.rate, blockSize);
#if defined(ZAVRIN_BENCH_WITH_MATERIAL)
    const EmbeddedAudioInstallResult installed = installEmbeddedAudio(*engine);
    engine->refreshSimplifiedMacroCatalog();
    if (!installed.complete())
        std::printf(
            "  warning: %d wavetables, %d recordings and %d percussion takes could not be installed\n",
            installed.wavetablesFailed, installed.recordingsFailed, installed.percussionFailed);
#endif
    return engine;
}

// The output of a run, kept when it is to be written out.
struct Capture
{
    bool on = false;
    std::vector<float> left;
    std::vector<float> right;

    void add(const float* l, const float* r, int count)
    {
        if (!on)
            return;
        left.insert(left.end(), l, l + count);
        right.insert(right.end(), r, r + count);
    }
};

Measurement run(const Options& options, int blockSize, Capture& capture)
{
    auto engine = makeEngine(options, blockSize);
    setUpDenseScene(*engine, options);
    if (!options.coldRecordings)
    {
        // What the processor does once a performance or a sound is loaded: the chosen sounds'
        // recordings are read off the audio thread, so their first notes take no page faults.
        std::vector<std::shared_ptr<const SampleRecording>> chosen;
        engine->appendChosenRecordings(chosen);
        for (const auto& recording : chosen)
            touchRecordingPages(*recording);
    }

    std::vector<float> left(static_cast<std::size_t>(blockSize));
    std::vector<float> right(static_cast<std::size_t>(blockSize));
    std::array<float*, 2> channels = {left.data(), right.data()};
    AudioBlock block;
    block.channels = channels.data();
    block.numChannels = 2;

    const auto busySamples = static_cast<std::int64_t>(options.seconds * options.rate);
    const auto tailSamples = static_cast<std::int64_t>(options.tailSeconds * options.rate);
    const auto barSamples = static_cast<std::int64_t>(2.0 * options.rate); // a bar at 120 bpm
    // Pads in an order that moves the voicing about; the phrase pads take turns every two bars.
    constexpr std::array<int, 8> kChordPads = {0, 5, 3, 4, 2, 12, 9, 13};

    Measurement m;
    m.blockTimes.reserve(static_cast<std::size_t>(busySamples / blockSize + 1));
    m.tailTimes.reserve(static_cast<std::size_t>(tailSamples / blockSize + 1));
    m.tailPeaks.reserve(static_cast<std::size_t>(tailSamples / blockSize + 1));
    if (options.counters)
        m.blockCounters.reserve(static_cast<std::size_t>(busySamples / blockSize + 1));
    std::uint32_t heldPress = 0;
    std::int64_t nextBar = 0;
    int bar = 0;
    for (std::int64_t start = 0; start < busySamples + tailSamples; start += blockSize)
    {
        const auto count =
            static_cast<int>(std::min<std::int64_t>(blockSize, busySamples + tailSamples - start));
        block.numSamples = count;
        PerformanceSchedule schedule;
        auto add = [&](PerformanceEventType type, std::int64_t at, int pad, std::uint32_t pressId)
        {
            PerformanceEvent& event = schedule.events[static_cast<std::size_t>(schedule.count++)];
            event.type = type;
            event.offset = static_cast<std::int32_t>(at - start);
            event.pad = pad;
            event.velocity = 100.0f;
            event.pressId = pressId;
        };
        bool ratchetChange = false;
        int armIndex = -1;
        if (nextBar < busySamples && nextBar < start + count)
        {
            // The previous chord is let go just before the bar line; the next one lands on it.
            if (heldPress != 0)
                add(PerformanceEventType::disarmChordPress, nextBar, 0, heldPress);
            armIndex = schedule.count;
            add(PerformanceEventType::armChord, nextBar, kChordPads[static_cast<std::size_t>(bar % 8)], 0);
            if (bar % 2 == 0)
                add(PerformanceEventType::pressPhrasePad, nextBar, (bar / 2) % kPhrasePadCount, 0);
            ratchetChange = true;
            ++bar;
            nextBar += barSamples;
        }
        if (start <= busySamples && busySamples < start + count)
        {
            // Every note stops: the chord and the phrase are let go.
            if (heldPress != 0)
                add(PerformanceEventType::disarmChordPress, busySamples, 0, heldPress);
            add(PerformanceEventType::releasePhraseInput, busySamples, 0, 0);
            heldPress = 0;
        }
        if (ratchetChange)
        {
            // Triplet ratchets on odd bars; on even bars the strum plays (ratchets suppress it).
            const int ratchet = (bar % 2 == 0) ? 3 : 1;
            engine->setRatchets(ratchet);
        }

        ChordPressResult results;
        BlockCounters counted;
        rusage usageBefore{};
        if (options.counters)
        {
            usageBefore = threadUsage();
            counted.noteStarts = engine->synth.noteOnCount;
            counted.chordStrikes = engine->synth.chordSerial;
        }
        const double before = threadCpuSeconds();
        engine->render(block, schedule, &results);
        const double spent = secondsSince(before);
        if (options.counters)
        {
            const rusage usageAfter = threadUsage();
            counted.minorFaults = usageAfter.ru_minflt - usageBefore.ru_minflt;
            counted.majorFaults = usageAfter.ru_majflt - usageBefore.ru_majflt;
            counted.switches = (usageAfter.ru_nvcsw - usageBefore.ru_nvcsw) + (usageAfter.ru_nivcsw - usageBefore.ru_nivcsw);
            counted.noteStarts = engine->synth.noteOnCount - counted.noteStarts;
            counted.chordStrikes = engine->synth.chordSerial - counted.chordStrikes;
            counted.soundingVoices = countSoundingVoices(*engine);
        }
        capture.add(left.data(), right.data(), count);

        if (armIndex >= 0 && start < busySamples)
            heldPress = results.entries[static_cast<std::size_t>(armIndex)].pressId;
        if (start + count <= busySamples)
        {
            m.busyCpu += spent;
            ++m.busyBlocks;
            if (spent > m.worstBusyBlock)
            {
                m.worstBusyBlock = spent;
                m.worstBusyAt = static_cast<double>(start) / options.rate;
            }
            m.blockTimes.push_back(spent);
            if (options.counters)
                m.blockCounters.push_back(counted);
            m.busySubnormals += countSubnormals(left.data(), count, m.nonFinite);
            m.busySubnormals += countSubnormals(right.data(), count, m.nonFinite);
            for (int i = 0; i < count; ++i)
                m.busyPeak =
                    std::max({m.busyPeak, static_cast<double>(std::fabs(left[static_cast<std::size_t>(i)])),
                              static_cast<double>(std::fabs(right[static_cast<std::size_t>(i)]))});
        }
        else if (start >= busySamples)
        {
            m.tailCpu += spent;
            ++m.tailBlocks;
            if (start >= busySamples + tailSamples / 2)
            {
                m.lateTailCpu += spent;
                ++m.lateTailBlocks;
            }
            m.tailSubnormals += countSubnormals(left.data(), count, m.nonFinite);
            m.tailSubnormals += countSubnormals(right.data(), count, m.nonFinite);
            double blockPeak = 0.0;
            for (int i = 0; i < count; ++i)
                blockPeak =
                    std::max({blockPeak, static_cast<double>(std::fabs(left[static_cast<std::size_t>(i)])),
                              static_cast<double>(std::fabs(right[static_cast<std::size_t>(i)]))});
            if (start >= busySamples + tailSamples - static_cast<std::int64_t>(options.rate))
                m.tailPeakLastSecond = std::max(m.tailPeakLastSecond, blockPeak);
            m.tailTimes.push_back(spent);
            m.tailPeaks.push_back(blockPeak);
        }
    }
    return m;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// The costliest busy blocks with what happened in them, and the page faults over the busy part.
void printBlockCounters(const Measurement& m, int listed, int blockSize, double rate)
{
    const auto& c = m.blockCounters;
    if (c.empty() || c.size() != m.blockTimes.size())
        return;
    long faults = 0;
    long major = 0;
    std::int64_t faultingBlocks = 0;
    long firstBlockFaults = c.front().minorFaults + c.front().majorFaults;
    std::uint64_t starts = 0;
    std::int64_t switchedBlocks = 0;
    for (const BlockCounters& b : c)
    {
        switchedBlocks += b.switches > 0 ? 1 : 0;
        faults += b.minorFaults;
        major += b.majorFaults;
        faultingBlocks += b.minorFaults + b.majorFaults > 0 ? 1 : 0;
        starts += b.noteStarts;
    }
    std::printf("  page faults in the busy part: %ld minor, %ld major, in %lld blocks (the first block: %ld); "
                "%llu note starts; %lld blocks taken off the core at least once\n",
                faults, major, static_cast<long long>(faultingBlocks), firstBlockFaults,
                static_cast<unsigned long long>(starts), static_cast<long long>(switchedBlocks));
    std::vector<std::size_t> order(c.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto shown = std::min(order.size(), static_cast<std::size_t>(listed));
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                      [&](std::size_t a, std::size_t b) { return m.blockTimes[a] > m.blockTimes[b]; });
    std::printf("  costliest blocks (time, start, page faults minor/major, times taken off the core, note "
                "starts, chord strikes, sounding voices after):\n");
    for (std::size_t k = 0; k < shown; ++k)
    {
        const std::size_t i = order[k];
        std::printf("    %.3f ms at %.3f s: faults %ld/%ld, switches %ld, starts %u, strikes %u, voices %d\n",
                    1000.0 * m.blockTimes[i], static_cast<double>(i) * blockSize / rate, c[i].minorFaults,
                    c[i].majorFaults, c[i].switches, c[i].noteStarts, c[i].chordStrikes, c[i].soundingVoices);
    }
}

// One line per busy block: its start in seconds, its cost in ms and its counters. The same block's
// cost over several runs tells the engine's own work (it recurs) from the machine's (it does not).
bool writeBlockLog(const std::string& path, const Measurement& m, int blockSize, double rate)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    std::fprintf(file, "start_s cpu_ms minor_faults major_faults switches note_starts chord_strikes voices\n");
    for (std::size_t i = 0; i < m.blockTimes.size() && i < m.blockCounters.size(); ++i)
    {
        const BlockCounters& c = m.blockCounters[i];
        std::fprintf(file, "%.6f %.6f %ld %ld %ld %u %u %d\n", static_cast<double>(i) * blockSize / rate,
                     1000.0 * m.blockTimes[i], c.minorFaults, c.majorFaults, c.switches, c.noteStarts,
                     c.chordStrikes, c.soundingVoices);
    }
    return std::fclose(file) == 0;
}

// What the machine alone does to block times: the same number of blocks of fixed work (the same
// arithmetic over the same 256 kB every time) on this thread, scaled to the scene's mean block.
// Whatever spread this shows is not the engine's.
void printMachineReference(const Measurement& m)
{
    if (m.blockTimes.empty())
        return;
    double meanScene = 0.0;
    for (double t : m.blockTimes)
        meanScene += t;
    meanScene /= static_cast<double>(m.blockTimes.size());
    std::vector<float> work(64 * 1024, 1.0f);
    volatile float sink = 0.0f;
    auto pass = [&]
    {
        float sum = 0.0f;
        for (float& x : work)
        {
            x = x * 0.999f + 0.001f;
            sum += x;
        }
        sink = sink + sum;
    };
    // Passes per block so that a block of fixed work costs about what a scene block costs.
    const double t0 = threadCpuSeconds();
    for (int i = 0; i < 20; ++i)
        pass();
    const double perPass = std::max(1e-9, (threadCpuSeconds() - t0) / 20.0);
    const int passes = std::max(1, static_cast<int>(std::lround(meanScene / perPass)));
    std::vector<double> times(m.blockTimes.size());
    for (double& t : times)
    {
        const double before = threadCpuSeconds();
        for (int i = 0; i < passes; ++i)
            pass();
        t = secondsSince(before);
    }
    double mean = 0.0;
    for (double t : times)
        mean += t;
    mean /= static_cast<double>(times.size());
    const double p999 = percentile(times, 0.999);
    const double worst = *std::max_element(times.begin(), times.end());
    std::printf("  the machine alone (as many blocks of fixed work, mean %.4f ms): p99.9 x%.2f of the mean, "
                "worst x%.2f; the scene: p99.9 x%.2f, worst x%.2f\n",
                1000.0 * mean, p999 / mean, worst / mean, percentile(m.blockTimes, 0.999) / meanScene,
                *std::max_element(m.blockTimes.begin(), m.blockTimes.end()) / meanScene);
}

// Each busy block's least cost over several runs of the same scene: the machine's interruptions land
// on different blocks in each run, the engine's own work on the same ones, so this is the engine's
// per-block cost with little of the machine in it.
void printLeastCosts(const Options& options, int blockSize, const Measurement& first)
{
    std::vector<double> least = first.blockTimes;
    for (int r = 1; r < options.repeat; ++r)
    {
        Capture none;
        Options quiet = options;
        quiet.counters = false;
        const Measurement again = run(quiet, blockSize, none);
        for (std::size_t i = 0; i < least.size() && i < again.blockTimes.size(); ++i)
            least[i] = std::min(least[i], again.blockTimes[i]);
    }
    if (least.empty())
        return;
    const double deadline = blockSize / options.rate;
    double mean = 0.0;
    for (double t : least)
        mean += t;
    mean /= static_cast<double>(least.size());
    const auto worst = std::max_element(least.begin(), least.end());
    const double p999 = percentile(least, 0.999);
    std::printf("  each block's least cost over %d runs: mean %.4f ms (%.1f %%), p99.9 %.4f ms (%.1f %%), worst "
                "%.4f ms (%.1f %%) at %.3f s\n",
                options.repeat, 1000.0 * mean, 100.0 * mean / deadline, 1000.0 * p999, 100.0 * p999 / deadline,
                1000.0 * *worst, 100.0 * *worst / deadline,
                static_cast<double>(worst - least.begin()) * blockSize / options.rate);
}

// Installs the embedded audio into a fresh engine and reports the time it takes and the process's
// peak memory afterwards.
void reportInstall(const Options& options)
{
    auto engine = std::make_unique<Engine>();
    engine->setDefaultParams();
    engine->prepare(options.rate, options.blocks.front());
    const double wallBefore = wallSeconds();
    const double cpuBefore = processCpuSeconds();
#if defined(ZAVRIN_BENCH_WITH_MATERIAL)
    installEmbeddedAudio(*engine);
    engine->refreshSimplifiedMacroCatalog();
#endif
    std::printf("install of the embedded audio: %.3f s wall, %.3f s CPU over all threads; peak memory "
                "%.0f MB\n",
                wallSeconds() - wallBefore, processCpuSeconds() - cpuBefore, peakMemoryMb());
}

// The sampler-path scene: voice 2 the upright piano, voice 1 off, no filter routing, no effects, no
// percussion, six keyboard voices sounding directly.
void setUpSamplerScene(Engine& engine)
{
    engine.setDefaultParams();
    auto set = [&](ParamID id, float value) { engine.params.setImmediate(id, value); };
    set(ParamID::voice2Shape, static_cast<float>(std::max(0, voice2IndexForToken("upright_piano"))));
    set(ParamID::voice1Enable, 0.0f);
    set(ParamID::voice1Volume, 0.0f);
    set(ParamID::voice2Volume, 0.8f);
    set(ParamID::voice1Filter, 0.0f);
    set(ParamID::voice2Filter, 0.0f);
    set(ParamID::percEnable, 0.0f);
    for (ParamID id : {ParamID::fxCompEnable, ParamID::fxSatEnable, ParamID::fxCrushEnable, ParamID::fxDelayEnable,
                       ParamID::fxReverbEnable, ParamID::fxCompMix, ParamID::fxSatMix, ParamID::fxCrushMix,
                       ParamID::fxDelayMix, ParamID::fxReverbMix})
        set(id, 0.0f);
    set(ParamID::ampEnvRelease, 0.3f);
    engine.labSettings.splinterOn = 0.0f;
    engine.labSettings.imprintOn = 0.0f;
    engine.polyphony = 6;
    engine.sequencer.voices = engine.polyphony;
    engine.synth.setChordSize(engine.polyphony);
    engine.pianoInput.limit = 6;
}

// What one renderer cost on a MIDI file.
struct SamplerCost
{
    double cpu = 0.0;
    double voiceFrames = 0.0; // sounding voices times frames
    double frames = 0.0;
    double worstBlock = 0.0;
    double peak = 0.0;

    double perVoiceFrameNs() const { return voiceFrames > 0.0 ? 1e9 * cpu / voiceFrames : 0.0; }
    double meanVoices() const { return frames > 0.0 ? voiceFrames / frames : 0.0; }
};

// Renders the notes block by block; each note lands at the start of the block it falls in, for both
// renderers alike. `play` sounds the events of a block, `render` renders it and returns the
// sounding voices.
template <typename Play, typename Render>
SamplerCost renderNotes(const std::vector<bench::MidiNote>& notes, const Options& options, int blockSize,
                        Play play, Render render, Capture& capture)
{
    std::vector<float> left(static_cast<std::size_t>(blockSize));
    std::vector<float> right(static_cast<std::size_t>(blockSize));
    const double end = (notes.empty() ? 0.0 : notes.back().seconds) + 2.0;
    const auto total = static_cast<std::int64_t>(end * options.rate);
    std::size_t next = 0;
    SamplerCost cost;
    for (std::int64_t start = 0; start < total; start += blockSize)
    {
        const auto count = static_cast<int>(std::min<std::int64_t>(blockSize, total - start));
        const double blockEnd = static_cast<double>(start + count) / options.rate;
        const double before = threadCpuSeconds();
        for (; next < notes.size() && notes[next].seconds < blockEnd; ++next)
            play(notes[next]);
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        const int voices = render(left.data(), right.data(), count);
        const double spent = secondsSince(before);
        cost.cpu += spent;
        cost.worstBlock = std::max(cost.worstBlock, spent);
        cost.voiceFrames += static_cast<double>(voices) * count;
        cost.frames += count;
        for (int i = 0; i < count; ++i)
            cost.peak = std::max({cost.peak, static_cast<double>(std::fabs(left[static_cast<std::size_t>(i)])),
                                  static_cast<double>(std::fabs(right[static_cast<std::size_t>(i)]))});
        capture.add(left.data(), right.data(), count);
    }
    return cost;
}

SamplerCost runSamplerScene(const std::vector<bench::MidiNote>& notes, const Options& options, int blockSize,
                            Capture& capture)
{
    auto engine = makeEngine(options, blockSize);
    setUpSamplerScene(*engine);
    std::array<float*, 2> channels{};
    AudioBlock block;
    block.channels = channels.data();
    block.numChannels = 2;
    const PerformanceSchedule schedule;
    return renderNotes(
        notes, options, blockSize,
        [&](const bench::MidiNote& n)
        {
            if (n.velocity > 0)
                engine->pianoNoteOn(n.note, n.velocity);
            else
                engine->pianoNoteOff(n.note);
        },
        [&](float* l, float* r, int count)
        {
            channels = {l, r};
            block.numSamples = count;
            engine->render(block, schedule, nullptr);
            return countSoundingVoices(*engine);
        },
        capture);
}

#if defined(ZAVRIN_BENCH_WITH_FLUIDSYNTH)
// The same notes through libfluidsynth: General MIDI program 0 (the piano the upright piano's
// recordings were rendered from), reverb and chorus off, rendering on the calling thread.
bool runFluidsynth(const std::vector<bench::MidiNote>& notes, const Options& options, int blockSize,
                   SamplerCost& cost, double& loadSeconds)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", options.rate);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    // The same polyphony as the instrument's 18 voices.
    fluid_settings_setint(settings, "synth.polyphony", 18);
    fluid_synth_t* synth = new_fluid_synth(settings);
    const double before = wallSeconds();
    const int font = fluid_synth_sfload(synth, ZAVRIN_BENCH_SOUNDFONT, 1);
    loadSeconds = wallSeconds() - before;
    if (font == FLUID_FAILED)
    {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return false;
    }
    fluid_synth_program_select(synth, 0, font, 0, 0);
    Capture none;
    cost = renderNotes(
        notes, options, blockSize,
        [&](const bench::MidiNote& n)
        {
            if (n.velocity > 0)
                fluid_synth_noteon(synth, 0, n.note, n.velocity);
            else
                fluid_synth_noteoff(synth, 0, n.note);
        },
        [&](float* l, float* r, int count)
        {
            fluid_synth_write_float(synth, count, l, 0, 1, r, 0, 1);
            return fluid_synth_get_active_voice_count(synth);
        },
        none);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return true;
}
#endif

void printSamplerCost(const char* name, const SamplerCost& c, const Options& options, int blockSize)
{
    const double seconds = c.frames / options.rate;
    const double deadline = blockSize / options.rate;
    std::printf("  %s: %.2f %% of a core (%.2f s CPU for %.1f s), %.1f sounding voices on average "
                "(%.0f voice-frames), %.1f ns per sounding voice per frame, worst block %.1f %% of its "
                "deadline, peak %.3f\n",
                name, seconds > 0.0 ? 100.0 * c.cpu / seconds : 0.0, c.cpu, seconds, c.meanVoices(),
                c.voiceFrames, c.perVoiceFrameNs(), 100.0 * c.worstBlock / deadline, c.peak);
}

int runSamplerScenes(const Options& options)
{
    const std::string& file = options.fluidsynthFile.empty() ? options.midiFile : options.fluidsynthFile;
    std::vector<bench::MidiNote> notes;
    if (!bench::readMidiNotes(file, notes) || notes.empty())
    {
        std::fprintf(stderr, "could not read notes from %s\n", file.c_str());
        return 1;
    }
    std::printf("sampler-path scene: %s, %zu note events, upright piano through the direct-note path, "
                "no filter routing, effects off, %.0f Hz\n",
                file.c_str(), notes.size(), options.rate);
    for (int blockSize : options.blocks)
    {
        std::printf("block %d:\n", blockSize);
        Capture capture;
        capture.on = !options.writeWav.empty() && blockSize == options.blocks.front();
        const SamplerCost zavrin = runSamplerScene(notes, options, blockSize, capture);
        if (capture.on && !writeFloatWav(options.writeWav, capture.left, capture.right,
                                         static_cast<std::uint32_t>(options.rate)))
            std::fprintf(stderr, "could not write %s\n", options.writeWav.c_str());
        printSamplerCost("zavrin", zavrin, options, blockSize);
        if (options.fluidsynthFile.empty())
            continue;
#if defined(ZAVRIN_BENCH_WITH_FLUIDSYNTH)
        SamplerCost fluid;
        double loadSeconds = 0.0;
        if (!runFluidsynth(notes, options, blockSize, fluid, loadSeconds))
        {
            std::fprintf(stderr, "fluidsynth could not load %s\n", ZAVRIN_BENCH_SOUNDFONT);
            return 1;
        }
        printSamplerCost("fluidsynth", fluid, options, blockSize);
        std::printf("  ratio zavrin / fluidsynth: x%.2f per sounding voice, x%.2f in total; the soundfont "
                    "loaded in %.3f s\n",
                    fluid.perVoiceFrameNs() > 0.0 ? zavrin.perVoiceFrameNs() / fluid.perVoiceFrameNs() : 0.0,
                    fluid.cpu > 0.0 ? zavrin.cpu / fluid.cpu : 0.0, loadSeconds);
#else
        std::puts("  fluidsynth: not built (libfluidsynth-dev or fluid-soundfont-gm was not found)");
#endif
    }
    return 0;
}

#if defined(ZAVRIN_BENCH_WITH_FLUIDSYNTH)
// Runs `work` in a forked child and returns what it reports through a pipe; false when the child
// fails. The child starts from this process before anything is installed or loaded.
bool inChildProcess(SamplerCost& cost, const std::function<bool(SamplerCost&)>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
    {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0)
    {
        close(fds[0]);
        SamplerCost result;
        const bool ok = work(result);
        const bool sent = ok && write(fds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        close(fds[1]);
        std::fflush(stdout);
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    const bool received = read(fds[0], &cost, sizeof cost) == static_cast<ssize_t>(sizeof cost);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return received && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// The sampler-path scene and the soundfont player, each alone in a process of its own, in turn; then
// the instrument with no notes at all: what it costs before any voice sounds.
int runSeparateProcesses(const Options& options)
{
    std::vector<bench::MidiNote> notes;
    if (!bench::readMidiNotes(options.fluidsynthFile, notes) || notes.empty())
    {
        std::fprintf(stderr, "could not read notes from %s\n", options.fluidsynthFile.c_str());
        return 1;
    }
    std::printf("sampler-path scene against the soundfont player, each alone in a process of its own, %d "
                "rounds in turn: %s, %zu note events, %.0f Hz\n",
                options.separate, options.fluidsynthFile.c_str(), notes.size(), options.rate);
    for (int blockSize : options.blocks)
    {
        std::printf("block %d:\n", blockSize);
        std::vector<double> ratios;
        std::vector<double> zavrinNs;
        std::vector<double> fluidNs;
        for (int round = 0; round < options.separate; ++round)
        {
            SamplerCost zavrin;
            SamplerCost fluid;
            const bool ran = inChildProcess(zavrin,
                                            [&](SamplerCost& cost)
                                            {
                                                Capture none;
                                                cost = runSamplerScene(notes, options, blockSize, none);
                                                return true;
                                            }) &&
                             inChildProcess(fluid,
                                            [&](SamplerCost& cost)
                                            {
                                                double loadSeconds = 0.0;
                                                return runFluidsynth(notes, options, blockSize, cost, loadSeconds);
                                            });
            if (!ran)
            {
                std::fprintf(stderr, "a renderer's process failed (could fluidsynth load %s?)\n",
                             ZAVRIN_BENCH_SOUNDFONT);
                return 1;
            }
            printSamplerCost("zavrin", zavrin, options, blockSize);
            printSamplerCost("fluidsynth", fluid, options, blockSize);
            const double ratio =
                fluid.perVoiceFrameNs() > 0.0 ? zavrin.perVoiceFrameNs() / fluid.perVoiceFrameNs() : 0.0;
            std::printf("  round %d: ratio zavrin / fluidsynth x%.2f per sounding voice\n", round + 1, ratio);
            ratios.push_back(ratio);
            zavrinNs.push_back(zavrin.perVoiceFrameNs());
            fluidNs.push_back(fluid.perVoiceFrameNs());
        }
        const double leastZavrin = *std::min_element(zavrinNs.begin(), zavrinNs.end());
        const double leastFluid = *std::min_element(fluidNs.begin(), fluidNs.end());
        std::printf("  separate processes: median ratio zavrin / fluidsynth x%.2f per sounding voice; least "
                    "cost per sounding voice per frame zavrin %.1f ns, fluidsynth %.1f ns (x%.2f)\n",
                    median(ratios), leastZavrin, leastFluid, leastFluid > 0.0 ? leastZavrin / leastFluid : 0.0);
        // As long as the scene with no notes at all: the instrument's fixed cost.
        const std::vector<bench::MidiNote> silence = {{notes.back().seconds, notes.back().note, 0}};
        std::vector<double> idle;
        for (int round = 0; round < options.separate; ++round)
        {
            SamplerCost silent;
            if (!inChildProcess(silent,
                                [&](SamplerCost& cost)
                                {
                                    Capture none;
                                    cost = runSamplerScene(silence, options, blockSize, none);
                                    return true;
                                }))
                return 1;
            idle.push_back(silent.frames > 0.0 ? 100.0 * silent.cpu * options.rate / silent.frames : 0.0);
        }
        std::printf("  before any voice sounds (the scene's %.0f s with no notes): %.3f %% of a core (least of "
                    "%d processes)\n",
                    notes.back().seconds + 2.0, *std::min_element(idle.begin(), idle.end()), options.separate);
    }
    return 0;
}
#endif

} // namespace

int main(
int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options))
    {
        std::fputs("usage: engine-bench [--seconds S] [--tail S] [--rate HZ] [--blocks 64,512] "
                   "[--reverb spring|plate|room] [--heavy-voices] [--cold-recordings] [--worst N] [--counters]\n"
                   "                    [--block-log FILE] [--repeat N]\n"
                   "                    [--write FILE.wav]\n"
                   "       engine-bench --midi FILE.mid | --compare-fluidsynth FILE.mid [--blocks 64] [--separate N]\n"
                   "       engine-bench --make-midi FILE.mid [--seconds S]\n",
                   stderr);
        return 2;
    }
    if (!options.makeMidi.empty())
    {
        if (!bench::writeSamplerLoad(options.makeMidi, options.seconds))
        {
            std::fprintf(stderr, "could not write %s\n", options.makeMidi.c_str());
            return 1;
        }
        return 0;
    }
#if !defined(ZAVRIN_BENCH_WITH_MATERIAL)
    std::puts("built without the embedded audio: the wavetable and the sampled instrument are silent");
#endif
    std::printf("block times leave out one read of the thread's CPU clock: %.2f us on this machine\n",
                1e6 * clockReadCost());
    // Each renderer installs what it needs in its own process: nothing is installed here.
    if (options.separate > 0 && !options.fluidsynthFile.empty())
    {
#if defined(ZAVRIN_BENCH_WITH_FLUIDSYNTH)
        return runSeparateProcesses(options);
#else
        std::puts("fluidsynth: not built (libfluidsynth-dev or fluid-soundfont-gm was not found)");
        return 0;
#endif
    }
    reportInstall(options);
    if (!options.midiFile.empty() || !options.fluidsynthFile.empty())
        return runSamplerScenes(options);
    std::printf("dense scene%s: polyphony 6, busy phrase at 120 bpm with ratchets and strum, %s reverb, "
                "%.0f s + %.0f s tail at %.0f Hz\n",
                options.heavyVoices ? " with heavy voices" : "", options.reverb.c_str(), options.seconds,
                options.tailSeconds, options.rate);
    for (int blockSize : options.blocks)
    {
        Capture capture;
        capture.on = !options.writeWav.empty() && blockSize == options.blocks.front();
        const Measurement m = run(options, blockSize, capture);
        if (capture.on && !writeFloatWav(options.writeWav, capture.left, capture.right,
                                         static_cast<std::uint32_t>(options.rate)))
            std::fprintf(stderr, "could not write %s\n", options.writeWav.c_str());
        const double deadline = blockSize / options.rate;
        const double meanBusy = m.busyBlocks > 0 ? m.busyCpu / static_cast<double>(m.busyBlocks) : 0.0;
        const double meanTail = m.tailBlocks > 0 ? m.tailCpu / static_cast<double>(m.tailBlocks) : 0.0;
        const double meanLateTail =
            m.lateTailBlocks > 0 ? m.lateTailCpu / static_cast<double>(m.lateTailBlocks) : 0.0;
        std::printf("block %d (deadline %.3f ms):\n", blockSize, 1000.0 * deadline);
        const double p999 = percentile(m.blockTimes, 0.999);
        std::printf("  busy: real-time factor %.2f (%.2f s CPU for %.0f s of audio), output peak %.3f\n",
                    m.busyCpu > 0.0 ? options.seconds / m.busyCpu : 0.0, m.busyCpu, options.seconds,
                    m.busyPeak);
        std::printf(
            "        block mean %.4f ms (%.1f %% of its deadline), p99.9 %.4f ms (%.1f %%), worst %.4f ms "
            "(%.1f %%) at %.3f s\n",
            1000.0 * meanBusy, 100.0 * meanBusy / deadline, 1000.0 * p999, 100.0 * p999 / deadline,
            1000.0 * m.worstBusyBlock, 100.0 * m.worstBusyBlock / deadline, m.worstBusyAt);
        if (options.listWorst > 0)
        {
            std::vector<std::size_t> order(m.blockTimes.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            const auto shown = std::min(order.size(), static_cast<std::size_t>(options.listWorst));
            std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                              [&](std::size_t a, std::size_t b)
                              { return m.blockTimes[a] > m.blockTimes[b]; });
            std::printf("        costliest blocks:");
            for (std::size_t k = 0; k < shown; ++k)
                std::printf(" %.3f ms at %.3f s%s", 1000.0 * m.blockTimes[order[k]],
                            static_cast<double>(order[k]) * blockSize / options.rate,
                            k + 1 < shown ? "," : "\n");
        }
        if (options.counters)
        {
            printBlockCounters(m, options.listWorst > 0 ? options.listWorst : 8, blockSize, options.rate);
            printMachineReference(m);
        }
        if (options.repeat > 1)
            printLeastCosts(options, blockSize, m);
        if (!options.blockLog.empty() && blockSize == options.blocks.front() &&
            !writeBlockLog(options.blockLog, m, blockSize, options.rate))
            std::fprintf(stderr, "could not write %s\n", options.blockLog.c_str());
        std::printf("  tail: mean block %.4f ms (%.0f %% of a busy block), last %.0f s %.4f ms (%.0f %%), "
                    "peak of the last second %.2g\n",
                    1000.0 * meanTail, meanBusy > 0.0 ? 100.0 * meanTail / meanBusy : 0.0,
                    options.tailSeconds / 2.0, 1000.0 * meanLateTail,
                    meanBusy > 0.0 ? 100.0 * meanLateTail / meanBusy : 0.0, m.tailPeakLastSecond);
        const SilentTail silent = silentTailOf(m, blockSize, options.rate);
        if (silent.blocks > 0)
            std::printf(
                "  silent tail (output below -140 dBFS from %.1f s of the tail on): mean block %.4f ms "
                "(%.1f %% of a busy block)\n",
                silent.startSeconds, 1000.0 * silent.meanCpu,
                meanBusy > 0.0 ? 100.0 * silent.meanCpu / meanBusy : 0.0);
        else if (m.tailBlocks > 0)
            std::printf("  silent tail: none (the output still reaches -140 dBFS at the end)\n");
        std::printf("  subnormal output samples: %lld in the tail, %lld in the busy part; non-finite: %lld\n",
                    static_cast<long long>(m.tailSubnormals), static_cast<long long>(m.busySubnormals),
                    static_cast<long long>(m.nonFinite));
    }
    return 0;
}
