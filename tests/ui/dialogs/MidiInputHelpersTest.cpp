// What the settings dialog and the crash course share for MIDI controllers: the activity lamp, the
// user's switched-off inputs, the names a profile is guessed from, the set-up advice, the profile
// menu and the velocity-sensitivity selector.

#include "support/ControlTestSupport.h"
#include "support/FakeMidiHost.h"
#include "support/ImageChecks.h"

#include "ui/dialogs/MidiActivityLamp.h"
#include "ui/dialogs/MidiInputHelpers.h"
#include "ui/dialogs/VelocitySensitivitySelector.h"
#include "ui/toolkit/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zavrin::ui;

namespace
{

// ---- The lamp ---------------------------------------------------------------------------------------

// Counts a component's repaint requests (the component keeps the image and calls it on each).
struct RepaintCount : juce::CachedComponentImage
{
    // JUCE passes a repaint request to just one of the two invalidate methods, depending on
    // whether the whole component or a part is asked for, so this sum counts each request once.
    int count = 0;
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // True lets JUCE carry on with its normal repaint; false would end the request here.
        ++count;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}
};

// Drives a lamp without a message loop: the test sets count, then calls timerCallback() itself, so
// each call is one tick whatever the real time. The lamp's counterSource captures this rig's
// address, so a rig must stay where it was built.
struct LampRig
{
    LampRig()
    {
        lamp.counterSource = [this] { return count; };
        lamp.setBounds(0, 0, 260, 32);
        // JUCE drops repaint requests of an invisible component before they reach the cached
        // image, so without this the counter would stay at 0.
        lamp.setVisible(true);
        // The lamp takes ownership here. It comes after the bounds and the visibility so that
        // their repaints are not counted, though installing the image may itself count one.
        lamp.setCachedComponentImage(repaints);
    }
    // Deletes the counter, after which repaints dangles. A test that has already removed the image
    // can still end here, since setting null again does nothing.
    ~LampRig() { lamp.setCachedComponentImage(nullptr); }
    std::int32_t count = 0;
    MidiActivityLamp lamp;
    RepaintCount* repaints = new RepaintCount; // owned by the lamp
};

// The tick that notices the change is tick 1 of the hold. With 33 ms a tick, the lamp stays lit
// for ticks 1 to 35 and is dark on tick 36, about 1.2 s after the last input was noticed.
TEST(MidiActivityLamp, ABurstLightsItFor35TicksAndItGoesDarkAtThe36th)
{
    LampRig rig;
    rig.count = 7; // input before the dialog opened
    rig.lamp.start();
    EXPECT_TRUE(rig.lamp.isTimerRunning());
    EXPECT_EQ(rig.lamp.getTimerInterval(), 33);
    rig.lamp.timerCallback();
    EXPECT_FALSE(rig.lamp.isLit()) << "the baseline is taken at the start";

    rig.count = 9;
    // 0 means "never went dark". The loop's cap of 40 turns a lamp that sticks into a failed
    // comparison instead of an endless loop.
    int darkAt = 0;
    for (int tick = 1; tick <= 40 && darkAt == 0; ++tick)
    {
        rig.lamp.timerCallback();
        if (!rig.lamp.isLit())
            darkAt = tick;
    }
    EXPECT_EQ(darkAt, 36);

    // A value that goes back (a wrapped counter) lights it too; each change restarts the hold.
    rig.count = 8;
    rig.lamp.timerCallback();
    EXPECT_TRUE(rig.lamp.isLit());
    // Together with the call above this uses up 30 ticks of the hold. If the next change did not
    // restart it, the lamp would go dark on the sixth tick of the following loop (30 + 6 = 36) and
    // the ASSERT there would fail.
    for (int tick = 2; tick <= 30; ++tick)
        rig.lamp.timerCallback();
    rig.count = 9;
    for (int tick = 1; tick <= 35; ++tick)
    {
        rig.lamp.timerCallback();
        ASSERT_TRUE(rig.lamp.isLit()) << tick;
    }

    // The lamp is still inside its hold at this point, so this shows that stop() darkens it at
    // once rather than leaving it lit with no timer to turn it off.
    rig.lamp.stop();
    EXPECT_FALSE(rig.lamp.isLit());
    EXPECT_FALSE(rig.lamp.isTimerRunning());

    // Without a source it never lights.
    MidiActivityLamp silent;
    silent.start();
    for (int tick = 0; tick < 5; ++tick)
        silent.timerCallback();
    EXPECT_FALSE(silent.isLit());
    // Both start as true because getInterceptsMouseClicks() writes through references; only a real
    // write of false can pass the checks.
    bool clicks = true, childClicks = true;
    silent.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(childClicks);
}

TEST(MidiActivityLamp, RepaintsOnlyWhenItTurnsOnOrOff)
{
    LampRig rig;
    rig.lamp.start();
    // start() may ask for a repaint of its own, so counting begins after it.
    rig.repaints->count = 0;
    rig.count = 1;
    rig.lamp.timerCallback();
    EXPECT_EQ(rig.repaints->count, 1);
    // Odd ticks add one to the counter, the last of them tick 35, which restarts the hold. The
    // loop after this one therefore needs 35 more quiet ticks before the lamp goes dark, well
    // inside its cap of 100.
    for (int tick = 2; tick <= 35; ++tick)
    {
        rig.count += tick % 2; // further input inside the hold changes nothing to see
        rig.lamp.timerCallback();
    }
    EXPECT_EQ(rig.repaints->count, 1);
    int ticks = 0;
    while (rig.lamp.isLit() && ticks < 100)
    {
        rig.lamp.timerCallback();
        ++ticks;
    }
    EXPECT_EQ(rig.repaints->count, 2);
    // A tick while the lamp is already dark must not ask for another repaint, or an idle dialog
    // would redraw about 30 times a second.
    rig.lamp.timerCallback();
    EXPECT_EQ(rig.repaints->count, 2);
}

TEST(MidiActivityLamp, PaintsTheIdleAndTheLitLook)
{
    const Theme& t = theme();
    LampRig rig;
    // The counter's paint() draws nothing, so it must not stand in for the lamp's own drawing.
    // This call also deletes it: rig.repaints is not to be used in the rest of this test.
    rig.lamp.setCachedComponentImage(nullptr);
    rig.lamp.setBounds(0, 0, 260, 32);
    const juce::Image idle = zavrin::test::paintComponent(rig.lamp, 1.0f);
    rig.lamp.start();
    rig.count = 3;
    rig.lamp.timerCallback();
    ASSERT_TRUE(rig.lamp.isLit());
    const juce::Image lit = zavrin::test::paintComponent(rig.lamp, 1.0f);

    // The dot's centre (x 12..20, y 12..20), the body inside, and the outline.
    EXPECT_TRUE(zavrin::test::sameColour(zavrin::test::pixelAt(idle, 16, 16), t.border));
    EXPECT_TRUE(zavrin::test::sameColour(zavrin::test::pixelAt(lit, 16, 16), t.accentAmber));
    EXPECT_TRUE(zavrin::test::sameColour(zavrin::test::pixelAt(idle, 6, 16), t.sunkenFill));
    // The lit body is translucent, 0x29 being 41 of 255, and the image keeps that alpha. The cast
    // picks the juce::uint8 overload of withAlpha(); the other one takes a float from 0 to 1.
    EXPECT_TRUE(zavrin::test::sameColour(zavrin::test::pixelAt(lit, 6, 16), t.accentAmber.withAlpha(static_cast<juce::uint8>(0x29))));
    EXPECT_TRUE(zavrin::test::sameColour(zavrin::test::pixelAt(lit, 130, 0), t.accentAmber));
    // The caption starts 10 right of the dot, in the lamp's colour when lit.
    const juce::Rectangle<int> caption(30, 0, 230, 32);
    // reduced(0, 4) leaves rows 4 to 27, which keeps the outline's top and bottom edges out of the
    // search. The tolerance of 40 allows for smoothed glyph edges that do not reach the full
    // colour.
    EXPECT_TRUE(zavrin::test::sameColour(zavrin::test::farthestColourFrom(lit, caption.reduced(0, 4),
                                                                          t.accentAmber.withAlpha(static_cast<juce::uint8>(0x29))),
                                         t.accentAmber, 40));
    EXPECT_GE(zavrin::test::inkDifferingFrom(idle, caption.reduced(0, 4), t.sunkenFill).getX(), 30);
    // Both captions fit the width the owners give it.
    EXPECT_GT(MidiActivityLamp::preferredWidth(), 150);

    // A lamp too narrow for anything paints without a negative size.
    rig.lamp.setBounds(0, 0, 10, 8);
    const juce::Image tiny = zavrin::test::paintComponent(rig.lamp, 2.0f);
    EXPECT_EQ(tiny.getWidth(), 20);
}

// ---- Switched-off inputs ---------------------------------------------------------------------------

TEST(MidiInputHelpers, TheOffListKeepsEachInputOnceNewestLastAndAtMost64)
{
    zavrin::test::FakeMidiHost host;
    std::vector<std::string> list{"a", "b", "a", "c"};
    // Switching off first removes every entry of the identifier, then appends it: a, b, a, c
    // becomes b, c and then b, c, a. A list that already holds duplicates is thus put in order for
    // that identifier, with one device call and one save.
    setMidiInputEnabledByUser(host, "a", false, list);
    EXPECT_EQ(list, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(host.enableCalls, std::vector<std::string>{"a"});
    EXPECT_EQ(host.saves, 1);
    setMidiInputEnabledByUser(host, "a", false, list);
    EXPECT_EQ(list, (std::vector<std::string>{"b", "c", "a"}));

    list = {"x", "b", "x", "x"};
    // Switching on removes all the copies, not just the first; one left behind would still mark
    // the input as switched off.
    setMidiInputEnabledByUser(host, "x", true, list);
    EXPECT_EQ(list, std::vector<std::string>{"b"});

    // An empty identifier reaches the device manager but is not kept.
    setMidiInputEnabledByUser(host, "", false, list);
    EXPECT_EQ(list, std::vector<std::string>{"b"});
    EXPECT_EQ(host.enableCalls.back(), "");

    // The 65th drops the oldest.
    list.clear();
    // Adds in0 to in64. The last call makes 65 entries, so in0 goes from the front and in1 becomes
    // the oldest.
    for (int i = 0; i < 65; ++i)
        setMidiInputEnabledByUser(host, juce::String("in") + juce::String(i), false, list);
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(list.front(), "in1");
    EXPECT_EQ(list.back(), "in64");
    // An unknown identifier still counts, and UTF-8 comparison is by bytes.
    setMidiInputEnabledByUser(host, juce::String::fromUTF8("\xc3\xa9"), false, list);
    EXPECT_EQ(list.back(), "\xc3\xa9");
    EXPECT_EQ(list.front(), "in2");
}

// ---- Where the program runs -------------------------------------------------------------------------

struct PlatformOverrides
{
    // The three hooks are shared by the whole test program. Resetting them in a destructor also
    // covers a test that leaves early through an ASSERT, so no later test inherits a pointer or
    // lambda from this one.
    ~PlatformOverrides()
    {
        setStandaloneAudioHost(nullptr);
        connectedMidiInputsOverride() = nullptr;
        pluginHostKindOverride() = nullptr;
    }
};

TEST(MidiInputHelpers, DetectionNamesAreTheOpenInputsStandaloneAndEveryInputInAHost)
{
    PlatformOverrides restore;
    zavrin::test::FakeMidiHost host;
    host.plugIn("Keystage", "hw:1");
    host.plugIn("Launchpad", "hw:2");
    host.plugIn("", "hw:3");
    host.enabled = {"hw:2", "hw:3"};
    // This list leaves out hw:3, which the fake host does have, so each result below shows which
    // of the two sources was read.
    connectedMidiInputsOverride() = [] {
        return juce::Array<juce::MidiDeviceInfo>{juce::MidiDeviceInfo("Keystage", "hw:1"),
                                                 juce::MidiDeviceInfo("Launchpad", "hw:2")};
    };

    setStandaloneAudioHost(&host);
    // Keystage is missing because hw:1 is not enabled. The nameless hw:3 stays in as an empty
    // string, so callers have to cope with empty names.
    EXPECT_EQ(mappingDetectionDeviceNames(), (std::vector<std::string>{"Launchpad", ""}));
    // Inside a host the host owns the ports: every connected input, also those switched off here.
    setStandaloneAudioHost(nullptr);
    EXPECT_EQ(mappingDetectionDeviceNames(), (std::vector<std::string>{"Keystage", "Launchpad"}));
    EXPECT_EQ(connectedMidiInputs().size(), 2);
    connectedMidiInputsOverride() = nullptr;
    // Compared with JUCE's own list rather than a fixed number, so the check holds on a machine
    // with any number of MIDI inputs.
    EXPECT_EQ(connectedMidiInputs().size(), juce::MidiInput::getAvailableDevices().size());
}

TEST(MidiInputHelpers, TheSetUpAdviceFollowsWhereTheProgramRuns)
{
    PlatformOverrides restore;
    using Host = juce::PluginHostType::HostType;
    struct Case
    {
        const char* name;
        bool standalone;
        Host detected;
        ControllerSetupHost expected;
    };
    const Case cases[] = {
        {"Live 9", false, Host::AbletonLive9, ControllerSetupHost::AbletonLive},
        {"Live 11", false, Host::AbletonLive11, ControllerSetupHost::AbletonLive},
        {"Live of an unknown version", false, Host::AbletonLiveGeneric, ControllerSetupHost::AbletonLive},
        {"another host", false, Host::Reaper, ControllerSetupHost::OtherHost},
        {"an unknown host", false, Host::UnknownHost, ControllerSetupHost::OtherHost},
        {"standalone, whatever detection says", true, Host::AbletonLive11, ControllerSetupHost::Standalone},
    };
    zavrin::test::FakeMidiHost host;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A registered host is what makes the program count as standalone. The table's last row
        // sets both this and a detected Live 11, and the registered host wins.
        setStandaloneAudioHost(c.standalone ? &host : nullptr);
        // The reference is to an element of cases, which lives until the test ends; the hook is
        // cleared before then.
        pluginHostKindOverride() = [&c] { return c.detected; };
        EXPECT_EQ(controllerSetupHost(), c.expected);
    }
    // Without an override the platform's detection decides: a test program is no known host.
    setStandaloneAudioHost(nullptr);
    pluginHostKindOverride() = nullptr;
    EXPECT_EQ(controllerSetupHost(), ControllerSetupHost::OtherHost);
}

// ---- The profile menu --------------------------------------------------------------------------------

zavrin::ControllerProfile profile(const char* id, const char* name, const char* vendor)
{
    zavrin::ControllerProfile p;
    p.id = id;
    p.displayName = name;
    p.vendor = vendor;
    return p;
}

TEST(ControllerProfileSelector, ListsOwnProfilesFirstThenASeparatorAndKeepsNamelessOnesInPlace)
{
    const std::vector<zavrin::ControllerProfile> profiles{
        profile("pad-keys", "Pad Keys", "Maker"), profile("generic-keys", "Generic Keys", "Zavrin"),
        profile("nameless", "", "Maker"), profile("alpha", "Alpha", "Other")};
    juce::ComboBox combo;
    // A leftover from an earlier fill; it must be gone afterwards, as the rows checked below show.
    combo.addItem("stale", 40);
    // The returned ids are in menu order and an entry's item id is its index + 2, since 1 belongs
    // to the prompt. So alpha at index 2 is item 4. The nameless profile uses up index 1, hence
    // the gap at 3; skipping it in the vector as well would make every later item point at the
    // wrong profile.
    const std::vector<std::string> ids = fillControllerProfileSelector(combo, profiles);
    // The nameless profile sorts first among the others and keeps id 3 without an item.
    EXPECT_EQ(ids, (std::vector<std::string>{"generic-keys", "nameless", "alpha", "pad-keys"}));
    EXPECT_EQ(combo.getSelectedId(), 1);
    EXPECT_EQ(combo.getItemText(0), "Select your controller");
    std::vector<std::string> rows;
    // Walks the menu itself because the combo box's own item count and item texts pass over
    // separators.
    for (juce::PopupMenu::MenuItemIterator it(*combo.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back(item.isSeparator ? std::string("---") : std::to_string(item.itemID) + " " + item.text.toStdString());
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"1 Select your controller", "2 Generic Keys", "---", "4 Alpha", "5 Pad Keys"}));

    // No own profile: no separator.
    const std::vector<std::string> plain = fillControllerProfileSelector(combo, {profile("b", "B", "Other")});
    EXPECT_EQ(plain, std::vector<std::string>{"b"});
    EXPECT_EQ(combo.getNumItems(), 2);
    bool separator = false;
    for (juce::PopupMenu::MenuItemIterator it(*combo.getRootMenu()); it.next();)
        separator = separator || it.getItem().isSeparator;
    EXPECT_FALSE(separator);

    // The built-in table fills without an empty item.
    const std::vector<std::string> builtIn = fillControllerProfileSelector(combo, zavrin::controllerProfiles());
    EXPECT_EQ(builtIn.size(), zavrin::controllerProfiles().size());
}

// Uses the same numbering as the filled menu, index + 2: alpha at index 1 gives 3 and pad-keys at
// index 2 gives 4. A guess that is not empty decides alone, so an unlisted one gives the prompt,
// 1, even when the applied profile is in the list.
TEST(ControllerProfileSelector, PreselectsTheGuessElseTheAppliedProfile)
{
    const std::vector<std::string> ids{"generic-keys", "alpha", "pad-keys"};
    struct Case
    {
        const char* name;
        const char* guess;
        const char* active;
        int expected;
    };
    const Case cases[] = {{"a guess", "alpha", "pad-keys", 3},
                          {"a guess not listed, the applied one ignored", "gone", "pad-keys", 1},
                          {"no guess: the applied profile", "", "pad-keys", 4},
                          {"no guess, applied not listed", "", "gone", 1},
                          {"nothing", "", "", 1},
                          {"letter case matters", "Alpha", "", 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controllerProfileItemId(c.guess, c.active, ids), c.expected);
    }
}

// ---- Velocity sensitivity ----------------------------------------------------------------------------

TEST(VelocitySensitivitySelector, SelectsOneOfThreeAndTellsOnlyClicks)
{
    VelocitySensitivitySelector selector;
    std::vector<int> told;
    selector.onChange = [&](int k) { told.push_back(k); };
    // Turns the three visual states into ints so that a failed comparison prints readable numbers;
    // 0 stands for a button that is not selected.
    const auto states = [&] {
        std::vector<int> out;
        for (const auto& b : selector.buttons)
            out.push_back(static_cast<int>(b.visualState));
        return out;
    };
    const int on = static_cast<int>(zavrin::ButtonVisualState::Selected);
    EXPECT_EQ(selector.getSelection(), 1);
    EXPECT_EQ(states(), (std::vector<int>{0, on, 0}));
    EXPECT_TRUE(told.empty());

    struct Case
    {
        int set;
        int expected;
    };
    // Out-of-range values fall back to the middle choice, not to the nearest one: 5 gives 1, not
    // 2. The order matters, as 5 follows 0 and -1 follows 2, so each fallback has to move the
    // selection to pass.
    for (const Case& c : {Case{0, 0}, Case{5, 1}, Case{2, 2}, Case{-1, 1}})
    {
        SCOPED_TRACE(c.set);
        selector.setSelection(c.set);
        EXPECT_EQ(selector.getSelection(), c.expected);
        std::vector<int> expected(3, 0);
        expected[static_cast<std::size_t>(c.expected)] = on;
        EXPECT_EQ(states(), expected);
    }
    EXPECT_TRUE(told.empty());

    // Gives the buttons a size before they are clicked.
    selector.setBounds(0, 0, 470, 76);
    zavrin::test::clickWithMouse(selector.buttons[2]);
    // A click on the button that is already selected is reported again, so a listener must accept
    // the same value twice in a row.
    zavrin::test::clickWithMouse(selector.buttons[2]);
    zavrin::test::clickWithMouse(selector.buttons[0]);
    EXPECT_EQ(told, (std::vector<int>{2, 2, 0}));
    EXPECT_EQ(states(), (std::vector<int>{on, 0, 0}));
}

TEST(VelocitySensitivitySelector, LaysOutThreeColumnsWithACurveOverEach)
{
    struct Case
    {
        int width, height;
        std::array<int, 3> buttonX;
        int buttonWidth, buttonHeight;
        std::array<float, 3> curveX;
    };
    // Two gaps of 10 leave (470 - 20) / 3 = 150 per column, starting at 0, 160 and 320. The 40
    // wide curve is centred over its column: 160 + 75 - 20 = 215. At width 20 the columns shrink
    // to 0 and the first curve starts at -20, outside the component. Buttons start at y 36, so a
    // height of 20 gives them 0, not -16.
    const Case cases[] = {{470, 76, {0, 160, 320}, 150, 40, {55.0f, 215.0f, 375.0f}},
                          {20, 76, {0, 10, 20}, 0, 40, {-20.0f, -10.0f, 0.0f}},
                          {470, 20, {0, 160, 320}, 150, 0, {55.0f, 215.0f, 375.0f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        VelocitySensitivitySelector selector;
        selector.setBounds(0, 0, c.width, c.height);
        for (std::size_t k = 0; k < 3; ++k)
        {
            EXPECT_EQ(selector.buttons[k].getBounds(), juce::Rectangle<int>(c.buttonX[k], 36, c.buttonWidth, c.buttonHeight));
            EXPECT_EQ(selector.curveBounds[k], juce::Rectangle<float>(c.curveX[k], 3.0f, 40.0f, 24.0f));
        }
        // Painting at any size never fails.
        EXPECT_TRUE(zavrin::test::paintComponent(selector, 1.0f).isValid());
    }
}

TEST(VelocitySensitivitySelector, AverageIsTheDiagonalLightBulgesAndHeavySags)
{
    // Points run in steps of 0.05 from x = 0 to x = 1, with y growing downwards as on screen, so a
    // smaller y is drawn higher. Curves of the form y = 1 - x^p fit these checks: at x = 0.25 the
    // exponents 0.5, 1 and 2 give 0.5, 0.75 and 0.9375.
    const auto average = VelocitySensitivitySelector::curvePoints(1.0f);
    const auto light = VelocitySensitivitySelector::curvePoints(0.5f);
    const auto heavy = VelocitySensitivitySelector::curvePoints(2.0f);
    for (std::size_t i = 0; i < average.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(average[i].x, 0.05f * float(i), 1e-5f);
        EXPECT_NEAR(average[i].y, 1.0f - average[i].x, 1e-5f);
        // The two ends are left out because such curves meet in the corners, where a strict
        // comparison would fail.
        if (i > 0 && i + 1 < average.size())
        {
            EXPECT_LT(light[i].y, average[i].y); // higher up
            EXPECT_GT(heavy[i].y, average[i].y);
        }
    }
    EXPECT_EQ(average.front(), juce::Point<float>(0.0f, 1.0f));
    EXPECT_NEAR(average.back().x, 1.0f, 1e-5f);
    EXPECT_NEAR(average.back().y, 0.0f, 1e-5f);

    // Drawn: ink on the diagonal of the middle box, none far from it.
    VelocitySensitivitySelector selector;
    selector.setBounds(0, 0, 470, 76);
    const juce::Image image = zavrin::test::paintComponent(selector, 1.0f);
    const juce::Rectangle<float> box = selector.curveBounds[1];
    // Takes a position as fractions of the curve's box. With the box at 215, 3 and 40 x 24 in
    // size, (0.25, 0.75) reads pixel (225, 21). The alpha limit of 100 accepts a smoothed line but
    // not the clear area around it.
    const auto inkAt = [&](float fx, float fy) {
        return zavrin::test::pixelAt(image, juce::roundToInt(box.getX() + fx * box.getWidth()),
                                     juce::roundToInt(box.getY() + fy * box.getHeight())).getAlpha() > 100;
    };
    EXPECT_TRUE(inkAt(0.5f, 0.5f));
    EXPECT_TRUE(inkAt(0.25f, 0.75f));
    // One point below the diagonal and one above it, so a filled box or a curve bent far to either
    // side fails.
    EXPECT_FALSE(inkAt(0.75f, 0.75f));
    EXPECT_FALSE(inkAt(0.25f, 0.25f));
}

} // namespace
