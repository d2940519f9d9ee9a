#include "app/processor/ZavrinAudioProcessor.h"

#include "app/platform/StorageRoots.h"
#include "app/processor/ParameterLayout.h"
#include "documents/BlankDocuments.h"
#include "resources/FactoryDocumentTexts.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <string_view>

using zavrin::ui::MidiMessageDispatcher;

using zavrin::EngineLockGuard;

namespace
{

// The settings file in the user data folder; an empty path (nothing is read or written) when there is
// no user data folder.
std::filesystem::path globalSettingsPath()
{
    const juce::File userData = zavrin::ui::storageRoots().userDataDir();
    if (userData == juce::File{})
        return {};
    return std::filesystem::path(userData.getFullPathName().toStdString()) / ZavrinAudioProcessor::kGlobalSettingsFileName;
}

// A family's folders, factory texts, lists and baseline. The store makes its user folder and reads its
// lists under its write guard; the factory list is built also when another instance holds the folder.
template <typename Doc>
void openPresetFamily(zavrin::ui::PresetFamily<Doc>& family, const juce::File& userData, const juce::File& globalRoot,
                      const char* userFolder, const char* globalFolder,
                      std::vector<std::string> (*factoryTexts)(), std::int32_t presetType, Doc baseline)
{
    const auto pathOf = [](const juce::File& folder, const char* child) {
        return folder == juce::File{} ? std::filesystem::path{}
                                      : std::filesystem::path(folder.getChildFile(child).getFullPathName().toStdString());
    };
    family.store.onSkippedFile = [](const std::string& line) {
        juce::Logger::writeToLog("Zavrin: " + juce::String::fromUTF8(line.c_str()));
    };
    family.store.open(pathOf(userData, userFolder), pathOf(globalRoot, globalFolder), factoryTexts);
    family.baseline = std::move(baseline);
    family.presetType = presetType;
}

// The phrase family's first baseline: "Init" with sixteen default phrases.
zavrin::PhraseBankDoc initialPhraseBankBaseline()
{
    zavrin::PhraseBankDoc bank;
    bank.name = "Init";
    return bank;
}

// The format usage batches name: the plug-in wrapper this instance runs in.
zavrin::RuntimeFormat runtimeFormatFor(juce::AudioProcessor::WrapperType wrapper)
{
    switch (wrapper)
    {
    case juce::AudioProcessor::wrapperType_VST3:
        return zavrin::RuntimeFormat::Vst3;
    case juce::AudioProcessor::wrapperType_AudioUnit:
        return zavrin::RuntimeFormat::Au;
    case juce::AudioProcessor::wrapperType_Standalone:
        return zavrin::RuntimeFormat::Standalone;
    default:
        return zavrin::RuntimeFormat::Unknown;
    }
}

zavrin::ui::ProcessorAnalytics::Config analyticsConfig(juce::AudioProcessor::WrapperType wrapper,
                                                       std::function<void(int)> setTimerInterval)
{
    zavrin::ui::ProcessorAnalytics::Config config;
    config.userDataFolder = zavrin::ui::storageRoots().userDataDir();
    config.runtimeFormat = runtimeFormatFor(wrapper);
    config.setTimerInterval = std::move(setTimerInterval);
    config.postToMessageThread = [](std::function<void()> call) { juce::MessageManager::callAsync(std::move(call)); };
    return config;
}

} // namespace

ZavrinAudioProcessor::ZavrinAudioProcessor()
    // Steps 1 to 4 and 7 are the member initialisations: the stereo output bus, the hooks, the engine
    // lock, the engine, the parameter tree and the audio thread's queues and tables.
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState(*this, nullptr, "PARAMS", zavrin::createParameterLayout()),
      midiDispatcher(MidiMessageDispatcher::instance()),
      // Step 5: the settings file with blank current and base documents.
      globalSettingsFile(globalSettingsPath()),
      // Step 8, the usage-analytics objects, with recording off until a settings read decides.
      analytics(analyticsConfig(wrapperType, [this](int milliseconds) { startTimer(milliseconds); }))
{
    const juce::File userData = zavrin::ui::storageRoots().userDataDir();

    // Step 5 is the settings file's member initialisation above.

    // Step 6, the four preset families, in this order. The product has no folder of shared presets, so
    // the global lists hold the factory documents alone.
    const juce::File globalRoot = zavrin::ui::storageRoots().globalPresetsRoot();
    openPresetFamily(synthPresets, userData, globalRoot, kUserPresetFolders[0], "synth-presets",
                     zavrin::embeddedSynthPresetTexts, zavrin::ui::kPresetTypeSynthPreset,
                     zavrin::blankSynthPresetDoc(false));
    openPresetFamily(chordBanks, userData, globalRoot, kUserPresetFolders[1], "chord-banks",
                     zavrin::embeddedChordBankTexts, zavrin::ui::kPresetTypeChordBank, zavrin::blankChordBankDoc());
    openPresetFamily(phraseBanks, userData, globalRoot, kUserPresetFolders[2], "phrase-banks",
                     zavrin::embeddedPhraseBankTexts, zavrin::ui::kPresetTypePhraseBank, initialPhraseBankBaseline());
    openPresetFamily(performances, userData, globalRoot, kUserPresetFolders[3], "performances",
                     zavrin::embeddedPerformanceTexts, zavrin::ui::kPresetTypePerformance,
                     zavrin::blankPerformanceDoc());

    // Step 9: every parameter at its default, at once.
    engine.setDefaultParams();

    // Step 10: from here on every change of the tree reaches the engine.
    for (const zavrin::ParamLayoutDescriptor& descriptor : zavrin::paramLayoutDescriptors())
        valueTreeState.addParameterListener(descriptor.schema->apvtsId, this);

    // Step 11: a missing file, a folder in its place or no user folder at all counts as missing.
    importLegacyMidiSettingsPending =
        userData == juce::File{} || !userData.getChildFile(kGlobalSettingsFileName).existsAsFile();

    // Step 12: the global settings. A file of version 14 or older is upgraded and written back once; a
    // missing, unreadable or folder-shaped one leaves the blank settings and nothing is written.
    globalSettingsFile.loadAtStart();
    applyGlobalSettings(globalSettingsFile.current);

    // Step 13: the performance named by the marker (which may switch the synth mode), else the newest
    // factory performance of the synth mode that loads, else a blank one.
    loadStartupPerformance();

    // Step 14, the online services: this processor takes the usage reports and asks for its first
    // settings read; the file is read off the message thread and its result starts the deletion
    // workers and, once the main window has opened, the upload pipeline.
    analytics.start();

    // The parameter tree copies every parameter into itself on its first timer tick, on the message
    // thread. A host that destroys a fresh instance on another thread could tear the tree down under
    // that tick; copied now, a later tick touches the tree only after a parameter really changed.
    valueTreeState.copyState();

    // Step 15.
    startTimer(1000);

    // Step 16.
    registerWithDispatcher();
}

ZavrinAudioProcessor::~ZavrinAudioProcessor()
{
    // A host may destroy the processor on a thread of its own while the message thread is about to
    // run one of its timers or its parameter tree's (an LV2 instance's message thread is always the
    // plug-in's own); the message thread waits until every member is gone. A message thread that
    // does not come within the first limit is busy waiting for this thread: the tear-down goes on
    // without it rather than deadlock.
    teardownHold = MessageThreadHold::take(std::chrono::milliseconds(2000), std::chrono::milliseconds(10000));
    // Step 1: once this returns, the dispatcher never drains this processor again.
    unregisterFromDispatcher();
    // Step 2.
    stopTimer();
    // Steps 3 and 4: the usage reports go back to the previous processor, and a last counter snapshot
    // (when sharing runs) goes with the stopped pipeline to its retirement off the message thread.
    analytics.shutdown();

    // Step 5.
    for (const zavrin::ParamLayoutDescriptor& descriptor : zavrin::paramLayoutDescriptors())
        valueTreeState.removeParameterListener(descriptor.schema->apvtsId, this);
    // Step 6: the members go in reverse order of construction.
}

// ---- Dispatcher ------------------------------------------------------------------------------------

void ZavrinAudioProcessor::registerWithDispatcher()
{
    // Without a message manager nothing could drain this processor. Registration is safe from any
    // thread and never waits for the message thread, so a host that builds plug-ins on another thread
    // while its message thread waits cannot deadlock here.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    midiDispatcher.registerTarget(this);
}

void ZavrinAudioProcessor::unregisterFromDispatcher()
{
    midiDispatcher.unregisterTarget(this);
}

void ZavrinAudioProcessor::raiseMidiDispatchPending() noexcept
{
    if (!midiDispatchPending.exchange(true))
        midiDispatcher.wake();
}

bool ZavrinAudioProcessor::takeMidiDispatchPending()
{
    return midiDispatchPending.exchange(false);
}

void ZavrinAudioProcessor::timerCallback()
{
    // The deferred update check, a finished consent change or settings read, the minute snapshot.
    analytics.timerTick();
}

// ---- juce::AudioProcessor --------------------------------------------------------------------------

const juce::String ZavrinAudioProcessor::getName() const
{
    return "Zavrin";
}

void ZavrinAudioProcessor::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    const int block = std::clamp(maximumExpectedSamplesPerBlock, 1, zavrin::kEngineMaxBlock);
    {
        // prepare allocates and resets what render uses, so it never overlaps a block.
        const EngineLockGuard guard(engineLock);
        engine.prepare(newSampleRate, block);
        contendedFade.reset();
    }
    sampleRate = newSampleRate;
    samplePosition.store(0, std::memory_order_relaxed);

    {
        // The first block starts at the stored settings, with no glide from wherever the engine was.
        const EngineLockGuard guard(engineLock);
        for (const zavrin::ParamLayoutDescriptor& descriptor : zavrin::paramLayoutDescriptors())
            if (auto* value = valueTreeState.getRawParameterValue(descriptor.schema->apvtsId))
                engine.params.setImmediate(descriptor.schema->id, value->load(std::memory_order_relaxed));
    }

    if (!embeddedAudioInstalled)
    {
        // Decoding takes a second or more, so it runs without the lock; placing the material only
        // swaps pointers and takes it briefly.
        embeddedAudio.decodePending(engine);
        zavrin::EmbeddedAudioInstallResult installed;
        {
            const EngineLockGuard guard(engineLock);
            installed = embeddedAudio.installDecoded(engine);
        }
        embeddedAudioInstalled = embeddedAudio.complete();
        for (const std::string& failure : installed.failures)
            juce::Logger::writeToLog("Zavrin: " + juce::String(failure));
#if defined(__GLIBC__)
        // The install decodes and prepares through several megabytes of scratch memory (on helper
        // threads too), which the allocator would otherwise keep for itself; every instance after
        // the first takes most of its material from the others, so that scratch would be most of
        // what it adds. Given back once, after the first install.
        malloc_trim(0);
#endif
    }

    {
        const EngineLockGuard guard(engineLock);
        engine.refreshSimplifiedMacroCatalog();
    }
    touchChosenRecordings();
}

void ZavrinAudioProcessor::touchChosenRecordings()
{
    soundChoiceChanged.store(false);
    std::vector<std::shared_ptr<const zavrin::SampleRecording>> recordings;
    // More than two voices' instruments and a percussion sound hold (at most 125 zones each), so the
    // copy under the lock does not allocate.
    recordings.reserve(512);
    {
        const EngineLockGuard guard(engineLock);
        engine.appendChosenRecordings(recordings);
    }
    for (const auto& recording : recordings)
        zavrin::touchRecordingPages(*recording);
}

void ZavrinAudioProcessor::releaseResources() {}

double ZavrinAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool ZavrinAudioProcessor::acceptsMidi() const
{
    return true;
}

bool ZavrinAudioProcessor::producesMidi() const
{
    return false;
}

bool ZavrinAudioProcessor::isMidiEffect() const
{
    return false;
}

namespace
{
// Constant-initialised, so a registration made while another unit is statically initialised is
// never overwritten by this one's initialisation.
std::atomic<ZavrinAudioProcessor::EditorFactory> registeredEditorFactory{nullptr};
} // namespace

void ZavrinAudioProcessor::setEditorFactory(EditorFactory factory) noexcept
{
    registeredEditorFactory.store(factory);
}

ZavrinAudioProcessor::EditorFactory ZavrinAudioProcessor::editorFactory() noexcept
{
    return registeredEditorFactory.load();
}

juce::AudioProcessorEditor* ZavrinAudioProcessor::createEditor()
{
    if (const EditorFactory factory = editorFactory())
        return factory(*this);
    return new juce::GenericAudioProcessorEditor(*this);
}

bool ZavrinAudioProcessor::hasEditor() const
{
    return true;
}

int ZavrinAudioProcessor::getNumPrograms()
{
    return 1;
}

int ZavrinAudioProcessor::getCurrentProgram()
{
    return 0;
}

void ZavrinAudioProcessor::setCurrentProgram(int) {}

// Hosts list the one program by this name (an LV2 bundle exports it as a preset): a blank entry
// would look like a fault.
const juce::String ZavrinAudioProcessor::getProgramName(int)
{
    return getName();
}

void ZavrinAudioProcessor::changeProgramName(int, const juce::String&) {}

bool ZavrinAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // The engine renders stereo; a mono output takes the same signal. The processor has no input
    // bus, so the input side is not looked at.
    const juce::AudioChannelSet output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

// ---- Parameters ------------------------------------------------------------------------------------

void ZavrinAudioProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    // Hosts call this on the audio thread: the id is read in place, as its UTF-8 bytes, never copied.
    const auto id = zavrin::paramIdForApvtsId(
        std::string_view(parameterID.toRawUTF8(), parameterID.getNumBytesAsUTF8()));
    if (!id)
        return;
    // The bank refuses a value that is not finite and clamps any other to the registry range.
    const zavrin::ParamSchema* schema = zavrin::paramSchemaFor(*id);
    const float before = engine.params.targetValue(*id);
    if (schema == nullptr || schema->smoothed)
        engine.params.setTarget(*id, newValue);
    else
        engine.params.setImmediate(*id, newValue);
    // Loading a document sets every parameter, most to the value they already have; only a real
    // change of octave re-voices what plays.
    if (*id == zavrin::ParamID::chordOctave && engine.params.targetValue(*id) != before)
        chordOctaveChanged.store(true, std::memory_order_relaxed);
    // A new sound to play: its recordings are touched on the message thread before notes reach them.
    if ((*id == zavrin::ParamID::voice1Shape || *id == zavrin::ParamID::voice2Shape ||
         *id == zavrin::ParamID::percSound || *id == zavrin::ParamID::macroVoice ||
         *id == zavrin::ParamID::macroPercussion) &&
        engine.params.targetValue(*id) != before && !soundChoiceChanged.exchange(true))
        raiseMidiDispatchPending();
}

void ZavrinAudioProcessor::applyParamsMap(const zavrin::ParamMap& values)
{
    for (const auto& [name, value] : values)
    {
        const auto id = zavrin::paramIdForSerializedName(name);
        const zavrin::ParamSchema* schema = id ? zavrin::paramSchemaFor(*id) : nullptr;
        if (schema == nullptr || !std::isfinite(value))
            continue;
        if (auto* parameter = valueTreeState.getParameter(schema->apvtsId))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
    engine.parameterRevision.fetch_add(1, std::memory_order_relaxed);
}

void ZavrinAudioProcessor::nudgeParam(const juce::String& parameterTreeId, int step, int)
{
    juce::RangedAudioParameter* parameter = valueTreeState.getParameter(parameterTreeId);
    if (dynamic_cast<juce::AudioParameterInt*>(parameter) == nullptr)
        return;
    const auto& range = parameter->getNormalisableRange();
    const int value = zavrin::nudgedIntValue(range.convertFrom0to1(parameter->getValue()), step,
                                             static_cast<int>(range.start), static_cast<int>(range.end));
    parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(value)));
}

// ---- Chord and phrase editing ----------------------------------------------------------------------

template <typename Bank>
void ZavrinAudioProcessor::pushUndo(std::deque<Bank>& history, const Bank& bank)
{
    while (history.size() >= kUndoDepth)
        history.pop_front();
    history.push_back(bank);
}

zavrin::VoicedChordPress ZavrinAudioProcessor::voicePadPress(int pad)
{
    zavrin::Chord chord;
    zavrin::ChordPressInputs inputs;
    {
        const EngineLockGuard guard(engineLock);
        chord = engine.chord(pad);
        inputs = engine.chordPressInputs();
    }
    return zavrin::voiceChordPress(chord, zavrin::makeChordRealizationSet(chord), inputs);
}

std::uint32_t ZavrinAudioProcessor::pressChordPad(int pad, float velocity)
{
    const zavrin::VoicedChordPress press = voicePadPress(pad);
    const EngineLockGuard guard(engineLock);
    return zavrin::pressResultId(engine.playVoicedChord(press, velocity));
}

void ZavrinAudioProcessor::setChord(int pad, const zavrin::Chord& chord)
{
    if (!zavrin::isPadIndex(pad))
        return;
    pushUndo(engine.chordUndoHistory, lockedChordBank());
    const zavrin::StoredChord stored = zavrin::makeStoredChord(chord);
    const EngineLockGuard guard(engineLock);
    engine.storeChord(pad, stored);
}

std::array<zavrin::Chord, zavrin::kChordPadCount> ZavrinAudioProcessor::lockedChordBank()
{
    // A host may restore the state from another thread: the bank is read under the lock.
    const EngineLockGuard guard(engineLock);
    return engine.chords;
}

void ZavrinAudioProcessor::applyChordBatch(const std::vector<std::pair<int, zavrin::Chord>>& pairs)
{
    // A batch that changes no pad of the bank (none named, or each one equal to what it holds) leaves
    // no undo step that would undo nothing.
    const auto before = lockedChordBank();
    if (std::none_of(pairs.begin(), pairs.end(), [&before](const auto& pair) {
            return zavrin::isPadIndex(pair.first) && !(before[static_cast<std::size_t>(pair.first)] == pair.second);
        }))
        return;
    pushUndo(engine.chordUndoHistory, before);
    std::vector<std::pair<int, zavrin::StoredChord>> stored;
    stored.reserve(pairs.size());
    for (const auto& [pad, chord] : pairs)
        if (zavrin::isPadIndex(pad))
            stored.emplace_back(pad, zavrin::makeStoredChord(chord));
    const EngineLockGuard guard(engineLock);
    for (const auto& [pad, chord] : stored)
        engine.storeChord(pad, chord);
}

void ZavrinAudioProcessor::setPhraseFromEditor(int pad, const zavrin::Phrase& phrase, bool newEdit)
{
    if (!zavrin::isPadIndex(pad))
        return;
    if (newEdit)
        phraseEditOpen = false;
    zavrin::Phrase repaired = phrase;
    zavrin::validatePhrase(repaired);
    zavrin::Phrase live;
    {
        const EngineLockGuard guard(engineLock);
        live = engine.phrase(pad);
    }
    if (repaired == live)
        return;

    const std::uint32_t revision = engine.phraseBankRevision.load();
    const bool joinsGroup = !engine.phraseUndoHistory.empty() && phraseEditOpen && lastEditedPhrasePad == pad &&
                            revision == lastEditPhraseBankRevision;
    if (!joinsGroup)
        pushUndo(engine.phraseUndoHistory, engine.phrases);

    const EngineLockGuard guard(engineLock);
    engine.storeRepairedPhrase(pad, repaired);
    lastEditedPhrasePad = pad;
    lastEditPhraseBankRevision = engine.phraseBankRevision.load();
    phraseEditOpen = true;
}

zavrin::PadSelection<zavrin::kPhrasePadCount>
ZavrinAudioProcessor::applyPhraseBatch(const std::vector<std::pair<int, zavrin::Phrase>>& pairs)
{
    zavrin::PadSelection<zavrin::kPhrasePadCount> changed;
    if (pairs.empty())
        return changed;
    std::array<zavrin::Phrase, zavrin::kPhrasePadCount> before;
    {
        const EngineLockGuard guard(engineLock);
        before = engine.phrases;
    }
    std::array<bool, zavrin::kPhrasePadCount> named{};
    std::vector<std::size_t> accepted;
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        const int pad = pairs[i].first;
        if (!zavrin::isPadIndex(pad))
            continue;
        const auto slot = static_cast<std::size_t>(pad);
        // The first pair that names a pad decides for it, whether it is taken or not.
        if (named[slot])
            continue;
        named[slot] = true;
        if (!(pairs[i].second == before[slot]))
            accepted.push_back(i);
    }
    if (accepted.empty())
        return changed;

    pushUndo(engine.phraseUndoHistory, before);
    std::vector<zavrin::Phrase> repaired;
    repaired.reserve(accepted.size());
    for (const std::size_t i : accepted)
    {
        repaired.push_back(pairs[i].second);
        zavrin::validatePhrase(repaired.back());
    }
    {
        const EngineLockGuard guard(engineLock);
        for (std::size_t k = 0; k < accepted.size(); ++k)
            engine.storeRepairedPhrase(pairs[accepted[k]].first, repaired[k]);
    }
    for (const std::size_t i : accepted)
        changed.selected[static_cast<std::size_t>(pairs[i].first)] = true;
    changed.recount();
    return changed;
}

const std::array<zavrin::Phrase, zavrin::kPhrasePadCount>& ZavrinAudioProcessor::livePhrases()
{
    // Every write of a phrase raises the revision.
    if (!livePhrasesCache.valid || livePhrasesCache.revision != engine.phraseBankRevision.load())
    {
        const EngineLockGuard guard(engineLock);
        livePhrasesCache.revision = engine.phraseBankRevision.load();
        livePhrasesCache.phrases = engine.phrases;
        livePhrasesCache.valid = true;
    }
    return livePhrasesCache.phrases;
}

PhraseSuggestSnapshot ZavrinAudioProcessor::getPhraseSuggestSnapshot()
{
    PhraseSuggestSnapshot snapshot;
    snapshot.phrases = livePhrases();
    const zavrin::PolyphonyCount size = polyphony.load(std::memory_order_relaxed);
    snapshot.chordSize = (size == 5 || size == 6) ? size : zavrin::PolyphonyCount{4};
    const std::lock_guard lock(suggestionMutex);
    snapshot.session = phraseSuggestionSession;
    snapshot.phraseBankRevision = phraseBankRevision.load();
    return snapshot;
}

// The factory every plug-in format and the standalone application create the processor with.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZavrinAudioProcessor();
}
