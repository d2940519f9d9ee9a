// The processor's preset operations: loading, creating and saving documents, the baselines that
// unsaved changes are measured against, the last-performance marker, the start-up performance and the
// synth-mode switch. Message thread only.

#include "app/processor/ZavrinAudioProcessor.h"

#include "app/platform/StorageRoots.h"
#include "documents/BlankDocuments.h"
#include "online/registries/AnalyticsRecorderSlots.h"
#include "online/registries/ControlRegistry.h"
#include "presets/StartupPerformance.h"
#include "presets/SynthModeConversion.h"

namespace
{

// Moves whole documents between the preset stores and the live engine, and measures the engine
// against the documents it was last set from. A load looks the document up, prepares its banks and
// matrix outside the engine lock, stores them in short holds of it, and then replaces the
// baselines and brings them into the form the engine really took. Checks and saves go the other
// way: one locked copy of the engine becomes a document, which is compared with the baselines or
// written and made the new baseline. The baselines must follow the engine's content, because
// several of their corrections read it back.
constexpr std::uint64_t kApplyCounterBothHalves = (std::uint64_t{1} << 32) | 1u;

// The eight macro knobs, whose glides are snapped when the simplified synth takes over.
constexpr zavrin::ParamID kMacroKnobs[] = {
    zavrin::ParamID::macroVoice,    zavrin::ParamID::macroPercussion, zavrin::ParamID::macroFilter,
    zavrin::ParamID::macroFilterShape, zavrin::ParamID::macroAmpShape, zavrin::ParamID::macroGrit,
    zavrin::ParamID::macroCrush,    zavrin::ParamID::macroSpace,
};

// Lowers the low half of the apply counter however the apply ends.
struct ApplyInProgress
{
    // Adds one to both halves at once: from 0 the counter reads 1 start and 1 running, and after
    // the destructor still 1 start but 0 running. A reader that compares the whole value before
    // and after its work can therefore notice an apply that began and ended in between.
    explicit ApplyInProgress(std::atomic<std::uint64_t>& c) : counter(c) { counter.fetch_add(kApplyCounterBothHalves); }
    ~ApplyInProgress() { counter.fetch_sub(1); }
    ApplyInProgress(const ApplyInProgress&) = delete;
    ApplyInProgress& operator=(const ApplyInProgress&) = delete;
    std::atomic<std::uint64_t>& counter;
};

// Sizes 5 and 6 pass through and everything else becomes 4, so a polyphony of 3 or 8 both give a
// blank bank of four-note chords.
zavrin::PolyphonyCount blankBankChordSize(zavrin::PolyphonyCount size)
{
    return size == 5 || size == 6 ? size : zavrin::PolyphonyCount{4};
}

// Works for any document with these four fields; the braces fill the identity by position, so
// their order must match its declaration.
template <typename Doc>
zavrin::PerformanceDocIdentity identityOf(const Doc& doc)
{
    return {doc.id, doc.name, doc.owner, doc.updatedAtUnix};
}

} // namespace

// Everything the unsaved-change checks read of the engine, copied at one moment. The audio thread
// changes parameter targets and cells from MIDI, so a copy taken without the lock could mix two states.
struct ZavrinAudioProcessor::LiveContent
{
    // Indexed by parameter id, not by registry row. Starting at zero matters: a slot without a
    // registry row would otherwise hold garbage and make two equal copies compare as different.
    std::array<float, zavrin::kParamCount> targets{};
    zavrin::ModMatrixAmounts amounts{};
    std::array<zavrin::Chord, zavrin::kChordPadCount> chords{};
    std::array<zavrin::Phrase, zavrin::kPhrasePadCount> phrases{};
    bool simplified = false;

    // Walks the whole registry and keeps the rows of one scope, keyed by serialized name, which is
    // the form the documents store and the comparisons expect.
    zavrin::ParamMap paramsOfScope(zavrin::ParamScope scope) const
    {
        zavrin::ParamMap params;
        const zavrin::ParamSchema* rows = zavrin::paramRegistry();
        for (int i = 0; i < zavrin::paramRegistrySize(); ++i)
            if (rows[i].scope == scope)
                params[rows[i].serializedName] = targets[static_cast<std::size_t>(rows[i].id)];
        return params;
    }

    zavrin::ParamMap allParams() const
    {
        zavrin::ParamMap params;
        const zavrin::ParamSchema* rows = zavrin::paramRegistry();
        for (int i = 0; i < zavrin::paramRegistrySize(); ++i)
            params[rows[i].serializedName] = targets[static_cast<std::size_t>(rows[i].id)];
        return params;
    }

    // The parts of an engine snapshot a performance document is built from.
    zavrin::EngineSnapshot snapshot() const
    {
        // Fields not set here keep the defaults of a new snapshot, so this is not a full plug-in
        // state: source ids and panel selections are missing.
        zavrin::EngineSnapshot result;
        result.params = allParams();
        result.phrases = phrases;
        result.chords = chords;
        result.modMatrix = zavrin::modMatrixCellsFromAmounts(amounts);
        result.simplified = simplified;
        return result;
    }
};

ZavrinAudioProcessor::LiveContent ZavrinAudioProcessor::copyLiveContent() const
{
    LiveContent live;
    // Only plain copies under the lock: the audio thread never waits, it skips the block instead.
    const zavrin::EngineLockGuard guard(const_cast<zavrin::JuceSpinLockSync&>(engineLock));
    // The targets are read rather than the gliding values, so a knob still on its way to a new
    // setting already counts and is saved at that setting.
    const zavrin::ParamSchema* rows = zavrin::paramRegistry();
    for (int i = 0; i < zavrin::paramRegistrySize(); ++i)
        live.targets[static_cast<std::size_t>(rows[i].id)] = engine.params.targetValue(rows[i].id);
    live.amounts = engine.modMatrix.amounts;
    live.chords = engine.chords;
    live.phrases = engine.phrases;
    live.simplified = engine.simplifiedMode;
    return live;
}

// ---- Baselines and unsaved changes -------------------------------------------------------------------

zavrin::ParamMap ZavrinAudioProcessor::currentSynthPresetLiveParams() const
{
    return copyLiveContent().paramsOfScope(zavrin::ParamScope::SynthPreset);
}

// Copies the amounts under the lock and builds the list after it, because building a vector
// allocates memory and would lengthen the hold.
std::vector<zavrin::ModMatrixCellDoc> ZavrinAudioProcessor::currentModMatrixCells() const
{
    zavrin::ModMatrixAmounts amounts;
    {
        const zavrin::EngineLockGuard guard(const_cast<zavrin::JuceSpinLockSync&>(engineLock));
        amounts = engine.modMatrix.amounts;
    }
    return zavrin::modMatrixCellsFromAmounts(amounts);
}

// Needed in simplified mode, where the canonical form may change the cells a document brought in;
// without this the difference would show as an unsaved change. Call it after
// canonicalizeModMatrixForSimplifiedMode, since it copies whatever is live.
void ZavrinAudioProcessor::refreshModMatrixBaselinesFromLive()
{
    const std::vector<zavrin::ModMatrixCellDoc> cells = currentModMatrixCells();
    synthPresets.baseline.modMatrix = cells;
    performances.baseline.synthPreset.data.modMatrix = cells;
}

// The synth preset is held twice, once as its own baseline and once inside the performance's, and
// each copy is compared separately, so both are rewritten. Where refreshModMatrixBaselinesFromLive
// is also needed, it comes later and replaces this result.
void ZavrinAudioProcessor::normalizeBaselineModMatrixCells()
{
    synthPresets.baseline.modMatrix = zavrin::appliedModMatrixCells(synthPresets.baseline.modMatrix);
    auto& childCells = performances.baseline.synthPreset.data.modMatrix;
    childCells = zavrin::appliedModMatrixCells(childCells);
}

// Belongs after the parameters are applied and the baselines are in place, because it compares the
// two. Run earlier, it would measure the new baselines against the old sound.
void ZavrinAudioProcessor::absorbBaselineParamRoundingNoise()
{
    const zavrin::ParamMap live = copyLiveContent().allParams();
    zavrin::absorbParamRoundingNoise(synthPresets.baseline.params, live);
    zavrin::absorbParamRoundingNoise(performances.baseline.synthPreset.data.params, live);
    zavrin::absorbParamRoundingNoise(performances.baseline.params, live);
}

bool ZavrinAudioProcessor::synthPresetDiffersFromBaseline() const
{
    // The same comparison the performance document's synth child is marked by, remembered with it.
    return currentDirtyState().synthPreset;
}

// Compares the caller's cells in place of the live ones, while parameters and mode still come from
// the engine. The answer depends on an argument, so it goes past the memo.
bool ZavrinAudioProcessor::synthPresetDiffersFromBaseline(const std::vector<zavrin::ModMatrixCellDoc>& cells) const
{
    const LiveContent live = copyLiveContent();
    return zavrin::synthPresetDiffers(live.paramsOfScope(zavrin::ParamScope::SynthPreset), live.simplified, cells,
                                      synthPresets.baseline);
}

zavrin::PerformanceDoc ZavrinAudioProcessor::captureCurrentPerformanceDoc() const
{
    return captureCurrentPerformanceDoc(copyLiveContent());
}

zavrin::PerformanceDoc ZavrinAudioProcessor::captureCurrentPerformanceDoc(const LiveContent& live) const
{
    // Everything below comes from this one copy, so the dirty marks of the three children and the
    // content stored beside them describe the same moment.
    const zavrin::EngineSnapshot snapshot = live.snapshot();
    const bool synthDirty = zavrin::synthPresetDiffers(live.paramsOfScope(zavrin::ParamScope::SynthPreset),
                                                       live.simplified, snapshot.modMatrix, synthPresets.baseline);
    // The document takes the identity of the performance baseline. Id, name, owner and time are
    // then equal on both sides when currentDirtyState compares them, and only content can make a
    // difference.
    return zavrin::buildPerformanceDoc(snapshot, identityOf(performances.baseline), synthPresets.baseline, synthDirty,
                                       chordBanks.baseline, zavrin::chordBankDiffers(live.chords, chordBanks.baseline),
                                       phraseBanks.baseline,
                                       zavrin::phraseBankDiffers(live.phrases, phraseBanks.baseline));
}

// Remembers the last answer of currentDirtyState together with every input it was made from, so
// that repeated questions about an unchanged engine skip building a whole performance document.
struct ZavrinAudioProcessor::DirtyStateMemo
{
    LiveContent live;
    zavrin::SynthPresetDoc synthBaseline;
    zavrin::ChordBankDoc chordBaseline;
    zavrin::PhraseBankDoc phraseBaseline;
    zavrin::PerformanceDoc performanceBaseline;
    zavrin::DirtyState state;

    // Equal by the same comparisons the answer is made of, so an equal input gives the same answer.
    bool holds(const LiveContent& now, const ZavrinAudioProcessor& processor) const
    {
        // The live copy and all four baselines must match. If captureCurrentPerformanceDoc comes
        // to read anything more, it has to be stored and compared here too, or a stale answer
        // would be returned. The cheap comparisons of live content come first and usually end the
        // check after an edit.
        return live.targets == now.targets && live.amounts == now.amounts && live.chords == now.chords
               && live.phrases == now.phrases && live.simplified == now.simplified
               && synthBaseline == processor.synthPresets.baseline && chordBaseline == processor.chordBanks.baseline
               && zavrin::samePhraseBank(phraseBaseline, processor.phraseBanks.baseline)
               && performanceBaseline == processor.performances.baseline;
    }
};

zavrin::DirtyState ZavrinAudioProcessor::currentDirtyState() const
{
    LiveContent live = copyLiveContent();
    if (dirtyStateMemo != nullptr && dirtyStateMemo->holds(live, *this))
        return dirtyStateMemo->state;

    // Must be built before the live copy is moved into the memo below.
    const zavrin::PerformanceDoc doc = captureCurrentPerformanceDoc(live);
    zavrin::DirtyState state;
    state.synthPreset = doc.synthPreset.dirty;
    state.chordBank = doc.chordBank.dirty;
    state.phraseBank = doc.phraseBank.dirty;
    // This covers more than the three child marks, since the whole document is compared, including
    // parameters outside the synth preset. The performance can be dirty while all its children are
    // clean.
    state.performance = !(doc == performances.baseline);

    if (dirtyStateMemo == nullptr)
        dirtyStateMemo = std::make_shared<DirtyStateMemo>();
    // All the inputs are replaced along with the answer; updating only some of them would pair the
    // answer with inputs it was not made from.
    dirtyStateMemo->live = std::move(live);
    dirtyStateMemo->synthBaseline = synthPresets.baseline;
    dirtyStateMemo->chordBaseline = chordBanks.baseline;
    dirtyStateMemo->phraseBaseline = phraseBanks.baseline;
    dirtyStateMemo->performanceBaseline = performances.baseline;
    dirtyStateMemo->state = state;
    return state;
}

bool ZavrinAudioProcessor::isPerformanceUntouchedBlank() const
{
    // A saved or loaded performance is never an untouched blank.
    if (!performances.baseline.id.empty())
        return false;
    return zavrin::isUntouchedBlankPerformance(captureCurrentPerformanceDoc());
}

// ---- Applying documents -------------------------------------------------------------------------------

void ZavrinAudioProcessor::applyModMatrixCells(const std::vector<zavrin::ModMatrixCellDoc>& cells)
{
    // The names are resolved on a matrix of our own, by the live matrix's rules; the engine's takes
    // the result in one write.
    zavrin::ModMatrix resolved;
    // Cells whose names resolve to no target are skipped. The rest go onto a fresh matrix, so the
    // document replaces the live matrix instead of merging with it, and an empty list clears it,
    // as createBlankSynthPreset relies on.
    for (const zavrin::ModMatrixCellDoc& cell : cells)
        if (const auto target = zavrin::modMatrixCellTarget(cell))
            resolved.setCell(target->first, target->second, cell.amount);
    const zavrin::EngineLockGuard guard(engineLock);
    engine.modMatrix.installAmounts(resolved.amounts);
}

// Takes the engine lock twice, so the caller must not hold it. Call it after new cells have been
// applied, as they arrive in the document's own form.
void ZavrinAudioProcessor::canonicalizeModMatrixForSimplifiedMode()
{
    // Only this thread writes the amounts, so the canonical form of a copy is still current when it
    // is written back.
    zavrin::ModMatrixAmounts amounts;
    {
        const zavrin::EngineLockGuard guard(engineLock);
        amounts = engine.modMatrix.amounts;
    }
    // Computed between the two holds, so the audio thread loses no block to this work.
    const zavrin::ModMatrixAmounts canonical = zavrin::canonicalSimplifiedModAmounts(amounts);
    const zavrin::EngineLockGuard guard(engineLock);
    for (int source = 0; source < zavrin::kModSourceCount; ++source)
        for (int dest = 0; dest < zavrin::kModDestCount; ++dest)
            engine.modMatrix.setCell(static_cast<zavrin::ModSource>(source), static_cast<zavrin::ModDest>(dest),
                                     canonical[static_cast<std::size_t>(source)][static_cast<std::size_t>(dest)]);
    // Still in the same hold as the writes, so no block can start gliding from the old amounts
    // towards the new ones.
    engine.modMatrix.snapSmoothing();
}

// Does not touch the baselines or the synth mode, which are the caller's part. The hook called
// near the end may rescan the store, so the document passed in must not be a reference into it.
void ZavrinAudioProcessor::applyPerformanceDoc(const zavrin::PerformanceDoc& doc)
{
    const ApplyInProgress applying(performanceApplyCounter);
    // The synth preset's parameters go first and the performance's own second, so a name found in
    // both ends with the performance's value.
    applyParamsMap(doc.synthPreset.data.params);
    applyParamsMap(doc.params);
    // The banks are repaired and realized here; the lock covers only their stores. The undo
    // histories belong to this thread alone.
    const auto chords = zavrin::makeStoredChordBank(doc.chordBank.data.chords);
    const auto phrases = zavrin::repairedPhraseBank(doc.phraseBank.data.phrases);
    engine.chordUndoHistory.clear();
    engine.phraseUndoHistory.clear();
    {
        const zavrin::EngineLockGuard guard(engineLock);
        // The input reset and both bank stores share one hold, so the audio thread cannot run with
        // input begun on the old banks against the new ones.
        resetPerformanceInput(false, true);
        engine.storeChordBank(chords);
        engine.storeRepairedPhraseBank(phrases);
    }
    applyModMatrixCells(doc.synthPreset.data.modMatrix);
    // Called with the lock released: the hook runs window code, which may take the engine lock
    // itself.
    if (onReleaseAllHeldPads)
        onReleaseAllHeldPads();
    // The loaded sounds' recordings now, rather than on the audio thread at the first notes.
    touchChosenRecordings();
}

// Sets each knob's current value to its own target, which ends a glide without changing where it
// was going. The caller holds the engine lock.
void ZavrinAudioProcessor::snapMacroKnobs()
{
    for (const zavrin::ParamID id : kMacroKnobs)
        engine.params.setImmediate(id, engine.params.targetValue(id));
}

// Takes the engine lock itself despite the name, so calling it with the lock held would wait
// forever on a spin lock.
void ZavrinAudioProcessor::setSynthModeLocked(bool simplified)
{
    const zavrin::EngineLockGuard guard(engineLock);
    // Sources and destinations count from 0, so -1 selects no cell; a cell chosen in one mode is
    // not carried into the other.
    modMatrixSelection = {-1, -1};
    if (simplified)
        snapMacroKnobs();
    // The mode is kept in two places, the engine and its matrix. Both change in one hold, or a
    // block could run with them disagreeing.
    engine.simplifiedMode = simplified;
    engine.modMatrix.simplified = simplified;
    // The macros choose other sounds than the parameters do.
    if (!soundChoiceChanged.exchange(true))
        raiseMidiDispatchPending();
}

// Callers pass true when the phrase bank's content was replaced and false after a save, which
// drops the session but leaves the phrases as they were.
void ZavrinAudioProcessor::resetPhraseSuggestions(bool advanceRevision)
{
    const std::lock_guard lock(suggestionMutex);
    phraseSuggestionSession = {};
    if (advanceRevision)
        phraseBankRevision.fetch_add(1);
}

bool ZavrinAudioProcessor::loadPerformance(zavrin::PresetOwner owner, const std::string& id, ModeLoad mode)
{
    // A copy: applying it may run window hooks that rescan the store.
    const std::optional<zavrin::PerformanceDoc> found = performances.store.find(owner, id);
    if (!found)
        return false;
    const zavrin::PerformanceDoc doc = *found;

    const bool simplified = doc.synthPreset.data.simplified;
    // The engine's mode is read without the lock because it is written on this same thread.
    const bool switchesMode = simplified != engine.simplifiedMode;
    if (switchesMode)
    {
        // Refused before anything was changed, so the caller may go on to try another performance.
        if (mode != ModeLoad::followDocument)
            return false;
        // The mode changes before the document is applied, so its parameters and cells arrive in
        // the synth they were made for.
        setSynthModeLocked(simplified);
    }

    applyPerformanceDoc(doc);
    if (switchesMode && simplified)
    {
        // The macro knobs had no say in the advanced synth: they take the loaded values at once
        // instead of gliding to them from wherever they were left.
        const zavrin::EngineLockGuard guard(engineLock);
        snapMacroKnobs();
    }
    if (engine.simplifiedMode)
        canonicalizeModMatrixForSimplifiedMode();

    // From here the order matters. The baseline is set first because the next steps rewrite the
    // synth preset inside it; normalizing comes before the refresh, which overrides it in
    // simplified mode; the rounding step comes last, when all the baselines are in place.
    performances.baseline = doc;
    // A child without a source id is looked up with an empty one.
    synthPresets.resolveBaselineFromSourceId(doc.synthPreset.sourceId.value_or(std::string{}));
    chordBanks.resolveBaselineFromSourceId(doc.chordBank.sourceId.value_or(std::string{}));
    phraseBanks.resolveBaselineFromSourceId(doc.phraseBank.sourceId.value_or(std::string{}));
    normalizeBaselineModMatrixCells();
    if (engine.simplifiedMode)
        refreshModMatrixBaselinesFromLive();
    absorbBaselineParamRoundingNoise();

    resetPhraseSuggestions(true);
    // Reads the performance baseline, so it must come after that has been replaced.
    saveLastUsedPerformanceMarker();
    return true;
}

// Unlike loadPerformance this never switches the mode: a preset made for the other synth is
// refused with nothing changed.
bool ZavrinAudioProcessor::loadSynthPreset(zavrin::PresetOwner owner, const std::string& id)
{
    const std::optional<zavrin::SynthPresetDoc> found = synthPresets.store.find(owner, id);
    if (!found || found->simplified != engine.simplifiedMode)
        return false;
    const zavrin::SynthPresetDoc doc = *found;

    {
        const zavrin::EngineLockGuard guard(engineLock);
        resetPerformanceInput(false, true);
    }
    applyParamsMap(doc.params);
    applyModMatrixCells(doc.modMatrix);
    if (engine.simplifiedMode)
    {
        // The canonical form has to be live before the refresh copies the cells back into the
        // baselines.
        canonicalizeModMatrixForSimplifiedMode();
        synthPresets.baseline = doc;
        refreshModMatrixBaselinesFromLive();
    }
    else
    {
        synthPresets.baseline = doc;
        // In the advanced synth the live cells are the document's own, so putting them into the
        // matrix's order is enough.
        synthPresets.baseline.modMatrix = zavrin::appliedModMatrixCells(doc.modMatrix);
    }
    absorbBaselineParamRoundingNoise();
    if (onReleaseAllHeldPads)
        onReleaseAllHeldPads();
    return true;
}

void ZavrinAudioProcessor::createBlankPerformance()
{
    zavrin::PerformanceDoc blank = zavrin::blankPerformanceDoc();
    // The phrase bank follows the current polyphony: 5 gives a bank for five-note chords, while 2
    // falls back to four.
    blank.phraseBank.data = zavrin::blankPhraseBankDoc(blankBankChordSize(polyphony.load()));
    applyPerformanceDoc(blank);

    zavrin::PerformanceDoc performance;
    // The baseline gets a name but none of the applied blank's content. Its empty id makes the
    // next save create a new document, keeps the last-performance marker unchanged and lets
    // isPerformanceUntouchedBlank go on to look at the content.
    performance.name = "New Performance";
    performances.baseline = performance;
    zavrin::SynthPresetDoc synth;
    synth.name = "New Synth Preset";
    synth.simplified = engine.simplifiedMode;
    synthPresets.baseline = synth;
    chordBanks.resetBaselineToNew("New Chord Bank");
    phraseBanks.resetBaselineToNew("New Phrase Bank");
    resetPhraseSuggestions(true);
}

// The argument chooses the blank and marks the baseline, but the engine's own mode is not switched
// here.
void ZavrinAudioProcessor::createBlankSynthPreset(bool simplified)
{
    const zavrin::SynthPresetDoc blank = zavrin::blankSynthPresetDoc(simplified);
    {
        const zavrin::EngineLockGuard guard(engineLock);
        resetPerformanceInput(false, true);
    }
    applyParamsMap(blank.params);
    applyModMatrixCells({});
    zavrin::SynthPresetDoc baseline;
    baseline.name = "New Synth Preset";
    baseline.simplified = simplified;
    synthPresets.baseline = baseline;
    if (onReleaseAllHeldPads)
        onReleaseAllHeldPads();
}

void ZavrinAudioProcessor::createBlankChordBank()
{
    // Built before the lock is taken, so that the hold covers only the input reset and the store.
    const auto blank = zavrin::makeStoredChordBank(zavrin::blankChordBankDoc().chords);
    {
        const zavrin::EngineLockGuard guard(engineLock);
        resetChordPerformanceInput(false);
        engine.storeChordBank(blank);
    }
    engine.chordUndoHistory.clear();
    chordBanks.resetBaselineToNew("New Chord Bank");
    if (onReleaseHeldChordPads)
        onReleaseHeldChordPads();
}

void ZavrinAudioProcessor::createBlankPhraseBank()
{
    const auto blank =
        zavrin::repairedPhraseBank(zavrin::blankPhraseBankDoc(blankBankChordSize(polyphony.load())).phrases);
    {
        const zavrin::EngineLockGuard guard(engineLock);
        resetPhrasePerformanceInput(false);
        engine.storeRepairedPhraseBank(blank);
    }
    // Undo steps recorded on the replaced bank would otherwise bring its phrases back into the
    // blank one.
    engine.phraseUndoHistory.clear();
    phraseBanks.resetBaselineToNew("New Phrase Bank");
    resetPhraseSuggestions(true);
    if (onReleaseHeldPhrasePads)
        onReleaseHeldPhrasePads();
}

// ---- The last-performance marker and the start-up performance --------------------------------------

std::filesystem::path ZavrinAudioProcessor::lastPerformanceMarkerFile() const
{
    const juce::File userData = zavrin::ui::storageRoots().userDataDir();
    // Without a user data folder the path is empty, and the marker functions are handed that empty
    // path.
    if (userData == juce::File{})
        return {};
    return std::filesystem::path(userData.getFullPathName().toStdString()) / zavrin::kLastPerformanceMarkerFileName;
}

std::optional<zavrin::LastUsedPerformanceMarker> ZavrinAudioProcessor::loadLastUsedPerformanceMarker() const
{
    return zavrin::readLastUsedPerformanceMarker(lastPerformanceMarkerFile());
}

void ZavrinAudioProcessor::saveLastUsedPerformanceMarker() const
{
    const zavrin::PerformanceDoc& baseline = performances.baseline;
    // A performance never saved has no id to find it by, so the marker keeps naming the last one
    // that was saved or loaded.
    if (baseline.id.empty())
        return;
    // A marker that cannot be written only costs the next start its choice.
    [[maybe_unused]] const bool written =
        zavrin::writeLastUsedPerformanceMarker(lastPerformanceMarkerFile(), {baseline.owner, baseline.id});
}

void ZavrinAudioProcessor::loadStartupPerformance()
{
    // The chooser tries candidates through the callback, and loadPerformance returning false moves
    // nothing. A candidate that loads also becomes the last-used marker, because loadPerformance
    // writes it.
    const zavrin::StartupPerformance chosen = zavrin::loadStartupPerformance(
        loadLastUsedPerformanceMarker(), performances.store.globalDocs, engine.simplifiedMode,
        [this](zavrin::PresetOwner owner, const std::string& id, bool followMode) {
            return loadPerformance(owner, id, followMode ? ModeLoad::followDocument : ModeLoad::keepSynthMode);
        });
    if (chosen == zavrin::StartupPerformance::blank)
        createBlankPerformance();
}

// ---- Saving -------------------------------------------------------------------------------------------

namespace
{

template <typename Doc>
std::optional<zavrin::ui::KeptPresetIdentity> keptIdentity(const Doc& baseline, zavrin::PresetSaveMode mode)
{
    // Replacing needs something to replace: with no id on the baseline the request turns into
    // saving a new document.
    if (mode != zavrin::PresetSaveMode::replaceCurrent || baseline.id.empty())
        return std::nullopt;
    return zavrin::ui::KeptPresetIdentity{baseline.owner, baseline.id};
}

// Owner, name and id of a document about to be saved.
template <typename Doc>
void nameForSave(Doc& doc, const juce::String& name, bool shared,
                 const std::optional<zavrin::ui::KeptPresetIdentity>& kept)
{
    // The owner follows the new choice, while the kept identity still has the old one. A user
    // preset saved as shared thus has the global owner here and the user owner in the kept
    // identity, so the store can tell where it came from.
    doc.owner = shared ? zavrin::PresetOwner::global : zavrin::PresetOwner::user;
    doc.id = kept ? kept->id : std::string{};
    doc.name = zavrin::trimmedPresetName(name.toStdString());
}

// Writes the document and makes it the family's baseline; a new document is reported as created.
// `problem` says what the player can act on when the save failed for a reason of their own
// system, and is empty otherwise.
template <typename Doc>
bool saveIntoFamily(zavrin::ui::PresetFamily<Doc>& family, Doc doc,
                    const std::optional<zavrin::ui::KeptPresetIdentity>& kept, std::string& problem)
{
    const zavrin::ui::PresetSaveOutcome outcome = zavrin::ui::savePresetDocument(family.store, doc, kept);
    problem = outcome == zavrin::ui::PresetSaveOutcome::folderNotWritable
                  ? "The folder " + family.store.userFolder.string() + " cannot be written."
                  : std::string();
    if (outcome != zavrin::ui::PresetSaveOutcome::saved)
        return false;
    // Reached only after a successful save; on failure the old baseline stays, and the unsaved
    // changes remain visible as such.
    family.baseline = std::move(doc);
    if (!kept)
        zavrin::ui::recordInteraction(static_cast<std::int32_t>(zavrin::ControlId::PresetCreated),
                                      static_cast<std::int32_t>(zavrin::InteractionKind::Commit),
                                      static_cast<std::int32_t>(zavrin::ui::InputOrigin::Mouse), family.presetType);
    return true;
}

} // namespace

bool ZavrinAudioProcessor::saveSynthPreset(const juce::String& name, bool shared, zavrin::PresetSaveMode mode)
{
    const zavrin::SynthPresetDoc& baseline = synthPresets.baseline;
    // One copy supplies the mode, the parameters and the cells, so a MIDI change during the save
    // cannot mix two moments in the document.
    const LiveContent live = copyLiveContent();
    lastPresetSaveProblem.clear();
    // A preset is not overwritten by a sound of the other synth mode. Saving as a new document is
    // still allowed, and the problem text stays empty for this refusal.
    if (mode == zavrin::PresetSaveMode::replaceCurrent && !baseline.id.empty()
        && live.simplified != baseline.simplified)
        return false;
    // The identity is copied out here because the baseline is a reference to the very object a
    // successful save overwrites.
    const auto kept = keptIdentity(baseline, mode);

    zavrin::SynthPresetDoc doc;
    doc.productId = "zavrin";
    doc.writerVersion = "0.8.0";
    doc.simplified = live.simplified;
    doc.params = live.paramsOfScope(zavrin::ParamScope::SynthPreset);
    doc.modMatrix = zavrin::modMatrixCellsFromAmounts(live.amounts);
    nameForSave(doc, name, shared, kept);
    return saveIntoFamily(synthPresets, std::move(doc), kept, lastPresetSaveProblem);
}

bool ZavrinAudioProcessor::saveChordBank(const juce::String& name, bool shared, zavrin::PresetSaveMode mode)
{
    const auto kept = keptIdentity(chordBanks.baseline, mode);
    zavrin::ChordBankDoc doc;
    doc.chords = copyLiveContent().chords;
    nameForSave(doc, name, shared, kept);
    if (!saveIntoFamily(chordBanks, std::move(doc), kept, lastPresetSaveProblem))
        return false;
    // The undo history is the message thread's alone: no lock around freeing it.
    engine.chordUndoHistory.clear();
    return true;
}

bool ZavrinAudioProcessor::savePhraseBank(const juce::String& name, bool shared, zavrin::PresetSaveMode mode)
{
    const auto kept = keptIdentity(phraseBanks.baseline, mode);
    zavrin::PhraseBankDoc doc;
    doc.phrases = copyLiveContent().phrases;
    nameForSave(doc, name, shared, kept);
    if (!saveIntoFamily(phraseBanks, std::move(doc), kept, lastPresetSaveProblem))
        return false;
    engine.phraseUndoHistory.clear();
    resetPhraseSuggestions(false);
    return true;
}

bool ZavrinAudioProcessor::savePerformance(const juce::String& name, bool shared, zavrin::PresetSaveMode mode)
{
    const zavrin::PerformanceDoc& baseline = performances.baseline;
    // Built from the child baselines as well as the engine. Saving replaces only the performance
    // baseline, so a synth preset or bank with unsaved changes stays marked as changed after its
    // performance is saved.
    zavrin::PerformanceDoc doc = captureCurrentPerformanceDoc();
    lastPresetSaveProblem.clear();
    if (mode == zavrin::PresetSaveMode::replaceCurrent && !baseline.id.empty()
        && doc.synthPreset.data.simplified != baseline.synthPreset.data.simplified)
        return false;
    const auto kept = keptIdentity(baseline, mode);
    nameForSave(doc, name, shared, kept);
    if (!saveIntoFamily(performances, std::move(doc), kept, lastPresetSaveProblem))
        return false;
    saveLastUsedPerformanceMarker();
    resetPhraseSuggestions(false);
    return true;
}

// ---- Synth-mode switch --------------------------------------------------------------------------------

void ZavrinAudioProcessor::applySimplifiedMacrosToAdvancedParams()
{
    zavrin::SimplifiedMacroTargets targets;
    {
        // The resolution reads parameter targets, tempo and the live phrase, which the audio thread
        // may be changing.
        const zavrin::EngineLockGuard guard(engineLock);
        targets = engine.resolveCurrentSimplifiedMacros();
    }
    // Applied after the lock is released and in the order given, so a later map wins where two
    // name the same parameter.
    for (const zavrin::ParamMap& params : zavrin::advancedParamsFromSimplifiedTargets(targets))
        applyParamsMap(params);
}

// Converts the sound but replaces no baseline. A saved preset or performance of the mode just left
// therefore cannot be overwritten from the new mode, since the save functions compare the two
// modes.
void ZavrinAudioProcessor::switchSynthModeConvertingLiveContent(bool simplified)
{
    if (engine.simplifiedMode == simplified)
        return;

    if (simplified)
    {
        // The defaults go in before the mode changes, because setSynthModeLocked snaps the macro
        // knobs to their targets. In the other order they would be heard gliding to the defaults.
        applyParamsMap(zavrin::simplifiedMacroDefaults());
        setSynthModeLocked(true);
        canonicalizeModMatrixForSimplifiedMode();
    }
    else
    {
        // The macros are turned into advanced parameters while the simplified synth is still
        // playing, so the advanced one takes over with its values already set.
        applySimplifiedMacrosToAdvancedParams();
        {
            const zavrin::EngineLockGuard guard(engineLock);
            // Clears every source's cells for the destinations from macroFilter to macroSpace,
            // both included. The range depends on the order of the enumerators, so a destination
            // added between those two would be cleared as well.
            for (int source = 0; source < zavrin::kModSourceCount; ++source)
                for (auto dest = static_cast<int>(zavrin::ModDest::macroFilter);
                     dest <= static_cast<int>(zavrin::ModDest::macroSpace); ++dest)
                    engine.modMatrix.setCell(static_cast<zavrin::ModSource>(source), static_cast<zavrin::ModDest>(dest),
                                             0.0f);
            engine.modMatrix.snapSmoothing();
        }
        setSynthModeLocked(false);
    }

    // The next start must not pick a performance of the mode just left.
    if (const auto marker = loadLastUsedPerformanceMarker())
    {
        // The marker is also removed when its performance can no longer be found. One that already
        // belongs to the new mode is left alone.
        const auto performance = performances.store.find(marker->owner, marker->id);
        if (!performance || performance->synthPreset.data.simplified != simplified)
        {
            [[maybe_unused]] const bool removed = zavrin::removeLastUsedPerformanceMarker(lastPerformanceMarkerFile());
        }
    }
}
