/*
 * Builds the starting documents by filling default-constructed ones with the name "Init" and,
 * where they have parameters, with registry defaults chosen by scope. The blank performance is
 * assembled from the blank synth preset and chord bank. One helper builds the phrases both for a
 * blank phrase bank and for the blankness test, so the two agree on what an untouched phrase looks
 * like.
 */
#include "documents/BlankDocuments.h"

#include <cstdint>

namespace zavrin
{

namespace
{

ParamMap defaultParamsOfScope(ParamScope scope)
{
    ParamMap params;
    const ParamSchema* registry = paramRegistry();
    for (int i = 0; i < paramRegistrySize(); ++i)
        if (registry[i].scope == scope)
            params[registry[i].serializedName] = registry[i].defaultValue;
    return params;
}

// The strong (even step) and weak (odd step) accents of a velocity profile; any profile but 1 to 3
// plays every step at 95.
struct Accents
{
    std::uint8_t strong;
    std::uint8_t weak;
};

Accents accentsOfProfile(std::uint8_t profile) noexcept
{
    switch (profile)
    {
    case 1:
        return {98, 69};
    case 2:
        return {104, 80};
    case 3:
        return {108, 88};
    default:
        return {95, 95};
    }
}

// Steps count from 0, so the first is strong: profile 2 gives 104, 80, 104, 80 and so on.
Phrase blankPhraseWithProfile(std::uint8_t profile) noexcept
{
    Phrase phrase;
    phrase.velocityDefaultProfile = profile;
    const Accents accents = accentsOfProfile(profile);
    for (int s = 0; s < kPhraseSteps; ++s)
        phrase.velocities[static_cast<std::size_t>(s)] = (s % 2 == 0) ? accents.strong : accents.weak;
    return phrase;
}

template <typename Doc>
void nameInit(Doc& doc)
{
    doc.name = "Init";
}

} // namespace

SynthPresetDoc blankSynthPresetDoc(bool simplified)
{
    SynthPresetDoc doc;
    nameInit(doc);
    doc.simplified = simplified;
    doc.params = defaultParamsOfScope(ParamScope::SynthPreset);
    return doc;
}

ChordBankDoc blankChordBankDoc()
{
    ChordBankDoc doc;
    nameInit(doc);
    return doc;
}

PhraseBankDoc blankPhraseBankDoc(PolyphonyCount count)
{
    const std::uint8_t profile = count == 6 ? 3 : count == 5 ? 2 : 1;
    PhraseBankDoc doc;
    nameInit(doc);
    doc.phrases.fill(blankPhraseWithProfile(profile));
    return doc;
}

PerformanceDoc blankPerformanceDoc()
{
    PerformanceDoc doc;
    nameInit(doc);
    doc.params = defaultParamsOfScope(ParamScope::Performance);
    doc.synthPreset.data = blankSynthPresetDoc(false);
    doc.chordBank.data = blankChordBankDoc();
    // Sets the name alone; the phrases keep their default-constructed velocities instead of a
    // profile's accents.
    nameInit(doc.phraseBank.data);
    return doc;
}

bool isBlankPhraseBankContent(const std::array<Phrase, kPhraseBankSize>& phrases) noexcept
{
    // Each phrase is compared with a blank rebuilt from its own profile, so a bank mixing profiles
    // 1 and 3 can still count as blank, while one changed velocity makes it fail.
    for (const Phrase& phrase : phrases)
        if (!(phrase == blankPhraseWithProfile(phrase.velocityDefaultProfile)))
            return false;
    return true;
}

} // namespace zavrin
