/*
 * Moves controller bindings between stored records and the live mapping, and edits that mapping
 * during MIDI learn. Loading converts each record, checks it with the shared compatibility rule
 * and keeps those that pass. Learning first frees the target from other learned sources, then
 * reuses or appends a binding for the source. The learn maps are derived from the mapping's
 * bindings and the current synth mode, so they have to be rebuilt when either changes.
 */
#include "midi/ControllerBindingDocs.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace zavrin
{

namespace
{

// CC and note records name their number field differently, so the caller passes the number and
// everything else is read by common field names.
template <typename Doc>
ControllerBinding bindingFromDoc(const Doc& doc, MidiSourceKind kind, std::int32_t number)
{
    ControllerBinding binding;
    binding.source = {kind, doc.channel, number};
    binding.target = MidiTarget::fromId(doc.target);
    // There are two fallbacks: an empty id is replaced by the main target's id, and an id that
    // parses to none is replaced by the parsed main target on the next line.
    const MidiTarget simplified = MidiTarget::fromId(doc.simplifiedTarget.empty() ? doc.target : doc.simplifiedTarget);
    binding.simplifiedTarget = simplified.type == MidiTargetType::none ? binding.target : simplified;
    binding.fromProfile = doc.learned ? 0 : 1;
    binding.disposition = midiBindingDispositionFromName(doc.disposition);
    binding.profileId = doc.profileId;
    binding.profileRevision = doc.profileRevision;
    binding.behavior = midiInputBehaviorFromName(doc.behavior, kind);
    binding.transform = midiValueTransformFromName(doc.transform);
    binding.routingClass = midiRoutingClassFromName(doc.routingClass);
    return binding;
}

// The member pointer selects the field that receives the number, cc or note, which lets one body
// write both record types. A field added here needs its counterpart in bindingFromDoc, or it is
// lost on reload.
template <typename Doc>
Doc docFromBinding(const ControllerBinding& binding, std::int32_t Doc::*number)
{
    Doc doc;
    doc.*number = binding.source.number;
    doc.target = binding.target.toId();
    doc.channel = binding.source.channel;
    doc.simplifiedTarget = binding.simplifiedTarget.toId();
    doc.behavior = std::string(midiInputBehaviorName(binding.behavior));
    doc.transform = std::string(midiValueTransformName(binding.transform));
    doc.routingClass = std::string(midiRoutingClassName(binding.routingClass));
    doc.disposition = std::string(midiBindingDispositionName(binding.disposition));
    // Only 0 counts as learned; any other value is stored as placed by a profile.
    doc.learned = binding.fromProfile == 0;
    doc.profileId = binding.profileId;
    doc.profileRevision = binding.profileRevision;
    return doc;
}

bool isHoldAction(const MidiTarget& target)
{
    return target.type == MidiTargetType::action && (target.actionId == "hold.chord" || target.actionId == "hold.phrase");
}

// A source a binding may name: channel 0 (any) or 1..16, number 0..127, both tested as unsigned.
bool isBindableSource(const MidiSourceAddress& source)
{
    return static_cast<std::uint32_t>(source.channel) <= static_cast<std::uint32_t>(kMidiChannelCount) &&
           static_cast<std::uint32_t>(source.number) < static_cast<std::uint32_t>(kMidiNumberCount);
}

} // namespace

MidiInputBehavior behaviorFromName(const std::string& name, bool noteBinding)
{
    return midiInputBehaviorFromName(name, noteBinding ? MidiSourceKind::note : MidiSourceKind::cc);
}

MidiInputBehavior defaultLearnBehavior(const MidiSourceAddress& source, const MidiTarget& target)
{
    const MidiInputBehavior behavior = defaultMidiInputBehavior(target);
    const bool sustainPedal = source.kind == MidiSourceKind::cc && source.number == 64;
    // hold.chord learned on CC 20 becomes a toggle but stays a gate on CC 64. The ratchet actions
    // are gates too, yet are not holds, so they stay gates on any source.
    if (isHoldAction(target) && behavior == MidiInputBehavior::gate && !sustainPedal)
        return MidiInputBehavior::toggle;
    return behavior;
}

ControllerBinding controllerBindingFromDoc(const MidiCcBindingDoc& doc)
{
    return bindingFromDoc(doc, MidiSourceKind::cc, doc.cc);
}

ControllerBinding controllerBindingFromDoc(const MidiNoteBindingDoc& doc)
{
    return bindingFromDoc(doc, MidiSourceKind::note, doc.note);
}

MidiCcBindingDoc ccBindingDoc(const ControllerBinding& binding)
{
    return docFromBinding(binding, &MidiCcBindingDoc::cc);
}

MidiNoteBindingDoc noteBindingDoc(const ControllerBinding& binding)
{
    return docFromBinding(binding, &MidiNoteBindingDoc::note);
}

std::vector<ControllerBinding> acceptedBindings(const std::vector<MidiCcBindingDoc>& ccDocs,
                                                const std::vector<MidiNoteBindingDoc>& noteDocs)
{
    std::vector<ControllerBinding> accepted;
    for (const MidiCcBindingDoc& doc : ccDocs)
    {
        ControllerBinding binding = controllerBindingFromDoc(doc);
        // Only behaviour and transform are repaired. A parameter stored with "toggle" becomes
        // absolute and passes, while a record on channel 17 still fails the second check. Records
        // without a target are not repaired, since there is nothing to derive defaults from.
        if (!isControllerBindingCompatible(binding) && binding.target.type != MidiTargetType::none)
        {
            binding.behavior = defaultLearnBehavior(binding.source, binding.target);
            binding.transform = defaultMidiValueTransform(binding.target);
        }
        if (isControllerBindingCompatible(binding))
            accepted.push_back(std::move(binding));
    }
    // Note records get no repair: one that fails the check is dropped at once.
    for (const MidiNoteBindingDoc& doc : noteDocs)
    {
        ControllerBinding binding = controllerBindingFromDoc(doc);
        if (isControllerBindingCompatible(binding))
            accepted.push_back(std::move(binding));
    }
    return accepted;
}

void rebuildLearnMaps(const ControllerMappingState& mapping, bool simplified, MidiCcMap& ccMap, MidiCcMap& noteMap)
{
    // Clearing first removes numbers whose binding has gone or is now consumed.
    ccMap.clearAll();
    noteMap.clearAll();
    for (const ControllerBinding& binding : mapping.bindings)
    {
        if (binding.disposition != MidiBindingDisposition::bind)
            continue;
        // The maps are keyed by number alone, so bindings for CC 7 on channels 1 and 2 address the
        // same entry.
        MidiCcMap& map = binding.source.kind == MidiSourceKind::cc ? ccMap : noteMap;
        // The map refuses numbers outside 0..127 itself.
        map.bind(binding.source.number, simplified ? binding.simplifiedTarget : binding.target);
    }
}

bool learnControllerBinding(ControllerMappingState& mapping, const MidiSourceAddress& source,
                            const MidiTarget& target)
{
    // Refused before anything is touched, so a false result leaves both the bindings and the
    // change counter as they were.
    if (!isBindableSource(source) || target.type == MidiTargetType::none)
        return false;
    const auto [advanced, simplified] = controllerTargetAlternatives(target);
    // This must run before the search below, because erasing elements invalidates iterators and
    // references into the vector. It can also remove this source's own learned binding, which is
    // then appended afresh.
    removeLearnedControllerTarget(mapping, target);

    const auto same = std::find_if(mapping.bindings.begin(), mapping.bindings.end(),
                                   [&source](const ControllerBinding& binding) { return binding.source == source; });
    ControllerBinding& binding = same != mapping.bindings.end() ? *same : mapping.bindings.emplace_back();
    binding.source = source;
    binding.target = advanced;
    binding.simplifiedTarget = simplified;
    // A re-aimed profile binding becomes a learned one, so a later profile apply no longer drops
    // it as a leftover of the previous profile.
    binding.fromProfile = 0;
    binding.disposition = MidiBindingDisposition::bind;
    binding.behavior = defaultLearnBehavior(source, advanced);
    // A CC learned on joystick.y gets unipolarModWheel, while a note on the same target gets
    // centered.
    binding.transform = source.kind == MidiSourceKind::cc ? defaultLearnMidiValueTransform(advanced)
                                                          : defaultMidiValueTransform(advanced);
    binding.routingClass = MidiRoutingClass::surfaceControl;
    // Profile calculations record this counter as their base, so raising it marks earlier results
    // as made from an older mapping.
    ++mapping.changeCounter;
    return true;
}

} // namespace zavrin
