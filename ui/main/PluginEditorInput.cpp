// Playing from the computer keyboard, MIDI learn, piano mode and the MIDI inputs of the standalone app.
#include "ui/main/PluginEditor.h"

#include "app/platform/StandaloneAudioHost.h"
#include "ui/main/rules/MidiLearnNotice.h"

#include <algorithm>
#include <string>

void ZavrinAudioProcessorEditor::applyPianoMode(bool) {}

void ZavrinAudioProcessorEditor::handlePianoModeToggled(bool) {}

void ZavrinAudioProcessorEditor::applyGridLayoutChange() {}

void ZavrinAudioProcessorEditor::releaseAllQwertyHeld() {}

bool ZavrinAudioProcessorEditor::isAnyModalOpen() const
{
    return false;
}

// ---- MIDI learn -------------------------------------------------------------------------------------

namespace
{

// Silences what a MIDI keyboard plays directly in piano mode. Caller holds the engine lock.
void stopPianoNotesLocked(zavrin::Engine& engine)
{
    engine.stopAllPianoDirectVoices();
    engine.pianoInput.reset();
    engine.sequencer.resetChordInput(engine.synth);
    engine.voicer.reset();
}

} // namespace

void ZavrinAudioProcessorEditor::setMidiLearnMode(bool on)
{
    if (on)
    {
        if (!processor.midiLearnArmed.load())
        {
            // Whatever MIDI holds is let go, and MIDI queued before this moment is not learned.
            processor.midiInputResetGeneration.fetch_add(1);
            {
                const zavrin::EngineLockGuard guard(processor.engineLock);
                if (processor.pianoMode.load())
                    stopPianoNotesLocked(processor.engine);
                processor.resetPerformanceInput(false, true);
            }
            processor.resetMidiActionInputs();
        }
        processor.midiLearnArmed.exchange(true);
    }
    else
    {
        if (processor.midiLearnArmed.load())
            processor.midiInputResetGeneration.fetch_add(1);
        processor.midiLearnArmed.exchange(false);
        processor.learnTarget = {};
    }

    midiLearnOverlay.setVisible(on);
    if (on)
    {
        midiLearnOverlay.completeGesture(MidiLearnOverlay::kActivateSlot, zavrin::ui::InputOrigin::Mouse);
        zavrin::ui::reportSurfaceEntered(midiLearnOverlay.observedSurface, zavrin::OpenReason::UserAction);
    }
    else
    {
        midiLearnOverlay.armedControl = nullptr;
        midiLearnOverlay.completeGesture(MidiLearnOverlay::kCancelSlot, zavrin::ui::InputOrigin::Mouse);
        zavrin::ui::reportSurfaceExited(zavrin::ExitKind::Close);
    }
    midiLearnOverlay.repaint();
    showJoystickLearnButtons(on);
}

void ZavrinAudioProcessorEditor::showMappingNotice(const juce::String& text)
{
    // Learn mode stays on for the next control; only the outline goes.
    midiLearnOverlay.armedControl = nullptr;
    midiLearnOverlay.repaint();
    noticeToast.held = false;
    noticeToast.elapsedSeconds = 0.0f;
    noticeToast.layoutFor(text);
}

void ZavrinAudioProcessorEditor::handleMidiCcLearned(const juce::String& targetLabel, int controller)
{
    showMappingNotice(juce::String(zavrin::controllerMappedNotice(targetLabel.toStdString(), controller)));
}

void ZavrinAudioProcessorEditor::handleMidiNoteLearned(const juce::String& targetLabel, int note)
{
    showMappingNotice(juce::String(zavrin::noteMappedNotice(targetLabel.toStdString(), note)));
}

void ZavrinAudioProcessorEditor::showJoystickLearnButtons(bool) {}

// ---- MIDI inputs ------------------------------------------------------------------------------------

namespace
{

// Device identifiers are the platform's; nothing here reads them, they are only compared byte for
// byte (they may be empty, or the same for two devices).
std::vector<std::string> sortedIdentifiers(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(devices.size()));
    for (const auto& device : devices)
        ids.push_back(device.identifier.toStdString());
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool listHas(const std::vector<std::string>& list, const std::string& id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}

} // namespace

void ZavrinAudioProcessorEditor::autoEnableNewMidiDevices()
{
    zavrin::ui::StandaloneAudioHost* host = zavrin::ui::standaloneAudioHost();
    // The standalone window registers itself as the host after it made this window: try again on the
    // next poll rather than watching as if inside a plug-in host.
    if (host == nullptr && processor.runsStandalone.load())
        return;

    if (!midiWatchStarted)
    {
        midiWatchStarted = true;
        midiDeviceWatch.start([this] { autoEnableNewMidiDevices(); });
    }

    if (host != nullptr)
    {
        // An input that went away takes with it everything it was holding: chords, phrase pads,
        // hold gates and ratchets played from it would otherwise never be let go.
        const std::vector<std::string> available = sortedIdentifiers(host->availableMidiInputs());
        std::vector<std::string> known;
        known.reserve(knownMidiInputs.size());
        for (const auto& id : knownMidiInputs)
            known.push_back(id.toStdString());
        const bool anyVanished = std::any_of(known.begin(), known.end(),
                                             [&](const std::string& id) { return !listHas(available, id); });
        if (anyVanished)
        {
            processor.midiInputResetGeneration.fetch_add(1);
            {
                const zavrin::EngineLockGuard guard(processor.engineLock);
                processor.resetPerformanceInput(false, true);
            }
            processor.resetMidiActionInputs();
        }
        knownMidiInputs.clear();
        for (const auto& id : available)
            knownMidiInputs.push_back(juce::String(id));

        // Every input is enabled except those the player switched off; an input that refuses to
        // open stays closed and is no reason to save.
        std::vector<std::string> wanted;
        for (const auto& device : host->availableMidiInputs())
        {
            const std::string id = device.identifier.toStdString();
            if (id.empty() || listHas(processor.globalSettings.disabledMidiInputs, id) || listHas(wanted, id))
                continue;
            wanted.push_back(id);
        }
        bool changed = false;
        for (const auto& id : wanted)
        {
            const juce::String identifier(id);
            if (host->isMidiInputEnabled(identifier))
                continue;
            host->setMidiInputEnabled(identifier, true);
            if (host->isMidiInputEnabled(identifier))
                changed = true;
        }
        if (changed)
            host->saveDeviceState();
    }

    refreshMidiDeviceRows();
}

void ZavrinAudioProcessorEditor::refreshMidiDeviceRows() {}
