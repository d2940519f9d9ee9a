/*
 * Decides which service addresses may be contacted and runs blocking web requests that another
 * thread can cut short. An address passes a textual check of scheme, host and port before anything
 * else about it matters. Requests go through WorkerSignal, whose single mutex and condition
 * variable cover the exit, wake and ended flags and the request in flight. BoundedWorkerThread
 * pairs such a signal with a thread: stopping it requests exit, which cancels the request, then
 * waits a limited time for the ended mark. The retry delay and the clock reading serve callers
 * that space out their attempts.
 */
#include "online/ServiceConnection.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#ifndef ZAVRIN_ONLINE_SERVICE_ADDRESS
#define ZAVRIN_ONLINE_SERVICE_ADDRESS ""
#endif

namespace zavrin::ui
{

std::string configuredServiceAddress()
{
    return ZAVRIN_ONLINE_SERVICE_ADDRESS;
}

bool isUsableServiceAddress(const std::string& baseUrl)
{
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    // Nothing unprintable or blank anywhere: such an address is a mistake or a trick.
    if (std::any_of(baseUrl.begin(), baseUrl.end(), [](unsigned char c) { return c <= 0x20 || c >= 0x7F; }))
        return false;
    const std::string::size_type schemeEnd = baseUrl.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    const std::string scheme = lower(baseUrl.substr(0, schemeEnd));
    if (scheme != "https" && scheme != "http")
        return false;

    // The authority runs to the path, the query or the fragment. User info is refused: the host
    // is what follows it, so "http://127.0.0.1:80@other.host" names other.host.
    const std::string rest = baseUrl.substr(schemeEnd + 3);
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string::npos)
        return false;
    std::string host;
    std::string port;
    // A bracketed IPv6 host contains colons itself, so the port is looked for only behind the
    // bracket: "[::1]:8080" gives host "[::1]" and port "8080".
    if (!authority.empty() && authority.front() == '[')
    {
        const std::string::size_type close = authority.find(']');
        if (close == std::string::npos)
            return false;
        host = authority.substr(0, close + 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            return false;
        port = after.empty() ? std::string() : after.substr(1);
        if (host.size() < 3 || host.find_first_not_of("[]0123456789abcdefABCDEF:.") != std::string::npos)
            return false;
    }
    else
    {
        // Splitting at the first colon leaves any further one in the port, where the digit check
        // refuses it: "a:1:2" gives port "1:2".
        const std::string::size_type colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos)
            port = authority.substr(colon + 1);
        if (host.empty() ||
            host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
                std::string::npos)
            return false;
    }
    // Searching from the end of the host skips the colons inside brackets and tells "host:",
    // refused for its empty port, from "host", which needs none.
    const bool portGiven = authority.find(':', host.size()) != std::string::npos;
    // The length and digit tests come first, so std::stoi sees one to five digits and cannot
    // throw.
    if (portGiven && (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
                      std::stoi(port) < 1 || std::stoi(port) > 65535))
        return false;
    if (scheme == "https")
        return true;
    // Plain http only to this machine: the deletion proof and the identity never cross a network.
    const std::string name = lower(host);
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

const char* serviceStatusText(ServiceStatus status) noexcept
{
    switch (status)
    {
    case ServiceStatus::NoServiceConfigured:
        return "no service configured";
    case ServiceStatus::Waiting:
        return "waiting";
    case ServiceStatus::Sent:
        return "sent";
    case ServiceStatus::Failed:
        return "failed";
    }
    return "";
}

void WorkerSignal::requestExit()
{
    // The copy keeps the stream alive if finish() drops inFlight meanwhile, and lets cancel() run
    // after the mutex is released.
    std::shared_ptr<juce::WebInputStream> request;
    {
        const std::lock_guard lock(mutex);
        exit.store(true, std::memory_order_release);
        woken = true;
        request = inFlight;
    }
    changed.notify_all();
    if (request != nullptr)
        request->cancel();
}

void WorkerSignal::wake()
{
    {
        const std::lock_guard lock(mutex);
        woken = true;
    }
    changed.notify_all();
}

// A wake that comes before the wait is remembered in woken and ends it at once; several wakes
// count as one. Once exit is requested, waits return immediately.
void WorkerSignal::waitFor(int milliseconds)
{
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return woken || exitRequested(); });
    woken = false;
}

std::shared_ptr<juce::WebInputStream> WorkerSignal::open(const juce::URL& url, bool usePost,
                                                         const juce::String& command, const juce::String& headers)
{
    auto stream = std::make_shared<juce::WebInputStream>(url, usePost);
    // A redirect comes back as its own status instead of being followed to another address.
    stream->withExtraHeaders(headers).withConnectionTimeout(kServiceConnectTimeoutMs).withNumRedirectsToFollow(0);
    if (command.isNotEmpty())
        stream->withCustomRequestCommand(command);
    // Published under the lock, so a stop that comes first makes the request never start and a
    // stop that comes later cancels it.
    const std::lock_guard lock(mutex);
    if (exitRequested())
        return nullptr;
    inFlight = stream;
    return stream;
}

void WorkerSignal::finish()
{
    const std::lock_guard lock(mutex);
    inFlight.reset();
}

// Blocks until the request is answered, fails or is cancelled. Returns the HTTP status, or 0 when
// there was no connection or exit had already been requested.
int WorkerSignal::send(const juce::URL& url, bool usePost, const juce::String& command, const juce::String& headers)
{
    const auto stream = open(url, usePost, command, headers);
    if (stream == nullptr)
        return 0;
    const bool connected = stream->connect(nullptr);
    const int status = connected ? stream->getStatusCode() : 0;
    finish();
    // An answer that arrived counts even when a stop came meanwhile, so an accepted batch is not
    // kept and sent again.
    return status;
}

int WorkerSignal::fetch(const juce::URL& url, const juce::String& headers, std::size_t maxBodyBytes, std::string& body)
{
    body.clear();
    const auto stream = open(url, false, {}, headers);
    if (stream == nullptr)
        return 0;
    const bool connected = stream->connect(nullptr);
    const int status = connected ? stream->getStatusCode() : 0;
    if (status >= 200 && status <= 299)
    {
        char buffer[4096];
        while (body.size() < maxBodyBytes && !exitRequested())
        {
            // The last read is shortened to the room left: with a limit of 5000 and a full first
            // read of 4096, the next asks for 904.
            const auto wanted = static_cast<int>(std::min<std::size_t>(sizeof(buffer), maxBodyBytes - body.size()));
            const int n = stream->read(buffer, wanted);
            if (n <= 0)
                break;
            body.append(buffer, static_cast<std::size_t>(n));
        }
    }
    finish();
    return status;
}

void WorkerSignal::markEnded()
{
    {
        const std::lock_guard lock(mutex);
        ended = true;
    }
    // The worker and its owner wait on the same condition variable with different predicates, so
    // every waiter must be notified.
    changed.notify_all();
}

bool WorkerSignal::waitUntilEnded(int milliseconds)
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return ended; });
}

void BoundedWorkerThread::start(const juce::String& name, std::shared_ptr<WorkerSignal> workerSignal,
                                std::function<void()> body)
{
    // Must come before the assignments: stop() needs the old signal, and assigning to a
    // std::thread that is still joinable terminates the program.
    stop();
    signal = std::move(workerSignal);
    // The thread holds its own reference to the signal, which therefore outlives this object if
    // stop() detaches the thread.
    thread = std::thread([name, s = signal, body = std::move(body)] {
        juce::Thread::setCurrentThreadName(name);
        body();
        s->markEnded();
    });
}

// False means the thread was detached and may still be running, so the body must own whatever it
// uses. Either way the thread is no longer joinable, and a second call returns true.
bool BoundedWorkerThread::stop(int limitMs)
{
    if (!thread.joinable())
        return true;
    signal->requestExit();
    const bool ended = signal->waitUntilEnded(limitMs);
    if (ended)
        thread.join();
    else
        thread.detach();
    return ended;
}

// A zero wait just polls the ended flag. After stop() this is false, even for a detached thread
// that has not finished.
bool BoundedWorkerThread::isRunning() const
{
    return thread.joinable() && !signal->waitUntilEnded(0);
}

void RetryBackoff::onFailure(std::int64_t now) noexcept
{
    // Zero means no failure so far. Successive failures wait one, two, then four times the first
    // delay, until the maximum caps it.
    delayMs = delayMs == 0 ? kFirstDelayMs : std::min(delayMs * 2, kMaxDelayMs);
    notBeforeMs = now + delayMs;
}

std::int64_t nowMs()
{
    return juce::Time::currentTimeMillis();
}

} // namespace zavrin::ui
