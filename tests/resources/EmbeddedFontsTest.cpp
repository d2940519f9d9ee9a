/*
 * Checks each embedded Geist face in two ways: the raw bytes against a known size and file
 * signature, then the typeface JUCE builds from them against its family and style names.
 */
#include "resources/ZavrinFontsData.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(EmbeddedFonts, EveryFaceIsAGeistTrueTypeFileOfItsSize)
{
    struct Case
    {
        const char* data;
        int size;
        int expectedSize;
        const char* family;
        const char* style;
    };
    const Case cases[] = {
        {ZavrinFontsData::GeistRegular_ttf, ZavrinFontsData::GeistRegular_ttfSize, 126048, "Geist",
         "Regular"},
        {ZavrinFontsData::GeistMedium_ttf, ZavrinFontsData::GeistMedium_ttfSize, 127660, "Geist", "Medium"},
        {ZavrinFontsData::GeistSemiBold_ttf, ZavrinFontsData::GeistSemiBold_ttfSize, 127872, "Geist",
         "SemiBold"},
        {ZavrinFontsData::GeistBold_ttf, ZavrinFontsData::GeistBold_ttfSize, 128824, "Geist", "Bold"},
        {ZavrinFontsData::GeistMonoRegular_ttf, ZavrinFontsData::GeistMonoRegular_ttfSize, 148516,
         "Geist Mono", "Regular"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.family) + " " + c.style);
        // Exact sizes mean that replacing a font file also requires a new number in the table.
        EXPECT_EQ(c.size, c.expectedSize);
        // Stops here on null, since both the memcmp and the typeface creation read through the
        // pointer.
        ASSERT_NE(c.data, nullptr);
        // The sfnt version 1.0 that opens a font with TrueType outlines.
        const unsigned char trueType[] = {0x00, 0x01, 0x00, 0x00};
        EXPECT_EQ(std::memcmp(c.data, trueType, sizeof trueType), 0);
        const auto typeface = juce::Typeface::createSystemTypefaceFor(c.data, static_cast<size_t>(c.size));
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getName(), juce::String(c.family));
        EXPECT_EQ(typeface->getStyle(), juce::String(c.style));
    }
}
