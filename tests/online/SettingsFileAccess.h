#pragma once

// What the tests of the processor's online services do with the shared settings file and the job
// threads: read and change the file the way another thread would (waiting briefly while another
// thread holds it), and wait until every job posted so far has run.

#include "online/AnalyticsBackgroundJobs.h"
#include "online/OnlineServicesSettingsFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace zavrin::onlinetest
{

// The file as it is now; other threads may hold its lock for a moment.
inline OnlineServicesSettingsDoc loadSettings(const juce::File& settingsFile)
{
    ui::OnlineServicesSettingsFile file(settingsFile);
    for (int attempt = 0; attempt < 500 && !file.tryLoad(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_NE(file.state, ui::OnlineServicesSettingsFile::LoadState::NotLoaded);
    return file.doc;
}

inline void changeSettings(const juce::File& settingsFile, const std::function<void(OnlineServicesSettingsDoc&)>& change)
{
    using FileOpResult = ui::OnlineServicesSettingsFile::FileOpResult;
    ui::OnlineServicesSettingsFile file(settingsFile);
    auto result = file.tryMutateDetailed(change);
    for (int attempt = 0; attempt < 500 && result == FileOpResult::Busy; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        result = file.tryMutateDetailed(change);
    }
    ASSERT_EQ(result, FileOpResult::Ok);
}

// Every job posted to the three job threads before this call has run (bounded wait).
inline void drainAnalyticsJobs()
{
    for (auto* jobs : {&ui::analyticsReadJobs(), &ui::analyticsBackgroundJobs(), &ui::analyticsRetirementJobs()})
    {
        std::promise<void> drained;
        jobs->post([&drained] { drained.set_value(); });
        drained.get_future().wait_for(std::chrono::seconds(20));
    }
}

} // namespace zavrin::onlinetest
