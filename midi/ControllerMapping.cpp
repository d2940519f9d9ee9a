/*
 * Answers which binding a MIDI source hits and works out what a mapping becomes when a controller
 * profile is applied. Lookup reads the mapping without changing it. Applying a profile is also a
 * pure calculation: it returns a complete next state, counts of what changed and the change
 * counter it started from, and leaves installation to the caller. Learned bindings survive unless
 * they clash with the new profile, whereas those of the previous profile are dropped.
 */
#include "midi/ControllerMapping.h"

#include <algorithm>

namespace zavrin
{

namespace
{

// Guards the target comparisons: two consume bindings both hold none and would otherwise count as
// driving the same target.
bool isSet(const MidiTarget& target)
{
    return target.type != MidiTargetType::none;
}

// A learned binding `kept` gives way to a profile binding `placed` when both would answer the same
// source or drive the same target in either synth mode.
bool clashes(const ControllerBinding& kept, const ControllerBinding& placed)
{
    // Channel 0 overlaps with every channel: CC 7 on channel 0 clashes with CC 7 on channel 3, but
    // channels 2 and 3 do not clash.
    const bool channelsOverlap = kept.source.channel == 0 || placed.source.channel == 0 ||
                                 kept.source.channel == placed.source.channel;
    if (kept.source.kind == placed.source.kind && kept.source.number == placed.source.number &&
        channelsOverlap)
        return true;
    if (isSet(kept.target) && kept.target == placed.target)
        return true;
    return isSet(kept.simplifiedTarget) && kept.simplifiedTarget == placed.simplifiedTarget;
}

} // namespace

void removeLearnedControllerTarget(ControllerMappingState& state, const MidiTarget& target)
{
    // Named variables rather than a structured binding: older compilers refuse to capture those.
    const std::pair<MidiTarget, MidiTarget> alternatives = controllerTargetAlternatives(target);
    const MidiTarget& advanced = alternatives.first;
    const MidiTarget& simplified = alternatives.second;
    // Profile bindings stay even when they drive the target. The change counter is not raised
    // here; learnControllerBinding does that once its whole edit is done.
    std::erase_if(state.bindings,
                  [&](const ControllerBinding& b)
                  {
                      if (b.fromProfile != 0)
                          return false;
                      return (isSet(b.target) && b.target == advanced) ||
                             (isSet(b.simplifiedTarget) && b.simplifiedTarget == simplified);
                  });
}

ControllerMappingLookup lookupControllerMapping(const ControllerMappingState& state,
                                                const MidiSourceAddress& source, bool simplified)
{
    ControllerMappingLookup result;
    if (!isValidMidiSource(source))
        return result;

    const auto findOnChannel = [&](std::int32_t channel)
    {
        return std::find_if(state.bindings.begin(), state.bindings.end(),
                            [&](const ControllerBinding& b) {
                                return b.source.kind == source.kind && b.source.number == source.number &&
                                       b.source.channel == channel;
                            });
    };
    // A binding for the exact channel wins over one for any channel, wherever they stand in the
    // list. Among several on the same channel, the first wins.
    auto found = findOnChannel(source.channel);
    if (found == state.bindings.end())
        found = findOnChannel(0);
    if (found == state.bindings.end())
        return result;

    const ControllerBinding& binding = *found;
    // Points into the state's vector, so it is valid only until the bindings are changed or the
    // state is destroyed.
    result.binding = &binding;
    result.consume = binding.disposition == MidiBindingDisposition::consume;
    result.behavior = binding.behavior;
    result.transform = binding.transform;
    result.routingClass = binding.routingClass;
    // A consumed source reports no target of its own, though its behaviour, transform and routing
    // class are still filled in.
    if (!result.consume)
        result.target = simplified ? binding.simplifiedTarget : binding.target;
    return result;
}

ControllerMappingApply calculateControllerMappingApply(const ControllerMappingState& state,
                                                       const ExpandedControllerProfile& profile)
{
    ControllerMappingApply apply;
    apply.baseChangeCounter = state.changeCounter;
    // On either error below, next remains this unchanged copy and ok is not set.
    apply.next = state;

    if (profile.profileId.empty() || profile.revision < 1)
    {
        apply.error = "Controller profile id and revision are required";
        return apply;
    }
    // A single bad binding refuses the whole profile, so it is never applied in part.
    if (!std::all_of(profile.bindings.begin(), profile.bindings.end(), isControllerBindingCompatible))
    {
        apply.error = "Controller profile has an invalid binding";
        return apply;
    }

    ControllerMappingDiff diff;
    std::vector<ControllerBinding> kept;
    kept.reserve(state.bindings.size() + profile.bindings.size());
    for (const ControllerBinding& b : state.bindings)
    {
        // Bindings of the earlier profile go whatever its id was. Consume bindings go as well but
        // are not counted, since the figure covers only driving ones.
        if (b.fromProfile == 1)
        {
            if (b.disposition == MidiBindingDisposition::bind)
                ++diff.removedPrevious;
            continue;
        }
        kept.push_back(b);
    }

    // The profile's own bindings are appended after this loop, so they are tested against the kept
    // ones and not against each other.
    for (const ControllerBinding& placed : profile.bindings)
        std::erase_if(kept,
                      [&](const ControllerBinding& k)
                      {
                          if (!clashes(k, placed))
                              return false;
                          // A binding is erased at its first clash, so one that clashes with two
                          // placed bindings still counts once.
                          if (k.fromProfile == 0)
                              ++diff.replacedLearned;
                          return true;
                      });

    // Counted before the profile's bindings join the list and after the clashing ones have left
    // it.
    diff.keptLearned = static_cast<std::int32_t>(std::count_if(
        kept.begin(), kept.end(), [](const ControllerBinding& b) { return b.fromProfile == 0; }));

    for (const ControllerBinding& b : profile.bindings)
    {
        // The copy is stamped with this profile's id and revision, replacing whatever the incoming
        // binding carried.
        ControllerBinding placed = b;
        placed.fromProfile = 1;
        placed.profileId = profile.profileId;
        placed.profileRevision = profile.revision;
        if (placed.disposition == MidiBindingDisposition::bind)
            ++diff.added;
        else
            ++diff.disabledInputs;
        kept.push_back(std::move(placed));
    }

    // Read from the old state, because next always gets channel 0. It is true when a mapping
    // limited to, say, channel 5 is opened up.
    diff.inputChannelToAll = state.midiInputChannel != 0;
    apply.next.bindings = std::move(kept);
    apply.next.midiInputChannel = 0;
    apply.next.profileId = profile.profileId;
    apply.next.profileRevision = profile.revision;
    apply.diff = diff;
    // Set last, so it is true only when next and diff are both complete.
    apply.ok = true;
    return apply;
}

} // namespace zavrin
