/*
 * Drives the phrase panel through its own mouse handlers and knob callbacks, on a fake clock and
 * with its timed checks captured, and compares what the panel shows with what a host hears from
 * the parameters. The simpler tests cover knob binding, value texts and the strum notification.
 * The rest follow the timing knob between swing and the per-beat editor: a long press opens the
 * editor with a pending pattern, a real turn or a host write commits it, and a load drops it. The
 * fixture shares one processor, clock and list of checks, so each scenario rebuilds the panel
 * after setting its parameters.
 */
#include "PanelFixture.h"

#include "ui/main/PhrasePerformancePanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{

// Index 0 is beat 1, the same order as the beats arrays in the scenario table, whereas
// selectedBeat counts from 1.
const char* const kLurch[] = {"phrase_lurch_1", "phrase_lurch_2", "phrase_lurch_3", "phrase_lurch_4"};

class PhrasePanelTest : public PanelTest
{
public:
    void SetUp() override
    {
        // The base class creates the processor, which both setRaw and the panel's constructor
        // need, so it has to run first.
        PanelTest::SetUp();
        // The start-up performance may carry swing and a pattern; every case starts from neutral.
        for (const char* id : {"phrase_swing", "phrase_lurch_mode", "phrase_lurch_1", "phrase_lurch_2",
                               "phrase_lurch_3", "phrase_lurch_4"})
            setRaw(id, 0.0f);
        // Built after the reset, so the panel starts from the neutral values instead of reacting
        // to them as changes.
        makePanel();
    }

    // The panel at its card size, on the test's clock, its one-shot checks kept to be fired by hand.
    void makePanel()
    {
        // The new panel is constructed before the assignment deletes an old one. A caller that
        // already has a panel calls destroyPanels first, so that two never share the processor and
        // the registry.
        panel = std::make_unique<PhrasePerformancePanel>(*processor, &registry);
        // Reads now on every call, so a test moves time forward by adding milliseconds to it.
        panel->clock = [this] { return now; };
        // Nothing fires by itself: each check waits in scheduled, in order of request, until
        // fireCheck runs it.
        panel->scheduleOnce = [this](int delayMs, std::function<void()> check) {
            scheduled.push_back({delayMs, std::move(check)});
        };
        panel->setSize(350, 171);
    }

    // TearDown calls this before it resets the processor, because the panel was built on a
    // reference to it.
    void destroyPanels() override { panel.reset(); }

    // The event belongs to the inner knob although it is handed to the panel's handlers. The panel
    // can therefore tell which knob was pressed, as the scenario with the dynamics knob shows.
    juce::MouseEvent knobEvent(juce::Point<float> at) const
    {
        return zavrin::test::mouseEventAt(panel->timingKnob->knob, at);
    }
    void press(juce::Point<float> at = {20.0f, 20.0f}) { panel->mouseDown(knobEvent(at)); }
    void drag(juce::Point<float> at) { panel->mouseDrag(knobEvent(at)); }
    void release(juce::Point<float> at = {20.0f, 20.0f}) { panel->mouseUp(knobEvent(at)); }

    // The one-shot check of the newest press, fired now.
    void fireCheck(std::size_t index)
    {
        // The index counts from the oldest check since the list was last cleared, so stale checks
        // can be fired too. A failed assertion here leaves only this helper; the calling scenario
        // goes on.
        ASSERT_LT(index, scheduled.size());
        EXPECT_EQ(scheduled[index].delayMs, 4000);
        scheduled[index].check();
    }

    // Holding the timing knob still for four seconds.
    void longPress()
    {
        // The clock moves before the check fires because the check measures the elapsed time
        // itself. The release comes last, since a press that has ended no longer counts. If the
        // press scheduled nothing, size() - 1 wraps to the largest index and fireCheck fails its
        // bounds assertion instead of reading past the list.
        press();
        now += 4000.0;
        fireCheck(scheduled.size() - 1);
        release();
    }

    // A user's turn of the timing knob to a raw value: press, one move, release.
    void turnTimingKnobTo(const juce::String& treeId, float rawValue)
    {
        // The tree id only supplies the range for converting the raw value; the write goes to
        // whichever parameter the knob is bound to at that moment. The callbacks are called
        // directly, without mouse events, so the knob's value has to be assigned by hand.
        auto& knob = *panel->timingKnob;
        const float v = normalised(treeId, rawValue);
        knob.knob.onDragStart(knob.knob.value);
        knob.knob.value = v;
        knob.knob.onValueChange(v);
        knob.knob.onDragEnd(v);
    }

    // Uses the knob's current formatter and value, so the text follows the knob when it is rebound
    // from swing to a beat.
    juce::String timingReadout() const { return panel->timingKnob->formatter(panel->timingKnob->knob.value); }

    struct Scheduled
    {
        int delayMs;
        std::function<void()> check;
    };
    // Declared before the panel, which keeps a pointer to it, so it is destroyed after the panel.
    zavrin::ui::ModDisplayRegistry registry;
    std::unique_ptr<PhrasePerformancePanel> panel;
    double now = 1000.0;
    std::vector<Scheduled> scheduled;
};

// Checks both directions of each binding: a host write moves the knob, and a drag on the knob
// reaches the host as begin, one value, end.
TEST_F(PhrasePanelTest, SixSmallKnobsBoundToTheirParametersWithTheirTags)
{
    struct Case
    {
        const char* name;
        zavrin::ui::KnobWithLabel* knob;
        const char* treeId;
        const char* tag;
        const char* caption;
        bool bipolar;
    };
    const Case cases[] = {
        {"timing", panel->timingKnob.get(), "phrase_swing", "phraseSwing", "SWING/LURCH", true},
        {"dynamics", panel->dynamicsKnob.get(), "phrase_dynamics", "phraseDynamics", "DYNAMICS", false},
        {"improv", panel->improvKnob.get(), "phrase_improv", "phraseImprov", "IMPROV", false},
        {"glide", panel->glideKnob.get(), "phrase_glide", "phraseGlide", "GLIDE", false},
        {"gate", panel->gateKnob.get(), "phrase_gate", "phraseGate", "GATE", false},
        {"strum", panel->strumKnob.get(), "phrase_strum", "phraseStrum", "STRUM", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.knob, nullptr);
        EXPECT_EQ(c.knob->caption, c.caption);
        EXPECT_EQ(c.knob->knob.size, zavrin::ui::KnobSize::Small);
        EXPECT_EQ(c.knob->knob.getWidth(), 43);
        EXPECT_EQ(c.knob->knob.bipolar, c.bipolar);
        EXPECT_EQ(c.knob->getProperties()["midiLearnTarget"].toString(), c.tag);
        // The parameter moves the knob...
        setRaw(c.treeId, 0.25f);
        // The knob holds a normalised position, so the raw 0.25 goes through the parameter's own
        // range before the comparison.
        EXPECT_NEAR(c.knob->knob.value, normalised(c.treeId, 0.25f), 1e-6f);
        // ...and the knob writes the parameter as one gesture.
        HostCallLog log(*processor);
        // The log was attached after the setRaw above, so it holds only what the knob's callbacks
        // cause.
        c.knob->knob.onDragStart(c.knob->knob.value);
        c.knob->knob.onValueChange(normalised(c.treeId, 0.75f));
        c.knob->knob.onDragEnd(normalised(c.treeId, 0.75f));
        const std::vector<HostCall> expected{{c.treeId, HostCall::begin, 0.0f},
                                             {c.treeId, HostCall::value, 0.75f},
                                             {c.treeId, HostCall::end, 0.0f}};
        // HostCall compares its floats exactly. That works for 0.75, which has an exact binary
        // form; the 0.4 in the last test is compared with a tolerance instead.
        EXPECT_EQ(log.of(c.treeId), expected);
    }
    // Of these only gate and strum are modulation destinations with rings.
    EXPECT_EQ(registry.knobs[static_cast<std::size_t>(zavrin::ParamID::phraseGate)], &panel->gateKnob->knob);
    EXPECT_EQ(registry.knobs[static_cast<std::size_t>(zavrin::ParamID::phraseStrum)],
              &panel->strumKnob->knob);
}

// A tie goes to the even neighbour: 0.125 gives 12.5 and shows 12, 0.375 gives 37.5 and shows 38,
// 0.625 gives 62.5 and shows 62. These fractions are exact in binary, so they are true ties. Swing
// carries a sign even at zero, the other knobs none.
TEST_F(PhrasePanelTest, ValueTextsArePercentagesWithHalvesToEven)
{
    struct Case
    {
        const char* name;
        zavrin::ui::KnobWithLabel* knob;
        const char* treeId;
        float raw;
        const char* text;
    };
    const Case cases[] = {
        {"swing centre", panel->timingKnob.get(), "phrase_swing", 0.0f, "+0%"},
        {"swing +40", panel->timingKnob.get(), "phrase_swing", 0.4f, "+40%"},
        {"swing -25", panel->timingKnob.get(), "phrase_swing", -0.25f, "-25%"},
        {"swing +12.5 to even", panel->timingKnob.get(), "phrase_swing", 0.125f, "+12%"},
        {"swing -12.5 to even", panel->timingKnob.get(), "phrase_swing", -0.125f, "-12%"},
        {"swing full", panel->timingKnob.get(), "phrase_swing", 1.0f, "+100%"},
        {"gate 12.5 to even", panel->gateKnob.get(), "phrase_gate", 0.125f, "12%"},
        {"gate 37.5 to even", panel->gateKnob.get(), "phrase_gate", 0.375f, "38%"},
        {"gate 62.5 to even", panel->gateKnob.get(), "phrase_gate", 0.625f, "62%"},
        {"dynamics half", panel->dynamicsKnob.get(), "phrase_dynamics", 0.5f, "50%"},
        {"dynamics zero has no sign", panel->dynamicsKnob.get(), "phrase_dynamics", 0.0f, "0%"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.knob->formatter(normalised(c.treeId, c.raw)), c.text);
    }
}

TEST_F(PhrasePanelTest, StrumDragBeginsItsGestureThenAsksForTheStrumPage)
{
    std::vector<juce::String> order;
    HostCallLog log(*processor);
    // The callback looks into the log at the moment it runs: an empty list means the notification
    // came before the parameter's begin call.
    panel->onStrumDragStarted = [&]
    { order.push_back(log.of("phrase_strum").empty() ? "notified before the gesture" : "notified"); };
    panel->strumKnob->knob.onDragStart(0.2f);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], "notified");
    panel->strumKnob->knob.onDragEnd(0.2f);
    panel->gateKnob->knob.onDragStart(0.2f);
    // Still one entry: dragging the gate knob does not ask for the strum page.
    EXPECT_EQ(order.size(), 1u);
    panel->gateKnob->knob.onDragEnd(0.2f);
}

// The per-beat editor, as a table of scenarios: what was stored, what the user (or a host, or a
// load) did, and what the panel and the parameters show after.
TEST_F(PhrasePanelTest, BeatEditorScenarios)
{
    // The state after the action. The selected beat counts from 1 and is checked even when the
    // editor is hidden, because closing the editor does not reset it.
    struct Expect
    {
        bool visible;
        bool pending;
        int selectedBeat;
        const char* readout;        // the timing knob's value text
        std::array<float, 4> beats; // raw lurch values after
        float mode;                 // raw per-beat mode after
    };
    // The swing, beats and mode are stored before the panel is built; act then runs against the
    // fresh panel. The untouched list is stricter than the expected values: it also rules out a
    // gesture that frames no value, and a write of the value already there.
    struct Scenario
    {
        const char* name;
        float swing;
        std::array<float, 4> beats;
        float mode;
        std::function<void(PhrasePanelTest&)> act;
        Expect expect;
        // Parameters that must have been told nothing at all (no gesture, no value).
        std::vector<const char*> untouched;
    };
    const std::vector<Scenario> scenarios = {
        {"a long press in swing mode opens beat 2 showing the swing, writing nothing",
         0.4f,
         {0, 0, 0, 0},
         0.0f,
         [](PhrasePanelTest& t) { t.longPress(); },
         {true, true, 2, "+40%", {0, 0, 0, 0}, 0.0f},
         {"phrase_lurch_1", "phrase_lurch_2", "phrase_lurch_3", "phrase_lurch_4", "phrase_lurch_mode",
          "phrase_swing"}},
        {"turning the knob back onto the pending value writes nothing",
         0.4f,
         {0, 0, 0, 0},
         0.0f,
         [](PhrasePanelTest& t)
         {
             // With swing at 0.4 and no stored beats, the pending pattern is 0, 0.4, 0, 0.4.
             // Turning beat 2 to 0.4 changes nothing, so the pattern stays pending. Beat 2 is left
             // off the untouched list because the knob is bound to it and the drag's begin and end
             // may reach it.
             t.longPress();
             t.turnTimingKnobTo("phrase_lurch_2", 0.4f);
         },
         {true, true, 2, "+40%", {0, 0, 0, 0}, 0.0f},
         {"phrase_lurch_1", "phrase_lurch_3", "phrase_lurch_4", "phrase_lurch_mode"}},
        {"a long press with a stored pattern opens the selected beat with the stored values",
         0.4f,
         {0.1f, 0.2f, 0.3f, 0.0f},
         0.0f,
         [](PhrasePanelTest& t) { t.longPress(); },
         {true, true, 1, "+10%", {0.1f, 0.2f, 0.3f, 0.0f}, 0.0f},
         {"phrase_lurch_1", "phrase_lurch_mode"}},
        {"a press that moves 4 px does not open the editor",
         0.4f,
         {0, 0, 0, 0},
         0.0f,
         [](PhrasePanelTest& t)
         {
             // The move from x 20 to x 24 rules out a long press, even though the button stays
             // down and the full time passes. The next scenario stops at 3 px, so the two pin the
             // limit from both sides.
             t.press({20.0f, 20.0f});
             t.drag({24.0f, 20.0f});
             t.now += 4000.0;
             t.fireCheck(0);
         },
         {false, false, 1, "+40%", {0, 0, 0, 0}, 0.0f},
         {}},
        {"a press that moves 3 px still opens it",
         0.4f,
         {0, 0, 0, 0},
         0.0f,
         [](PhrasePanelTest& t)
         {
             t.press({20.0f, 20.0f});
             t.drag({23.0f, 20.0f});
             t.now += 4000.0;
             t.fireCheck(0);
         },
         {true, true, 2, "+40%", {0, 0, 0, 0}, 0.0f},
         {}},
        {"a press released before the check does not open it",
         0.4f,
         {0, 0, 0, 0},
         0.0f,
         [](PhrasePanelTest& t)
         {
             // Four seconds have passed by the time of the release, but the check has not fired.
             // Elapsed time alone is not enough: the press must still be held when the check runs.
             t.press();
             t.now += 4000.0;
             t.release();
             t.fireCheck(0);
         },
         {false, false, 1, "+40%", {0, 0, 0, 0}, 0.0f},
         {}},
        {"a check that fires before four seconds have passed does nothing",
         0.4f,
         {0, 0, 0, 0},
         0.0f,
         [](PhrasePanelTest& t)
         {
             // The check is fired by hand 1 ms early, which shows that it compares the clock
             // itself and does not rely on having been called on time.
             t.press();
             t.now += 3999.0;
             t.fireCheck(0);
         },
         {false, false, 1, "+40%", {0, 0, 0, 0}, 0.0f},
         {}},
        {"a newer press cancels the older press's check; only the newest toggles",
         0.4f,
         {0, 0, 0, 0},
         0.0f,
         [](PhrasePanelTest& t)
         {
             // Counted from the first press, the second comes at 1000 ms and both checks fire at
             // 5000 ms. Both presses are then old enough, so only being the newest one separates
             // them. If both checks toggled, the second would close the editor again.
             t.press();
             t.release();
             t.now += 1000.0;
             t.press();
             t.now += 4000.0;
             t.fireCheck(0); // the first press's check: its press is no longer the newest
             EXPECT_FALSE(t.panel->beatEditorVisible);
             t.fireCheck(1);
         },
         {true, true, 2, "+40%", {0, 0, 0, 0}, 0.0f},
         {}},
        {"a press on another knob is not a long press",
         0.4f,
         {0, 0, 0, 0},
         0.0f,
         [](PhrasePanelTest& t)
         {
             // The press is turned away at once: no check is even scheduled.
             t.panel->mouseDown(zavrin::test::mouseEventAt(t.panel->dynamicsKnob->knob, {20.0f, 20.0f}));
             EXPECT_TRUE(t.scheduled.empty());
         },
         {false, false, 1, "+40%", {0, 0, 0, 0}, 0.0f},
         {}},
        {"a load that finished while pending drops the pattern; the next refresh hides the editor",
         0.4f,
         {0, 0, 0, 0},
         0.0f,
         [](PhrasePanelTest& t)
         {
             t.longPress();
             // Adding one to the upper 32 bits marks a load as finished, with the low bits showing
             // none under way. The turn that follows must already notice this, before any refresh,
             // or it would commit the old pattern on top of the loaded performance.
             t.processor->performanceApplyCounter.fetch_add(std::uint64_t{1} << 32);
             t.turnTimingKnobTo("phrase_lurch_2", 0.5f);
             t.panel->refresh(4, false);
         },
         {false, false, 2, "+40%", {0, 0, 0, 0}, 0.0f},
         // Beat 2 sees the knob's press and release, framing no value.
         {"phrase_lurch_1", "phrase_lurch_3", "phrase_lurch_4", "phrase_lurch_mode"}},
        {"no editor opens while a load is under way",
         0.4f,
         {0, 0, 0, 0},
         0.0f,
         [](PhrasePanelTest& t)
         {
             // The low bit marks a load as under way. The press still schedules its check, which
             // longPress needs, but the check opens nothing.
             t.processor->performanceApplyCounter.fetch_add((std::uint64_t{1} << 32) | 1u);
             t.longPress();
             // The processor outlives the scenario, so the mark is taken back; otherwise no later
             // scenario could open the editor.
             t.processor->performanceApplyCounter.fetch_sub(1);
         },
         {false, false, 1, "+40%", {0, 0, 0, 0}, 0.0f},
         {}},
        {"a forced refresh (a performance was loaded) drops the pending pattern",
         0.4f,
         {0, 0, 0, 0},
         0.0f,
         [](PhrasePanelTest& t)
         {
             // Here the counter does not move; the true passed to refresh is enough to drop the
             // pattern.
             t.longPress();
             t.panel->refresh(4, true);
         },
         {false, false, 2, "+40%", {0, 0, 0, 0}, 0.0f},
         {"phrase_lurch_1", "phrase_lurch_2", "phrase_lurch_3", "phrase_lurch_4", "phrase_lurch_mode"}},
        {"a host writing a beat while pending commits the pattern around it",
         0.4f,
         {0, 0, 0, 0},
         0.0f,
         [](PhrasePanelTest& t)
         {
             // The pending pattern 0, 0.4, 0, 0.4 takes the host's -0.3 for beat 3 and becomes 0,
             // 0.4, -0.3, 0.4, with per-beat mode on. Beat 1 already holds 0, so it is not
             // written.
             t.longPress();
             t.setRaw("phrase_lurch_3", -0.3f);
             t.panel->refresh(4, false);
         },
         {true, false, 2, "+40%", {0, 0.4f, -0.3f, 0.4f}, 1.0f},
         {"phrase_lurch_1"}},
        {"a long press in the editor returns to swing; the beats stay",
         0.4f,
         {0.1f, 0.2f, 0.3f, 0.0f},
         1.0f,
         [](PhrasePanelTest& t)
         {
             // The editor is open because the mode is stored, not because an edit is pending, so
             // closing it has to write the mode back to 0.
             t.panel->refresh(4, false);
             EXPECT_TRUE(t.panel->beatEditorVisible);
             t.longPress();
         },
         {false, false, 1, "+40%", {0.1f, 0.2f, 0.3f, 0.0f}, 0.0f},
         {"phrase_lurch_1", "phrase_lurch_2", "phrase_lurch_3", "phrase_lurch_4"}},
        {"per-beat mode switched on from outside shows the editor on the selected beat",
         0.4f,
         {0.1f, 0.2f, 0.3f, 0.0f},
         0.0f,
         [](PhrasePanelTest& t)
         {
             t.setRaw("phrase_lurch_mode", 1.0f);
             t.panel->refresh(4, false);
         },
         {true, false, 1, "+10%", {0.1f, 0.2f, 0.3f, 0.0f}, 1.0f},
         {}},
        {"the BEAT button cycles the beats and rebinds the knob",
         0.4f,
         {0.1f, 0.2f, 0.3f, -0.4f},
         1.0f,
         [](PhrasePanelTest& t)
         {
             // Three clicks go from beat 1 to beat 4, and the readout follows to that beat's -0.4.
             t.panel->refresh(4, false);
             for (int i = 0; i < 3; ++i)
                 zavrin::test::clickWithMouse(t.panel->beatButton);
         },
         {true, false, 4, "-40%", {0.1f, 0.2f, 0.3f, -0.4f}, 1.0f},
         {}},
        {"a triplet grid with beat 4 selected goes back to beat 1, and BEAT then cycles 1, 2, 3",
         0.4f,
         {0.1f, 0.2f, 0.3f, -0.4f},
         1.0f,
         [](PhrasePanelTest& t)
         {
             t.panel->refresh(4, false);
             for (int i = 0; i < 3; ++i)
                 zavrin::test::clickWithMouse(t.panel->beatButton);
             t.panel->refresh(3, false);
             // The 3 passed to refresh limits the cycle, so beat 4 can no longer be selected. Its
             // stored -0.4 stays, as the expected beats show.
             EXPECT_EQ(t.panel->selectedBeat, 1);
             EXPECT_EQ(t.panel->beatButton.getButtonText(), "1");
             EXPECT_EQ(t.timingReadout(), "+10%");
             zavrin::test::clickWithMouse(t.panel->beatButton);
             zavrin::test::clickWithMouse(t.panel->beatButton);
             EXPECT_EQ(t.panel->selectedBeat, 3);
             zavrin::test::clickWithMouse(t.panel->beatButton);
         },
         {true, false, 1, "+10%", {0.1f, 0.2f, 0.3f, -0.4f}, 1.0f},
         {}},
    };

    for (const Scenario& s : scenarios)
    {
        SCOPED_TRACE(s.name);
        // The old panel goes first, so it cannot react to the parameter writes below, for example
        // by committing a pattern of its own.
        destroyPanels();
        // Makes index 0 the first press of this scenario. The clock is not reset, which is
        // harmless because the actions only add to it.
        scheduled.clear();
        setRaw("phrase_swing", s.swing);
        for (std::size_t i = 0; i < 4; ++i)
            setRaw(kLurch[i], s.beats[i]);
        setRaw("phrase_lurch_mode", s.mode);
        makePanel();

        // Attached after the set-up writes and the panel's construction, so the untouched lists
        // judge only what the action causes.
        HostCallLog log(*processor);
        s.act(*this);

        EXPECT_EQ(panel->beatEditorVisible, s.expect.visible);
        EXPECT_EQ(panel->beatButton.isVisible(), s.expect.visible);
        EXPECT_EQ(panel->pendingBeatEdit, s.expect.pending);
        EXPECT_EQ(panel->selectedBeat, s.expect.selectedBeat);
        if (s.expect.visible)
        {
            EXPECT_EQ(panel->beatButton.getButtonText(), juce::String(s.expect.selectedBeat));
        }
        EXPECT_EQ(timingReadout(), s.expect.readout);
        EXPECT_EQ(panel->timingKnob->caption, "SWING/LURCH");
        // The knob's markup mentions per-beat lurch only while the editor is showing; the caption
        // stays the same in both modes.
        EXPECT_EQ(panel->timingKnob->markup.contains("Per-beat Lurch"), s.expect.visible);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(raw(kLurch[i]), s.expect.beats[i], 1e-6f) << kLurch[i];
        EXPECT_EQ(raw("phrase_lurch_mode"), s.expect.mode);
        for (const char* id : s.untouched)
            EXPECT_TRUE(log.of(id).empty()) << id << " was told " << ::testing::PrintToString(log.of(id));
    }
}

// Follows one commit call by call. With swing at 0.4 the pending pattern is 0, 0.4, 0, 0.4, and
// turning beat 2 to 0.5 makes it real: beat 2 gets 0.5, beat 4 keeps the pending 0.4, and the mode
// goes on.
TEST_F(PhrasePanelTest, TheFirstRealTurnWritesTheBeatThenTheRestOfThePatternEachAsItsOwnGesture)
{
    setRaw("phrase_swing", 0.4f);
    longPress();
    ASSERT_TRUE(panel->pendingBeatEdit);

    HostCallLog log(*processor);
    turnTimingKnobTo("phrase_lurch_2", 0.5f);

    using K = HostCall::Kind;
    // Beat 2 through the knob's own gesture, which ends with the drag.
    EXPECT_EQ(log.of("phrase_lurch_2"), (std::vector<HostCall>{{"phrase_lurch_2", K::begin, 0.0f},
                                                               {"phrase_lurch_2", K::value, 0.5f},
                                                               {"phrase_lurch_2", K::end, 0.0f}}));
    // Beat 4 and the mode each as one complete gesture, beat 4 first.
    const std::vector<HostCall> beat4{{"phrase_lurch_4", K::begin, 0.0f},
                                      {"phrase_lurch_4", K::value, 0.4f},
                                      {"phrase_lurch_4", K::end, 0.0f}};
    EXPECT_EQ(log.of("phrase_lurch_4").size(), 3u);
    // The size check above does not stop the test, so the loop is capped at the calls really
    // received and cannot read past them.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, log.of("phrase_lurch_4").size()); ++i)
    {
        EXPECT_EQ(log.of("phrase_lurch_4")[i].kind, beat4[i].kind);
        EXPECT_NEAR(log.of("phrase_lurch_4")[i].raw, beat4[i].raw, 1e-6f);
    }
    EXPECT_EQ(log.of("phrase_lurch_mode"), (std::vector<HostCall>{{"phrase_lurch_mode", K::begin, 0.0f},
                                                                  {"phrase_lurch_mode", K::value, 1.0f},
                                                                  {"phrase_lurch_mode", K::end, 0.0f}}));
    // The of() lists lose the order between parameters, so this walks the whole log. The mode must
    // come last: once it is on, the beats already hold the pattern.
    std::vector<juce::String> order;
    for (const HostCall& call : log.calls)
        if (call.kind == K::value)
            order.push_back(call.parameter);
    EXPECT_EQ(order, (std::vector<juce::String>{"phrase_lurch_2", "phrase_lurch_4", "phrase_lurch_mode"}));
    // Beats 1 and 3 already hold 0 and are not written; swing is left alone.
    EXPECT_TRUE(log.of("phrase_lurch_1").empty());
    EXPECT_TRUE(log.of("phrase_lurch_3").empty());
    EXPECT_TRUE(log.of("phrase_swing").empty());
    EXPECT_FALSE(panel->pendingBeatEdit);
    EXPECT_TRUE(panel->beatEditorVisible);

    // The steady state: a refresh neither rebinds nor writes.
    log.calls.clear();
    // The log was just emptied, so even a gesture without a value or a rewrite of an equal value
    // would show up here.
    panel->refresh(4, false);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(panel->beatEditorVisible);
}

} // namespace
