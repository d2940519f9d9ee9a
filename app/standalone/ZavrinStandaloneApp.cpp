#include "app/standalone/ZavrinStandaloneApp.h"

#include "app/platform/StorageRoots.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#if JUCE_LINUX || JUCE_BSD
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{

#if JUCE_MAC
// The macOS main menu: empty, with nothing added to the application menu.
class ZavrinStandaloneMenuModel final : public juce::MenuBarModel
{
public:
    juce::StringArray getMenuBarNames() override { return {}; }
    juce::PopupMenu getMenuForIndex(int, const juce::String&) override { return {}; }
    void menuItemSelected(int, int) override {}
};
#endif

// Set by the signal handler, read by the message thread.
std::atomic<bool> quitSignalled{false};

#if JUCE_LINUX || JUCE_BSD
// The write end of a pipe whose read end the message loop watches: the handler's byte wakes the
// message thread, which otherwise need not look for a signal at all.
std::atomic<int> quitPipeWriteEnd{-1};
#endif

extern "C" void onQuitSignal(int)
{
    quitSignalled.store(true);
#if JUCE_LINUX || JUCE_BSD
    const int fd = quitPipeWriteEnd.load();
    if (fd >= 0)
    {
        // write() is safe in a signal handler; errno is the interrupted code's and is kept for it.
        const int savedErrno = errno;
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
        errno = savedErrno;
    }
#endif
}

// An interrupt (Ctrl-C in the terminal that started the app) or a termination request would
// otherwise end the process without saving; this turns them into an ordinary quit. On Linux the
// signal wakes the message loop through a pipe, so an idle app sleeps until one comes; elsewhere, or
// without a pipe, the flag is looked at four times a second.
class QuitSignalWatcher final : public juce::Timer
{
public:
    QuitSignalWatcher()
    {
#if JUCE_LINUX || JUCE_BSD
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0)
        {
            readEnd = ends[0];
            writeEnd = ends[1];
            juce::LinuxEventLoop::registerFdCallback(readEnd, [this](int fd) {
                char drained[16];
                while (::read(fd, drained, sizeof drained) > 0)
                {
                }
                timerCallback();
            });
            quitPipeWriteEnd.store(writeEnd);
        }
#endif
        std::signal(SIGINT, onQuitSignal);
        std::signal(SIGTERM, onQuitSignal);
        if (writeEnd < 0)
            startTimer(250);
    }

    ~QuitSignalWatcher() override
    {
        stopTimer();
#if JUCE_LINUX || JUCE_BSD
        if (writeEnd >= 0)
        {
            // A signal from now on only sets the flag.
            quitPipeWriteEnd.store(-1);
            juce::LinuxEventLoop::unregisterFdCallback(readEnd);
            ::close(readEnd);
            ::close(writeEnd);
        }
#endif
    }

    void timerCallback() override
    {
        if (!quitSignalled.exchange(false))
            return;
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }

private:
    int readEnd = -1;
    int writeEnd = -1;
};

// Whether a window can be shown. Without $DISPLAY the framework would try display :0, which on a
// shared machine may well be somebody else's virtual screen; no $DISPLAY means no display here.
bool displayAvailable()
{
#if JUCE_LINUX || JUCE_BSD
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        return false;
#endif
    return !juce::Desktop::getInstance().isHeadless();
}

} // namespace

ZavrinStandaloneApp::ZavrinStandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Zavrin";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    // Beside the user's presets and global settings ($XDG_CONFIG_HOME/Harrowmede/Zavrin), rather
    // than in a folder of its own in the home folder.
    options.folderName = zavrin::ui::storageRoots().userDataDir().getFullPathName();
#endif
    appProperties.setStorageParameters(options);
}

ZavrinStandaloneApp::~ZavrinStandaloneApp() = default;

const juce::String ZavrinStandaloneApp::getApplicationName()
{
    return "Zavrin";
}

const juce::String ZavrinStandaloneApp::getApplicationVersion()
{
    return "0.8.0";
}

bool ZavrinStandaloneApp::moreThanOneInstanceAllowed()
{
    return true;
}

void ZavrinStandaloneApp::anotherInstanceStarted(const juce::String&) {}

void ZavrinStandaloneApp::initialise(const juce::String&)
{
#if JUCE_MAC
    menuModel = std::make_unique<ZavrinStandaloneMenuModel>();
    juce::MenuBarModel::setMacMainMenu(menuModel.get(), nullptr, {});
#endif
    mainWindow = createWindow();
    if (mainWindow != nullptr)
    {
        mainWindow->setVisible(true);
    }
    else
    {
        pluginHolder = createPluginHolder();
        juce::Logger::writeToLog("Zavrin: no display; running without a window.");
    }

    if (isStandaloneApp())
        quitSignalWatcher = std::make_unique<QuitSignalWatcher>();
    reportMissingAudioDevice();
}

std::unique_ptr<ZavrinStandaloneWindow> ZavrinStandaloneApp::createWindow()
{
    if (!displayAvailable())
        return nullptr;
    const juce::Colour background =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    return std::make_unique<ZavrinStandaloneWindow>("Zavrin", background, appProperties.getUserSettings());
}

std::unique_ptr<juce::StandalonePluginHolder> ZavrinStandaloneApp::createPluginHolder()
{
    return zavrin::ui::makePluginHolder(appProperties.getUserSettings());
}

juce::StandalonePluginHolder* ZavrinStandaloneApp::holder() const
{
    if (mainWindow != nullptr)
        return mainWindow->getPluginHolder();
    return pluginHolder.get();
}

juce::File ZavrinStandaloneApp::settingsFile()
{
    return appProperties.getUserSettings()->getFile();
}

void ZavrinStandaloneApp::reportMissingAudioDevice()
{
    auto* running = holder();
    if (running == nullptr || running->deviceManager.getCurrentAudioDevice() != nullptr)
        return;
    juce::Logger::writeToLog("Zavrin: no audio device could be opened (no sound card, and no JACK server "
                             "running); the instrument stays silent until one is chosen.");
    if (mainWindow != nullptr)
        juce::AlertWindow::showMessageBoxAsync(
            juce::MessageBoxIconType::WarningIcon, "No audio device",
            "Zavrin found no audio device to play through: no sound card, and no JACK server running.\n\n"
            "Start a JACK server or connect a sound card, then choose it in the settings (the gear at the "
            "top right).",
            "OK", mainWindow.get());
}

bool ZavrinStandaloneApp::saveState()
{
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();
    auto* settings = appProperties.getUserSettings();
    if (settings->saveIfNeeded())
        return true;
    juce::Logger::writeToLog("Zavrin: the settings and the instrument's state could not be saved to " +
                             settings->getFile().getFullPathName());
    return false;
}

void ZavrinStandaloneApp::systemRequestedQuit()
{
    const bool saved = saveState();
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // Cancelled dialogs close asynchronously; ask again once they have.
        juce::Timer::callAfterDelay(100,
                                    []
                                    {
                                        if (auto* app = juce::JUCEApplicationBase::getInstance())
                                            app->systemRequestedQuit();
                                    });
        return;
    }
    if (!saved && mainWindow != nullptr && !quitDespiteFailedSave)
    {
        // Quitting now loses what the player set since the start; they decide.
        juce::AlertWindow::showOkCancelBox(
            juce::MessageBoxIconType::WarningIcon, "Could not save",
            "Zavrin could not save its settings and the instrument's state to " + settingsFile().getFullPathName() +
                ".\n\nQuit anyway and lose them, or cancel and make that place writable first.",
            "Quit Anyway", "Cancel", mainWindow.get(), juce::ModalCallbackFunction::create([](int result) {
                auto* app = dynamic_cast<ZavrinStandaloneApp*>(juce::JUCEApplicationBase::getInstance());
                if (result == 0 || app == nullptr)
                    return;
                app->quitDespiteFailedSave = true;
                app->systemRequestedQuit();
            }));
        return;
    }
    quit();
}

void ZavrinStandaloneApp::shutdown()
{
    quitSignalWatcher = nullptr;
#if JUCE_MAC
    juce::MenuBarModel::setMacMainMenu(nullptr);
#endif
    pluginHolder = nullptr;
    mainWindow = nullptr;
    if (!appProperties.saveIfNeeded())
        juce::Logger::writeToLog("Zavrin: the settings could not be saved to " + settingsFile().getFullPathName());
}

// The application JUCE's start-up code runs.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ZavrinStandaloneApp();
}
