/*
 * Hands out the embedded factory documents as texts, one function for each of four generated
 * resource namespaces. These namespaces use the same names for their list, its size and their
 * lookup function, so the using directive sits inside each function body; two of them in one scope
 * would make the names ambiguous.
 */
#include "resources/FactoryDocumentTexts.h"

#include "documents/EmbeddedTexts.h"
#include "resources/ZavrinSeededChordBanksData.h"
#include "resources/ZavrinSeededPerformancesData.h"
#include "resources/ZavrinSeededPhraseBanksData.h"
#include "resources/ZavrinSeededSynthPresetsData.h"

namespace zavrin
{

std::vector<std::string> embeddedSynthPresetTexts()
{
    using namespace ZavrinSeededSynthPresetsData;
    return namedResourceTexts(namedResourceList, namedResourceListSize, &getNamedResource);
}

std::vector<std::string> embeddedChordBankTexts()
{
    using namespace ZavrinSeededChordBanksData;
    return namedResourceTexts(namedResourceList, namedResourceListSize, &getNamedResource);
}

std::vector<std::string> embeddedPhraseBankTexts()
{
    using namespace ZavrinSeededPhraseBanksData;
    return namedResourceTexts(namedResourceList, namedResourceListSize, &getNamedResource);
}

std::vector<std::string> embeddedPerformanceTexts()
{
    using namespace ZavrinSeededPerformancesData;
    return namedResourceTexts(namedResourceList, namedResourceListSize, &getNamedResource);
}

} // namespace zavrin
