// MIDI learn, profile commits, learn labels and the chord-edit context.

#include "app/processor/ZavrinAudioProcessor.h"

#include "midi/ControllerBindingDocs.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

using zavrin::EngineLockGuard;

namespace
{

// Ties an action id, as a MidiTarget stores it, to the text shown for it; labelForTarget searches
// the entries in order.
struct ActionLabel
{
    std::string_view actionId;
    const char* label;
};

// The size is written out, so a new entry means raising 14 too. A size left too large would add an
// entry with an empty id and a null label, which an empty actionId would match.
constexpr std::array<ActionLabel, 14> kActionLabels = {{
    {"joystick.x", "Joystick X"},
    {"joystick.y", "Joystick Y"},
    {"transport.play", "Play"},
    {"transport.stop", "Stop"},
    {"transport.playPause", "Play/Pause"},
    {"transport.tap", "Tap Tempo"},
    {"transport.sync", "Host Sync"},
    {"hold.chord", "Hold Chord"},
    {"hold.phrase", "Hold Phrase"},
    {"ratchet.duplet", "Duplet Ratchet"},
    {"ratchet.triplet", "Triplet Ratchet"},
    {"octave.down", "Octave Down"},
    {"octave.up", "Octave Up"},
    {"quantize.cycle", "Chord Quantize"},
}};

} // namespace

void ZavrinAudioProcessor::bindControllerCc(int channel, int number, const zavrin::MidiTarget& target)
{
    bindController(zavrin::MidiSourceKind::cc, channel, number, target);
}

void ZavrinAudioProcessor::bindControllerNote(int channel, int number, const zavrin::MidiTarget& target)
{
    bindController(zavrin::MidiSourceKind::note, channel, number, target);
}

// Learns into a copy, so a refused binding leaves the live mapping, the undo step and the held
// inputs as they were.
void ZavrinAudioProcessor::bindController(zavrin::MidiSourceKind kind, int channel, int number,
                                          const zavrin::MidiTarget& target)
{
    zavrin::ControllerMappingState learned = controllerMapping;
    if (!zavrin::learnControllerBinding(learned, {kind, channel, number}, target))
        return;
    // A learned change cannot be undone as a profile application.
    previousControllerMapping.reset();
    if (kind == zavrin::MidiSourceKind::note)
        bindLearnMapEntry(true, number, target);
    controllerMapping = std::move(learned);
    // Built from controllerMapping, so it has to come after the move.
    rebuildSurfaceNoteMask();
    // Records queued under the old mapping carry the old generation, and dispatchMidiEvent drops
    // them.
    midiInputResetGeneration.fetch_add(1);
    resetMidiActionInputs();
}

// Installs a computed mapping only if the live one has not moved on meanwhile: an application
// based on counter 4 is refused once the counter stands at 5. The replaced mapping is kept as the
// single undo step.
bool ZavrinAudioProcessor::commitControllerMappingApply(const zavrin::ControllerMappingApply& apply)
{
    if (!apply.ok || apply.baseChangeCounter != controllerMapping.changeCounter)
        return false;
    previousControllerMapping = controllerMapping;
    // Copied field by field because the counter has to go on from its live value, not take the one
    // in apply.next.
    controllerMapping.bindings = apply.next.bindings;
    controllerMapping.sourceDomains = apply.next.sourceDomains;
    controllerMapping.midiInputChannel = apply.next.midiInputChannel;
    controllerMapping.profileId = apply.next.profileId;
    controllerMapping.profileRevision = apply.next.profileRevision;
    ++controllerMapping.changeCounter;
    installControllerMappingChange(true);
    return true;
}

bool ZavrinAudioProcessor::undoControllerMappingApply()
{
    if (!previousControllerMapping)
        return false;
    // The counter moves on from where it stands rather than coming back with the earlier mapping:
    // an application computed against the undone mapping carries that same number and must be
    // refused, not installed over the mapping it was not computed for.
    const std::uint64_t counter = controllerMapping.changeCounter;
    controllerMapping = std::move(*previousControllerMapping);
    // An optional that was moved from still holds a value; without the reset a second undo would
    // install the emptied mapping.
    previousControllerMapping.reset();
    controllerMapping.changeCounter = counter + 1;
    installControllerMappingChange(true);
    return true;
}

void ZavrinAudioProcessor::clearControllerMappings()
{
    // Clearing cannot be undone. It also leaves the MIDI input channel alone, hence the false
    // passed below.
    previousControllerMapping.reset();
    ++controllerMapping.changeCounter;
    controllerMapping.bindings.clear();
    controllerMapping.profileId.clear();
    controllerMapping.profileRevision = 0;
    installControllerMappingChange(false);
}

// Brings the published tables, the learn maps, the engine and the settings file in line with
// controllerMapping, so the caller must have finished changing the mapping first. The steps that
// take engineLock themselves stay outside the locked block.
void ZavrinAudioProcessor::installControllerMappingChange(bool takeInputChannel)
{
    rebuildSurfaceNoteMask();
    midiInputResetGeneration.fetch_add(1);
    rebuildLearnMaps();
    {
        const EngineLockGuard guard(engineLock);
        if (takeInputChannel)
            engine.midiInputChannel = std::clamp(controllerMapping.midiInputChannel, 0, 16);
        // Pads held under the old bindings are let go now, as their note off may no longer lead to
        // the same target.
        resetPerformanceInput(false, true);
    }
    resetMidiActionInputs();
    saveGlobalSettings();
}

juce::String ZavrinAudioProcessor::labelForTarget(const zavrin::MidiTarget& target) const
{
    switch (target.type)
    {
    case zavrin::MidiTargetType::parameter:
    {
        const auto id = zavrin::paramIdForSerializedName(target.paramId);
        const zavrin::ParamSchema* schema = id ? zavrin::paramSchemaFor(*id) : nullptr;
        return schema != nullptr ? juce::String(schema->label) : juce::String();
    }
    case zavrin::MidiTargetType::chordPad:
        // Pads count from 0 in the code and from 1 on screen: pad 0 reads "Chord Pad 1".
        return "Chord Pad " + juce::String(target.pad + 1);
    case zavrin::MidiTargetType::phrasePad:
        return "Phrase Pad " + juce::String(target.pad + 1);
    case zavrin::MidiTargetType::action:
        for (const ActionLabel& entry : kActionLabels)
            if (entry.actionId == target.actionId)
                return entry.label;
        // An action without an entry in the table shows its id rather than nothing.
        return juce::String::fromUTF8(target.actionId.c_str());
    case zavrin::MidiTargetType::none:
        break;
    }
    return {};
}

void ZavrinAudioProcessor::setChordEditContext(bool editing, int pad, bool toSearch)
{
    chordEditActive.store(editing);
    chordEditPad.store(pad);
    // Search applies only during an edit, so ending the edit switches it off whatever the caller
    // passes.
    chordEditToSearch.store(toSearch && editing);
    {
        const EngineLockGuard guard(engineLock);
        for (zavrin::DirectNoteSlot& slot : engine.captureVoices)
        {
            // A negative note marks a free slot. The voice is stopped before the slot is wiped,
            // because the wipe loses the handle noteOff needs.
            if (slot.note >= 0)
                engine.synth.noteOff(slot.handle);
            slot = zavrin::DirectNoteSlot{};
        }
        engine.chordCapture.reset();
        resetPerformanceInput(false, true);
    }
    // Called once the lock is released; the empty update tells the listener that the capture
    // starts over.
    if (onChordCaptureUpdate)
        onChordCaptureUpdate(pad, zavrin::Engine::ChordCaptureUpdate{});
}
