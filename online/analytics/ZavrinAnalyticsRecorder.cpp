/*
 * Turns reported gestures and surface visits into counts. A gesture goes to one of two tables, the
 * plain one when its value is negative and otherwise the one for its bounded slot, and nothing is
 * touched while recording is off.
 */
#include "online/analytics/ZavrinAnalyticsRecorder.h"

using namespace zavrin;

void ZavrinAnalyticsRecorder::record(std::int32_t controlId, std::int32_t interactionKind, std::int32_t inputOrigin,
                                     std::int32_t value)
{
    if (!recording)
        return;
    // Compared as unsigned numbers, so negative ones are out of range.
    const auto control = static_cast<std::uint32_t>(controlId);
    const auto kind = static_cast<std::uint32_t>(interactionKind);
    const auto origin = static_cast<std::uint32_t>(inputOrigin);
    if (value < 0)
    {
        if (kind < kInteractionKinds && origin < kInputOrigins && control < kCountedControls)
            ++counters.counts[control][kind][origin];
        return;
    }
    if (kind >= kInteractionKinds || origin >= kInputOrigins)
        return;
    const ControlEntry* entry = controlEntryFor(static_cast<ControlId>(controlId));
    // A value on a control without a range is dropped, not counted as a plain gesture.
    if (entry == nullptr || !entry->boundedPropertyName || value > entry->boundedMaximum)
        return;
    const auto slot = boundedControlSlot(static_cast<ControlId>(controlId));
    if (!slot || *slot >= kBoundedSlots || static_cast<std::uint32_t>(value) >= kBoundedValues)
        return;
    // A mouse press with padIndex 15 on PhraseBankPad, whose slot is 3, raises
    // boundedCounts[3][5][0][15].
    ++counters.boundedCounts[*slot][kind][origin][static_cast<std::size_t>(value)];
}

void ZavrinAnalyticsRecorder::enterSurface(std::int32_t surfaceId, std::int32_t openReason, double timeMs)
{
    // The numbers are only cast here, not checked against their enumerations.
    if (recording)
        tracker.enter(static_cast<SurfaceId>(surfaceId), static_cast<OpenReason>(openReason), timeMs);
}

void ZavrinAnalyticsRecorder::exitSurface(std::int32_t exitKind, double timeMs)
{
    if (recording)
        tracker.exit(static_cast<ExitKind>(exitKind), timeMs);
}
