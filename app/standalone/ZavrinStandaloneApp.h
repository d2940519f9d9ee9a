#pragma once

// The standalone application: one window around the instrument (or, with no display, the instrument
// alone on the audio device), its settings file, and quitting with the state saved.

#include "app/standalone/ZavrinStandaloneWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ZavrinStandaloneApp : public juce::JUCEApplication
{
public:
    ZavrinStandaloneApp();
    ~ZavrinStandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    // Saves the state, then quits; while dialogs are open it closes them and asks again 100 ms later.
    // When the state could not be saved and there is a window, the player is told first and the
    // quit waits for "Quit Anyway".
    void systemRequestedQuit() override;

    // The window, or null when there is no display.
    std::unique_ptr<ZavrinStandaloneWindow> createWindow();
    // A holder for running without a window.
    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder();

    // What runs the processor: the window's holder, else the headless one; null before initialise.
    juce::StandalonePluginHolder* holder() const;
    ZavrinStandaloneWindow* window() const { return mainWindow.get(); }
    // Where the audio set-up, the plug-in state and the window position are kept.
    juce::File settingsFile();

private:
    // Puts the plug-in state into the settings and writes the file; false (and logged) on a failure.
    bool saveState();
    void reportMissingAudioDevice();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<ZavrinStandaloneWindow> mainWindow;
#if JUCE_MAC
    std::unique_ptr<juce::MenuBarModel> menuModel;
#endif
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    // The player chose to quit although the state could not be saved.
    bool quitDespiteFailedSave = false;
    // Turns an interrupt or termination signal into a quit that saves (real application only).
    std::unique_ptr<juce::Timer> quitSignalWatcher;
};
