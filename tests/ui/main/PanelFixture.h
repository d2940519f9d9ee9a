#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "support/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// Performance-panel tests build a real processor, headless, with the user data folder in a fresh
// temporary folder, and watch its parameters as a host would.

// One call a host receives from a parameter: a gesture's begin or end, or a value change.
struct HostCall
{
    enum Kind
    {
        begin,
        value,
        end
    };
    juce::String parameter;
    Kind kind;
    float raw; // value changes: the raw value; gestures: 0
    bool operator==(const HostCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const HostCall& call)
{
    const char* kinds[] = {"begin", "value", "end"};
    return out << call.parameter << " " << kinds[call.kind] << " " << call.raw;
}

// Listens to every parameter of the tree and keeps what a host would be told, in order.
class HostCallLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostCallLog(ZavrinAudioProcessor& p) : processor(p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener(this);
    }
    ~HostCallLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener(this);
    }

    // The calls for one parameter tree id.
    std::vector<HostCall> of(const juce::String& id) const
    {
        std::vector<HostCall> result;
        for (const HostCall& call : calls)
            if (call.parameter == id)
                result.push_back(call);
        return result;
    }

    std::vector<HostCall> calls;

private:
    juce::RangedAudioParameter* ranged(int index) const
    {
        return dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]);
    }
    void parameterValueChanged(int index, float newValue) override
    {
        if (auto* p = ranged(index))
            calls.push_back({p->paramID, HostCall::value, p->convertFrom0to1(newValue)});
    }
    void parameterGestureChanged(int index, bool starting) override
    {
        if (auto* p = ranged(index))
            calls.push_back({p->paramID, starting ? HostCall::begin : HostCall::end, 0.0f});
    }

    ZavrinAudioProcessor& processor;
};

class PanelTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        ASSERT_TRUE(configHome.createDirectory());
        ::setenv("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<ZavrinAudioProcessor>();
    }

    void TearDown() override
    {
        destroyPanels();
        processor.reset();
        configHome.deleteRecursively();
    }

    virtual void destroyPanels() {}

    juce::RangedAudioParameter& parameter(const juce::String& treeId) const
    {
        auto* found = processor->valueTreeState.getParameter(treeId);
        EXPECT_NE(found, nullptr) << treeId;
        return *found;
    }

    float raw(const juce::String& treeId) const
    {
        return processor->valueTreeState.getRawParameterValue(treeId)->load();
    }

    // A write as the host's automation makes it (no gesture).
    void setRaw(const juce::String& treeId, float value) const
    {
        auto& p = parameter(treeId);
        p.setValueNotifyingHost(p.convertTo0to1(value));
    }

    float normalised(const juce::String& treeId, float rawValue) const
    {
        return parameter(treeId).convertTo0to1(rawValue);
    }

    // The settings file as another instance would read it now.
    zavrin::GlobalSettingsDoc settingsOnDisk() const
    {
        zavrin::ui::GlobalSettingsFile reader(processor->globalSettingsFile.file);
        EXPECT_EQ(reader.loadAtStart(), zavrin::ui::GlobalSettingsLoad::loaded);
        return reader.current;
    }

    const juce::File configHome =
        juce::File::createTempFile("zavrin-config").withFileExtension("").getNonexistentSibling();
    std::unique_ptr<ZavrinAudioProcessor> processor;
};
