#pragma once

// The standard takes of the factory sounds, rendered through the whole engine (sequencer, voices,
// effects, limiter) and measured as a listener would judge them: integrated loudness, peak, how
// hard the output limiter worked and how the sound sits between left and right. Shared by the
// factory report (render-notes --factory-report) and the suite's check of the factory documents.
// Plain C++ over the engine and the documents; the caller installs the audio material.

#include "documents/BankDocs.h"
#include "documents/PerformanceDoc.h"
#include "documents/SynthPresetDoc.h"
#include "engine/chords/ChordLibrary.h"
#include "engine/core/ParamRegistry.h"
#include "engine/engine/Engine.h"
#include "engine/engine/OutputLimiter.h"
#include "presets/PresetBaselines.h"
#include "tools/LoudnessMeter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace zavrin::takes
{

inline constexpr double kRate = 48000.0;
inline constexpr int kBlock = 32; // short blocks: the limiter's reduction is read after each
inline constexpr float kStandardVelocity = 100.0f;
inline constexpr float kHardVelocity = 127.0f;
// A take of a synth preset alone runs at this tempo with the other performance settings at their
// defaults, and its chord pad 1 holds a plain seventh chord.
inline constexpr float kPresetTempo = 100.0f;
inline constexpr const char* kPresetChord = "Cmaj7";
// The hard take's phrase repeats within the bar; two bars let the voices pile up to their loudest.
inline constexpr int kHardBars = 2;

// What is played: chord pad 1 struck and held, and after `chordSeconds` a phrase pad pressed and
// held for `bars` bars (no phrase when `phrasePad` is negative).
struct TakeScript
{
    int polyphony = 4;
    float velocity = kStandardVelocity; // MIDI scale
    double chordSeconds = 2.0;
    int phrasePad = -1;
    int bars = 4;
};

// A rendered take and the part of it where the phrase played (the last `bars` bars).
struct Take
{
    std::vector<float> left;
    std::vector<float> right;
    float maxLimiterReduction = 0.0f; // 0..1
    std::size_t phraseStart = 0;      // sample where the measured phrase bars begin
    std::size_t barSamples = 0;
};

struct Measures
{
    double loudness = -200.0;       // integrated, LUFS
    double peakDb = -200.0;         // dBFS after the limiter
    double limiterDb = 0.0;         // deepest gain reduction, dB
    double balanceDb = 0.0;         // left over right, power ratio in dB
    double worstBarBalanceDb = 0.0; // the largest |balance| of any one bar of the phrase
};

// ---- Putting documents into an engine -----------------------------------------------------------

// Parameters as the processor sets them from a document: known names, finite values, held to
// their ranges, set at once.
inline void applyParams(Engine& engine, const ParamMap& values)
{
    for (const auto& [name, value] : values)
    {
        const auto id = paramIdForSerializedName(name);
        const ParamSchema* schema = id ? paramSchemaFor(*id) : nullptr;
        if (schema == nullptr || !std::isfinite(value))
            continue;
        engine.params.setImmediate(*id, std::clamp(value, schema->minValue, schema->maxValue));
    }
}

inline void applyPreset(Engine& engine, const SynthPresetDoc& preset)
{
    engine.simplifiedMode = preset.simplified;
    engine.modMatrix.simplified = preset.simplified;
    applyParams(engine, preset.params);
    engine.modMatrix.clearAll();
    for (const ModMatrixCellDoc& cell : preset.modMatrix)
        if (const auto target = modMatrixCellTarget(cell))
            engine.modMatrix.setCell(target->first, target->second, cell.amount);
    engine.modMatrix.snapSmoothing();
}

// A fresh engine with every parameter at its default; the caller installs the material into it.
inline std::unique_ptr<Engine> makeEngine()
{
    auto engine = std::make_unique<Engine>();
    engine->setDefaultParams();
    engine->prepare(kRate, kBlock);
    return engine;
}

// Everything a take depends on back to its defaults, the installed material kept: the preset's
// parameters, the pads and the matrix are then set by the caller.
inline void resetEngine(Engine& engine)
{
    engine.setDefaultParams();
    engine.modMatrix.clearAll();
    engine.modMatrix.snapSmoothing();
    engine.setRatchets(1);
    engine.prepare(kRate, kBlock);
    engine.limiterReduction = 0.0f;
}

inline Chord presetChord()
{
    const auto id = ChordLibrary::parseChordName(kPresetChord);
    return id ? ChordLibrary::makeChord(id->rootPc, id->formId) : Chord{};
}

// A synth preset with the performance settings at their defaults, the tempo kPresetTempo, chord
// pad 1 the preset chord and phrase pad 1 `phrase`.
inline void loadPresetTake(Engine& engine, const SynthPresetDoc& preset, const Phrase& phrase)
{
    resetEngine(engine);
    applyPreset(engine, preset);
    engine.params.setImmediate(ParamID::globalTempo, kPresetTempo);
    engine.setChord(0, presetChord());
    engine.setPhrase(0, phrase);
}

// A performance as the processor loads it: the preset, the performance settings and both banks.
// `phrase` replaces phrase pad 1 when given.
inline void loadPerformanceTake(Engine& engine, const PerformanceDoc& doc, const Phrase* phrase = nullptr)
{
    resetEngine(engine);
    applyPreset(engine, doc.synthPreset.data);
    applyParams(engine, doc.params);
    for (int pad = 0; pad < kChordPadCount; ++pad)
        engine.setChord(pad, doc.chordBank.data.chords[static_cast<std::size_t>(pad)]);
    for (int pad = 0; pad < kPhrasePadCount; ++pad)
        engine.setPhrase(pad, doc.phraseBank.data.phrases[static_cast<std::size_t>(pad)]);
    if (phrase != nullptr)
        engine.setPhrase(0, *phrase);
}

// ---- Rendering ----------------------------------------------------------------------------------

inline Take renderTake(Engine& engine, const TakeScript& script)
{
    engine.setPolyphony(script.polyphony);
    engine.setPlaying(true);
    const double tempo = std::max(1.0f, engine.resolvedTempoBpm());
    const auto bar = static_cast<std::size_t>(std::llround(4.0 * 60.0 / tempo * kRate));
    const auto chordEnd = static_cast<std::size_t>(std::llround(script.chordSeconds * kRate));
    // The phrase waits for the next bar line at most; its last `bars` bars are measured.
    const std::size_t total =
        script.phrasePad < 0 ? chordEnd : chordEnd + bar * static_cast<std::size_t>(script.bars + 1);

    Take take;
    take.left.assign(total, 0.0f);
    take.right.assign(total, 0.0f);
    take.barSamples = bar;
    take.phraseStart = script.phrasePad < 0 ? total : total - bar * static_cast<std::size_t>(script.bars);

    bool chordPressed = false;
    bool phrasePressed = false;
    std::uint32_t pressId = 0;
    for (std::size_t start = 0; start < total; start += kBlock)
    {
        const auto count = static_cast<int>(std::min<std::size_t>(kBlock, total - start));
        PerformanceSchedule schedule;
        if (!chordPressed)
        {
            PerformanceEvent event;
            event.type = PerformanceEventType::armChord;
            event.pad = 0;
            event.velocity = script.velocity;
            event.gestureKey = 1;
            schedule.events[static_cast<std::size_t>(schedule.count++)] = event;
            chordPressed = true;
        }
        if (!phrasePressed && script.phrasePad >= 0 && start + static_cast<std::size_t>(count) > chordEnd)
        {
            PerformanceEvent event;
            event.type = PerformanceEventType::pressPhrasePad;
            event.offset = static_cast<std::int32_t>(chordEnd > start ? chordEnd - start : 0);
            event.pad = script.phrasePad;
            schedule.events[static_cast<std::size_t>(schedule.count++)] = event;
            phrasePressed = true;
        }
        std::array<float*, 2> channels = {take.left.data() + start, take.right.data() + start};
        AudioBlock block;
        block.channels = channels.data();
        block.numChannels = 2;
        block.numSamples = count;
        ChordPressResult results;
        engine.render(block, schedule, &results);
        if (start == 0)
            pressId = results.entries[0].pressId;
        take.maxLimiterReduction = std::max(take.maxLimiterReduction, engine.limiterReduction);
    }

    // Let go of both pads, so that nothing of this take is held into the next.
    PerformanceSchedule release;
    release.events[0].type = PerformanceEventType::disarmChordPress;
    release.events[0].pad = 0;
    release.events[0].pressId = pressId;
    release.events[0].gestureKey = 1;
    release.events[1].type = PerformanceEventType::releasePhraseInput;
    release.count = 2;
    std::array<float, kBlock> scratchLeft{};
    std::array<float, kBlock> scratchRight{};
    std::array<float*, 2> channels = {scratchLeft.data(), scratchRight.data()};
    AudioBlock block;
    block.channels = channels.data();
    block.numChannels = 2;
    block.numSamples = kBlock;
    engine.render(block, release, nullptr);
    return take;
}

// ---- Measuring ----------------------------------------------------------------------------------

inline double toDb(double power)
{
    return power > 1e-30 ? 10.0 * std::log10(power) : -300.0;
}

// Left over right in dB over [from, to).
inline double balanceDb(const Take& take, std::size_t from, std::size_t to)
{
    double left = 0.0;
    double right = 0.0;
    for (std::size_t i = from; i < to && i < take.left.size(); ++i)
    {
        left += static_cast<double>(take.left[i]) * take.left[i];
        right += static_cast<double>(take.right[i]) * take.right[i];
    }
    if (left < 1e-20 && right < 1e-20)
        return 0.0;
    return toDb(left) - toDb(right);
}

// Measures the whole take; the balance is that of the phrase when there is one, else of the chord.
inline Measures measure(const Take& take)
{
    Measures m;
    const std::size_t count = take.left.size();
    m.loudness = loudness::integratedLufs({take.left.data(), take.right.data()}, count, kRate);
    float peak = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max({peak, std::fabs(take.left[i]), std::fabs(take.right[i])});
    m.peakDb = peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -200.0;
    m.limiterDb = -20.0 * std::log10(1.0 - std::min(0.999, static_cast<double>(take.maxLimiterReduction)));
    const bool phrase = take.phraseStart < count;
    m.balanceDb = phrase ? balanceDb(take, take.phraseStart, count) : balanceDb(take, 0, count);
    if (phrase && take.barSamples > 0)
        for (std::size_t from = take.phraseStart; from + take.barSamples <= count; from += take.barSamples)
            m.worstBarBalanceDb =
                std::max(m.worstBarBalanceDb, std::fabs(balanceDb(take, from, from + take.barSamples)));
    return m;
}

// ---- The factory's phrases ----------------------------------------------------------------------

inline int onsetCount(const Phrase& phrase)
{
    int onsets = 0;
    for (int row = 0; row < kPhraseRows; ++row)
        for (int s = phrase.loopStart; s < phrase.loopEnd; ++s)
            onsets += phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(s)].on ? 1 : 0;
    return onsets;
}

// Notes started per whole note of playing time.
inline double density(const Phrase& phrase)
{
    const int steps = std::max(1, phrase.loopEnd - phrase.loopStart);
    return onsetCount(phrase) * kSubdivisionStepsPerWhole[static_cast<std::size_t>(phrase.subdivision)] /
           static_cast<double>(steps);
}

// The pad of a bank whose phrase starts the most notes in a given time: the bank's densest.
inline int densestPad(const std::array<Phrase, kPhraseBankSize>& phrases)
{
    int best = 0;
    for (int pad = 1; pad < kPhraseBankSize; ++pad)
        if (density(phrases[static_cast<std::size_t>(pad)]) >
            density(phrases[static_cast<std::size_t>(best)]))
            best = pad;
    return best;
}

// ---- The factory set and its takes --------------------------------------------------------------

struct FactorySet
{
    std::vector<SynthPresetDoc> presets;
    std::vector<PhraseBankDoc> phraseBanks;
    std::vector<PerformanceDoc> performances;
    std::vector<std::string> unreadable; // files that did not read
};

template <typename Doc>
void readKind(const std::filesystem::path& folder, std::vector<Doc>& docs,
              std::vector<std::string>& unreadable)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Doc doc;
        if (fromJsonString(text, doc))
            docs.push_back(std::move(doc));
        else
            unreadable.push_back(file.string());
    }
    std::sort(docs.begin(), docs.end(), [](const Doc& a, const Doc& b) { return a.name < b.name; });
}

// The factory documents of a resources/factory folder, each kind sorted by name.
inline FactorySet readFactorySet(const std::filesystem::path& root)
{
    FactorySet set;
    readKind(root / "synth-presets", set.presets, set.unreadable);
    readKind(root / "phrase-banks", set.phraseBanks, set.unreadable);
    readKind(root / "performances", set.performances, set.unreadable);
    return set;
}

// The phrase a preset's balance is judged by: offbeat eighths of the chord's upper voices, the
// figure that leans furthest when the voices are spread from low to high.
inline Phrase upperVoicesPhrase()
{
    Phrase phrase;
    for (int s = 2; s < kPhraseSteps; s += 4)
        for (const int row : {0, 1, 2, 4, 5})
            phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(s)] = PhraseCell{true, 1};
    phrase.velocities.fill(96);
    return phrase;
}

// The densest phrase of every factory bank: the hardest a preset can be driven.
inline Phrase densestFactoryPhrase(const FactorySet& set)
{
    Phrase densest;
    for (const PhraseBankDoc& bank : set.phraseBanks)
    {
        const Phrase& phrase = bank.phrases[static_cast<std::size_t>(densestPad(bank.phrases))];
        if (density(phrase) > density(densest))
            densest = phrase;
    }
    return densest;
}

inline bool alternates(const SynthPresetDoc& preset)
{
    const auto mode = preset.params.find("spreadMode");
    return mode != preset.params.end() && std::lround(mode->second) == 3; // ping-pong
}

// One line of the report: a preset's three takes or a performance's two.
struct FactoryRow
{
    bool performance = false;
    bool alternating = false; // the panning sends whole chords to one side and the next to the other
    std::string name;
    Measures standard; // the preset's held chord; the performance's chord then phrase
    Measures phrase;   // the preset's upper-voice phrase (performances: the standard take again)
    Measures hard;     // six notes at velocity 127 through the densest phrase
};

// Receives every take rendered, named by its row and take ("Open Sky hard"), when set.
using TakeSink = std::function<void(const std::string& label, const Take& take)>;

inline Measures measureAndPass(const Take& take, const std::string& label, const TakeSink& sink)
{
    if (sink)
        sink(label, take);
    return measure(take);
}

// The standard takes of a performance's and a preset's row, `bars` bars of phrase each.
inline FactoryRow measurePerformance(Engine& engine, const PerformanceDoc& doc, int bars,
                                     const TakeSink& sink = {})
{
    FactoryRow row;
    row.performance = true;
    row.name = doc.name;
    row.alternating = alternates(doc.synthPreset.data);
    loadPerformanceTake(engine, doc);
    row.standard = measureAndPass(renderTake(engine, {4, kStandardVelocity, 1.5, 0, bars}),
                                  row.name + " standard", sink);
    row.phrase = row.standard;
    const Phrase dense =
        doc.phraseBank.data.phrases[static_cast<std::size_t>(densestPad(doc.phraseBank.data.phrases))];
    loadPerformanceTake(engine, doc, &dense);
    row.hard =
        measureAndPass(renderTake(engine, {6, kHardVelocity, 0.5, 0, kHardBars}), row.name + " hard", sink);
    return row;
}

// A preset's three takes: its chord held, the upper voices' offbeats, and the hard take.
inline Measures presetChordTake(Engine& engine, const SynthPresetDoc& preset, int bars,
                                const TakeSink& sink = {})
{
    loadPresetTake(engine, preset, upperVoicesPhrase());
    return measureAndPass(renderTake(engine, {4, kStandardVelocity, 2.5, -1, bars}), preset.name + " chord",
                          sink);
}

inline Measures presetPhraseTake(Engine& engine, const SynthPresetDoc& preset, int bars,
                                 const TakeSink& sink = {})
{
    loadPresetTake(engine, preset, upperVoicesPhrase());
    return measureAndPass(renderTake(engine, {4, kStandardVelocity, 0.5, 0, bars}), preset.name + " phrase",
                          sink);
}

inline Measures presetHardTake(Engine& engine, const SynthPresetDoc& preset, const Phrase& dense,
                               const TakeSink& sink = {})
{
    loadPresetTake(engine, preset, dense);
    return measureAndPass(renderTake(engine, {6, kHardVelocity, 0.5, 0, kHardBars}), preset.name + " hard",
                          sink);
}

inline FactoryRow measurePreset(Engine& engine, const SynthPresetDoc& preset, const Phrase& dense, int bars,
                                const TakeSink& sink = {})
{
    FactoryRow row;
    row.name = preset.name;
    row.alternating = alternates(preset);
    row.standard = presetChordTake(engine, preset, bars, sink);
    row.phrase = presetPhraseTake(engine, preset, bars, sink);
    row.hard = presetHardTake(engine, preset, dense, sink);
    return row;
}

// ---- The rules the factory sounds keep -----------------------------------------------------------

inline constexpr double kPerformanceLoudnessSpread = 1.5; // LU from the median of the performances
inline constexpr double kPresetLoudnessSpread = 2.0;      // LU from the median of the presets
inline constexpr double kLimiterAllowance = 1.0;          // dB of gain reduction in the hard take
inline constexpr double kBalanceAllowance = 2.0;          // dB between left and right
inline constexpr double kAlternatingAllowance = 6.0;      // dB in any bar, or a chord that alternates

inline double medianLoudness(const std::vector<FactoryRow>& rows, bool performances)
{
    std::vector<double> values;
    for (const FactoryRow& row : rows)
        if (row.performance == performances)
            values.push_back(row.standard.loudness);
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// Every rule a row breaks, one sentence each; empty when the set keeps them all.
inline std::vector<std::string> ruleBreaches(const std::vector<FactoryRow>& rows)
{
    std::vector<std::string> breaches;
    const auto figure = [](double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", value);
        return std::string(text);
    };
    const double performanceMedian = medianLoudness(rows, true);
    const double presetMedian = medianLoudness(rows, false);
    for (const FactoryRow& row : rows)
    {
        const std::string who = (row.performance ? "performance " : "preset ") + row.name + ": ";
        const double median = row.performance ? performanceMedian : presetMedian;
        const double spread = row.performance ? kPerformanceLoudnessSpread : kPresetLoudnessSpread;
        if (std::fabs(row.standard.loudness - median) > spread)
            breaches.push_back(who + "loudness " + figure(row.standard.loudness) + " LUFS, median " +
                               figure(median));
        if (row.hard.limiterDb > kLimiterAllowance)
            breaches.push_back(who + "the limiter takes " + figure(row.hard.limiterDb) + " dB");
        const double chordAllowance =
            row.alternating && !row.performance ? kAlternatingAllowance : kBalanceAllowance;
        if (std::fabs(row.standard.balanceDb) > chordAllowance)
            breaches.push_back(who + "leans " + figure(row.standard.balanceDb) + " dB");
        if (!row.performance && std::fabs(row.phrase.balanceDb) > kBalanceAllowance)
            breaches.push_back(who + "the phrase leans " + figure(row.phrase.balanceDb) + " dB");
        if (row.phrase.worstBarBalanceDb > kAlternatingAllowance)
            breaches.push_back(who + "a bar leans " + figure(row.phrase.worstBarBalanceDb) + " dB");
    }
    return breaches;
}

} // namespace zavrin::takes
