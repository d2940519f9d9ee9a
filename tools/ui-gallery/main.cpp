// Paints every page of the toolkit gallery at display scale 1 and 2 into PNG files for people to look
// at: zavrin-ui-gallery [output folder], by default screenshots/gallery/ of the build folder.

#include "GallerySheets.h"

#include "ui/toolkit/ComponentImage.h"
#include "ui/toolkit/Fonts.h"

#include <iostream>

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last: the sheets' components and the typefaces need
    // JUCE's GUI set up for as long as they live.
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[1])
                                       : juce::File(ZAVRIN_BUILD_DIR).getChildFile("screenshots/gallery");
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;
    for (const auto& sheet : zavrin::gallery::gallerySheets())
    {
        // One component serves both scales, so the 1x and 2x files show the same state of the
        // sheet.
        const auto component = sheet.make();
        for (const int scale : {1, 2})
        {
            const juce::Image image = zavrin::ui::renderComponentImage(*component, float(scale));
            const juce::File file = folder.getChildFile(sheet.name + "-" + juce::String(scale) + "x.png");
            // A FileOutputStream writes on from the end of a file that exists, so an earlier
            // picture has to go first.
            file.deleteFile();
            juce::FileOutputStream stream(file);
            juce::PNGImageFormat png;
            if (!stream.openedOk() || !png.writeImageToStream(image, stream))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                // A failed picture is counted and the rest are still painted; one failure is
                // enough for exit code 1.
                ++failures;
                continue;
            }
            std::cout << file.getFullPathName() << "\n";
        }
    }
    // Drops the cached typefaces while gui is still alive.
    zavrin::ui::detail::typefaceCaches().releaseAll();
    return failures == 0 ? 0 : 1;
}
