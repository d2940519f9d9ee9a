// Playing from the computer keyboard, MIDI learn, piano mode and the MIDI inputs of the standalone app.
#include "ui/main/PluginEditor.h"

#include "app/platform/StandaloneAudioHost.h"

#include <algorithm>
#include <string>

void ZavrinAudioProcessorEditor::applyPianoMode(bool) {}

void ZavrinAudioProcessorEditor::releaseAllQwertyHeld() {}

bool ZavrinAudioProcessorEditor::isAnyModalOpen() const
{
    return false;
}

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
