/*
 * Derives the flags that switchRunsAtOnce weighs from the live content and its baseline. An empty
 * baseline id marks a document never saved, the one case that can count as untouched.
 */
#include "presets/SwitchPrompt.h"

#include "documents/BlankDocuments.h"
#include "presets/PresetBaselines.h"

namespace zavrin
{

SwitchPromptFlags chordBankSwitchPrompt(const std::array<Chord, 16>& liveChords, const ChordBankDoc& baseline)
{
    SwitchPromptFlags flags;
    flags.dirty = chordBankDiffers(liveChords, baseline);
    // A saved bank keeps skipPrompt false, even when its chords are all blank.
    if (baseline.id.empty())
        flags.skipPrompt = liveChords == blankChordBankDoc().chords;
    return flags;
}

SwitchPromptFlags phraseBankSwitchPrompt(const std::array<Phrase, kPhraseBankSize>& livePhrases,
                                         const PhraseBankDoc& baseline)
{
    SwitchPromptFlags flags;
    flags.dirty = phraseBankDiffers(livePhrases, baseline);
    flags.skipPrompt = baseline.id.empty() && isBlankPhraseBankContent(livePhrases);
    return flags;
}

bool synthPresetIsUntouchedBlank(const std::string& baselineId, ParamMap liveSynthParams,
                                 const std::vector<ModMatrixCellDoc>& liveCells)
{
    if (!baselineId.empty() || !liveCells.empty())
        return false;
    const ParamMap blank = blankSynthPresetDoc(false).params;
    // Adjusts the by-value parameter; without this step, a value off only by rounding would fail
    // the exact comparison below.
    absorbParamRoundingNoise(liveSynthParams, blank);
    return liveSynthParams == blank;
}

} // namespace zavrin
