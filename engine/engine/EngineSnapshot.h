#pragma once

// The engine's whole musical state as one value: what the plug-in state, performance documents and
// global settings are made from, and what a restore puts back.

#include "documents/BindingDocs.h"
#include "engine/chords/Chord.h"
#include "engine/chords/DefaultChordBank.h"
#include "engine/phrases/Phrase.h"
#include "engine/phrases/PhraseGenerator.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zavrin
{

inline constexpr std::uint32_t kEngineSnapshotSchemaVersion = 32;

struct EngineSnapshot
{
    std::uint32_t schemaVersion = 0;
    std::string productId;
    std::string writerVersion;
    // Every parameter's target under its serialized name.
    std::map<std::string, float> params;
    std::array<Phrase, kPhraseBankSize> phrases = defaultPhraseBank();
    std::vector<ModMatrixCellDoc> modMatrix;
    std::array<Chord, 16> chords = defaultChordBank();
    std::vector<MidiCcBindingDoc> midiCcMap;
    std::int32_t midiInputChannel = 0;
    std::vector<MidiNoteBindingDoc> midiNoteMap;
    bool tempoSyncEnabled = false;
    bool hostTransportEnabled = false;
    // Filled by the processor: the loaded documents and a few panel selections.
    std::string activePerformanceId;
    std::string synthPresetSourceId;
    std::string chordBankSourceId;
    std::string phraseBankSourceId;
    bool chordHoldLatch = false;
    bool phraseHoldLatch = false;
    std::int32_t modMatrixSelectedSource = 0;
    std::int32_t modMatrixSelectedDest = 0;
    std::int32_t lfoPanelSelectedLfo = 0;
    bool simplified = false;
    bool pianoMode = false;

    bool operator==(const EngineSnapshot&) const = default;
};

} // namespace zavrin
