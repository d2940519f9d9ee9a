#pragma once

#include "app/processor/ProcessorFixture.h"
#include "ui/main/TransportFooterComponent.h"

#include <gtest/gtest.h>

#include <memory>

// Footer tests build a real processor, headless, with the user data folder in a fresh temporary
// folder, either as the standalone application or as a plug-in inside a host: the processor takes
// that from the wrapper type JUCE hands the next new processor (what each plug-in wrapper sets).
class FooterTest : public ProcessorTest
{
protected:
    void TearDown() override
    {
        footer.reset();
        processor.reset();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        ProcessorTest::TearDown();
    }

    void makeProcessor(bool hosted)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(hosted ? juce::AudioProcessor::wrapperType_VST3
                                                            : juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<ZavrinAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    }

    // Builds the processor and its footer at the main window's footer size.
    TransportFooterComponent& build(bool hosted, int width = 1524, int height = 64)
    {
        makeProcessor(hosted);
        footer = std::make_unique<TransportFooterComponent>(*processor);
        footer->setSize(width, height);
        return *footer;
    }

    juce::RangedAudioParameter& parameter(const char* treeId) const
    {
        auto* found = processor->valueTreeState.getParameter(treeId);
        EXPECT_NE(found, nullptr) << treeId;
        return *found;
    }

    float rawValue(const char* treeId) const
    {
        auto& p = parameter(treeId);
        return p.convertFrom0to1(p.getValue());
    }

    void setRawValue(const char* treeId, float raw) const
    {
        auto& p = parameter(treeId);
        p.setValueNotifyingHost(p.convertTo0to1(raw));
    }

    // The settings file as another instance would read it now.
    zavrin::GlobalSettingsDoc settingsOnDisk() const
    {
        zavrin::ui::GlobalSettingsFile reader(processor->globalSettingsFile.file);
        EXPECT_EQ(reader.loadAtStart(), zavrin::ui::GlobalSettingsLoad::loaded);
        return reader.current;
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<TransportFooterComponent> footer;
};
