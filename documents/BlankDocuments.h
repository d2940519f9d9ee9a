#pragma once

// The documents a user starts from when creating a new performance, synth preset, chord bank or
// phrase bank, and the test that tells untouched phrases from made ones.

#include "documents/BankDocs.h"
#include "documents/PerformanceDoc.h"
#include "documents/SynthPresetDoc.h"
#include "engine/core/PolyphonyCount.h"

#include <array>

namespace zavrin
{

// Every synth preset parameter at its default, no cells, named "Init"; the save fills the tokens.
SynthPresetDoc blankSynthPresetDoc(bool simplified);

// The blank chord bank: "Init" with sixteen empty chords.
ChordBankDoc blankChordBankDoc();

// "Init" with sixteen empty phrases carrying the accent pattern of the chord size: 6 notes profile
// 3, 5 notes profile 2, any other count profile 1.
PhraseBankDoc blankPhraseBankDoc(PolyphonyCount count);

// Every performance parameter at its default and the three blank children (the phrase bank's
// phrases the plain default ones), none with a source.
PerformanceDoc blankPerformanceDoc();

// True when every phrase is the empty default phrase with its own velocity profile and that
// profile's accent velocities; stops at the first phrase that differs.
bool isBlankPhraseBankContent(const std::array<Phrase, kPhraseBankSize>& phrases) noexcept;

} // namespace zavrin
