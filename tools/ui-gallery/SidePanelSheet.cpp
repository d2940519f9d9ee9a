#include "GallerySheets.h"

#include "ui/main/ChordPerformancePanel.h"
#include "ui/toolkit/Theme.h"

#include <array>
#include <cstdlib>
#include <memory>

namespace zavrin::gallery
{
namespace
{

// The performance side panel at the main window's size, three times over the window background: at
// rest; with both holds lit, the joystick pushed up and right by the arrow keys and the per-beat
// editor on beat 2; and in MIDI learn mode with the LEARN buttons above the joystick.
class SidePanelSheet : public juce::Component
{
public:
    SidePanelSheet()
    {
        // The processors make their user folders when built: keep them inside the build folder.
        ::setenv("XDG_CONFIG_HOME", (juce::String(ZAVRIN_BUILD_DIR) + "/gallery-home").toRawUTF8(), 1);
        setSize(3 * kPanelWidth + 4 * kMargin, kCaption + kPanelHeight + 2 * kMargin);
        for (std::size_t i = 0; i < stages.size(); ++i)
        {
            Stage& stage = stages[i];
            stage.processor = std::make_unique<ZavrinAudioProcessor>();
            auto& processor = *stage.processor;
            const bool lively = i == 1;
            setParameter(processor, "phrase_lurch_2", lively ? 0.3f : 0.0f);
            setParameter(processor, "phrase_lurch_mode", lively ? 1.0f : 0.0f);
            processor.setChordHold(lively);
            processor.setPhraseHold(lively);
            stage.panel = std::make_unique<ChordPerformancePanel>(processor, &stage.registry);
            auto& panel = *stage.panel;
            panel.setBounds(kMargin + static_cast<int>(i) * (kPanelWidth + kMargin), kMargin + kCaption,
                            kPanelWidth, kPanelHeight);
            panel.refreshHoldButtons();
            panel.phrasePanel.refresh(4, false);
            if (lively)
            {
                panel.setJoystickKeyboardVector(1.0f, 1.0f);
                panel.phrasePanel.beatButton.onClick(); // beat 1 to beat 2
            }
            if (i == 2)
                panel.setJoystickLearnButtonsVisible(true);
            addAndMakeVisible(panel);
        }
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(ui::theme().windowBackground);
        const std::array<const char*, 3> captions{
            "At rest", "Holds lit, joystick up and right, beat 2 at +30%", "MIDI learn: LEARN X and LEARN Y"};
        for (std::size_t i = 0; i < captions.size(); ++i)
            caption(
                g, captions[i],
                {kMargin + static_cast<int>(i) * (kPanelWidth + kMargin), kMargin, kPanelWidth, kCaption});
    }

private:
    static void setParameter(ZavrinAudioProcessor& processor, const char* treeId, float raw)
    {
        if (auto* p = processor.valueTreeState.getParameter(treeId))
            p->setValueNotifyingHost(p->convertTo0to1(raw));
    }

    static constexpr int kPanelWidth = 350;
    static constexpr int kPanelHeight = 303;
    static constexpr int kMargin = 20;
    static constexpr int kCaption = 24;

    struct Stage
    {
        std::unique_ptr<ZavrinAudioProcessor> processor;
        ui::ModDisplayRegistry registry;
        std::unique_ptr<ChordPerformancePanel> panel;
        ~Stage()
        {
            panel.reset();
            processor.reset();
        }
    };
    std::array<Stage, 3> stages;
};

} // namespace

std::unique_ptr<juce::Component> makeSidePanelSheet()
{
    return std::make_unique<SidePanelSheet>();
}

} // namespace zavrin::gallery
