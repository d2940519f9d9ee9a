#pragma once

// What the upload and deletion workers share: the one service address of the build, the rule that
// only https (or loopback, for tests) is ever used, a request that a stopping worker can cancel, the
// retry back-off, and a background thread whose stop waits only so long.

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zavrin::ui
{

// The scheme, host and port of the maker's service, fixed when the program is built; empty by
// default, and then nothing is ever sent. Nothing at run time can change it.
std::string configuredServiceAddress();

inline constexpr const char* kServiceUserAgent = "Zavrin/0.8.0 (Linux)";
inline constexpr int kServiceConnectTimeoutMs = 5000;

// True for an https address, or an http address on the loopback interface; the deletion proof and
// the installation identity never travel in clear to another machine.
bool isUsableServiceAddress(const std::string& baseUrl);

// Where a worker stands with the service, for the settings dialog and the tests.
enum class ServiceStatus : std::int32_t
{
    NoServiceConfigured = 0,
    Waiting = 1,
    Sent = 2,
    Failed = 3,
};

// "no service configured", "waiting", "sent", "failed".
const char* serviceStatusText(ServiceStatus status) noexcept;

// The exit flag, wake-up event and in-flight request of one worker thread, shared between the thread
// and its owner so that the owner can stop it from outside.
class WorkerSignal
{
public:
    void requestExit();
    bool exitRequested() const noexcept { return exit.load(std::memory_order_acquire); }
    void wake();
    // Waits until woken, asked to exit, or the time is up.
    void waitFor(int milliseconds);

    // Sends one request and answers its status code; 0 without a connection, when cancelled, or when
    // asked to exit before it started. No redirect is followed; the answer's body is not read.
    int send(const juce::URL& url, bool usePost, const juce::String& command, const juce::String& headers);

    // A GET whose body is read, at most maxBodyBytes of it, when the status is 200 to 299 (a longer
    // body is cut there, so a reader with that limit refuses it). Same status rules as send.
    int fetch(const juce::URL& url, const juce::String& headers, std::size_t maxBodyBytes, std::string& body);

    void markEnded();
    // Waits until the thread has ended or the time is up; true when it has ended.
    bool waitUntilEnded(int milliseconds);

private:
    // Publishes the request so that a stop cancels it; null when a stop came first.
    std::shared_ptr<juce::WebInputStream> open(const juce::URL& url, bool usePost, const juce::String& command,
                                               const juce::String& headers);
    void finish();

    std::atomic<bool> exit{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool woken = false;
    bool ended = false;
    std::shared_ptr<juce::WebInputStream> inFlight;
};

// A worker thread whose stop cancels the request in flight and then waits at most a limit. A thread
// still busy after the limit is left to finish on its own: everything it touches is kept alive by
// the shared pointers its body holds.
class BoundedWorkerThread
{
public:
    static constexpr int kJoinLimitMs = 10000;

    BoundedWorkerThread() = default;
    ~BoundedWorkerThread() { stop(); }
    BoundedWorkerThread(const BoundedWorkerThread&) = delete;
    BoundedWorkerThread& operator=(const BoundedWorkerThread&) = delete;

    void start(const juce::String& name, std::shared_ptr<WorkerSignal> signal, std::function<void()> body);
    // True when the thread ended within the limit (or never ran).
    bool stop(int limitMs = kJoinLimitMs);
    bool isRunning() const;

private:
    std::shared_ptr<WorkerSignal> signal;
    std::thread thread;
};

// Failed attempts wait 60 s, then twice as long after each further failure, up to an hour.
class RetryBackoff
{
public:
    static constexpr std::int64_t kFirstDelayMs = 60000;
    static constexpr std::int64_t kMaxDelayMs = 3600000;

    void onFailure(std::int64_t nowMs) noexcept;
    void onSuccess() noexcept { delayMs = 0, notBeforeMs = 0; }
    bool mayTry(std::int64_t nowMs) const noexcept { return nowMs >= notBeforeMs; }
    std::int64_t currentDelayMs() const noexcept { return delayMs; }
    std::int64_t notBefore() const noexcept { return notBeforeMs; }

private:
    std::int64_t delayMs = 0;
    std::int64_t notBeforeMs = 0;
};

// Wall-clock milliseconds.
std::int64_t nowMs();

} // namespace zavrin::ui
