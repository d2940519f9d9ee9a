#pragma once

// The checks a strict plug-in validator makes, run against one built plug-in (VST3 or LV2) loaded
// through JUCE's hosting, the way a host would load it.
//
// Threads: the main thread runs JUCE's message loop; the checks run on a thread of their own (the
// host's worker), which also stands in for the audio thread, so everything a host would do on its
// message thread is sent there and waited for, and everything else runs where a host would run it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zavrin::validate
{

struct CheckResult
{
    std::string name;
    bool passed = false;
    std::string detail; // why it failed, or what was measured
    double seconds = 0.0;
};

struct PluginUnderTest
{
    std::string formatName;       // "VST3" or "LV2"
    std::string fileOrIdentifier; // the .vst3 bundle, or the LV2 URI
    std::string searchFolder;     // LV2: the folder holding the bundle
};

// Runs every check in order (or only those named in `only`, when not empty) and returns their
// results. Call from a thread other than the message thread while the message loop runs.
std::vector<CheckResult> runPluginChecks(const PluginUnderTest& plugin, const std::vector<std::string>& only,
                                         const std::function<void(const CheckResult&)>& onResult);

// The names of the checks, in the order they run.
std::vector<std::string> pluginCheckNames();

// Whether an instance that showed an editor is being deleted right now. JUCE 7.0.5's VST3 hosting
// keeps a run loop for the plug-in's file descriptors, and its handler for a ready descriptor looks
// the descriptor up with operator[]: when the same round of the message loop first closes the editor
// (the plug-in hands its descriptors back) and then runs that handler, the lookup puts the descriptor
// back in the run loop's map, unregistered. Deleting the last instance tears the run loop down and
// unregisters every descriptor in the map, stale one included, and JUCE asserts
// (juce_linux_Messaging.cpp:165). Any plug-in that shows an editor can meet it; the plug-in never
// calls anything there, so that assertion at that moment is the hosting code's own.
bool deletingInstanceThatShowedEditor();

} // namespace zavrin::validate
