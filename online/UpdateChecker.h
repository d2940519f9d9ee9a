#pragma once

// The daily update check's network side and its record in the shared settings file: a thread that
// GETs the release manifest once, compares its latest version with this build's, and writes the
// outcome into the online-services settings file; plus the stamping change that marks a check as
// started, which every instance sees.

#include "online/OnlineServicesSettingsDoc.h"
#include "online/ServiceConnection.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zavrin::ui
{

class UpdateChecker
{
public:
    struct Outcome
    {
        // The manifest was fetched and read.
        bool completed = false;
        // The fetch or the reading failed while the thread was being asked to stop.
        bool cancelled = false;
        // The manifest's version when it is newer than this build's, else empty.
        std::string latestVersion;
    };

    static constexpr const char* kManifestPath = "/api/v1/updates/linux/beta.json";
    // A stop waits this long for the thread after cancelling the request in flight.
    static constexpr int kStopLimitMs = 4000;

    // serviceAddress: empty (or not usable) means no request is made and the check finds nothing
    // newer. onNewerVersion is handed to post, which must run it on the message thread.
    UpdateChecker(std::string serviceAddress, std::function<void(const std::string&)> onNewerVersion,
                  std::function<void(const Outcome&)> onOutcome,
                  std::function<void(std::function<void()>)> postToMessageThread);
    // Asks the thread to stop, cancels the request in flight and waits at most kStopLimitMs.
    ~UpdateChecker();

    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Starts "Zavrin Update" (thread names hold 15 characters).
    void start();
    bool isRunning() const;

    // The fetch, the reading and the comparison, on the calling thread.
    static Outcome check(const std::string& serviceAddress, WorkerSignal& signal);

    struct State;

private:
    std::shared_ptr<State> state;
    BoundedWorkerThread thread;
};

// The stamping change: when a check is due at `now` for the document's stamp, remembers the old
// stamp in previousCheck, stamps the document with now and sets due; otherwise clears due.
void stampUpdateCheck(OnlineServicesSettingsDoc& doc, std::int64_t now, bool& due,
                      std::optional<std::int64_t>& previousCheck);

// Writes an outcome into the settings file, as its own file object, from any thread: a completed
// check stores its version (empty clears it); a cancelled one puts back the previous stamp while
// the file still holds this check's. A failed check changes nothing. Up to 50 attempts 10 ms apart
// while the file is busy.
void recordUpdateOutcome(const juce::File& settingsFile, std::int64_t checkTime,
                         std::optional<std::int64_t> previousCheck, const UpdateChecker::Outcome& outcome);

} // namespace zavrin::ui
