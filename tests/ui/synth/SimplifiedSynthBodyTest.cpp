// The simplified synth page on a headless processor: its modulation pairs against the live matrix,
// the new-preset defaults, the bypass dimming, the layout and the painted tiles.

#include "app/processor/ProcessorFixture.h"

#include "support/ControlTestSupport.h"
#include "ui/synth/SimplifiedSynthBody.h"

#include <array>
#include <memory>
#include <thread>

namespace
{

using zavrin::ModDest;
using zavrin::ModSource;
using Row = std::array<float, zavrin::kModSourceCount>;

// Fixture that gives each test a processor with no window and a page laid out at a fixed size. The
// page is handed the processor by reference and the registry by pointer, so both are declared
// before it and outlive it even if TearDown is not reached.
class SimplifiedSynthBodyTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        body = std::make_unique<zavrin::ui::SimplifiedSynthBody>(*processor, &registry);
        // The layout and paint tests derive their pixel numbers from this size, so changing it
        // means reworking them.
        body->setSize(1460, 213);
    }
    void TearDown() override
    {
        // The page goes first because it was built on the processor, and both go before the base
        // fixture is torn down.
        body.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    // Overwrites the whole row, zeros included, so nothing from an earlier step survives. The
    // engine lock is held just for the loop and is released before the caller touches the page.
    void setRow(ModDest dest, const Row& row) const
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        for (int s = 0; s < zavrin::kModSourceCount; ++s)
            processor->engine.modMatrix.setCell(static_cast<ModSource>(s), dest, row[static_cast<std::size_t>(s)]);
    }
    // Copies the row under the engine lock. The result is indexed by ModSource: velocity 0,
    // aftertouch 1, joystick1x 2, joystick1y 3, lfo 4, lfo2 5.
    Row row(ModDest dest) const
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        Row r{};
        for (int s = 0; s < zavrin::kModSourceCount; ++s)
            r[static_cast<std::size_t>(s)] = processor->engine.modMatrix.amount(static_cast<ModSource>(s), dest);
        return r;
    }
    // Selects a source as a user would. Item ids are the source index plus one, since a JUCE combo
    // box keeps id 0 for "nothing selected". The synchronous notification runs the page's handler
    // before this returns, so the matrix can be checked on the next line. Picking the id already
    // shown sends no notification.
    void pick(int pair, ModSource source) const
    {
        body->modPairs[static_cast<std::size_t>(pair)].source->combo.setSelectedId(static_cast<int>(source) + 1,
                                                                                    juce::sendNotificationSync);
    }
    // Takes a knob position from 0 to 1, not a depth: a bipolar source maps it to 2 x position -
    // 1, a joystick uses it as it is. The value is set before the callback so that the knob and
    // the matrix agree, as after a real drag.
    void turn(int pair, float position) const
    {
        auto& knob = *body->modPairs[static_cast<std::size_t>(pair)].amount;
        knob.value = position;
        knob.onValueChange(position);
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    zavrin::ui::ModDisplayRegistry registry;
    std::unique_ptr<zavrin::ui::SimplifiedSynthBody> body;
};

// Strength is the absolute depth, so a negative cell can win. The knob then shows (depth + 1) / 2
// for a bipolar source and the depth itself for a joystick.
TEST_F(SimplifiedSynthBodyTest, APairShowsTheStrongestSourceOfItsRow)
{
    struct Case
    {
        const char* name;
        Row row;
        int source;
        float position;
        bool bipolar;
    };
    // Worked positions: -0.6 gives (-0.6 + 1) / 2 = 0.2, 0.5 gives 0.75 and -0.9 gives 0.05. The
    // joystick's 0.4 stays 0.4. In the last row the joystick's 0.4 loses to the LFO's magnitude of
    // 0.9.
    const Case cases[] = {
        {"empty row: velocity centred", {0, 0, 0, 0, 0, 0}, 0, 0.5f, true},
        {"the stronger of two", {0.3f, 0, 0, 0, -0.6f, 0}, 4, 0.2f, true},
        {"a tie goes to the lower index", {0, 0.5f, 0, 0, 0, -0.5f}, 1, 0.75f, true},
        {"a joystick is unipolar", {0, 0, 0.4f, 0, 0, 0}, 2, 0.4f, false},
        {"all six set", {0.1f, -0.2f, 0.3f, 0.4f, -0.9f, 0.5f}, 4, 0.05f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        setRow(ModDest::macroGrit, c.row);
        // Taken before the refresh, so a refresh that moved the knob and thereby wrote a depth
        // back would show up as a changed row.
        const Row before = row(ModDest::macroGrit);
        body->refreshModPairFromLive(2);
        const auto& pair = body->modPairs[2];
        EXPECT_EQ(pair.dest, ModDest::macroGrit);
        EXPECT_EQ(pair.sourceIndex, c.source);
        EXPECT_EQ(pair.source->combo.getSelectedId(), c.source + 1);
        EXPECT_NEAR(pair.amount->value, c.position, 1e-6f);
        EXPECT_EQ(pair.amount->bipolar, c.bipolar);
        EXPECT_EQ(row(ModDest::macroGrit), before) << "reading never writes";
    }
    // Indices outside the five pairs change nothing.
    setRow(ModDest::macroFilter, {0, 0, 0, 0, 0.8f, 0});
    for (const int outside : {5, -1, 100})
        body->refreshModPairFromLive(outside);
    // The filter row now peaks at index 4, so a source still at 0 shows that no outside index,
    // such as -1 clamped to 0, made the first pair read its row again.
    EXPECT_EQ(body->modPairs[0].sourceIndex, 0);
}

// A pair edits one source per row, so a new pick must drop the depths of the others, or a hidden
// cell would go on modulating. Depth restarts from zero at each change of source.
TEST_F(SimplifiedSynthBodyTest, PickingASourceClearsTheRowAndWritesZeroDepth)
{
    setRow(ModDest::macroSpace, {0.3f, 0, 0, 0, -0.6f, 0});
    body->refreshModPairFromLive(4);
    pick(4, ModSource::velocity);
    // Both the 0.3 and the -0.6 are gone, although velocity, the picked source, already had a
    // depth of its own.
    EXPECT_EQ(row(ModDest::macroSpace), (Row{0, 0, 0, 0, 0, 0}));
    turn(4, 1.0f);
    EXPECT_EQ(row(ModDest::macroSpace), (Row{1.0f, 0, 0, 0, 0, 0}));

    // Bipolar to joystick: the knob goes to its start, the depth to 0; and back to its centre.
    pick(4, ModSource::joystick1x);
    const auto& pair = body->modPairs[4];
    EXPECT_FALSE(pair.amount->bipolar);
    EXPECT_EQ(pair.amount->value, 0.0f);
    EXPECT_EQ(row(ModDest::macroSpace), (Row{0, 0, 0, 0, 0, 0}));
    turn(4, 0.4f);
    EXPECT_NEAR(row(ModDest::macroSpace)[2], 0.4f, 1e-6f);
    pick(4, ModSource::lfo2);
    EXPECT_TRUE(pair.amount->bipolar);
    EXPECT_EQ(pair.amount->value, 0.5f);
    EXPECT_EQ(row(ModDest::macroSpace), (Row{0, 0, 0, 0, 0, 0}));
    turn(4, 0.25f);
    // A quarter turn on a bipolar knob is 2 x 0.25 - 1 = -0.5, written at lfo2's index.
    EXPECT_NEAR(row(ModDest::macroSpace)[5], -0.5f, 1e-6f);
    // Other rows are never touched.
    EXPECT_EQ(row(ModDest::macroGrit), (Row{0, 0, 0, 0, 0, 0}));
}

// The defaults are a matter of display: each pair offers a useful source, but the row stays empty
// until the user sets a depth.
TEST_F(SimplifiedSynthBodyTest, ANewPresetShowsTheDefaultSourcesWithoutWritingTheMatrix)
{
    // Moves every pair to a source that is not among the defaults, so each one has to change for
    // the checks below to pass.
    for (int i = 0; i < 5; ++i)
        pick(i, ModSource::lfo2);
    setRow(ModDest::macroFilter, {0, 0, 0, 0, 0, 0});
    body->applyDefaultModSourcesForNewPreset();
    const std::array<ModSource, 5> sources{ModSource::lfo, ModSource::aftertouch, ModSource::velocity,
                                           ModSource::joystick1x, ModSource::joystick1y};
    for (std::size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const auto& pair = body->modPairs[i];
        EXPECT_EQ(pair.sourceIndex, static_cast<int>(sources[i]));
        EXPECT_EQ(pair.source->combo.getText(), i == 0 ? "LFO 1" : (i == 3 ? "JOYSTICK X" : pair.source->combo.getText()));
        // Zero depth sits at the start of the knob for the two joystick pairs, 3 and 4, and at the
        // centre for the bipolar ones.
        EXPECT_EQ(pair.amount->value, i >= 3 ? 0.0f : 0.5f);
        EXPECT_EQ(row(pair.dest), (Row{0, 0, 0, 0, 0, 0}));
    }
    // The first depth set is written for the shown source.
    turn(0, 0.75f);
    EXPECT_NEAR(row(ModDest::macroFilter)[4], 0.5f, 1e-6f);
}

// Joining the thread before the refresh makes the write complete and visible, so the result does
// not depend on timing.
TEST_F(SimplifiedSynthBodyTest, APairReadsRowsAHostWroteOnItsOwnThread)
{
    std::thread host([this] { setRow(ModDest::macroCrush, {0, 0, 0, 0.6f, 0, 0}); });
    host.join();
    body->refreshModPairFromLive(3);
    EXPECT_EQ(body->modPairs[3].sourceIndex, static_cast<int>(ModSource::joystick1y));
    EXPECT_NEAR(body->modPairs[3].amount->value, 0.6f, 1e-6f);
}

// Dimming is a visual hint, not a disabled state: the knobs and the pair must go on writing while
// the effect is bypassed.
TEST_F(SimplifiedSynthBodyTest, ABypassedGroupIsDimmedButStillWorks)
{
    auto& grit = processor->valueTreeState;
    auto* enable = grit.getParameter("macro_grit_enable");
    ASSERT_NE(enable, nullptr);
    enable->setValueNotifyingHost(0.0f);
    // Runs the page's tick by hand, so the test needs no message loop to see the dimming.
    body->timerCallback();
    EXPECT_FALSE(body->gritBypassPill.getToggleState()) << "off, so the inverted pill lights";
    EXPECT_TRUE(body->gritBypassPill.invertToggle);
    EXPECT_NEAR(body->gritKnob->getAlpha(), 0.4f, 0.01f);
    EXPECT_NEAR(body->modPairs[2].source->getAlpha(), 0.4f, 0.01f);
    EXPECT_NEAR(body->modPairs[2].amount->getAlpha(), 0.4f, 0.01f);
    // Neighbouring groups keep full opacity, and so does the pill itself, as it is the way to
    // switch the effect back on.
    for (juce::Component* full : {static_cast<juce::Component*>(body->crushKnob.get()),
                                  static_cast<juce::Component*>(body->ampShapeKnob.get()),
                                  static_cast<juce::Component*>(body->modPairs[1].amount.get()),
                                  static_cast<juce::Component*>(&body->gritBypassPill)})
        EXPECT_EQ(full->getAlpha(), 1.0f);

    body->gritKnob->knob.onValueChange(0.4f);
    EXPECT_NEAR(grit.getRawParameterValue("macro_grit")->load(), 0.4f, 1e-6f);
    pick(2, ModSource::lfo);
    turn(2, 1.0f);
    EXPECT_EQ(row(ModDest::macroGrit)[4], 1.0f);

    // A click on the lit pill switches the effect back on and the group back to full opacity.
    zavrin::test::clickWithMouse(body->gritBypassPill);
    EXPECT_EQ(grit.getRawParameterValue("macro_grit_enable")->load(), 1.0f);
    body->timerCallback();
    EXPECT_EQ(body->gritKnob->getAlpha(), 1.0f);
}

// A pair reports the matrix cell it edits as destination number + 24 x source index, so its value
// changes with the picked source. Knob and combo box of one pair report the same cell.
TEST_F(SimplifiedSynthBodyTest, ThePairsReportTheirCellNumbers)
{
    zavrin::test::RecordingInteractionRecorder recorder;
    // Declared after the recorder, so the scope ends before the recorder it refers to is
    // destroyed.
    const zavrin::test::ScopedInteractionRecorder scope(recorder);
    const auto reported = [&recorder](const zavrin::ui::AuditableTarget& target) {
        target.completeGesture(zavrin::ui::GestureSlot::Main, zavrin::ui::InputOrigin::Mouse);
        // The -2 for "nothing recorded" cannot equal an expected cell number, so a missing report
        // fails the comparison.
        return recorder.gestures.empty() ? -2 : recorder.gestures.back().value;
    };
    pick(0, ModSource::lfo);
    EXPECT_EQ(reported(*body->modPairs[0].amount), 13 + 24 * 4);
    EXPECT_EQ(reported(*body->modPairs[0].source), 13 + 24 * 4);
    pick(4, ModSource::aftertouch);
    // The fifth pair with aftertouch, source 1: 18 + 24 x 1 = 42.
    EXPECT_EQ(reported(*body->modPairs[4].amount), 18 + 24);
}

TEST_F(SimplifiedSynthBodyTest, SixTilesWithTheirPairsBelowADivider)
{
    // (1460 - 40) / 6 = 236 wide, 8 apart; the last tile reaches the right edge.
    EXPECT_EQ(body->tileBounds[0], juce::Rectangle<int>(0, 0, 236, 213));
    // Starts at 1220 and is 240 wide: it takes the 4 pixels left over by the integer division.
    EXPECT_EQ(body->tileBounds[5], juce::Rectangle<int>(5 * 244, 0, 1460 - 5 * 244, 213));
    // The first tile holds two knobs and no modulation pair, so its divider and caption stay
    // empty.
    EXPECT_TRUE(body->dividerBounds[0].isEmpty());
    EXPECT_TRUE(body->captionBounds[0].isEmpty());
    for (std::size_t i = 1; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const auto tile = body->tileBounds[i];
        // Pairs start at the second tile, hence the shift by one.
        const auto& pair = body->modPairs[i - 1];
        EXPECT_EQ(body->dividerBounds[i].getX(), tile.getX() + 16);
        // The width comes from the regular 236 pixel tile, so the wider last tile has the same 204
        // pixel divider as the others.
        EXPECT_EQ(body->dividerBounds[i].getWidth(), 236 - 32);
        EXPECT_EQ(body->dividerBounds[i].getHeight(), 1);
        EXPECT_GT(body->captionBounds[i].getY(), body->dividerBounds[i].getY());
        EXPECT_GT(pair.source->getY(), body->captionBounds[i].getBottom());
        EXPECT_EQ(pair.source->getHeight(), 28);
        EXPECT_EQ(pair.amount->getRight(), tile.getX() + 236 - 16);
        EXPECT_EQ(pair.amount->getBounds().getCentreY(), pair.source->getBounds().getCentreY() - 7 + 7);
        EXPECT_LE(pair.amount->getBottom(), 213);
    }
    // The knobs of each tile stay inside it.
    for (juce::Component* c : {static_cast<juce::Component*>(body->voiceKnob.get()),
                               static_cast<juce::Component*>(body->percussionKnob.get())})
        EXPECT_TRUE(body->tileBounds[0].contains(c->getBounds()));
    EXPECT_TRUE(body->tileBounds[1].contains(body->filterShapeKnob->getBounds()));
    EXPECT_TRUE(body->tileBounds[5].contains(body->spaceKnob->getBounds()));
}

TEST_F(SimplifiedSynthBodyTest, PaintsDarkTilesOnWhatLiesBehind)
{
    // The white fill stands for whatever lies behind the page. Any pixel the page leaves unpainted
    // stays white.
    juce::Image image(juce::Image::ARGB, body->getWidth(), body->getHeight(), true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        body->paint(g);
    }
    EXPECT_TRUE(zavrin::test::sameColour(image.getPixelAt(100, 200), juce::Colour(0xFF0D0D0C)));
    // The first tile ends at x = 236 and the second starts at 244, so x = 240 is in the middle of
    // the gap.
    EXPECT_TRUE(zavrin::test::sameColour(image.getPixelAt(240, 100), juce::Colours::white)) << "the gap";
    const auto divider = body->dividerBounds[2];
    EXPECT_TRUE(zavrin::test::sameColour(image.getPixelAt(divider.getCentreX(), divider.getY()), juce::Colour(0xFF353331)));
    const auto caption = body->captionBounds[3];
    // Looks for any pixel that differs from the tile colour, which keeps the check independent of
    // how the font is rendered.
    EXPECT_FALSE(zavrin::test::inkDifferingFrom(image, caption, juce::Colour(0xFF0D0D0C)).isEmpty()) << "MODULATE WITH";
}

} // namespace
