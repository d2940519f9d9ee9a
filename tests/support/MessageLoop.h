#pragma once

#include <functional>

// Runs the JUCE message loop inside a test. The build compiles runDispatchLoopUntil out (modal loops
// are not permitted), so this runs runDispatchLoop and ends it with stopDispatchLoop once a condition
// holds or a time limit passes:
//
//     const auto result = zavrin::test::runMessageLoopUntil([&] { return target.drained > 0; }, 2000);
//
// JUCE lets a process run its loop only once: after stopDispatchLoop nothing can be posted to the
// message thread any more. So each test process gets one loop; CTest runs every test in its own
// process, and a second call in the same process returns Unavailable at once.

namespace zavrin::test
{

enum class MessageLoopResult
{
    ConditionMet,
    TimedOut,
    Unavailable, // the loop already ran and stopped in this process
};

// Whether this process can still run its loop; tests check it before they set anything up.
bool messageLoopAvailable();

// Call on the message thread (the thread that created the JUCE message manager, or the first to ask
// for it). The condition is checked on the message thread about every millisecond.
MessageLoopResult runMessageLoopUntil(const std::function<bool()>& condition, int timeLimitMs);

} // namespace zavrin::test
