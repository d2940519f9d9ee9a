#pragma once

#include <cstdint>

namespace zavrin
{

// The answer of the confirmation shown before sharing of usage data stops.
enum class ConsentAction : std::int32_t
{
    StopSharing = 0, // "Stop sharing data"
    KeepSharing = 1, // "Continue sharing data"
};

// How a successful change of the usage-data choice in the settings dialog turned out; the main window
// tells the player by the value.
enum class ConsentOutcome : std::int32_t
{
    SharingGranted = 0,               // sharing switched on with the switch
    StoppedDeletionRequested = 1,     // sharing stopped, the shared data to be deleted
    DeletionRequestedSharingKept = 2, // the shared data to be deleted, sharing goes on under a new identity
    SharingKept = 3,                  // sharing goes on, nothing deleted
    StoppedDataRetained = 4,          // sharing stopped, the shared data kept
};

} // namespace zavrin
