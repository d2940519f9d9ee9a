#pragma once

#include "midi/ControllerBinding.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin
{

// A record that expanded profiles and the mapping state carry in lists. Nothing creates one or
// reads it; the lists are only kept and copied.
struct ControllerSourceDomain
{
    bool operator==(const ControllerSourceDomain& other) const = default;
};

// The processor's current controller mapping.
struct ControllerMappingState
{
    std::vector<ControllerBinding> bindings; // order matters for lookup and for refilling the learn maps
    std::vector<ControllerSourceDomain> sourceDomains;
    std::int32_t midiInputChannel = 0; // 0 all channels, else the one channel 1..16 listened to
    std::string profileId;             // the applied profile; empty when none
    std::int32_t profileRevision = 0;
    std::uint64_t changeCounter = 0; // raised by every change of the mapping

    bool operator==(const ControllerMappingState& other) const = default;
};

// A controller profile in the resolved form that applying it uses.
struct ExpandedControllerProfile
{
    std::string profileId;
    std::int32_t revision = 0;
    std::vector<ControllerBinding> bindings; // one per resolved physical control
    std::vector<ControllerSourceDomain> sourceDomains;

    bool operator==(const ExpandedControllerProfile& other) const = default;
};

// What a source is bound to for one synth mode.
struct ControllerMappingLookup
{
    const ControllerBinding* binding = nullptr; // inside the state; valid until the state changes
    MidiTarget target;                          // none when nothing was found or the binding consumes
    bool consume = false;
    MidiInputBehavior behavior = MidiInputBehavior::absolute;
    MidiValueTransform transform = MidiValueTransform::absolute;
    MidiRoutingClass routingClass = MidiRoutingClass::legacyKeyboard;
};

// What applying a profile would change, shown before it is committed.
struct ControllerMappingDiff
{
    std::int32_t added = 0;           // profile bindings that drive a target
    std::int32_t replacedLearned = 0; // learned bindings that clash with a profile binding
    std::int32_t removedPrevious = 0; // driving bindings of the previously applied profile
    std::int32_t keptLearned = 0;
    std::int32_t disabledInputs = 0; // profile bindings that consume their source
    bool inputChannelToAll = false;  // MIDI input was limited to one channel

    bool operator==(const ControllerMappingDiff& other) const = default;
};

// A computed application of a profile: a detached value, committed only while the state's change
// counter still equals `baseChangeCounter`.
struct ControllerMappingApply
{
    bool ok = false;
    std::string error;
    std::uint64_t baseChangeCounter = 0;
    ControllerMappingState next;
    ControllerMappingDiff diff;
};

// MIDI learn clears the target first: removes, in order, every learned binding of the target or of
// its counterpart in the other synth mode. Profile bindings stay.
void removeLearnedControllerTarget(ControllerMappingState& state, const MidiTarget& target);

// The binding of a message's source: one on exactly its channel before one on any channel, and the
// first in the list among equals. A source that no message can have finds nothing.
ControllerMappingLookup lookupControllerMapping(const ControllerMappingState& state,
                                                const MidiSourceAddress& source, bool simplified);

// The state after applying a profile, with what it changes; `state` itself is left alone.
ControllerMappingApply calculateControllerMappingApply(const ControllerMappingState& state,
                                                       const ExpandedControllerProfile& profile);

} // namespace zavrin
