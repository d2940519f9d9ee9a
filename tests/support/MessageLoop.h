#pragma once

#include <functional>

// Runs the JUCE message loop inside a test until a condition holds or a time limit passes. The build
// compiles runDispatchLoopUntil out (modal loops are not permitted), so this dispatches the loop's
// rounds itself:
//
//     const auto result = zavrin::test::runMessageLoopUntil([&] { return target.drained > 0; }, 2000);
//
// It can run any number of times in one process. Only an application that quit (stopDispatchLoop,
// after which JUCE posts nothing more in the process) ends it early; later calls then return
// Unavailable at once.

namespace zavrin::test
{

enum class MessageLoopResult
{
    ConditionMet,
    TimedOut,
    Unavailable, // an application quit in this process: nothing can be posted any more
};

// Whether this process can still run its loop; tests check it before they set anything up.
bool messageLoopAvailable();

// Call on the message thread (the thread that created the JUCE message manager, or the first to ask
// for it). The condition is checked after every message, and about every millisecond when none waits.
MessageLoopResult runMessageLoopUntil(const std::function<bool()>& condition, int timeLimitMs);

} // namespace zavrin::test
