/*
 * Checks that the download and privacy links are built as https addresses from a bare host with an
 * optional port, and that other input gives an empty link.
 */
#include "ui/toolkit/rules/MakerWebLinks.h"

#include <gtest/gtest.h>

using namespace zavrin::ui;

TEST(MakerWebLinks, PagesOnlyOnAPlainHost)
{
    struct Case
    {
        const char* host;
        const char* download;
        const char* privacy;
    };
    // A port needs one to five digits, so 8443 passes while an empty one, 80a and 123456 fail. A
    // scheme, path, query or user part is refused, not stripped.
    const Case cases[] = {
        {"", "", ""},
        {"example.org", "https://example.org/download/beta", "https://example.org/privacy"},
        {"www.example-site.org:8443", "https://www.example-site.org:8443/download/beta",
         "https://www.example-site.org:8443/privacy"},
        {"https://example.org", "", ""},
        {"example.org/evil", "", ""},
        {"example.org?x=1", "", ""},
        {"user@example.org", "", ""},
        {"example.org:", "", ""},
        {"example.org:80a", "", ""},
        {"example.org:123456", "", ""},
        {"-example.org", "", ""},
        {".example.org", "", ""},
        {"exa mple.org", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(downloadPageLink(c.host), c.download);
        EXPECT_EQ(privacyNoticeLink(c.host), c.privacy);
    }
}
