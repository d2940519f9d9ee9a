/*
 * Polls a replaceable device list from a timer and reports a difference from the last list seen
 * through one callback.
 */
#include "ui/main/MidiDeviceListWatch.h"

#include <utility>

MidiDeviceListWatch::MidiDeviceListWatch() : deviceList([] { return juce::MidiInput::getAvailableDevices(); }) {}

MidiDeviceListWatch::~MidiDeviceListWatch()
{
    stopTimer();
}

void MidiDeviceListWatch::start(std::function<void()> onChange)
{
    changed = std::move(onChange);
    // The baseline is taken before the timer starts, so devices already present are not reported
    // as a change.
    lastSeen = deviceList ? deviceList() : juce::Array<juce::MidiDeviceInfo>{};
    startTimer(kIntervalMs);
}

bool MidiDeviceListWatch::checkNow()
{
    juce::Array<juce::MidiDeviceInfo> now = deviceList ? deviceList() : juce::Array<juce::MidiDeviceInfo>{};
    if (now == lastSeen)
        return false;
    // Stored before the callback runs, so a nested check compares with the new list.
    lastSeen = std::move(now);
    if (changed)
        changed();
    return true;
}

void MidiDeviceListWatch::timerCallback()
{
    checkNow();
}
