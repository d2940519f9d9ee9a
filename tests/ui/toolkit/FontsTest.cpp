/*
 * Checks the fonts handed out for a weight and size: which embedded face is picked, how faces are
 * cached, how point sizes differ from pixel heights, and what replaces a face that cannot be read.
 * The caches returned by typefaceCaches() are shared by all callers, and a face enters them only
 * on first use. The fixture therefore empties them around each test.
 */
#include "ui/toolkit/Fonts.h"

#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <vector>

namespace zavrin::ui
{
namespace
{

using detail::FaceSlot;

class FontsTest : public ::testing::Test
{
protected:
    // Released before as well as after, because a face left by other code in the process would
    // break the test that expects an empty medium slot at its start.
    void SetUp() override { detail::typefaceCaches().releaseAll(); }
    void TearDown() override { detail::typefaceCaches().releaseAll(); }
};

TEST_F(FontsTest, WeightChoosesTheFace)
{
    struct Case
    {
        int weight;
        FaceSlot slot;
        const char* style;
    };
    // The weights sit on both sides of each limit: 499 is still Regular and 500 is Medium, 599 and
    // 600 part Medium from SemiBold, 699 and 700 part SemiBold from Bold.
    const Case cases[] = {
        {0, FaceSlot::Regular, "Regular"},    {300, FaceSlot::Regular, "Regular"},
        {499, FaceSlot::Regular, "Regular"},  {500, FaceSlot::Medium, "Medium"},
        {599, FaceSlot::Medium, "Medium"},    {600, FaceSlot::SemiBold, "SemiBold"},
        {699, FaceSlot::SemiBold, "SemiBold"}, {700, FaceSlot::Bold, "Bold"},
        {900, FaceSlot::Bold, "Bold"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.weight);
        EXPECT_EQ(detail::faceSlotForWeight(c.weight), c.slot);
        const auto typeface = sansFontPt(13.0f, c.weight).getTypefacePtr();
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getName(), "Geist");
        EXPECT_EQ(typeface->getStyle(), c.style);
    }
    const auto mono = monoFontPt(11.0f).getTypefacePtr();
    EXPECT_EQ(mono->getName(), "Geist Mono");
    EXPECT_EQ(mono->getStyle(), "Regular");
    // Unlike sansFontPt, sansFont gives the Bold face whatever weight is passed, even 300.
    for (const int weight : {300, 500, 900})
        EXPECT_EQ(sansFont(20.0f, weight).getTypefacePtr()->getStyle(), "Bold") << weight;
}

TEST_F(FontsTest, OneSharedTypefacePerFaceUntilReleased)
{
    EXPECT_EQ(detail::typefaceCaches().medium, nullptr);
    const juce::Typeface::Ptr first = sansFontPt(13.0f, 500).getTypefacePtr();
    // 550 lies in the Medium range of 500 to 599, so another size and weight still share one
    // typeface object.
    EXPECT_EQ(sansFontPt(16.0f, 550).getTypefacePtr(), first);
    EXPECT_EQ(detail::typefaceCaches().medium, first);
    EXPECT_EQ(detail::typefaceCaches().bold, nullptr); // faces are made only when asked for
    // The point-sized and pixel-sized functions draw on the same cached Bold face.
    EXPECT_EQ(sansFont(20.0f, 700).getTypefacePtr(), sansFontPt(16.0f, 700).getTypefacePtr());

    detail::typefaceCaches().releaseAll();
    EXPECT_EQ(detail::typefaceCaches().medium, nullptr);
    EXPECT_EQ(detail::typefaceCaches().bold, nullptr);
    // `first` still holds the old face, so a new one cannot reuse its address.
    const juce::Typeface::Ptr second = sansFontPt(13.0f, 500).getTypefacePtr();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getStyle(), "Medium");
}

TEST_F(FontsTest, PointSizesAndPixelHeights)
{
    for (const float size : {8.0f, 13.0f, 20.0f})
    {
        SCOPED_TRACE(size);
        const juce::Font pointFont = sansFontPt(size, 500);
        EXPECT_NEAR(pointFont.getHeightInPoints(), size, 1e-3f);
        // Sized from the face's metrics: Geist's ascent plus descent exceed its em square.
        EXPECT_GT(pointFont.getHeight(), size * 1.05f);
        EXPECT_NEAR(monoFontPt(size).getHeightInPoints(), size, 1e-3f);

        const juce::Font pixelFont = sansFont(size, 700);
        EXPECT_FLOAT_EQ(pixelFont.getHeight(), size);
        // A pixel height spans ascent plus descent, which is more than the em square, so the same
        // number gives smaller text here than it does as a point size.
        EXPECT_LT(pixelFont.getHeightInPoints(), size);
    }
}

TEST_F(FontsTest, MeasuredWidthsFollowWeightSizeAndMonospacing)
{
    const juce::String text = "CHORD BANK";
    const float regular = sansFontPt(13.0f, 400).getStringWidthFloat(text);
    const float bold = sansFontPt(13.0f, 700).getStringWidthFloat(text);
    const float large = sansFontPt(26.0f, 400).getStringWidthFloat(text);
    EXPECT_GT(regular, 40.0f);
    EXPECT_LT(regular, 120.0f);
    EXPECT_GT(bold, regular * 1.02f);
    // 26 pt is twice 13 pt, so the width should double; the tolerance is 2 percent of the regular
    // width.
    EXPECT_NEAR(large, 2.0f * regular, 0.02f * regular);

    const juce::Font mono = monoFontPt(11.0f);
    EXPECT_FLOAT_EQ(mono.getStringWidthFloat("iiii"), mono.getStringWidthFloat("MMMM"));
    const juce::Font sans = sansFontPt(11.0f, 400);
    EXPECT_LT(sans.getStringWidthFloat("iiii"), sans.getStringWidthFloat("MMMM"));
}

TEST_F(FontsTest, UnreadableFaceFallsBackToTheDefaultSansLoggedOnce)
{
    test::CapturingLogger logger;
    const char notAFont[] = "these bytes are no TrueType file at all";
    const auto first = detail::makeTypefaceOrFallback(notAFont, sizeof notAFont, "Test Broken");
    const auto second = detail::makeTypefaceOrFallback(notAFont, sizeof notAFont, "Test Broken");
    // Null data of zero length takes the same fallback path as unreadable bytes.
    const auto empty = detail::makeTypefaceOrFallback(nullptr, 0, "Test Empty");

    for (const auto& typeface : {first, second, empty})
    {
        ASSERT_NE(typeface, nullptr);
        EXPECT_TRUE(typeface->getName().isNotEmpty());
        EXPECT_NE(typeface->getName(), "Geist");
        // A fallback with a name but no usable glyphs would measure close to zero here.
        EXPECT_GT(juce::Font(typeface).withHeight(14.0f).getStringWidthFloat("Zavrin"), 10.0f);
    }
    // Three calls give two messages: the second "Test Broken" is silent, while "Test Empty" is a
    // new name and gets its own.
    ASSERT_EQ(logger.messages.size(), 2u);
    EXPECT_TRUE(logger.messages[0].contains("Test Broken"));
    EXPECT_TRUE(logger.messages[1].contains("Test Empty"));
}

} // namespace
} // namespace zavrin::ui
