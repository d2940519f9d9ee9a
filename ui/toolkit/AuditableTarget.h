#pragma once

#include "online/registries/AnalyticsVocabulary.h"
#include "online/registries/ControlRegistry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace juce
{
class Component;
}

namespace zavrin::ui
{

// One kind of gesture within one control. Main is the control's own gesture (a click, the end of a
// drag, a pad press); Dismiss is a dialog closed by Escape or a click outside its card. Controls with
// more gestures use further numbers of their own (up to 8), written GestureSlot{n}.
enum class GestureSlot : std::int32_t
{
    Main = 0,
    Dismiss = 4,
};

// What one gesture slot of a control reports.
struct AnalyticsBinding
{
    ControlId controlId{};
    std::int32_t interactionKind = -1;        // the registry entry's kind; -1 for an id without an entry
    std::optional<std::int32_t> boundedValue; // fixed for this widget, e.g. which of five shape buttons
    std::function<std::int32_t()>
        boundedValueProvider; // worked out at report time; wins over the fixed value
};

// A binding whose interaction kind comes from the registry, as every binding's must.
AnalyticsBinding analyticsBindingFor(ControlId controlId,
                                     std::optional<std::int32_t> boundedValue = std::nullopt,
                                     std::function<std::int32_t()> boundedValueProvider = {});

// The mixin through which a control reports its finished gestures to the installed interaction
// recorder. A control inherits it beside juce::Component; its owner binds each slot once after
// construction.
class AuditableTarget
{
public:
    virtual ~AuditableTarget() = default;

    // The slots this control reports; every control lists exactly the slots it binds.
    virtual std::vector<GestureSlot> auditableSlots() const = 0;

    // Inner child components that take the user's input (for example an inline rename editor).
    virtual std::vector<juce::Component*> internalChildren() const { return {}; }

    // Binds a slot; binding a slot again replaces its binding where it stands.
    void bindAnalytics(GestureSlot slot, AnalyticsBinding binding);

    // Reports one finished gesture of a slot; an unbound slot reports nothing. The value is the
    // provider's result, else the fixed value, else -1, and is worked out before any lock is taken,
    // even when no recorder is installed.
    void completeGesture(GestureSlot slot, InputOrigin origin) const;

    // The bound slots, in the order they were first bound.
    std::vector<GestureSlot> boundSlots() const;

private:
    std::vector<std::pair<GestureSlot, AnalyticsBinding>> bindings;
};

} // namespace zavrin::ui
