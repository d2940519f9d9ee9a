/*
 * Gathers the choices that depend on whether the program runs standalone or inside a plug-in host,
 * and keeps combo item ids and profile ids in step. The device functions ask standaloneAudioHost()
 * at each call and fall back to the system's list or the host detection when it is null.
 * fillControllerProfileSelector() returns the id list that controllerProfileItemId() later
 * searches, so both must work from the same fill.
 */
#include "ui/dialogs/MidiInputHelpers.h"

#include "midi/ControllerProfileLookup.h"

#include <algorithm>

namespace zavrin::ui
{

void setMidiInputEnabledByUser(StandaloneAudioHost& host, const juce::String& identifier, bool enabled,
                               std::vector<std::string>& disabledInputs)
{
    host.setMidiInputEnabled(identifier, enabled);
    host.saveDeviceState();

    const std::string id = identifier.toStdString();
    // The list is rebuilt without the identifier and the identifier is then appended, which also
    // moves a repeated one to the end: switching off a in {a, b, c} gives {b, c, a}.
    std::vector<std::string> next;
    next.reserve(disabledInputs.size() + 1);
    for (const std::string& entry : disabledInputs)
        if (entry != id)
            next.push_back(entry);
    if (!enabled && !id.empty())
    {
        next.push_back(id);
        // Drops entries from the front, the oldest: with 65 entries the first one goes.
        if (next.size() > kMaxDisabledMidiInputs)
            next.erase(next.begin(), next.end() - static_cast<std::ptrdiff_t>(kMaxDisabledMidiInputs));
    }
    disabledInputs = std::move(next);
}

std::function<juce::Array<juce::MidiDeviceInfo>()>& connectedMidiInputsOverride()
{
    static std::function<juce::Array<juce::MidiDeviceInfo>()> lister;
    return lister;
}

std::function<juce::PluginHostType::HostType()>& pluginHostKindOverride()
{
    static std::function<juce::PluginHostType::HostType()> kind;
    return kind;
}

juce::Array<juce::MidiDeviceInfo> connectedMidiInputs()
{
    const auto& lister = connectedMidiInputsOverride();
    return lister ? lister() : juce::MidiInput::getAvailableDevices();
}

std::vector<std::string> mappingDetectionDeviceNames()
{
    std::vector<std::string> names;
    if (StandaloneAudioHost* host = standaloneAudioHost())
    {
        for (const juce::MidiDeviceInfo& input : host->availableMidiInputs())
            if (host->isMidiInputEnabled(input.identifier))
                names.push_back(input.name.toStdString());
        return names;
    }
    for (const juce::MidiDeviceInfo& input : connectedMidiInputs())
        names.push_back(input.name.toStdString());
    return names;
}

ControllerSetupHost controllerSetupHost()
{
    if (standaloneAudioHost() != nullptr)
        return ControllerSetupHost::Standalone;
    const auto& kind = pluginHostKindOverride();
    juce::PluginHostType host;
    // Overwrites the host type that the constructor detected, so isAbletonLive() below answers for
    // the override.
    if (kind)
        host.type = kind();
    return host.isAbletonLive() ? ControllerSetupHost::AbletonLive : ControllerSetupHost::OtherHost;
}

std::vector<std::string> fillControllerProfileSelector(juce::ComboBox& combo,
                                                       const std::vector<ControllerProfile>& profiles)
{
    combo.clear(juce::dontSendNotification);
    combo.addItem("Select your controller", kNoControllerProfileItemId);
    const ControllerProfileSelectorList ordered = controllerProfilesForSelector(profiles);
    std::vector<std::string> ids;
    ids.reserve(ordered.profiles.size());
    for (std::size_t k = 0; k < ordered.profiles.size(); ++k)
    {
        const ControllerProfile& profile = *ordered.profiles[k];
        // With two generic profiles out of five the separator goes in before k = 2; when all are
        // generic, k does not reach the count and there is none.
        if (k == ordered.genericCount && ordered.genericCount > 0)
            combo.addSeparator();
        // The menu cannot show an item without text; the profile keeps its id all the same.
        if (!profile.displayName.empty())
            combo.addItem(juce::String::fromUTF8(profile.displayName.c_str()), static_cast<int>(k) + 2);
        ids.push_back(profile.id);
    }
    combo.setSelectedId(kNoControllerProfileItemId, juce::dontSendNotification);
    return ids;
}

int controllerProfileItemId(const std::string& guess, const std::string& activeProfileId,
                            const std::vector<std::string>& profileIds)
{
    const std::string& wanted = guess.empty() ? activeProfileId : guess;
    if (wanted.empty())
        return kNoControllerProfileItemId;
    const auto it = std::find(profileIds.begin(), profileIds.end(), wanted);
    // A profile at position 3 is item 5, the same k + 2 that the fill used.
    return it == profileIds.end() ? kNoControllerProfileItemId : static_cast<int>(it - profileIds.begin()) + 2;
}

} // namespace zavrin::ui
