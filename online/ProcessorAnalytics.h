#pragma once

// The audio processor's side of the online services: the cached online-services settings and the
// settings reads that refresh them, the usage counters with their recorder and the upload pipeline
// that follows the cached consent, privacy choices made in the settings dialog, and the daily update
// check. Everything here runs on the message thread; file, lock and network work runs on the job
// threads, the upload worker and the update checker, which hand results back through shared records
// that the processor's timer takes (timerTick). No job holds a pointer to this object.
//
// Sharing runs only while the processor's main window has been opened once, no consent change is
// running or has just failed, the cached settings are Loaded, consent is Granted and there is an
// installation identity. The recorder starts with recording off and is switched on only by a start
// of the pipeline.

#include "online/AnalyticsBackgroundJobs.h"
#include "online/AnalyticsDeletionService.h"
#include "online/AnalyticsUploadWorker.h"
#include "online/OnlineServicesSettingsFile.h"
#include "online/ServiceConnection.h"
#include "online/UpdateChecker.h"
#include "online/analytics/AnalyticsCollectionQueue.h"
#include "online/analytics/AnalyticsCounters.h"
#include "online/analytics/ZavrinAnalyticsRecorder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace zavrin::ui
{

class ProcessorAnalytics
{
public:
    using LoadState = OnlineServicesSettingsFile::LoadState;
    // The consent generation and the identity the user saw when choosing.
    using ExpectedState = std::optional<std::pair<std::uint64_t, std::string>>;

    static constexpr int kTimerIntervalMs = 1000;
    // While a consent change or a deferred update check waits for its result.
    static constexpr int kFastTimerIntervalMs = 25;
    static constexpr std::uint32_t kSnapshotIntervalMs = 60000;
    static constexpr std::int32_t kDeletionRetryMs = 60000;

    struct Config
    {
        // Where "online-services-settings.json" and "analytics-queue" live.
        juce::File userDataFolder;
        // Scheme, host and port of the service; empty sends nothing.
        std::string serviceAddress = configuredServiceAddress();
        // Null: the process-wide service. Another one must outlive every job this object posts.
        AnalyticsDeletionService* deletionService = nullptr;
        RuntimeFormat runtimeFormat = RuntimeFormat::Unknown;
        // Restarts the owner's timer at the given interval.
        std::function<void(int)> setTimerInterval;
        // Runs a function later on the message thread (the update check's newer version).
        std::function<void(std::function<void()>)> postToMessageThread;
        // The millisecond counter the minute snapshots are timed with; null: JUCE's.
        std::function<std::uint32_t()> millisecondCounter;
    };

    // A settings read in flight: filled by the read job, taken by the timer once done.
    struct AnalyticsSettingsRead
    {
        std::atomic<bool> done{false};
        bool ok = false;
        bool editorOpened = false;
        OnlineServicesSettingsDoc doc;
        LoadState state = LoadState::NotLoaded;
    };

    // A consent change in flight: filled by the consent job, taken by the timer once done.
    struct AnalyticsTransitionResult
    {
        std::atomic<bool> done{false};
        // Recorded, applied, and no upload of the old consent still running.
        bool ok = false;
        bool keepPausedOnFailure = true;
        OnlineServicesSettingsDoc doc;
        // NotLoaded: the processor keeps its own copy.
        LoadState state = LoadState::NotLoaded;
    };

    // The update check's stamping, done on the settings-read job thread.
    struct DeferredUpdateCheck
    {
        std::atomic<bool> finished{false};
        bool due = true;
        std::optional<std::int64_t> previousCheck;
        std::int64_t checkTime = 0;
    };

    explicit ProcessorAnalytics(Config config);
    // Leaves the recorder list and stops the pipeline when shutdown was not called.
    ~ProcessorAnalytics();

    ProcessorAnalytics(const ProcessorAnalytics&) = delete;
    ProcessorAnalytics& operator=(const ProcessorAnalytics&) = delete;

    // The processor's construction step: makes the shared objects the background threads use, joins
    // the processors' list (the newest processor receives every usage report) and asks for the first
    // settings read. No file is touched here.
    void start();
    // The processor's destruction steps: gives the usage reports back to the previous processor and
    // hands a last snapshot, when sharing runs, to the retirement of the pipeline.
    void shutdown();
    // The processor's timer: deferred update check, consent change, settings read, minute snapshot.
    void timerTick();

    // The timer's minute snapshot: while recording, once 60 s have passed since the last one, the
    // counts go into the queue and start again from zero; a full queue drops the snapshot and the
    // counts carry over.
    void takeMinuteSnapshot();

    // One queued MIDI record handled on the message thread.
    void noteMidiEventHandled() noexcept { ++midiEventCount; }

    void requestAnalyticsSettingsRead();
    void refreshAnalyticsFromDisk();
    // Callers switch recording off first. With a final snapshot the waiting snapshots and that one
    // become batch files once the old worker has ended; without, they are discarded.
    void stopAnalyticsPipeline(std::unique_ptr<CounterSnapshot> finalSnapshot);
    // The main window's construction; acts the first time only.
    void noteEditorOpened();
    // done is called once on the message thread: at once with false when another change is in
    // flight, otherwise from timerTick with whether the change is complete.
    void changeAnalyticsConsentAsync(bool share, bool deleteExistingData, bool eraseAndKeepSharing,
                                     ExpectedState expected, std::function<void(bool)> done);
    // At most once a day per user account; onNewerVersion runs on the message thread.
    void checkForUpdateIfDue(std::function<void(const std::string&)> onNewerVersion);
    std::unique_ptr<UpdateChecker> startUpdateChecker(std::function<void(const std::string&)> onNewerVersion,
                                                      std::int64_t checkTime, std::optional<std::int64_t> previousCheck);
    void startAnalyticsDeletionWorker(const std::string& installationId);

    juce::File settingsPath() const;
    juce::File queueFolder() const;

    // ---- State, message thread only ---------------------------------------------------------------
    // Taken by start. Declared first, so it ends last: after the update checker and the pipeline
    // have been handed off, the last processor's lease joins the online services' threads.
    std::unique_ptr<OnlineServicesThreadsLease> threadsLease;
    std::uint32_t midiEventCount = 0;
    std::uint32_t midiEventCountAtSnapshot = 0;
    InteractionCounterBank analyticsCounters;
    SurfaceObservationTracker surfaceTracker;
    ZavrinAnalyticsRecorder analyticsRecorder{analyticsCounters, surfaceTracker};
    // The cached settings; replaced by completed settings reads and consent changes.
    OnlineServicesSettingsFile onlineServicesSettings;
    std::shared_ptr<AnalyticsCollectionQueue> analyticsQueue = std::make_shared<AnalyticsCollectionQueue>();
    std::unique_ptr<AnalyticsUploadWorker> analyticsUploadWorker;
    std::string activeInstallationId;
    bool editorOpened = false;
    std::uint64_t activeConsentGeneration = 0;
    std::uint32_t lastSnapshotMs = 0;
    bool analyticsPaused = false;
    std::shared_ptr<AnalyticsSettingsRead> pendingSettingsRead;
    std::shared_ptr<AnalyticsTransitionResult> pendingConsentChange;
    std::function<void(bool)> consentChangeCallback;
    std::unique_ptr<UpdateChecker> updateChecker;
    std::shared_ptr<DeferredUpdateCheck> deferredUpdateCheck;
    std::function<void(const std::string&)> deferredUpdateCallback;

private:
    AnalyticsDeletionService& deletionService() const;
    std::uint32_t millisecondCounter() const;
    void setTimerInterval(int milliseconds) const;
    // A snapshot of the live counters; the MIDI count since the last snapshot.
    std::unique_ptr<CounterSnapshot> makeSnapshot() const;
    void startPipeline(const OnlineServicesSettingsDoc& doc);

    Config config;
    bool listed = false;
};

} // namespace zavrin::ui
