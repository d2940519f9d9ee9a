// The bridge between the global settings document and the live state: applying a document to the
// engine, the controller mapping and the window settings, and capturing them back.

#include "app/processor/ZavrinAudioProcessor.h"

#include "documents/PluginState.h"
#include "midi/ControllerBindingDocs.h"

#include <algorithm>
#include <array>

using zavrin::EngineLockGuard;

namespace
{

// The macros whose smoothing is settled when the simplified synth takes over, so that they start
// where they are instead of gliding from wherever the advanced synth left them.
constexpr std::array<zavrin::ParamID, 8> kMacroParams = {
    zavrin::ParamID::macroVoice,       zavrin::ParamID::macroPercussion, zavrin::ParamID::macroFilter,
    zavrin::ParamID::macroFilterShape, zavrin::ParamID::macroAmpShape,   zavrin::ParamID::macroGrit,
    zavrin::ParamID::macroCrush,       zavrin::ParamID::macroSpace,
};

const std::string& masterVolumeName()
{
    return zavrin::serializedParamName(zavrin::ParamID::masterVolume);
}

} // namespace

void ZavrinAudioProcessor::settleMacroSmoothingLocked()
{
    for (const zavrin::ParamID id : kMacroParams)
        engine.params.setImmediate(id, engine.params.targetValue(id));
}

// The learn maps are written only on this thread, so they are read here without the lock; they are
// built outside it, and only the swaps are locked.
void ZavrinAudioProcessor::rebuildLearnMaps()
{
    zavrin::MidiCcMap ccMap;
    zavrin::MidiCcMap noteMap;
    zavrin::rebuildLearnMaps(controllerMapping, engine.simplifiedMode, ccMap, noteMap);
    const EngineLockGuard guard(engineLock);
    engine.midiCcMap.entries.swap(ccMap.entries);
    engine.midiNoteMap.entries.swap(noteMap.entries);
}

void ZavrinAudioProcessor::bindLearnMapEntry(bool noteMap, int number, const zavrin::MidiTarget& target)
{
    zavrin::MidiCcMap& live = noteMap ? engine.midiNoteMap : engine.midiCcMap;
    zavrin::MidiCcMap next = live;
    next.bind(number, target);
    const EngineLockGuard guard(engineLock);
    live.entries.swap(next.entries);
}

void ZavrinAudioProcessor::applyGlobalSettings(const zavrin::GlobalSettingsDoc& doc)
{
    // 1. Global-scope parameters through the tree, so the host hears of them.
    applyParamsMap(doc.params);

    const bool standalone = runsStandalone.load(std::memory_order_relaxed);
    {
        // 2. The host switches. The audio thread reads them inside its locked block, so they are
        // written under the lock like every other engine field. The standalone application has no
        // host tempo to follow, and a plug-in leaves the click to its host.
        const EngineLockGuard guard(engineLock);
        engine.hostSyncEnabled = standalone ? false : doc.tempoSyncEnabled;
        engine.metronomeEnabled = standalone ? doc.metronomeEnabled : false;
        engine.hostTransportEnabled = doc.hostTransportEnabled;
    }
    {
        // 3. The synth mode.
        const EngineLockGuard guard(engineLock);
        if (doc.simplifiedSynthMode != engine.simplifiedMode)
            modMatrixSelection = {-1, -1};
        if (doc.simplifiedSynthMode)
            settleMacroSmoothingLocked();
        engine.simplifiedMode = doc.simplifiedSynthMode;
        engine.modMatrix.simplified = doc.simplifiedSynthMode;
    }
    // The macros choose other sounds than the parameters do.
    if (!soundChoiceChanged.exchange(true))
        raiseMidiDispatchPending();

    // 4. The input channel, only when it changes.
    changeMidiInputChannel(doc.midiInputChannel);

    // 5. Holds (each takes the lock itself).
    setChordHold(doc.chordHoldLatch);
    setPhraseHold(doc.phraseHoldLatch);

    // 6. The chord size; the windows hear of it even when it stays.
    changePolyphony(doc.polyphony, true);

    // 7. The window settings.
    globalSettings.showUnsavedChangesPrompts = doc.showUnsavedChangesPrompts;
    globalSettings.showModAmountsInMatrix = doc.showModAmountsInMatrix;
    globalSettings.showModMatrixClearAllPrompts = doc.showModMatrixClearAllPrompts;
    globalSettings.showControllerMappingApplyPrompts = doc.showControllerMappingApplyPrompts;
    globalSettings.gridLayout = doc.gridLayout;
    globalSettings.uiScale = doc.uiScale;
    globalSettings.hasCompletedOrientation = doc.hasCompletedOrientation;
    globalSettings.usesMidiController = doc.usesMidiController;
    globalSettings.controllerQuestionAnswered = doc.controllerQuestionAnswered;
    globalSettings.hasSeenChordBankOrientation = doc.hasSeenChordBankOrientation;
    globalSettings.hasSeenPhraseBankOrientation = doc.hasSeenPhraseBankOrientation;
    globalSettings.disabledMidiInputs = doc.disabledMidiInputs;

    {
        // 8. The bindings. The learn maps follow the same rule as after a profile commit (driving
        // bindings of the mapping only), so they agree with what a restart rebuilds. The mapping is
        // this thread's; only the maps' swap takes the lock.
        controllerMapping.bindings = zavrin::acceptedBindings(doc.midiCcMap, doc.midiNoteMap);
        controllerMapping.midiInputChannel = doc.midiInputChannel;
        controllerMapping.profileId = doc.lastAppliedControllerId;
        controllerMapping.profileRevision = doc.lastAppliedControllerRevision;
        rebuildLearnMaps();
        ++controllerMapping.changeCounter;
    }
    rebuildSurfaceNoteMask();
}

bool ZavrinAudioProcessor::changeMidiInputChannel(int channel)
{
    const int clamped = std::clamp(channel, 0, 16);
    if (clamped == engine.midiInputChannel)
        return false;
    previousControllerMapping.reset();
    controllerMapping.midiInputChannel = channel;
    ++controllerMapping.changeCounter;
    midiInputResetGeneration.fetch_add(1);
    {
        const EngineLockGuard guard(engineLock);
        engine.midiInputChannel = clamped;
        resetPerformanceInput(false, true);
    }
    resetMidiActionInputs();
    return true;
}

bool ZavrinAudioProcessor::changePolyphony(int count, bool announceUnchanged)
{
    const auto wanted = static_cast<zavrin::PolyphonyCount>(std::clamp(count, 4, 6));
    const EngineLockGuard guard(engineLock);
    const bool changes = wanted != engine.polyphony;
    if (!changes && !announceUnchanged)
        return false;
    if (changes)
        engine.setPolyphony(wanted); // re-voices what plays and resizes the keyboard chord and capture
    polyphony.store(wanted);
    polyphonyRevision.fetch_add(1);
    return changes;
}

zavrin::GlobalSettingsDoc ZavrinAudioProcessor::captureGlobalSettings() const
{
    // Only the message thread changes the engine outside render, so reading here needs no lock.
    const zavrin::EngineSnapshot snapshot = engine.saveSnapshot();
    zavrin::GlobalSettingsDoc doc;
    doc.params.clear();
    doc.writerVersion.clear();

    for (const auto& [name, value] : snapshot.params)
    {
        const auto id = zavrin::paramIdForSerializedName(name);
        const zavrin::ParamSchema* schema = id ? zavrin::paramSchemaFor(*id) : nullptr;
        if (schema != nullptr && schema->scope == zavrin::ParamScope::GlobalSettings)
            doc.params[name] = value;
    }
    // The live output level never reaches the settings: the file's own value, or none.
    const zavrin::GlobalSettingsDoc& file = globalSettingsFile.current;
    if (const auto it = file.params.find(masterVolumeName()); it != file.params.end())
        doc.params[masterVolumeName()] = it->second;
    else
        doc.params.erase(masterVolumeName());

    // Each kind of instance owns one of the two switches and keeps the other as the file has it.
    const bool standalone = runsStandalone.load(std::memory_order_relaxed);
    doc.tempoSyncEnabled = standalone ? file.tempoSyncEnabled : snapshot.tempoSyncEnabled;
    doc.metronomeEnabled = standalone ? engine.metronomeEnabled.load() : file.metronomeEnabled;
    doc.hostTransportEnabled = snapshot.hostTransportEnabled;
    doc.midiInputChannel = snapshot.midiInputChannel;

    doc.midiCcMap.clear();
    doc.midiNoteMap.clear();
    for (const zavrin::ControllerBinding& binding : controllerMapping.bindings)
    {
        if (binding.source.kind == zavrin::MidiSourceKind::note)
            doc.midiNoteMap.push_back(zavrin::noteBindingDoc(binding));
        else
            doc.midiCcMap.push_back(zavrin::ccBindingDoc(binding));
    }
    doc.lastAppliedControllerId = controllerMapping.profileId;
    doc.lastAppliedControllerRevision = controllerMapping.profileRevision;
    doc.chordHoldLatch = snapshot.chordHoldLatch;
    doc.phraseHoldLatch = snapshot.phraseHoldLatch;

    doc.showUnsavedChangesPrompts = globalSettings.showUnsavedChangesPrompts;
    doc.showModAmountsInMatrix = globalSettings.showModAmountsInMatrix;
    doc.showModMatrixClearAllPrompts = globalSettings.showModMatrixClearAllPrompts;
    doc.showControllerMappingApplyPrompts = globalSettings.showControllerMappingApplyPrompts;
    doc.gridLayout = globalSettings.gridLayout;
    doc.uiScale = globalSettings.uiScale;
    doc.hasCompletedOrientation = globalSettings.hasCompletedOrientation;
    doc.usesMidiController = globalSettings.usesMidiController;
    doc.controllerQuestionAnswered = globalSettings.controllerQuestionAnswered;
    doc.hasSeenChordBankOrientation = globalSettings.hasSeenChordBankOrientation;
    doc.hasSeenPhraseBankOrientation = globalSettings.hasSeenPhraseBankOrientation;
    doc.disabledMidiInputs = globalSettings.disabledMidiInputs;

    doc.polyphony = engine.polyphony;
    doc.simplifiedSynthMode = engine.simplifiedMode;
    doc.writerVersion = zavrin::kPluginStateWriterVersion;
    return doc;
}

void ZavrinAudioProcessor::saveGlobalSettings()
{
    const zavrin::ui::GlobalSettingsSaveResult result =
        globalSettingsFile.saveCarryingPolyphonyAndOutput(captureGlobalSettings());
    if (!result)
        juce::Logger::writeToLog("Zavrin: " + juce::String(std::string(result.message())));
}
