#include "FooterFixture.h"

#include "support/ImageChecks.h"

// The whole footer, hosted and standalone, at scale 1 and 2, against stored pictures: the transport
// stopped with its pulse at a fixed phase (three poll ticks in), the fader at its default with a
// meter at 60 %.

TEST_F(FooterTest, RendersAsItsReferencePictures)
{
    for (const bool hosted : {true, false})
    {
        auto& f = build(hosted);
        {
            const zavrin::EngineLockGuard guard(processor->engineLock);
            processor->engine.setPlaying(false);
        }
        f.playHighlight.reset();
        for (int tick = 0; tick < 3; ++tick)
            f.refreshPlayPauseButton();
        f.outputSlider.meterLevel = 0.6f;
        for (const int scale : {1, 2})
        {
            const juce::String name = juce::String("transport-footer-") + (hosted ? "hosted" : "standalone") + "-" +
                                      juce::String(scale) + "x.png";
            SCOPED_TRACE(name);
            const juce::Image image = zavrin::test::paintComponent(f, float(scale));
            EXPECT_TRUE(zavrin::test::matchesReference(image, ZAVRIN_TEST_REFERENCES "/" + name));
        }
        footer.reset();
        processor.reset();
    }
}
