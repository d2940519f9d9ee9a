#include "engine/voices/SynthEngine.h"

#include "engine/chords/Chord.h"
#include "engine/core/ScopedNoDenormals.h"
#include "engine/voices/SeedHash.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

void SynthEngine::prepare(double sampleRate)
{
    for (int i = 0; i < kVoiceCount; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        voices[index].prepare(sampleRate, static_cast<std::uint32_t>(i + 1), VoiceLane::main);
        pairVoices[index].prepare(sampleRate, static_cast<std::uint32_t>(1001 + i), VoiceLane::pair);
    }
    percussionPool.prepare(sampleRate);
    const double rate = (sampleRate > 0.0 && std::isfinite(sampleRate)) ? sampleRate : 48000.0;
    pairFadeLength = static_cast<std::int32_t>(std::ceil(0.03 * rate));
}

int SynthEngine::polyphony() const noexcept
{
    return std::clamp(static_cast<int>(chordSize), 4, 6);
}

int SynthEngine::voicePoolSize() const noexcept
{
    return 3 * polyphony();
}

void SynthEngine::setChordSize(PolyphonyCount size) noexcept
{
    chordSize = size;
    lastNoteByLane.fill(-1);
}

float SynthEngine::nextNoteRandom() noexcept
{
    return bipolar24(xorshift32(randomState));
}

float SynthEngine::chordSizeGain(int laneCount) const noexcept
{
    const int n = laneCount > 0 ? laneCount : polyphony();
    if (n < 5)
        return chordSizeGains[0];
    return n == 5 ? chordSizeGains[1] : chordSizeGains[2];
}

int SynthEngine::chooseVoice() noexcept
{
    const int pool = voicePoolSize();
    const auto isFree = [](const SynthVoice& v) noexcept
    { return v.ampStage() == EnvelopeStage::idle && v.declickCountdown() <= 0; };
    for (int i = 0; i < pool; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        if (isFree(voices[index]) && (!pairActive || isFree(pairVoices[index])))
            return i;
    }

    // Steal from the oldest chord strike; within it, a voice already on its way out.
    int best = 0;
    for (int i = 1; i < pool; ++i)
    {
        const SynthVoice& candidate = voices[static_cast<std::size_t>(i)];
        const SynthVoice& current = voices[static_cast<std::size_t>(best)];
        if (candidate.currentChordSerial() < current.currentChordSerial())
            best = i;
        else if (candidate.currentChordSerial() == current.currentChordSerial() && candidate.isReleasing() &&
                 !current.isReleasing())
            best = i;
    }
    const auto index = static_cast<std::size_t>(best);
    if (voices[index].isSounding())
        voices[index].startDeclick();
    if (pairVoices[index].isSounding())
        pairVoices[index].startDeclick();
    return best;
}

void SynthEngine::startNote(int voiceIndex, int note, float velocity, int lane, float gain) noexcept
{
    if (noteOnObserver != nullptr)
        noteOnObserver(noteOnObserverContext, note, velocity);
    ++noteSerial;
    ++noteOnCount;
    const bool validLane = lane >= 0 && lane < polyphony();
    const float panSign = validLane && (lane % 2) == 1 ? -1.0f : 1.0f;
    const int previousNote = validLane ? lastNoteByLane[static_cast<std::size_t>(lane)] : -1;
    const float random = nextNoteRandom();
    const auto index = static_cast<std::size_t>(voiceIndex);
    voices[index].noteOn(note, panSign, chordSerial, gain * velocity, noteSerial, lane, random, chordParity,
                         previousNote, polyphony(), velocity);
    if (pairActive)
        pairVoices[index].noteOn(note, panSign, chordSerial, gain * velocity, noteSerial, lane, random,
                                 chordParity, previousNote, polyphony(), velocity);
    percussionPool.trigger(static_cast<float>(note), gain * velocity, lane, random, chordParity, chordSerial,
                           noteSerial, polyphony());
    if (validLane)
        lastNoteByLane[static_cast<std::size_t>(lane)] = note;
}

NoteHandle SynthEngine::noteOn(int note, float velocity, int lane, int laneCount) noexcept
{
    const int voiceIndex = chooseVoice();
    startNote(voiceIndex, note, velocity, lane, chordSizeGain(laneCount));
    return makeNoteHandle(static_cast<std::uint32_t>(voiceIndex), noteSerial);
}

NoteHandle SynthEngine::percussionNoteOn(int note, float velocity, int lane, int laneCount) noexcept
{
    if (noteOnObserver != nullptr)
        noteOnObserver(noteOnObserverContext, note, velocity);
    ++noteSerial;
    const float random = nextNoteRandom();
    percussionPool.trigger(static_cast<float>(note), velocity * chordSizeGain(laneCount), lane, random,
                           chordParity, chordSerial, noteSerial, polyphony());
    return makeNoteHandle(kNoSynthVoice, noteSerial);
}

void SynthEngine::noteOff(NoteHandle handle) noexcept
{
    const std::uint32_t index = noteHandleVoice(handle);
    if (index >= static_cast<std::uint32_t>(kVoiceCount))
        return;
    const std::uint32_t serial = noteHandleSerial(handle);
    if (voices[index].currentNoteSerial() == serial)
        voices[index].noteOff();
    if (pairActive && pairVoices[index].currentNoteSerial() == serial)
        pairVoices[index].noteOff();
}

void SynthEngine::playChord(const Chord& chord, float velocity) noexcept
{
    ++chordSerial;
    chordParity = !chordParity;
    chordVelocity = velocity;

    for (int i = 0; i < kVoiceCount; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        if (voices[index].isSounding() && voices[index].currentChordSerial() != chordSerial)
            voices[index].noteOff();
        if (pairActive && pairVoices[index].isSounding() &&
            pairVoices[index].currentChordSerial() != chordSerial)
            pairVoices[index].noteOff();
    }

    chordVoices.fill(-1);
    const int count = std::clamp(static_cast<int>(chord.count), 0, static_cast<int>(chord.notes.size()));
    const int lanes = (chord.captured || count <= 1) ? std::min(count, polyphony()) : polyphony();
    if (lanes <= 0)
        return;
    const float gain = chordSizeGain(lanes);
    for (int i = 0; i < lanes; ++i)
    {
        const int voiceIndex = chooseVoice();
        // A chord smaller than the chord size repeats its notes an octave up per pass.
        const int note =
            count < 2 ? chord.notes[0]
                      : std::min(127, chord.notes[static_cast<std::size_t>(i % count)] + 12 * (i / count));
        startNote(voiceIndex, note, velocity, i, gain);
        chordVoices[static_cast<std::size_t>(i)] = voiceIndex;
    }
}

void SynthEngine::releaseChord() noexcept
{
    for (int i = 0; i < kVoiceCount; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        if (voices[index].isSounding() && voices[index].currentChordSerial() == chordSerial)
            voices[index].noteOff();
        if (pairActive && pairVoices[index].isSounding() &&
            pairVoices[index].currentChordSerial() == chordSerial)
            pairVoices[index].noteOff();
    }
}

void SynthEngine::runVoiceFilters(bool withTwins) noexcept
{
    // The pieces waiting for their filter; those that may run in groups are grouped by
    // configuration, in voice order.
    std::array<SynthVoice::FilterPiece, 2 * kVoiceCount> pieces{};
    std::array<bool, 2 * kVoiceCount> grouped{};
    int count = 0;
    const auto collect = [&](std::array<SynthVoice, kVoiceCount>& group) noexcept
    {
        for (auto& voice : group)
        {
            const SynthVoice::FilterPiece piece = voice.filterPiece();
            if (piece.count <= 0)
                continue;
            const auto index = static_cast<std::size_t>(count++);
            pieces[index] = piece;
            grouped[index] = filtersInStep && piece.filter->runsInGroups();
        }
    };
    collect(voices);
    if (withTwins)
        collect(pairVoices);

    // First full groups of twice-rate filters at the same point of their cadence (they refresh and
    // flush on the same samples), then whatever is left of each configuration, as many as a group
    // holds (eight clean filters, four twice-rate ones) whatever their points: a group costs about
    // the same however many lanes it fills, so a part-filled group of one point beside another of a
    // second point costs more than the two filled together, and a filter left alone runs one sample
    // at a time. Clean filters have no cadence to share: they group in the second pass alone.
    std::array<bool, 2 * kVoiceCount> done{};
    const auto runGroups = [&](bool samePhase) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const auto first = static_cast<std::size_t>(i);
            if (done[first] || !grouped[first])
                continue;
            const SynthVoice::FilterPiece& piece = pieces[first];
            const AdvancedFilterConfig config = piece.filter->activeConfig();
            const int capacity = AdvancedFilter::groupCapacity(config);
            if (samePhase && capacity != AdvancedFilter::kGroupSize)
                continue;
            // Only the first `size` lanes are filled and read (processGroup reads no more), so the
            // rest is left as it is.
            std::array<AdvancedFilter*, AdvancedFilter::kMaxGroupSize> filters;
            std::array<const float*, AdvancedFilter::kMaxGroupSize> inputs;
            std::array<const AdvancedFilterControls*, AdvancedFilter::kMaxGroupSize> controls;
            std::array<float*, AdvancedFilter::kMaxGroupSize> outputs;
            std::array<int, AdvancedFilter::kMaxGroupSize> counts;
            std::array<std::size_t, AdvancedFilter::kMaxGroupSize> members;
            filters[0] = piece.filter;
            inputs[0] = piece.input;
            controls[0] = piece.controls;
            outputs[0] = piece.output;
            counts[0] = piece.count;
            members[0] = first;
            int size = 1;
            const int phase = piece.filter->cadencePhase();
            for (int j = i + 1; j < count && size < capacity; ++j)
            {
                const auto other = static_cast<std::size_t>(j);
                const AdvancedFilter& filter = *pieces[other].filter;
                if (done[other] || !grouped[other] || !(filter.activeConfig() == config) ||
                    (samePhase && filter.cadencePhase() != phase))
                    continue;
                const auto lane = static_cast<std::size_t>(size++);
                members[lane] = other;
                filters[lane] = pieces[other].filter;
                inputs[lane] = pieces[other].input;
                controls[lane] = pieces[other].controls;
                outputs[lane] = pieces[other].output;
                counts[lane] = pieces[other].count;
            }
            if (samePhase && size < capacity)
                continue;
            for (int m = 0; m < size; ++m)
                done[members[static_cast<std::size_t>(m)]] = true;
            AdvancedFilter::processGroup(filters.data(), inputs.data(), controls.data(), outputs.data(),
                                         counts.data(), size);
            if (size > 1)
                piecesInStep += static_cast<std::uint64_t>(size);
        }
    };
    runGroups(true);
    runGroups(false);
    for (int i = 0; i < count; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        if (!done[index])
            pieces[index].filter->processPiece(pieces[index].input, pieces[index].controls,
                                               pieces[index].output, pieces[index].count);
    }
}

// Inlined into render, its only caller, which runs on every block.
[[gnu::always_inline]] inline std::uint64_t SynthEngine::serialOf(const VoiceParams& params) noexcept
{
    if (!paramsSerials)
        return 0;
    // Where the controls move on every block the comparison only costs: after a few changes in a
    // row the voices compare for themselves for a while ("not known").
    if (paramsRest > 0)
    {
        --paramsRest;
        return 0;
    }
    // Compared as the voices compare it (the record is made afresh each tick, its padding is not).
    if (paramsSerial != 0 && SynthVoice::sameControls(params, lastParams))
    {
        paramsChanges = 0;
        return paramsSerial;
    }
    lastParams = params;
    ++paramsSerial;
    if (++paramsChanges >= kParamsChangesBeforeRest)
    {
        paramsChanges = 0;
        paramsRest = kParamsRestBlocks;
    }
    return paramsSerial;
}

void SynthEngine::render(float* left, float* right, int numSamples, const VoiceParams& params,
                         float* percussionLeft, float* percussionRight) noexcept
{
    if (numSamples <= 0)
        return;
    ScopedNoDenormals noDenormals;

    // std::lround(spreadMode) == kSpreadPair without the library call on every block: a positive
    // whole number is what the floats from half below it up to (not including) half above it
    // round to, halves away from zero; NaN is neither.
    static_assert(kSpreadPair > 0);
    const bool pairMode = params.spreadMode >= static_cast<float>(kSpreadPair) - 0.5f &&
                          params.spreadMode < static_cast<float>(kSpreadPair) + 0.5f;
    if (pairMode)
    {
        if (!pairActive)
        {
            // Notes already sounding get their second copy at once.
            for (std::size_t i = 0; i < voices.size(); ++i)
            {
                if (voices[i].isSounding())
                    pairVoices[i].joinFrom(voices[i]);
            }
            pairActive = true;
        }
        pairFadeRemaining = 0;
    }
    else if (pairActive && pairFadeRemaining == 0)
    {
        pairFadeRemaining = pairFadeLength;
    }

    if (numSamples <= SynthVoice::kPieceCapacity)
    {
        // Every voice runs up to its filter, the filters run (those of one configuration in
        // groups), then every voice adds its output in the usual order.
        // The voices that add nothing this block are run through at once, together (in any order
        // among the voices, as they touch only their own state); their finishRender would have
        // nothing left to do, so only the others, in the usual order, take it.
        bool filtersWait = false;
        std::array<SynthVoice*, 2 * kVoiceCount> sounding;
        std::array<SynthVoice*, 2 * kVoiceCount> silent;
        int soundingCount = 0;
        int silentCount = 0;
        const std::uint64_t serial = serialOf(params);
        const bool shortcut = silentShortcut;
        const bool together = silentInGroups;
        const auto begin = [&](SynthVoice& voice)
        {
            if (shortcut && voice.silentThrough())
            {
                if (together)
                {
                    silent[static_cast<std::size_t>(silentCount++)] = &voice;
                    return;
                }
                voice.renderSilent(numSamples, params);
            }
            else
            {
                filtersWait = voice.beginRender(numSamples, params, serial) || filtersWait;
            }
            sounding[static_cast<std::size_t>(soundingCount++)] = &voice;
        };
        for (auto& voice : voices)
            begin(voice);
        if (pairActive)
            for (auto& twin : pairVoices)
                begin(twin);
        SynthVoice::renderSilentGroup(silent.data(), silentCount, numSamples, params);
        if (filtersWait)
            runVoiceFilters(pairActive);
        for (int v = 0; v < soundingCount; ++v)
            sounding[static_cast<std::size_t>(v)]->finishRender(left, right);
    }
    else
    {
        for (auto& voice : voices)
            voice.renderAdd(left, right, numSamples, params);
        if (pairActive)
            for (auto& twin : pairVoices)
                twin.renderAdd(left, right, numSamples, params);
    }

    if (pairActive)
    {
        if (!pairMode)
        {
            // The twins have faded out over the pan smoothing; after 30 ms they are silenced.
            pairFadeRemaining -= numSamples;
            if (pairFadeRemaining <= 0)
            {
                for (auto& twin : pairVoices)
                    twin.reset();
                pairActive = false;
                pairFadeRemaining = 0;
            }
        }
    }

    percussionPool.render(left, right, numSamples, params, percussionLeft, percussionRight);
}

} // namespace zavrin
