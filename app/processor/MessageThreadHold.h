#pragma once

#include <chrono>
#include <memory>

// Keeps the message thread waiting while another thread tears down an object whose timers run there.
//
// JUCE stops a timer without waiting for a callback that is running: an object destroyed on one
// thread while the message thread is inside one of its timer callbacks (its own, or its parameter
// tree's) is freed under that callback. Plug-in hosts destroy instances on threads of their own, and
// an LV2 instance's message thread is always a thread of the plug-in's own, so a host cannot avoid it.
//
// take() posts a message that parks the message thread and waits, bounded, until it is parked; the
// message thread then runs nothing else until the hold is released (destroyed) or its own limit ends
// it. Neither side can wait forever: a message thread that is itself waiting for the destroying
// thread never parks, take() gives up after `parkLimit` and the parking message, when it runs later,
// returns at once; a tear-down that waits for the message thread while it is held is let go after
// `holdLimit`. On the message thread, on a thread holding the message manager's lock, and without a
// message manager nothing is held (nothing could run there meanwhile, or nothing runs at all).
class MessageThreadHold
{
public:
    MessageThreadHold() = default;
    MessageThreadHold(MessageThreadHold&&) noexcept = default;
    MessageThreadHold& operator=(MessageThreadHold&& other) noexcept;
    MessageThreadHold(const MessageThreadHold&) = delete;
    MessageThreadHold& operator=(const MessageThreadHold&) = delete;
    ~MessageThreadHold();

    static MessageThreadHold take(std::chrono::milliseconds parkLimit, std::chrono::milliseconds holdLimit);

    // Whether the message thread is parked by this hold.
    bool holding() const noexcept;

    // Lets the message thread go on; the hold is empty afterwards.
    void release() noexcept;

    struct Park;

private:
    explicit MessageThreadHold(std::shared_ptr<Park> park) noexcept;

    std::shared_ptr<Park> park;
};
