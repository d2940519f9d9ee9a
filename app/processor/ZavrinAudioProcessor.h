#pragma once

#include "app/assets/EngineAudioInstall.h"
#include "app/dispatch/MidiMessageDispatcher.h"
#include "app/processor/AudioThreadMidi.h"
#include "app/processor/ContendedBlockFade.h"
#include "app/processor/JuceSpinLockSync.h"
#include "app/processor/MessageThreadHold.h"
#include "app/processor/MidiMapTables.h"
#include "app/processor/MidiPadInput.h"
#include "app/processor/MidiRings.h"
#include "documents/BankDocs.h"
#include "documents/GlobalSettingsFile.h"
#include "documents/ParamMap.h"
#include "documents/PerformanceDoc.h"
#include "documents/SynthPresetDoc.h"
#include "engine/chords/Chord.h"
#include "engine/core/PadSelection.h"
#include "engine/core/PolyphonyCount.h"
#include "engine/core/TapTempo.h"
#include "engine/engine/Engine.h"
#include "engine/phrases/Phrase.h"
#include "engine/phrases/PhraseSuggestion.h"
#include "midi/ControllerMapping.h"
#include "midi/MidiActionInputState.h"
#include "midi/MidiTarget.h"
#include "presets/LastPerformanceMarker.h"
#include "presets/PresetBaselines.h"
#include "online/ProcessorAnalytics.h"
#include "presets/PresetFamily.h"
#include "presets/PresetSave.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The joystick position shared by the on-screen joystick (source 1), the computer keyboard (2) and
// MIDI (3); source 0 means nobody moves that axis.
struct JoystickAxes
{
    std::atomic<float> x{0.0f};
    std::atomic<float> y{0.0f};
    std::atomic<std::int32_t> xSource{0};
    std::atomic<std::int32_t> ySource{0};
};

// Load and contention counters of the audio callback; nothing in the instrument shows them, they are
// kept for measuring.
struct AudioThreadStats
{
    std::atomic<std::uint64_t> measuredBlocks{0};      // blocks whose duration could be measured
    std::atomic<std::uint64_t> contendedBlocks{0};     // blocks that found the engine lock busy
    std::atomic<std::uint64_t> longestContendedRun{0}; // most contended blocks in a row
    std::atomic<std::uint64_t> overrunBlocks{0};       // blocks that took longer than they last
    std::atomic<std::uint64_t> oversizeBlocks{0};      // blocks longer than the engine's work buffers
    std::atomic<double> maxLoadRatio{0.0};             // highest processing time / block duration
    std::uint64_t currentContendedRun = 0;             // audio thread only
};

// What the phrase grid's Suggest button works on, copied consistently: the live phrases, the
// suggestion session with the bank revision it belongs to, and the chord size.
struct PhraseSuggestSnapshot
{
    std::array<zavrin::Phrase, zavrin::kPhrasePadCount> phrases{};
    zavrin::PhraseSuggestionSession session{};
    zavrin::PolyphonyCount chordSize = 4;
    std::uint64_t phraseBankRevision = 0;
};

// The root object of the running instrument: owns the engine, its lock and the host parameter tree,
// and is what every plug-in format and the standalone application host.
class ZavrinAudioProcessor : public juce::AudioProcessor,
                             private juce::AudioProcessorValueTreeState::Listener,
                             private juce::Timer,
                             private zavrin::ui::MidiMessageDispatchTarget
{
public:
    ZavrinAudioProcessor();
    ~ZavrinAudioProcessor() override;

    // ---- juce::AudioProcessor --------------------------------------------------------------------
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // ---- The editor ---------------------------------------------------------------------------------
    // What createEditor builds. The windows sit above this library, so the main window registers
    // itself here from the programs that show it (the plug-in formats, the standalone app, the
    // screenshot tool); with nothing registered, as in headless tests, the framework's generic editor
    // of the parameter tree stands in.
    using EditorFactory = juce::AudioProcessorEditor* (*)(ZavrinAudioProcessor&);
    static void setEditorFactory(EditorFactory factory) noexcept;
    static EditorFactory editorFactory() noexcept;

    // ---- Parameters (message thread, except parameterChanged, which runs on the host's thread) ----
    // Sets tree parameters from serialized names and raw values (the host is told), then raises the
    // engine's parameter revision once. Names without a registry row or tree parameter are skipped.
    void applyParamsMap(const zavrin::ParamMap& values);
    // Moves an integer tree parameter by `step`, within its range; any other id does nothing.
    void nudgeParam(const juce::String& parameterTreeId, int step, int unused = 0);

    // ---- Global settings (message thread) -----------------------------------------------------------
    // Pushes a settings document into the live state: global-scope parameters, host switches, synth
    // mode, input channel, holds, chord size, window settings and the controller bindings.
    void applyGlobalSettings(const zavrin::GlobalSettingsDoc& doc);
    // The live settings as a document. Never carries the live output level: "masterVolume" is the
    // settings file's own value, or absent.
    zavrin::GlobalSettingsDoc captureGlobalSettings() const;
    // Captures and saves, keeping the file's chord size and output level.
    void saveGlobalSettings();
    // The MIDI input channel as the settings dialog and the crash course change it (0 all, 1..16 one):
    // nothing when the engine already listens on it; else the mapping kept for UNDO goes, the mapping
    // takes the channel as given and counts a change, the engine takes it clamped and every held input
    // is let go so that no note hangs. Returns whether it changed; the caller saves.
    bool changeMidiInputChannel(int channel);
    // The chord size as applied settings and the settings dialog change it (4, 5 or 6; other counts
    // are brought into that range). Under the engine lock: when it differs from the engine's, the
    // engine takes it (re-voicing what plays); then the windows' copy is stored and its revision
    // raised. With `announceUnchanged` false an unchanged size does nothing at all. Returns whether
    // the engine's size changed.
    bool changePolyphony(int count, bool announceUnchanged);

    // ---- MIDI learn and controller bindings (message thread) --------------------------------------
    // Binds a source to a target as a learned binding; an out-of-range channel or number or a none
    // target is ignored.
    void bindControllerCc(int channel, int number, const zavrin::MidiTarget& target);
    void bindControllerNote(int channel, int number, const zavrin::MidiTarget& target);
    // Installs a computed profile application; false (nothing changes) when it failed or the mapping
    // changed since it was computed.
    bool commitControllerMappingApply(const zavrin::ControllerMappingApply& apply);
    // Puts back the mapping the last profile application replaced, the learn maps and the engine's
    // input channel with it, and saves; false (nothing changes) when there is nothing to undo.
    bool undoControllerMappingApply();
    // Removes every binding and the applied profile (the input channel stays), empties the learn
    // maps, drops what UNDO could restore, and saves.
    void clearControllerMappings();
    // The text a learn confirmation shows for a target.
    juce::String labelForTarget(const zavrin::MidiTarget& target) const;
    // Which chord pad a chord played on a MIDI keyboard is captured into; stops any capture under way.
    void setChordEditContext(bool editing, int pad, bool toSearch);

    // A press of chord pad `pad` (0..15), voiced outside the engine lock from the pad's chord and the
    // voicing inputs copied under it; arm it with Engine::playVoicedChord or refireVoicedChordPad
    // under the lock.
    zavrin::VoicedChordPress voicePadPress(int pad);
    // Presses chord pad `pad` as the chord grid does (voicePadPress, then playVoicedChord under the
    // lock); the press id, which Engine::releaseChordPress lets go of under the lock.
    std::uint32_t pressChordPad(int pad, float velocity);

    // ---- Chord and phrase editing (message thread) -------------------------------------------------
    void setChord(int pad, const zavrin::Chord& chord);
    // Stores the pairs whose pad is within 0..15 as one undo step; a batch that changes nothing is
    // ignored.
    void applyChordBatch(const std::vector<std::pair<int, zavrin::Chord>>& pairs);
    void setPhraseFromEditor(int pad, const zavrin::Phrase& phrase, bool newEdit);
    zavrin::PadSelection<zavrin::kPhrasePadCount>
    applyPhraseBatch(const std::vector<std::pair<int, zavrin::Phrase>>& pairs);
    PhraseSuggestSnapshot getPhraseSuggestSnapshot();
    // The live phrases for the window's labels and buttons: copied under the engine lock only when the
    // engine's phrase-bank revision moved since the last copy, so a poll tick rarely takes the lock.
    const std::array<zavrin::Phrase, zavrin::kPhrasePadCount>& livePhrases();
    // Sets the sequencer's ratchet factor (1 none, 2 duplets, 3 triplets) when it differs.
    void applyRatchetFactor(int factor);
    // Empties the phrase suggestion session; `advanceRevision` also drops suggestions being computed.
    void resetPhraseSuggestions(bool advanceRevision);

    // ---- Preset documents: load, create, save, unsaved changes, synth mode (message thread) --------
    // Whether a performance made in the other synth mode may switch the engine's mode when loaded.
    enum class ModeLoad : std::int32_t
    {
        keepSynthMode = 0,   // such a performance is refused
        followDocument = 1,  // the engine takes the performance's synth mode
    };

    // False, with nothing changed, when no such performance exists or its synth mode differs and
    // `mode` keeps the engine's. Sets all four baselines and rewrites the last-performance marker.
    bool loadPerformance(zavrin::PresetOwner owner, const std::string& id, ModeLoad mode);
    // False, with nothing changed, when no such synth preset exists or it is of the other synth mode.
    bool loadSynthPreset(zavrin::PresetOwner owner, const std::string& id);
    void createBlankPerformance();
    void createBlankSynthPreset(bool simplified);
    void createBlankChordBank();
    void createBlankPhraseBank();
    void applyPerformanceDoc(const zavrin::PerformanceDoc& doc);
    // Reads the pages of the recordings the current settings can play (voices and percussion), so
    // that the first notes do not fault them into the process on the audio thread: the recordings of
    // a mapped cache file are only mapped on first read. Runs on the message thread or the preparing
    // one; the engine lock covers only the copy of the recording list.
    void touchChosenRecordings();
    // Replaces the whole matrix by the cells; unknown sources or destinations are skipped, a later
    // cell for the same place wins.
    void applyModMatrixCells(const std::vector<zavrin::ModMatrixCellDoc>& cells);
    // Reduces the matrix to what the simplified synth page shows.
    void canonicalizeModMatrixForSimplifiedMode();

    // "last-performance.json" in the user data folder.
    std::optional<zavrin::LastUsedPerformanceMarker> loadLastUsedPerformanceMarker() const;
    void saveLastUsedPerformanceMarker() const;

    // Each writes the live content into its family's user folder and makes it the baseline; false,
    // with the baseline unchanged, when the save is refused or the file cannot be written.
    // `mode` 1 replaces the family's current document, any other value saves a new one.
    bool saveSynthPreset(const juce::String& name, bool shared, zavrin::PresetSaveMode mode);
    bool saveChordBank(const juce::String& name, bool shared, zavrin::PresetSaveMode mode);
    bool savePhraseBank(const juce::String& name, bool shared, zavrin::PresetSaveMode mode);
    bool savePerformance(const juce::String& name, bool shared, zavrin::PresetSaveMode mode);
    // After a failed save, what the player can act on ("The folder ... cannot be written."); empty
    // when the failure has no such cause or the last save succeeded.
    std::string lastPresetSaveProblem;

    void refreshModMatrixBaselinesFromLive();
    void absorbBaselineParamRoundingNoise();
    zavrin::ParamMap currentSynthPresetLiveParams() const;
    std::vector<zavrin::ModMatrixCellDoc> currentModMatrixCells() const;
    bool synthPresetDiffersFromBaseline() const;
    bool synthPresetDiffersFromBaseline(const std::vector<zavrin::ModMatrixCellDoc>& cells) const;
    zavrin::PerformanceDoc captureCurrentPerformanceDoc() const;
    zavrin::DirtyState currentDirtyState() const;
    bool isPerformanceUntouchedBlank() const;

    // Switches between the advanced and the simplified synth, carrying the live sound over.
    void switchSynthModeConvertingLiveContent(bool simplified);
    void applySimplifiedMacrosToAdvancedParams();

    // Raised by 1 in both halves when a performance starts being applied, lowered in the low half
    // when it is done: panels tell an apply in progress and one that happened since they looked.
    std::atomic<std::uint64_t> performanceApplyCounter{0};

    // ---- MIDI on the message thread -----------------------------------------------------------------
    // Builds the note and controller map tables from the controller mapping and publishes them to the
    // audio thread. Call after every change of the bindings.
    void rebuildSurfaceNoteMask();
    // ---- zavrin::ui::MidiMessageDispatchTarget (message thread) ------------------------------------
    // Takes the flag the audio thread raises when work waits.
    bool takeMidiDispatchPending() override;
    // Handles every queued record and pad notification waiting now; after a queue overflow, discards
    // the queue instead and forgets every MIDI press and hold.
    void drainMidiDispatch() override;
    // Gives one queued record its meaning (learn input, parameters, actions, surface pads, keyboard
    // notes, chord capture). Records of an older generation are ignored.
    void dispatchMidiEvent(const zavrin::QueuedMidiEvent& event);
    // Delivers every pad notification waiting, the audio thread's first, to the window's hooks.
    void handlePadNotifications();
    // Releases the pads held through surface-control bindings while pad mapping was off. Caller holds
    // the engine lock.
    void releaseMappedSurfacePresses();
    // Resets of pad input. On the message thread (`audioThreadPass` false, engine lock held) they
    // reset the engine's inputs and ask the audio thread to empty its tables at its next locked
    // block; the audio thread calls them with true.
    void resetPerformanceInput(bool audioThreadPass, bool resetInputs);
    void resetChordPerformanceInput(bool audioThreadPass);
    void resetPhrasePerformanceInput(bool audioThreadPass);

    // ---- Holds and joystick (message thread) -------------------------------------------------------
    // Chord and phrase hold are each the OR of the on-screen latch and the MIDI gate.
    void setChordHold(bool on);
    void setPhraseHold(bool on);
    void setMidiChordHold(bool open);
    void setMidiPhraseHold(bool open);
    // One joystick axis from MIDI, -1..1 (clamped; a value that is not a number counts as 0).
    void setMidiJoystickAxis(bool xAxis, float value);
    // Forgets every MIDI press, hold gate and ratchet contribution.
    void resetMidiActionInputs();

    // Most recent edits the chord and phrase undo histories keep.
    static constexpr std::size_t kUndoDepth = 1024;

    // ---- Members, in construction order ------------------------------------------------------------
    // Parks the message thread while a processor destroyed on another thread tears down, so that no
    // timer callback of the processor or of its parameter tree runs meanwhile. First, so that it is
    // let go last.
    MessageThreadHold teardownHold;
    // Hooks the main window installs; every caller skips an empty one.
    std::function<void(const juce::String&, int)> onMidiCcLearned;
    std::function<void(const juce::String&, int)> onMidiNoteLearned;
    std::function<void(int)> onChordPadChanged;
    std::function<void(const zavrin::Chord&)> onChordCaptured;
    std::function<void(int, const zavrin::Engine::ChordCaptureUpdate&)> onChordCaptureUpdate;
    std::function<void(int, bool, bool)> onChordPadNotification;
    std::function<void(int, bool, bool)> onPhrasePadNotification;
    std::function<void()> onReleaseAllHeldPads;
    std::function<void()> onReleaseHeldPhrasePads;
    std::function<void()> onReleaseHeldChordPads;
    // Called on the message thread before each drain of what the audio thread handed over (MIDI
    // records, pad notifications), so that a window at rest wakes before it shows their effects.
    std::function<void()> onMidiActivity;

    zavrin::JuceSpinLockSync engineLock;
    zavrin::Engine engine;
    JoystickAxes joystickAxes;
    // True once every wavetable and recording is in the engine's banks; later preparations then
    // decode nothing. The installer keeps what each slot came to, so a preparation after a partial
    // failure retries only the slots that can still be filled.
    bool embeddedAudioInstalled = false;
    zavrin::EmbeddedAudioInstaller embeddedAudio;

    juce::AudioProcessorValueTreeState valueTreeState;

    // The chord size windows read without the lock; written when global settings are applied.
    std::atomic<zavrin::PolyphonyCount> polyphony{4};
    std::atomic<bool> midiDispatchPending{false};
    // The process-wide dispatcher, looked up once here so the audio thread never builds it.
    zavrin::ui::MidiMessageDispatcher& midiDispatcher;
    zavrin::MidiActionInputState midiActionInputs;

    // The settings of the windows and dialogs, filled when global settings are applied and read back
    // when they are captured.
    struct WindowSettings
    {
        bool showUnsavedChangesPrompts = true;
        bool showModAmountsInMatrix = true;
        bool showModMatrixClearAllPrompts = true;
        bool showControllerMappingApplyPrompts = true;
        bool gridLayout = false;
        std::uint8_t uiScale = 0;
        bool hasCompletedOrientation = false;
        bool usesMidiController = false;
        bool controllerQuestionAnswered = false;
        bool hasSeenChordBankOrientation = false;
        bool hasSeenPhraseBankOrientation = false;
        std::vector<std::string> disabledMidiInputs;
    };
    WindowSettings globalSettings;
    // Raised whenever the chord size is applied, changed or not; windows compare it.
    std::atomic<std::uint64_t> polyphonyRevision{0};

    zavrin::ControllerMappingState controllerMapping;
    std::optional<zavrin::ControllerMappingState> previousControllerMapping;
    zavrin::TapTempoEstimator tapTempo;
    double sampleRate = 0.0;
    std::atomic<std::uint64_t> samplePosition{0};
    std::atomic<bool> midiDispatchOverflowed{false};
    std::atomic<std::uint64_t> midiInputResetGeneration{1};
    // Read by the audio thread, written on the message thread: relaxed atomics.
    std::atomic<bool> midiLearnArmed{false};
    zavrin::MidiTarget learnTarget;
    std::atomic<bool> pianoMode{false};
    std::atomic<bool> chordEditActive{false};
    std::atomic<std::int32_t> chordEditPad{-1};
    std::atomic<bool> chordEditToSearch{false};

    struct ModMatrixSelection
    {
        std::int32_t source = 0;
        std::int32_t destination = 0;
    };
    ModMatrixSelection modMatrixSelection;
    std::int32_t lfoPanelSelection = 0;

    // "global-settings.json" in the user data folder, with the document last loaded or saved.
    zavrin::ui::GlobalSettingsFile globalSettingsFile;
    // The four kinds of preset, each with its user folder, factory list and baseline.
    zavrin::ui::PresetFamily<zavrin::SynthPresetDoc> synthPresets;
    zavrin::ui::PresetFamily<zavrin::ChordBankDoc> chordBanks;
    zavrin::ui::PresetFamily<zavrin::PhraseBankDoc> phraseBanks;
    zavrin::ui::PresetFamily<zavrin::PerformanceDoc> performances;

    // True when "global-settings.json" was not a file at construction: the first restored plug-in
    // state may then move its legacy MIDI maps into the global settings.
    bool importLegacyMidiSettingsPending = false;
    zavrin::PhraseSuggestionSession phraseSuggestionSession;
    std::mutex suggestionMutex;
    // Raised whenever the phrase bank is replaced as a whole, together with a session reset.
    std::atomic<std::uint64_t> phraseBankRevision{1};
    // Raised when "chordOctave" changes; the audio thread takes it and re-voices at the new octave.
    std::atomic<bool> chordOctaveChanged{false};
    // Raised when a setting that chooses a sampled sound changes (on any thread); the message thread
    // takes it and touches the chosen recordings (see touchChosenRecordings).
    std::atomic<bool> soundChoiceChanged{false};

    // ---- MIDI between the audio thread and the message thread --------------------------------------
    // Pad presses and releases that arrived by MIDI (audio thread writes, message thread reads).
    zavrin::PadNotificationRing padNotifications;
    // MIDI the audio thread did not turn into pad events (audio thread writes, message thread reads).
    zavrin::MidiDispatchQueue midiDispatchQueue;
    // The note and controller map tables the message thread publishes.
    zavrin::PublishedMidiMaps publishedMidiMaps;
    // Resets the message thread asks for: 1 chord input, 2 phrase input, 4 all input.
    std::atomic<std::uint32_t> pendingResetBits{0};
    static constexpr std::uint32_t kResetChordBit = 1;
    static constexpr std::uint32_t kResetPhraseBit = 2;
    static constexpr std::uint32_t kResetAllBit = 4;
    std::atomic<std::int32_t> midiMessagesReceived{0};
    std::int32_t midiEventsDispatched = 0; // message thread only
    AudioThreadStats audioThreadStats;
    // Whether this instance is the standalone application rather than a plug-in in a host (fixed at
    // construction; tests set it before any block).
    std::atomic<bool> runsStandalone{wrapperType == juce::AudioProcessor::wrapperType_Standalone};

    // The user folders the preset families keep their files in, in family order.
    static constexpr std::array<const char*, 4> kUserPresetFolders{
        "user-synth-presets", "user-chord-banks", "user-phrase-banks", "user-performances"};
    static constexpr const char* kGlobalSettingsFileName = "global-settings.json";

    // ---- Online services (message thread) -----------------------------------------------------------
    using AnalyticsSettingsRead = zavrin::ui::ProcessorAnalytics::AnalyticsSettingsRead;
    using AnalyticsTransitionResult = zavrin::ui::ProcessorAnalytics::AnalyticsTransitionResult;
    using DeferredUpdateCheck = zavrin::ui::ProcessorAnalytics::DeferredUpdateCheck;

    // The main window's construction: from the first opening on, usage may be counted and an
    // installation identity made.
    void noteEditorOpened() { analytics.noteEditorOpened(); }
    // A privacy choice of the settings dialog; done is called once on the message thread.
    void changeAnalyticsConsentAsync(bool share, bool deleteExistingData, bool eraseAndKeepSharing,
                                     zavrin::ui::ProcessorAnalytics::ExpectedState expected,
                                     std::function<void(bool)> done)
    {
        analytics.changeAnalyticsConsentAsync(share, deleteExistingData, eraseAndKeepSharing, std::move(expected),
                                              std::move(done));
    }
    // The daily update check; onNewerVersion runs on the message thread when a newer release exists.
    void checkForUpdateIfDue(std::function<void(const std::string&)> onNewerVersion)
    {
        analytics.checkForUpdateIfDue(std::move(onNewerVersion));
    }
    void requestAnalyticsSettingsRead() { analytics.requestAnalyticsSettingsRead(); }
    void refreshAnalyticsFromDisk() { analytics.refreshAnalyticsFromDisk(); }

private:
    // ---- juce::AudioProcessorValueTreeState::Listener ----------------------------------------------
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    // ---- juce::Timer -------------------------------------------------------------------------------
    void timerCallback() override;

    // ---- Audio thread -------------------------------------------------------------------------------
    void runMidiPass(const juce::MidiBuffer& midi, int numSamples, std::uint64_t blockStart,
                     std::uint64_t generation, bool padMapping, bool keyboardInput);
    // Applies the reset bits the message thread asked for; `blockEvents` true also to this block's
    // events. Engine lock held.
    void applyPendingResetBits(bool blockEvents);
    void revoiceHeldChords();
    void followHostTransport();
    void applyPianoNoteBatch(zavrin::PianoNoteBatch& batch);
    void resetEngineInputs(bool fromAudioThread);
    void raisePendingWhenNotified();
    void queueMidiRecord(zavrin::QueuedMidiEvent& record, int offset, std::uint64_t blockStart,
                         std::uint64_t generation);

    // ---- Message thread ---------------------------------------------------------------------------
    void dispatchControlChange(const zavrin::QueuedMidiEvent& event);
    void dispatchNote(const zavrin::QueuedMidiEvent& event);
    void runAction(const std::string& actionId, const zavrin::QueuedMidiEvent& event);
    void applyChordHold();
    void applyPhraseHold();
    void notifyFromMessageThread(bool isChord, int pad);
    void learnFromMidi(const zavrin::QueuedMidiEvent& event, bool isNote,
                       const std::function<void(const juce::String&, int)>& learned);
    // The learn maps from the controller mapping, for the current synth mode: built without the lock,
    // then swapped in under it.
    void rebuildLearnMaps();
    // Binds one learn map entry the same way (a copy of the map is changed, then swapped in).
    void bindLearnMapEntry(bool noteMap, int number, const zavrin::MidiTarget& target);
    // Settles the eight macros' smoothing at their targets. Caller holds the engine lock.
    void settleMacroSmoothingLocked();
    void bindController(zavrin::MidiSourceKind kind, int channel, int number, const zavrin::MidiTarget& target);
    // After the controller mapping was replaced: the surface note mask, the reset generation, the
    // learn maps, optionally the engine's input channel, the held inputs let go, then a save.
    void installControllerMappingChange(bool takeInputChannel);
    // Surface presses let go on either thread (engine lock held); the audio thread's release
    // notifications go through the ring, the message thread's through its own list.
    void releaseSurfaceChords(bool fromAudioThread);
    void releaseSurfacePhrases(bool fromAudioThread);
    void releaseSurfacePresses(bool fromAudioThread);
    void notifySurfaceRelease(bool isChord, int pad, bool fromAudioThread);

    void registerWithDispatcher();
    // Raises the pending flag and, when it was down, wakes the dispatcher. Safe on the audio thread.
    void raiseMidiDispatchPending() noexcept;

    // The live parameter targets, matrix, pads and synth mode, copied together under the engine lock.
    struct LiveContent;
    LiveContent copyLiveContent() const;
    // The last answer of currentDirtyState with everything it was computed from: the window asks
    // several times a second, and while neither the live content nor a baseline changed the answer
    // is the same, so the documents are built and compared only after a change.
    // Shared only so that its type can stay private to the file that fills it.
    struct DirtyStateMemo;
    mutable std::shared_ptr<DirtyStateMemo> dirtyStateMemo;
    zavrin::PerformanceDoc captureCurrentPerformanceDoc(const LiveContent& live) const;
    // Sets the engine's synth mode and the matrix's copy under the engine lock, clearing the selected
    // cell; towards simplified the macro knobs jump to their targets instead of gliding.
    void setSynthModeLocked(bool simplified);
    // Each macro knob at its target, with no glide running; the caller holds the engine lock.
    void snapMacroKnobs();
    // The stored cells of the synth and performance baselines in the form the live matrix lists them.
    void normalizeBaselineModMatrixCells();
    // The start-up performance: the marker's, else the newest factory one of the synth mode, else blank.
    void loadStartupPerformance();
    std::filesystem::path lastPerformanceMarkerFile() const;
    void unregisterFromDispatcher();

    // The 16 chords, copied under the engine lock.
    std::array<zavrin::Chord, zavrin::kChordPadCount> lockedChordBank();
    // Pushes the bank onto an undo history, dropping the oldest when it is full.
    template <typename Bank>
    static void pushUndo(std::deque<Bank>& history, const Bank& bank);

    // Joins consecutive phrase-editor edits of one pad into one undo step while nothing else changed
    // the phrase bank.
    std::int32_t lastEditedPhrasePad = -1;
    std::uint32_t lastEditPhraseBankRevision = 0;
    bool phraseEditOpen = false;

    // A copy of the engine's phrases for readers on the message thread, refreshed when the engine's
    // phrase-bank revision moved.
    struct LivePhrasesCache
    {
        std::array<zavrin::Phrase, zavrin::kPhrasePadCount> phrases{};
        std::uint32_t revision = 0;
        bool valid = false;
    };
    LivePhrasesCache livePhrasesCache;

    // The audio thread's MIDI tables, backlog and block working set.
    zavrin::AudioThreadMidi audioMidi{padNotifications};
    // The end of the last output, faded out in a block that found the engine lock busy.
    zavrin::ContendedBlockFade contendedFade;

    // Pads held through surface-control bindings while pad mapping is off, per note source. Written
    // under the engine lock.
    std::array<std::uint32_t, zavrin::kMidiSourceIndexCount> surfaceChordPressId{};
    std::array<std::int32_t, zavrin::kMidiSourceIndexCount> surfaceChordPad = zavrin::noPadTable();
    std::array<std::int32_t, zavrin::kMidiSourceIndexCount> surfacePhrasePad = zavrin::noPadTable();
    // Release notifications the message thread makes itself; delivered after the ring's.
    std::vector<zavrin::PadNotification> messageThreadNotifications;

public:
    // The usage counters, the recorder, the cached online-services settings and the upload pipeline;
    // made last and destroyed first.
    zavrin::ui::ProcessorAnalytics analytics;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZavrinAudioProcessor)
};
