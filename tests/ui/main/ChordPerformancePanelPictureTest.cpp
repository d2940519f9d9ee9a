#include "ColourCentroid.h"
#include "PanelFixture.h"

#include "support/ImageChecks.h"
#include "ui/main/ChordPerformancePanel.h"
#include "ui/toolkit/Theme.h"

#include <gtest/gtest.h>

namespace
{

class SidePanelPictureTest : public PanelTest
{
public:
    void destroyPanels() override { panel.reset(); }

    // Builds the panel at the main window's size with every performance parameter at its default, the
    // holds off and the joystick centred; `lively` then lights both holds, pushes the joystick to the
    // upper right and turns per-beat mode on so that the BEAT switch shows.
    ChordPerformancePanel& build(bool lively)
    {
        for (const char* id : {"phrase_swing", "phrase_dynamics", "phrase_improv", "phrase_glide",
                               "phrase_gate", "phrase_strum", "phrase_lurch_mode", "phrase_lurch_1",
                               "phrase_lurch_2", "phrase_lurch_3", "phrase_lurch_4"})
        {
            auto& p = parameter(id);
            p.setValueNotifyingHost(p.getDefaultValue());
        }
        processor->setChordHold(lively);
        processor->setPhraseHold(lively);
        if (lively)
        {
            setRaw("phrase_lurch_2", 0.3f);
            setRaw("phrase_lurch_mode", 1.0f);
        }
        panel = std::make_unique<ChordPerformancePanel>(*processor, &registry);
        panel->setSize(350, 303);
        panel->refreshHoldButtons();
        panel->phrasePanel.refresh(4, false);
        if (lively)
        {
            panel->setJoystickKeyboardVector(1.0f, 1.0f);
            zavrin::test::clickWithMouse(panel->phrasePanel.beatButton); // beat 2, at +30 %
        }
        return *panel;
    }

    zavrin::ui::ModDisplayRegistry registry;
    std::unique_ptr<ChordPerformancePanel> panel;
};

TEST_F(SidePanelPictureTest, TheStatesMeasuredByTheirPixels)
{
    const auto& t = zavrin::ui::theme();
    for (const bool lively : {false, true})
    {
        SCOPED_TRACE(lively ? "holds on, joystick upper right, BEAT shown" : "at rest");
        auto& p = build(lively);
        EXPECT_EQ(p.phrasePanel.beatButton.isVisible(), lively);
        EXPECT_EQ(p.phrasePanel.timingKnob->formatter(p.phrasePanel.timingKnob->knob.value),
                  lively ? "+30%" : "+0%");
        for (const int scale : {1, 2})
        {
            SCOPED_TRACE(scale);
            const juce::Image image = zavrin::test::paintComponent(p, float(scale));
            const auto at = [&](int x, int y) { return zavrin::test::pixelAt(image, x * scale, y * scale); };
            // Both cards in the panel fill, with the 12 px gap between them left empty.
            EXPECT_TRUE(zavrin::test::sameColour(at(175, 5), t.panelFill));
            EXPECT_TRUE(zavrin::test::sameColour(at(175, 190), t.panelFill));
            EXPECT_EQ(at(175, 177).getAlpha(), 0);
            // The hold buttons: lit in their accents, else plain.
            const juce::Colour chord = at(30, 205);
            const juce::Colour phrase = at(245, 205);
            if (lively)
            {
                EXPECT_GT(chord.getRed(), chord.getBlue() + 60) << chord.toDisplayString(true);     // amber
                EXPECT_GT(phrase.getGreen(), phrase.getRed() + 40) << phrase.toDisplayString(true); // teal
            }
            else
            {
                EXPECT_TRUE(zavrin::test::sameColour(chord, t.buttonFill)) << chord.toDisplayString(true);
                EXPECT_TRUE(zavrin::test::sameColour(phrase, t.buttonFill)) << phrase.toDisplayString(true);
            }
            // The puck's face: at the joystick's centre (175, 243), or 26 x 0.707 px up and right.
            const juce::Rectangle<int> joystickArea(131 * scale, 199 * scale, 88 * scale, 88 * scale);
            const juce::Point<float> face =
                colourCentroid(image, joystickArea, t.joystickPuck) / float(scale);
            const float offset = lively ? 26.0f * 0.70710677f : 0.0f;
            EXPECT_NEAR(face.x, 175.0f + offset, 1.0f);
            EXPECT_NEAR(face.y, 243.0f - offset, 1.0f);
        }
        panel.reset();
    }
}

TEST_F(SidePanelPictureTest, RendersAsItsReferencePictures)
{
    for (const bool lively : {false, true})
    {
        auto& p = build(lively);
        for (const int scale : {1, 2})
        {
            const juce::String name = juce::String("side-panel-") + (lively ? "lively" : "rest") + "-" +
                                      juce::String(scale) + "x.png";
            SCOPED_TRACE(name);
            const juce::Image image = zavrin::test::paintComponent(p, float(scale));
            EXPECT_TRUE(zavrin::test::matchesReference(image, ZAVRIN_TEST_REFERENCES "/" + name));
        }
        panel.reset();
    }
}

} // namespace
