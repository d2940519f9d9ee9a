// The embedded factory documents as the preset stores receive them.

#include "resources/FactoryDocumentTexts.h"
#include "resources/ZavrinSeededSynthPresetsData.h"

#include "documents/BankDocs.h"
#include "documents/PerformanceDoc.h"
#include "documents/SynthPresetDoc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zavrin
{
namespace
{

// Parses each text into a fresh Doc, so no field carries over from the text before. The type is
// named by the caller since it cannot be deduced from the arguments.
template <typename Doc>
void expectAllRead(const std::vector<std::string>& texts, std::size_t count)
{
    ASSERT_EQ(texts.size(), count);
    for (const std::string& text : texts)
    {
        Doc doc;
        // A failure prints the first 80 characters, enough to tell which document it was.
        EXPECT_TRUE(fromJsonString(text, doc)) << text.substr(0, 80);
        EXPECT_EQ(doc.owner, PresetOwner::global);
        // The texts must keep their CRLF line ends and stop at the closing brace, with no newline
        // after it.
        EXPECT_NE(text.find("\r\n"), std::string::npos);
        EXPECT_EQ(text.back(), '}');
    }
}

TEST(FactoryDocumentTexts, EveryEmbeddedDocumentReads)
{
    expectAllRead<SynthPresetDoc>(embeddedSynthPresetTexts(), 16);
    expectAllRead<ChordBankDoc>(embeddedChordBankTexts(), 9);
    expectAllRead<PhraseBankDoc>(embeddedPhraseBankTexts(), 10);
    expectAllRead<PerformanceDoc>(embeddedPerformanceTexts(), 9);
}

TEST(FactoryDocumentTexts, ResourcesAreNamedAfterTheIds)
{
    namespace data = ZavrinSeededSynthPresetsData;
    ASSERT_EQ(data::namedResourceListSize, 16);
    const std::vector<std::string> texts = embeddedSynthPresetTexts();
    for (int i = 0; i < data::namedResourceListSize; ++i)
    {
        SynthPresetDoc doc;
        ASSERT_TRUE(fromJsonString(texts[static_cast<std::size_t>(i)], doc));
        // The resource name is the id without dashes plus a suffix: "ab-cd" would give
        // "abcd_zavrinpreset". The comparison by index also requires the texts and the name list
        // to be in the same order.
        std::string name;
        for (char c : doc.id)
            if (c != '-')
                name += c;
        EXPECT_STREQ(data::namedResourceList[i], (name + "_zavrinpreset").c_str());
        int size = 0;
        EXPECT_NE(data::getNamedResource(data::namedResourceList[i], size), nullptr);
        EXPECT_EQ(static_cast<std::size_t>(size), texts[static_cast<std::size_t>(i)].size());
    }
    // Starts away from 0 so that the check below proves the lookup wrote it.
    int size = 7;
    EXPECT_EQ(data::getNamedResource("", size), nullptr);
    EXPECT_EQ(size, 0);
}

} // namespace
} // namespace zavrin
