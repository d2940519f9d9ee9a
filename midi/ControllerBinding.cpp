/*
 * Holds the rules that decide which MIDI bindings make sense and what a target gets when nothing
 * else is specified. Enumeration values are converted to and from stored words, with unknown input
 * falling back to a default on both sides. The compatibility check and the default functions sort
 * targets the same way, into parameters, joystick axes and other actions, so a change to one
 * grouping affects both. Parameters that exist in two synth modes are matched through one constant
 * table. Nothing here keeps state.
 */
#include "midi/ControllerBinding.h"

#include <algorithm>

namespace zavrin
{

namespace
{

// Joystick axes are actions by type but take continuous values, so the check and the defaults must
// separate them from actions that are pressed.
bool isJoystickAction(const MidiTarget& target)
{
    return target.type == MidiTargetType::action &&
           (target.actionId == "joystick.x" || target.actionId == "joystick.y");
}

bool isGateAction(const MidiTarget& target)
{
    return target.type == MidiTargetType::action &&
           (target.actionId == "hold.chord" || target.actionId == "hold.phrase" ||
            target.actionId == "ratchet.duplet" || target.actionId == "ratchet.triplet");
}

// Matches either side of a pair, so the advanced and the simplified name find the same entry. The
// pointer refers to the constant table and stays valid; it is null for actions and for parameters
// without a pair.
const ControllerTargetPair* findTargetPair(const MidiTarget& target)
{
    if (target.type != MidiTargetType::parameter)
        return nullptr;
    const auto found =
        std::find_if(kControllerTargetPairs.begin(), kControllerTargetPairs.end(),
                     [&](const ControllerTargetPair& pair)
                     { return pair.advanced == target.paramId || pair.simplified == target.paramId; });
    return found == kControllerTargetPairs.end() ? nullptr : &*found;
}

// Negative values wrap to large ones, for example -1 to 4294967295, so a single upper bound
// rejects them too.
template <typename Enum>
std::uint32_t asUnsigned(Enum value)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}

} // namespace

std::string_view midiBindingDispositionName(MidiBindingDisposition value)
{
    return value == MidiBindingDisposition::consume ? "consume" : "bind";
}

std::string_view midiInputBehaviorName(MidiInputBehavior value)
{
    switch (value)
    {
    case MidiInputBehavior::trigger:
        return "trigger";
    case MidiInputBehavior::toggle:
        return "toggle";
    case MidiInputBehavior::gate:
        return "gate";
    // Leaves the switch for the shared return below, which also serves values outside the
    // enumeration.
    case MidiInputBehavior::absolute:
        break;
    }
    return "absolute";
}

std::string_view midiValueTransformName(MidiValueTransform value)
{
    switch (value)
    {
    case MidiValueTransform::centered:
        return "centered";
    case MidiValueTransform::unipolarModWheel:
        return "unipolarModWheel";
    case MidiValueTransform::absolute:
        break;
    }
    return "absolute";
}

std::string_view midiRoutingClassName(MidiRoutingClass value)
{
    return value == MidiRoutingClass::surfaceControl ? "surfaceControl" : "legacyKeyboard";
}

MidiBindingDisposition midiBindingDispositionFromName(std::string_view word)
{
    return word == "consume" ? MidiBindingDisposition::consume : MidiBindingDisposition::bind;
}

MidiInputBehavior midiInputBehaviorFromName(std::string_view word, MidiSourceKind kind)
{
    // "pad" on a CC source matches none of the tests and ends as absolute.
    if (word == "trigger" || (word == "pad" && kind != MidiSourceKind::cc))
        return MidiInputBehavior::trigger;
    if (word == "toggle")
        return MidiInputBehavior::toggle;
    if (word == "gate")
        return MidiInputBehavior::gate;
    return MidiInputBehavior::absolute;
}

MidiValueTransform midiValueTransformFromName(std::string_view word)
{
    if (word == "centered")
        return MidiValueTransform::centered;
    if (word == "unipolarModWheel")
        return MidiValueTransform::unipolarModWheel;
    return MidiValueTransform::absolute;
}

MidiRoutingClass midiRoutingClassFromName(std::string_view word)
{
    return word == "surfaceControl" ? MidiRoutingClass::surfaceControl : MidiRoutingClass::legacyKeyboard;
}

bool isControllerBindingCompatible(const ControllerBinding& binding)
{
    // Channel 0 is "any channel" here, so only the upper bounds apply; as unsigned values, negative
    // numbers land above them.
    if (static_cast<std::uint32_t>(binding.source.channel) > static_cast<std::uint32_t>(kMidiChannelCount) ||
        static_cast<std::uint32_t>(binding.source.number) >= static_cast<std::uint32_t>(kMidiNumberCount))
        return false;
    // Each bound is the last enumerator of its type, so a value appended to an enumeration is
    // refused until its bound here is moved.
    if (asUnsigned(binding.behavior) > asUnsigned(MidiInputBehavior::gate) ||
        asUnsigned(binding.transform) > asUnsigned(MidiValueTransform::unipolarModWheel) ||
        asUnsigned(binding.routingClass) > asUnsigned(MidiRoutingClass::legacyKeyboard))
        return false;

    const bool levelBehavior = binding.behavior == MidiInputBehavior::absolute;
    const bool plainTransform = binding.transform == MidiValueTransform::absolute;
    // A consumed source drives nothing, so it must carry no target and keep the plain behaviour
    // and transform.
    if (binding.disposition == MidiBindingDisposition::consume)
        return binding.target.type == MidiTargetType::none &&
               binding.simplifiedTarget.type == MidiTargetType::none && levelBehavior && plainTransform;

    // Both modes need a target of the same kind: a parameter in one mode cannot be paired with an
    // action or with nothing in the other.
    if (binding.target.type == MidiTargetType::none || binding.simplifiedTarget.type != binding.target.type)
        return false;
    // Only a CC may drive a parameter; a note bound to one is refused whatever its behaviour.
    if (binding.target.type == MidiTargetType::parameter)
        return levelBehavior && plainTransform && binding.source.kind == MidiSourceKind::cc;
    // The range test above leaves centered and unipolarModWheel as the transforms that pass here.
    if (isJoystickAction(binding.target))
        return levelBehavior && !plainTransform;
    // The remaining targets need trigger, toggle or gate, with the value left unmapped.
    return !levelBehavior && plainTransform;
}

MidiTarget controllerTargetPair(const MidiTarget& target)
{
    const ControllerTargetPair* pair = findTargetPair(target);
    if (pair == nullptr)
        return target;
    // Works in both directions: filterCutoff gives macroFilter, and macroFilter gives
    // filterCutoff.
    return MidiTarget::parameter(
        std::string(pair->advanced == target.paramId ? pair->simplified : pair->advanced));
}

std::pair<MidiTarget, MidiTarget> controllerTargetAlternatives(const MidiTarget& target)
{
    const ControllerTargetPair* pair = findTargetPair(target);
    if (pair == nullptr)
        return {target, target};
    // The order comes from the table and not from the argument, so macroFilter also gives
    // filterCutoff first and macroFilter second.
    return {MidiTarget::parameter(std::string(pair->advanced)),
            MidiTarget::parameter(std::string(pair->simplified))};
}

MidiInputBehavior defaultMidiInputBehavior(const MidiTarget& target)
{
    if (target.type == MidiTargetType::parameter || isJoystickAction(target))
        return MidiInputBehavior::absolute;
    if (isGateAction(target))
        return MidiInputBehavior::gate;
    return MidiInputBehavior::trigger;
}

MidiValueTransform defaultMidiValueTransform(const MidiTarget& target)
{
    return isJoystickAction(target) ? MidiValueTransform::centered : MidiValueTransform::absolute;
}

MidiValueTransform defaultLearnMidiValueTransform(const MidiTarget& target)
{
    // Only the vertical axis differs; joystick.x falls through to the ordinary default, centered.
    if (target.type == MidiTargetType::action && target.actionId == "joystick.y")
        return MidiValueTransform::unipolarModWheel;
    return defaultMidiValueTransform(target);
}

} // namespace zavrin
