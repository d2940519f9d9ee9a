#include "ui/toolkit/ExternalLinks.h"

#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

// No test here lets a link reach the platform's opener: links either go to the installed hook or are
// refused before anything starts. Only launchDetached itself is run, with `touch`.

namespace zavrin::ui
{
namespace
{

// Installs a hook for one test and removes it again.
struct HookedOpener
{
    HookedOpener()
    {
        opener() = [this](const juce::String& link) { links.push_back(link); };
    }
    ~HookedOpener() { opener() = nullptr; }
    std::vector<juce::String> links;
};

TEST(ExternalLinks, TheHookTakesEveryLinkUnchanged)
{
    HookedOpener hook;
    for (const char* link : {"feedback@example.com", "https://example.com/download/beta", "file:///bin/sh"})
        openExternalLink(link);
    ASSERT_EQ(hook.links.size(), 3u);
    EXPECT_EQ(hook.links[0], "feedback@example.com");
    EXPECT_EQ(hook.links[1], "https://example.com/download/beta");
    EXPECT_EQ(hook.links[2], "file:///bin/sh");
}

TEST(ExternalLinks, MailAddressesGetTheMailtoScheme)
{
    struct Case
    {
        const char* link;
        const char* text;
    };
    const Case cases[] = {
        {"feedback@example.com", "mailto:feedback@example.com"},
        {"mailto:feedback@example.com", "mailto:feedback@example.com"},
        {"https://example.com/privacy", "https://example.com/privacy"},
        {"https://example.com/a?b=c&d=e", "https://example.com/a?b=c&d=e"},
        {"https://user@example.com/", "https://user@example.com/"},
        {"example.com/page", "example.com/page"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::platformLinkText(c.link), c.text) << c.link;
}

TEST(ExternalLinks, OnlyWebAndMailLinksReachThePlatform)
{
    struct Case
    {
        const char* link;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.com/download/beta", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:feedback@example.com", true},
        {"feedback@example.com", true},
        {"file:///bin/sh", false},
        {"/usr/bin/xterm", false},
        {"javascript:x", false},
        {"-http://example.com", false},
        {"--help", false},
        {"ftp://example.com", false},
        {"https", false},
        {" https://example.com", false},
        {"https://example.com/\nsecond line", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::isOpenableLink(detail::platformLinkText(c.link)), c.opened) << c.link;

    // The whole path without a hook: refused links are logged and nothing is started.
    test::CapturingLogger logger;
    int refused = 0;
    for (const auto& c : cases)
        if (!c.opened)
        {
            openExternalLink(c.link);
            ++refused;
        }
    ASSERT_EQ(static_cast<int>(logger.messages.size()), refused);
    for (const auto& message : logger.messages)
        EXPECT_TRUE(message.contains("refused")) << message;
}

TEST(ExternalLinks, LaunchPassesArgumentsWithoutAShell)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    // A shell would run the substitution and split at the semicolon; touch gets the name as it is.
    const juce::File target = folder.getFile().getChildFile("a;b $(touch injected) `x`");
    ASSERT_TRUE(detail::launchDetached({"touch", target.getFullPathName().toStdString()}));
    for (int wait = 0; wait < 500 && !target.existsAsFile(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(target.existsAsFile());
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    folder.getFile().deleteRecursively();

    EXPECT_FALSE(detail::launchDetached({"zavrin-no-such-program-anywhere"}));
    EXPECT_FALSE(detail::launchDetached({}));
}

} // namespace
} // namespace zavrin::ui
