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

// Both saving and loading a matrix cell go through this name, so a stored cell depends on the
// parameter's serialized name and not on the position of the destination in the enum. `dest`
// indexes the table unchecked, so callers must keep it within 0..kModDestCount - 1.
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
        // Unbound numbers leave no entry, so the result holds only real bindings and can be empty.
        if (map.entries[static_cast<std::size_t>(n)].type == MidiTargetType::none)
            continue;
        Binding binding;
        // The member pointer lets one loop fill either `cc` or `note`, whichever the caller names.
        binding.*number = n;
        binding.target = map.target(n).toId();
        bindings.push_back(std::move(binding));
    }
    return bindings;
}

} // namespace

// Gathers the state still keyed by parameter id and matrix index; snapshotOfState later turns it
// into names and lists. A new piece of saved state has to be added in both places.
EngineStateCopy Engine::copyState() const noexcept
{
    EngineStateCopy state;
    // Targets, not glided values: a save in the middle of a glide stores where it is going.
    const ParamSchema* rows = paramRegistry();
    for (int i = 0; i < paramRegistrySize(); ++i)
        state.targets[static_cast<std::size_t>(rows[i].id)] = params.targetValue(rows[i].id);
    state.phrases = phrases;
    state.chords = chords;
    state.amounts = modMatrix.amounts;
    state.midiCcMap = midiCcMap;
    state.midiNoteMap = midiNoteMap;
    state.midiInputChannel = midiInputChannel;
    state.tempoSyncEnabled = hostSyncEnabled;
    state.hostTransportEnabled = hostTransportEnabled;
    state.chordHoldLatch = chordHoldLatch;
    state.phraseHoldLatch = phraseHoldLatch;
    state.simplified = simplifiedMode;
    return state;
}

// Works on the copy alone and never reads the engine. Fields that have no counterpart in the copy,
// such as `writerVersion` and the source ids, keep their defaults here.
EngineSnapshot snapshotOfState(const EngineStateCopy& state)
{
    EngineSnapshot snapshot;
    snapshot.schemaVersion = kEngineSnapshotSchemaVersion;
    snapshot.productId = "zavrin";

    const ParamSchema* rows = paramRegistry();
    for (int i = 0; i < paramRegistrySize(); ++i)
        snapshot.params[rows[i].serializedName] = state.targets[static_cast<std::size_t>(rows[i].id)];

    snapshot.phrases = state.phrases;
    snapshot.chords = state.chords;

    // The matrix is stored sparsely, source by source: with two non-zero amounts in the whole
    // grid, the list has two entries.
    for (int source = 0; source < kModSourceCount; ++source)
        for (int dest = 0; dest < kModDestCount; ++dest)
        {
            const float amount = state.amounts[static_cast<std::size_t>(source)][static_cast<std::size_t>(dest)];
            if (amount == 0.0f) // either sign of zero is an empty cell
                continue;
            snapshot.modMatrix.push_back(
                {modSourceId(static_cast<ModSource>(source)), destinationName(dest), amount});
        }

    snapshot.midiCcMap = storedBindings(state.midiCcMap, &MidiCcBindingDoc::cc);
    snapshot.midiNoteMap = storedBindings(state.midiNoteMap, &MidiNoteBindingDoc::note);

    snapshot.midiInputChannel = state.midiInputChannel;
    snapshot.tempoSyncEnabled = state.tempoSyncEnabled;
    snapshot.hostTransportEnabled = state.hostTransportEnabled;
    snapshot.chordHoldLatch = state.chordHoldLatch;
    snapshot.phraseHoldLatch = state.phraseHoldLatch;
    snapshot.simplified = state.simplified;
    return snapshot;
}

EngineSnapshot Engine::saveSnapshot() const
{
    return snapshotOfState(copyState());
}

// Does all the checking and repairing before the engine is touched, so that applyRestoredContent
// only has to install finished values. Only parameters, phrases, chords and matrix amounts are
// resolved; the bindings, latches and switches in the snapshot are not read here.
RestoredEngineContent resolveSnapshotContent(const EngineSnapshot& snapshot)
{
    RestoredEngineContent content;
    // Parameters the snapshot does not name keep their defaults; a value that is not a number at
    // all is refused rather than clamped into some arbitrary end of the range.
    const ParamSchema* rows = paramRegistry();
    // Every default goes in first, so a name missing from the snapshot cannot leave a target
    // unset.
    for (int i = 0; i < paramRegistrySize(); ++i)
        content.targets[static_cast<std::size_t>(rows[i].id)] = rows[i].defaultValue;
    for (const auto& [name, value] : snapshot.params)
    {
        const std::optional<ParamID> id = paramIdForSerializedName(name);
        // An unknown name or an infinite value is skipped on its own, and the rest of the snapshot
        // still loads.
        if (!id || !std::isfinite(value))
            continue;
        const ParamSchema* schema = paramSchemaFor(*id);
        if (schema == nullptr)
            continue;
        // With a range of 0..1, for example, a stored 1.7 becomes 1.
        content.targets[static_cast<std::size_t>(*id)] = std::clamp(value, schema->minValue, schema->maxValue);
    }

    content.phrases = repairedPhraseBank(snapshot.phrases);
    content.chords = makeStoredChordBank(snapshot.chords);

    // The matrix's own rules (clamping, joystick amounts never negative), later cells winning.
    ModMatrix cells;
    for (const ModMatrixCellDoc& cell : snapshot.modMatrix)
    {
        const std::optional<ModSource> source = modSourceForId(cell.source);
        const std::optional<ModDest> dest = destinationForName(cell.dest);
        // A cell with an unknown source or destination is dropped without affecting the others.
        if (source && dest && std::isfinite(cell.amount))
            cells.setCell(*source, *dest, cell.amount);
    }
    content.amounts = cells.amounts;
    return content;
}

void Engine::restoreSnapshot(const EngineSnapshot& snapshot)
{
    // The undo steps belong to the banks being replaced, so they go before the new content
    // arrives.
    chordUndoHistory.clear();
    phraseUndoHistory.clear();
    applyRestoredContent(resolveSnapshotContent(snapshot));
}

// Expects content that resolveSnapshotContent has already clamped and repaired; nothing is checked
// again here.
void Engine::applyRestoredContent(const RestoredEngineContent& content) noexcept
{
    const ParamSchema* rows = paramRegistry();
    for (int i = 0; i < paramRegistrySize(); ++i)
        params.setImmediate(rows[i].id, content.targets[static_cast<std::size_t>(rows[i].id)]);

    // The bank is assigned whole instead of pad by pad, so the revision rises once for the
    // restore, and the sequencer's live phrase is not edited as it would be through
    // storeRepairedPhrase.
    phrases = content.phrases;
    phraseBankRevision.fetch_add(1);
    storeChordBank(content.chords);
    modMatrix.installAmounts(content.amounts);

    // Raised last, once all the restored content is in place.
    restoreRevision.fetch_add(1);
}

// An index that isPadIndex refuses yields pad 0, so the reference is always to a real element. It
// refers to the engine's own storage and shows later edits of that pad.
const Chord& Engine::chord(int pad) const noexcept
{
    return chords[static_cast<std::size_t>(isPadIndex(pad) ? pad : 0)];
}

const Phrase& Engine::phrase(int pad) const noexcept
{
    return phrases[static_cast<std::size_t>(isPadIndex(pad) ? pad : 0)];
}

StoredChord makeStoredChord(const Chord& chord)
{
    StoredChord stored;
    stored.chord = chord;
    // Must come before the realizations, which are derived from the sanitized chord.
    sanitizeChord(stored.chord);
    stored.realizations = makeChordRealizationSet(stored.chord);
    return stored;
}

std::array<StoredChord, kChordPadCount> makeStoredChordBank(const std::array<Chord, kChordPadCount>& bank)
{
    std::array<StoredChord, kChordPadCount> stored;
    for (std::size_t pad = 0; pad < bank.size(); ++pad)
        stored[pad] = makeStoredChord(bank[pad]);
    return stored;
}

std::array<Phrase, kPhrasePadCount> repairedPhraseBank(const std::array<Phrase, kPhrasePadCount>& bank) noexcept
{
    std::array<Phrase, kPhrasePadCount> repaired = bank;
    for (Phrase& phrase : repaired)
        validatePhrase(phrase);
    return repaired;
}

// Takes chords whose realizations are already built, so installing a bank is plain copying.
void Engine::storeChordBank(const std::array<StoredChord, kChordPadCount>& bank) noexcept
{
    for (int pad = 0; pad < kChordPadCount; ++pad)
        storeChord(pad, bank[static_cast<std::size_t>(pad)]);
}

// Unlike a restore, this raises the phrase revision once per pad and carries the edit into the
// phrase being improvised.
void Engine::storeRepairedPhraseBank(const std::array<Phrase, kPhrasePadCount>& bank) noexcept
{
    for (int pad = 0; pad < kPhrasePadCount; ++pad)
        storeRepairedPhrase(pad, bank[static_cast<std::size_t>(pad)]);
}

void Engine::setChord(int pad, const Chord& chord)
{
    if (isPadIndex(pad))
        storeChord(pad, makeStoredChord(chord));
}

void Engine::storeChord(int pad, const StoredChord& stored) noexcept
{
    if (!isPadIndex(pad))
        return;
    // The chord and its realizations are replaced together; writing one alone would leave the pad
    // with realizations of another chord.
    chords[static_cast<std::size_t>(pad)] = stored.chord;
    chordRealizations[static_cast<std::size_t>(pad)] = stored.realizations;
}

void Engine::setPhrase(int pad, const Phrase& phrase)
{
    if (!isPadIndex(pad))
        return;
    // Validation works on a copy because the caller's phrase is const, and storeRepairedPhrase
    // stores what it gets without validating.
    Phrase stored = phrase;
    validatePhrase(stored);
    storeRepairedPhrase(pad, stored);
}

void Engine::storeRepairedPhrase(int pad, const Phrase& stored) noexcept
{
    if (!isPadIndex(pad))
        return;
    phrases[static_cast<std::size_t>(pad)] = stored;
    phraseBankRevision.fetch_add(1);

    // The improvised copy that is playing takes the edit too, keeping its own variations.
    if (sequencer.improvised && sequencer.currentPad == pad)
    {
        // Needs the old `sourcePhrase` beside the new phrase to tell what was edited, so the
        // source is overwritten only afterwards. An edit to pad 3 while pad 5 plays skips this
        // block and changes only the bank.
        applyAuthoredEdit(sequencer.livePhrase, sequencer.sourcePhrase, stored);
        sequencer.sourcePhrase = stored;
        sequencer.livePhraseRevision.fetch_add(1);
    }
}

} // namespace zavrin
