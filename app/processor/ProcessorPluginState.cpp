// The plug-in state the host keeps for the instrument: written from the engine, the loaded documents'
// ids and the panel selections; read back, upgraded and applied whole, or refused with nothing changed.

#include "app/processor/ZavrinAudioProcessor.h"

#include "documents/PluginState.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using zavrin::EngineLockGuard;

namespace
{

// A load started: one more in the upper half, one more running in the lower half.
constexpr std::uint64_t kApplyStarted = (std::uint64_t{1} << 32) + 1;

std::vector<zavrin::ParamID> globalScopeParams()
{
    std::vector<zavrin::ParamID> ids;
    const zavrin::ParamSchema* rows = zavrin::paramRegistry();
    for (int i = 0; i < zavrin::paramRegistrySize(); ++i)
        if (rows[i].scope == zavrin::ParamScope::GlobalSettings)
            ids.push_back(rows[i].id);
    return ids;
}

} // namespace

void ZavrinAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    zavrin::EngineStateCopy state;
    {
        // Hosts ask for the state on threads of their own, so the engine is read under its lock like
        // any other reader outside the audio callback: a plain copy, turned into a snapshot after.
        const EngineLockGuard guard(engineLock);
        state = engine.copyState();
    }
    zavrin::EngineSnapshot snapshot = zavrin::snapshotOfState(state);
    snapshot.writerVersion = zavrin::kPluginStateWriterVersion;
    snapshot.activePerformanceId = performances.baseline.id;
    snapshot.synthPresetSourceId = synthPresets.baseline.id;
    snapshot.chordBankSourceId = chordBanks.baseline.id;
    snapshot.phraseBankSourceId = phraseBanks.baseline.id;
    snapshot.modMatrixSelectedSource = modMatrixSelection.source;
    snapshot.modMatrixSelectedDest = modMatrixSelection.destination;
    snapshot.lfoPanelSelectedLfo = lfoPanelSelection;
    snapshot.pianoMode = pianoMode.load();

    const std::string text = zavrin::toJsonString(snapshot);
    destData.setSize(text.size());
    if (!text.empty())
        std::memcpy(destData.getData(), text.data(), text.size());
}

void ZavrinAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    zavrin::EngineSnapshot snapshot = zavrin::defaultPluginStateSnapshot();
    const std::string text(static_cast<const char*>(data), static_cast<std::size_t>(sizeInBytes));
    if (!zavrin::fromJsonString(text, snapshot))
        return; // refused: nothing has changed

    performanceApplyCounter.fetch_add(kApplyStarted);

    const std::vector<zavrin::ParamID> globalIds = globalScopeParams();
    if (importLegacyMidiSettingsPending &&
        snapshot.schemaVersion <= static_cast<std::uint32_t>(zavrin::kPluginStateLastLegacyMidiVersion))
    {
        // The first old state on a machine that had no settings file yet brings its MIDI settings.
        zavrin::GlobalSettingsDoc doc = globalSettingsFile.current;
        doc.tempoSyncEnabled = runsStandalone.load() ? false : snapshot.tempoSyncEnabled;
        doc.hostTransportEnabled = true;
        doc.midiInputChannel = snapshot.midiInputChannel;
        doc.midiCcMap = snapshot.midiCcMap;
        doc.midiNoteMap = snapshot.midiNoteMap;
        for (const zavrin::ParamID id : globalIds)
        {
            const std::string& name = zavrin::serializedParamName(id);
            if (const auto it = snapshot.params.find(name); it != snapshot.params.end())
                doc.params[name] = it->second;
        }
        const zavrin::ui::GlobalSettingsSaveResult saved = globalSettingsFile.save(doc);
        if (!saved)
            juce::Logger::writeToLog("Zavrin: " + juce::String(std::string(saved.message())));
        applyGlobalSettings(doc);
    }
    importLegacyMidiSettingsPending = false;

    // Names are resolved and pads repaired here; the lock covers the stores. The undo histories are
    // swapped out under it and freed after.
    zavrin::RestoredEngineContent content = zavrin::resolveSnapshotContent(snapshot);
    decltype(engine.chordUndoHistory) droppedChordUndo;
    decltype(engine.phraseUndoHistory) droppedPhraseUndo;
    {
        const EngineLockGuard guard(engineLock);
        // A state never changes a global-scope parameter.
        for (const zavrin::ParamID id : globalIds)
            content.targets[static_cast<std::size_t>(id)] = engine.params.targetValue(id);
        droppedChordUndo.swap(engine.chordUndoHistory);
        droppedPhraseUndo.swap(engine.phraseUndoHistory);
        engine.applyRestoredContent(content);
        if (snapshot.simplified)
            settleMacroSmoothingLocked();
        engine.simplifiedMode = snapshot.simplified;
        engine.modMatrix.simplified = snapshot.simplified;
        engine.stopAllPianoDirectVoices();
        engine.pianoInput.reset();
        engine.sequencer.resetChordInput(engine.synth);
        engine.voicer.reset();
        resetPerformanceInput(false, true);
        pianoMode.store(snapshot.pianoMode);
    }
    // The restored sounds' recordings, on the message thread before notes reach them.
    if (!soundChoiceChanged.exchange(true))
        raiseMidiDispatchPending();

    // The tree follows the engine. Its listener writes each value back through the host's 0..1 range,
    // which rounds; the engine then takes the exact restored values again, so that a state written
    // right after a restore is the state that was restored, byte for byte.
    const std::vector<zavrin::ParamLayoutDescriptor>& layout = zavrin::paramLayoutDescriptors();
    std::vector<float> restored;
    restored.reserve(layout.size());
    for (const zavrin::ParamLayoutDescriptor& descriptor : layout)
        restored.push_back(engine.params.targetValue(descriptor.schema->id));
    for (std::size_t i = 0; i < layout.size(); ++i)
        if (auto* parameter = valueTreeState.getParameter(layout[i].schema->apvtsId))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(restored[i]));
    {
        const EngineLockGuard guard(engineLock);
        for (std::size_t i = 0; i < layout.size(); ++i)
            engine.params.setImmediate(layout[i].schema->id, restored[i]);
    }

    if (engine.simplifiedMode)
        canonicalizeModMatrixForSimplifiedMode();

    // Each family's baseline is the stored document its source id names (the user's first), else
    // the kind's default document.
    synthPresets.resolveBaselineFromSourceId(snapshot.synthPresetSourceId);
    chordBanks.resolveBaselineFromSourceId(snapshot.chordBankSourceId);
    phraseBanks.resolveBaselineFromSourceId(snapshot.phraseBankSourceId);
    performances.resolveBaselineFromSourceId(snapshot.activePerformanceId);
    // The stored documents list their cells in their own order, the live matrix in its order: as
    // after a load, the baselines take the matrix's order, or a restored performance would show
    // unsaved changes that are only a different order of the same cells.
    normalizeBaselineModMatrixCells();
    if (engine.simplifiedMode)
        refreshModMatrixBaselinesFromLive();
    absorbBaselineParamRoundingNoise();

    modMatrixSelection = {snapshot.modMatrixSelectedSource, snapshot.modMatrixSelectedDest};
    lfoPanelSelection = snapshot.lfoPanelSelectedLfo;
    {
        const std::lock_guard lock(suggestionMutex);
        phraseSuggestionSession = {};
        phraseBankRevision.fetch_add(1);
    }
    performanceApplyCounter.fetch_sub(1);
}
