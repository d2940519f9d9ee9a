/*
 * Parks the message thread inside a posted callback while another thread holds it still. take()
 * waits until the callback reports Parked; the callback then sleeps until release() or the hold
 * limit. Both sides share one Park, its phase guarded by the mutex, so either may finish first.
 */
#include "app/processor/MessageThreadHold.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <mutex>
#include <utility>

struct MessageThreadHold::Park
{
    enum class Phase
    {
        Posted,    // the parking message waits in the queue
        Parked,    // the message thread waits in it
        Abandoned, // the taker stopped waiting before it was parked
        Released,
    };

    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::Posted;
};

MessageThreadHold::MessageThreadHold(std::shared_ptr<Park> park) noexcept : park(std::move(park)) {}

MessageThreadHold& MessageThreadHold::operator=(MessageThreadHold&& other) noexcept
{
    if (this != &other)
    {
        // Without this, the message thread parked by the old hold would sleep on until its hold
        // limit.
        release();
        park = std::move(other.park);
    }
    return *this;
}

MessageThreadHold::~MessageThreadHold()
{
    release();
}

MessageThreadHold MessageThreadHold::take(std::chrono::milliseconds parkLimit, std::chrono::milliseconds holdLimit)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // A thread that is, or has locked, the message thread would wait for a callback it is itself
    // keeping from running.
    if (messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
        return {};
    auto park = std::make_shared<Park>();
    const bool posted = juce::MessageManager::callAsync(
        [park, holdLimit]
        {
            std::unique_lock lock(park->mutex);
            if (park->phase == Park::Phase::Abandoned)
                return;
            park->phase = Park::Phase::Parked;
            park->changed.notify_all();
            // Waiting frees the mutex, so take() can see Parked. On a timeout the phase still
            // becomes Released, and holding() turns false.
            park->changed.wait_for(lock, holdLimit, [&] { return park->phase == Park::Phase::Released; });
            park->phase = Park::Phase::Released;
        });
    if (!posted)
        return {};
    std::unique_lock lock(park->mutex);
    if (!park->changed.wait_for(lock, parkLimit, [&] { return park->phase == Park::Phase::Parked; }))
    {
        // A callback still queued finds this mark when it runs and returns without parking.
        park->phase = Park::Phase::Abandoned;
        return {};
    }
    return MessageThreadHold(std::move(park));
}

bool MessageThreadHold::holding() const noexcept
{
    if (park == nullptr)
        return false;
    const std::lock_guard lock(park->mutex);
    return park->phase == Park::Phase::Parked;
}

void MessageThreadHold::release() noexcept
{
    if (park == nullptr)
        return;
    {
        const std::lock_guard lock(park->mutex);
        park->phase = Park::Phase::Released;
    }
    park->changed.notify_all();
    park.reset();
}
