#pragma once

#include <cstddef>
#include <cstdint>

// How the main window drives the glow of a pad grid: which pad is lit (it holds the current chord or
// phrase), which breathes as queued (its press waits for the next quantize line) and which breathes
// as waiting (armed but silent while nothing steps). The rules are templates over the grid, so that
// they run on the window's real grids and, in tests, on plain records without a display.
//
// A grid offers `pads` (16 pointers to pads with the flags `lit`, `queued`, `waiting` and the setters
// `setLit`, `setQueued`, `setWaiting`, `setGlowLevel`, each of which repaints its pad), the pad
// indices `litPad`, `queuedPad`, `waitingPad` and `heldPad` (-1 for none), `queuedToken` (the
// sequencer's cancel counter read when the press was queued) and the animators `queuedGlow` and
// `waitingGlow` (`update(step)` returns the level, `reset()` starts a new period).

namespace zavrin::ui
{

inline constexpr int kGridPadCount = 16;

inline bool isGridPad(int pad) noexcept
{
    return pad >= 0 && pad < kGridPadCount;
}

// What the sequencer says about one side (chord or phrase) on this tick, read without the lock.
struct SequencerQueueState
{
    std::int32_t queueToken = 0; // moves whenever a waiting press or switch is cancelled
    bool pressQueued = false;    // a press or switch waits for its line
    bool waiting = false;        // armed but silent while nothing steps
};

template <typename Grid>
auto& gridPad(Grid& grid, int pad)
{
    return *grid.pads[static_cast<std::size_t>(pad)];
}

// One tick of a grid's glow. Returns the pad that became lit because its queued press struck, or -1
// (also when the struck pad was lit already).
template <typename Grid>
int stepPadGlow(Grid& grid, const SequencerQueueState& seq, float step)
{
    int newlyLit = -1;
    if (isGridPad(grid.queuedPad))
    {
        auto& queued = gridPad(grid, grid.queuedPad);
        if (seq.queueToken != grid.queuedToken)
        {
            // The press went away before its line: the pad stops breathing, the lit pad stays.
            if (queued.queued)
                queued.setQueued(false);
            grid.queuedPad = -1;
        }
        else if (seq.pressQueued)
        {
            queued.setGlowLevel(grid.queuedGlow.update(step));
        }
        else
        {
            // The press struck: it takes the light from the pad that had it.
            if (isGridPad(grid.litPad) && grid.litPad != grid.queuedPad && gridPad(grid, grid.litPad).lit)
                gridPad(grid, grid.litPad).setLit(false);
            if (grid.litPad != grid.queuedPad)
                newlyLit = grid.queuedPad;
            grid.litPad = grid.queuedPad;
            if (!queued.lit)
                queued.setLit(true);
            if (queued.queued)
                queued.setQueued(false);
            grid.queuedPad = -1;
        }
    }
    else
    {
        grid.queuedPad = -1;
    }

    if (seq.waiting)
    {
        if (grid.waitingPad != grid.litPad)
        {
            if (isGridPad(grid.waitingPad) && gridPad(grid, grid.waitingPad).waiting)
                gridPad(grid, grid.waitingPad).setWaiting(false);
            grid.waitingPad = isGridPad(grid.litPad) ? grid.litPad : -1;
            if (isGridPad(grid.waitingPad))
            {
                grid.waitingGlow.reset();
                gridPad(grid, grid.waitingPad).setWaiting(true);
            }
        }
        if (isGridPad(grid.waitingPad))
            gridPad(grid, grid.waitingPad).setGlowLevel(grid.waitingGlow.update(step));
    }
    else if (isGridPad(grid.waitingPad))
    {
        if (gridPad(grid, grid.waitingPad).waiting)
            gridPad(grid, grid.waitingPad).setWaiting(false);
        grid.waitingPad = -1;
    }
    return newlyLit;
}

// A chord pad let go by MIDI. The pad stays lit while chord hold (the on-screen latch or a MIDI hold
// gate) keeps its chord, or when another pad took the light meanwhile.
template <typename Grid>
void releaseChordPadGlow(Grid& grid, int pad, bool holdKeepsChord)
{
    if (!isGridPad(pad))
        return;
    if (pad == grid.heldPad)
        grid.heldPad = -1;
    if (pad != grid.litPad || holdKeepsChord)
        return;
    if (gridPad(grid, pad).lit)
        gridPad(grid, pad).setLit(false);
    grid.litPad = -1;
}

// Clears the light, and the queued breathing, of a phrase grid whose phrase nobody holds any more.
template <typename Grid>
void darkenPhraseGrid(Grid& grid)
{
    if (isGridPad(grid.queuedPad) && gridPad(grid, grid.queuedPad).queued)
        gridPad(grid, grid.queuedPad).setQueued(false);
    grid.queuedPad = -1;
    if (isGridPad(grid.litPad) && gridPad(grid, grid.litPad).lit)
        gridPad(grid, grid.litPad).setLit(false);
    grid.litPad = -1;
}

// A phrase pad pressed by MIDI, before the grid lights it: a quiet press (a legato re-fire of a pad
// still held) is not counted, so its release cannot leave the pad counted as held.
template <typename Grid>
void notePhrasePadPress(Grid& grid, int pad, bool quiet)
{
    if (!isGridPad(pad))
        return;
    grid.heldPad = pad;
    if (!quiet)
        ++grid.midiPressCount[static_cast<std::size_t>(pad)];
}

// A phrase pad let go by MIDI. The glow stays while the pad is still pressed by MIDI (several presses
// of one pad), while any pad is held on the grid, or while phrase hold is latched.
template <typename Grid>
void releasePhrasePadGlow(Grid& grid, int pad, bool anyPadHeldOnGrid, bool holdLatched)
{
    if (!isGridPad(pad))
        return;
    auto& count = grid.midiPressCount[static_cast<std::size_t>(pad)];
    bool stillPressedByMidi = false;
    if (count > 0)
    {
        --count;
        stillPressedByMidi = count > 0;
    }
    if (pad == grid.heldPad && !stillPressedByMidi && !grid.padHeld[static_cast<std::size_t>(pad)])
        grid.heldPad = -1;
    if (stillPressedByMidi || anyPadHeldOnGrid || holdLatched)
        return;
    darkenPhraseGrid(grid);
}

// The on-screen chord hold switched off: a pad still held keeps the light; otherwise the lit pad goes
// dark, and a queued pad whose press no longer waits stops breathing.
template <typename Grid>
void chordHoldReleasedGlow(Grid& grid, bool pressStillQueued)
{
    if (grid.heldPad >= 0)
        return;
    if (isGridPad(grid.litPad) && gridPad(grid, grid.litPad).lit)
        gridPad(grid, grid.litPad).setLit(false);
    grid.litPad = -1;
    if (isGridPad(grid.queuedPad) && !pressStillQueued)
    {
        if (gridPad(grid, grid.queuedPad).queued)
            gridPad(grid, grid.queuedPad).setQueued(false);
        grid.queuedPad = -1;
    }
}

// The on-screen phrase hold switched off: unless a pad is held, the lit pad goes dark.
template <typename Grid>
void phraseHoldReleasedGlow(Grid& grid, bool anyPadHeldOnGrid)
{
    if (anyPadHeldOnGrid)
        return;
    if (isGridPad(grid.litPad) && gridPad(grid, grid.litPad).lit)
        gridPad(grid, grid.litPad).setLit(false);
    grid.litPad = -1;
}

} // namespace zavrin::ui
