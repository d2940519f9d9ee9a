#pragma once

// Held-chord frames and their analyses for the chord-tuned stage tests, and a rig that drives such
// a stage.

#include "engine/chords/HarmonyAnalysis.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zavrin::test
{

// A latched chord of ascending MIDI notes at full weight, marked as the `changeCount`-th change.
inline HarmonyFrame chordFrame(std::initializer_list<int> notes, int changeCount, std::uint32_t onsets = 0)
{
    HarmonyFrame frame;
    for (int note : notes)
    {
        const auto i = static_cast<std::size_t>(frame.heldNotes.count++);
        frame.heldNotes.notes[i] = static_cast<std::int8_t>(note);
        frame.heldNotes.weights[i] = 1.0f;
        frame.pitchClassMask = static_cast<std::uint16_t>(frame.pitchClassMask | (1u << (note % 12)));
    }
    frame.rootPitchClass = frame.heldNotes.count > 0 ? frame.heldNotes.notes[0] % 12 : -1;
    frame.active = frame.heldNotes.count > 0;
    frame.latched = frame.heldNotes.count > 0;
    frame.changeCount = changeCount;
    frame.noteOnCount = onsets;
    return frame;
}

inline HarmonyAnalysis analysisOf(const HarmonyFrame& frame, double sampleRate = 48000.0)
{
    return analyzeHarmony(frame, 8, sampleRate);
}

// Drives a chord-tuned stage the way the lab rack does: settings at every 32-sample tick start, then
// samples while it is active. Mono in, left channel out.
template <typename Stage, typename StageSettings>
struct ChordStageRig
{
    Stage fx;
    StageSettings settings;
    HarmonyFrame frame;
    HarmonyAnalysis analysis;
    int tickPhase = 0;

    explicit ChordStageRig(double sampleRate = 48000.0)
    {
        fx.prepare(sampleRate, 32);
        settings.on = true;
    }

    void setChord(const HarmonyFrame& f)
    {
        frame = f;
        analysis = analysisOf(f, fx.sampleRate);
    }

    void tick() { fx.setTick(settings, frame, analysis); }

    float step(float x)
    {
        if (tickPhase == 0)
            tick();
        float l = x;
        float r = x;
        if (fx.active)
            fx.processSample(l, r);
        tickPhase = (tickPhase + 1) % 32;
        return l;
    }

    std::vector<float> run(const std::vector<float>& in)
    {
        std::vector<float> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = step(in[i]);
        return out;
    }
};

} // namespace zavrin::test
