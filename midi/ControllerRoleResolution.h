#pragma once

#include "midi/ControllerMapping.h"
#include "midi/ControllerPhysicalControl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin
{

// The bindings a controller profile's physical controls stand for, or why they cannot be made.
struct ControllerRoleResolution
{
    bool ok = false;
    std::string error; // the failure message when `ok` is false
    // Always carries the given id and revision; bindings only on success, source domains never.
    ExpandedControllerProfile expanded;
};

// The rank of a control competing for `advanced`: its base priority, plus a bonus that lets a
// joystick axis, then a wheel (for Y), then a knob win the joystick targets. Wide enough that no
// base priority overflows.
std::int64_t effectiveRolePriority(const ControllerPhysicalControl& control, const MidiTarget& advanced);

// Turns physical controls into bindings: each role read as a target pair for the two synth modes,
// behaviour and transform filled in from the target where the control leaves both unset, one
// control kept per target (or per consumed id), sorted by source. The first fault ends it with a
// fixed message; the result then holds no bindings.
ControllerRoleResolution resolveControllerRoles(std::string profileId, std::int32_t revision,
                                                const std::vector<ControllerPhysicalControl>& controls);

} // namespace zavrin
