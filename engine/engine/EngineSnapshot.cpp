// The engine's snapshot (save and restore of its musical state) and the storage of single pads.

#include "engine/engine/EngineSnapshot.h"
#include "engine/engine/Engine.h"

#include "engine/core/ParamRegistry.h"
#include "engine/phrases/AuthoredEdit.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zavrin
{

namespace
{

const char* destinationName(int dest) noexcept
{
    const ParamSchema* schema = paramSchemaFor(kModDestParamIds[static_cast<std::size_t>(dest)]);
    return schema != nullptr ? schema->serializedName : "";
}

// The first destination whose parameter is stored under `name`.
std::optional<ModDest> destinationForName(const std::string& name) noexcept
{
    for (int dest = 0; dest < kModDestCount; ++dest)
        if (name == destinationName(dest))
            return static_cast<ModDest>(dest);
    return std::nullopt;
}

// The stored bindings of a learn map, one per bound number, in number order; `number` is the
// binding's field for the controller or note number.
template <typename Binding>
std::vector<Binding> storedBindings(const MidiCcMap& map, std::int32_t Binding::*number)
{
    std::vector<Binding> bindings;
    for (int n = 0; n < MidiCcMap::kSize; ++n)
    {
        const MidiTarget& target = map.entries[static_cast<std::size_t>(n)];
        if (target.type == MidiTargetType::none)
            continue;
        Binding binding;
        binding.*number = n;
        binding.target = target.toId();
        bindings.push_back(std::move(binding));
    }
    return bindings;
}

} // namespace

EngineSnapshot Engine::saveSnapshot() const
{
    EngineSnapshot snapshot;
    snapshot.schemaVersion = kEngineSnapshotSchemaVersion;
    snapshot.productId = "zavrin";

    // Targets, not glided values: a save in the middle of a glide stores where it is going.
    const ParamSchema* rows = paramRegistry();
    for (int i = 0; i < paramRegistrySize(); ++i)
        snapshot.params[rows[i].serializedName] = params.targetValue(rows[i].id);

    snapshot.phrases = phrases;
    snapshot.chords = chords;

    for (int source = 0; source < kModSourceCount; ++source)
        for (int dest = 0; dest < kModDestCount; ++dest)
        {
            const float amount =
                modMatrix.amounts[static_cast<std::size_t>(source)][static_cast<std::size_t>(dest)];
            if (amount == 0.0f) // either sign of zero is an empty cell
                continue;
            snapshot.modMatrix.push_back(
                {modSourceId(static_cast<ModSource>(source)), destinationName(dest), amount});
        }

    snapshot.midiCcMap = storedBindings(midiCcMap, &MidiCcBindingDoc::cc);
    snapshot.midiNoteMap = storedBindings(midiNoteMap, &MidiNoteBindingDoc::note);

    snapshot.midiInputChannel = midiInputChannel;
    snapshot.tempoSyncEnabled = hostSyncEnabled;
    snapshot.hostTransportEnabled = hostTransportEnabled;
    snapshot.chordHoldLatch = chordHoldLatch;
    snapshot.phraseHoldLatch = phraseHoldLatch;
    snapshot.simplified = simplifiedMode;
    return snapshot;
}

void Engine::restoreSnapshot(const EngineSnapshot& snapshot)
{
    chordUndoHistory.clear();
    phraseUndoHistory.clear();

    // Parameters the snapshot does not name keep their defaults; a value that is not a number at
    // all is refused rather than clamped into some arbitrary end of the range.
    setDefaultParams();
    for (const auto& [name, value] : snapshot.params)
    {
        const std::optional<ParamID> id = paramIdForSerializedName(name);
        if (!id || !std::isfinite(value))
            continue;
        const ParamSchema* schema = paramSchemaFor(*id);
        if (schema == nullptr)
            continue;
        params.setImmediate(*id, std::clamp(value, schema->minValue, schema->maxValue));
    }

    for (std::size_t pad = 0; pad < phrases.size(); ++pad)
    {
        Phrase phrase = snapshot.phrases[pad];
        validatePhrase(phrase);
        phrases[pad] = phrase;
    }
    phraseBankRevision.fetch_add(1);

    for (std::size_t pad = 0; pad < chords.size(); ++pad)
    {
        Chord chord = snapshot.chords[pad];
        sanitizeChord(chord);
        chords[pad] = chord;
        chordRealizations[pad] = makeChordRealizationSet(chord);
    }

    modMatrix.clearAll();
    for (const ModMatrixCellDoc& cell : snapshot.modMatrix)
    {
        const std::optional<ModSource> source = modSourceForId(cell.source);
        const std::optional<ModDest> dest = destinationForName(cell.dest);
        if (source && dest && std::isfinite(cell.amount))
            modMatrix.setCell(*source, *dest, cell.amount);
    }
    modMatrix.snapSmoothing();

    restoreRevision.fetch_add(1);
}

const Chord& Engine::chord(int pad) const noexcept
{
    return chords[static_cast<std::size_t>(isPadIndex(pad) ? pad : 0)];
}

const Phrase& Engine::phrase(int pad) const noexcept
{
    return phrases[static_cast<std::size_t>(isPadIndex(pad) ? pad : 0)];
}

void Engine::setChord(int pad, const Chord& chord)
{
    if (!isPadIndex(pad))
        return;
    Chord stored = chord;
    sanitizeChord(stored);
    chords[static_cast<std::size_t>(pad)] = stored;
    chordRealizations[static_cast<std::size_t>(pad)] = makeChordRealizationSet(stored);
}

void Engine::setPhrase(int pad, const Phrase& phrase)
{
    if (!isPadIndex(pad))
        return;
    Phrase stored = phrase;
    validatePhrase(stored);
    phrases[static_cast<std::size_t>(pad)] = stored;
    phraseBankRevision.fetch_add(1);

    // The improvised copy that is playing takes the edit too, keeping its own variations.
    if (sequencer.improvised && sequencer.currentPad == pad)
    {
        applyAuthoredEdit(sequencer.livePhrase, sequencer.sourcePhrase, stored);
        sequencer.sourcePhrase = stored;
        sequencer.livePhraseRevision.fetch_add(1);
    }
}

} // namespace zavrin
