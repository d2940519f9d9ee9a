/*
 * Keeps a list of gesture slots with what they report and turns a finished gesture into one
 * interaction record. An owner builds a binding with analyticsBindingFor, which looks the control
 * up in the registry, and stores it with bindAnalytics. completeGesture later finds it by slot,
 * works out the value and hands it to recordInteraction.
 */
#include "ui/toolkit/AuditableTarget.h"

#include "online/registries/AnalyticsRecorderSlots.h"

#include <algorithm>

namespace zavrin::ui
{

AnalyticsBinding analyticsBindingFor(ControlId controlId, std::optional<std::int32_t> boundedValue,
                                     std::function<std::int32_t()> boundedValueProvider)
{
    const ControlEntry* entry = controlEntryFor(controlId);
    return {controlId, entry != nullptr ? static_cast<std::int32_t>(entry->interactionKind) : -1,
            boundedValue, std::move(boundedValueProvider)};
}

void AuditableTarget::bindAnalytics(GestureSlot slot, AnalyticsBinding binding)
{
    // The search comes first so that a slot stands in the list at most once; completeGesture
    // relies on the first match.
    const auto found = std::find_if(bindings.begin(), bindings.end(),
                                    [slot](const auto& pair) { return pair.first == slot; });
    if (found != bindings.end())
        found->second = std::move(binding);
    else
        bindings.emplace_back(slot, std::move(binding));
}

void AuditableTarget::completeGesture(GestureSlot slot, InputOrigin origin) const
{
    const auto found = std::find_if(bindings.begin(), bindings.end(),
                                    [slot](const auto& pair) { return pair.first == slot; });
    if (found == bindings.end())
        return;

    // A copy, so that a provider that rebinds this slot does not pull the binding from under itself.
    const AnalyticsBinding binding = found->second;
    std::int32_t value = -1;
    // A provider's result is final: if it returns -1, that is reported and the fixed value is not
    // tried.
    if (binding.boundedValueProvider)
        value = binding.boundedValueProvider();
    else if (binding.boundedValue)
        value = *binding.boundedValue;

    recordInteraction(static_cast<std::int32_t>(binding.controlId), binding.interactionKind,
                      static_cast<std::int32_t>(origin), value);
}

std::vector<GestureSlot> AuditableTarget::boundSlots() const
{
    std::vector<GestureSlot> slots;
    slots.reserve(bindings.size());
    for (const auto& pair : bindings)
        slots.push_back(pair.first);
    return slots;
}

} // namespace zavrin::ui
