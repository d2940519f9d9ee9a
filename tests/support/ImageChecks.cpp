/*
 * Renders pictures in memory, measures what was drawn, and judges them against PNG files on disk.
 * A comparison goes through ordered stages: rewriting if the environment asks for it, loading the
 * reference, checking its size, then counting differing pixels. The first stage that fails returns
 * its own message, so later stages can rely on a valid reference of equal size. Nothing is kept
 * between calls except the files written.
 */
#include "support/ImageChecks.h"

#include "ui/toolkit/ComponentImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zavrin::test
{
namespace
{

// Unset, empty and "0" all mean off; any other text turns rewriting on, even "no". The variable is
// read again at each comparison.
bool rewritingReferences()
{
    const char* value = std::getenv("ZAVRIN_UPDATE_REFERENCES");
    return value != nullptr && std::strcmp(value, "") != 0 && std::strcmp(value, "0") != 0;
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // juce::FileOutputStream appends to an existing file, so without the delete a new PNG would
    // land behind the old bytes and readers would still see the old picture.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

// Only the reference's file name survives: "/halo-2x.png" with "-diff" becomes "halo-2x-diff.png".
// References of the same name in different folders would therefore overwrite each other's output.
juce::File outputFile(const juce::String& referencePath, const juce::String& suffix)
{
    const juce::File reference(referencePath);
    return juce::File(ZAVRIN_TEST_IMAGE_OUTPUT)
        .getChildFile(reference.getFileNameWithoutExtension() + suffix + ".png");
}

int largestChannelDifference(juce::PixelARGB a, juce::PixelARGB b)
{
    return std::max({std::abs(int(a.getAlpha()) - int(b.getAlpha())), std::abs(int(a.getRed()) - int(b.getRed())),
                     std::abs(int(a.getGreen()) - int(b.getGreen())),
                     std::abs(int(a.getBlue()) - int(b.getBlue()))});
}

// getPixelARGB multiplies the colour by its alpha, so two fully transparent pixels compare equal
// whatever colour they carry.
juce::PixelARGB premultipliedPixel(const juce::Image::BitmapData& data, int x, int y)
{
    juce::PixelARGB pixel = data.getPixelColour(x, y).getPixelARGB();
    return pixel;
}

} // namespace

juce::Image paintImage(int width, int height, float scale, const std::function<void(juce::Graphics&)>& paint)
{
    // Rounding up keeps a partly covered last row or column: 15 logical pixels at scale 1.5 give
    // 23. The minimum of 1 keeps the image valid when a size is zero.
    juce::Image image(juce::Image::ARGB, std::max(1, int(std::ceil(float(width) * scale))),
                      std::max(1, int(std::ceil(float(height) * scale))), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    paint(g);
    return image;
}

juce::Image paintComponent(juce::Component& component, float scale)
{
    return ui::renderComponentImage(component, scale);
}

juce::Colour pixelAt(const juce::Image& image, int x, int y)
{
    if (!image.getBounds().contains(x, y))
        return juce::Colours::transparentBlack;
    return image.getPixelAt(x, y);
}

juce::Rectangle<int> inkBounds(const juce::Image& image, int alphaThreshold)
{
    // The edges start inverted, so the first pixel found sets all four, and a `right` still at -1
    // means none was found.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour(x, y).getAlpha() > alphaThreshold)
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    // Both edges are inclusive, hence the 1: ink in columns 3 to 7 is 5 wide.
    return {left, top, right - left + 1, bottom - top + 1};
}

::testing::AssertionResult matchesReference(const juce::Image& image, const juce::String& referencePath,
                                            ReferenceTolerance tolerance)
{
    const juce::File referenceFile(referencePath);
    // This comes before loading, so a reference that does not exist yet can be created.
    if (rewritingReferences())
    {
        if (!writePng(image, referenceFile))
            return ::testing::AssertionFailure() << "could not write the reference " << referencePath;
        return ::testing::AssertionFailure()
               << "wrote the reference " << referencePath
               << "; look at it, then run again without ZAVRIN_UPDATE_REFERENCES";
    }

    const juce::File actualFile = outputFile(referencePath, "-actual");
    // A missing file and one that cannot be decoded both give an invalid image and take the same
    // branch.
    const juce::Image reference = juce::ImageFileFormat::loadFrom(referenceFile);
    if (!reference.isValid())
    {
        writePng(image, actualFile);
        return ::testing::AssertionFailure()
               << "no reference image " << referencePath << "; the picture is in "
               << actualFile.getFullPathName() << " (ZAVRIN_UPDATE_REFERENCES=1 writes the references)";
    }
    // The pixel loop below uses one set of coordinates for both images, so their sizes must agree
    // first.
    if (reference.getWidth() != image.getWidth() || reference.getHeight() != image.getHeight())
    {
        writePng(image, actualFile);
        return ::testing::AssertionFailure()
               << "the picture is " << image.getWidth() << "x" << image.getHeight() << ", the reference "
               << reference.getWidth() << "x" << reference.getHeight() << "; see " << actualFile.getFullPathName();
    }

    const juce::Image actualArgb = image.convertedToFormat(juce::Image::ARGB);
    const juce::Image referenceArgb = reference.convertedToFormat(juce::Image::ARGB);
    const juce::Image::BitmapData actualData(actualArgb, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData referenceData(referenceArgb, juce::Image::BitmapData::readOnly);
    juce::Image diff(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    const juce::Image::BitmapData diffData(diff, juce::Image::BitmapData::writeOnly);

    int differing = 0;
    int worst = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const int difference = largestChannelDifference(premultipliedPixel(actualData, x, y),
                                                            premultipliedPixel(referenceData, x, y));
            worst = std::max(worst, difference);
            // With the default tolerance, a difference of 8 still passes and 9 counts.
            if (difference > tolerance.channel)
            {
                ++differing;
                diffData.setPixelColour(x, y, juce::Colours::red);
            }
            else
            {
                // The picture, dimmed, so the red marks stand out where it differs.
                const juce::Colour dimmed = actualData.getPixelColour(x, y).withMultipliedAlpha(0.3f);
                diffData.setPixelColour(x, y, juce::Colours::black.overlaidWith(dimmed));
            }
        }

    const double pixels = double(image.getWidth()) * double(image.getHeight());
    // A 120x80 picture has 9600 pixels, so the default share of 0.01 lets 96 differ and fails at
    // 97. `worst` has no say here; it only appears in the message.
    if (double(differing) <= tolerance.differingShare * pixels)
        return ::testing::AssertionSuccess();

    const juce::File diffFile = outputFile(referencePath, "-diff");
    // A passing comparison neither writes nor deletes these files, so pictures from an earlier
    // failure can remain.
    writePng(image, actualFile);
    writePng(diff, diffFile);
    return ::testing::AssertionFailure()
           << differing << " of " << pixels << " pixels differ from " << referencePath << " by more than "
           << tolerance.channel << " (worst " << worst << "); the picture is in " << actualFile.getFullPathName()
           << " and the differences (red) in " << diffFile.getFullPathName();
}

} // namespace zavrin::test
