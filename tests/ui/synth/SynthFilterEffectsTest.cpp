// The advanced synth page's Filter section and Effects column on a headless processor: the controls
// that follow the filter type, the TYPE knob's turn into PHASE, the shared effect knobs and the wet
// dots.

#include "app/processor/ProcessorFixture.h"

#include "support/ControlTestSupport.h"
#include "support/MessageLoop.h"
#include "ui/synth/SynthSettingsPanel.h"

#include <limits>
#include <memory>
#include <thread>

namespace
{

using zavrin::ModDest;
using zavrin::ModSource;

// Counts the host gestures of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Registers itself with the parameter, so the counter must be destroyed while the parameter
    // still exists. A local in a test body meets this, since the processor lives until TearDown.
    explicit GestureCounter(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~GestureCounter() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float) override {}
    // One callback reports both ends of a gesture. Equal counts mean that each begin was closed by
    // an end.
    void parameterGestureChanged(int, bool starting) override { (starting ? begun : ended)++; }
    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0;
};

// Fixture for the advanced page. It shares its registry with the panel, which lets a test play the
// part of a window by filling in the registry itself.
class SynthFilterEffectsTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        panel = std::make_unique<SynthSettingsPanel>(*processor, &registry);
        panel->setSize(1168, 280);
    }
    void TearDown() override
    {
        // The panel was built on the processor and goes before it.
        panel.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    juce::RangedAudioParameter& param(const char* id) const
    {
        auto* p = processor->valueTreeState.getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }
    // Takes the value in the parameter's own units, such as 120 for the tempo or 6 for a filter
    // type, and sends it normalised along the path that host automation uses. It bypasses the
    // knobs, so anything that belongs to a knob turn does not happen here.
    void setRaw(const char* id, float raw) const
    {
        auto& p = param(id);
        p.setValueNotifyingHost(p.convertTo0to1(raw));
    }
    // Reads the value in the parameter's own units, whereas getValue() on the parameter gives the
    // 0 to 1 form.
    float raw(const char* id) const { return processor->valueTreeState.getRawParameterValue(id)->load(); }
    // A turn of the TYPE knob to a filter type, as a drag delivers it.
    void turnTypeKnobTo(int type) const { panel->filterTypeKnob->knob.onValueChange(static_cast<float>(type) / 9.0f); }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    zavrin::ui::ModDisplayRegistry registry;
    std::unique_ptr<SynthSettingsPanel> panel;
};

// One pair of knobs and two pills serve every filter type, so a type change has to replace
// captions, text, marks, defaults and tips together. A leftover from the previous type would show
// up in the next case.
TEST_F(SynthFilterEffectsTest, TheTypeDependentControlsFollowTheFilterType)
{
    struct Case
    {
        int type;
        const char* cutoffCaption;
        const char* resonanceCaption;
        const char* structureA;
        const char* structureB;
        float cutoffAt;          // a position whose text is checked
        const char* cutoffText;
        float resonanceAt;
        const char* resonanceText;
        std::size_t cutoffMarks;
        bool cutoffBipolar;
        float cutoffDefault;     // below 0: the parameter's own default
        bool resonanceBipolar;
        const char* cutoffTipStart;
    };
    // The tuned types count semitones from the centre: 0.5 reads 0.0 and 0.75 reads +12.0. Phase
    // feedback is bipolar as well, so its 0.5 reads +0%. The order jumps between kinds of filter
    // and ends on a plain one, which must lose the marks and centres set before it.
    const Case cases[] = {
        {6, "TUNE", "RING", "OPEN", "CLOSED", 0.5f, "0.0 ST", 0.1f, "10%", 5, true, 0.5f, false, "<title>Tune</title>Tune the pipe"},
        {7, "TUNE", "RING", "2 MODES", "4 MODES", 0.75f, "+12.0 ST", 0.1f, "10%", 5, true, 0.5f, false,
         "<title>Tune</title>Tune the metal"},
        {4, "VOWEL", "FOCUS", "2 FORMANTS", "4 FORMANTS", 1.0f, "U", 0.1f, "10%", 0, false, 0.0f, false,
         "<title>Vowel</title>"},
        {8, "CENTRE", "FEEDBACK", "4 STAGE", "8 STAGE", 1.0f, "20.0 kHz", 0.5f, "+0%", 0, false, -1.0f, true,
         "<title>Centre</title>Target the frequency where"},
        {0, "CUTOFF", "RES", "12 DB", "24 DB", 1.0f, "20.0 kHz", 0.1f, "10%", 0, false, -1.0f, false,
         "<title>Cutoff</title>Apply lower values"},
    };
    // Selects the second structure up front, so the loop can check that no type change resets it.
    setRaw("filter_structure", 1.0f);
    const auto& cutoffParam = param("filter_cutoff");
    const auto& resonanceParam = param("filter_resonance");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        setRaw("filter_mode", static_cast<float>(c.type)); // as a preset, MIDI or the host would
        auto& cutoff = *panel->filterCutoffKnob;
        auto& resonance = *panel->filterResonanceKnob;
        // Checked right after the parameter change, without a timer tick: the panel has to follow
        // within the change itself.
        EXPECT_EQ(panel->currentFilterType, c.type);
        EXPECT_EQ(cutoff.caption, c.cutoffCaption);
        EXPECT_EQ(resonance.caption, c.resonanceCaption);
        EXPECT_EQ(panel->filterStructureAButton.getButtonText(), c.structureA);
        EXPECT_EQ(panel->filterStructureBButton.getButtonText(), c.structureB);
        EXPECT_EQ(cutoff.formatter(c.cutoffAt), c.cutoffText);
        EXPECT_EQ(resonance.formatter(c.resonanceAt), c.resonanceText);
        EXPECT_EQ(cutoff.knob.snapValues.size(), c.cutoffMarks);
        EXPECT_FALSE(cutoff.knob.snapToValues) << "marks only, they do not catch the drag";
        EXPECT_EQ(cutoff.knob.bipolar, c.cutoffBipolar);
        // Tuned and vowel types bring their own double-click target. A negative entry in the table
        // means that the parameter's default applies.
        EXPECT_FLOAT_EQ(cutoff.knob.defaultValue, c.cutoffDefault >= 0.0f ? c.cutoffDefault
                                                                            : cutoffParam.getDefaultValue());
        EXPECT_EQ(resonance.knob.bipolar, c.resonanceBipolar);
        // The bipolar feedback knob carries a single mark; the other types have none on this knob.
        EXPECT_EQ(resonance.knob.snapValues.size(), c.resonanceBipolar ? 1u : 0u);
        EXPECT_FLOAT_EQ(resonance.knob.defaultValue, c.resonanceBipolar ? 0.5f : resonanceParam.getDefaultValue());
        EXPECT_TRUE(cutoff.markup.startsWith(c.cutoffTipStart)) << cutoff.markup;
        // The pills relabel while the structure keeps its index.
        EXPECT_EQ(raw("filter_structure"), 1.0f);
        EXPECT_EQ(panel->filterStructureBButton.visualState, zavrin::ButtonVisualState::On);
    }
    setRaw("filter_mode", 4.0f);
    EXPECT_EQ(panel->filterCutoffKnob->formatter(0.0f), "A") << "the vowel starts at A";
}

// Here the double-click target is the centre set for the tuned types, and it has to reach the
// parameter as well as the knob.
TEST_F(SynthFilterEffectsTest, DoubleClickingTheTuneKnobReturnsItToTheNote)
{
    setRaw("filter_mode", 6.0f);
    auto& knob = panel->filterCutoffKnob->knob;
    // A known size puts the event at (21, 21) in the middle of the knob.
    knob.setBounds(0, 0, 43, 43);
    // Starts away from the centre, so the reset has something to undo.
    knob.value = 0.9f;
    knob.mouseDoubleClick(zavrin::test::mouseEventAt(knob, {21.0f, 21.0f}));
    EXPECT_FLOAT_EQ(knob.value, 0.5f);
    EXPECT_NEAR(param("filter_cutoff").getValue(), 0.5f, 1e-6f);
    EXPECT_EQ(panel->filterCutoffKnob->formatter(knob.value), "0.0 ST");
}

TEST_F(SynthFilterEffectsTest, OnlyATurnOfTheTypeKnobIntoPhaseCentresItsFeedback)
{
    // Counts gestures on the resonance, not on the type. setRaw opens none, so the single begin
    // and end checked below come from the recentring.
    GestureCounter gestures(param("filter_resonance"));
    setRaw("filter_resonance", 0.9f);
    turnTypeKnobTo(8);
    // The knob position 8 / 9 arrives as filter type 8.
    EXPECT_EQ(raw("filter_mode"), 8.0f);
    EXPECT_FLOAT_EQ(param("filter_resonance").getValue(), 0.5f);
    EXPECT_EQ(panel->filterResonanceKnob->caption, "FEEDBACK");
    EXPECT_EQ(panel->filterResonanceKnob->formatter(panel->filterResonanceKnob->knob.value), "+0%");
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 1);

    // Moving within PHASE leaves it; away and back centres it again.
    setRaw("filter_resonance", 0.8f);
    turnTypeKnobTo(8);
    // The type was 8 already, so this turn does not enter PHASE and the 0.8 stays.
    EXPECT_FLOAT_EQ(raw("filter_resonance"), 0.8f);
    turnTypeKnobTo(3);
    // Leaving PHASE does not restore or change the resonance either.
    EXPECT_FLOAT_EQ(raw("filter_resonance"), 0.8f);
    turnTypeKnobTo(8);
    EXPECT_FLOAT_EQ(param("filter_resonance").getValue(), 0.5f);

    // A preset or MIDI selecting PHASE keeps the stored resonance.
    setRaw("filter_mode", 0.0f);
    setRaw("filter_resonance", 0.7f);
    // The same change from type 0 to 8 as by the knob, but through the parameter: the caption
    // follows and the 0.7 stays.
    setRaw("filter_mode", 8.0f);
    EXPECT_FLOAT_EQ(raw("filter_resonance"), 0.7f);
    EXPECT_EQ(panel->filterResonanceKnob->caption, "FEEDBACK");
}

// Two fallbacks are at work: captions and pill labels go to those of type 0, while the tips clamp
// to the closest end of the table. For 12 that is the last type, for -1 the first, and NaN is read
// as the first.
TEST_F(SynthFilterEffectsTest, TypesOutsideTheTableReadAsLowPassWithTipsOfTheNearestType)
{
    struct Case
    {
        float raw;
        const char* cutoffTipStart;
        const char* structureTipStart;
    };
    const Case cases[] = {
        {12.0f, "<title>Cutoff</title>Select the centre", "<title>Parallel</title>"},
        {-1.0f, "<title>Cutoff</title>Apply lower values", "<title>12 dB</title>Gentle slope that lets"},
        {std::numeric_limits<float>::quiet_NaN(), "<title>Cutoff</title>Apply lower values", "<title>12 dB</title>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.raw);
        // Called directly because setRaw would first snap the number into the parameter's range,
        // and the fallback would never be reached.
        panel->applyFilterTypeToControls(c.raw);
        EXPECT_EQ(panel->filterCutoffKnob->caption, "CUTOFF");
        EXPECT_EQ(panel->filterResonanceKnob->caption, "RES");
        EXPECT_EQ(panel->filterStructureAButton.getButtonText(), "12 DB");
        EXPECT_TRUE(panel->filterCutoffKnob->markup.startsWith(c.cutoffTipStart)) << panel->filterCutoffKnob->markup;
        EXPECT_TRUE(panel->filterStructureAButton.markup.startsWith(c.structureTipStart));
    }
}

// Switching on is taken as a wish to edit the effect, so its knobs come up. Switching off must not
// pull the user away from the effect being edited.
TEST_F(SynthFilterEffectsTest, SwitchingAnEffectOnSelectsItAndSwitchingItOffKeepsTheSelection)
{
    panel->selectEffect(1);
    auto& delayPill = panel->effectEnablePills[3];
    // The clicks below alternate off and on, so the test makes sense only if the delay starts
    // enabled.
    ASSERT_TRUE(delayPill.getToggleState());
    zavrin::test::clickWithMouse(delayPill);
    EXPECT_EQ(raw("fx_delay_enable"), 0.0f);
    EXPECT_EQ(panel->selectedEffect, 1);
    zavrin::test::clickWithMouse(delayPill);
    EXPECT_EQ(raw("fx_delay_enable"), 1.0f);
    EXPECT_EQ(panel->selectedEffect, 3);
    EXPECT_EQ(panel->effectButtons[3].visualState, zavrin::ButtonVisualState::On);
    // The earlier selection has to be released, so that two name buttons are not lit at once.
    EXPECT_EQ(panel->effectButtons[1].visualState, zavrin::ButtonVisualState::Normal);
    EXPECT_EQ(panel->effectKnob1->caption, "TIME");
    zavrin::test::clickWithMouse(panel->effectButtons[0]);
    EXPECT_EQ(panel->selectedEffect, 0);
    EXPECT_EQ(panel->effectKnob1->caption, "ATTACK");
}

// Three knobs are shared by five effects, and each selection must set the special behaviour it
// needs and clear that of the one before. The slots run in order, so the compressor's steps, the
// saturator's detent and the delay's divisions each have to be gone in the next case.
TEST_F(SynthFilterEffectsTest, TheSharedKnobsTakeEachEffectsBehaviour)
{
    struct Case
    {
        int slot;
        const char* captions[3];
        bool releaseSteps;  // CONTROL 2 stepped in six
        bool harmonicsRest; // CONTROL 2 caught at the centre
        bool timeDetents;   // CONTROL 1 caught at the seven divisions, fine drag
        const char* controlOne;
    };
    const Case cases[] = {
        {0, {"ATTACK", "RELEASE", "REDUCTION"}, true, false, false, "fx_comp_ctrl1"},
        {1, {"TIGHT", "HARMONICS", "AMOUNT"}, false, true, false, "fx_sat_ctrl1"},
        {2, {"BITS", "RATE", "DRY / WET"}, false, false, false, "fx_crush_ctrl1"},
        {3, {"TIME", "REPEATS", "DRY / WET"}, false, false, true, "fx_delay_ctrl1"},
        {4, {"SPACE", "TONE", "DRY / WET"}, false, false, false, "fx_reverb_ctrl1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        panel->selectEffect(c.slot);
        const std::array<SynthSettingsPanel::KnobWithLabel*, 3> knobs{panel->effectKnob1.get(), panel->effectKnob2.get(),
                                                                       panel->effectMixKnob.get()};
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(knobs[k]->caption, c.captions[k]) << k;
        auto& two = panel->effectKnob2->knob;
        // Steps and detents differ: steps hold the knob to the listed values, whereas a detent
        // just catches it near one point and leaves the rest of the travel free.
        EXPECT_EQ(two.snapToValues, c.releaseSteps);
        EXPECT_EQ(two.snapValues.size(), c.releaseSteps ? 6u : 0u);
        EXPECT_EQ(two.detents, c.harmonicsRest ? std::vector<float>{0.5f} : std::vector<float>{});
        EXPECT_FALSE(two.showDetentDots);
        auto& one = panel->effectKnob1->knob;
        EXPECT_EQ(one.detents.size(), c.timeDetents ? 7u : 0u);
        EXPECT_EQ(one.showDetentDots, c.timeDetents);
        EXPECT_EQ(one.fineDragEnabled, c.timeDetents);
        // The anchor at a quarter marks where the reverb's room range starts on SPACE. The value
        // -1 stands for no anchor.
        EXPECT_EQ(one.anchor, c.slot == 4 ? 0.25f : -1.0f);
        // The knob writes the selected effect's parameter.
        one.onValueChange(0.6f);
        EXPECT_NEAR(raw(c.controlOne), 0.6f, 1e-6f);
    }
    // Slots outside 0 to 4 are clamped: 7 selects the last effect and -3 the first.
    panel->selectEffect(7);
    EXPECT_EQ(panel->selectedEffect, 4);
    panel->selectEffect(-3);
    EXPECT_EQ(panel->selectedEffect, 0);
}

// Works through real mouse events, because snapping and catching happen inside the knob during the
// drag and calling onValueChange would skip them.
TEST_F(SynthFilterEffectsTest, TheReleaseStepsAndHarmonicsCentreHoldUnderADrag)
{
    auto& two = panel->effectKnob2->knob;
    two.setBounds(0, 0, 43, 43);
    // Plays a complete press, drag and release from a given value and returns where the knob ended
    // up. Up is a smaller y, hence the subtraction.
    const auto drag = [&two](float startValue, float pixelsUp) {
        two.value = startValue;
        two.mouseDown(zavrin::test::mouseEventAt(two, {21.0f, 21.0f}));
        // withNewPosition replaces just the current position and keeps the other details of the
        // event, including where the button went down.
        two.mouseDrag(zavrin::test::mouseEventAt(two, {21.0f, 21.0f - pixelsUp}).withNewPosition(
            juce::Point<float>(21.0f, 21.0f - pixelsUp)));
        two.mouseUp(zavrin::test::mouseEventAt(two, {21.0f, 21.0f - pixelsUp}));
        return two.value;
    };
    panel->selectEffect(0);
    // At the plain rate of 0.005 per pixel these would give 0.015, 0.085, 0.145 and 0.305, none of
    // them a step, so an unsnapped knob fails the check.
    for (const float pixels : {3.0f, 17.0f, 29.0f, 61.0f})
    {
        const float v = drag(0.0f, pixels);
        // Six steps over 0 to 1 are 0.2 apart, so five times a step is a whole number.
        EXPECT_NEAR(v * 5.0f, std::round(v * 5.0f), 1e-5f) << pixels;
    }
    panel->selectEffect(1);
    const float rested = drag(0.5f, 2.0f); // 0.01 away from the centre by the plain rate
    EXPECT_EQ(panel->effectKnob2->formatter(rested), "BALANCED");
}

// Below a quarter the knob goes to the nearest of 0, 0.125 and 0.25; above it the position passes
// unchanged. The middle knob is DECAY for the first two and TONE from 0.25 on.
TEST_F(SynthFilterEffectsTest, SpaceBelowAQuarterOffersOnlySpringPlateOrTheRoomsStart)
{
    panel->selectEffect(4);
    // SPACE needs an attachment that snaps, so the plain one must be absent; with both in place,
    // two would write the same parameter.
    ASSERT_NE(panel->effectKnob1SpaceAttachment, nullptr);
    EXPECT_EQ(panel->effectKnob1Attachment, nullptr);
    struct Case
    {
        float position, raw;
        const char* middleCaption;
    };
    // 0.18 is 0.055 from 0.125 and 0.07 from 0.25, so it drops to 0.125. 0.19 is 0.065 and 0.06
    // away, so it rises to 0.25. The last case comes back from TONE to check that DECAY returns.
    const Case cases[] = {{0.03f, 0.0f, "DECAY"}, {0.1f, 0.125f, "DECAY"}, {0.18f, 0.125f, "DECAY"},
                          {0.19f, 0.25f, "TONE"}, {0.6f, 0.6f, "TONE"},   {0.02f, 0.0f, "DECAY"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        panel->effectKnob1->knob.onValueChange(c.position);
        EXPECT_NEAR(raw("fx_reverb_ctrl1"), c.raw, 1e-6f);
        // The caption is brought up to date by the panel's tick, which is run here by hand.
        panel->timerCallback();
        EXPECT_EQ(panel->effectKnob2->caption, c.middleCaption);
    }
    EXPECT_EQ(panel->effectKnob2->markup, "<title>Decay</title>Determine how long the reverb tail lasts.");
}

TEST_F(SynthFilterEffectsTest, TheReverbsMiddleCaptionFollowsAutomationFromAnotherThread)
{
    // The test depends on messages being delivered, which needs a loop that can still be run in
    // this process. Otherwise it is skipped instead of failing.
    if (!zavrin::test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process";
    panel->selectEffect(4);
    setRaw("fx_reverb_ctrl1", 0.5f);
    // Settles the page on TONE first, so that DECAY can appear only as a result of the write from
    // the other thread.
    panel->timerCallback();
    ASSERT_EQ(panel->effectKnob2->caption, "TONE");
    std::thread host([this] { setRaw("fx_reverb_ctrl1", 0.125f); });
    host.join();
    // Runs the loop until caption and knob have both followed, for at most 5000 ms. The exact
    // comparison works because 0.125 has an exact float representation.
    const auto result = zavrin::test::runMessageLoopUntil(
        [this] { return panel->effectKnob2->caption == "DECAY" && panel->effectKnob1->knob.value == 0.125f; }, 5000);
    EXPECT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet);
    EXPECT_EQ(panel->effectKnob2->formatter(1.0f), "5.0 s") << "the plate's decay";
}

// Between the note divisions the text depends on the tempo, so it must be worked out again after a
// change. On a division the knob shows the note name, which is the same at any tempo.
TEST_F(SynthFilterEffectsTest, TheDelayTimeFollowsTheTempo)
{
    panel->selectEffect(3);
    setRaw("global_tempo", 120.0f);
    // Kept as text because the test cares that it changes with the tempo, not how it is worded.
    const juce::String at120 = panel->effectKnob1->formatter(0.45f);
    setRaw("global_tempo", 60.0f);
    // The tick picks up the new tempo; the next check compares what it stored with the engine's
    // resolved value.
    panel->timerCallback();
    EXPECT_EQ(panel->lastDelayTempoBpm, static_cast<double>(processor->engine.resolvedTempoBpm()));
    EXPECT_NE(panel->effectKnob1->formatter(0.45f), at120);
    EXPECT_EQ(panel->effectKnob1->formatter(0.0f), "1/64");
    EXPECT_EQ(panel->effectKnob1->formatter(0.375f), "1/8.");
}

// A dot shows the dry/wet amount, replaced by the modulated value when that control has a matrix
// cell. Modulation on another control of the effect gives the dot a minimum level, so movement
// stays visible on a dry effect.
TEST_F(SynthFilterEffectsTest, WetDotsShowTheMixAndItsModulation)
{
    setRaw("fx_reverb_mix", 0.3f);
    setRaw("fx_delay_mix", 0.0f);
    panel->updateEffectWetDots();
    EXPECT_NEAR(panel->effectButtons[4].dotLevel, 0.3f, 1e-6f);
    EXPECT_EQ(panel->effectButtons[3].dotLevel, 0.0f);
    EXPECT_TRUE(panel->effectButtons[4].showDot);

    // Without a window the page copies the matrix itself: an LFO cell on the reverb's dry/wet.
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.modMatrix.setCell(ModSource::lfo, ModDest::fxReverbMix, 0.5f);
        // Stores by hand the value that a running engine would produce, as no audio is processed
        // here. The 0.9 differs from the 0.3 of the parameter, so the check can tell which one was
        // used.
        processor->engine.modMatrix.modulated[static_cast<std::size_t>(ModDest::fxReverbMix)].store(0.9f);
    }
    panel->updateEffectWetDots();
    EXPECT_NEAR(panel->effectButtons[4].dotLevel, 0.9f, 1e-6f);

    // A modulated control lifts a dry effect's dot to its floor: 0.5 x deviation + 0.25.
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.modMatrix.setCell(ModSource::lfo, ModDest::fxSatCtrl2, 0.5f);
        processor->engine.modMatrix.modulated[static_cast<std::size_t>(ModDest::fxSatCtrl2)].store(0.7f);
    }
    setRaw("fx_sat_mix", 0.0f);
    setRaw("fx_sat_ctrl2", 0.5f);
    panel->updateEffectWetDots();
    // The control sits at 0.5 and is modulated to 0.7, a deviation of 0.2, which gives 0.5 x 0.2 +
    // 0.25 = 0.35. The mix of 0 alone would leave the dot dark.
    EXPECT_NEAR(panel->effectButtons[1].dotLevel, 0.35f, 1e-5f);

    // With a window the page takes the window's copy of the tick instead.
    registry.frame.clear();
    // The shared frame is empty while the matrix still holds both cells. The dots falling back to
    // the plain mixes, 0.3 and 0, shows that the page no longer reads the matrix itself.
    registry.frameShared = true;
    panel->updateEffectWetDots();
    EXPECT_NEAR(panel->effectButtons[4].dotLevel, 0.3f, 1e-6f);
    EXPECT_NEAR(panel->effectButtons[1].dotLevel, 0.0f, 1e-6f);
}

} // namespace
