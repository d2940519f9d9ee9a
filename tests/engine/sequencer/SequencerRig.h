#pragma once

// A sequencer wired to a real synthesiser, with builders for the chords and phrases the sequencer
// tests play.

#include "SynthProbe.h"

#include "engine/chords/ChordLibrary.h"
#include "engine/chords/ChordRealization.h"
#include "engine/core/ModMatrix.h"
#include "engine/sequencer/PhraseSequencer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

namespace zavrin::test
{

// A library chord by name, e.g. "C", "F", "Am".
inline Chord libraryChord(std::string_view name)
{
    const auto id = ChordLibrary::parseChordName(name);
    EXPECT_TRUE(id.has_value()) << name;
    return id ? ChordLibrary::makeChord(id->rootPc, id->formId) : Chord{};
}

inline Chord capturedChord(std::vector<int> notes)
{
    std::vector<std::int8_t> bytes(notes.begin(), notes.end());
    return makeCapturedChord(bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(bytes.size()));
}

// What a pad press of this chord was authored from.
inline AuthoredChordSource authoredFrom(const Chord& chord)
{
    AuthoredChordSource source;
    source.chord = chord;
    source.realizations = makeChordRealizationSet(chord);
    source.valid = true;
    return source;
}

inline std::vector<int> chordNotes(const Chord& chord)
{
    return std::vector<int>(chord.notes.begin(), chord.notes.begin() + chord.count);
}

// A phrase with every listed voice row on at the listed steps for `dur` steps.
inline Phrase phraseWith(std::vector<int> rows, std::vector<int> steps, int dur = 1)
{
    Phrase phrase;
    for (int row : rows)
        for (int s : steps)
            phrase.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(s)] = {
                true, static_cast<std::uint8_t>(dur)};
    return phrase;
}

struct SequencerRig
{
    SynthProbe probe;
    SynthEngine& synth = probe.synth();
    std::unique_ptr<PhraseSequencer> owned = std::make_unique<PhraseSequencer>();
    PhraseSequencer& seq = *owned;
    ModMatrix mod;

    std::uint64_t arm(const Chord& chord, int divisions = 0, const AuthoredChordSource* authored = nullptr,
                      ChordInputSource source = ChordInputSource::chordPad)
    {
        return seq.armChord(chord, synth, divisions, false, 0.8f, source, authored);
    }

    // Transport running and a phrase pad pressed on the pad grid.
    void runPhrase(int pad = 0)
    {
        seq.setPlaying(true, synth, ResumeMode::fromStart, 0.0);
        seq.pressPhraseInput(pad, synth, 0, PhraseSequencer::padGrid);
    }

    // Triggers a step of the phrase and lets the sequencer's gates and strums run for `samples`.
    void trigger(const Phrase& phrase, int step, double stepSamples = 6000.0)
    {
        seq.step = step;
        seq.triggerStep(phrase, stepSamples, stepSamples, synth, mod);
    }

    void advance(double samples) { seq.advanceGatesAndStrums(samples, synth); }

    int activeGates() const
    {
        int n = 0;
        for (const auto& gate : seq.gates)
            n += gate.active ? 1 : 0;
        return n;
    }
};

} // namespace zavrin::test
