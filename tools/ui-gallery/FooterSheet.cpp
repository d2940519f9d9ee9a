#include "GallerySheets.h"

#include "ui/main/TransportFooterComponent.h"
#include "ui/toolkit/Theme.h"

#include <cstdlib>

namespace zavrin::gallery
{
namespace
{

// The transport footer at the main window's width, inside a host (SYNC on) and standalone (transport
// stopped with its teal pulse, the metronome on), each over the window background, with a meter
// level and a fader value set.
class FooterSheet : public juce::Component
{
public:
    FooterSheet()
    {
        // The processors make their user folders when built: keep them inside the build folder, and
        // start from none so every run paints the same.
        const juce::File home = juce::File(ZAVRIN_BUILD_DIR).getChildFile("gallery-home");
        home.deleteRecursively();
        ::setenv("XDG_CONFIG_HOME", home.getFullPathName().toRawUTF8(), 1);
        setSize(kWidth, 2 * (kCaption + kFooterHeight) + 20);
        for (const bool hosted : {true, false})
        {
            auto& stage = hosted ? hostedStage : standaloneStage;
            juce::AudioProcessor::setTypeOfNextNewPlugin(hosted ? juce::AudioProcessor::wrapperType_VST3
                                                                : juce::AudioProcessor::wrapperType_Standalone);
            stage.processor = std::make_unique<ZavrinAudioProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
            if (hosted)
                stage.processor->engine.hostSyncEnabled = true;
            else
            {
                stage.processor->engine.metronomeEnabled = true;
                stage.processor->engine.setPlaying(false);
            }
            stage.footer = std::make_unique<TransportFooterComponent>(*stage.processor);
            auto& f = *stage.footer;
            if (!hosted)
                for (int tick = 0; tick < 3; ++tick)
                    f.refreshPlayPauseButton();
            f.outputSlider.setValue(hosted ? 0.8 : 0.5, juce::sendNotificationSync);
            f.outputSlider.meterLevel = hosted ? 0.65f : 0.95f;
            f.setBounds(0, (hosted ? 0 : kCaption + kFooterHeight + 20) + kCaption, kWidth, kFooterHeight);
            addAndMakeVisible(f);
        }
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(ui::theme().windowBackground);
        caption(g, "Transport footer inside a host: SYNC on, tempo and TAP disabled, transport playing",
                {16, 0, kWidth - 32, kCaption});
        caption(g, "Standalone: transport stopped (teal pulse), metronome on, fader at -6 dB, meter near full",
                {16, kCaption + kFooterHeight + 20, kWidth - 32, kCaption});
    }

private:
    static constexpr int kWidth = 1524;
    static constexpr int kFooterHeight = 64;
    static constexpr int kCaption = 24;

    struct Stage
    {
        std::unique_ptr<ZavrinAudioProcessor> processor;
        std::unique_ptr<TransportFooterComponent> footer;
    };
    // Each footer goes before its processor.
    Stage hostedStage;
    Stage standaloneStage;
};

} // namespace

std::unique_ptr<juce::Component> makeFooterSheet()
{
    return std::make_unique<FooterSheet>();
}

} // namespace zavrin::gallery
