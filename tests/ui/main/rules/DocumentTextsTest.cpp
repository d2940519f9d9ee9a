/*
 * Checks the exact wording and lookup results of small text and number rules: document kinds,
 * synth mode switching, consent notices, beats per subdivision and feedback addresses. Most tests
 * walk a table, and SCOPED_TRACE puts the row's input into a failure message so the failing row
 * can be found. The texts are compared whole, so a change of wording in the rules has to be
 * repeated here. Inputs outside the known values are part of the contract and have rows or checks
 * of their own.
 */
#include "ui/main/rules/DocumentKindTexts.h"
#include "ui/main/rules/MakerLinks.h"
#include "ui/main/rules/NoticeTexts.h"
#include "ui/main/rules/PhraseBeats.h"
#include "ui/main/rules/SynthModeSwitchTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace zavrin::ui
{
namespace
{

TEST(DocumentKindTexts, OneRowPerTargetAndNothingOutsideThem)
{
    struct Case
    {
        int target;
        const char* kind;
        const char* title;
        const char* failure;
    };
    const Case cases[] = {
        {0, "Synth Preset", "Save Synth Preset", "Could not save Synth Preset. Please try again."},
        {1, "Chord Bank", "Save Chord Bank", "Could not save Chord Bank. Please try again."},
        {2, "Phrase Bank", "Save Phrase Bank", "Could not save Phrase Bank. Please try again."},
        {3, "Performance", "Save Performance", "Could not save Performance. Please try again."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        // A fresh object for each row keeps the texts of the previous target from satisfying this
        // one.
        DocumentKindTexts texts;
        // ASSERT leaves the test here, since without a successful lookup the three texts below
        // would mean nothing.
        ASSERT_TRUE(documentKindTexts(c.target, texts));
        EXPECT_EQ(texts.kindLabel, c.kind);
        EXPECT_EQ(texts.saveAsTitle, c.title);
        EXPECT_EQ(texts.saveFailureNotice, c.failure);
    }
    for (const int outside : {-1, 4, 1 << 30})
    {
        // Filled beforehand so that a write shows: a failed lookup must return false and leave the
        // caller's label as it was.
        DocumentKindTexts texts{"kept", "kept", "kept"};
        EXPECT_FALSE(documentKindTexts(outside, texts));
        EXPECT_EQ(texts.kindLabel, "kept");
    }
}

TEST(SynthModeSwitchTexts, AdvancedNamesBothDocumentsInTypographicQuotes)
{
    // The flag picks the mode being switched to: false gives the Advanced texts, true the
    // Simplified ones.
    const auto advanced = synthModeSwitchTexts(false, "Demo", "Pad");
    // The literal is split before "Demo" because a hex escape swallows every hex digit after it:
    // joined up, \x9C would go on into the D and e. "Pad" starts with no hex digit and needs no
    // split. The bytes are the UTF-8 forms of the curly double quotes.
    EXPECT_EQ(advanced.message,
              "Switching to Advanced Mode will convert the loaded Performance \xE2\x80\x9C" "Demo\xE2\x80\x9D and Synth "
              "Preset \xE2\x80\x9CPad\xE2\x80\x9D, approximating their current settings, and discarding modulation "
              "mappings. To preserve your exact Simplified Synth Mode presets, be sure to save any unsaved changes "
              "before switching.");
    EXPECT_EQ(advanced.confirmLabel, "Switch to Advanced Mode");

    const auto simplified = synthModeSwitchTexts(true, "Demo", "Pad");
    EXPECT_EQ(simplified.message,
              "Switching to Simplified Synth Mode will reset your synth settings to defaults. To preserve your exact "
              "Advanced Mode synthesizer settings, be sure to save any unsaved changes before switching.");
    EXPECT_EQ(simplified.confirmLabel, "Switch to Simplified Synth Mode");
    // The same names are passed in, but this sentence must not use them.
    EXPECT_EQ(simplified.message.find("Demo"), std::string::npos);
}

TEST(NoticeTexts, ConsentOutcomesAndFailures)
{
    struct Case
    {
        int outcome;
        const char* notice;
    };
    // Outcome 3 has no notice although 4 has one, so an empty result is not merely the answer for
    // numbers out of range.
    const Case cases[] = {
        {0, "Thank you for helping us improve Zavrin!"},
        {1, "Sharing stopped. Your data deletion was requested."},
        {2, "Prior data deletion was requested. Future usage will be shared."},
        {3, ""},
        {4, "Your prior usage data was retained, but future usage will not be shared."},
        {5, ""},
        {-1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.outcome);
        EXPECT_EQ(consentOutcomeNotice(c.outcome), c.notice);
    }
    EXPECT_EQ(consentFailureNotice(true), "Privacy settings changed. Please review your choice and try again.");
    EXPECT_EQ(consentFailureNotice(false), "Could not save privacy choice. Sharing is paused; please try again.");
    EXPECT_EQ(kMidiMappingsClearedNotice, "MIDI mappings cleared");
}

TEST(PhraseBeats, TripletGridsShowThreeBeats)
{
    // Indexed by grid number: 1, 3 and 5 give three beats. The alternation ends there, as 7 gives
    // four.
    const int expected[] = {4, 3, 4, 3, 4, 3, 4, 4, 4};
    for (int g = 0; g < 9; ++g)
    {
        SCOPED_TRACE(g);
        EXPECT_EQ(beatsPerSubdivision(g), expected[g]);
    }
    // 9 is the first number past the table; it and negative numbers fall back to four beats.
    EXPECT_EQ(beatsPerSubdivision(9), 4);
    EXPECT_EQ(beatsPerSubdivision(-3), 4);
}

TEST(MakerLinks, FeedbackRecipientOnlyAPlainAddress)
{
    struct Case
    {
        const char* address;
        const char* recipient;
    };
    // The result is the address unchanged or an empty string, not a repaired address. "a@b&body=x"
    // and "space @example.org" each have one @ with text on both sides, so it is their other
    // characters that must rule them out.
    const Case cases[] = {
        {"", ""},
        {"feedback@example.org", "feedback@example.org"},
        {"first.last+tag@mail-host.example.org", "first.last+tag@mail-host.example.org"},
        {"a@b?cc=x@example.org", ""},
        {"a@b&body=x", ""},
        {"@example.org", ""},
        {"feedback@", ""},
        {"no-at-sign", ""},
        {"two@at@signs", ""},
        {"space @example.org", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(feedbackRecipient(c.address), c.recipient);
    }
}

} // namespace
} // namespace zavrin::ui
