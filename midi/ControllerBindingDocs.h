#pragma once

// The controller mapping as the global settings store it, and the rules the processor's learn, profile
// commit and settings apply share: stored binding records to bindings and back, the behaviour a newly
// learned binding gets, and the learn maps a mapping implies.

#include "documents/BindingDocs.h"
#include "midi/ControllerBinding.h"
#include "midi/ControllerMapping.h"
#include "midi/MidiCcMap.h"

#include <string>
#include <vector>

namespace zavrin
{

// A stored behaviour word: "trigger", "toggle", "gate"; in a note binding also "pad" (trigger);
// anything else absolute. Exact and case-sensitive.
MidiInputBehavior behaviorFromName(const std::string& name, bool noteBinding);

// The behaviour of a newly learned binding: the target's default, except that a hold learned on
// anything but the sustain pedal (CC 64, any channel) latches (toggle) instead of holding (gate).
MidiInputBehavior defaultLearnBehavior(const MidiSourceAddress& source, const MidiTarget& target);

// A stored record as a binding, field by field. An empty or unusable simplified target stands for the
// advanced one. The channel and number are kept as stored; `isControllerBindingCompatible` decides
// whether they can be used.
ControllerBinding controllerBindingFromDoc(const MidiCcBindingDoc& doc);
ControllerBinding controllerBindingFromDoc(const MidiNoteBindingDoc& doc);
MidiCcBindingDoc ccBindingDoc(const ControllerBinding& binding);
MidiNoteBindingDoc noteBindingDoc(const ControllerBinding& binding);

// The bindings a settings document installs, CC records first, each list in order. A CC record the
// compatibility check rejects first gets its target's learn behaviour and default transform; what is
// still rejected then is left out.
std::vector<ControllerBinding> acceptedBindings(const std::vector<MidiCcBindingDoc>& ccDocs,
                                                const std::vector<MidiNoteBindingDoc>& noteDocs);

// The one rule for the learn maps, used after a settings apply and after a profile commit alike: both
// maps are cleared, then every driving binding of the mapping (consume bindings never) puts its
// number on the target of the current synth mode in the map of its kind.
void rebuildLearnMaps(const ControllerMappingState& mapping, bool simplified, MidiCcMap& ccMap, MidiCcMap& noteMap);

// MIDI learn inside the mapping: the target leaves every other learned source, then the first binding
// of the same source is re-aimed in place (keeping its profile id and revision) or a learned binding
// is appended. Raises the change counter. A source that no binding can hold (channel outside 0..16,
// number outside 0..127) or a none target changes nothing and gives false.
bool learnControllerBinding(ControllerMappingState& mapping, const MidiSourceAddress& source,
                            const MidiTarget& target);

} // namespace zavrin
