#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace zavrin::test
{

// Collects what the code logs while it is installed; removed again when it goes out of scope.
struct CapturingLogger : juce::Logger
{
    CapturingLogger() { juce::Logger::setCurrentLogger(this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { messages.push_back(message); }

    std::vector<juce::String> messages;
};

} // namespace zavrin::test
