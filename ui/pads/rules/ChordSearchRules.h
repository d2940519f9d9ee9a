#pragma once

#include <array>
#include <string>

// The chord search dialog's arithmetic: how an inversion authored against one chord size reads at
// another, its caption, how far the step buttons go, and where the dialog's parts sit. Pure
// functions, so they are tested without a dialog.

namespace zavrin
{

// The chord size the dialog builds chords with: 5 or 6 as set, any other polyphony 4.
int searchChordSize(int polyphony) noexcept;

// How far an inversion may go either way: three octaves of a chord of `noteCount` notes (at least 1).
int inversionStepLimit(int noteCount) noexcept;

// An inversion of `steps` authored against a chord of `basis` notes, read in steps of a chord of
// `noteCount` notes: whole octaves stay whole octaves, and the inversion within the octave keeps its
// place from the top or bottom (a step down from root position is the top inversion an octave
// lower). Steps beyond three octaves of the basis count as three octaves.
int inversionInChordSize(int steps, int basis, int noteCount) noexcept;

// The caption of an inversion in steps of a chord of `noteCount` notes: "Root Position",
// "1st Inversion", "+1 Octave", "+1 Octave, 2nd Inversion", "-2 Octaves", "-3rd Inversion",
// "-1 Octave, -3rd Inversion".
std::string inversionCaption(int steps, int noteCount);

// One step of the inversion buttons (`direction` -1 or +1), kept within three octaves.
int steppedInversion(int steps, int direction, int noteCount) noexcept;
// Whether a step that way still moves the inversion.
bool canStepInversion(int steps, int direction, int noteCount) noexcept;

// The note count a pad's inversion was authored against: its stored basis, or when that is 0 the
// chord's own note count (at least 1).
int authoredInversionBasis(int storedBasis, int noteCount) noexcept;
// The basis stored with a chord built from an inversion taken over from a pad: its explicit basis
// when it had one, else the basis when the inversion is not root position, else 0.
int storedInversionBasis(int steps, int basis, int explicitBasis) noexcept;

namespace ui
{

struct SearchRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const SearchRect&) const = default;
};

// The preferred widths of the controls whose width follows their caption.
struct ChordSearchWidths
{
    std::array<int, 5> shapes{};
    int noRoot = 0;
    int play = 0;
    int autoPreview = 0;
    int save = 0;
    int close = 0;
};

struct ChordSearchLayout
{
    SearchRect card;
    SearchRect title, step1, searchInput, resultList;
    SearchRect step2;
    std::array<SearchRect, 5> shapes{};
    SearchRect noRoot, inversionDown, inversionUp, inversionLabel;
    SearchRect step3, play, autoPreview;
    SearchRect step4, labelInput;
    SearchRect save, close;
    std::array<int, 5> dividerY{};
};

inline constexpr int kChordSearchCardWidth = 420;
inline constexpr int kChordSearchCardHeight = 782;
inline constexpr int kChordSearchContentWidth = 368;

// The dialog over a window of `width` by `height`: a 420 x 782 card in the centre and a column of
// 368 px inside it.
ChordSearchLayout layoutChordSearch(int width, int height, const ChordSearchWidths& widths) noexcept;

} // namespace ui

} // namespace zavrin
