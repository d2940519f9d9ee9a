#include "online/AnalyticsIdentity.h"
#include "online/OnlineTestSupport.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

namespace zavrin::ui
{
namespace
{

bool isLowerHex(const std::string& text)
{
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(AnalyticsIdentity, GeneratesAFreshProofAndTheIdentityDerivedFromIt)
{
    const auto first = AnalyticsIdentity::generate();
    const auto second = AnalyticsIdentity::generate();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());

    for (const auto* credential : {&*first, &*second})
    {
        EXPECT_EQ(credential->deletionProof.size(), 64u);
        EXPECT_TRUE(isLowerHex(credential->deletionProof));
        ASSERT_EQ(credential->installationId.size(), 67u);
        EXPECT_EQ(credential->installationId.substr(0, 3), "v2_");
        EXPECT_TRUE(isLowerHex(credential->installationId.substr(3)));
        EXPECT_EQ(credential->installationId, "v2_" + AnalyticsIdentity::digestProof(credential->deletionProof));
    }
    EXPECT_NE(first->deletionProof, second->deletionProof);
    EXPECT_NE(first->installationId, second->installationId);
}

TEST(AnalyticsIdentity, DigestIsSha256OfTheDecodedBytes)
{
    EXPECT_EQ("v2_" + AnalyticsIdentity::digestProof(onlinetest::kProof), onlinetest::kIdentity);
    EXPECT_EQ("v2_" + AnalyticsIdentity::digestProof(onlinetest::kZeroProof), onlinetest::kZeroIdentity);

    // Hashing the 64 characters instead of the 32 bytes gives another identity.
    const auto& proof = onlinetest::kProof;
    const auto overText = juce::SHA256(proof.data(), proof.size()).toHexString().toStdString();
    EXPECT_EQ(overText, "a8ae6e6ee929abea3afcfc5258c8ccd6f85273e0d4626d26c7279f3250f77c8e");
    EXPECT_NE("v2_" + overText, onlinetest::kIdentity);
}

TEST(AnalyticsIdentity, MalformedProofsHaveAnEmptyDigest)
{
    std::string upperDigit = onlinetest::kProof;
    upperDigit[10] = 'A';
    std::string otherLetter = onlinetest::kProof;
    otherLetter[63] = 'g';
    const std::string cases[] = {upperDigit, otherLetter, onlinetest::kProof.substr(0, 63),
                                 onlinetest::kProof + "0", "", std::string(64, ' ')};
    for (const auto& proof : cases)
    {
        SCOPED_TRACE(proof.size());
        EXPECT_EQ(AnalyticsIdentity::digestProof(proof), "");
    }
}

} // namespace
} // namespace zavrin::ui
