#include "ui/main/FeedbackMail.h"

#include <gtest/gtest.h>

namespace
{

TEST(FeedbackMail, SubjectAndBodyAreEscapedQueryValues)
{
    EXPECT_EQ(zavrin::ui::feedbackMailLink("feedback@example.org"),
              "mailto:feedback@example.org?subject=Feedback%20about%20the%20Zavrin&body=App%20version%3A%200.8.0");
}

TEST(FeedbackMail, WithoutAnAddressTheMailHasNoRecipient)
{
    EXPECT_EQ(zavrin::ui::feedbackMailLink({}),
              "mailto:?subject=Feedback%20about%20the%20Zavrin&body=App%20version%3A%200.8.0");
    // An address that would add fields to the link is left out rather than passed on.
    EXPECT_TRUE(zavrin::ui::feedbackMailLink("x@y?cc=z@w").startsWith("mailto:?subject="));
}

} // namespace
