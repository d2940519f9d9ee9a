/*
 * Keeps track of which MIDI sources are pressed, hold a chord or phrase gate open, or ask for a
 * ratchet, and merges the ratchet requests with one from the UI. Tables indexed by source slot
 * remember what each source contributes, and the counters hold the totals, so the two must change
 * together. Ratchet changes end in one recompute step, which reports true and writes the caller's
 * factor only when the combined result differs from the last one.
 */
#include "midi/MidiActionInputState.h"

namespace zavrin
{

namespace
{

// The note half of the tables starts after the 16 channels of control changes.
constexpr std::size_t kFirstNoteSlot = *midiSourceSlot(MidiSourceAddress{MidiSourceKind::note, 1, 0});

bool holdsRatchet(std::uint8_t state)
{
    return state >= MidiActionInputState::kDuplet;
}

// The ratchet a stored state stands for, with every form of none as one value.
int ratchetOf(std::uint8_t state)
{
    return holdsRatchet(state) ? state : MidiActionInputState::kNoRatchet;
}

} // namespace

bool MidiActionInputState::recomputeRatchetFactor(int& effectiveFactor)
{
    int factor = 1;
    // Triplet beats duplet whoever asks for it. With a duplet held over MIDI and triplet set in
    // the UI the result is triplet, and it falls back to duplet when the UI lets go.
    if (tripletHolders > 0 || uiRatchetFactor == kTriplet)
        factor = kTriplet;
    else if (dupletHolders > 0 || uiRatchetFactor == kDuplet)
        factor = kDuplet;
    if (factor == ratchetFactor)
        return false;
    ratchetFactor = factor;
    effectiveFactor = factor;
    return true;
}

bool MidiActionInputState::updatePressed(const MidiSourceAddress& source, bool isPressed)
{
    const auto slot = midiSourceSlot(source);
    if (!slot)
        return false;
    const bool wasPressed = pressed[*slot];
    pressed[*slot] = isPressed;
    // True only on the change from up to down, so repeated presses and releases give false.
    return isPressed && !wasPressed;
}

bool MidiActionInputState::updateHoldGate(const MidiSourceAddress& source, bool phraseGate, bool isPressed)
{
    const std::size_t gate = phraseGate ? 1u : 0u;
    const std::uint8_t bit = phraseGate ? kPhraseHoldBit : kChordHoldBit;
    if (const auto slot = midiSourceSlot(source))
    {
        std::uint8_t& mask = holdMask[*slot];
        const bool holds = (mask & bit) != 0;
        // The bit guards the counter: a repeated press or a stray release changes nothing. Two
        // sources holding one gate count 2, and releasing one leaves 1, so the gate stays open.
        if (isPressed && !holds)
        {
            mask = static_cast<std::uint8_t>(mask | bit);
            ++holdCount[gate];
        }
        else if (!isPressed && holds)
        {
            mask = static_cast<std::uint8_t>(mask & ~bit);
            --holdCount[gate];
        }
    }
    // Reports the gate's present state, not a change, even for a source without a slot.
    return holdCount[gate] > 0;
}

bool MidiActionInputState::updateRatchetGate(const MidiSourceAddress& source, int factor, bool isPressed,
                                             int& effectiveFactor)
{
    if (factor != kDuplet && factor != kTriplet)
        return false;
    const auto slot = midiSourceSlot(source);
    if (!slot)
        return false;

    std::uint8_t& state = ratchetState[*slot];
    // A source still held from before (its ratchet dropped by a disable, or pressed while disabled)
    // engages only after a release and a new press.
    std::uint8_t next = kNoRatchet;
    // A source that already holds a ratchet may switch factor without a release.
    if (isPressed && ratchetEnabled && (holdsRatchet(state) || !ratchetPressed[*slot]))
        next = static_cast<std::uint8_t>(factor);
    // Stored after the test above, which needs the previous value, and also while ratchets are
    // disabled, so that a press made then is remembered.
    ratchetPressed[*slot] = isPressed;

    if (ratchetOf(next) == ratchetOf(state))
        return false;
    // The old contribution leaves its counter before the new one enters, so a switch from duplet
    // to triplet moves one holder across.
    if (state == kDuplet)
        --dupletHolders;
    else if (state == kTriplet)
        --tripletHolders;
    if (next == kDuplet)
        ++dupletHolders;
    else if (next == kTriplet)
        ++tripletHolders;
    state = next;
    return recomputeRatchetFactor(effectiveFactor);
}

bool MidiActionInputState::setUiRatchetFactor(int factor, int& effectiveFactor)
{
    const int request = factor == kDuplet || factor == kTriplet ? factor : 1;
    const int oldRequest = uiRatchetRequest;
    // Remembered even while disabled. If triplet is requested then, asking for triplet again after
    // enabling does nothing until another request comes between.
    uiRatchetRequest = request;

    // The same request again while nothing is in effect stays off, so a button held through a
    // disable and enable must be pressed anew.
    int inEffect = 1;
    if (ratchetEnabled && (request != oldRequest || uiRatchetFactor >= kDuplet))
        inEffect = request;
    if (inEffect == uiRatchetFactor)
        return false;
    uiRatchetFactor = inEffect;
    return recomputeRatchetFactor(effectiveFactor);
}

bool MidiActionInputState::setRatchetEnabled(bool enabled, int& effectiveFactor)
{
    if (enabled == ratchetEnabled)
        return false;
    ratchetEnabled = enabled;
    if (!enabled)
    {
        // The pressed flags and the last UI request are kept on purpose: they stop held inputs
        // from engaging again once ratchets are enabled.
        ratchetState.fill(kNoRatchet);
        dupletHolders = 0;
        tripletHolders = 0;
        uiRatchetFactor = 1;
    }
    return recomputeRatchetFactor(effectiveFactor);
}

bool MidiActionInputState::clearMidiContributions(int& effectiveFactor)
{
    // The UI request is left alone, so a ratchet set there outlives this call. Clearing the
    // pressed flags lets the next press message from a source count as new.
    pressed.fill(false);
    holdMask.fill(0);
    holdCount.fill(0);
    ratchetPressed.fill(false);
    ratchetState.fill(kNoRatchet);
    dupletHolders = 0;
    tripletHolders = 0;
    return recomputeRatchetFactor(effectiveFactor);
}

bool MidiActionInputState::clearMidiNoteContributions(bool& chordGateOpen, bool& phraseGateOpen,
                                                      int& effectiveFactor)
{
    for (std::size_t slot = kFirstNoteSlot; slot < kMidiSourceSlotCount; ++slot)
    {
        pressed[slot] = false;
        // Counters are reduced slot by slot because control changes share them. With one note and
        // two control changes holding the chord gate, 3 becomes 2 and the gate stays open.
        if ((holdMask[slot] & kChordHoldBit) != 0)
            --holdCount[0];
        if ((holdMask[slot] & kPhraseHoldBit) != 0)
            --holdCount[1];
        if (ratchetState[slot] == kTriplet)
            --tripletHolders;
        else if (ratchetState[slot] == kDuplet)
            --dupletHolders;
        holdMask[slot] = 0;
        ratchetState[slot] = kNoRatchet;
        ratchetPressed[slot] = false;
    }
    chordGateOpen = holdCount[0] > 0;
    phraseGateOpen = holdCount[1] > 0;
    return recomputeRatchetFactor(effectiveFactor);
}

} // namespace zavrin
