// The main window's input duties: the computer keyboard, MIDI learn, piano mode and the MIDI inputs
// of the standalone application. Keys are scripted through the window's key-state seam; MIDI
// devices through a stand-in for the standalone application's host.

#include "ui/main/PluginEditor.h"

#include "app/platform/StandaloneAudioHost.h"
#include "app/processor/ProcessorFixture.h"
#include "support/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

// The standalone application's MIDI side without ALSA: a list of inputs, which of them are open, and
// inputs that refuse to open.
class FakeMidiHost : public zavrin::ui::StandaloneAudioHost
{
public:
    juce::AudioDeviceManager& deviceManager() override { return manager; }
    int maxOutputChannels() const override { return 2; }
    void saveDeviceState() override { ++saves; }
    juce::Array<juce::MidiDeviceInfo> availableMidiInputs() const override { return inputs; }
    bool isMidiInputEnabled(const juce::String& identifier) override
    {
        return enabled.count(identifier.toStdString()) > 0;
    }
    void setMidiInputEnabled(const juce::String& identifier, bool on) override
    {
        const std::string id = identifier.toStdString();
        enableCalls.push_back(id);
        if (!on)
            enabled.erase(id);
        else if (refusing.count(id) == 0)
            enabled.insert(id);
    }

    void plugIn(const char* name, const std::string& identifier)
    {
        inputs.add(juce::MidiDeviceInfo(name, juce::String(identifier)));
    }
    void pullOut(const std::string& identifier)
    {
        inputs.removeIf([&](const juce::MidiDeviceInfo& d) { return d.identifier.toStdString() == identifier; });
        enabled.erase(identifier);
    }

    juce::AudioDeviceManager manager;
    juce::Array<juce::MidiDeviceInfo> inputs;
    std::set<std::string> enabled;
    std::set<std::string> refusing;
    std::vector<std::string> enableCalls;
    int saves = 0;
};

class WindowInput : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        processor->performances.baseline = processor->captureCurrentPerformanceDoc();
    }

    void TearDown() override
    {
        editor.reset();
        zavrin::ui::setStandaloneAudioHost(nullptr);
        processor.reset();
        ProcessorTest::TearDown();
    }

    ZavrinAudioProcessorEditor& open()
    {
        editor = std::make_unique<ZavrinAudioProcessorEditor>(*processor);
        return *editor;
    }

    // The window as the standalone application's, with the stand-in host registered and the system's
    // device list replaced by the host's.
    ZavrinAudioProcessorEditor& openStandalone()
    {
        processor->runsStandalone.store(true);
        zavrin::ui::setStandaloneAudioHost(&host);
        open();
        editor->midiDeviceWatch.deviceList = [this] { return host.inputs; };
        return *editor;
    }

    FakeMidiHost host;
    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<ZavrinAudioProcessorEditor> editor;
};

// ---- MIDI learn -----------------------------------------------------------------------------------

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// A processor that plays: prepared, with MIDI going through its audio thread's pass and its queue to
// the message thread, as in the standalone application.
class PlayingWindow : public WindowInput
{
protected:
    void SetUp() override
    {
        WindowInput::SetUp();
        processor->prepareToPlay(kRate, kBlock);
        block({}); // takes the start-up reset
    }

    // One block with the messages at its start; returns the peak of its first channel.
    float block(std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent(m, 0);
        juce::AudioBuffer<float> buffer(2, kBlock);
        processor->processBlock(buffer, midi);
        processor->drainMidiDispatch();
        return buffer.getMagnitude(0, 0, kBlock);
    }

    // The loudest block of the next `seconds`.
    float loudestOver(double seconds)
    {
        float loudest = 0.0f;
        for (int i = 0; i < static_cast<int>(seconds * kRate / kBlock); ++i)
            loudest = std::max(loudest, block({}));
        return loudest;
    }
};

TEST_F(PlayingWindow, LearnModeBindsTheNextControllerToTheArmedControlAndSaysSo)
{
    auto& window = open();
    window.setMidiLearnMode(true);
    EXPECT_TRUE(processor->midiLearnArmed.load());
    EXPECT_TRUE(window.midiLearnOverlay.isVisible());

    processor->learnTarget = zavrin::MidiTarget::parameter("filterCutoff");
    block({juce::MidiMessage::controllerEvent(1, 74, 90)});
    EXPECT_EQ(processor->engine.midiCcMap.entries[74], zavrin::MidiTarget::parameter("filterCutoff"));
    // Learn mode stays on for the next control.
    EXPECT_TRUE(processor->midiLearnArmed.load());
    EXPECT_TRUE(window.midiLearnOverlay.isVisible());
}

TEST_F(PlayingWindow, LeavingLearnModeClearsTheTargetSoAControllerBindsNothing)
{
    auto& window = open();
    window.setMidiLearnMode(true);
    processor->learnTarget = zavrin::MidiTarget::parameter("filterCutoff");
    window.midiLearnOverlay.armedControl = &window.footer;
    const auto generation = processor->midiInputResetGeneration.load();

    window.setMidiLearnMode(false);
    EXPECT_FALSE(processor->midiLearnArmed.load());
    EXPECT_EQ(processor->learnTarget, zavrin::MidiTarget{});
    EXPECT_EQ(window.midiLearnOverlay.armedControl.getComponent(), nullptr);
    EXPECT_FALSE(window.midiLearnOverlay.isVisible());
    EXPECT_EQ(processor->midiInputResetGeneration.load(), generation + 1);

    block({juce::MidiMessage::controllerEvent(1, 75, 90)});
    EXPECT_EQ(processor->engine.midiCcMap.entries[75].type, zavrin::MidiTargetType::none);

    // Switching off again while off moves nothing.
    window.setMidiLearnMode(false);
    EXPECT_EQ(processor->midiInputResetGeneration.load(), generation + 1);
}

TEST_F(PlayingWindow, EnteringLearnModeSilencesAChordHeldInPianoMode)
{
    auto& window = open();
    processor->pianoMode.store(true);
    block({juce::MidiMessage::noteOn(1, 60, 0.8f), juce::MidiMessage::noteOn(1, 64, 0.8f),
           juce::MidiMessage::noteOn(1, 67, 0.8f)});
    ASSERT_EQ(processor->engine.pianoInput.heldCount, 3);
    const float held = loudestOver(0.3);
    ASSERT_GT(held, 0.01f);

    const auto generation = processor->midiInputResetGeneration.load();
    window.setMidiLearnMode(true);
    EXPECT_EQ(processor->midiInputResetGeneration.load(), generation + 1);
    EXPECT_EQ(processor->engine.pianoInput.heldCount, 0);
    EXPECT_EQ(processor->engine.pianoInput.voiceCount, 0);
    loudestOver(0.5); // any release tail
    EXPECT_LT(loudestOver(0.2), held * 0.01f);

    // Entering again while on resets nothing more.
    window.setMidiLearnMode(true);
    EXPECT_EQ(processor->midiInputResetGeneration.load(), generation + 1);
}

TEST_F(WindowInput, LearnModeReportsItsSurfaceAndGestures)
{
    struct Surfaces : zavrin::ui::SurfaceObservationRecorder
    {
        void enterSurface(std::int32_t id, std::int32_t reason, double) override { log.push_back({id, reason}); }
        void exitSurface(std::int32_t kind, double) override { log.push_back({-1, kind}); }
        std::vector<std::pair<int, int>> log;
    } surfaces;
    zavrin::test::RecordingInteractionRecorder gestures;
    auto& window = open();
    zavrin::ui::setSurfaceObservationRecorder(&surfaces);
    const zavrin::test::ScopedInteractionRecorder installed(gestures);

    window.setMidiLearnMode(true);
    window.setMidiLearnMode(false);
    zavrin::ui::setSurfaceObservationRecorder(nullptr);
    EXPECT_EQ(surfaces.log, (std::vector<std::pair<int, int>>{{12, 3}, {-1, 2}}));
    ASSERT_EQ(gestures.gestures.size(), 2u);
    EXPECT_EQ(gestures.gestures[0].controlId, 153);
    EXPECT_EQ(gestures.gestures[1].controlId, 155);
}

TEST_F(WindowInput, ALearnedMappingIsAnnouncedAndTheOutlineGoes)
{
    auto& window = open();
    window.setMidiLearnMode(true);
    struct Case
    {
        bool note;
        const char* label;
        int number;
        const char* text;
    };
    const Case cases[] = {
        {false, "Filter Cutoff", 74, "Filter Cutoff is now mapped to CC74"},
        {true, "Chord Pad 2", 61, "Chord Pad 2 is now mapped to C#4"},
        {true, "Chord Pad 2", 0, "Chord Pad 2 is now mapped to C-1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        window.midiLearnOverlay.armedControl = &window.footer;
        window.noticeToast.held = true;
        window.noticeToast.elapsedSeconds = 3.0f;
        if (c.note)
            window.handleMidiNoteLearned(c.label, c.number);
        else
            window.handleMidiCcLearned(c.label, c.number);
        EXPECT_EQ(window.noticeToast.message, c.text);
        EXPECT_TRUE(window.noticeToast.isVisible());
        EXPECT_FALSE(window.noticeToast.held);
        EXPECT_EQ(window.noticeToast.elapsedSeconds, 0.0f);
        EXPECT_EQ(window.midiLearnOverlay.armedControl.getComponent(), nullptr);
        EXPECT_TRUE(window.midiLearnOverlay.isVisible());
    }
}

// ---- MIDI inputs ----------------------------------------------------------------------------------

TEST_F(WindowInput, EveryInputIsEnabledUnlessSwitchedOffAndTheStateIsSavedOnlyOnAChange)
{
    processor->globalSettings.disabledMidiInputs = {"hw:2", ""};
    host.plugIn("Keys", "hw:1");
    host.plugIn("Pads", "hw:2");
    host.plugIn("Nameless", "");
    host.plugIn("Keys again", "hw:1"); // two devices may report one identifier
    host.plugIn("Broken", "hw:3");
    host.refusing.insert("hw:3");
    auto& window = openStandalone();

    window.autoEnableNewMidiDevices();
    EXPECT_EQ(host.enabled, (std::set<std::string>{"hw:1"}));
    // Each wanted input is asked once: not the switched-off one, not the empty identifier, not the
    // duplicate.
    EXPECT_EQ(host.enableCalls, (std::vector<std::string>{"hw:1", "hw:3"}));
    EXPECT_EQ(host.saves, 1);
    EXPECT_TRUE(window.midiWatchStarted);
    EXPECT_TRUE(window.midiDeviceWatch.isWatching());

    // Nothing new: nothing enabled, nothing saved; the refusing input is asked again but its refusal
    // is no change.
    host.enableCalls.clear();
    window.autoEnableNewMidiDevices();
    EXPECT_EQ(host.enableCalls, (std::vector<std::string>{"hw:3"}));
    EXPECT_EQ(host.saves, 1);

    // Only a refusing input is new: still nothing to save.
    host.plugIn("Also broken", "hw:4");
    host.refusing.insert("hw:4");
    window.autoEnableNewMidiDevices();
    EXPECT_EQ(host.saves, 1);

    // A keyboard plugged in later is enabled as the watch sees the list change; identifiers differ
    // by case only are different devices.
    host.plugIn("New keys", "HW:1");
    EXPECT_TRUE(window.midiDeviceWatch.checkNow());
    EXPECT_EQ(host.enabled, (std::set<std::string>{"hw:1", "HW:1"}));
    EXPECT_EQ(host.saves, 2);
    EXPECT_FALSE(window.midiDeviceWatch.checkNow());
}

TEST_F(WindowInput, PullingOutAnInputLetsGoOfEverythingHeldFromMidi)
{
    host.plugIn("Keys", "hw:1");
    host.plugIn("Pads", "hw:2");
    auto& window = openStandalone();
    window.autoEnableNewMidiDevices();
    EXPECT_EQ(window.knownMidiInputs, (std::vector<juce::String>{"hw:1", "hw:2"}));

    processor->setMidiChordHold(true);
    processor->setMidiPhraseHold(true);
    const auto generation = processor->midiInputResetGeneration.load();
    processor->pendingResetBits.store(0);

    // A new input lets go of nothing.
    host.plugIn("More", "hw:0");
    ASSERT_TRUE(window.midiDeviceWatch.checkNow());
    EXPECT_EQ(window.knownMidiInputs, (std::vector<juce::String>{"hw:0", "hw:1", "hw:2"}));
    EXPECT_EQ(processor->midiInputResetGeneration.load(), generation);
    EXPECT_TRUE(processor->engine.midiChordHold);

    host.pullOut("hw:1");
    ASSERT_TRUE(window.midiDeviceWatch.checkNow());
    // Records queued before are dropped, the audio thread empties its tables, the holds open.
    EXPECT_EQ(processor->midiInputResetGeneration.load(), generation + 1);
    EXPECT_NE(processor->pendingResetBits.load() & ZavrinAudioProcessor::kResetAllBit, 0u);
    EXPECT_FALSE(processor->engine.midiChordHold);
    EXPECT_FALSE(processor->engine.midiPhraseHold);
    EXPECT_EQ(window.knownMidiInputs, (std::vector<juce::String>{"hw:0", "hw:2"}));
}

TEST_F(WindowInput, OutsideTheStandaloneAppOnlyTheWatchStarts)
{
    host.plugIn("Keys", "hw:1");
    // The standalone window has not registered itself yet: nothing happens, the poll tries again.
    processor->runsStandalone.store(true);
    auto& early = open();
    early.autoEnableNewMidiDevices();
    EXPECT_FALSE(early.midiWatchStarted);
    EXPECT_FALSE(early.midiDeviceWatch.isWatching());
    editor.reset();

    // Inside a plug-in host there is no host object: the watch starts, nothing is enabled.
    processor->runsStandalone.store(false);
    auto& hosted = open();
    hosted.autoEnableNewMidiDevices();
    EXPECT_TRUE(hosted.midiWatchStarted);
    EXPECT_TRUE(hosted.midiDeviceWatch.isWatching());
    EXPECT_TRUE(host.enableCalls.empty());
    EXPECT_TRUE(hosted.knownMidiInputs.empty());
}

} // namespace
