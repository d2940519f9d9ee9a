#pragma once

#include <cstdint>

namespace zavrin
{

// How a successful change of the usage-data choice in the settings dialog turned out.
enum class ConsentOutcome : std::int32_t
{
    SharingOn = 0,                // sharing switched on with the sharing toggle
    StoppedAndDeletionRequested = 1,
    KeptAndDeletionRequested = 2, // sharing kept, the earlier data to be deleted
    OnWithoutDeletion = 3,
    StoppedDataKept = 4,
};

} // namespace zavrin
