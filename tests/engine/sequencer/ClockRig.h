#pragma once

// A sequencer on a real synthesiser, rendered block by block through the step clock, as the engine
// renders it.

#include "SequencerRig.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zavrin::test
{

// A sequencer on a real synthesiser, rendered block by block through the step clock.
struct ClockRig
{
    SequencerRig rig;
    std::array<Phrase, kPhrasePadCount> phrases{};
    VoiceParams voiceParams;
    PhrasePerformance performance;
    HostAnchor anchor;
    PerformanceSchedule schedule;
    float bpm = 120.0f;
    int chordQuantize = 0;
    int phraseQuantize = 0;
    std::vector<float> left, right;
    std::vector<MetronomeClick> clicks; // every click, at its offset from the first rendered sample
    std::vector<int> steps;             // the displayed step after each block, when it changed

    explicit ClockRig(double sampleRate = 48000.0)
    {
        rig.probe.synth().prepare(sampleRate);
        rig.seq.sampleRate = sampleRate;
        voiceParams.ampEnvAttack = 0.0005f;
        voiceParams.ampEnvRelease = 0.002f;
        performance.gateUnmodulated = -1.0f;
        performance.gate = 0.5f;
        clicks.reserve(4096); // the allocation check must see the clock's allocations only
        steps.reserve(4096);
    }

    PhraseSequencer& seq() { return rig.seq; }

    void startPhrase(const Phrase& phrase, const Chord& chord = libraryChord("C"))
    {
        phrases[0] = phrase;
        rig.arm(chord);
        rig.runPhrase(0);
    }

    // Renders `total` samples in blocks of `block`, one schedule per block (events only in the first).
    void render(int total, int block)
    {
        const std::size_t start = left.size();
        left.resize(start + static_cast<std::size_t>(total), 0.0f);
        right.resize(start + static_cast<std::size_t>(total), 0.0f);
        for (int done = 0; done < total; done += block)
        {
            const int n = std::min(block, total - done);
            rig.seq.renderAndAdvance(left.data() + start + done, right.data() + start + done, n, voiceParams,
                                     performance, bpm, rig.synth, phrases, chordQuantize, phraseQuantize,
                                     rig.mod, anchor, schedule, false, nullptr, nullptr);
            schedule.count = 0;
            for (int c = 0; c < rig.seq.clicks.count; ++c)
            {
                MetronomeClick click = rig.seq.clicks.entries[static_cast<std::size_t>(c)];
                click.offset += static_cast<int>(start) + done;
                clicks.push_back(click);
            }
            if (steps.empty() || steps.back() != rig.seq.displayStep)
                steps.push_back(rig.seq.displayStep);
            if (anchor.synced)
                anchor.beatPosition += n * bpm / (60.0 * rig.seq.sampleRate);
        }
    }

    // Sample positions where sound starts after at least `quiet` samples of silence.
    std::vector<int> onsets(int quiet = 500) const
    {
        std::vector<int> found;
        int silent = quiet;
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            if (left[i] != 0.0f)
            {
                if (silent >= quiet)
                    found.push_back(static_cast<int>(i));
                silent = 0;
            }
            else
            {
                ++silent;
            }
        }
        return found;
    }

    int startedCount() const { return static_cast<int>(rig.probe.started().size()); }
};

} // namespace zavrin::test
