/*
 * Pins down the content of newly created documents: phrase banks, synth presets and whole
 * performances. It also checks isBlankPhraseBankContent, which must accept freshly made banks and
 * reject a bank once a phrase was edited. Blankness is tied to the velocity profile, because each
 * profile has its own default velocities. A blank performance contains blank child documents, but
 * its phrases are plain default ones instead of the accented ones made by blankPhraseBankDoc.
 */
#include "documents/BlankDocuments.h"

#include <gtest/gtest.h>

#include <string>

namespace zavrin
{
namespace
{

TEST(BlankDocuments, PhraseBankCarriesTheAccentsOfTheChordSize)
{
    struct Case
    {
        int count;
        std::uint8_t profile;
        std::uint8_t strong;
        std::uint8_t weak;
    };
    // Only 5 and 6 notes have profiles of their own; the other sizes listed, 0 included, share
    // profile 1 with 4 notes.
    const Case cases[] = {{4, 1, 98, 69}, {0, 1, 98, 69}, {3, 1, 98, 69}, {7, 1, 98, 69},
                          {5, 2, 104, 80}, {6, 3, 108, 88}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        const PhraseBankDoc doc = blankPhraseBankDoc(static_cast<PolyphonyCount>(c.count));
        EXPECT_EQ(doc.name, "Init");
        EXPECT_EQ(doc.schemaVersion, 2);
        EXPECT_TRUE(doc.id.empty());
        EXPECT_EQ(doc.owner, PresetOwner::user);
        for (const Phrase& phrase : doc.phrases)
        {
            EXPECT_EQ(phrase.velocityDefaultProfile, c.profile);
            EXPECT_EQ(phrase.velocities[0], c.strong);
            // Even steps carry the strong velocity and odd steps the weak one, so step 15 is weak
            // and step 6 is strong.
            EXPECT_EQ(phrase.velocities[15], c.weak);
            EXPECT_EQ(phrase.velocities[6], c.strong);
            // The accents alone do not make a phrase count as filled.
            EXPECT_TRUE(isPhraseEmpty(phrase));
        }
        EXPECT_TRUE(isBlankPhraseBankContent(doc.phrases));
    }
    // The blank bank for 5 notes is not the blank performance's (profile 0, all 95).
    EXPECT_FALSE(blankPhraseBankDoc(5).phrases == blankPerformanceDoc().phraseBank.data.phrases);
}

TEST(BlankDocuments, RecognisesOnlyUntouchedPhrases)
{
    std::array<Phrase, kPhraseBankSize> defaults{};
    EXPECT_TRUE(isBlankPhraseBankContent(defaults));

    struct Case
    {
        const char* name;
        void (*edit)(Phrase&);
    };
    // Each edit touches one field, including ones that make no sound, such as the length of a cell
    // that is off.
    const Case cases[] = {
        {"profile 2 with velocities 95", [](Phrase& p) { p.velocityDefaultProfile = 2; }},
        {"a cell on", [](Phrase& p) { p.rows[1][3].on = true; }},
        {"loop end", [](Phrase& p) { p.loopEnd = 8; }},
        {"a name", [](Phrase& p) { p.name[0] = 'A'; }},
        {"a velocity", [](Phrase& p) { p.velocities[3] = 90; }},
        {"the length of a cell that is off", [](Phrase& p) { p.rows[0][0].dur = 3; }},
        {"a strum direction", [](Phrase& p) { p.strumDirections[1] = 1; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::array<Phrase, kPhraseBankSize> phrases = blankPhraseBankDoc(4).phrases;
        // This case needs velocities of 95 under a profile whose pattern is 104 and 80. The text
        // must match the case's name exactly, or the edit would start from the accented bank
        // instead.
        if (std::string(c.name) == "profile 2 with velocities 95")
            phrases = defaults;
        // Editing only the last phrase shows that the check reaches the end of the bank.
        c.edit(phrases[15]);
        EXPECT_FALSE(isBlankPhraseBankContent(phrases));
    }
    // An unknown profile byte counts as all 95.
    Phrase unknown;
    unknown.velocityDefaultProfile = 9;
    std::array<Phrase, kPhraseBankSize> odd{};
    // The other phrases keep profile 0, so a blank bank may mix profile values.
    odd[4] = unknown;
    EXPECT_TRUE(isBlankPhraseBankContent(odd));
}

TEST(BlankDocuments, SynthPresetsDifferOnlyInMode)
{
    const SynthPresetDoc advanced = blankSynthPresetDoc(false);
    const SynthPresetDoc simplified = blankSynthPresetDoc(true);
    EXPECT_EQ(advanced.params.size(), 70u);
    EXPECT_EQ(advanced.params, simplified.params);
    EXPECT_TRUE(advanced.modMatrix.empty());
    EXPECT_FALSE(advanced.simplified);
    EXPECT_TRUE(simplified.simplified);
    EXPECT_FALSE(advanced == simplified);
    SynthPresetDoc same = simplified;
    // Equality after flipping this one flag proves that nothing else differs between the two
    // presets.
    same.simplified = false;
    EXPECT_TRUE(same == advanced);
    EXPECT_EQ(advanced.name, "Init");
    EXPECT_EQ(advanced.schemaVersion, 25);
    EXPECT_TRUE(advanced.productId.empty());
    EXPECT_FLOAT_EQ(advanced.params.at("voice1Shape"), 0.0f);
    EXPECT_FLOAT_EQ(advanced.params.at("filterCutoff"), 9000.0f);
    // The tempo belongs to the performance's own parameters, and the filter cutoff to the
    // preset's; neither set repeats the other's key.
    EXPECT_EQ(advanced.params.count("globalTempo"), 0u);
}

TEST(BlankDocuments, PerformanceHoldsTheBlankChildren)
{
    const PerformanceDoc doc = blankPerformanceDoc();
    EXPECT_EQ(doc.name, "Init");
    EXPECT_EQ(doc.schemaVersion, 2);
    EXPECT_EQ(doc.params.size(), 21u);
    EXPECT_FLOAT_EQ(doc.params.at("globalTempo"), 120.0f);
    EXPECT_EQ(doc.params.count("filterCutoff"), 0u);
    EXPECT_TRUE(doc.synthPreset.data == blankSynthPresetDoc(false));
    EXPECT_FALSE(doc.synthPreset.sourceId.has_value());
    EXPECT_FALSE(doc.chordBank.dirty);
    EXPECT_EQ(doc.chordBank.data.name, "Init");
    EXPECT_EQ(doc.chordBank.data.schemaVersion, 2);
    for (const Chord& chord : doc.chordBank.data.chords)
    {
        EXPECT_EQ(chord.count, 0);
        // -1 stands for no root and no form, because 0 is a valid value for a root.
        EXPECT_EQ(chord.rootPc, -1);
        EXPECT_EQ(chord.formId, -1);
    }
    EXPECT_EQ(doc.phraseBank.data.name, "Init");
    for (const Phrase& phrase : doc.phraseBank.data.phrases)
        EXPECT_TRUE(phrase == Phrase{});
}

} // namespace
} // namespace zavrin
