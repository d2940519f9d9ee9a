#pragma once

#include "engine/chords/Chord.h"

#include <array>
#include <cstdint>

namespace zavrin
{

// The chord grid's transform buttons.
enum class TransformKind : int
{
    extend = 0,
    quality = 1,
    suspend = 2,
    tension = 3,
};

inline constexpr int kTransformKindCount = 4;

// One cycle of related forms that a transform steps through.
struct TransformCycle
{
    std::array<short, 12> formIds{};
    int count = 0;
};

// Cycles by chord family (0..5) and transform kind.
using TransformTable = std::array<std::array<TransformCycle, kTransformKindCount>, 6>;

// A pad with no notes.
bool isEmptyChord(const Chord& chord) noexcept;

// Whether applyTransform would give a chord of another form.
bool canTransform(const Chord& chord, TransformKind kind);

// The chord on the same root with the next form of its family's cycle for the kind, pad settings
// kept; the chord itself when there is no other form to go to.
Chord applyTransform(const Chord& chord, TransformKind kind);

// Whether a transform button can fill an empty pad.
bool canSeedChord(TransformKind kind);

// What an empty pad becomes under a transform button: the first form of the major cycle for the kind.
Chord seedChordForTransform(TransformKind kind, int rootPc);

// What an empty pad becomes under the key control: the major triad on the root.
Chord seedChordForKey(int rootPc);

// Whether the chord has a root and a form to move.
bool canTransposeKey(const Chord& chord) noexcept;

// The same form on the root moved by `semitones`, rebuilt in the library register, pad settings kept.
Chord transposeChordKey(const Chord& chord, int semitones);

// Copies a pad's settings (spelling, shape, rootless voicing, inversion) onto a freshly built chord.
void carryPadFields(Chord& target, const Chord& source);

// The next form id for the kind, or -1 when the chord's form has no cycle for it.
short nextFormId(const Chord& chord, TransformKind kind);

// The cycles, built once on first use from the catalogue.
const TransformTable& transformTable();

} // namespace zavrin
