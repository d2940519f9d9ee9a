#include "app/platform/StorageRoots.h"

#include <cstdlib>

namespace zavrin::ui
{
namespace
{

// The user's application-data folder: $XDG_CONFIG_HOME when it names an absolute path (an empty or
// relative value is ignored, as the XDG convention asks), else the framework's folder (~/.config on
// Linux). The framework itself reads that name only from ~/.config/user-dirs.dirs, not from the
// environment, which would send tests and build steps that redirect it into the user's own folders.
juce::File applicationDataRoot()
{
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME"); configHome != nullptr && configHome[0] == '/')
        return juce::File{juce::CharPointer_UTF8{configHome}};
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

class ProductionStorageRoots final : public StorageRoots
{
public:
    juce::File userDataDir() const override
    {
        return applicationDataRoot().getChildFile("Harrowmede").getChildFile("Zavrin");
    }

    // The product keeps no presets shared between users: the shared lists hold only the factory set.
    juce::File globalPresetsRoot() const override { return {}; }
};

} // namespace

StorageRoots& storageRoots()
{
    static ProductionStorageRoots roots;
    return roots;
}

} // namespace zavrin::ui
