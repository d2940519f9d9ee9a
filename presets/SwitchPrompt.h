#pragma once

// When a switch to another document asks first about the live one's unsaved changes. A switch asks
// only when the live document counts as changed, it is not an untouched new document, and the player
// has not turned the question off. The rules of what counts as changed differ by kind: a chord bank
// that was never saved always counts as changed, a phrase bank only by its content.

#include "documents/BankDocs.h"
#include "documents/BindingDocs.h"
#include "documents/ParamMap.h"
#include "engine/chords/Chord.h"
#include "engine/phrases/Phrase.h"

#include <array>
#include <string>
#include <vector>

namespace zavrin
{

struct SwitchPromptFlags
{
    bool dirty = false;      // the live document differs from the one it was loaded, saved or made as
    bool skipPrompt = false; // a new document nobody touched yet: nothing to lose

    bool operator==(const SwitchPromptFlags&) const = default;
};

// Whether the switch runs at once rather than after the unsaved-changes question.
constexpr bool switchRunsAtOnce(bool dirty, bool skipPrompt, bool promptsOn) noexcept
{
    return !dirty || skipPrompt || !promptsOn;
}

// A saved bank counts as changed when a pad's chord differs; a new one always does, and is untouched
// while every pad holds the blank bank's empty chord.
SwitchPromptFlags chordBankSwitchPrompt(const std::array<Chord, 16>& liveChords, const ChordBankDoc& baseline);

// Changed when a pad's phrase differs; a new bank is untouched while its phrases are blank ones.
SwitchPromptFlags phraseBankSwitchPrompt(const std::array<Phrase, kPhraseBankSize>& livePhrases,
                                         const PhraseBankDoc& baseline);

// A synth preset that was never saved (no baseline id) whose live parameters are, up to the host's
// rounding, the blank preset's and whose matrix holds no cell.
bool synthPresetIsUntouchedBlank(const std::string& baselineId, ParamMap liveSynthParams,
                                 const std::vector<ModMatrixCellDoc>& liveCells);

} // namespace zavrin
