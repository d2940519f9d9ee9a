#pragma once

#include <juce_core/juce_core.h>

namespace zavrin::ui
{

// Where the per-user files live (global settings, user preset folders, the last-performance marker,
// the online-services files) and where a folder of presets shared by every user would live.
class StorageRoots
{
public:
    virtual ~StorageRoots() = default;

    // The user's own data folder. Not created here: callers create what they write into.
    virtual juce::File userDataDir() const = 0;
    // The folder of presets shared by all users; an empty path means there is none, and callers
    // then read and create no shared folder.
    virtual juce::File globalPresetsRoot() const = 0;
};

// The process-wide roots, created on first use and kept until exit. Message thread.
StorageRoots& storageRoots();

} // namespace zavrin::ui
