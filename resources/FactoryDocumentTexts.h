#pragma once

// The embedded factory documents, one text per document in a fixed order. The preset stores call
// these at every rescan; nothing is cached.

#include <string>
#include <vector>

namespace zavrin
{

std::vector<std::string> embeddedSynthPresetTexts();
std::vector<std::string> embeddedChordBankTexts();
std::vector<std::string> embeddedPhraseBankTexts();
std::vector<std::string> embeddedPerformanceTexts();

} // namespace zavrin
