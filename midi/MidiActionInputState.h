#pragma once

#include "midi/MidiSourceAddress.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zavrin
{

// What each MIDI source currently contributes to the actions that several sources can drive at
// once (the two hold gates and the ratchets, beside the on-screen ratchet buttons), and the state
// derived from it. Fixed-size tables, one slot per source (see midiSourceSlot); no call allocates.
// Calls with a source that is not valid (channel outside 1..16, number outside 0..127) change
// nothing.
struct MidiActionInputState
{
    static constexpr std::uint8_t kChordHoldBit = 1;
    static constexpr std::uint8_t kPhraseHoldBit = 2;
    static constexpr std::uint8_t kNoRatchet = 1; // any ratchet state below 2 means none
    static constexpr std::int32_t kDuplet = 2;
    static constexpr std::int32_t kTriplet = 3;

    std::array<bool, kMidiSourceSlotCount> pressed{};              // last state given to updatePressed
    std::array<std::uint8_t, kMidiSourceSlotCount> holdMask{};     // hold gates each source holds
    std::array<std::int32_t, 2> holdCount{};                       // sources holding [0] chord, [1] phrase
    std::array<std::uint8_t, kMidiSourceSlotCount> ratchetState{}; // 2 duplet, 3 triplet, below 2 none
    std::array<bool, kMidiSourceSlotCount> ratchetPressed{};       // last state given to updateRatchetGate
    std::int32_t dupletHolders = 0;
    std::int32_t tripletHolders = 0;
    bool ratchetEnabled = true;
    std::int32_t uiRatchetRequest = 1; // what the on-screen buttons ask for: 1, 2 or 3
    std::int32_t uiRatchetFactor = 1;  // the on-screen factor in effect
    std::int32_t ratchetFactor = 1;    // the effective factor: 1 none, 2 duplets, 3 triplets

    // True only for a new press of the source.
    bool updatePressed(const MidiSourceAddress& source, bool isPressed);

    // Holds or releases a hold gate for the source (`phraseGate` false: the chord hold gate);
    // returns whether any source holds the gate afterwards.
    bool updateHoldGate(const MidiSourceAddress& source, bool phraseGate, bool isPressed);

    // The source asks for ratchets of `factor` (2 or 3) while pressed. The functions below that take
    // an `int&` write the new effective factor into it and return true only when it changed.
    bool updateRatchetGate(const MidiSourceAddress& source, int factor, bool isPressed, int& effectiveFactor);

    // The on-screen buttons ask for `factor`; any value but 2 or 3 asks for none.
    bool setUiRatchetFactor(int factor, int& effectiveFactor);

    bool setRatchetEnabled(bool enabled, int& effectiveFactor);

    // Forgets what every source contributes; the on-screen request and the enabled flag stay.
    bool clearMidiContributions(int& effectiveFactor);

    // Forgets what the note sources contribute; control changes keep theirs.
    bool clearMidiNoteContributions(bool& chordGateOpen, bool& phraseGateOpen, int& effectiveFactor);

private:
    bool recomputeRatchetFactor(int& effectiveFactor);
};

} // namespace zavrin
