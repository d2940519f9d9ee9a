/*
 * Fetches the release manifest on a worker thread, compares its version with this build's, and
 * hands the Outcome on twice: to onOutcome on the worker, then, when a newer version was found, to
 * onNewerVersion through post. The settings side stands apart: stampUpdateCheck marks a due check
 * as begun and hands back the former stamp, which recordUpdateOutcome needs later to undo the mark
 * of a cancelled check. The thread works on a shared State, so it can outlive the checker that
 * started it.
 */
#include "online/UpdateChecker.h"

#include "online/OnlineServicesSettingsFile.h"
#include "online/updates/ReleaseManifest.h"

#include "documents/DocumentJson.h"

#include <thread>

namespace zavrin::ui
{

struct UpdateChecker::State
{
    std::string serviceAddress;
    std::function<void(const std::string&)> onNewerVersion;
    std::function<void(const Outcome&)> onOutcome;
    std::function<void(std::function<void()>)> post;
    std::shared_ptr<WorkerSignal> signal = std::make_shared<WorkerSignal>();

    void run()
    {
        const Outcome outcome = check(serviceAddress, *signal);
        // Runs before the exit check below, so a cancelled outcome is reported too, on the worker
        // thread.
        if (onOutcome)
            onOutcome(outcome);
        // The task owns copies of the callback and the version, because it may run after this
        // State is gone.
        if (outcome.completed && !outcome.latestVersion.empty() && !signal->exitRequested() && post
            && onNewerVersion)
            post([callback = onNewerVersion, version = outcome.latestVersion] { callback(version); });
    }
};

UpdateChecker::UpdateChecker(std::string serviceAddress, std::function<void(const std::string&)> onNewerVersion,
                             std::function<void(const Outcome&)> onOutcome,
                             std::function<void(std::function<void()>)> postToMessageThread)
    : state(std::make_shared<State>())
{
    state->serviceAddress = std::move(serviceAddress);
    state->onNewerVersion = std::move(onNewerVersion);
    state->onOutcome = std::move(onOutcome);
    state->post = std::move(postToMessageThread);
}

UpdateChecker::~UpdateChecker()
{
    thread.stop(kStopLimitMs);
}

void UpdateChecker::start()
{
    auto s = state;
    thread.start("Zavrin Update", s->signal, [s] { s->run(); });
}

bool UpdateChecker::isRunning() const
{
    return thread.isRunning();
}

UpdateChecker::Outcome UpdateChecker::check(const std::string& serviceAddress, WorkerSignal& signal)
{
    Outcome outcome;
    // Without a service nothing leaves the machine, and nothing is newer.
    if (!isUsableServiceAddress(serviceAddress))
    {
        // Completed with an empty version, so recording this outcome clears a version stored
        // earlier.
        outcome.completed = true;
        return outcome;
    }
    const juce::URL url(juce::String(serviceAddress) + kManifestPath);
    std::string body;
    // One byte beyond the documents' limit, so that a longer answer is refused by the reader.
    const int status =
        signal.fetch(url, juce::String("User-Agent: ") + kServiceUserAgent, kMaxDocumentTextBytes + 1, body);
    ReleaseManifestDoc manifest;
    // A stop counts even when the answer arrived whole: the outcome is then cancelled, not
    // completed, and its stamp can be put back.
    if (status < 200 || status > 299 || signal.exitRequested() || !readReleaseManifest(body, manifest))
    {
        outcome.cancelled = signal.exitRequested();
        return outcome;
    }
    outcome.completed = true;
    if (isNewerVersion(manifest.latestVersion, kProductVersion))
        outcome.latestVersion = manifest.latestVersion;
    return outcome;
}

void stampUpdateCheck(OnlineServicesSettingsDoc& doc, std::int64_t now, bool& due,
                      std::optional<std::int64_t>& previousCheck)
{
    due = isUpdateCheckDue(now, doc.lastUpdateCheckUnixSeconds);
    if (!due)
        return;
    previousCheck = doc.lastUpdateCheckUnixSeconds;
    doc.lastUpdateCheckUnixSeconds = now;
}

void recordUpdateOutcome(const juce::File& settingsFile, std::int64_t checkTime,
                         std::optional<std::int64_t> previousCheck, const UpdateChecker::Outcome& outcome)
{
    // A check that could not reach the service keeps its stamp: no other check before the day is over.
    if (!outcome.completed && !outcome.cancelled)
        return;
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        OnlineServicesSettingsFile settings(settingsFile);
        // A later stamp, written by another instance while this check ran, differs from checkTime
        // and stays.
        const auto result = settings.tryMutateDetailed([&](OnlineServicesSettingsDoc& doc) {
            if (outcome.completed)
                doc.availableUpdateVersion = outcome.latestVersion;
            else if (doc.lastUpdateCheckUnixSeconds == checkTime)
                doc.lastUpdateCheckUnixSeconds = previousCheck;
        });
        // Only a busy file leads to another attempt; fifty pauses of 10 ms add up to about half a
        // second on the calling thread.
        if (result != OnlineServicesSettingsFile::FileOpResult::Busy)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace zavrin::ui
