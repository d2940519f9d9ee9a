#include "ui/main/PluginEditor.h"

#include "app/processor/ProcessorFixture.h"
#include "support/ImageChecks.h"
#include "ui/toolkit/Theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

namespace
{

// The document scenes painted offscreen at scale 1.0 and 2.0: the performance menu open, and the
// notice after a failed save. (The pictures people look at come from zavrin-window-shot --scene.)
class DocumentScenes : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        processor->performances.baseline = processor->captureCurrentPerformanceDoc();
        processor->globalSettings.uiScale = 1;
        editor = std::make_unique<ZavrinAudioProcessorEditor>(*processor);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }


    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<ZavrinAudioProcessorEditor> editor;
};

TEST_F(DocumentScenes, PerformanceMenuOpen)
{
    editor->performanceSelector.combo.showPopup();
    auto& dropdown = editor->performanceSelector.dropdown;
    ASSERT_TRUE(dropdown.isVisible());
    ASSERT_EQ(dropdown.getParentComponent(), editor.get());

    // The rows: the "User" and "Global" headers, and the create row drawn as a button.
    bool user = false, global = false, create = false;
    for (const auto& row : dropdown.rows)
    {
        user = user || (row.isHeader && row.text == "User");
        global = global || (row.isHeader && row.text == "Global");
        create = create || (row.isAction && row.text == "+ Create Performance");
    }
    EXPECT_TRUE(user);
    EXPECT_TRUE(global);
    EXPECT_TRUE(create);

    const juce::Rectangle<int> card = dropdown.listBounds + dropdown.getPosition();
    ASSERT_FALSE(card.isEmpty());
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const juce::Image image = zavrin::test::paintComponent(*editor, scale);
        const juce::Image closed = [&] {
            dropdown.setVisible(false);
            const auto picture = zavrin::test::paintComponent(*editor, scale);
            dropdown.setVisible(true);
            return picture;
        }();
        // The card covers the window beneath it: a good part of its pixels differ from the closed
        // window's (the rest is card background over panels of a like colour), and most of them are
        // the card's own background.
        const juce::Colour background = dropdown.style.background;
        int differing = 0, ofBackground = 0, total = 0;
        for (int y = card.getY() + 4; y < card.getBottom() - 4; y += 6)
            for (int x = card.getX() + 4; x < card.getRight() - 4; x += 6)
            {
                ++total;
                const int sx = int(x * scale), sy = int(y * scale);
                const juce::Colour c = zavrin::test::pixelAt(image, sx, sy);
                differing += c != zavrin::test::pixelAt(closed, sx, sy) ? 1 : 0;
                ofBackground += std::abs(c.getRed() - background.getRed()) <= 2
                                        && std::abs(c.getGreen() - background.getGreen()) <= 2
                                        && std::abs(c.getBlue() - background.getBlue()) <= 2
                                    ? 1
                                    : 0;
            }
        ASSERT_GT(total, 0);
        EXPECT_GT(differing * 4, total);
        EXPECT_GT(ofBackground * 2, total);
    }
    dropdown.dismiss();
    EXPECT_FALSE(dropdown.isVisible());
}

TEST_F(DocumentScenes, SaveFailureNotice)
{
    processor->chordBanks.baseline = processor->chordBanks.store.globalDocs.front();
    editor->handleSaveRequest(ZavrinAudioProcessorEditor::PresetModalTarget::ChordBank);
    ASSERT_TRUE(editor->noticeToast.isVisible());
    const juce::Rectangle<int> toast = editor->noticeToast.getBounds();
    EXPECT_EQ(toast.getCentreX(), editor->getWidth() / 2);
    EXPECT_EQ(toast.getY(), editor->getHeight() - 116);

    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const juce::Image image = zavrin::test::paintComponent(*editor, scale);
        // The card's text leaves ink inside the toast's bounds.
        const juce::Image card = image.getClippedImage(
            (toast.toFloat() * scale).getSmallestIntegerContainer().getIntersection(image.getBounds()));
        std::set<juce::uint32> colours;
        for (int y = 0; y < card.getHeight(); y += 2)
            for (int x = 0; x < card.getWidth(); x += 2)
                colours.insert(card.getPixelAt(x, y).getARGB());
        EXPECT_GT(colours.size(), 4u);
    }
}

} // namespace
