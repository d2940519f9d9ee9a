// Block rendering: the block is cut at every 32-sample control tick; each piece goes through the
// phrase sequencer (which plays the synthesiser and hands chord events back to the engine), the
// effect chain, the tape stage and the metronome; the master volume, the limiter and the output
// channels follow at the end.

#include "engine/engine/Engine.h"
#include "engine/engine/OutputLimiter.h"

#include "engine/core/ParamRegistry.h"
#include "engine/core/Rounding.h"
#include "engine/core/ScopedNoDenormals.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zavrin
{

namespace
{

bool isChordStrikeEvent(PerformanceEventType type) noexcept
{
    return type == PerformanceEventType::armChord || type == PerformanceEventType::refireChord;
}

// Copies the events of `source` from index `next` on that start before `end` (every remaining one
// when `takeRest`) into `out`, with offsets from `start`, and notes each one's index in `source` so
// that its outcome can be handed back there. Leaves `next` at the first event not taken.
void takeEvents(const PerformanceSchedule& source, int count, int& next, int start, int end, bool takeRest,
                PerformanceSchedule& out, std::array<int, kMaxPerformanceEvents>& indices) noexcept
{
    while (next < count && (takeRest || source.events[static_cast<std::size_t>(next)].offset < end))
    {
        PerformanceEvent& event = out.events[static_cast<std::size_t>(out.count)];
        event = source.events[static_cast<std::size_t>(next)];
        event.offset -= start;
        indices[static_cast<std::size_t>(out.count)] = next;
        ++out.count;
        ++next;
    }
}

// The outcomes of `count` events copied by takeEvents, back at their indices in the source.
void returnResults(const ChordPressResult& taken, const std::array<int, kMaxPerformanceEvents>& indices,
                   int count, ChordPressResult& results) noexcept
{
    for (int i = 0; i < count; ++i)
        results.entries[static_cast<std::size_t>(indices[static_cast<std::size_t>(i)])] =
            taken.entries[static_cast<std::size_t>(i)];
}

// The one implementation of the sequencer's chord callback: it lives for one render call and
// remembers the press id each gesture's arm received, so that a release or refire later in the
// same block refers to it.
class ChordEventHandler final : public ScheduledChordEventHandler
{
public:
    ChordEventHandler(Engine& owner, bool leading, int chordOctave) noexcept
        : engine(&owner), voiceLeading(leading), octave(chordOctave)
    {
    }

    std::uint64_t applyChordEvent(const PerformanceEvent& event, int chordQuantizeDivisions,
                                  bool chordTriggerMode) override
    {
        PerformanceEvent copy = event;
        int found = -1;
        if (event.gestureKey != 0)
        {
            for (int i = 0; i < count; ++i)
                if (gestureKeys[static_cast<std::size_t>(i)] == event.gestureKey)
                {
                    found = i;
                    break;
                }
            if (found >= 0 && event.type != PerformanceEventType::armChord)
                copy.pressId = pressIds[static_cast<std::size_t>(found)];
        }

        const std::uint64_t result = engine->applyScheduledChordEvent(copy, chordQuantizeDivisions,
                                                                      chordTriggerMode, voiceLeading, octave);

        if (event.gestureKey != 0 && isChordStrikeEvent(event.type))
        {
            if (found < 0 && count < kMaxPerformanceEvents)
            {
                found = count++;
                gestureKeys[static_cast<std::size_t>(found)] = event.gestureKey;
            }
            if (found >= 0)
                pressIds[static_cast<std::size_t>(found)] = pressResultId(result);
        }
        return result;
    }

private:
    Engine* engine;
    std::array<std::uint64_t, kMaxPerformanceEvents> gestureKeys{};
    std::array<std::uint32_t, kMaxPerformanceEvents> pressIds{};
    std::int32_t count = 0;
    bool voiceLeading = false;
    std::int32_t octave = 0;
};

} // namespace

// What every stretch of one block shares.
struct Engine::BlockContext
{
    HostAnchor anchor;   // the block's host anchor
    int blockOffset = 0; // where the current stretch starts in the block
    ChordEventHandler* handler = nullptr;
};

bool hostTempoUsable(double hostTempo) noexcept
{
    return hostTempo > 0.0 && std::isfinite(hostTempo);
}

float resolveTempoBpm(bool followHost, double hostTempo, float parameterTempo) noexcept
{
    double tempo = std::isfinite(parameterTempo) ? static_cast<double>(parameterTempo) : 120.0;
    if (followHost && hostTempoUsable(hostTempo))
        tempo = hostTempo;
    return static_cast<float>(
        std::clamp(tempo, static_cast<double>(kMinTempoBpm), static_cast<double>(kMaxTempoBpm)));
}

int quantizeDivisionsForChoice(float choice) noexcept
{
    static constexpr std::array<int, 8> kDivisions{0, 32, 16, 12, 8, 4, 2, 1};
    const float clamped = std::isfinite(choice) ? std::clamp(choice, 0.0f, 7.0f) : 0.0f;
    return kDivisions[static_cast<std::size_t>(roundHalfAway(clamped))];
}

float pressVelocityForDynamics(float midiVelocity, float dynamics) noexcept
{
    const float v = std::isfinite(midiVelocity) ? std::clamp(std::round(midiVelocity), 0.0f, 127.0f) : 0.0f;
    const float d = std::isfinite(dynamics) ? std::clamp(dynamics, 0.0f, 1.0f) : 1.0f;
    const float w = std::clamp(std::floor(127.0f - (127.0f - v) * d + 0.5f), 0.0f, 127.0f);
    return w / 127.0f;
}

std::uint64_t Engine::applyScheduledChordEvent(const PerformanceEvent& event, int chordQuantizeDivisions,
                                               bool chordTriggerMode, bool voiceLeading, int octave,
                                               const VoicedChordPress* prepared) noexcept
{
    // A pad number comes from MIDI maps restored from documents: a chord event for a pad the bank
    // does not have plays nothing rather than some other pad.
    if (isChordStrikeEvent(event.type) && !isPadIndex(event.pad))
        return makePressResult(0, ChordPressStatus::nothing);

    if (event.type == PerformanceEventType::disarmChordPress)
    {
        releaseChordPress(event.pressId);
        return makePressResult(0, ChordPressStatus::nothing);
    }

    if (event.type == PerformanceEventType::refireChord)
        if (const AuthoredChordSource* current = sequencer.pressAuthoredSource(event.pressId))
            if (!event.source.valid || sameAuthoredVoicingSource(event.source, *current))
                return makePressResult(event.pressId, ChordPressStatus::refireSkipped);

    currentChord = event.source.chord;
    currentRealization = event.source.realizations;
    AuthoredChordSource working = event.source;
    working.voicer = voicer; // the voicing memory as it was at the press
    const Chord voiced =
        prepared != nullptr
            ? takeVoicing(*prepared, voiceLeading, octave)
            : voicer.voice(event.source.chord, event.source.realizations, voiceLeading, octave, polyphony);

    const std::uint64_t result =
        event.type == PerformanceEventType::refireChord
            ? sequencer.refireChord(voiced, synth, chordQuantizeDivisions, chordTriggerMode, event.velocity,
                                    event.pressId, &working)
            : sequencer.armChord(voiced, synth, chordQuantizeDivisions, chordTriggerMode, event.velocity,
                                 ChordInputSource::chordPad, &working);
    return result & kPressResultBits;
}

void Engine::render(const AudioBlock& block, const PerformanceSchedule& schedule,
                    ChordPressResult* results) noexcept
{
    // Nothing to write, or silence first.
    if (block.numChannels < 1 || block.numSamples < 1 || block.channels == nullptr)
        return;
    // Decaying tails would otherwise crawl through the subnormal range, slowly and into the output.
    ScopedNoDenormals noDenormals;
    const int numSamples = block.numSamples;
    for (int ch = 0; ch < block.numChannels; ++ch)
        if (float* out = block.channels[ch])
            std::fill(out, out + numSamples, 0.0f);

    // Never prepared: silence, and nothing advances.
    if (maxBlock < 1)
        return;

    // The block's host anchor and the position the processor should see at the next block.
    BlockContext context;
    const bool synced = hostSyncEnabled && hostPlaying && hostBeatKnown && hostTempoUsable(hostTempo) &&
                        std::isfinite(hostBeat);
    if (synced)
    {
        context.anchor = {true, hostBeat, hostBarBeats, hostBarStartKnown, hostBarStartBeat, false};
        const float tempo = resolveTempoBpm(true, hostTempo, params.targetValue(ParamID::globalTempo));
        hostPredictedBeat =
            hostBeat + static_cast<double>(tempo) * numSamples / (static_cast<double>(sampleRate) * 60.0);
        hostPredictedSamples = numSamples;
    }
    else
    {
        context.anchor = {false, 0.0, 4.0, false, 0.0, false};
    }
    context.anchor.transportRestarted = hostRestartPending;
    hostRestartPending = false;

    // The engine's working copy of the events: chord events carry their pad's stored chord and a
    // velocity already curved by the dynamics.
    const int eventCount = std::clamp<int>(schedule.count, 0, kMaxPerformanceEvents);
    PerformanceSchedule& prepared = blockSchedule;
    std::copy(schedule.events.begin(), schedule.events.begin() + eventCount, prepared.events.begin());
    prepared.count = eventCount;
    const float dynamics = params.targetValue(ParamID::phraseDynamics);
    for (int i = 0; i < eventCount; ++i)
    {
        PerformanceEvent& event = prepared.events[static_cast<std::size_t>(i)];
        if (!isChordStrikeEvent(event.type))
            continue;
        if (isPadIndex(event.pad))
        {
            const auto pad = static_cast<std::size_t>(event.pad);
            event.source.chord = chords[pad];
            event.source.realizations = chordRealizations[pad];
            event.source.valid = true;
            event.source.voicer = ChordVoicer{};
        }
        else
        {
            event.source = AuthoredChordSource{};
        }
        event.velocity = pressVelocityForDynamics(event.velocity, dynamics);
    }

    // The chord handler for this block.
    ChordEventHandler handler(*this, params.targetValue(ParamID::voiceLeading) >= 0.5f,
                              static_cast<int>(std::lround(params.targetValue(ParamID::chordOctave))));
    context.handler = &handler;

    // The metronome follows the switch from the next click on.
    sequencer.metronomeEnabled = metronomeEnabled;

    // Blocks longer than the work buffers are rendered in stretches that fit them, each with its
    // own share of the events, so that no press or release is lost and the output is not silent.
    float peak = 0.0f;
    if (numSamples <= kEngineMaxBlock)
    {
        peak = renderStretch(block, 0, numSamples, prepared, results, context);
    }
    else
    {
        int next = 0;
        for (int start = 0; start < numSamples; start += kEngineMaxBlock)
        {
            const int length = std::min(kEngineMaxBlock, numSamples - start);
            const bool last = start + length >= numSamples;
            PerformanceSchedule stretch;
            std::array<int, kMaxPerformanceEvents> indices{};
            takeEvents(prepared, eventCount, next, start, start + length, last, stretch, indices);
            ChordPressResult stretchResults;
            ChordPressResult* stretchResultsPtr =
                results != nullptr && stretch.count > 0 ? &stretchResults : nullptr;
            context.blockOffset = start;
            peak = std::max(peak, renderStretch(block, start, length, stretch, stretchResultsPtr, context));
            context.anchor.transportRestarted = false;
            if (stretchResultsPtr != nullptr)
                returnResults(stretchResults, indices, stretch.count, *results);
        }
    }

    // The output peak: a compare-and-swap maximum against the window's exchange to 0.
    float seen = outputPeak.load(std::memory_order_relaxed);
    while (peak > seen && !outputPeak.compare_exchange_weak(seen, peak, std::memory_order_relaxed))
    {
    }
}

float Engine::renderStretch(const AudioBlock& block, int outputOffset, int numSamples,
                            const PerformanceSchedule& schedule, ChordPressResult* results,
                            BlockContext& context) noexcept
{
    float* const left = voiceLeft.data();
    float* const right = voiceRight.data();

    // The voice buffers start silent.
    std::fill(left, left + numSamples, 0.0f);
    std::fill(right, right + numSamples, 0.0f);

    // Pieces, cut at every control tick.
    const int eventCount = std::clamp<int>(schedule.count, 0, kMaxPerformanceEvents);
    int nextEvent = 0;
    ChordPressResult pieceResults;
    // The tape stage works sample by sample, so it runs over as many pieces at once as it can: up to
    // a piece the metronome clicks in (the clicks come after the tape), else over the whole stretch.
    int tapeFrom = 0;
    int c = 0;
    while (c < numSamples)
    {
        // Control-rate values are recomputed at every tick start.
        if (tickPhase == 0)
            resolveControl(kControlTickSamples);

        // A piece ends at the next tick start or at the end of the stretch.
        const int h = std::min(kControlTickSamples - tickPhase, numSamples - c);

        // The events that fall into the piece, with offsets from its start; a stretch that is one
        // piece passes the schedule and the results straight through.
        pieceSchedule.count = 0;
        const PerformanceSchedule* pieceEvents = &pieceSchedule;
        ChordPressResult* pieceResultsPtr = nullptr;
        std::array<int, kMaxPerformanceEvents> pieceIndices{};
        if (c == 0 && h == numSamples)
        {
            pieceEvents = &schedule;
            pieceResultsPtr = results;
            nextEvent = eventCount;
        }
        else
        {
            const bool lastPiece = c + h >= numSamples;
            takeEvents(schedule, eventCount, nextEvent, c, c + h, lastPiece, pieceSchedule, pieceIndices);
            if (pieceSchedule.count > 0 && results != nullptr)
            {
                pieceResults = ChordPressResult{};
                pieceResultsPtr = &pieceResults;
            }
        }

        // The piece's host anchor.
        HostAnchor anchor = context.anchor;
        const int blockPosition = context.blockOffset + c;
        if (anchor.synced && blockPosition > 0)
            anchor.beatPosition = hostBeat + static_cast<double>(resolvedTempo) * blockPosition /
                                                 (static_cast<double>(sampleRate) * 60.0);
        if (c > 0)
            anchor.transportRestarted = false;

        // The engine clock.
        if (playing)
        {
            playedSamples += static_cast<std::uint64_t>(h);
            // Bounded whatever the tempo: one wrap by arithmetic, never a loop of subtractions.
            barBeat += h * static_cast<double>(resolvedTempo) / (clockSampleRate * 60.0);
            if (barBeat >= 4.0)
                barBeat -= 4.0 * std::floor(barBeat / 4.0);
            if (!(barBeat >= 0.0 && barBeat < 4.0))
                barBeat = 0.0;
        }

        // The percussion layer's own output for this piece.
        std::fill(percussionLeft.data() + c, percussionLeft.data() + c + h, 0.0f);
        std::fill(percussionRight.data() + c, percussionRight.data() + c + h, 0.0f);
        sequencer.percussionOutLeft = percussionLeft.data() + c;
        sequencer.percussionOutRight = percussionRight.data() + c;

        // Quantize grids.
        const int chordDivisions = quantizeDivisionsForChoice(params.targetValue(ParamID::quantize));
        const int phraseDivisions = quantizeDivisionsForChoice(params.targetValue(ParamID::phraseQuantize));
        const bool triggerMode = params.targetValue(ParamID::chordTriggerMode) >= 0.5f;

        // Sequencer and synthesiser.
        sequencer.renderAndAdvance(left + c, right + c, h, voiceParams, phrasePerformance, resolvedTempo,
                                   synth, phrases, chordDivisions, phraseDivisions, modMatrix, anchor,
                                   *pieceEvents, triggerMode, pieceResultsPtr, context.handler);

        // Outcomes back at the caller's indices.
        if (pieceResultsPtr != nullptr && pieceResultsPtr != results)
            returnResults(pieceResults, pieceIndices, pieceSchedule.count, *results);

        // Voice gain.
        for (int k = c; k < c + h; ++k)
        {
            left[k] *= kVoiceGain;
            right[k] *= kVoiceGain;
            percussionLeft[static_cast<std::size_t>(k)] *= kVoiceGain;
            percussionRight[static_cast<std::size_t>(k)] *= kVoiceGain;
        }

        // The chord-tuned stages learn the harmony once per tick.
        if (tickPhase == 0)
            effects.setLabTick(labParams, harmony.frame, harmony.analysis,
                               phraseStepSeconds(resolvedTempoBpm()));

        // Effect chain, then the tape (see tapeFrom) and the metronome.
        effects.processChain(left + c, right + c, h, effectsParams, static_cast<double>(resolvedTempo),
                             tickPhase, kControlTickSamples, percussionLeft.data() + c,
                             percussionRight.data() + c);
        if (sequencer.clicks.count > 0 || metronome.active)
        {
            tape.process(left + tapeFrom, right + tapeFrom, c + h - tapeFrom, true);
            tapeFrom = c + h;
            metronome.render(left + c, right + c, h, sequencer.clicks);
        }

        // The next piece starts where this one ended, inside its tick or at the next one.
        tickPhase += h;
        if (tickPhase >= kControlTickSamples)
            tickPhase = 0;
        c += h;
    }
    if (tapeFrom < numSamples)
        tape.process(left + tapeFrom, right + tapeFrom, numSamples - tapeFrom, true);

    // Master volume and the limiter at -1 dBFS.
    float peak = 0.0f;
    // A settled volume stays where it is for the whole stretch: advanced once, read once.
    const bool volumeSettled = params.settled(ParamID::masterVolume);
    if (volumeSettled)
        params.advance(ParamID::masterVolume, numSamples);
    const float settledVolume = params.currentValue(ParamID::masterVolume);
    // A limiter at rest leaves every finite sample within the ceiling as it is: when the whole
    // stretch is such, only the gain and the peak remain. Rounding is monotonic and the same for
    // either sign, so the largest scaled magnitude is the largest magnitude scaled; magnitudes
    // compare as their bit patterns (a NaN above every number), which a loop takes in lanes.
    bool onlyScaled = false;
    if (volumeSettled && limiterReduction == 0.0f && quietOutputShortcut)
    {
        std::int32_t largestBits = 0;
        for (int k = 0; k < numSamples; ++k)
        {
            const std::int32_t l = std::bit_cast<std::int32_t>(left[k]) & 0x7FFFFFFF;
            const std::int32_t r = std::bit_cast<std::int32_t>(right[k]) & 0x7FFFFFFF;
            largestBits = std::max(largestBits, std::max(l, r));
        }
        const float largest = std::bit_cast<float>(largestBits) * std::fabs(settledVolume);
        if (largestBits < 0x7F800000 && largest <= kLimiterCeiling)
        {
            for (int k = 0; k < numSamples; ++k)
            {
                left[k] *= settledVolume;
                right[k] *= settledVolume;
            }
            peak = largest;
            limiterReduction = 0.0f;
            onlyScaled = true;
        }
    }
    if (!onlyScaled && volumeSettled)
    {
        peak = limitOutputStretch(left, right, numSamples, settledVolume, limiterReduction, limiterRelease);
    }
    else if (!onlyScaled)
    {
        // The master volume glides: it steps with every sample.
        for (int k = 0; k < numSamples; ++k)
        {
            params.advance(ParamID::masterVolume, 1);
            peak = std::max(peak, guardAndLimitOutputSample(left[k], right[k],
                                                            params.currentValue(ParamID::masterVolume),
                                                            limiterReduction, limiterRelease));
        }
    }

    // Output channels: mono gets the average, otherwise left on even and right on odd channels.
    if (block.numChannels == 1)
    {
        peak = 0.0f;
        if (float* out = block.channels[0])
            for (int k = 0; k < numSamples; ++k)
            {
                const float mono = (left[k] + right[k]) * 0.5f;
                out[outputOffset + k] = mono;
                peak = std::max(peak, std::fabs(mono));
            }
    }
    else
    {
        for (int ch = 0; ch < block.numChannels; ++ch)
            if (float* out = block.channels[ch])
                std::copy(ch % 2 == 0 ? left : right, (ch % 2 == 0 ? left : right) + numSamples,
                          out + outputOffset);
    }
    return peak;
}

} // namespace zavrin
