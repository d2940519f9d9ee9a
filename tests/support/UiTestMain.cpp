// The main of the test binaries that paint or open components: JUCE's GUI side is set up for the
// whole run (message manager, fonts, image formats) and torn down after the last test.

#include "support/VirtualDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    zavrin::test::prepareVirtualDisplay();
    const juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
