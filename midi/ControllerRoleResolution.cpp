/*
 * Turns a controller profile's physical controls into a list of bindings in passes over the same
 * data. The first pass makes a candidate binding and a key for each control, the second lets
 * candidates with equal keys compete by priority, and the last sorts the winners and tries them on
 * an empty mapping. Candidates point back at the caller's controls, because ranking and sorting
 * need the surface, priority and id that a binding is not given here. Faults leave through one
 * helper that empties the partial result.
 */
#include "midi/ControllerRoleResolution.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zavrin
{

namespace
{

constexpr std::string_view kParamPrefix = "param:";

struct ResolvedControl
{
    // Points into the caller's vector, so it is valid only while resolveControllerRoles runs; the
    // finished bindings do not carry it.
    const ControllerPhysicalControl* control = nullptr;
    ControllerBinding binding;
    std::string key; // what the control drives: "<advanced>|<simplified>" or "consume:<id>"
};

bool isAction(const MidiTarget& target, std::string_view actionId)
{
    return target.type == MidiTargetType::action && target.actionId == actionId;
}

ControllerRoleResolution failed(ControllerRoleResolution result, std::string message)
{
    result.ok = false;
    result.error = std::move(message);
    // The bindings are already filled when the final mapping check fails, so they must be cleared
    // here and not just left unset.
    result.expanded.bindings.clear();
    result.expanded.sourceDomains.clear();
    return result;
}

ControllerBinding consumingBinding(const ControllerPhysicalControl& control)
{
    // A swallowed source behaves like keyboard input that goes nowhere, whatever the control says.
    ControllerBinding b;
    b.source = {control.kind, control.channel, control.number};
    b.disposition = MidiBindingDisposition::consume;
    b.behavior = MidiInputBehavior::absolute;
    b.transform = MidiValueTransform::absolute;
    b.routingClass = MidiRoutingClass::legacyKeyboard;
    return b;
}

// True when `challenger` takes the place of `holder` for their shared key.
bool wins(const ResolvedControl& challenger, const ResolvedControl& holder)
{
    const std::int64_t a = effectiveRolePriority(*challenger.control, challenger.binding.target);
    const std::int64_t b = effectiveRolePriority(*holder.control, holder.binding.target);
    // With equal priority and equal ids neither side wins, so the earlier control stays.
    if (a != b)
        return a > b;
    return challenger.control->id < holder.control->id; // byte-wise; a prefix is the smaller
}

bool sourceBefore(const ResolvedControl& a, const ResolvedControl& b)
{
    const MidiSourceAddress& x = a.binding.source;
    const MidiSourceAddress& y = b.binding.source;
    // Kinds sort by enumerator value, so reordering that enum changes the order of the output.
    if (x.kind != y.kind)
        return static_cast<std::int32_t>(x.kind) < static_cast<std::int32_t>(y.kind);
    if (x.channel != y.channel)
        return x.channel < y.channel;
    if (x.number != y.number)
        return x.number < y.number;
    return a.control->id < b.control->id;
}

} // namespace

std::int64_t effectiveRolePriority(const ControllerPhysicalControl& control, const MidiTarget& advanced)
{
    // Widened to 64 bits before the bonus is added, so the sum is not formed in a narrower type.
    const std::int64_t base = control.priority;
    const bool x = isAction(advanced, "joystick.x");
    const bool y = isAction(advanced, "joystick.y");
    if (!x && !y)
        return base;
    switch (control.surface)
    {
    case ControllerSurfaceKind::joystickAxis:
        return base + 200000;
    case ControllerSurfaceKind::wheel:
        // A wheel gets no bonus on X, so there a knob of equal base priority beats it. Bonuses add
        // to the base and do not rank absolutely: on Y a wheel with base 0 scores 100000 and loses
        // to a knob with base 99001, which scores 100001.
        return base + (y ? 100000 : 0);
    case ControllerSurfaceKind::knob:
        return base + 1000;
    default:
        return base;
    }
}

ControllerRoleResolution resolveControllerRoles(std::string profileId, std::int32_t revision,
                                                const std::vector<ControllerPhysicalControl>& controls)
{
    ControllerRoleResolution result;
    result.expanded.profileId = std::move(profileId);
    result.expanded.revision = revision;
    // Tests the stored id because the parameter has already been moved from.
    if (result.expanded.profileId.empty() || revision < 1)
        return failed(std::move(result), "Controller profile id and revision are required");

    std::vector<ResolvedControl> resolved;
    resolved.reserve(controls.size());
    for (const ControllerPhysicalControl& control : controls)
    {
        if (control.id.empty())
            return failed(std::move(result), "Controller physical controls require stable ids");

        if (control.disposition == MidiBindingDisposition::consume)
        {
            // The role text of a consumed control is not read, so an unresolved role is no fault
            // here.
            resolved.push_back({&control, consumingBinding(control), "consume:" + control.id});
            continue;
        }

        std::string_view role(control.role);
        // The prefix is optional: "param:x" and "x" give the same target.
        if (role.starts_with(kParamPrefix))
            role.remove_prefix(kParamPrefix.size());
        const MidiTarget target = MidiTarget::fromId(std::string(role));
        if (target.type == MidiTargetType::none)
            return failed(std::move(result), "Controller physical control has an unresolved role");

        auto [advanced, simplified] = controllerTargetAlternatives(target);
        ControllerBinding b;
        b.source = {control.kind, control.channel, control.number};
        b.fromProfile = 0;
        b.disposition = MidiBindingDisposition::bind;
        b.behavior = control.behavior;
        b.transform = control.transform;
        b.routingClass = control.routingClass;
        // Absolute for both counts as unset. A control that sets either one keeps both of its own
        // values, and then the wheel rule below does not apply either.
        if (control.behavior == MidiInputBehavior::absolute &&
            control.transform == MidiValueTransform::absolute)
        {
            b.behavior = defaultMidiInputBehavior(advanced);
            b.transform = defaultMidiValueTransform(advanced);
            if (isAction(advanced, "joystick.y") && control.surface == ControllerSurfaceKind::wheel)
                b.transform = MidiValueTransform::unipolarModWheel;
        }
        // Built before the targets are moved into the binding, since they may no longer be read
        // afterwards.
        std::string key = advanced.toId() + "|" + simplified.toId();
        b.target = std::move(advanced);
        b.simplifiedTarget = std::move(simplified);
        if (!isControllerBindingCompatible(b))
            return failed(std::move(result), "Controller physical control has an incompatible role");
        resolved.push_back({&control, std::move(b), std::move(key)});
    }

    // One control per key; the first to claim a key holds its place in the list.
    std::vector<ResolvedControl> kept;
    std::unordered_map<std::string, std::size_t> placeOfKey;
    for (ResolvedControl& candidate : resolved)
    {
        // The size passed in is the index the candidate gets if it is pushed. A later winner
        // overwrites that same slot, so stored indices stay right: with keys A, B, A the third
        // candidate competes for slot 0.
        const auto [it, isNew] = placeOfKey.try_emplace(candidate.key, kept.size());
        if (isNew)
            kept.push_back(std::move(candidate));
        else if (wins(candidate, kept[it->second]))
            kept[it->second] = std::move(candidate);
    }

    // Must run before the bindings are moved out below, because the comparison reads their
    // sources.
    std::stable_sort(kept.begin(), kept.end(), sourceBefore);
    result.expanded.bindings.reserve(kept.size());
    for (ResolvedControl& k : kept)
        result.expanded.bindings.push_back(std::move(k.binding));

    // Applying onto an empty mapping checks what the steps above do not look at, such as a
    // consumed control with a source no message can name.
    const ControllerMappingApply apply =
        calculateControllerMappingApply(ControllerMappingState{}, result.expanded);
    if (!apply.ok)
        return failed(std::move(result), apply.error);
    result.ok = true;
    return result;
}

} // namespace zavrin
