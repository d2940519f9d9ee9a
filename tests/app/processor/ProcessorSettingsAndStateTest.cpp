#include "ProcessorFixture.h"

#include "documents/GlobalSettingsDoc.h"
#include "documents/PluginState.h"
#include "midi/ControllerBindingDocs.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <string>

namespace
{

using zavrin::MidiTarget;

float target(const ZavrinAudioProcessor& processor, zavrin::ParamID id)
{
    return processor.engine.params.targetValue(id);
}

void setParam(ZavrinAudioProcessor& processor, const char* name, float value)
{
    processor.applyParamsMap({{name, value}});
}

std::string stateOf(ZavrinAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block.toString().toStdString();
}

void restore(ZavrinAudioProcessor& processor, const std::string& text)
{
    processor.setStateInformation(text.data(), static_cast<int>(text.size()));
}

zavrin::GlobalSettingsDoc readSettingsFile(const juce::File& file)
{
    zavrin::GlobalSettingsDoc doc;
    EXPECT_TRUE(zavrin::fromJsonString(file.loadFileAsString().toStdString(), doc)) << file.getFullPathName();
    return doc;
}

zavrin::MidiCcBindingDoc ccDoc(int number, const char* target, const char* behavior = "absolute")
{
    zavrin::MidiCcBindingDoc doc;
    doc.cc = number;
    doc.target = target;
    doc.behavior = behavior;
    doc.routingClass = "surfaceControl";
    return doc;
}

class ProcessorSettingsTest : public ProcessorTest
{
protected:
    juce::File settingsFile() const { return userData().getChildFile("global-settings.json"); }

    void learnCc(ZavrinAudioProcessor& processor, int channel, int number, const MidiTarget& target)
    {
        processor.midiLearnArmed = true;
        processor.learnTarget = target;
        zavrin::QueuedMidiEvent event;
        event.kind = zavrin::QueuedMidiEventKind::controlChange;
        event.channel = channel;
        event.number = number;
        event.value = 100;
        event.generation = processor.midiInputResetGeneration.load();
        processor.dispatchMidiEvent(event);
        processor.midiLearnArmed = false;
    }
};

// ---- Global settings --------------------------------------------------------------------------------

TEST_F(ProcessorSettingsTest, TheStandaloneAppAndAPlugInOwnDifferentSwitches)
{
    zavrin::GlobalSettingsDoc doc = zavrin::blankGlobalSettingsDoc();
    doc.tempoSyncEnabled = true;
    doc.metronomeEnabled = true;
    doc.hostTransportEnabled = false;

    for (const bool standalone : {true, false})
    {
        SCOPED_TRACE(standalone ? "standalone" : "plug-in");
        ZavrinAudioProcessor processor;
        processor.runsStandalone = standalone;
        processor.applyGlobalSettings(doc);
        EXPECT_EQ(processor.engine.hostSyncEnabled, !standalone);
        EXPECT_EQ(processor.engine.metronomeEnabled, standalone);
        EXPECT_FALSE(processor.engine.hostTransportEnabled);

        // Capturing keeps the file's value of the switch this kind of instance does not own.
        processor.globalSettingsFile.current.tempoSyncEnabled = true;
        processor.globalSettingsFile.current.metronomeEnabled = true;
        processor.engine.hostSyncEnabled = false;
        processor.engine.metronomeEnabled = false;
        const zavrin::GlobalSettingsDoc captured = processor.captureGlobalSettings();
        EXPECT_EQ(captured.tempoSyncEnabled, standalone);
        EXPECT_EQ(captured.metronomeEnabled, !standalone);
        EXPECT_FALSE(captured.hostTransportEnabled);
    }
}

TEST_F(ProcessorSettingsTest, CaptureNeverCarriesTheLiveMasterVolume)
{
    ZavrinAudioProcessor processor;
    setParam(processor, "masterVolume", 0.3f);
    setParam(processor, "voiceLeading", 1.0f);
    processor.globalSettingsFile.current.params.erase("masterVolume");
    zavrin::GlobalSettingsDoc captured = processor.captureGlobalSettings();
    EXPECT_EQ(captured.params.count("masterVolume"), 0u);
    EXPECT_EQ(captured.params.at("voiceLeading"), 1.0f);
    EXPECT_EQ(captured.params.count("filterCutoff"), 0u); // not a global setting
    EXPECT_EQ(captured.schemaVersion, 19);
    EXPECT_EQ(captured.writerVersion, "0.8.0");

    processor.globalSettingsFile.current.params["masterVolume"] = 0.65f;
    captured = processor.captureGlobalSettings();
    EXPECT_EQ(captured.params.at("masterVolume"), 0.65f);
    EXPECT_FLOAT_EQ(target(processor, zavrin::ParamID::masterVolume), 0.3f);
}

TEST_F(ProcessorSettingsTest, AppliedBindingsComeBackRepairedAndTheLearnMapsFollowTheMapping)
{
    ZavrinAudioProcessor processor;
    zavrin::GlobalSettingsDoc doc = zavrin::blankGlobalSettingsDoc();
    doc.midiCcMap = {ccDoc(20, "filterCutoff", "toggle"), ccDoc(20, "", "absolute")};
    doc.midiCcMap[1].disposition = "consume";
    doc.midiCcMap[1].channel = 2;
    zavrin::MidiNoteBindingDoc pad;
    pad.note = 60;
    pad.target = "chordPad:3";
    pad.routingClass = "surfaceControl";
    zavrin::MidiNoteBindingDoc toggledParameter;
    toggledParameter.note = 61;
    toggledParameter.target = "filterResonance";
    toggledParameter.behavior = "toggle";
    zavrin::MidiNoteBindingDoc wideChannel = pad;
    wideChannel.note = 62;
    wideChannel.channel = 40;
    doc.midiNoteMap = {pad, toggledParameter, wideChannel};
    doc.lastAppliedControllerId = "keys";
    doc.lastAppliedControllerRevision = 3;

    processor.applyGlobalSettings(doc);
    ASSERT_EQ(processor.controllerMapping.bindings.size(), 3u);
    EXPECT_EQ(processor.controllerMapping.profileId, "keys");
    EXPECT_EQ(processor.controllerMapping.profileRevision, 3);

    // The learn maps hold the driving bindings only, as after a restart or a profile commit.
    const auto& ccMap = processor.engine.midiCcMap;
    const auto& noteMap = processor.engine.midiNoteMap;
    EXPECT_EQ(ccMap.target(20), MidiTarget::parameter("filterCutoff")); // the consume binding leaves it
    EXPECT_EQ(noteMap.target(60), MidiTarget::chordPad(3));
    EXPECT_EQ(noteMap.target(61), MidiTarget{});
    EXPECT_EQ(noteMap.target(62), MidiTarget{});

    const zavrin::GlobalSettingsDoc captured = processor.captureGlobalSettings();
    ASSERT_EQ(captured.midiCcMap.size(), 2u);
    EXPECT_EQ(captured.midiCcMap[0].behavior, "absolute"); // "toggle" on a parameter comes back absolute
    EXPECT_EQ(captured.midiCcMap[1].disposition, "consume");
    ASSERT_EQ(captured.midiNoteMap.size(), 1u);
    EXPECT_EQ(captured.midiNoteMap[0].behavior, "trigger"); // "pad" reads as trigger
    EXPECT_EQ(captured.lastAppliedControllerId, "keys");
}

TEST_F(ProcessorSettingsTest, AChannelChangeResetsInputAndAModeChangeClearsTheSelection)
{
    ZavrinAudioProcessor processor;
    processor.previousControllerMapping = zavrin::ControllerMappingState{};
    processor.modMatrixSelection = {2, 4};
    zavrin::GlobalSettingsDoc doc = zavrin::blankGlobalSettingsDoc();
    doc.midiInputChannel = processor.engine.midiInputChannel;
    doc.simplifiedSynthMode = processor.engine.simplifiedMode;

    const std::uint64_t generation = processor.midiInputResetGeneration.load();
    const std::uint64_t polyphonyRevision = processor.polyphonyRevision.load();
    processor.applyGlobalSettings(doc);
    EXPECT_EQ(processor.midiInputResetGeneration.load(), generation);
    EXPECT_TRUE(processor.previousControllerMapping.has_value());
    EXPECT_EQ(processor.modMatrixSelection.source, 2);
    EXPECT_EQ(processor.polyphonyRevision.load(), polyphonyRevision + 1); // raised even when equal

    doc.midiInputChannel = 40; // stored as it is, clamped for the engine
    doc.simplifiedSynthMode = !processor.engine.simplifiedMode;
    doc.polyphony = 5;
    processor.applyGlobalSettings(doc);
    EXPECT_EQ(processor.midiInputResetGeneration.load(), generation + 1);
    EXPECT_FALSE(processor.previousControllerMapping.has_value());
    EXPECT_EQ(processor.engine.midiInputChannel, 16);
    EXPECT_EQ(processor.controllerMapping.midiInputChannel, 40);
    EXPECT_EQ(processor.modMatrixSelection.source, -1);
    EXPECT_EQ(processor.modMatrixSelection.destination, -1);
    EXPECT_EQ(processor.engine.simplifiedMode, doc.simplifiedSynthMode);
    EXPECT_EQ(processor.engine.modMatrix.simplified, doc.simplifiedSynthMode);
    EXPECT_EQ(processor.engine.polyphony, 5);
    EXPECT_EQ(processor.polyphony.load(), 5);

    // The same mode again leaves the selection alone.
    processor.modMatrixSelection = {1, 1};
    processor.applyGlobalSettings(doc);
    EXPECT_EQ(processor.modMatrixSelection.source, 1);
}

TEST_F(ProcessorSettingsTest, ChangingTheInputChannelDropsTheUndoAndLetsEveryInputGo)
{
    ZavrinAudioProcessor processor;
    processor.engine.midiInputChannel = 3;
    struct Case
    {
        const char* name;
        int channel;
        bool changes;
        int engineChannel;
    };
    const Case cases[] = {{"the same channel", 3, false, 3},
                          {"a channel above 16 clamped to the one the engine has", 3 + 13, true, 16},
                          {"40 clamps to 16 as well", 40, false, 16},
                          {"all channels", 0, true, 0},
                          {"below 0 clamps to all channels", -5, false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor.previousControllerMapping = zavrin::ControllerMappingState{};
        processor.engine.midiChordHold = true;
        const int mappingChannel = processor.controllerMapping.midiInputChannel;
        const std::uint64_t counter = processor.controllerMapping.changeCounter;
        const std::uint64_t generation = processor.midiInputResetGeneration.load();

        EXPECT_EQ(processor.changeMidiInputChannel(c.channel), c.changes);
        EXPECT_EQ(processor.engine.midiInputChannel, c.engineChannel);
        EXPECT_EQ(processor.previousControllerMapping.has_value(), !c.changes);
        EXPECT_EQ(processor.controllerMapping.midiInputChannel, c.changes ? c.channel : mappingChannel);
        EXPECT_EQ(processor.controllerMapping.changeCounter, counter + (c.changes ? 1 : 0));
        EXPECT_EQ(processor.midiInputResetGeneration.load(), generation + (c.changes ? 1 : 0));
        // A hold a controller pedal kept is let go only by a change.
        EXPECT_EQ(processor.engine.midiChordHold, !c.changes);
    }
}

TEST_F(ProcessorSettingsTest, WindowSettingsTravelBothWays)
{
    ZavrinAudioProcessor processor;
    zavrin::GlobalSettingsDoc doc = zavrin::blankGlobalSettingsDoc();
    doc.uiScale = 5;
    doc.gridLayout = true;
    doc.hasSeenPhraseBankOrientation = true;
    doc.showModMatrixClearAllPrompts = false;
    doc.disabledMidiInputs = {"Port 2"};
    doc.chordHoldLatch = true;
    processor.applyGlobalSettings(doc);
    EXPECT_EQ(processor.globalSettings.uiScale, 5);
    EXPECT_TRUE(processor.engine.chordHoldLatch);
    const zavrin::GlobalSettingsDoc captured = processor.captureGlobalSettings();
    EXPECT_EQ(captured.uiScale, 5);
    EXPECT_TRUE(captured.gridLayout);
    EXPECT_TRUE(captured.hasSeenPhraseBankOrientation);
    EXPECT_FALSE(captured.showModMatrixClearAllPrompts);
    EXPECT_EQ(captured.disabledMidiInputs, std::vector<std::string>{"Port 2"});
    EXPECT_TRUE(captured.chordHoldLatch);
}

// Hosts ask for the state on their own threads, and the audio thread reads the host switches inside its
// locked block: both wait while another thread holds the engine lock.
TEST_F(ProcessorSettingsTest, StateReadsAndSwitchWritesWaitForTheEngineLock)
{
    ZavrinAudioProcessor processor;
    processor.runsStandalone = false;
    zavrin::GlobalSettingsDoc doc = zavrin::blankGlobalSettingsDoc();
    doc.tempoSyncEnabled = true;
    ASSERT_FALSE(processor.engine.hostSyncEnabled);

    std::atomic<bool> stateDone{false};
    std::atomic<bool> settingsDone{false};
    processor.engineLock.lock();
    std::thread host([&]
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        stateDone = true;
    });
    std::thread settings([&]
    {
        processor.applyGlobalSettings(doc);
        settingsDone = true;
    });
    // Not a measure of speed: with the lock held, neither can have finished, however long this waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stateDone.load());
    EXPECT_FALSE(settingsDone.load());
    EXPECT_FALSE(processor.engine.hostSyncEnabled);
    processor.engineLock.unlock();
    host.join();
    settings.join();
    EXPECT_TRUE(stateDone.load());
    EXPECT_TRUE(processor.engine.hostSyncEnabled);
}

// ---- Learn ------------------------------------------------------------------------------------------

TEST_F(ProcessorSettingsTest, LearningBindsSavesAndNamesTheTarget)
{
    ZavrinAudioProcessor processor;
    juce::String shown;
    int shownNumber = -1;
    processor.onMidiCcLearned = [&](const juce::String& label, int number)
    {
        shown = label;
        shownNumber = number;
    };
    processor.previousControllerMapping = zavrin::ControllerMappingState{};
    learnCc(processor, 2, 64, MidiTarget::action("hold.chord"));
    EXPECT_EQ(shown, "Hold Chord");
    EXPECT_EQ(shownNumber, 64);
    EXPECT_EQ(processor.learnTarget, MidiTarget{});
    EXPECT_FALSE(processor.previousControllerMapping.has_value());
    ASSERT_EQ(processor.controllerMapping.bindings.size(), 1u);
    EXPECT_EQ(processor.controllerMapping.bindings[0].behavior, zavrin::MidiInputBehavior::gate);
    EXPECT_EQ(processor.engine.midiCcMap.target(64), MidiTarget::action("hold.chord"));

    // Re-aimed at a parameter: the same source, one binding, saved.
    learnCc(processor, 2, 64, MidiTarget::parameter("voice1Shape"));
    EXPECT_EQ(shown, "Voice 1 Shape");
    ASSERT_EQ(processor.controllerMapping.bindings.size(), 1u);
    EXPECT_EQ(processor.controllerMapping.bindings[0].target, MidiTarget::parameter("voice1Shape"));
    const zavrin::GlobalSettingsDoc saved = readSettingsFile(settingsFile());
    ASSERT_EQ(saved.midiCcMap.size(), 1u);
    EXPECT_EQ(saved.midiCcMap[0].cc, 64);
    EXPECT_EQ(saved.midiCcMap[0].channel, 2);
    EXPECT_EQ(saved.midiCcMap[0].target, "voice1Shape");

    // A hold learned on another controller latches.
    learnCc(processor, 2, 65, MidiTarget::action("hold.phrase"));
    EXPECT_EQ(processor.controllerMapping.bindings.back().behavior, zavrin::MidiInputBehavior::toggle);
}

TEST_F(ProcessorSettingsTest, LearnLabels)
{
    const ZavrinAudioProcessor processor;
    struct Case
    {
        MidiTarget target;
        const char* label;
    };
    const Case cases[] = {
        {MidiTarget::chordPad(0), "Chord Pad 1"},       {MidiTarget::phrasePad(15), "Phrase Pad 16"},
        {MidiTarget::action("transport.tap"), "Tap Tempo"}, {MidiTarget::action("quantize.cycle"), "Chord Quantize"},
        {MidiTarget::action("future.thing"), "future.thing"}, {MidiTarget::parameter("noSuchKnob"), ""},
        {MidiTarget::parameter("voice1Shape"), "Voice 1 Shape"}, {MidiTarget{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(processor.labelForTarget(c.target), c.label) << c.target.toId();
}

TEST_F(ProcessorSettingsTest, AStaleProfileApplicationIsRefused)
{
    ZavrinAudioProcessor processor;
    zavrin::ControllerMappingApply apply;
    apply.ok = true;
    apply.baseChangeCounter = processor.controllerMapping.changeCounter;
    apply.next.bindings = zavrin::acceptedBindings({ccDoc(30, "filterCutoff")}, {});
    apply.next.profileId = "keys";

    processor.bindControllerCc(1, 20, MidiTarget::parameter("voice1Volume"));
    const zavrin::ControllerMappingState before = processor.controllerMapping;
    EXPECT_FALSE(processor.commitControllerMappingApply(apply));
    EXPECT_EQ(processor.controllerMapping, before);
    EXPECT_FALSE(processor.previousControllerMapping.has_value());

    apply.ok = false;
    apply.baseChangeCounter = processor.controllerMapping.changeCounter;
    EXPECT_FALSE(processor.commitControllerMappingApply(apply));
    EXPECT_EQ(processor.controllerMapping, before);
}

TEST_F(ProcessorSettingsTest, ACommitInSimplifiedModeMapsSimplifiedTargetsAndNoConsumeBinding)
{
    ZavrinAudioProcessor processor;
    zavrin::GlobalSettingsDoc simplified = zavrin::blankGlobalSettingsDoc();
    simplified.simplifiedSynthMode = true;
    processor.applyGlobalSettings(simplified);

    zavrin::MidiCcBindingDoc paired = ccDoc(30, "filterCutoff");
    paired.simplifiedTarget = "macroFilter";
    paired.channel = 1;
    zavrin::MidiCcBindingDoc consumed = ccDoc(30, "");
    consumed.disposition = "consume";
    consumed.channel = 2;
    zavrin::ControllerMappingApply apply;
    apply.ok = true;
    apply.baseChangeCounter = processor.controllerMapping.changeCounter;
    apply.next.bindings = zavrin::acceptedBindings({paired, consumed}, {});
    apply.next.profileId = "keys";
    apply.next.profileRevision = 7;
    apply.next.midiInputChannel = 3;
    const zavrin::ControllerMappingState before = processor.controllerMapping;

    ASSERT_TRUE(processor.commitControllerMappingApply(apply));
    EXPECT_EQ(processor.previousControllerMapping, before);
    ASSERT_EQ(processor.controllerMapping.bindings.size(), 2u);
    // The consume binding on the same number leaves the driving binding's entry in place.
    EXPECT_EQ(processor.engine.midiCcMap.target(30), MidiTarget::parameter("macroFilter"));
    EXPECT_EQ(processor.engine.midiInputChannel, 3);
    // The new mapping and the profile are saved.
    const zavrin::GlobalSettingsDoc saved = readSettingsFile(settingsFile());
    EXPECT_EQ(saved.lastAppliedControllerId, "keys");
    EXPECT_EQ(saved.lastAppliedControllerRevision, 7);
    EXPECT_EQ(saved.midiCcMap.size(), 2u);

    // A restart rebuilds the same maps from the saved settings.
    const ZavrinAudioProcessor restarted;
    EXPECT_TRUE(restarted.engine.midiCcMap == processor.engine.midiCcMap);
    EXPECT_TRUE(restarted.engine.midiNoteMap == processor.engine.midiNoteMap);
}

// A profile application by hand: two driving bindings and one that silences its source, on one
// input channel.
zavrin::ControllerMappingApply handMadeApply(const zavrin::ControllerMappingState& state, int channel)
{
    zavrin::MidiCcBindingDoc silenced = ccDoc(40, "");
    silenced.disposition = "consume";
    zavrin::ControllerMappingApply apply;
    apply.ok = true;
    apply.baseChangeCounter = state.changeCounter;
    apply.next.bindings = zavrin::acceptedBindings({ccDoc(30, "filterCutoff"), ccDoc(31, "filterResonance"), silenced}, {});
    for (zavrin::ControllerBinding& binding : apply.next.bindings)
        binding.fromProfile = 1;
    apply.next.profileId = "keys";
    apply.next.profileRevision = 2;
    apply.next.midiInputChannel = channel;
    return apply;
}

TEST_F(ProcessorSettingsTest, UndoPutsBackTheMappingAnApplicationReplaced)
{
    ZavrinAudioProcessor processor;
    learnCc(processor, 1, 20, MidiTarget::parameter("voice1Volume"));
    processor.changeMidiInputChannel(5);
    EXPECT_FALSE(processor.undoControllerMappingApply()) << "nothing applied yet";

    const zavrin::ControllerMappingState before = processor.controllerMapping;
    const auto ccBefore = processor.engine.midiCcMap.entries;
    ASSERT_TRUE(processor.commitControllerMappingApply(handMadeApply(before, 0)));
    ASSERT_EQ(processor.engine.midiCcMap.target(30), MidiTarget::parameter("filterCutoff"));
    ASSERT_EQ(processor.engine.midiInputChannel, 0);
    // Computed against the applied mapping, committed only after the undo below.
    const zavrin::ControllerMappingApply stale = handMadeApply(processor.controllerMapping, 9);
    const std::uint64_t appliedCounter = processor.controllerMapping.changeCounter;

    ASSERT_TRUE(processor.undoControllerMappingApply());
    EXPECT_EQ(processor.controllerMapping.bindings, before.bindings);
    EXPECT_EQ(processor.controllerMapping.profileId, "");
    EXPECT_EQ(processor.controllerMapping.midiInputChannel, 5);
    EXPECT_GT(processor.controllerMapping.changeCounter, appliedCounter);
    EXPECT_FALSE(processor.previousControllerMapping.has_value());
    EXPECT_EQ(processor.engine.midiCcMap.entries, ccBefore);
    EXPECT_EQ(processor.engine.midiInputChannel, 5);
    const zavrin::GlobalSettingsDoc saved = readSettingsFile(settingsFile());
    ASSERT_EQ(saved.midiCcMap.size(), 1u);
    EXPECT_EQ(saved.midiCcMap[0].cc, 20);
    EXPECT_EQ(saved.midiInputChannel, 5);
    EXPECT_EQ(saved.lastAppliedControllerId, "");

    EXPECT_FALSE(processor.commitControllerMappingApply(stale)) << "computed for the mapping that was undone";
    EXPECT_EQ(processor.controllerMapping.bindings, before.bindings);
    EXPECT_FALSE(processor.undoControllerMappingApply()) << "one step only";

    const ZavrinAudioProcessor restarted;
    EXPECT_EQ(restarted.engine.midiCcMap.entries, processor.engine.midiCcMap.entries);
    EXPECT_EQ(restarted.engine.midiInputChannel, 5);
}

TEST_F(ProcessorSettingsTest, ClearingRemovesEveryBindingAndKeepsTheInputChannel)
{
    ZavrinAudioProcessor processor;
    learnCc(processor, 1, 20, MidiTarget::parameter("voice1Volume"));
    ASSERT_TRUE(processor.commitControllerMappingApply(handMadeApply(processor.controllerMapping, 3)));
    ASSERT_TRUE(processor.previousControllerMapping.has_value());
    const std::uint64_t counter = processor.controllerMapping.changeCounter;
    const std::uint64_t generation = processor.midiInputResetGeneration.load();

    processor.clearControllerMappings();
    EXPECT_TRUE(processor.controllerMapping.bindings.empty());
    EXPECT_EQ(processor.controllerMapping.profileId, "");
    EXPECT_EQ(processor.controllerMapping.profileRevision, 0);
    EXPECT_EQ(processor.controllerMapping.midiInputChannel, 3);
    EXPECT_EQ(processor.controllerMapping.changeCounter, counter + 1);
    EXPECT_GT(processor.midiInputResetGeneration.load(), generation);
    EXPECT_FALSE(processor.previousControllerMapping.has_value());
    EXPECT_FALSE(processor.undoControllerMappingApply());
    for (const auto* map : {&processor.engine.midiCcMap, &processor.engine.midiNoteMap})
        EXPECT_TRUE(std::all_of(map->entries.begin(), map->entries.end(),
                                [](const zavrin::LearnMapEntry& e) { return e.type == zavrin::MidiTargetType::none; }));
    EXPECT_EQ(processor.engine.midiInputChannel, 3);
    const zavrin::GlobalSettingsDoc saved = readSettingsFile(settingsFile());
    EXPECT_TRUE(saved.midiCcMap.empty());
    EXPECT_EQ(saved.lastAppliedControllerId, "");
    EXPECT_EQ(saved.midiInputChannel, 3);

    const ZavrinAudioProcessor restarted;
    EXPECT_TRUE(restarted.controllerMapping.bindings.empty());
    EXPECT_EQ(restarted.engine.midiCcMap.entries, processor.engine.midiCcMap.entries);
    EXPECT_EQ(restarted.engine.midiInputChannel, 3);
}

TEST_F(ProcessorSettingsTest, ChordEditContextSearchesOnlyWhileEditing)
{
    ZavrinAudioProcessor processor;
    int hiddenPad = -1;
    processor.onChordCaptureUpdate = [&](int pad, const zavrin::Engine::ChordCaptureUpdate& update)
    {
        hiddenPad = pad;
        EXPECT_FALSE(update.active);
    };
    processor.setChordEditContext(false, 3, true);
    EXPECT_FALSE(processor.chordEditToSearch.load());
    EXPECT_EQ(processor.chordEditPad.load(), 3);
    EXPECT_EQ(hiddenPad, 3);
    processor.setChordEditContext(true, 4, true);
    EXPECT_TRUE(processor.chordEditToSearch.load());
    EXPECT_TRUE(processor.chordEditActive.load());
}

// ---- Survival ---------------------------------------------------------------------------------------

TEST_F(ProcessorSettingsTest, ALearnedMappingSurvivesRestartStateRoundTripAndStateChange)
{
    std::string state;
    {
        ZavrinAudioProcessor processor;
        learnCc(processor, 1, 20, MidiTarget::parameter("filterCutoff"));
        state = stateOf(processor);
    }
    ZavrinAudioProcessor restarted;
    ASSERT_EQ(restarted.controllerMapping.bindings.size(), 1u);
    EXPECT_EQ(restarted.controllerMapping.bindings[0].source.number, 20);
    EXPECT_EQ(restarted.engine.midiCcMap.target(20), MidiTarget::parameter("filterCutoff"));

    const auto expectMapped = [&](const char* step)
    {
        SCOPED_TRACE(step);
        ASSERT_EQ(restarted.controllerMapping.bindings.size(), 1u);
        EXPECT_EQ(restarted.engine.midiCcMap.target(20), MidiTarget::parameter("filterCutoff"));
    };
    restore(restarted, state);
    expectMapped("state round trip");
    // Another state with a different sound and banks.
    zavrin::EngineSnapshot other = zavrin::defaultPluginStateSnapshot();
    other.params["filterCutoff"] = 500.0f;
    restore(restarted, zavrin::toJsonString(other));
    expectMapped("another state");
    EXPECT_FLOAT_EQ(target(restarted, zavrin::ParamID::filterCutoff), 500.0f);
    // A preset change: every factory performance, whatever synth mode it brings.
    for (const zavrin::PerformanceDoc& performance : restarted.performances.store.globalDocs)
    {
        ASSERT_TRUE(restarted.loadPerformance(zavrin::PresetOwner::global, performance.id,
                                              ZavrinAudioProcessor::ModeLoad::followDocument));
        ASSERT_EQ(restarted.controllerMapping.bindings.size(), 1u) << performance.id;
        EXPECT_EQ(restarted.controllerMapping.bindings[0].target, MidiTarget::parameter("filterCutoff"));
    }
}

// ---- Plug-in state ----------------------------------------------------------------------------------

TEST_F(ProcessorSettingsTest, StateRoundTripKeepsThePerformanceAndLeavesGlobalParametersAlone)
{
    ZavrinAudioProcessor source;
    setParam(source, "filterCutoff", 2345.0f);
    setParam(source, "voice1Volume", 0.33f);
    setParam(source, "voiceLeading", 1.0f);
    zavrin::Phrase phrase = source.engine.phrase(2);
    phrase.loopEnd = 8;
    source.setPhraseFromEditor(2, phrase, true);
    source.modMatrixSelection = {3, 7};
    source.lfoPanelSelection = 1;
    source.pianoMode = true;
    const std::string text = stateOf(source);
    EXPECT_EQ(text.find("\"voiceLeading\""), std::string::npos);
    EXPECT_EQ(text.find("\"masterVolume\""), std::string::npos);

    ZavrinAudioProcessor target_;
    setParam(target_, "voiceLeading", 0.0f);
    setParam(target_, "masterVolume", 0.4f);
    const std::uint64_t applyState = target_.performanceApplyCounter.load();
    const std::uint64_t bankRevision = target_.phraseBankRevision.load();
    restore(target_, text);
    EXPECT_FLOAT_EQ(target(target_, zavrin::ParamID::filterCutoff), 2345.0f);
    EXPECT_FLOAT_EQ(target(target_, zavrin::ParamID::voice1Volume), 0.33f);
    EXPECT_EQ(target_.engine.phrase(2).loopEnd, 8);
    EXPECT_EQ(target_.modMatrixSelection.source, 3);
    EXPECT_EQ(target_.modMatrixSelection.destination, 7);
    EXPECT_EQ(target_.lfoPanelSelection, 1);
    EXPECT_TRUE(target_.pianoMode.load());
    EXPECT_FLOAT_EQ(target(target_, zavrin::ParamID::voiceLeading), 0.0f);
    EXPECT_FLOAT_EQ(target(target_, zavrin::ParamID::masterVolume), 0.4f);
    EXPECT_EQ(target_.performanceApplyCounter.load(), applyState + (std::uint64_t{1} << 32));
    EXPECT_EQ(target_.phraseBankRevision.load(), bankRevision + 1);
    // The tree shows what the engine holds.
    auto* cutoff = target_.valueTreeState.getParameter("filter_cutoff");
    ASSERT_NE(cutoff, nullptr);
    EXPECT_NEAR(cutoff->convertFrom0to1(cutoff->getValue()), 2345.0f, 1.0f);
    // Written again right away: the same bytes, however the host's parameter ranges round.
    EXPECT_TRUE(stateOf(target_) == text);
}

// Quitting keeps the state and the next start restores it: a factory performance loaded untouched
// must come back as it was (no unsaved changes of its own; a bank it changed from its source still
// shown as changed), in either synth mode, however its floats and cells went through the text.
TEST_F(ProcessorSettingsTest, EveryFactoryPerformanceComesBackUnchangedAfterARestart)
{
    std::vector<std::string> ids;
    int simplifiedCount = 0;
    {
        ZavrinAudioProcessor listing;
        for (const zavrin::PerformanceDoc& performance : listing.performances.store.globalDocs)
        {
            ids.push_back(performance.id);
            simplifiedCount += performance.synthPreset.data.simplified ? 1 : 0;
        }
    }
    ASSERT_FALSE(ids.empty());
    ASSERT_GT(simplifiedCount, 0);
    ASSERT_LT(simplifiedCount, static_cast<int>(ids.size()));
    for (const std::string& id : ids)
    {
        SCOPED_TRACE(id);
        std::string saved;
        zavrin::DirtyState loaded;
        {
            ZavrinAudioProcessor before;
            ASSERT_TRUE(before.loadPerformance(zavrin::PresetOwner::global, id,
                                               ZavrinAudioProcessor::ModeLoad::followDocument));
            loaded = before.currentDirtyState();
            EXPECT_FALSE(loaded.performance);
            EXPECT_FALSE(loaded.synthPreset);
            saved = stateOf(before);
        }
        ZavrinAudioProcessor after;
        restore(after, saved);
        EXPECT_EQ(after.performances.baseline.id, id);
        EXPECT_EQ(after.currentDirtyState(), loaded);
        // Played for a moment, as the app does right after starting: still nothing new to save.
        after.prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block)
            after.processBlock(buffer, midi);
        EXPECT_EQ(after.currentDirtyState(), loaded);
        EXPECT_EQ(stateOf(after), saved);
    }
}

TEST_F(ProcessorSettingsTest, ARefusedStateChangesNothing)
{
    ZavrinAudioProcessor processor;
    setParam(processor, "filterCutoff", 2345.0f);
    const std::string before = stateOf(processor);
    const std::uint64_t applyState = processor.performanceApplyCounter.load();
    const bool pending = processor.importLegacyMidiSettingsPending;
    for (const std::string& text :
         {std::string(R"({"schemaVersion": 33, "params": {"filterCutoff": 100}})"),
          std::string(R"({"schemaVersion": 33.5, "params": {"filterCutoff": 100}})"),
          std::string(R"({"schemaVersion": 8, "midiCcMap": [5], "params": {"filterCutoff": 100}})"),
          std::string("not json"), std::string("[1]")})
    {
        SCOPED_TRACE(text);
        restore(processor, text);
        EXPECT_EQ(stateOf(processor), before);
        EXPECT_EQ(processor.performanceApplyCounter.load(), applyState);
        EXPECT_EQ(processor.importLegacyMidiSettingsPending, pending);
    }
    processor.setStateInformation(nullptr, 10);
    processor.setStateInformation(before.data(), 0);
    EXPECT_EQ(processor.performanceApplyCounter.load(), applyState);
}

TEST_F(ProcessorSettingsTest, LegacyMidiSettingsMoveIntoTheGlobalSettingsOnceWhenTheFileWasMissing)
{
    const std::string legacy = R"({"schemaVersion": 8, "midiInputChannel": 5, "tempoSyncEnabled": true,
        "midiCcMap": [{"cc": 20, "target": "filterCutoff", "behavior": "absolute"}],
        "params": {"voiceLeading": 1}})";
    const std::string second = R"({"schemaVersion": 8, "midiInputChannel": 9,
        "midiCcMap": [{"cc": 40, "target": "voice1Volume"}]})";

    {
        SCOPED_TRACE("no settings file at start");
        ZavrinAudioProcessor processor;
        ASSERT_TRUE(processor.importLegacyMidiSettingsPending);
        processor.runsStandalone = false;
        restore(processor, legacy);
        EXPECT_FALSE(processor.importLegacyMidiSettingsPending);
        const zavrin::GlobalSettingsDoc saved = readSettingsFile(settingsFile());
        EXPECT_EQ(saved.midiInputChannel, 5);
        EXPECT_TRUE(saved.tempoSyncEnabled);
        ASSERT_EQ(saved.midiCcMap.size(), 1u);
        EXPECT_EQ(saved.midiCcMap[0].cc, 20);
        EXPECT_EQ(saved.params.at("voiceLeading"), 1.0f);
        EXPECT_EQ(processor.engine.midiInputChannel, 5);
        EXPECT_EQ(processor.engine.midiCcMap.target(20), MidiTarget::parameter("filterCutoff"));
        EXPECT_FLOAT_EQ(target(processor, zavrin::ParamID::voiceLeading), 1.0f);

        // A second old state changes nothing there.
        restore(processor, second);
        EXPECT_EQ(readSettingsFile(settingsFile()).midiInputChannel, 5);
    }
    {
        SCOPED_TRACE("settings file present at start");
        ZavrinAudioProcessor processor;
        ASSERT_FALSE(processor.importLegacyMidiSettingsPending);
        const juce::String before = settingsFile().loadFileAsString();
        restore(processor, second);
        EXPECT_EQ(settingsFile().loadFileAsString(), before);
        EXPECT_EQ(processor.engine.midiInputChannel, 5);
    }
    {
        SCOPED_TRACE("standalone: tempo sync stays off");
        ASSERT_TRUE(settingsFile().deleteFile());
        ZavrinAudioProcessor processor;
        processor.runsStandalone = true;
        restore(processor, legacy);
        EXPECT_FALSE(readSettingsFile(settingsFile()).tempoSyncEnabled);
    }
}

TEST_F(ProcessorSettingsTest, AStateNamingUnknownDocumentsLeavesBlankBaselines)
{
    ZavrinAudioProcessor processor;
    const std::string factoryChords = processor.chordBanks.store.globalDocs.at(0).id;
    zavrin::EngineSnapshot snapshot = zavrin::defaultPluginStateSnapshot();
    snapshot.activePerformanceId = "no-such-performance";
    snapshot.chordBankSourceId = factoryChords;
    snapshot.phraseBankSourceId = "nope";
    restore(processor, zavrin::toJsonString(snapshot));
    EXPECT_EQ(processor.performances.baseline.id, "");
    EXPECT_EQ(processor.chordBanks.baseline.id, factoryChords);
    EXPECT_EQ(processor.phraseBanks.baseline.id, "");
    EXPECT_EQ(processor.synthPresets.baseline.id, "");
}

} // namespace
