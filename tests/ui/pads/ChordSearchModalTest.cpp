// The chord search dialog answers the window as it expects.

#include "app/processor/ProcessorFixture.h"

#include "ui/pads/ChordSearchModal.h"

#include <memory>

namespace
{

using PadEditorsTest = ProcessorTest;

TEST_F(PadEditorsTest, ChordSearchClosesOnEscapeAndAssignsToItsPad)
{
    ZavrinAudioProcessor processor;
    ChordSearchModal search(processor);
    int closed = 0;
    int applied = -1;
    search.onClosed = [&] { ++closed; };
    search.onChordApplied = [&](int pad) { applied = pad; };
    search.pad = 7;
    search.setVisible(true);
    search.assignButton.onClick();
    EXPECT_EQ(applied, 7);
    EXPECT_TRUE(search.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(search.isVisible());
    EXPECT_EQ(closed, 1);
    zavrin::Chord captured;
    captured.count = 3;
    search.presentCapturedChord(captured);
    EXPECT_TRUE(search.hasCapturedChord);
    EXPECT_EQ(search.capturedChord.count, 3);
}

} // namespace
