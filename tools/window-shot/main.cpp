// Opens the instrument's standalone window on the X display, gives its main window a host scale, waits
// until the X server shows it as painted and saves what the X server shows of the main window as a PNG
// for people to look at. Then it checks the picture: its size, the backdrop between the bands, a panel
// card, the two logo bars and the transport button, against the theme and against the same window
// painted offscreen. Exit code 0 when all hold, 1 when one fails, 77 without a display.
//
//     zavrin-window-shot --scale 2.0 --out build/test/screenshots/window-2.0.png [--own-display]
//     zavrin-window-shot --scale 1.0 --scene learn --out build/test/screenshots/window-learn-1.0.png
//
// With --scene pad-feedback the window first shows pads lit and queued, the meter and a notice
// (PadFeedbackScene.h); the picture must then also show the lit chord pad in the chord side's accent.
//
// It runs on a user data folder of its own (a fresh temporary folder, removed at the end), with the
// crash course marked as done and the window scale fixed at 100 %, and without any audio device.
// With --own-display it starts a private X server (Xvfb, 3200 x 2400) for the picture instead of
// using $DISPLAY, where other programs' windows could lie over the window; the tests use that.
//
// With --scene it photographs a moment of the window instead of the window at rest, and checks it too:
//     performance-menu   the header's performance menu open, with "User" and "Global" sections and
//                        the "+ Create Performance" row (a user performance is stored for it)
//     save-failure       the notice after a factory chord bank could not be saved in place
//     learn              MIDI learn mode with the first phrase knob armed
//     piano              piano mode with the chord grid faded
//     pad-states         the chord pads in each of their states (PadGridScenes.h)
//     pad-drag           a chord pad dragged over slot 4, the other pads moved aside
//     dialog-delete      the delete dialog asking "Delete Chord Bank?" about a user chord bank
//     dialog-synth-mode  the synth-mode dialog asking to switch to advanced mode, naming the loaded
//                        performance and synth preset (the window starts in simplified mode for it)
//     synth-advanced, synth-preset-menu, synth-effects, synth-simplified, mod-matrix, mod-matrix-clear-all,
//     lfo-shapes
//                        the synth pages' scenes (SynthScenes.h)
//     phrase-editor, phrase-velocity, phrase-strum: the phrase editor's tabs (PhraseEditorScenes.h)
//     dialog-save        "Save Performance" over a user performance, with the mode selector and a
//                        taken name typed: the message shows and the field's border is red
//     dialog-unsaved     the unsaved-changes dialog naming the performance in quotes, its tick set
//     bank-help-chord, bank-help-phrase-2, tour-source: the help and onboarding moments
//                        (OnboardingScenes.h); tour-source writes the crash course's tour JPEG
//     crash-course-0..3, crash-course-1-yes, crash-course-1-no, crash-course-1-yes-hosted,
//     crash-course-mapping-confirm, first-run: the crash course (OnboardingScenes.h); first-run
//                        starts with the course unseen, so that it opens by itself
//     settings-audio     the settings dialog opened from the gear on its Audio & MIDI tab, with the
//                        audio-device panel
//     chord-search, chord-search-captured: the chord search dialog (ChordSearchScenes.h)
//     settings-general, settings-general-hosted: the settings dialog's General tab, standalone and in
//                        a plug-in host (SettingsScenes.h)
//     settings-audio-midi, settings-audio-midi-hosted, settings-mapping-confirm,
//     settings-audio-midi-worst: the settings dialog's Audio & MIDI tab (SettingsAudioMidiScenes.h)
//     settings-privacy, settings-withdraw: its Privacy tab, and the confirmation before sharing stops
//                        (PrivacyScenes.h)

#include "app/platform/StorageRoots.h"
#include "app/standalone/ZavrinStandaloneWindow.h"
#include "documents/BlankDocuments.h"
#include "documents/DocumentJson.h"
#include "documents/GlobalSettingsDoc.h"
#include "documents/GlobalSettingsFile.h"
#include "ui/main/PluginEditor.h"
#include "ui/toolkit/Theme.h"
#include "PadFeedbackScene.h"
#include "PadGridScenes.h"
#include "PresetMenuCheck.h"
#include "SynthScenes.h"
#include "PhraseEditorScenes.h"
#include "OnboardingScenes.h"
#include "ChordSearchScenes.h"
#include "SettingsScenes.h"
#include "SettingsAudioMidiScenes.h"
#include "PrivacyScenes.h"
#include "support/VirtualDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr int kSkipped = 77;
// Longest wait for the window, or a moment of it, to reach the screen; the picture is then taken
// as it is and its checks say what is missing.
constexpr int kShowWaitMs = 20000;
// The share of sampled pixels that must agree before the screen counts as showing what the window
// paints: a few animate between the two reads (a breathing pad, the meter, a caret).
constexpr double kShownShare = 0.98;

// What a plug-in host puts its editor in: a plain component as large as the editor shows, its scale
// included.
class HostedEditorHolder : public juce::Component
{
public:
    explicit HostedEditorHolder(juce::AudioProcessorEditor* hosted) : editor(hosted)
    {
        addAndMakeVisible(*editor);
        fitEditor();
    }
    juce::Rectangle<int> fitEditor()
    {
        setSize(editor->getBoundsInParent().getWidth(), editor->getBoundsInParent().getHeight());
        return getLocalBounds();
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Runs each step's action once its condition holds, in order, checked every 100 ms; a step whose
// condition does not hold within the time limit runs its action anyway.
class Steps : private juce::Timer
{
public:
    struct Step
    {
        std::function<bool()> condition;
        std::function<void()> action;
    };

    Steps(std::vector<Step> stepsToRun, int limitMsPerStep) : steps(std::move(stepsToRun)), limitMs(limitMsPerStep)
    {
        restartClock();
        startTimer(100);
    }

private:
    void restartClock() { deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(limitMs); }

    void timerCallback() override
    {
        if (next >= steps.size())
        {
            stopTimer();
            return;
        }
        const Step& step = steps[next];
        if (!step.condition() && juce::Time::getMillisecondCounter() < deadline)
            return;
        ++next;
        restartClock();
        step.action();
    }

    std::vector<Step> steps;
    std::size_t next = 0;
    int limitMs;
    juce::uint32 deadline = 0;
};

// A private X server for this run, big enough for the window at host scale 2.0; stopped at the end.
class PrivateDisplay
{
public:
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    ~PrivateDisplay()
    {
        if (pid > 0)
        {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Starts Xvfb, which picks a free display number and writes it to a pipe once it accepts
    // connections, and points $DISPLAY at it. False when it cannot be started.
    bool start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        pid = ::fork();
        if (pid == 0)
        {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int devNull = ::open("/dev/null", O_WRONLY);
            if (devNull >= 0)
            {
                ::dup2(devNull, STDOUT_FILENO);
                ::dup2(devNull, STDERR_FILENO);
            }
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "3200x2400x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid < 0)
        {
            ::close(fds[0]);
            return false;
        }
        std::string number;
        pollfd reader{fds[0], POLLIN, 0};
        while (::poll(&reader, 1, 10000) > 0)
        {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number.push_back(c);
        }
        ::close(fds[0]);
        if (number.empty())
            return false;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

private:
    pid_t pid = -1;
};

// The screen area as the X server shows it, read over a connection of our own; with a step above 1
// only every step-th pixel of every step-th row (a smaller picture). Null without a connection.
juce::Image grabScreenArea(juce::Rectangle<int> area, int step = 1)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    XSync(display, False);
    XImage* shot = XGetImage(display, DefaultRootWindow(display), area.getX(), area.getY(),
                             static_cast<unsigned>(area.getWidth()), static_cast<unsigned>(area.getHeight()), AllPlanes,
                             ZPixmap);
    juce::Image image;
    if (shot != nullptr)
    {
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            if (mask == 0)
                return std::uint8_t{0};
            int shift = 0;
            while (((mask >> shift) & 1UL) == 0)
                ++shift;
            const unsigned long maximum = mask >> shift;
            return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255UL / maximum);
        };
        const int width = (area.getWidth() + step - 1) / step;
        const int height = (area.getHeight() + step - 1) / step;
        image = juce::Image(juce::Image::RGB, width, height, false);
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const unsigned long p = XGetPixel(shot, x * step, y * step);
                pixels.setPixelColour(x, y, juce::Colour(channel(p, shot->red_mask), channel(p, shot->green_mask),
                                                         channel(p, shot->blue_mask)));
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

juce::String describe(juce::Colour c)
{
    return "#" + c.toDisplayString(false);
}

// The checks of one picture, each reported on its own line.
class Checks
{
public:
    void expect(bool ok, const juce::String& what)
    {
        std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
        failed = failed || !ok;
    }
    bool failed = false;
};

int checkPicture(const juce::Image& shot, const juce::Image& painted, ZavrinAudioProcessorEditor& editor,
                 juce::Component& content, float scale)
{
    Checks checks;
    // The standalone window fits round the editor: nothing of it is cut off, no strip is left empty.
    const juce::Rectangle<int> editorArea = content.getLocalArea(&editor, editor.getLocalBounds());
    checks.expect(editorArea == content.getLocalBounds(),
                  "editor " + editorArea.toString() + " fills the window's content " + content.getLocalBounds().toString());
    const int width = juce::roundToInt(1524.0f * scale);
    const int height = juce::roundToInt(1082.0f * scale);
    checks.expect(shot.getWidth() == width && shot.getHeight() == height,
                  "size " + juce::String(shot.getWidth()) + " x " + juce::String(shot.getHeight()) + ", wanted "
                      + juce::String(width) + " x " + juce::String(height));
    if (checks.failed)
        return 1;

    // Points in the window's own (base-size) coordinates.
    const auto shown = [&](int x, int y) { return shot.getPixelAt(int(x * scale), int(y * scale)); };
    const auto offscreen = [&](int x, int y) { return painted.getPixelAt(int(x * scale), int(y * scale)); };
    const zavrin::ui::Theme& theme = zavrin::ui::theme();

    // MIDI learn mode lays a light dim over everything, a dialog its darker backdrop.
    const bool dimmed = editor.midiLearnOverlay.isVisible();
    const bool dialog = editor.presetDeleteModal.isVisible() || editor.modeMismatchModal.isVisible()
                        || editor.savePresetModal.isVisible() || editor.unsavedChangesModal.isVisible()
                        || editor.bankOrientationModal.isVisible() || editor.clearAllModal.isVisible()
                        || editor.settingsModal.isVisible() || editor.chordSearchModal.isVisible()
                        || editor.orientationModal.isVisible();
    // A confirmation over a dialog (the crash course's or the settings dialog's mapping confirmation, or
    // the one before sharing stops) lays its backdrop over its dialog's.
    const bool twice = editor.orientationModal.mappingConfirm.isVisible()
                       || editor.settingsModal.audioMidiTab.mappingConfirm.isVisible()
                       || editor.settingsModal.privacyTab.withdrawConfirm.isVisible();
    const auto underDim = [&](juce::Colour c) {
        const juce::Colour once = dialog ? c.overlaidWith(theme.scrim) : dimmed ? c.overlaidWith(theme.scrimLight) : c;
        return twice ? once.overlaidWith(theme.scrim) : once;
    };
    checks.expect(near(shown(20, 24), underDim(theme.accentTeal), 2), "teal logo bar " + describe(shown(20, 24)));
    checks.expect(near(shown(20, 33), underDim(theme.accentAmber), 2), "amber logo bar " + describe(shown(20, 33)));

    // Between the top band and the lower band only the backdrop shows; a card lies over it.
    const juce::Colour backdrop = shown(700, 596);
    const juce::Colour card = shown(20, 370);
    checks.expect(near(backdrop, offscreen(700, 596), 3), "backdrop " + describe(backdrop) + " as painted");
    checks.expect(near(card, offscreen(20, 370), 3), "phrase editor card " + describe(card) + " as painted");
    checks.expect(!near(backdrop, card, 3), "the card stands out from the backdrop");

    // The transport button's fill stands out from the footer beside it.
    const juce::Rectangle<int> play = editor.getLocalArea(&editor.footer, editor.footer.playPauseButton.getBounds());
    const juce::Colour button = shown(play.getX() + 3, play.getCentreY());
    const juce::Colour besideButton = shown(play.getX() - 3, play.getCentreY());
    checks.expect(editor.footer.playPauseButton.isShowing() && !play.isEmpty(), "transport button showing");
    checks.expect(!near(button, besideButton, 3),
                  "transport button " + describe(button) + " against the footer " + describe(besideButton));

    // A chord pad's face as painted: faded in piano mode, dimmed in learn mode.
    const auto& firstPad = *editor.chordGrid.pads[0];
    const juce::Rectangle<int> pad = editor.getLocalArea(&firstPad, firstPad.getLocalBounds());
    const juce::Point<int> face{pad.getCentreX(), pad.getY() + pad.getHeight() * 3 / 4};
    // (Unless the chord bank's open list lies over it.)
    if (!editor.chordGrid.bankSelector.dropdown.isShowing())
        checks.expect(near(shown(face.x, face.y), offscreen(face.x, face.y), 3),
                      "chord pad " + describe(shown(face.x, face.y)) + " as painted");

    // The armed control's amber outline, 1 px inside its bounds.
    if (const juce::Component* armed = editor.midiLearnOverlay.armedControl.getComponent())
    {
        const juce::Rectangle<int> area = editor.getLocalArea(armed, armed->getLocalBounds());
        const juce::Colour edge = shown(area.getX() + 1, area.getCentreY());
        checks.expect(near(edge, theme.accentAmber, 40), "armed control's outline " + describe(edge));
    }
    return checks.failed ? 1 : 0;
}

// The performance menu, with the user's performance and the factory's.
int checkPerformanceMenu(const juce::Image& shot, const juce::Image& painted, ZavrinAudioProcessorEditor& editor,
                         float scale)
{
    return checkPresetMenu(shot, painted, editor, editor.performanceSelector, {"User", "Global"},
                           "+ Create Performance", scale)
               ? 0
               : 1;
}

// The save-failure notice, shown in the window as painted and carrying its text.
int checkSaveFailureNotice(const juce::Image& shot, const juce::Image& painted, ZavrinAudioProcessorEditor& editor,
                           float scale)
{
    Checks checks;
    const zavrin::ui::ToastComponent& toast = editor.noticeToast;
    checks.expect(toast.isShowing(), "the notice shows");
    checks.expect(toast.message == "Could not save Chord Bank. Please try again.", "notice \"" + toast.message + "\"");
    const juce::Rectangle<int> area = toast.getBounds();
    const juce::Point<int> centre = area.getCentre();
    const auto at = [scale](const juce::Image& image, int x, int y) {
        return image.getPixelAt(int(x * scale), int(y * scale));
    };
    checks.expect(near(at(shot, area.getX() + 4, centre.getY()), at(painted, area.getX() + 4, centre.getY()), 3),
                  "the notice's card as painted");
    std::set<juce::uint32> colours;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            colours.insert(at(shot, x, y).getARGB());
    checks.expect(colours.size() > 4, "the notice carries text (" + juce::String(int(colours.size())) + " colours)");
    return checks.failed ? 1 : 0;
}

// Whether the X server shows the window as it would paint now over the editor's area (menus added
// to the window included): then every change made so far has reached the screen. Compared on a grid
// of every 6th pixel.
bool shownAsPainted(juce::Component& window, ZavrinAudioProcessorEditor& editor)
{
    if (!window.isShowing() || !editor.isShowing())
        return false;
    constexpr int step = 6;
    const juce::Image shot = grabScreenArea(editor.getScreenBounds(), step);
    const juce::Image painted =
        window.createComponentSnapshot(window.getLocalArea(&editor, editor.getLocalBounds()), true, 1.0f);
    if (shot.isNull())
        return false;
    int agreeing = 0, total = 0;
    for (int y = 0; y < shot.getHeight() && y * step < painted.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth() && x * step < painted.getWidth(); ++x)
        {
            ++total;
            agreeing += near(shot.getPixelAt(x, y), painted.getPixelAt(x * step, y * step), 3) ? 1 : 0;
        }
    return total > 0 && double(agreeing) >= kShownShare * double(total);
}

// A dialog's card as the X server shows it over the window: its backdrop dims the header (checked with
// the logo bars in checkPicture), the card's fill shows beside its text, and the confirming button has
// its look: red for a deletion, highlighted for the mode switch.
int checkDialog(const juce::Image& shot, zavrin::ui::DialogFrame& dialog, const zavrin::ui::Button& confirm,
                juce::Colour confirmFill, bool textsAsWanted, const juce::String& texts, float scale)
{
    Checks checks;
    checks.expect(dialog.isShowing(), "the dialog shows");
    checks.expect(textsAsWanted, "it says: " + texts);
    const auto shown = [&](int x, int y) { return shot.getPixelAt(int(x * scale), int(y * scale)); };
    const juce::Rectangle<int> card = dialog.getLocalArea(&dialog, dialog.cardBounds);
    const juce::Colour fill = shown(card.getX() + 12, card.getCentreY());
    checks.expect(near(fill, zavrin::ui::modal::kCardFill, 3), "the card's fill " + describe(fill));
    const juce::Rectangle<int> button = confirm.getBounds();
    const juce::Colour face = shown(button.getX() + 5, button.getCentreY());
    checks.expect(near(face, confirmFill, 3), "the confirming button " + describe(face) + ", wanted " + describe(confirmFill));
    checks.expect(card.contains(button), "the button lies on the card");
    return checks.failed ? 1 : 0;
}

// The save dialog over a taken name shows the message, and the X server shows the field's border red.
int checkSaveDialog(const juce::Image& shot, ZavrinAudioProcessorEditor& editor, float scale)
{
    Checks checks;
    auto& dialog = editor.savePresetModal;
    checks.expect(dialog.isShowing() && dialog.modeSelector.isShowing(), "the dialog shows with its mode selector");
    checks.expect(dialog.messageLabel.isShowing()
                      && dialog.messageLabel.getText() == "This name is already in use by another preset.",
                  "it says: " + dialog.messageLabel.getText());
    const juce::Rectangle<int> field = editor.getLocalArea(&dialog, dialog.nameField.getBounds());
    const juce::Colour edge = shot.getPixelAt(int(float(field.getCentreX()) * scale), int(float(field.getY()) * scale));
    checks.expect(near(edge, juce::Colour(0xFFDC2626), 12), "the name field's border " + describe(edge));
    return checks.failed ? 1 : 0;
}

// The delete dialog asks about the user's chord bank by name.
bool deleteTextsAsWanted(ZavrinAudioProcessorEditor& editor)
{
    const auto& dialog = editor.presetDeleteModal;
    return dialog.titleLabel.getText() == "Delete Chord Bank?" && dialog.deleteButton.getButtonText() == "Delete Chord Bank"
           && dialog.messageLabel.getText().startsWith("\"Night Chords\" will be permanently deleted.");
}

// The mode dialog names the loaded performance and synth preset between typographic quotes.
bool modeTextsAsWanted(ZavrinAudioProcessorEditor& editor)
{
    const juce::String text = editor.modeMismatchModal.messageLabel.getText();
    const auto quoted = [](const std::string& name) {
        return juce::String::fromUTF8("\xE2\x80\x9C") + juce::String::fromUTF8(name.c_str())
               + juce::String::fromUTF8("\xE2\x80\x9D");
    };
    return text.startsWith("Switching to Advanced Mode")
           && text.contains(quoted(editor.processor.performances.baseline.name))
           && text.contains(quoted(editor.processor.synthPresets.baseline.name))
           && editor.modeMismatchModal.confirmButton.getButtonText() == "Switch to Advanced Mode";
}

// A chord bank of the user's own for the delete dialog to ask about.
bool storeUserChordBank()
{
    zavrin::ChordBankDoc doc = zavrin::blankChordBankDoc();
    doc.id = "night-chords";
    doc.name = "Night Chords";
    const juce::File folder = zavrin::ui::storageRoots().userDataDir().getChildFile("user-chord-banks");
    return folder.createDirectory()
           && folder.getChildFile("night-chords.zavrinpreset").replaceWithText(zavrin::toJsonString(doc));
}

// A performance of the user's own, so that the menu has a "User" section beside the factory's.
bool storeUserPerformance()
{
    zavrin::PerformanceDoc doc = zavrin::blankPerformanceDoc();
    doc.id = "evening-set";
    doc.name = "Evening Set";
    const juce::File folder = zavrin::ui::storageRoots().userDataDir().getChildFile("user-performances");
    return folder.createDirectory()
           && folder.getChildFile("evening-set.zavrinpreset").replaceWithText(zavrin::toJsonString(doc));
}

// The pad-feedback scene as the X server shows it: the lit chord pad glows in the chord side's accent
// where an unlit one does not, the queued phrase pad is marked, the meter shows and the notice is up.
int checkPadFeedbackPicture(const juce::Image& shot, ZavrinAudioProcessorEditor& editor, float scale)
{
    Checks checks;
    const auto padArea = [&](auto& grid, int pad) {
        return editor.getLocalArea(&grid, grid.pads[static_cast<std::size_t>(pad)]->getBounds());
    };
    // How much of a pad's area leans towards a colour, in shown pixels.
    const auto share = [&](juce::Rectangle<int> area, juce::Colour colour) {
        int near = 0, all = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
            {
                const juce::Colour c = shot.getPixelAt(int(x * scale), int(y * scale));
                ++all;
                const int d = std::abs(c.getRed() - colour.getRed()) + std::abs(c.getGreen() - colour.getGreen())
                              + std::abs(c.getBlue() - colour.getBlue());
                near += d < 120 ? 1 : 0;
            }
        return all == 0 ? 0.0 : double(near) / double(all);
    };
    const zavrin::ui::Theme& theme = zavrin::ui::theme();
    const double litChord = share(padArea(editor.chordGrid, 5), theme.accentAmber);
    const double darkChord = share(padArea(editor.chordGrid, 0), theme.accentAmber);
    checks.expect(editor.chordGrid.litPad == 5 && litChord > darkChord + 0.02,
                  "lit chord pad leans amber: " + juce::String(litChord, 3) + " against " + juce::String(darkChord, 3));
    checks.expect(editor.phraseGrid.queuedPad == 10 && editor.phraseGrid.pads[10]->queued, "phrase pad 11 waits");
    checks.expect(editor.footer.outputSlider.meterLevel > 0.0f, "meter level "
                                                                     + juce::String(editor.footer.outputSlider.meterLevel, 3));
    checks.expect(editor.noticeToast.isShowing(), "notice showing");
    return checks.failed ? 1 : 0;
}

// A user data folder for this run only, with the settings the pictures are taken with.
bool prepareUserData(const juce::File& configHome, bool simplifiedMode, bool crashCourseSeen = true)
{
    if (!configHome.createDirectory())
        return false;
    ::setenv("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
    // No JACK server of the machine's, no sound: the window starts without an audio device.
    ::setenv("JACK_DEFAULT_SERVER", "zavrin-window-shot-no-server", 1);
    const juce::File userData = zavrin::ui::storageRoots().userDataDir();
    if (!userData.createDirectory())
        return false;
    zavrin::GlobalSettingsDoc settings = zavrin::blankGlobalSettingsDoc();
    settings.hasCompletedOrientation = crashCourseSeen;
    settings.uiScale = 1;
    settings.simplifiedSynthMode = simplifiedMode;
    return userData.getChildFile(zavrin::ui::kGlobalSettingsFileName).replaceWithText(zavrin::toJsonString(settings));
}

struct Arguments
{
    float scale = 1.0f;
    juce::File out;
    bool ownDisplay = false;
    juce::String scene; // empty: the window as it opens
};

// The states a picture may show besides the window as it opens: "learn", MIDI learn mode with the
// first phrase knob armed; "piano", piano mode with the chord grid faded. The menu and the notice
// scenes happen once the window shows. False for another name.
bool applyScene(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    if (scene.isEmpty() || scene == "performance-menu" || scene == "save-failure" || scene == "pad-feedback"
        || scene == "dialog-delete" || scene == "dialog-synth-mode" || isPhraseEditorScene(scene)
        || scene == "dialog-save" || scene == "dialog-unsaved" || scene == "settings-audio"
        || isSettingsGeneralScene(scene))
        return true;
    if (isOnboardingScene(scene) || isChordSearchScene(scene) || isSettingsAudioMidiScene(scene)
        || isPrivacyScene(scene))
        return true;
    if (isPadGridScene(scene))
        return true;
    if (scene == "learn")
    {
        editor.footer.midiLearnButton.setToggleState(true, juce::dontSendNotification);
        editor.setMidiLearnMode(true);
        for (juce::Component* knob : editor.performancePanel.phrasePanel.getChildren())
            if (knob->getProperties().contains("midiLearnTarget"))
            {
                editor.midiLearnOverlay.armedControl = knob;
                break;
            }
        return editor.midiLearnOverlay.armedControl != nullptr;
    }
    if (scene == "piano")
    {
        editor.handlePianoModeToggled(true);
        return true;
    }
    if (isSynthScene(scene))
        return stageSynthScene(editor, scene);
    return false;
}

bool parse(int argc, char** argv, Arguments& args)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (name == "--own-display")
            args.ownDisplay = true;
        else if (name == "--scale" && i + 1 < argc)
            args.scale = juce::String(argv[++i]).getFloatValue();
        else if (name == "--out" && i + 1 < argc)
            args.out = juce::File::getCurrentWorkingDirectory().getChildFile(argv[++i]);
        else if (name == "--scene" && i + 1 < argc)
            args.scene = argv[++i];
        else
            return false;
    }
    const bool knownScene =
        args.scene.isEmpty() || args.scene == "performance-menu" || args.scene == "save-failure"
        || args.scene == "learn" || args.scene == "piano" || args.scene == "pad-feedback" || isPadGridScene(args.scene)
        || args.scene == "dialog-delete" || args.scene == "dialog-synth-mode" || isSynthScene(args.scene)
        || isPhraseEditorScene(args.scene) || args.scene == "dialog-save" || args.scene == "dialog-unsaved"
        || isOnboardingScene(args.scene) || args.scene == "settings-audio" || isChordSearchScene(args.scene)
        || isSettingsGeneralScene(args.scene) || isSettingsAudioMidiScene(args.scene)
        || isPrivacyScene(args.scene);
    return args.scale > 0.0f && args.out != juce::File() && knownScene;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    if (!parse(argc, argv, args))
    {
        std::fprintf(stderr, "usage: zavrin-window-shot --scale <host scale> --out <file.png> [--own-display]"
                             " [--scene performance-menu|save-failure|learn|piano|pad-feedback|pad-states|pad-drag"
                             "|chord-grid|chord-edit|dialog-delete|dialog-synth-mode|synth-advanced|synth-preset-menu"
                             "|synth-effects|synth-simplified|mod-matrix|mod-matrix-clear-all|lfo-shapes"
                             "|phrase-editor|phrase-velocity|phrase-strum|dialog-save|dialog-unsaved"
                             "|bank-help-chord|bank-help-phrase-2|tour-source|chord-bank-menu|settings-audio"
                             "|settings-general|settings-general-hosted|settings-privacy|settings-withdraw"
                             "|phrase-grid|phrase-edit|phrase-bank-menu|chord-search|chord-search-captured"
                             "|crash-course-0..3|crash-course-1-yes|crash-course-1-no|crash-course-1-yes-hosted"
                             "|crash-course-mapping-confirm|first-run"
                             "|settings-audio-midi|settings-audio-midi-hosted|settings-mapping-confirm"
                             "|settings-audio-midi-worst]\n");
        return 2;
    }
    PrivateDisplay privateDisplay;
    if (args.ownDisplay && !privateDisplay.start())
    {
        std::printf("no X server (Xvfb) could be started: nothing to take a picture of\n");
        return kSkipped;
    }
    const char* displayName = std::getenv("DISPLAY");
    if (displayName == nullptr || *displayName == '\0')
    {
        std::printf("no display: nothing to take a picture of\n");
        return kSkipped;
    }

    // The process id keeps pictures taken side by side apart: two runs that asked for a free name at
    // the same moment would otherwise share one folder, and the first to finish would remove it.
    const juce::File configHome = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                      .getNonexistentChildFile("zavrin-window-shot-" + juce::String(::getpid()), "");
    if (!prepareUserData(configHome, args.scene == "dialog-synth-mode", !isFirstRunScene(args.scene))
        || ((args.scene == "performance-menu" || args.scene == "dialog-save") && !storeUserPerformance())
        || (args.scene == "dialog-delete" && !storeUserChordBank()))
    {
        std::fprintf(stderr, "cannot prepare the user data folder in %s\n", configHome.getFullPathName().toRawUTF8());
        return 1;
    }

    zavrin::test::prepareVirtualDisplay();
    int result = 1;
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        juce::PropertySet windowSettings;
        // A scene inside a plug-in host has a processor of its own whose main window sits in a plain
        // window, as a host would show it; every other scene runs in the standalone app's window.
        std::unique_ptr<ZavrinAudioProcessor> hostedProcessor;
        std::unique_ptr<juce::DocumentWindow> window;
        ZavrinAudioProcessorEditor* editor = nullptr;
        if (settingsSceneIsHosted(args.scene))
        {
            hostedProcessor = std::make_unique<ZavrinAudioProcessor>();
            hostedProcessor->runsStandalone.store(false);
            window = std::make_unique<juce::DocumentWindow>("Zavrin", juce::Colours::black, 0);
            window->setUsingNativeTitleBar(true);
            auto holder = std::make_unique<HostedEditorHolder>(hostedProcessor->createEditorIfNeeded());
            editor = dynamic_cast<ZavrinAudioProcessorEditor*>(holder->editor.get());
            window->setContentOwned(holder.release(), true);
        }
        else
        {
            auto standalone = std::make_unique<ZavrinStandaloneWindow>("Zavrin", juce::Colours::black, &windowSettings);
            editor = dynamic_cast<ZavrinAudioProcessorEditor*>(standalone->getAudioProcessor()->getActiveEditor());
            window = std::move(standalone);
        }
        if (editor == nullptr)
        {
            std::fprintf(stderr, "the standalone window does not hold the main window\n");
        }
        else if (!applyScene(*editor, args.scene))
        {
            std::fprintf(stderr, "no scene named %s\n", args.scene.toRawUTF8());
        }
        else
        {
            // As a host on a display of that density would, before the window shows.
            editor->setScaleFactor(args.scale);
            if (auto* holder = dynamic_cast<HostedEditorHolder*>(window->getContentComponent()))
            {
                const juce::Rectangle<int> fitted = holder->fitEditor();
                window->setContentComponentSize(fitted.getWidth(), fitted.getHeight());
            }
            window->setTopLeftPosition(0, 0);
            window->setVisible(true);
            // The moment of a scene, made once the window shows as painted.
            std::function<void()> moment = [] {};
            if (args.scene == "performance-menu")
                moment = [&] { editor->performanceSelector.combo.showPopup(); };
            else if (args.scene == "save-failure")
                moment = [&] {
                    auto& banks = editor->processor.chordBanks;
                    if (!banks.store.globalDocs.empty())
                        banks.baseline = banks.store.globalDocs.front();
                    editor->handleSaveRequest(ZavrinAudioProcessorEditor::PresetModalTarget::ChordBank);
                };
            else if (args.scene == "dialog-delete")
                moment = [&] {
                    auto& banks = editor->processor.chordBanks;
                    if (const auto bank = banks.store.find(zavrin::PresetOwner::user, "night-chords"))
                        banks.baseline = *bank;
                    editor->handleDeleteRequest(ZavrinAudioProcessorEditor::PresetModalTarget::ChordBank);
                };
            else if (args.scene == "dialog-synth-mode")
                moment = [&] { editor->requestSimplifiedModeChange(false); };
            else if (isSynthScene(args.scene))
                moment = [&] { showSynthSceneMoment(*editor, args.scene); };
            else if (isOnboardingScene(args.scene))
                moment = [&] { showOnboardingSceneMoment(*editor, args.scene); };
            else if (args.scene == "dialog-save")
                moment = [&] {
                    auto& performances = editor->processor.performances;
                    if (const auto own = performances.store.find(zavrin::PresetOwner::user, "evening-set"))
                        performances.baseline = *own;
                    editor->handleSaveAsRequest(ZavrinAudioProcessorEditor::PresetModalTarget::Performance);
                    auto& dialog = editor->savePresetModal;
                    if (!performances.store.globalDocs.empty())
                        dialog.nameField.editor().setText(
                            juce::String::fromUTF8(performances.store.globalDocs.front().name.c_str()), false);
                    dialog.updateValidation();
                };
            else if (args.scene == "dialog-unsaved")
                moment = [&] {
                    editor->requestPresetSwitch(ZavrinAudioProcessorEditor::PresetModalTarget::Performance, true,
                                                false, {});
                    editor->unsavedChangesModal.dontShowAgainCheckbox.setToggleState(true, juce::dontSendNotification);
                };
            else if (isSettingsGeneralScene(args.scene))
                moment = [&] { editor->openSettings(); };
            else if (isChordSearchScene(args.scene))
                moment = [&] { showChordSearchSceneMoment(*editor, args.scene); };
            else if (args.scene == "settings-audio")
                moment = [&] {
                    editor->openSettings();
                    editor->settingsModal.setActiveTab(SettingsModal::Tab::AudioMidi);
                };
            else if (isSettingsAudioMidiScene(args.scene))
                moment = [&] { showSettingsAudioMidiSceneMoment(*editor, args.scene); };
            else if (isPrivacyScene(args.scene))
                moment = [&] { showPrivacySceneMoment(*editor); };
            std::unique_ptr<juce::Timer> phraseScene;
            if (isPhraseEditorScene(args.scene))
                phraseScene = stagePhraseEditorScene(editor->processor,
                                                     *editor, args.scene);
            std::unique_ptr<juce::Timer> sceneTimer;
            if (args.scene == "pad-feedback")
                sceneTimer = stagePadFeedbackScene(editor->processor,
                                                   *editor);
            if (isPadGridScene(args.scene))
            {
                stagePadGridScene(args.scene, *editor);
                // The window's layout at a new scale puts the pads back home: the drag steps on.
                moment = [&] { stepPadGridScene(args.scene, *editor); };
            }
            const auto takePicture = [&] {
                if (args.scene == "tour-source")
                {
                    result = writeTourSource(*editor, args.out);
                    juce::MessageManager::getInstance()->stopDispatchLoop();
                    return;
                }
                const juce::Image shot = grabScreenArea(editor->getScreenBounds());
                const juce::Image painted = editor->createComponentSnapshot(editor->getLocalBounds(), true, args.scale);
                if (shot.isNull())
                {
                    std::fprintf(stderr, "the X server gave no picture\n");
                }
                else
                {
                    args.out.getParentDirectory().createDirectory();
                    args.out.deleteFile();
                    juce::FileOutputStream stream(args.out);
                    juce::PNGImageFormat png;
                    if (!stream.openedOk() || !png.writeImageToStream(shot, stream))
                        std::fprintf(stderr, "cannot write %s\n", args.out.getFullPathName().toRawUTF8());
                    else
                    {
                        result = checkPicture(shot, painted, *editor, *window->getContentComponent(), args.scale);
                        if (args.scene == "performance-menu")
                            result = std::max(result, checkPerformanceMenu(shot, painted, *editor, args.scale));
                        else if (args.scene == "save-failure")
                            result = std::max(result, checkSaveFailureNotice(shot, painted, *editor, args.scale));
                        else if (args.scene == "dialog-delete")
                            result = std::max(result, checkDialog(shot, editor->presetDeleteModal,
                                                                  editor->presetDeleteModal.deleteButton,
                                                                  juce::Colour(0xFFDC2626), deleteTextsAsWanted(*editor),
                                                                  editor->presetDeleteModal.titleLabel.getText() + " "
                                                                      + editor->presetDeleteModal.messageLabel.getText(),
                                                                  args.scale));
                        else if (args.scene == "dialog-synth-mode")
                            result = std::max(result, checkDialog(shot, editor->modeMismatchModal,
                                                                  editor->modeMismatchModal.confirmButton,
                                                                  zavrin::ui::theme().buttonFillOn,
                                                                  modeTextsAsWanted(*editor),
                                                                  editor->modeMismatchModal.messageLabel.getText(),
                                                                  args.scale));
                        else if (isSynthScene(args.scene))
                            result = std::max(result, checkSynthScene(shot, painted, *editor, args.scene, args.scale));
                        else if (args.scene == "dialog-save")
                            result = std::max(result, checkSaveDialog(shot, *editor, args.scale));
                        else if (args.scene == "dialog-unsaved")
                            result = std::max(
                                result,
                                checkDialog(shot, editor->unsavedChangesModal, editor->unsavedChangesModal.discardButton,
                                            juce::Colour(0xFFDC2626),
                                            editor->unsavedChangesModal.bodyLabel.getText().startsWith(
                                                "\"" + editor->unsavedChangesModal.config.initialName + "\" has unsaved")
                                                && editor->unsavedChangesModal.dontShowAgainCheckbox.getToggleState(),
                                            editor->unsavedChangesModal.bodyLabel.getText(), args.scale));
                        else if (result == 0 && sceneTimer != nullptr)
                            result = checkPadFeedbackPicture(shot, *editor, args.scale);
                        else if (args.scene == "chord-bank-menu")
                            result = std::max(result, checkChordBankMenuScene(shot, painted, *editor, args.scale));
                        else if (result == 0 && isPadGridScene(args.scene))
                            result = checkPadGridScene(args.scene, shot, *editor, args.scale);
                        else if (isPhraseEditorScene(args.scene))
                            result = std::max(result, checkPhraseEditorPicture(shot, *editor, args.scale, args.scene));
                        else if (isOnboardingScene(args.scene))
                            result = std::max(result, checkOnboardingScene(args.scene, shot, *editor, args.scale));
                        else if (isChordSearchScene(args.scene))
                            result = std::max(result, checkChordSearchScene(args.scene, shot, *editor, args.scale));
                        else if (isSettingsGeneralScene(args.scene))
                            result = std::max(result, checkSettingsGeneralScene(args.scene, shot, *editor, args.scale));
                        else if (isSettingsAudioMidiScene(args.scene))
                            result = std::max(result,
                                              checkSettingsAudioMidiScene(args.scene, shot, *editor, args.scale));
                        else if (isPrivacyScene(args.scene))
                            result = std::max(result, checkPrivacyScene(args.scene, shot, *editor, args.scale));
                        else if (args.scene == "settings-audio")
                        {
                            Checks checks;
                            const auto* panel = editor->settingsModal.audioDevicePanel.get();
                            checks.expect(panel != nullptr && panel->isShowing(), "the settings dialog shows the audio-device panel");
                            result = std::max(result, checks.failed ? 1 : 0);
                        }
                    }
                    std::printf("%s\n", args.out.getFullPathName().toRawUTF8());
                }
                juce::MessageManager::getInstance()->stopDispatchLoop();
            };
            // The picture is taken once the scene's state holds and the X server shows the window as it
            // paints it: on a loaded machine painting can lag far behind any fixed time.
            const std::function<bool()> sceneReady = [&] {
                const juce::String& scene = args.scene;
                if (scene == "performance-menu")
                    return editor->performanceSelector.dropdown.isShowing();
                if (isSynthScene(scene))
                    return synthSceneReady(*editor, scene);
                if (scene == "save-failure")
                    return editor->noticeToast.isShowing();
                if (scene == "pad-feedback")
                    return editor->noticeToast.isShowing() && editor->footer.outputSlider.meterLevel > 0.0f;
                if (scene == "dialog-delete")
                    return editor->presetDeleteModal.isShowing();
                if (scene == "dialog-synth-mode")
                    return editor->modeMismatchModal.isShowing();
                if (scene == "dialog-save")
                    return editor->savePresetModal.isShowing();
                if (scene == "dialog-unsaved")
                    return editor->unsavedChangesModal.isShowing();
                if (isPhraseEditorScene(scene))
                    return phraseEditorSceneShows(*editor, scene);
                if (isOnboardingScene(scene))
                    return onboardingSceneReady(*editor, scene);
                if (isPrivacyScene(scene))
                    return privacySceneReady(*editor, scene);
                if (scene == "settings-audio" || isSettingsGeneralScene(scene))
                    return editor->settingsModal.isShowing();
                if (isChordSearchScene(scene))
                    return chordSearchSceneReady(*editor, scene);
                if (isSettingsAudioMidiScene(scene))
                    return settingsAudioMidiSceneReady(*editor, scene);
                return true;
            };
            juce::Component& shown = *window;
            Steps steps({{[&] { return shownAsPainted(shown, *editor); }, moment},
                         {[&] {
                              // The tour's source is written from the window's state, not pictured.
                              return sceneReady() && (args.scene == "tour-source" || shownAsPainted(shown, *editor));
                          },
                          takePicture}},
                        kShowWaitMs);
            juce::MessageManager::getInstance()->runDispatchLoop();
        }
        endOnboardingScene();
        window.reset();
        hostedProcessor.reset();
    }
    configHome.deleteRecursively();
    return result;
}
