// The LFO page on a headless processor: tabs kept in the processor, rate and DOTTED buttons written
// as host gestures and lit from the parameters, the layout, and the shape previews.

#include "app/processor/ProcessorFixture.h"

#include "engine/core/Lfo.h"
#include "ui/synth/LfoPanel.h"
#include "ui/toolkit/ParamAttachments.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using zavrin::ButtonVisualState;
using zavrin::ui::LfoPanel;

// Gives each test a processor of its own, built after the base fixture is set up and released
// before that is torn down. The pages are locals of the test bodies, so they are gone before
// TearDown releases the processor they were built on.
class LfoPage : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
    }
    void TearDown() override
    {
        processor.reset();
        ProcessorTest::TearDown();
    }
    juce::RangedAudioParameter& parameter(const char* id) const
    {
        auto* p = processor->valueTreeState.getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }
    // Takes the rate as a button index. The parameter call wants 0..1, hence the conversion. No
    // gesture is opened around the write, so it stands for automation and not for a click.
    void setRate(const char* id, float index) const
    {
        auto& p = parameter(id);
        p.setValueNotifyingHost(p.convertTo0to1(index));
    }
    // Reads the buttons' visual state, not the parameter, and collects every lit index. Comparing
    // the result with a one-element list therefore fails both when no button is lit and when two
    // are.
    static std::vector<int> litRates(const LfoPanel::ControlSet& set)
    {
        std::vector<int> lit;
        for (int i = 0; i < zavrin::kLfoRateCount; ++i)
            if (set.rateButtons[static_cast<std::size_t>(i)]->visualState == ButtonVisualState::On)
                lit.push_back(i);
        return lit;
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
};

// What a host sees of one parameter: gesture edges and values, in order.
struct HostLog : juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so a log must not outlive its parameter, and its
    // scope decides which changes it records.
    explicit HostLog(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~HostLog() override { parameter.removeListener(this); }
    // The value arrives normalised to 0..1 and std::to_string writes six decimals, which is why
    // the expected lines read "value 1.000000".
    void parameterValueChanged(int, float value) override { lines.push_back("value " + std::to_string(value)); }
    void parameterGestureChanged(int, bool starting) override { lines.push_back(starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
    std::vector<std::string> lines;
};

TEST_F(LfoPage, OpensOnTheStoredTab)
{
    struct Case
    {
        int stored, shown;
    };
    // The stored tab is clamped to the two that exist: 2 and 7 open the second, -3 the first.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{7, 1}, Case{-3, 0}})
    {
        SCOPED_TRACE(c.stored);
        // Must be stored before the page is built, because this test runs no tick that could pick
        // it up later.
        processor->lfoPanelSelection = c.stored;
        LfoPanel page(*processor);
        EXPECT_EQ(page.selectedLfo, c.shown);
        EXPECT_EQ(page.controlSets[0]->isVisible(), c.shown == 0);
        EXPECT_EQ(page.controlSets[1]->isVisible(), c.shown == 1);
        EXPECT_EQ(page.tabButtons[0]->visualState, c.shown == 0 ? ButtonVisualState::On : ButtonVisualState::Normal);
        EXPECT_EQ(page.tabButtons[1]->visualState, c.shown == 1 ? ButtonVisualState::On : ButtonVisualState::Normal);
    }
}

TEST_F(LfoPage, TabClicksRememberTheChoiceAndAlwaysTellTheWindow)
{
    LfoPanel page(*processor);
    EXPECT_EQ(page.tabButtons[0]->getButtonText(), "1");
    EXPECT_EQ(page.tabButtons[1]->getButtonText(), "2");
    std::vector<int> told;
    page.onLfoTabChosen = [&](int tab) { told.push_back(tab); };

    page.tabButtons[0]->onClick(); // already shown: nothing changes, but the window still hears of it
    EXPECT_EQ(page.selectedLfo, 0);
    page.tabButtons[1]->onClick();
    EXPECT_EQ(page.selectedLfo, 1);
    EXPECT_EQ(processor->lfoPanelSelection, 1);
    EXPECT_FALSE(page.controlSets[0]->isVisible());
    EXPECT_TRUE(page.controlSets[1]->isVisible());
    // Holds the click on the tab already shown as well as the real change.
    EXPECT_EQ(told, (std::vector<int>{0, 1}));

    // A tab restored with the plug-in state shows at the next tick, without telling the window.
    processor->lfoPanelSelection = 0;
    // The tick is called by hand, so the test needs no running message loop or waiting.
    page.timerCallback();
    EXPECT_EQ(page.selectedLfo, 0);
    EXPECT_TRUE(page.controlSets[0]->isVisible());
    EXPECT_EQ(page.tabButtons[0]->visualState, ButtonVisualState::On);
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(LfoPage, ExactlyOneRateIsLitAndAutomationShowsWithinATick)
{
    LfoPanel page(*processor);
    auto& second = *page.controlSets[1];
    EXPECT_EQ(litRates(second), std::vector<int>{5}) << "the default quarter note";
    EXPECT_EQ(second.rateButtons[0]->sideLabels[1].text, "1/32");
    EXPECT_EQ(second.rateButtons[10]->sideLabels[1].text, "4 BAR");
    struct Case
    {
        float rate;
        int lit;
    };
    // Both ends of the index range and one value between them. Each pass must also put out the
    // button lit by the pass before.
    for (const Case c : {Case{0.0f, 0}, Case{10.0f, 10}, Case{3.0f, 3}})
    {
        SCOPED_TRACE(c.rate);
        // Automation of the hidden LFO 2 while LFO 1 shows.
        setRate("lfo2_rate", c.rate);
        page.timerCallback();
        EXPECT_EQ(litRates(second), std::vector<int>{c.lit});
    }
    parameter("lfo2_dotted").setValueNotifyingHost(1.0f);
    page.timerCallback();
    EXPECT_EQ(second.dottedButton.visualState, ButtonVisualState::On);
    // The first LFO's button must stay dark, which shows that each control set follows its own
    // parameter.
    EXPECT_EQ(page.controlSets[0]->dottedButton.visualState, ButtonVisualState::Normal);
}

TEST_F(LfoPage, LitRateOfRawValues)
{
    struct Case
    {
        float value;
        int lit;
    };
    // Values round to the nearest index and clamp to 0..10, so 4.6 gives 5 and 12 gives 10.
    // Infinity is not clamped like 12: it falls back to 0 as NaN does.
    const Case cases[] = {{0.0f, 0}, {4.6f, 5}, {9.0f, 9}, {10.0f, 10}, {12.0f, 10}, {-1.0f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(zavrin::ui::litLfoRateButton(c.value), c.lit) << c.value;
}

TEST_F(LfoPage, RateAndDottedClicksAreOneCompleteHostGestureEach)
{
    LfoPanel page(*processor);
    auto& first = *page.controlSets[0];
    auto& rate = parameter("lfo_rate");
    {
        // The log lives in its own block so that it covers this one click. Three lines mean one
        // value between the gesture's begin and end; the value itself is checked below as a plain
        // index.
        HostLog host(rate);
        first.rateButtons[10]->onClick();
        ASSERT_EQ(host.lines.size(), 3u);
        EXPECT_EQ(host.lines.front(), "begin");
        EXPECT_EQ(host.lines.back(), "end");
    }
    EXPECT_FLOAT_EQ(rate.convertFrom0to1(rate.getValue()), 10.0f);
    page.timerCallback();
    EXPECT_EQ(litRates(first), std::vector<int>{10});

    auto& dotted = parameter("lfo_dotted");
    // One log spans both clicks, so the expected list also proves that the first gesture is closed
    // before the second begins.
    HostLog host(dotted);
    first.dottedButton.onClick();
    EXPECT_GE(dotted.getValue(), 0.5f);
    first.dottedButton.onClick();
    EXPECT_LT(dotted.getValue(), 0.5f);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"begin", "value 1.000000", "end", "begin", "value 0.000000", "end"}));
}

TEST_F(LfoPage, ControlsCarryTheirIdsAndLearnTargets)
{
    LfoPanel page(*processor);
    auto& second = *page.controlSets[1];
    EXPECT_EQ(second.shapeSelector.getComponentID(), "lfo2_shape");
    // Rate ids count from 0 but tab ids from 1: rate button 3 ends in _3, while tab button 1 is
    // lfoSwitch_2. The learn target below names the rate as a whole and carries no button index.
    EXPECT_EQ(second.rateButtons[3]->getComponentID(), "lfo2_rate_3");
    EXPECT_EQ(second.dottedButton.getComponentID(), "lfo2_dotted");
    EXPECT_EQ(page.tabButtons[1]->getComponentID(), "lfoSwitch_2");
    EXPECT_EQ(second.rateButtons[3]->getProperties()[zavrin::ui::kMidiLearnTargetProperty].toString(), "lfo2Rate");
    EXPECT_EQ(second.shapeSelector.getProperties()[zavrin::ui::kMidiLearnTargetProperty].toString(), "lfo2Shape");
    EXPECT_EQ(second.shapeSelector.leadingLabel, "LFO 2 SHAPE");

    // The menu lists the parameter's 32 shapes; choosing one writes it.
    ASSERT_EQ(second.shapeSelector.combo.getNumItems(), zavrin::kLfoShapeCount);
    EXPECT_EQ(second.shapeSelector.combo.getItemText(30), "Bounce");
    // Item ids are one above the shape index, since a JUCE combo box keeps id 0 for no selection;
    // id 32 is therefore shape 31. The synchronous notification has the parameter written before
    // the next lines read it.
    second.shapeSelector.combo.setSelectedId(32, juce::sendNotificationSync);
    auto& shape = parameter("lfo2_shape");
    EXPECT_FLOAT_EQ(shape.convertFrom0to1(shape.getValue()), 31.0f);
}

TEST(LfoControlSetLayout, DottedSitsFlushRightButNeverCloserThanTwelvePixels)
{
    std::array<int, zavrin::kLfoRateCount> widths{};
    widths.fill(20); // the last rate button ends at 10 * 24 + 20 = 260
    struct Case
    {
        int width, dottedX;
    };
    // Flush right means width - 30, and the lower limit is 260 + 12 = 272. At 302 both agree. At
    // 290 flush right would be 260, so the limit wins and the button runs past the right edge.
    for (const Case c : {Case{400, 370}, Case{302, 272}, Case{290, 272}, Case{100, 272}})
    {
        SCOPED_TRACE(c.width);
        // The selector starts at x 67 and takes the remaining width, 33 px at a width of 100; the
        // expected width is floored at 0.
        const auto l = zavrin::ui::layoutLfoControlSet(c.width, 67, widths, 30, 30);
        EXPECT_EQ(l.dottedButton, juce::Rectangle<int>(c.dottedX, 44, 30, 30));
        EXPECT_EQ(l.rateButtons[1], juce::Rectangle<int>(24, 44, 20, 30));
        EXPECT_EQ(l.shapeSelector, juce::Rectangle<int>(67, 0, std::max(0, c.width - 67), 28));
    }
}

TEST(LfoShapePreview, SampledShapesAreTheEnginesCurve)
{
    for (int shape = 6; shape < zavrin::kLfoShapeCount; ++shape)
    {
        SCOPED_TRACE(shape);
        const juce::Path path = zavrin::ui::lfoShapePreviewPath(shape);
        int k = 0;
        for (juce::Path::Iterator it(path); it.next(); ++k)
        {
            const float x = static_cast<float>(k) / 96.0f;
            // The preview lives in a unit square with y pointing down, so a curve value of 1 maps
            // to y 0 and -1 to y 1. The last point, at x 1, is sampled just before the end of the
            // cycle, at 0.9999.
            const float expected = 0.5f - 0.5f * zavrin::lfoShapeValue(static_cast<zavrin::LfoShape>(shape), std::min(x, 0.9999f));
            EXPECT_NEAR(it.x1, x, 1e-6f);
            EXPECT_NEAR(it.y1, expected, 1e-6f) << k;
        }
        // 96 equal segments have 97 points. The count also keeps an empty path from passing, since
        // the loop would then compare nothing.
        EXPECT_EQ(k, 97);
    }
    EXPECT_TRUE(zavrin::ui::lfoShapePreviewPath(32).isEmpty());
    EXPECT_TRUE(zavrin::ui::lfoShapePreviewPath(-1).isEmpty());
    // The basic shapes are fixed outlines: Saw Up rises from the bottom left to the top right.
    const juce::Path sawUp = zavrin::ui::lfoShapePreviewPath(3);
    juce::Path::Iterator it(sawUp);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(juce::Point<float>(it.x1, it.y1), juce::Point<float>(0.0f, 1.0f));
    ASSERT_TRUE(it.next());
    EXPECT_EQ(juce::Point<float>(it.x1, it.y1), juce::Point<float>(1.0f, 0.0f));
}

TEST_F(LfoPage, PreviewsAreDrawnForTheNamedItemOnly)
{
    LfoPanel page(*processor);
    const auto& set = *page.controlSets[0];
    const auto draw = [&](const juce::String& text) {
        juce::Image image(juce::Image::ARGB, 40, 40, true);
        juce::Graphics g(image);
        // The preview area is inset by 4 px, so it spans 4 to 36 both ways inside the transparent
        // 40 px image.
        set.drawShapePreview(g, {4.0f, 4.0f, 32.0f, 32.0f}, text);
        return image;
    };
    // The alpha threshold leaves out the faint antialiased fringe of a stroke.
    const auto inked = [](const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getAlpha() > 100; };

    const juce::Image sawUp = draw("Saw Up"); // from the area's bottom left to its top right
    // The diagonal runs from (4, 36) to (36, 4), where x + y = 40. The centre of pixel (19, 20) is
    // (19.5, 20.5), right on that line, so its colour can be checked as well.
    EXPECT_TRUE(inked(sawUp, 19, 20)) << "the diagonal's middle";
    EXPECT_FALSE(inked(sawUp, 8, 8));
    EXPECT_FALSE(inked(sawUp, 32, 32));
    const auto stroke = sawUp.getPixelAt(19, 20);
    EXPECT_NEAR(stroke.getRed(), 0xB5, 3);
    EXPECT_NEAR(stroke.getBlue(), 0xB0, 3);

    const juce::Image square = draw("Square"); // high for the first half, low for the second
    // The halves meet at x 20. Column 12 must be inked at the top and column 28 at the bottom, and
    // the two checks after these swap the heights.
    EXPECT_TRUE(inked(square, 12, 4));
    EXPECT_TRUE(inked(square, 28, 35));
    EXPECT_FALSE(inked(square, 12, 35));
    EXPECT_FALSE(inked(square, 28, 4));

    const juce::Image unknown = draw("No Such Shape");
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_FALSE(inked(unknown, x, y));
}

} // namespace
