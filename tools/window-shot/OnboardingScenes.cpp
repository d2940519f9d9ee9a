/*
 * Brings the window to the help and crash course pictures and checks them, and composes the tour's
 * picture from a snapshot of the window. For a help or course scene, showOnboardingSceneMoment
 * stages any inputs and clicks the opening button, onboardingSceneReady makes one further move per
 * call until it returns true, and checkOnboardingScene then compares pixels and component state.
 * The crash course scenes are driven by the rows of one table. Staging changes process-wide hooks
 * for the MIDI host and the plug-in host, so endOnboardingScene has to follow to put them back.
 * The tour takes its own path through writeTourSource and composeTourImage.
 */
#include "OnboardingScenes.h"

#include "support/FakeMidiHost.h"
#include "ui/dialogs/MidiInputHelpers.h"
#include "ui/main/PluginEditor.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <set>
#include <typeinfo>
#include <cstdio>
#include <cstdlib>

namespace
{

bool expect(bool ok, const juce::String& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
    return ok;
}

juce::String describe(juce::Colour c)
{
    return "#" + c.toDisplayString(false);
}

// The tolerance is for the three channel differences added up, not for each one: with 24,
// differences of 8, 8 and 8 pass while 9, 8 and 8 fail. Alpha is left out.
bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue())
           <= tolerance;
}

// The tour is 110 pixels narrower and 22 lower than the window. In the upper part the cards at the
// left give up the whole 110 (1184 to 1074) and the matrix moves left by as much (1216 to 1106);
// in the lower row the two grids give up 55 each (559 to 504). The 22 come out of the phrase
// editor (226 to 204) and the matrix (534 to 512). A change to one region has to keep these sums.
constexpr int kTourWidth = 1414;
constexpr int kTourHeight = 1060;

// Where each part of the 1524 x 1082 window goes in the tour's 1414 x 1060 picture: the wide parts
// narrowed to the tiles' widths, the phrase editor and the lower row moved up 22 pixels.
const std::array<TourRegion, 8> kTourRegions{{
    {{0, 0, 1524, 56}, {0, 0, 1414, 56}},           // header
    {{16, 56, 1184, 296}, {16, 56, 1074, 296}},     // synth card
    {{16, 364, 1184, 226}, {16, 364, 1074, 204}},   // phrase editor card
    {{1216, 56, 292, 534}, {1106, 56, 292, 512}},   // matrix
    {{16, 602, 559, 416}, {16, 580, 504, 416}},     // chord grid
    {{587, 602, 350, 416}, {532, 580, 350, 416}},   // middle column
    {{949, 602, 559, 416}, {894, 580, 504, 416}},   // phrase grid
    {{0, 1018, 1524, 64}, {0, 996, 1414, 64}},      // footer
}};

// The crash course's pictures: the step shown, the controller answer pressed on step 1 (0 none, 1 Yes,
// 2 No; steps past 1 answer No), inside Live instead of the standalone app, and the mapping
// confirmation opened by APPLY.
struct CrashCourseScene
{
    const char* name;
    int step;
    // Compared with int(controllerAnswer) in crashCourseSceneReady, so the numbers must stay in
    // step with the values of OrientationModal::ControllerAnswer.
    int answer;
    bool hosted;
    bool confirm;
};
// The first and last rows hold the same values and differ by name alone: "first-run" is not opened
// by a click and gets the extra focus check.
const std::array<CrashCourseScene, 9> kCrashCourseScenes{{
    {"crash-course-0", 0, 0, false, false},
    {"crash-course-1", 1, 0, false, false},
    {"crash-course-2", 2, 2, false, false},
    {"crash-course-3", 3, 2, false, false},
    {"crash-course-1-yes", 1, 1, false, false},
    {"crash-course-1-no", 1, 2, false, false},
    {"crash-course-1-yes-hosted", 1, 1, true, false},
    {"crash-course-mapping-confirm", 1, 1, false, true},
    {"first-run", 0, 0, false, false},
}};

// The pointer leads into the constant table, so callers may keep it; null means the name is no
// crash course scene.
const CrashCourseScene* crashCourseScene(const juce::String& scene)
{
    for (const auto& entry : kCrashCourseScenes)
        if (scene == entry.name)
            return &entry;
    return nullptr;
}

// Three inputs as the standalone app would list them, two of them switched on; registered in place of
// the app's own host for the scenes that show the inputs.
std::unique_ptr<zavrin::test::FakeMidiHost> sceneMidiHost;

// The identifiers matter as well as the names: stageCrashCourse refers to hw:1, hw:2 and hw:0 when
// it sets which inputs are enabled and which refuse. The checks count on three entries.
juce::Array<juce::MidiDeviceInfo> sceneInputs()
{
    return {juce::MidiDeviceInfo("Arturia KeyStep 32", "hw:1"), juce::MidiDeviceInfo("nanoKONTROL2 MIDI 1", "hw:2"),
            juce::MidiDeviceInfo("Midi Through Port-0", "hw:0")};
}

void stageCrashCourse(ZavrinAudioProcessorEditor& editor, const CrashCourseScene& scene)
{
    // The inputs are staged just for the scenes that answer Yes; the others leave the hooks as
    // they are.
    if (scene.answer != 1)
        return;
    if (scene.hosted)
    {
        // Live, as the plug-in would see it: no standalone host, the host's inputs, the hosted look.
        zavrin::ui::setStandaloneAudioHost(nullptr);
        // The overrides are process-wide and outlast this call. They stay in force until
        // endOnboardingScene clears them.
        zavrin::ui::pluginHostKindOverride() = [] { return juce::PluginHostType::AbletonLive11; };
        zavrin::ui::connectedMidiInputsOverride() = [] { return sceneInputs(); };
        editor.orientationModal.isPlugin = true;
        return;
    }
    sceneMidiHost = std::make_unique<zavrin::test::FakeMidiHost>();
    sceneMidiHost->inputs = sceneInputs();
    sceneMidiHost->enabled = {"hw:1", "hw:2"};
    sceneMidiHost->refusing = {"hw:0"};
    // Registers a bare pointer while sceneMidiHost keeps the ownership, so the fake host must be
    // unregistered before it is destroyed.
    zavrin::ui::setStandaloneAudioHost(sceneMidiHost.get());
}

// One move towards the scene's moment per call, each a click as a person's; true once it is there.
bool crashCourseSceneReady(ZavrinAudioProcessorEditor& editor, const CrashCourseScene& scene)
{
    auto& course = editor.orientationModal;
    if (!course.isShowing())
        return false;
    using Answer = OrientationModal::ControllerAnswer;
    // Answers on step 1 before going further, also for scenes that end on a later step.
    // "crash-course-3" goes Next, No, Next, Next, and is ready once step 3 shows.
    if (course.step == 1 && scene.answer != 0 && int(course.controllerAnswer) != scene.answer)
    {
        (scene.answer == 1 ? course.yesButton : course.noButton).triggerClick();
        // triggerClick delivers the click later through the message loop, so the new state can't
        // be read here. Returning false lets the loop run, and the next call looks again.
        return false;
    }
    if (course.step < scene.step)
    {
        // While Next is disabled the call does nothing but report that the scene is not there yet.
        if (course.nextButton.isEnabled())
            course.nextButton.triggerClick();
        return false;
    }
    if (scene.confirm && !course.mappingConfirm.isShowing())
    {
        const auto& ids = course.profileIds;
        const auto korg = std::find(ids.begin(), ids.end(), std::string("korg-nanokontrol2-cc"));
        // The profile at index i has the combo id i + 2, so index 3 is id 5, and an id below 2
        // means that no profile is chosen yet. The synchronous notification has the choice handled
        // before APPLY is clicked. If the profile is not in the list, the selection stays as it
        // is.
        if (course.mappingSelector.combo.getSelectedId() < 2 && korg != ids.end())
            course.mappingSelector.combo.setSelectedId(int(korg - ids.begin()) + 2, juce::sendNotificationSync);
        course.applyMappingButton.triggerClick();
        return false;
    }
    if (scene.answer == 1 && !scene.hosted && !scene.confirm)
    {
        // MIDI keeps arriving, so the lamp stays lit until the picture is taken.
        editor.processor.midiMessagesReceived.fetch_add(1);
        // The count was raised just above, but the lamp may light up some time later, so the first
        // calls can return false.
        return course.midiLamp.isLit();
    }
    // The step must match exactly: a course that has gone past the scene's step does not count as
    // ready.
    return course.step == scene.step && (scene.step != 1 || scene.answer == 0 || course.controllerAnswer != Answer::Unanswered);
}

int checkCrashCourseScene(const CrashCourseScene& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                          float scale)
{
    auto& course = editor.orientationModal;
    // Takes a point in the course's coordinates, moves it to the window's and scales it to the
    // picture, since the picture covers the whole window.
    const auto shown = [&](juce::Point<int> p) {
        const auto inWindow = editor.getLocalPoint(&course, p);
        return shot.getPixelAt(juce::roundToInt(float(inWindow.x) * scale), juce::roundToInt(float(inWindow.y) * scale));
    };
    const juce::Colour accent(0xFFFFA933);
    bool ok = true;
    // Steps count from 0 in the code and from 1 on the screen: step 1 must read "STEP 2 OF 4".
    ok &= expect(course.isShowing() && course.step == scene.step, "the crash course shows step " + juce::String(scene.step));
    ok &= expect(course.stepCounterLabel.getText() == "STEP " + juce::String(scene.step + 1) + " OF 4",
                 "it says " + course.stepCounterLabel.getText());
    ok &= expect(course.cardBounds.getWidth() == 720, "the card is 720 wide");
    // Every control of the step lies inside the window, however tall the card.
    for (auto* child : course.getChildren())
        if (child != &course.mappingConfirm && child->isVisible())
            ok &= expect(course.getLocalBounds().contains(child->getBounds()),
                         "a part at " + child->getBounds().toString() + " lies inside the window");
    if (scene.confirm)
    {
        ok &= expect(course.mappingConfirm.isShowing() && course.pendingApply.has_value(),
                     "the mapping confirmation shows over the course: " + course.mappingConfirm.titleLabel.getText());
        // The confirmation lies over the course, so the colour samples below are skipped for this
        // scene.
        return ok ? 0 : 1;
    }
    for (int dot = 0; dot < 4; ++dot)
    {
        // The dots are 16 pixels apart and read 4 pixels in: the first at x + 4, the second at x +
        // 20, the fourth at x + 52. Just the current step's dot may have the accent colour.
        const auto c = shown({course.stepDotsBounds.getX() + 16 * dot + 4, course.stepDotsBounds.getCentreY()});
        ok &= expect(near(c, dot == scene.step ? accent : juce::Colour(0xFF4F4D4A), 24),
                     "dot " + juce::String(dot + 1) + " " + describe(c));
    }
    const auto badge = course.tipBadgeBounds;
    const auto tip = shown({badge.getX() + 2, badge.getY() + 2});
    // The tint itself is not fixed here; the badge merely has to differ from the card's fill by
    // more than 6 over the three channels.
    ok &= expect(!near(tip, juce::Colour(0xFF1A1A19), 6), "the TIP badge is tinted " + describe(tip));
    const auto fill = shown({course.cardBounds.getX() + 12, course.cardBounds.getCentreY()});
    ok &= expect(near(fill, juce::Colour(0xFF1A1A19), 6), "the card's fill " + describe(fill));
    // The juce::String makes this a comparison of text; two bare char pointers would be compared
    // by address.
    if (scene.name == juce::String("first-run"))
    {
        const auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // The argument true also accepts focus on a child of the course. The focused component's
        // type goes into the message to show where the focus went if the check fails.
        ok &= expect(course.firstLaunch && course.hasKeyboardFocus(true),
                     "opened by itself, with the focus (on "
                         + (focused == nullptr ? juce::String("nothing") : juce::String(typeid(*focused).name())) + ")");
    }
    if (scene.answer == 2 && scene.step == 1)
    {
        const auto area = course.keyboardIllustration.getBounds();
        // Reads every fifth pixel both ways and counts the different colours. A blank or flat area
        // would give one or very few, so more than 8 means that something was drawn.
        std::set<juce::uint32> colours;
        for (int y = area.getY(); y < area.getBottom(); y += 5)
            for (int x = area.getX(); x < area.getRight(); x += 5)
                colours.insert(shown({x, y}).getARGB());
        ok &= expect(course.keyboardIllustration.isShowing() && colours.size() > 8,
                     "the keyboard shows " + juce::String(int(colours.size())) + " colours");
    }
    if (scene.answer == 1 && !scene.hosted)
    {
        // The toggles must match the three entries of sceneInputs, including the one set to
        // refuse.
        ok &= expect(course.deviceToggles.size() == 3, "three inputs listed");
        const auto lamp = course.midiLamp.getBounds();
        const auto dot = shown({lamp.getX() + 16, lamp.getCentreY()});
        ok &= expect(course.midiLamp.isLit() && near(dot, accent, 40), "the lamp is lit " + describe(dot));
    }
    if (scene.hosted)
    {
        // The host's inputs are listed for information, so the first row has to be disabled as
        // well as present.
        ok &= expect(course.hostDeviceRows.size() == 3 && !course.hostDeviceRows[0]->isEnabled(),
                     "three greyed host rows");
        ok &= expect(course.abletonNote.isShowing() && course.hostTempoToggle.isShowing()
                         && course.hostPlaybackToggle.isShowing() && course.instructionLabels[5].isShowing(),
                     "the Live note, instruction 6 and the host checkboxes show");
    }
    return ok ? 0 : 1;
}

} // namespace

bool isOnboardingScene(const juce::String& scene)
{
    return scene == "bank-help-chord" || scene == "bank-help-phrase-2" || scene == "tour-source"
           || crashCourseScene(scene) != nullptr;
}

bool isFirstRunScene(const juce::String& scene)
{
    return scene == "first-run";
}

// Undoes what stageCrashCourse set. The order counts: the host is unregistered first and freed
// last, so the registered pointer does not dangle in between. After a scene that staged nothing,
// this just sets the hooks to null.
void endOnboardingScene()
{
    zavrin::ui::setStandaloneAudioHost(nullptr);
    zavrin::ui::pluginHostKindOverride() = nullptr;
    zavrin::ui::connectedMidiInputsOverride() = nullptr;
    sceneMidiHost.reset();
}

// Two scenes fall through without a click: "tour-source" needs just the window, and "first-run"
// expects the course to have opened by itself.
void showOnboardingSceneMoment(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    // The button's own click, as a person's: the grid enters edit mode and the window shows the help.
    if (scene == "bank-help-chord")
        editor.chordGrid.editButton.triggerClick();
    else if (scene == "bank-help-phrase-2")
        editor.phraseGrid.editButton.triggerClick();
    else if (const auto* course = crashCourseScene(scene); course != nullptr && !isFirstRunScene(scene))
    {
        // From the header's "?" button, as a person reopens it.
        stageCrashCourse(editor, *course);
        // Clicked after the staging, so that the course already finds the scene's inputs and host
        // when it opens.
        editor.helpButton.triggerClick();
    }
}

bool onboardingSceneReady(ZavrinAudioProcessorEditor& editor, const juce::String& scene)
{
    auto& help = editor.bankOrientationModal;
    if (scene == "tour-source")
        return editor.isShowing();
    if (const auto* course = crashCourseScene(scene))
        return crashCourseSceneReady(editor, *course);
    if (!help.isShowing())
        return false;
    // The help opens on page 0 and this scene wants page 1. The click takes effect later, so this
    // call reports false and a later one finds the page turned. Testing the kind as well keeps the
    // click to the phrase grid's help.
    if (scene == "bank-help-phrase-2" && help.page == 0 && help.kind == BankOrientationKind::PhraseBanks)
    {
        help.nextButton.triggerClick();
        return false;
    }
    // The help takes the keyboard focus once the X server hands it over, which on a loaded machine
    // can come after the page is painted: the picture waits for it too.
    return (scene == "bank-help-chord" ? help.page == 0 : help.page == 1) && help.hasKeyboardFocus(true);
}

int checkOnboardingScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                         float scale)
{
    // This scene has no checks of its own here; writeTourSource tests the window's size before it
    // writes the picture.
    if (scene == "tour-source")
        return 0;
    if (const auto* course = crashCourseScene(scene))
        return checkCrashCourseScene(*course, shot, editor, scale);
    auto& help = editor.bankOrientationModal;
    // The same mapping as for the crash course, from the help's coordinates to picture pixels.
    const auto shown = [&](juce::Point<int> p) {
        const auto inWindow = editor.getLocalPoint(&help, p);
        return shot.getPixelAt(juce::roundToInt(float(inWindow.x) * scale), juce::roundToInt(float(inWindow.y) * scale));
    };
    const juce::Colour accent(0xFFFFA933);
    bool ok = true;
    const bool chords = scene == "bank-help-chord";
    ok &= expect(help.kind == (chords ? BankOrientationKind::ChordBanks : BankOrientationKind::PhraseBanks),
                 "the help of the grid whose edit mode was entered");
    ok &= expect(help.hasKeyboardFocus(true), "the help has the keyboard focus");
    if (chords)
    {
        ok &= expect(!help.stepLabel.isVisible() && !help.backButton.isVisible() && help.pageDots.isEmpty(),
                     "one page: no step label, no Back, no dots");
        // Each of the four steps shows its number in an orange circle at the card's left.
        for (int step = 0; step < 4; ++step)
        {
            const auto area = help.stepAreas[static_cast<std::size_t>(step)];
            const bool centred = step >= 2;
            // The first two steps have their circle at the top of their area and the last two
            // halfway down. With an area from y = 100 that is 80 high, steps 1 and 2 are read at y
            // = 136 and steps 3 and 4 at y = 140.
            const int circleY = centred ? area.getCentreY() : area.getY() + 24 + 12;
            const auto c = shown({area.getX() + 24 + 5, circleY});
            ok &= expect(near(c, accent, 24), "step " + juce::String(step + 1) + "'s circle " + describe(c));
        }
    }
    else
    {
        ok &= expect(help.page == 1 && help.stepLabel.getText() == "STEP 2 OF 2", "page 2 says STEP 2 OF 2");
        ok &= expect(help.tabsIllustration.isVisible() && help.backButton.isVisible(),
                     "the tabs drawing and Back show");
        const auto dots = help.pageDots;
        // Again 16 pixels apart: the first dot is read at x + 4 and the second at x + 20. On page
        // 2 the second must have the accent colour and the first the grey of an unlit dot.
        const auto first = shown({dots.getX() + 4, dots.getCentreY()});
        const auto second = shown({dots.getX() + 20, dots.getCentreY()});
        ok &= expect(near(second, accent, 24) && near(first, juce::Colour(0xFF4F4D4A), 24),
                     "the second dot is lit: " + describe(first) + " " + describe(second));
        // The drawing is not one flat colour.
        const auto area = help.tabsIllustration.getBounds();
        std::set<juce::uint32> colours;
        // A sample every 7 pixels is enough to tell a drawing from a plain area, as with the
        // keyboard above.
        for (int y = area.getY(); y < area.getBottom(); y += 7)
            for (int x = area.getX(); x < area.getRight(); x += 7)
                colours.insert(shown({x, y}).getARGB());
        ok &= expect(colours.size() > 8, "the tabs drawing shows " + juce::String(int(colours.size())) + " colours");
    }
    const auto badge = help.tipBadge;
    const auto tip = shown({badge.getX() + 2, badge.getY() + 2});
    ok &= expect(!near(tip, juce::Colour(0xFF1A1A19), 6), "the TIP badge is tinted " + describe(tip));
    return ok ? 0 : 1;
}

// Expects the window at 1524 x 1082, because the source rectangles of kTourRegions are fixed
// pixels of that size; writeTourSource checks this before it calls.
juce::Image composeTourImage(const juce::Image& window)
{
    juce::Image tour(juce::Image::RGB, kTourWidth, kTourHeight, true);
    juce::Graphics g(tour);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // The whole window scaled down first, so nothing between the regions is left blank.
    g.drawImage(window, 0, 0, kTourWidth, kTourHeight, 0, 0, window.getWidth(), window.getHeight());
    // Painted over the scaled base, so the order of the two steps matters. Parts of equal size,
    // such as the middle column at 350 x 416, are copied without scaling and stay sharp; the synth
    // card is squeezed in width alone, and the phrase editor in both directions.
    for (const auto& region : kTourRegions)
        g.drawImage(window, region.tour.getX(), region.tour.getY(), region.tour.getWidth(), region.tour.getHeight(),
                    region.window.getX(), region.window.getY(), region.window.getWidth(), region.window.getHeight());
    return tour;
}

int writeTourSource(ZavrinAudioProcessorEditor& editor, const juce::File& out)
{
    // The scale is fixed at 1 whatever the display's own scale, so that a point of the window is
    // one pixel of the picture and the regions fit.
    const juce::Image window = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    // A wrong size ends here, before the output is touched, so a picture from an earlier run stays
    // in place.
    if (!expect(window.getWidth() == 1524 && window.getHeight() == 1082,
                "the window paints at 1524 x 1082 (" + juce::String(window.getWidth()) + " x "
                    + juce::String(window.getHeight()) + ")"))
        return 1;
    const juce::Image tour = composeTourImage(window);
    out.getParentDirectory().createDirectory();
    // The stream would otherwise write on after the old data. The results of this and of creating
    // the folder are not looked at; a file that can't be opened shows up in openedOk below.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(0.85f);
    // The stream's state is tested first, so nothing is encoded into a file that did not open.
    if (!stream.openedOk() || !jpeg.writeImageToStream(tour, stream))
    {
        std::fprintf(stderr, "cannot write %s\n", out.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf("%s\n", out.getFullPathName().toRawUTF8());
    return 0;
}
