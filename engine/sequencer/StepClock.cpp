// The phrase clock inside one rendered stretch: host sync, the chord and phrase quantize grids,
// steps with swing or lurch, loop wraps with improvisation, ratchets, chord previews and metronome
// clicks. The stretch is cut at every point where something happens, so timing depends on the
// sample rate and the block size only through rounding to whole samples.

#include "engine/core/ModMatrix.h"
#include "engine/phrases/PhraseGenerator.h"
#include "engine/phrases/PhraseTerms.h"
#include "engine/sequencer/PhraseSequencer.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace zavrin
{

namespace
{

// Phase comparisons forgive the rounding of sums of fractional step lengths.
constexpr double kPhaseTolerance = 1e-6;

std::array<Phrase, 3> makeChordPreviewPhrases() noexcept
{
    std::array<Phrase, 3> phrases{};
    for (int i = 0; i < 3; ++i)
    {
        Phrase& phrase = phrases[static_cast<std::size_t>(i)];
        phrase.subdivision = Subdivision::quarter;
        phrase.loopStart = 0;
        phrase.loopEnd = 4;
        for (int row = 0; row < 4 + i; ++row)
            for (int s = 0; s < 4; ++s)
                phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(s)] = {true, 1};
    }
    return phrases;
}

const std::array<Phrase, 3> kChordPreviewPhrases = makeChordPreviewPhrases();

// A quantize grid of one stretch: its cell length in samples and cells per bar (0: inactive).
struct Grid
{
    int divisions = 0;
    double length = 0.0;

    bool active() const noexcept { return divisions >= 1; }
};

} // namespace

const Phrase& chordPreviewPhrase(PolyphonyCount voices) noexcept
{
    const int index = std::clamp<int>(voices, 4, 6) - 4;
    return kChordPreviewPhrases[static_cast<std::size_t>(index)];
}

struct PhraseSequencer::ClockContext
{
    float* left = nullptr;
    float* right = nullptr;
    int numSamples = 0;
    const VoiceParams* voiceParams = nullptr;
    SynthEngine* engine = nullptr;
    const std::array<Phrase, kPhrasePadCount>* phrases = nullptr;
    int chordDivisions = 0;
    int phraseDivisions = 0;
    const ModMatrix* modMatrix = nullptr;
    const HostAnchor* anchor = nullptr;
    const PerformanceSchedule* schedule = nullptr;
    bool triggerMode = false;
    ChordPressResult* results = nullptr;
    ScheduledChordEventHandler* handler = nullptr;
    ScheduledEventCursor cursor;
    double bpm = 120.0;
    double samplesPerBeat = 24000.0;
    Grid chordGrid;
    Grid phraseGrid;

    float* auxLeft = nullptr;
    float* auxRight = nullptr;

    // The voices for `samples` samples from `position`; the percussion outputs follow along.
    void render(int position, int samples) const noexcept
    {
        engine->render(left + position, right + position, samples, *voiceParams,
                       auxLeft != nullptr ? auxLeft + position : nullptr,
                       auxRight != nullptr ? auxRight + position : nullptr);
    }

    void applyDueEvents(PhraseSequencer& seq, int position) noexcept
    {
        seq.applyDueScheduledEvents(position, *schedule, cursor, *engine, chordDivisions, phraseDivisions,
                                    triggerMode, results, handler);
    }

    Grid gridFor(int divisions, bool running) const noexcept
    {
        Grid grid;
        if (divisions < 1 || !running)
            return grid;
        grid.divisions = divisions;
        grid.length = anchor->synced && divisions == 1 ? anchor->beatsPerBar * samplesPerBeat
                                                       : 4.0 * samplesPerBeat / divisions;
        return grid;
    }

    // The unswung length of one step of a phrase.
    double stepSamples(const Phrase& phrase) const noexcept
    {
        return 4.0 * samplesPerBeat / stepsPerWhole(phrase.subdivision);
    }

    int eventCount() const noexcept { return std::clamp<int>(schedule->count, 0, kMaxPerformanceEvents); }

    // Offset of the next event not yet applied, or INT_MAX.
    int nextEventOffset() const noexcept
    {
        if (cursor.next < 0 || cursor.next >= eventCount())
            return INT_MAX;
        return schedule->events[static_cast<std::size_t>(cursor.next)].offset;
    }

    double gridBeats(int divisions) const noexcept
    {
        return divisions == 1 ? anchor->beatsPerBar : 4.0 / divisions;
    }

    // The host's position inside a grid cell at a sample position of the stretch, in samples; a
    // cell with less than half a sample left counts as complete.
    double hostCellPosition(int divisions, int position) const noexcept
    {
        const double cellBeats = gridBeats(divisions);
        const double beat = anchor->beatPosition + position / samplesPerBeat;
        double inCell = 0.0;
        const double fromBar = beat - anchor->barStartBeat;
        if (divisions == 1 && anchor->barStartKnown && fromBar >= 0.0 && fromBar < anchor->beatsPerBar)
            inCell = fromBar;
        else
            inCell = cellBeats > 0.0 ? beat - std::floor(beat / cellBeats) * cellBeats : 0.0;
        const double cell = cellBeats * samplesPerBeat;
        const double samples = inCell * samplesPerBeat;
        return cell - samples < 0.5 ? cell : samples;
    }

    // Samples from the position to the host's next line of the grid: 0 when it falls here. At the
    // start of a stretch that includes a line inside the last sample before it: the clock rounds
    // every segment up to whole samples, so that line was left to this stretch.
    double hostLineDistance(int divisions, int position) const noexcept
    {
        const double cell = gridBeats(divisions) * samplesPerBeat;
        const double inCell = hostCellPosition(divisions, position);
        if (inCell < 0.5 || cell - inCell < 0.5 || (position == 0 && inCell < 1.0))
            return 0.0;
        return cell - inCell;
    }
};

void PhraseSequencer::alignGridsToHost(const ClockContext& context, int position) noexcept
{
    if (!context.anchor->synced)
        return;
    // A line the clock has reached but not crossed yet (it fell on the end of the last stretch)
    // stays due although the host is already a little past it.
    const auto aligned = [&](const Grid& grid, double current)
    {
        const double host = context.hostCellPosition(grid.divisions, position);
        return current >= grid.length - kPhaseTolerance && host < 1.0 ? current : host;
    };
    if (context.chordGrid.active())
        chordGridPos = aligned(context.chordGrid, chordGridPos);
    if (context.phraseGrid.active())
        phraseGridPos = aligned(context.phraseGrid, phraseGridPos);
}

const Phrase& PhraseSequencer::clockPhrase(const ClockContext& context) const noexcept
{
    if (previewActive)
        return chordPreviewPhrase(voices);
    return (*context.phrases)[static_cast<std::size_t>(std::clamp(currentPad, 0, kPhrasePadCount - 1))];
}

void PhraseSequencer::applyImprovisation(const Phrase& phrase) noexcept
{
    if (performance.improvise > 0.0f && !improvised)
    {
        livePhrase = improvisePhrase(phrase, performance.improvise, improviseRng, voices);
        sourcePhrase = phrase;
        improvised = true;
        livePhraseRevision.fetch_add(1, std::memory_order_relaxed);
    }
    else if (performance.improvise <= 0.0f && improvised)
    {
        improvised = false;
        livePhraseRevision.fetch_add(1, std::memory_order_relaxed);
    }
}

void PhraseSequencer::dropImprovisation() noexcept
{
    if (!improvised)
        return;
    improvised = false;
    livePhraseRevision.fetch_add(1, std::memory_order_relaxed);
}

void PhraseSequencer::recordClick(int offset, bool accent) noexcept
{
    offset = std::max(0, offset);
    if (offset >= clicks.blockLength)
    {
        carryClick = true;
        carryAccent = accent;
        return;
    }
    if (clicks.count > 0)
    {
        MetronomeClick& last = clicks.entries[static_cast<std::size_t>(clicks.count - 1)];
        if (last.offset == offset)
        {
            last.accent = accent;
            return;
        }
    }
    if (clicks.count >= kMaxMetronomeClicks)
        return;
    clicks.entries[static_cast<std::size_t>(clicks.count++)] = {offset, accent};
}

void PhraseSequencer::restartMetronome(int blockOffset) noexcept
{
    beatPhase = 0.0;
    beatIndex = 0;
    if (metronomeEnabled && !previewActive)
        recordClick(blockOffset, true);
}

void PhraseSequencer::advanceMetronomeBeat(int blockOffset, int samples, double samplesPerBeat) noexcept
{
    if (samples <= 0 || !(samplesPerBeat > 0.0))
        return;
    double toNext = (1.0 - beatPhase) * samplesPerBeat;
    double used = 0.0;
    // A beat that falls on the end of the stretch counts now, so it can never be lost to the wrap of
    // the phase.
    while (toNext <= samples + kPhaseTolerance)
    {
        beatIndex = (beatIndex + 1) % 4;
        if (metronomeEnabled && !previewActive)
        {
            // Rounded half down: a beat exactly between two samples clicks on the earlier one.
            const double at = blockOffset + toNext;
            recordClick(static_cast<int>(std::ceil(at - 0.5)), beatIndex == 0);
        }
        used = toNext;
        toNext += samplesPerBeat;
    }
    const double phaseSamples = std::max(0.0, samples - used);
    beatPhase = used > 0.0 ? phaseSamples / samplesPerBeat : beatPhase + samples / samplesPerBeat;
    beatPhase -= std::floor(beatPhase);
}

double PhraseSequencer::stepPosition() const noexcept
{
    if (!phraseFinished && stepDuration > 0.0 && stepPhase >= stepDuration - kPhaseTolerance)
        return std::max(0.0, stepPhase - stepDuration);
    return stepPhase;
}

void PhraseSequencer::shiftPhraseClock(double samples, const Phrase& phrase, double stepSamples) noexcept
{
    const PhraseLoop loop = phraseLoop(phrase);
    const auto durationOf = [&](int s) { return spanSamplesFor(stepSamples, phrase, s, 1, performance); };
    stepPhase += samples;
    if (stepDuration <= 0.0)
        stepDuration = durationOf(step);
    int guard = 0;
    while (stepPhase >= stepDuration && stepDuration > 0.0 && guard++ < 1 << 20)
    {
        stepPhase -= stepDuration;
        ++step;
        if (step >= loop.end || step < loop.start)
        {
            step = loop.start;
            dropImprovisation();
            if (!phrase.loop && !previewActive)
            {
                phraseFinished = true;
                stepPhase = 0.0;
                break;
            }
        }
        stepDuration = durationOf(step);
    }
    while (stepPhase < 0.0 && guard++ < 1 << 20)
    {
        if (step <= loop.start)
        {
            if (!phrase.loop)
            {
                step = loop.start;
                stepPhase = 0.0;
                break;
            }
            step = loop.end - 1;
        }
        else
        {
            --step;
        }
        stepDuration = durationOf(step);
        stepPhase += stepDuration;
        if (stepDuration <= 0.0)
            break;
    }
    displayStep = step;
    if (ratchetCount >= 2 && stepDuration > 0.0)
        ratchetPhase = std::fmod(stepPhase, stepDuration / ratchetCount);
}

void PhraseSequencer::renderAndAdvance(
    float* left, float* right, int numSamples, const VoiceParams& voiceParams,
    const PhrasePerformance& tickPerformance, float bpm, SynthEngine& engine,
    const std::array<Phrase, kPhrasePadCount>& phrases, int chordQuantizeDivisions,
    int phraseQuantizeDivisions, const ModMatrix& modMatrix, const HostAnchor& anchor,
    const PerformanceSchedule& schedule, bool triggerMode, ChordPressResult* results,
    ScheduledChordEventHandler* handler) noexcept
{
    if (numSamples <= 0)
        return;

    // 1. The tick's performance values; this stretch's clicks.
    performance = tickPerformance;
    clicks.count = 0;
    clicks.blockLength = numSamples;
    if (carryClick)
    {
        carryClick = false;
        clicks.entries[0] = {0, carryAccent};
        clicks.count = 1;
    }

    // 2. Host sync: a running phrase that meets the host's grid restarts on it.
    if (!anchor.synced)
    {
        resyncPending = false;
    }
    else if (!hostSynced && phraseRunning() && !previewActive && !anchor.transportRestarted)
    {
        if (phraseQuantizeDivisions <= 0)
        {
            dropStrumOnsets();
            restartPending = true;
            ++phraseRestartCount;
        }
        else
        {
            resyncPending = true;
        }
    }
    hostSynced = anchor.synced;
    if (previewActive)
    {
        performance.improvise = 0.0f;
        performance.strum = 0.0f;
        performance.strumUnmodulated = 0.0f;
    }

    ClockContext context;
    context.left = left;
    context.right = right;
    context.numSamples = numSamples;
    context.voiceParams = &voiceParams;
    context.engine = &engine;
    context.auxLeft = percussionOutLeft;
    context.auxRight = percussionOutRight;
    context.phrases = &phrases;
    context.chordDivisions = chordQuantizeDivisions;
    context.phraseDivisions = phraseQuantizeDivisions;
    context.modMatrix = &modMatrix;
    context.anchor = &anchor;
    context.schedule = &schedule;
    context.triggerMode = triggerMode;
    context.results = results;
    context.handler = handler;
    // A tempo of zero or less would stretch every step to infinity; the slowest tempo stands in.
    context.bpm = bpm > 1.0f ? static_cast<double>(bpm) : 1.0;
    context.samplesPerBeat = 60.0 * sampleRate / context.bpm;

    // 3. Events at the very start of the stretch come first, in schedule order.
    context.applyDueEvents(*this, 0);

    // 4. The quantize grids of a running phrase, aligned to the host when it leads.
    context.chordGrid = context.gridFor(chordQuantizeDivisions, phraseRunning());
    context.phraseGrid = context.gridFor(phraseQuantizeDivisions, phraseRunning());
    alignGridsToHost(context, 0);

    // 5. Without a chord grid, a waiting strike starts now.
    if (!context.chordGrid.active())
    {
        if (strikePending)
        {
            startChordStrike(engine);
            if (strikeReleaseDeferred)
                endChordStrike(engine, true);
        }
        else if (strikeReleaseDeferred)
        {
            endChordStrike(engine, true);
        }
    }

    int position = 0;
    while (position < numSamples)
    {
        if (runningOrPreviewing())
        {
            if (anchor.synced && position > 0)
                alignGridsToHost(context, position);
            position = runSteps(position, context);
        }
        else
        {
            position = runIdle(position, context);
        }
    }
    // Events whose offsets lie beyond the stretch are not lost: they act at its end.
    context.applyDueEvents(*this, INT_MAX);
    updateWaitingForPlay();
}

double PhraseSequencer::ratchetGateSamples(const Phrase& phrase, double ratchetLength,
                                           const ModMatrix& modMatrix) const noexcept
{
    float gate = performance.gate;
    if (performance.gateUnmodulated >= 0.0f && step >= 0 && step < kPhraseSteps)
    {
        const int chordSize = std::clamp<int>(voices, 1, kPhraseRows);
        const int level = phraseVoiceLevel(phrase.velocities[static_cast<std::size_t>(step)], chordSize);
        const float share = static_cast<float>(level) / static_cast<float>(chordSize);
        gate = modMatrix.resolveGateForVelocity(performance.gateUnmodulated, share);
    }
    return ratchetLength * (gate * 0.95 + 0.05);
}

int PhraseSequencer::runSteps(int position, ClockContext& context) noexcept
{
    SynthEngine& engine = *context.engine;
    const ModMatrix& modMatrix = *context.modMatrix;
    const int numSamples = context.numSamples;
    context.chordGrid = context.gridFor(context.chordDivisions, phraseRunning());
    context.phraseGrid = context.gridFor(context.phraseDivisions, phraseRunning());

    const auto stepSamplesOf = [&](const Phrase& phrase) { return context.stepSamples(phrase); };
    const auto triggeringPhrase = [&](const Phrase& phrase) -> const Phrase&
    { return improvised ? livePhrase : phrase; };

    // 1. A resumed transport picks the phrase up where it was.
    if (resumePending)
    {
        resumePending = false;
        const Phrase& phrase = clockPhrase(context);
        if (!phraseLoop(phrase).contains(step))
        {
            dropStrumOnsets();
            restartPending = true;
        }
        else
        {
            shiftPhraseClock(resumePosition, phrase, stepSamplesOf(phrase));
        }
        resumePosition = 0.0;
    }

    bool targetComputed = false;
    double resyncTarget = -1.0; // sample position of the host line to restart on; -1 none
    // a. Where a pending resync lands.
    const auto findResyncTarget = [&]
    {
        if (resyncPending && !targetComputed)
        {
            targetComputed = true;
            if (context.phraseDivisions >= 1 && context.anchor->synced)
                resyncTarget = position + context.hostLineDistance(context.phraseDivisions, position);
        }
    };

    // Lines that fall on this position (the end of the last stretch among them) are crossed now,
    // after the events of the position.
    findResyncTarget();
    crossLines(position, resyncTarget, context);

    while (position < numSamples)
    {
        const Phrase& phrase = clockPhrase(context);
        const double stepSamples = stepSamplesOf(phrase);
        const PhraseLoop loop = phraseLoop(phrase);

        findResyncTarget();

        // b. The phrase (re)starts.
        if (restartPending)
        {
            step = loop.start;
            stepPhase = 0.0;
            ratchetPhase = 0.0;
            restartPending = false;
            dropImprovisation();
            if (!phrase.loop && !previewActive && !chordArmed)
            {
                phraseFinished = true;
                displayStep = -1;
            }
            else
            {
                phraseFinished = false;
                restartMetronome(position);
                applyImprovisation(phrase);
                triggerStep(triggeringPhrase(phrase),
                            spanSamplesFor(stepSamples, phrase, step, 1, performance), stepSamples, engine,
                            modMatrix);
            }
        }

        // c. Ratchets: the phase inside the ratchet cell; a fresh switch-on retriggers on its line.
        double ratchetLength = 0.0;
        if (ratchetCount >= 2)
        {
            ratchetLength = stepDuration / ratchetCount;
            ratchetPhase = ratchetLength > 0.0 ? std::fmod(stepPhase, ratchetLength) : 0.0;
            if (ratchetLength - ratchetPhase < kPhaseTolerance)
                ratchetPhase = 0.0;
            if (!phraseFinished)
                dropStrumOnsets();
            if (ratchetEngaged)
            {
                ratchetEngaged = false;
                if (!phraseFinished && stepPhase > 0.5 && ratchetPhase <= 0.5)
                {
                    applyImprovisation(phrase);
                    retriggerRatchet(triggeringPhrase(phrase), step,
                                     ratchetGateSamples(phrase, ratchetLength, modMatrix), engine);
                }
            }
        }
        else
        {
            ratchetPhase = 0.0;
            ratchetEngaged = false;
        }

        // d. The segment ends at the nearest point where something happens.
        const int rest = numSamples - position;
        double segment = rest;
        if (!phraseFinished)
            segment = std::min(segment, stepDuration - stepPhase);
        if (context.chordGrid.active())
            segment = std::min(segment, context.chordGrid.length - chordGridPos);
        if (context.phraseGrid.active())
            segment = std::min(segment, context.phraseGrid.length - phraseGridPos);
        if (resyncPending)
            segment = std::min(segment, resyncTarget >= 0.0 ? resyncTarget - position : 0.0);
        if (ratchetCount >= 2 && !phraseFinished)
            segment = std::min(segment, ratchetLength - ratchetPhase);
        for (const auto& slot : strums)
            if (slot.active)
                segment = std::min(segment, slot.delay);
        for (const auto& gate : gates)
            if (gate.active)
                segment = std::min(segment, gate.remaining);
        const int nextEvent = context.nextEventOffset();
        if (nextEvent != INT_MAX)
            segment = std::min(segment, static_cast<double>(nextEvent - position));
        const int samples =
            std::clamp(static_cast<int>(std::ceil(std::max(segment, 0.0) - kPhaseTolerance)), 1, rest);

        // e. Render and move the clocks on.
        context.render(position, samples);
        if (!phraseFinished)
        {
            stepPhase += samples;
            ratchetPhase += samples;
            advanceMetronomeBeat(position, samples, context.samplesPerBeat);
        }
        if (context.chordGrid.active())
            chordGridPos += samples;
        if (context.phraseGrid.active())
            phraseGridPos += samples;

        // f. Gates end, strum onsets start.
        advanceGatesAndStrums(samples, engine);
        position += samples;

        // Lines on the end of the stretch are crossed at the start of the next one, after the events
        // of that position: a press on a line is taken by that line wherever the block is cut.
        if (position >= numSamples)
            break;

        // g. Events due here.
        context.applyDueEvents(*this, position);
        if (!runningOrPreviewing())
            return position;

        crossLines(position, resyncTarget, context);
    }
    return position;
}

// h to l of the stepping loop at a position the clock has reached, its events already applied.
void PhraseSequencer::crossLines(int position, double resyncTarget, ClockContext& context) noexcept
{
    SynthEngine& engine = *context.engine;
    const ModMatrix& modMatrix = *context.modMatrix;
    const double ratchetLength = ratchetCount >= 2 ? stepDuration / ratchetCount : 0.0;

    // h. Chord-quantize line.
    if (context.chordGrid.active() && chordGridPos >= context.chordGrid.length - kPhaseTolerance)
    {
        chordGridPos = std::max(0.0, chordGridPos - context.chordGrid.length);
        applyChordQuantizeLine(engine);
    }

    // i. Phrase-quantize line: a waiting pad switch happens.
    if (context.phraseGrid.active() && phraseGridPos >= context.phraseGrid.length - kPhaseTolerance)
    {
        phraseGridPos = std::max(0.0, phraseGridPos - context.phraseGrid.length);
        if (queuedPhrasePending)
        {
            releaseAllGates(engine);
            currentPad = std::clamp(queuedPad, 0, kPhrasePadCount - 1);
            displayPad = currentPad;
            dropStrumOnsets();
            restartPending = true;
            resyncPending = false;
            queuedPhrasePending = false;
            phraseSwitchQueued = false;
            queuedPadHeld = false;
        }
    }

    // j. Resync point.
    if (resyncPending && (resyncTarget < 0.0 || resyncTarget - position <= 0.5))
    {
        dropStrumOnsets();
        restartPending = true;
        resyncPending = false;
        ++phraseRestartCount;
    }

    const Phrase& current = clockPhrase(context);
    const PhraseLoop currentLoop = phraseLoop(current);
    const double currentStepSamples = context.stepSamples(current);
    // Evaluated after the improvisation rule, which may just have drawn a variation.
    const auto triggering = [&]() -> const Phrase& { return improvised ? livePhrase : current; };
    if (!restartPending && !phraseFinished && stepPhase >= stepDuration - kPhaseTolerance)
    {
        // k. Step line.
        stepPhase = std::max(0.0, stepPhase - stepDuration);
        ratchetPhase = 0.0;
        ++step;
        if (step >= currentLoop.end || step < currentLoop.start)
        {
            // Tied notes end at the wrap instead of running into the loop start.
            for (auto& gate : gates)
            {
                if (gate.active && gate.tied)
                {
                    engine.noteOff(gate.handle);
                    gate.active = false;
                }
            }
            for (auto& slot : strums)
                if (slot.tied)
                    slot.active = false;
            step = currentLoop.start;
            dropImprovisation();
            if (!current.loop && !previewActive)
            {
                phraseFinished = true;
                stepPhase = 0.0;
                ratchetPhase = 0.0;
                displayStep = -1;
                return;
            }
            restartMetronome(position);
        }
        applyImprovisation(current);
        triggerStep(triggering(), spanSamplesFor(currentStepSamples, current, step, 1, performance),
                    currentStepSamples, engine, modMatrix);
    }
    else if (!restartPending && !phraseFinished && ratchetCount >= 2 && ratchetLength > 0.0 &&
             ratchetPhase >= ratchetLength - kPhaseTolerance)
    {
        // l. Ratchet line.
        ratchetPhase = std::max(0.0, ratchetPhase - ratchetLength);
        applyImprovisation(current);
        retriggerRatchet(triggering(), step, ratchetGateSamples(current, ratchetLength, modMatrix), engine);
    }
}

int PhraseSequencer::runIdle(int position, ClockContext& context) noexcept
{
    SynthEngine& engine = *context.engine;
    const int numSamples = context.numSamples;
    const HostAnchor& anchor = *context.anchor;
    const bool waitForLines = playing && anchor.synced && (queuedChordPending || queuedStartPending);

    double chordLine = -1.0;  // distance to the host's next chord line, when a chord waits for it
    double phraseLine = -1.0; // likewise for a phrase start
    double stop = numSamples - position;
    if (waitForLines)
    {
        if (queuedChordPending && context.chordDivisions >= 1)
        {
            chordLine = context.hostLineDistance(context.chordDivisions, position);
            stop = std::min(stop, chordLine);
        }
        if (queuedStartPending && context.phraseDivisions >= 1)
        {
            phraseLine = context.hostLineDistance(context.phraseDivisions, position);
            stop = std::min(stop, phraseLine);
        }
    }
    const int nextEvent = context.nextEventOffset();
    if (nextEvent != INT_MAX)
        stop = std::min(stop, static_cast<double>(nextEvent - position));

    int samples = static_cast<int>(std::ceil(std::max(stop, 0.0) - kPhaseTolerance));
    samples = std::clamp(samples, 0, numSamples - position);
    if (samples > 0)
    {
        context.render(position, samples);
        position += samples;
    }
    context.applyDueEvents(*this, position);

    if (waitForLines)
    {
        // A line on the end of the stretch is taken at the start of the next one, after its events.
        const bool inside = position < numSamples;
        const bool phraseLineHere = inside && phraseLine >= 0.0 && phraseLine - samples <= 0.5;
        const bool chordLineHere = inside && chordLine >= 0.0 && chordLine - samples <= 0.5;
        if (queuedStartPending && (!anchor.synced || context.phraseDivisions < 1 || phraseLineHere))
            startQueuedPhrase(engine);
        if (queuedChordPending && (context.chordDivisions < 1 || chordLineHere))
            applyQueuedChordIfAny(engine);
    }

    if (runningOrPreviewing())
    {
        context.chordGrid = context.gridFor(context.chordDivisions, phraseRunning());
        context.phraseGrid = context.gridFor(context.phraseDivisions, phraseRunning());
        alignGridsToHost(context, position);
    }
    else if (samples == 0 && !waitForLines)
    {
        // Nothing moved the position and nothing waits: render the rest straight through.
        const int next = context.nextEventOffset();
        const int end = next == INT_MAX ? numSamples : std::clamp(next, position + 1, numSamples);
        context.render(position, end - position);
        position = end;
    }
    else if (samples == 0)
    {
        context.render(position, 1);
        ++position;
    }
    return position;
}

} // namespace zavrin
