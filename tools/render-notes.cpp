// Renders notes or a chord through the synthesiser to a WAV file, so that every voice source can be
// listened to and measured:
//
//     render-notes --voice1 saw --chord Cmaj7 --out cmaj7.wav
//     render-notes --voice1 off --voice2 choir --notes 60,64,67 --seconds 3 --out choir.wav
//     render-notes --list
//     render-notes --sound-report
//     render-notes [--bars N] --factory-report [FACTORY_FOLDER]
//
// Sources are chosen by token or library index. Built with the embedded material, the wavetables
// and recordings are decoded and installed the way the processor does it; without it, only the
// four oscillators sound. The sound report measures every source of this build's material: how
// loud its 4-note chord plays against the wavetables, how far its worst zone is out of tune once
// played through its root, and how loud its recordings still are when they end. The factory report
// renders the standard takes of every factory performance and synth preset through the whole
// engine and prints their loudness, peak, limiter reduction and left/right balance, then every rule
// of the factory set that they break (exit status 1 when one is broken).

#include "engine/chords/ChordLibrary.h"
#include "engine/core/ParamRegistry.h"
#include "engine/core/TickRecords.h"
#include "engine/voices/SampleBank.h"
#include "engine/voices/SynthEngine.h"
#include "engine/voices/VoiceLibraries.h"
#include "engine/voices/WavetableBank.h"
#include "tools/FloatWavFile.h"

#if defined(ZAVRIN_RENDER_WITH_MATERIAL)
#include "app/assets/EmbeddedAudio.h"
#include "app/assets/EngineAudioInstall.h"
#include "engine/voices/PercussionLibrary.h"
#include "tools/FactoryTakes.h"
#include "tools/SourceLevels.h"
#include "tools/resgen/Dsp.h"
#include "tools/resgen/Tuning.h"
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#ifndef ZAVRIN_FACTORY_DIR
// This fallback path is relative, so it resolves against the directory the tool is started from. A
// build that defines the macro itself replaces it.
#define ZAVRIN_FACTORY_DIR "resources/factory"
#endif

using namespace zavrin;

namespace
{

// Everything the command line can set, with the values used when an option is absent. parseOptions
// fills it once and main only reads it. Empty strings and an empty note list mean "not given",
// which is how main tells whether there is anything to render.
struct Options
{
    std::string voice1 = "saw";
    std::string voice2 = "off";
    float volume1 = 0.8f;
    float volume2 = 0.8f;
    int octave1 = 0;
    int octave2 = 0;
    float thicken1 = 0.0f;
    float thicken2 = 0.0f;
    bool vintage = false;
    // Started together through noteOn; ignored when a chord name is given as well, because main
    // tests the chord first.
    std::vector<int> notes;
    std::string chord;
    int polyphony = 4;
    float velocity = 0.8f;
    // Hold time only: the file also contains the release and a further quarter second.
    double seconds = 2.0;
    double rate = 48000.0;
    float spreadMode = 0.0f;
    float spreadWidth = 0.5f;
    float cutoff = 20000.0f;
    float resonance = 0.0f;
    int filterMode = 0;
    float release = 0.3f;
    std::string out;
    bool list = false;
    // Skips the peak scaling at the end of main, so levels of separate renders can be compared
    // directly.
    bool raw = false;
    bool soundReport = false;
    bool factoryReport = false;
    std::string factoryFolder = ZAVRIN_FACTORY_DIR;
    int bars = 4;
    std::string only;   // the factory report's one document
    std::string wavDir; // where the factory report saves its takes
};

// Goes to stderr so that stdout carries nothing but results. main prints it for a bad option and
// when there is no output file or nothing to play, and returns 2 in both cases.
void usage()
{
    std::fputs("usage: render-notes [options] --out FILE.wav\n"
               "  --voice1 SOURCE      token or index of the voice-1 library, or 'off' (default saw)\n"
               "  --voice2 SOURCE      token or index of the voice-2 library, or 'off' (default off)\n"
               "  --volume1 V, --volume2 V, --octave1 N, --octave2 N, --thicken1 T, --thicken2 T\n"
               "  --vintage            turn vintage on for both sources\n"
               "  --notes 60,64,67     MIDI notes started together, or\n"
               "  --chord NAME         a chord name such as Cmaj7 (fills the polyphony)\n"
               "  --polyphony 4|5|6    chord size (default 4)\n"
               "  --velocity V         0..1 (default 0.8)\n"
               "  --seconds S          how long the notes are held (default 2)\n"
               "  --release S          amplitude release in seconds (default 0.3)\n"
               "  --rate HZ            sample rate (default 48000)\n"
               "  --spread MODE        panning 0..5 (default 0), --width W (default 0.5)\n"
               "  --cutoff HZ, --resonance R, --filter-mode 0..9\n"
               "  --raw                keep the synthesiser's level; otherwise a peak above -1 dBFS is\n"
               "                       scaled down to -1 dBFS (the instrument's limiter does that job)\n"
               "  --list               print both source libraries\n"
               "  --sound-report       print the tuning, loudness and end level of every source\n"
               "  [--bars N] [--only NAME] [--wav-dir DIR] --factory-report [FOLDER]\n"
               "                       render the standard takes of the factory documents (FOLDER,\n"
               "                       default the source tree's resources/factory) with N bars of\n"
               "                       phrase (default 4), print their figures and the rules broken;\n"
               "                       --only renders the one performance or preset of that name,\n"
               "                       --wav-dir saves every take there as a WAV file\n",
               stderr);
}

// Splits at commas and accepts a list only when each item is a whole number from 0 to 127. On
// failure notes may already hold the earlier items, so the caller must discard it. Values are
// appended, which makes a second --notes add to the first.
bool parseNotes(const std::string& text, std::vector<int>& notes)
{
    std::size_t start = 0;
    // The bound is inclusive so that a trailing comma is noticed: for "60," the start becomes 3,
    // equal to the length, the item is empty and the list is rejected. For "60,64,67" the starts
    // are 0, 3 and 6, then 9 ends the loop.
    while (start <= text.size())
    {
        // Without a further comma find returns npos, and the minimum turns that into the end of
        // the text.
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, end - start);
        char* rest = nullptr;
        const long note = std::strtol(item.c_str(), &rest, 10);
        // strtol stops at the first character it cannot use, so "60x" leaves rest on the x and is
        // refused. A number too large for long comes back as LONG_MAX and fails the upper limit.
        if (item.empty() || *rest != '\0' || note < 0 || note > 127)
            return false;
        notes.push_back(static_cast<int>(note));
        start = end + 1;
    }
    return !notes.empty();
}

// Walks the arguments from left to right and gives up at the first one that is unknown, lacks its
// value or is out of range. A repeated option overwrites its earlier value, except --notes.
// Options of different modes may be mixed; main decides which mode wins.
std::optional<Options> parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Advances the loop's own index, so the value is not read again as an option. A leading
        // minus is no obstacle, which is what lets --octave1 -1 work.
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        // Parses into a double, then converts to the type of the target field, so one helper
        // serves int, float and double options. For int fields the fraction is cut off: 1.7
        // becomes 1. The target keeps its old value when parsing fails.
        const auto number = [&](auto& target)
        {
            const char* v = value();
            if (v == nullptr)
                return false;
            char* rest = nullptr;
            const double parsed = std::strtod(v, &rest);
            // strtod also accepts "inf" and "nan", hence the finite test beside the check for
            // left-over characters.
            if (*rest != '\0' || !std::isfinite(parsed))
                return false;
            target = static_cast<std::remove_reference_t<decltype(target)>>(parsed);
            return true;
        };
        bool ok = true;
        if (arg == "--list")
            o.list = true;
        else if (arg == "--sound-report")
            o.soundReport = true;
        else if (arg == "--factory-report")
        {
            o.factoryReport = true;
            // The folder is optional, so the next argument is taken only when it does not look
            // like an option. "--factory-report --bars 2" keeps the default folder and still reads
            // the bars.
            if (i + 1 < argc && argv[i + 1][0] != '-')
                o.factoryFolder = argv[++i];
        }
        else if (arg == "--only" || arg == "--wav-dir")
        {
            const char* v = value();
            ok = v != nullptr;
            if (ok)
                (arg == "--only" ? o.only : o.wavDir) = v;
        }
        else if (arg == "--bars")
        {
            // The range is tested on the converted int: 0.5 has become 0 and is refused, while
            // 16.9 has become 16 and passes.
            ok = number(o.bars) && o.bars >= 1 && o.bars <= 16;
        }
        else if (arg == "--vintage")
            o.vintage = true;
        else if (arg == "--raw")
            o.raw = true;
        else if (arg == "--voice1" || arg == "--voice2" || arg == "--chord" || arg == "--out")
        {
            const char* v = value();
            ok = v != nullptr;
            if (ok)
                (arg == "--voice1"   ? o.voice1
                 : arg == "--voice2" ? o.voice2
                 : arg == "--chord"  ? o.chord
                                     : o.out) = v;
        }
        else if (arg == "--notes")
        {
            const char* v = value();
            ok = v != nullptr && parseNotes(v, o.notes);
        }
        else if (arg == "--volume1")
            ok = number(o.volume1);
        else if (arg == "--volume2")
            ok = number(o.volume2);
        else if (arg == "--octave1")
            ok = number(o.octave1);
        else if (arg == "--octave2")
            ok = number(o.octave2);
        else if (arg == "--thicken1")
            ok = number(o.thicken1);
        else if (arg == "--thicken2")
            ok = number(o.thicken2);
        else if (arg == "--polyphony")
            ok = number(o.polyphony) && o.polyphony >= 4 && o.polyphony <= 6;
        else if (arg == "--velocity")
            ok = number(o.velocity);
        else if (arg == "--seconds")
            ok = number(o.seconds) && o.seconds > 0.0 && o.seconds <= 600.0;
        else if (arg == "--release")
            ok = number(o.release) && o.release >= 0.0f && o.release <= 30.0f;
        else if (arg == "--rate")
            ok = number(o.rate) && o.rate >= 8000.0 && o.rate <= 384000.0;
        else if (arg == "--spread")
            ok = number(o.spreadMode);
        else if (arg == "--width")
            ok = number(o.spreadWidth);
        else if (arg == "--cutoff")
            ok = number(o.cutoff);
        else if (arg == "--resonance")
            ok = number(o.resonance);
        else if (arg == "--filter-mode")
            ok = number(o.filterMode);
        else
            ok = false;
        // Each failing branch above ends here. The message names the option rather than its value,
        // since arg was copied before the index moved on.
        if (!ok)
        {
            std::fprintf(stderr, "render-notes: bad or incomplete option %s\n", arg.c_str());
            return std::nullopt;
        }
    }
    return o;
}

// A library entry by token or index; -2 for "off", -1 when unknown.
int findEntry(const std::vector<VoiceLibraryEntry>& library, const std::string& text)
{
    // Kept apart from -1 so that main can leave a voice silent on request yet stop at a misspelt
    // name. Both are negative, so "index >= 0" means a playable entry.
    if (text == "off")
        return -2;
    // Tokens are compared before the text is tried as a number, so a token made of digits would
    // win over the index of the same value.
    for (std::size_t i = 0; i < library.size(); ++i)
    {
        if (library[i].token == text)
            return static_cast<int>(i);
    }
    char* rest = nullptr;
    const long index = std::strtol(text.c_str(), &rest, 10);
    // The whole text must be a number inside the library: with 20 entries "19" is accepted, while
    // "20", "-3" and "19a" all give -1.
    if (!text.empty() && *rest == '\0' && index >= 0 && index < static_cast<long>(library.size()))
        return static_cast<int>(index);
    return -1;
}

// The number in the first column is the index that findEntry accepts, so either of the first two
// columns can be given to --voice1 or --voice2, each with its own library.
void printLibrary(const char* title, const std::vector<VoiceLibraryEntry>& library)
{
    std::printf("%s\n", title);
    for (std::size_t i = 0; i < library.size(); ++i)
    {
        const auto& e = library[i];
        const char* kind = e.kind == VoiceSourceKind::Oscillator  ? "oscillator"
                           : e.kind == VoiceSourceKind::Wavetable ? "wavetable"
                                                                  : "sampled";
        std::printf("  %2zu  %-24s %-24s %s\n", i, e.token.c_str(), e.displayName.c_str(), kind);
    }
}

// Installs what an entry plays into the banks, the way the processor does it. False when its
// material is missing.
bool installEntry(const VoiceLibraryEntry& entry, int index, WavetableBank& tables, SampleBank& samples)
{
    // An oscillator needs nothing from the banks, so it succeeds in every build and leaves them
    // untouched.
    if (entry.kind == VoiceSourceKind::Oscillator)
        return true;
#if defined(ZAVRIN_RENDER_WITH_MATERIAL)
    // A new result for each call makes complete() speak about this entry alone, not about one
    // installed earlier.
    EmbeddedAudioInstallResult result;
    installVoiceLibraryEntry(entry, index, tables, samples, result);
    return result.complete();
#else
    (void)index;
    (void)tables;
    (void)samples;
    return false;
#endif
}

#if defined(ZAVRIN_RENDER_WITH_MATERIAL)
// Worst tuning error and loudest end of one instrument's recordings, decoded from the embedded
// material and judged through each zone's root.
struct RecordingFigures
{
    // Signed, so the report shows the direction of the error; the comparison that picks it uses
    // magnitudes.
    double worstCents = 0.0;
    int measured = 0;
    // Starts at a floor which a decoded recording can only raise.
    double loudestEndDb = -200.0;
};

// Decodes the zones one after another into the same buffer and keeps the extremes. Zones that
// cannot be decoded add nothing to the figures. printSoundReport uses it for melodic instruments
// and, for the end level alone, for percussion.
RecordingFigures measureRecordings(const SampleInstrument& instrument)
{
    RecordingFigures figures;
    std::vector<float> decoded;
    for (int z = 0; z < instrument.zoneCount; ++z)
    {
        const SampleZone& zone = instrument.zones[z];
        double rate = 0.0;
        if (!decodeSampleAsset(zone.sampleName, decoded, rate))
            continue;
        // Taken before the pitch test, because an unpitched recording has an end level too.
        figures.loudestEndDb = std::max(figures.loudestEndDb, resgen::endLevelDb(decoded, rate));
        if (!instrument.pitched)
            continue;
        // The pitch is judged against both the nearest whole note and the exact root. A zone with
        // root 59.7 passes 60 and 59.7.
        const auto error = resgen::tuningError(decoded, resgen::pitchKindOf(zone.sampleName),
                                               static_cast<int>(std::lround(zone.rootNote)), zone.rootNote);
        if (!error.measured)
            continue;
        ++figures.measured;
        // Errors of +3, -7 and +5 cents leave -7 as the worst.
        if (std::fabs(error.cents) > std::fabs(figures.worstCents))
            figures.worstCents = error.cents;
    }
    return figures;
}

// "silent" for a recording whose last samples are all zero.
std::string endText(double db)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", db);
    // The limit lies one dB above the -200 that RecordingFigures starts with, so the test does not
    // depend on exact equality of doubles. A level of -42.26 prints as "-42.3".
    return db <= -199.0 ? std::string("silent") : std::string(text);
}

// Fills the banks with both libraries and the percussion first, then measures source by source and
// prints at the end. The returned value is main's exit status: 1 when any part of the material did
// not install, although the tables are printed all the same.
int printSoundReport()
{
    // VoiceParams receives plain pointers to these banks, so they must stay alive until the last
    // measurement below.
    auto tables = std::make_unique<WavetableBank>();
    auto samples = std::make_unique<SampleBank>();
    auto percussion = std::make_unique<SampleBank>();
    tables->resizePreservingContent(voice1MultisampleBase() - 4);
    samples->resizePreservingContent(voice2SampleSlotCount());
    percussion->resizePreservingContent(percussionSampleSlotCount());
    // One result gathers all the installs of this report, so the final complete() covers the whole
    // material.
    EmbeddedAudioInstallResult result;
    for (std::size_t i = 0; i < voice1Library().size(); ++i)
        installVoiceLibraryEntry(voice1Library()[i], static_cast<int>(i), *tables, *samples, result);
    for (std::size_t i = 0; i < voice2Library().size(); ++i)
        installVoiceLibraryEntry(voice2Library()[i], static_cast<int>(i), *tables, *samples, result);
    installPercussionRecordings(*percussion, result);

    // The measurements are stored before anything is printed, because the "vs wt" column needs the
    // median of all wavetables, known only after the last source.
    struct Row
    {
        int voice;
        std::string source;
        std::string kind;
        double lufs;
        RecordingFigures figures;
        bool sampled;
    };
    std::vector<Row> rows;
    std::vector<double> wavetables;
    for (int voice = 1; voice <= 2; ++voice)
    {
        const auto& library = voice == 1 ? voice1Library() : voice2Library();
        for (std::size_t i = 0; i < library.size(); ++i)
        {
            const VoiceLibraryEntry& e = library[i];
            // A sampled entry without an instrument has no zones to play or measure, and the code
            // below dereferences the pointer.
            if (e.kind == VoiceSourceKind::Sampled && e.instrument == nullptr)
                continue;
            // Built anew for each source, so no shape, instrument or volume of the previous one
            // leaks into the next measurement.
            VoiceParams params;
            // Full sustain keeps the amplitude envelope from lowering the held chord, so the
            // loudness reflects the source.
            params.ampEnvSustain = 1.0f;
            params.voice1Wavetables = tables.get();
            params.voice2Samples = samples.get();
            // Only the voice under test is audible; the other has volume 0. The 0.8 is repeated in
            // the printed heading and must change together with it.
            params.voice1Volume = voice == 1 ? 0.8f : 0.0f;
            params.voice2Volume = voice == 2 ? 0.8f : 0.0f;
            (voice == 1 ? params.voice1Shape : params.voice2Shape) = static_cast<int>(i);
            if (e.kind == VoiceSourceKind::Sampled)
            {
                params.voice2Instrument = e.instrument;
                params.voice2SampleSlot = e.firstSampleSlot;
            }
            const double lufs = levels::chordLufs(params);
            const bool sampled = e.kind == VoiceSourceKind::Sampled;
            // Only this kind enters the reference; oscillators and recordings are compared with it
            // but do not move it.
            if (e.kind == VoiceSourceKind::Wavetable)
                wavetables.push_back(lufs);
            rows.push_back({voice, e.token,
                            e.kind == VoiceSourceKind::Oscillator  ? "oscillator"
                            : e.kind == VoiceSourceKind::Wavetable ? "wavetable"
                                                                   : "sampled",
                            lufs, sampled ? measureRecordings(*e.instrument) : RecordingFigures{}, sampled});
        }
    }
    const double reference = levels::median(wavetables);
    std::printf("4-note chord (60 64 67 71) at velocity 100, volume 0.8; wavetable median %.1f LUFS\n",
                reference);
    std::printf("%-5s %-24s %-10s %8s %8s %12s %8s\n", "voice", "source", "kind", "LUFS", "vs wt",
                "worst cents", "end dB");
    for (const auto& row : rows)
    {
        // The second figure is the distance from the reference: a source at -17.5 LUFS against a
        // median of -20.0 shows +2.5.
        std::printf("%-5d %-24s %-10s %8.1f %+8.1f", row.voice, row.source.c_str(), row.kind.c_str(),
                    row.lufs, row.lufs - reference);
        // Tuning and end level come from recordings, so other rows simply stop after the loudness
        // columns.
        if (row.sampled)
            std::printf(" %+12.1f %8s", row.figures.worstCents, endText(row.figures.loudestEndDb).c_str());
        std::printf("\n");
    }

    std::printf("\npercussion, one hit per take at velocity 100\n%-24s %12s %8s\n", "sound", "peak dBFS",
                "end dB");
    // One set of parameters serves all percussion sounds: both voices are muted and only percSound
    // changes between hits.
    VoiceParams params;
    params.voice1Volume = 0.0f;
    params.voice2Volume = 0.0f;
    params.percussionSamples = percussion.get();
    const auto& library = percussionLibrary();
    for (std::size_t i = 0; i < library.size(); ++i)
    {
        const PercussionLibraryEntry& e = library[i];
        // Entries with neither a synthesised kind nor recordings have nothing to play.
        if (e.synthKind == PercussionSynthKind::None && !e.sampled)
            continue;
        params.percSound = static_cast<std::int32_t>(i);
        // A sampled sound is hit once for each of its zones, a synthesised one once. The loudest
        // of these peaks is printed, so one hot take is enough to show.
        const auto peaks = levels::percussionPeaksDb(params, e.sampled ? e.instrument->zoneCount : 1);
        std::printf("%-24s %12.1f", e.token.c_str(), *std::max_element(peaks.begin(), peaks.end()));
        if (e.sampled)
            std::printf(" %8s", endText(measureRecordings(*e.instrument).loudestEndDb).c_str());
        std::printf("\n");
    }
    return result.complete() ? 0 : 1;
}
#endif

#if defined(ZAVRIN_RENDER_WITH_MATERIAL)
// Prints one line of the factory table. Later takes of the same document pass empty kind and name,
// which leaves those columns blank but aligned. withBars is set for takes that include a phrase,
// as only those show the worst bar.
void printTakeRow(const char* kind, const std::string& name, const char* take, const takes::Measures& m,
                  bool withBars)
{
    std::printf("%-11s %-20s %-8s %8.2f %7.2f %7.2f %+8.2f", kind, name.c_str(), take, m.loudness, m.peakDb,
                m.limiterDb, m.balanceDb);
    if (withBars)
        std::printf(" %8.2f", m.worstBarBalanceDb);
    std::printf("\n");
}

// The standard takes of every factory performance and synth preset, and the rules they break.
int printFactoryReport(const std::string& folder, int bars, const std::string& only,
                       const std::string& wavDir)
{
    // Files that cannot be read are listed and the report goes on with the rest, but it stops when
    // either presets or performances are absent altogether.
    const takes::FactorySet set = takes::readFactorySet(folder);
    for (const std::string& file : set.unreadable)
        std::printf("unreadable: %s\n", file.c_str());
    if (set.presets.empty() || set.performances.empty())
    {
        std::fprintf(stderr, "render-notes: no factory documents in %s\n", folder.c_str());
        return 1;
    }
    // This one engine renders all takes, so the material is installed once, before the first
    // measurement. An incomplete install gives a warning and the figures still follow.
    auto engine = takes::makeEngine();
    const EmbeddedAudioInstallResult installed = installEmbeddedAudio(*engine);
    engine->refreshSimplifiedMacroCatalog();
    if (!installed.complete())
        std::printf("warning: the embedded material did not install completely\n");

    std::printf("takes: chord pad 1 at velocity 100 (performances 1.5 s, then phrase pad 1 for %d bars;\n"
                "presets %s held 2.5 s), the upper voices' offbeats for %d bars (presets), and 6 notes at\n"
                "velocity 127 through the densest phrase for %d bars (hard)\n\n",
                bars, takes::kPresetChord, bars, takes::kHardBars);
    std::printf("%-11s %-20s %-8s %8s %7s %7s %8s %8s\n", "kind", "name", "take", "LUFS", "peak", "limit",
                "L-R dB", "worst bar");
    // Stays empty unless a folder was given, in which case each take handed to it becomes a file.
    takes::TakeSink sink;
    if (!wavDir.empty())
        sink = [&wavDir](const std::string& label, const takes::Take& take)
        {
            std::string file;
            // Turns a label into a file name: "Deep Pad" becomes "deep-pad". The cast to unsigned
            // char is needed because tolower is undefined for negative values, which a plain char
            // can hold for non-ASCII text.
            for (const char c : label)
                file += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // A take that cannot be saved is reported on stderr only; the measuring goes on and
            // the exit status does not change.
            if (!writeFloatWav(wavDir + "/" + file + ".wav", take.left, take.right,
                               static_cast<std::uint32_t>(takes::kRate)))
                std::fprintf(stderr, "render-notes: cannot write %s/%s.wav\n", wavDir.c_str(), file.c_str());
        };
    std::vector<takes::FactoryRow> rows;
    for (const PerformanceDoc& doc : set.performances)
    {
        // The name must match exactly, including case. The same filter is applied to the presets,
        // so a name shared by both kinds renders both.
        if (!only.empty() && doc.name != only)
            continue;
        // The row is stored as well as printed, since the medians and the rules are worked out
        // over all rows afterwards.
        rows.push_back(takes::measurePerformance(*engine, doc, bars, sink));
        printTakeRow("performance", doc.name, "standard", rows.back().standard, true);
        printTakeRow("", "", "hard", rows.back().hard, false);
    }
    // Searched in the whole set, not just the documents selected by --only, so a preset rendered
    // alone gets the same hard take as in a full report.
    const Phrase dense = takes::densestFactoryPhrase(set);
    for (const SynthPresetDoc& preset : set.presets)
    {
        if (!only.empty() && preset.name != only)
            continue;
        rows.push_back(takes::measurePreset(*engine, preset, dense, bars, sink));
        printTakeRow("preset", preset.name, "chord", rows.back().standard, false);
        printTakeRow("", "", "phrase", rows.back().phrase, true);
        printTakeRow("", "", "hard", rows.back().hard, false);
    }
    // The medians cover the rows rendered in this run, so with --only they describe the selected
    // document.
    std::printf("\nmedian loudness: performances %.2f LUFS, presets %.2f LUFS\n",
                takes::medianLoudness(rows, true), takes::medianLoudness(rows, false));
    const auto breaches = takes::ruleBreaches(rows);
    for (const std::string& breach : breaches)
        std::printf("BROKEN %s\n", breach.c_str());
    // The count is passed for both formats; printf evaluates and ignores an argument its format
    // does not use.
    std::printf(breaches.empty() ? "every rule holds\n" : "%zu rules broken\n", breaches.size());
    return breaches.empty() ? 0 : 1;
}
#endif

} // namespace

// Chooses one mode in the order list, sound report, factory report, render. Returns 0 on success,
// 2 when the request cannot be understood and 1 when an understood request fails. In the render
// path everything named by the user is resolved before the engine is created.
int main(int argc, char** argv)
{
    const auto parsed = parseOptions(argc, argv);
    if (!parsed)
    {
        usage();
        return 2;
    }
    const Options& o = *parsed;
    if (o.list)
    {
        printLibrary("voice 1 sources:", voice1Library());
        printLibrary("voice 2 sources:", voice2Library());
        return 0;
    }
    if (o.soundReport)
    {
#if defined(ZAVRIN_RENDER_WITH_MATERIAL)
        return printSoundReport();
#else
        std::fputs("render-notes: the sound report needs a build with the embedded material\n", stderr);
        return 1;
#endif
    }
    if (o.factoryReport)
    {
#if defined(ZAVRIN_RENDER_WITH_MATERIAL)
        return printFactoryReport(o.factoryFolder, o.bars, o.only, o.wavDir);
#else
        std::fputs("render-notes: the factory report needs a build with the embedded material\n", stderr);
        return 1;
#endif
    }
    if (o.out.empty() || (o.notes.empty() && o.chord.empty()))
    {
        usage();
        return 2;
    }

    const int entry1 = findEntry(voice1Library(), o.voice1);
    const int entry2 = findEntry(voice2Library(), o.voice2);
    // Only -1 is an error here; -2 passes and later gives its voice volume 0.
    if (entry1 == -1 || entry2 == -1)
    {
        std::fprintf(stderr, "render-notes: unknown source %s (try --list)\n",
                     entry1 == -1 ? o.voice1.c_str() : o.voice2.c_str());
        return 2;
    }

    Chord chord;
    if (!o.chord.empty())
    {
        // A chord is identified by its root pitch class and form, and an unknown name stops the
        // run before any bank is allocated.
        const auto id = ChordLibrary::parseChordName(o.chord);
        if (!id)
        {
            std::fprintf(stderr, "render-notes: %s is not a chord name\n", o.chord.c_str());
            return 2;
        }
        chord = ChordLibrary::makeChord(id->rootPc, id->formId);
    }

    // Each voice has its own pair of banks, because the two libraries number their entries
    // independently and could otherwise claim the same place. The engine reads them through the
    // plain pointers in params, so they must outlive the render loop.
    auto tables1 = std::make_unique<WavetableBank>();
    auto tables2 = std::make_unique<WavetableBank>();
    auto samples1 = std::make_unique<SampleBank>();
    auto samples2 = std::make_unique<SampleBank>();
    tables1->resizePreservingContent(voice1MultisampleBase() - 4);
    tables2->resizePreservingContent(voice2MultisampleBase() - 4);
    samples1->resizePreservingContent(voice1SampleSlotCount());
    samples2->resizePreservingContent(voice2SampleSlotCount());

    VoiceParams params;
    // A voice that is off keeps its default shape, so the zero volume is what silences it.
    params.voice1Volume = entry1 >= 0 ? o.volume1 : 0.0f;
    params.voice2Volume = entry2 >= 0 ? o.volume2 : 0.0f;
    params.voice1Wavetables = tables1.get();
    params.voice2Wavetables = tables2.get();
    params.voice1Samples = samples1.get();
    params.voice2Samples = samples2.get();
    const std::array<int, 2> entries = {entry1, entry2};
    for (int v = 0; v < 2; ++v)
    {
        const int index = entries[static_cast<std::size_t>(v)];
        // Only an "off" voice gets here with a negative index, since unknown sources have already
        // ended the run.
        if (index < 0)
            continue;
        const auto& library = v == 0 ? voice1Library() : voice2Library();
        const VoiceLibraryEntry& e = library[static_cast<std::size_t>(index)];
        if (!installEntry(e, index, v == 0 ? *tables1 : *tables2, v == 0 ? *samples1 : *samples2))
        {
            std::fprintf(stderr, "render-notes: the material of %s is not available in this build\n",
                         e.token.c_str());
            return 1;
        }
        (v == 0 ? params.voice1Shape : params.voice2Shape) = index;
        // A recorded source needs more than its shape index: the instrument with its zones, the
        // first bank slot of its recordings, and the trim that sets its level.
        if (e.kind == VoiceSourceKind::Sampled)
        {
            (v == 0 ? params.voice1Instrument : params.voice2Instrument) = e.instrument;
            (v == 0 ? params.voice1SampleSlot : params.voice2SampleSlot) = e.firstSampleSlot;
            (v == 0 ? params.voice1InstrumentGain : params.voice2InstrumentGain) = e.gainTrim;
        }
    }
    params.voice1Octave = o.octave1;
    params.voice2Octave = o.octave2;
    params.voice1Thicken = o.thicken1;
    params.voice2Thicken = o.thicken2;
    params.voice1Vintage = o.vintage ? 1.0f : 0.0f;
    params.voice2Vintage = o.vintage ? 1.0f : 0.0f;
    params.spreadMode = o.spreadMode;
    params.spreadWidth = o.spreadWidth;
    // The filter options were only checked for being finite numbers, so they are brought into
    // range here: a cutoff of 30000 becomes 20000.
    params.filterCutoff = std::clamp(o.cutoff, 20.0f, 20000.0f);
    params.filterResonance = std::clamp(o.resonance, 0.0f, 1.0f);
    params.filterMode = std::clamp(o.filterMode, 0, 9);
    // Derived after the clamp, so that the raw and the normalised cutoff describe the same
    // frequency.
    params.filterCutoffNormalized = paramRawToNormalized(ParamID::filterCutoff, params.filterCutoff);
    params.ampEnvRelease = o.release;

    auto engine = std::make_unique<SynthEngine>();
    engine->prepare(o.rate);
    // The option parser has limited the number to 4, 5 or 6, so the cast to the enumeration gets
    // one of the documented sizes. It is set before the chord is played.
    engine->setChordSize(static_cast<PolyphonyCount>(o.polyphony));
    // Remains empty for a chord, which is released as a whole; single notes need their handles to
    // be ended.
    std::vector<NoteHandle> handles;
    if (!o.chord.empty())
    {
        engine->playChord(chord, o.velocity);
    }
    else
    {
        const int count = static_cast<int>(o.notes.size());
        for (int i = 0; i < count; ++i)
            handles.push_back(engine->noteOn(o.notes[static_cast<std::size_t>(i)], o.velocity, i, count));
    }

    // The parser's limits also bound these buffers: 600 s held and 30 s of release at 384000 Hz
    // give 242016000 samples per channel.
    const auto held = static_cast<std::size_t>(o.seconds * o.rate);
    // Adds the release and a quarter second for the sound to die away. The defaults give 96000
    // held samples plus 26400, so 122400 in all, or 2.55 s.
    const auto total = held + static_cast<std::size_t>((o.release + 0.25) * o.rate);
    std::vector<float> left(total, 0.0f);
    std::vector<float> right(total, 0.0f);
    constexpr std::size_t kTick = 32;
    for (std::size_t start = 0; start < total; start += kTick)
    {
        // True for exactly one tick, the one that contains the end of the hold. At 44100 Hz two
        // seconds are 88200 samples, so the release comes with the tick starting at 88192, 8
        // samples early. The tail makes total larger than held, so that tick is always reached.
        if (start <= held && held < start + kTick)
        {
            // Release at the tick where the hold ends.
            engine->releaseChord();
            // Both kinds of release are issued in either mode; the handle list is empty after a
            // chord.
            for (NoteHandle h : handles)
                engine->noteOff(h);
        }
        // The last tick may be shorter, which keeps the render inside the buffers: 112455 samples
        // end with a tick of 7.
        const auto count = static_cast<int>(std::min(kTick, total - start));
        engine->render(left.data() + start, right.data() + start, count, params, nullptr, nullptr);
    }

    // One peak is taken over both channels and one gain applied to both, so scaling cannot shift
    // the stereo balance.
    float peak = 0.0f;
    for (std::size_t i = 0; i < total; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    // -1 dBFS as an amplitude, about 0.891. A peak of 1.5 gives a gain of about 0.594, printed as
    // -4.5 dB; quieter renders are never raised.
    const float ceiling = std::pow(10.0f, -1.0f / 20.0f);
    float gain = 1.0f;
    if (!o.raw && peak > ceiling)
    {
        gain = ceiling / peak;
        for (std::size_t i = 0; i < total; ++i)
        {
            left[i] *= gain;
            right[i] *= gain;
        }
    }
    if (!writeFloatWav(o.out, left, right, static_cast<std::uint32_t>(std::lround(o.rate))))
    {
        std::fprintf(stderr, "render-notes: cannot write %s\n", o.out.c_str());
        return 1;
    }
    // The peak shown is the one before scaling, so the true synthesiser level stays visible. The
    // small lower limit keeps the logarithm finite for a silent render, which prints -240.0 dBFS.
    std::printf("%s: %.2f s, synth peak %.3f (%.1f dBFS), written with %.1f dB gain\n", o.out.c_str(),
                static_cast<double>(total) / o.rate, static_cast<double>(peak),
                20.0 * std::log10(std::max(1e-12f, peak)), 20.0 * std::log10(static_cast<double>(gain)));
    return 0;
}
