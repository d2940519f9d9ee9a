#include "ui/pads/ChordPadGrid.h"

#include "engine/sequencer/ChordPress.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
constexpr float kFullVelocity = 127.0f;
} // namespace

ChordPadGrid::ChordPadGrid(ZavrinAudioProcessor& owner) : PadGrid(owner, zavrin::ui::theme().accentAmber)
{
    for (int i = 0; i < 16; ++i)
        pads[static_cast<std::size_t>(i)]->onDoubleClick = [this, i] { return requestChordEdit(i); };
    relabelAllPads();
    calls.clear();
}

ChordPadGrid::~ChordPadGrid()
{
    // Nothing keeps sounding once the grid that pressed it is gone.
    const zavrin::EngineLockGuard guard(processor.engineLock);
    for (auto& id : heldPressIds)
        if (id != 0)
            processor.engine.releaseChordPress(std::exchange(id, 0u));
}

juce::String ChordPadGrid::padLabel(int index) const
{
    zavrin::Chord chord;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        chord = processor.engine.chord(index);
    }
    if (chord.count == 0)
        return {};
    // Labels are typed by the player: UTF-8, never read as ASCII.
    const auto text = [](const auto& field) {
        return juce::String::fromUTF8(field.data(), static_cast<int>(strnlen(field.data(), field.size())));
    };
    const juce::String label = text(chord.label);
    return label.isNotEmpty() ? label : text(chord.name);
}

void ChordPadGrid::pressPad(int index, const juce::ModifierKeys&, zavrin::ui::InputOrigin origin)
{
    record(callText("pressPad", {index, static_cast<int>(origin)}));
    if (!zavrin::isPadIndex(index) || disabled)
        return;
    if (editMode)
    {
        selectOnly(index);
        applySelectionChanged();
        return;
    }
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        auto& id = heldPressIds[static_cast<std::size_t>(index)];
        // A second press of a held pad lets the older press go first: only one id is kept per pad.
        if (id != 0)
            processor.engine.releaseChordPress(id);
        id = zavrin::pressResultId(processor.engine.playChord(processor.engine.chord(index), kFullVelocity));
    }
    heldPadOrder.erase(std::remove(heldPadOrder.begin(), heldPadOrder.end(), index), heldPadOrder.end());
    heldPadOrder.push_back(index);
    heldPad = index;
    applyPressGlow(index);
}

void ChordPadGrid::letGo(int index)
{
    auto& id = heldPressIds[static_cast<std::size_t>(index)];
    if (id == 0)
        return;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.releaseChordPress(id);
    }
    id = 0;
    heldPadOrder.erase(std::remove(heldPadOrder.begin(), heldPadOrder.end(), index), heldPadOrder.end());
    heldPad = heldPadOrder.empty() ? -1 : heldPadOrder.back();
}

void ChordPadGrid::releasePad(int index)
{
    record(callText("releasePad", {index}));
    if (!zavrin::isPadIndex(index))
        return;
    letGo(index);
    // A released pad stays lit while the chord is held by the latch.
    if (index == litPad && !processor.engine.chordHoldLatch)
    {
        pad(index).setLit(false);
        litPad = -1;
    }
}

void ChordPadGrid::applyPressGlow(int index)
{
    record(callText("applyPressGlow", {index}));
    if (!zavrin::isPadIndex(index))
        return;
    bool pressQueued = false;
    std::uint32_t token = 0;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        const auto& seq = processor.engine.sequencer;
        const std::uint32_t id = heldPressIds[static_cast<std::size_t>(index)];
        // A press waits for its line (a new chord, or a strike of the playing one); the window tells
        // its end by the sequencer's counter of cancelled presses, read together with it.
        pressQueued = seq.chordPressQueued.load() && (id == 0 || seq.queuedPressId == id || seq.strikePressId == id);
        token = static_cast<std::uint32_t>(seq.chordQueueToken.load());
    }
    if (pressQueued)
        showQueued(index, static_cast<int>(token));
    else
        showLit(index);
}

void ChordPadGrid::refreshTransposeButtons() { record("refreshTransposeButtons()"); }

void ChordPadGrid::releaseAllHeldPads()
{
    record("releaseAllHeldPads()");
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        for (auto& id : heldPressIds)
            if (id != 0)
                processor.engine.releaseChordPress(std::exchange(id, 0u));
    }
    heldPadOrder.clear();
    clearGlow();
}

void ChordPadGrid::nudgeOctave(int step) { record(callText("nudgeOctave", {step})); }

void ChordPadGrid::setEditMode(bool on)
{
    record(callText("setEditMode", {on}));
    editMode = on;
    editButton.setToggleState(on, juce::dontSendNotification);
    if (onEditModeChanged)
        onEditModeChanged(on);
}

void ChordPadGrid::applySelectionChanged()
{
    record("applySelectionChanged()");
    if (onSelectionChanged)
        onSelectionChanged();
}

void ChordPadGrid::applyBankSwitch()
{
    record("applyBankSwitch()");
    releaseAllHeldPads();
    relabelAllPads();
    if (processor.onReleaseHeldChordPads)
        processor.onReleaseHeldChordPads();
}

bool ChordPadGrid::requestChordEdit(int index)
{
    if (!editMode || !zavrin::isPadIndex(index))
        return false;
    selectOnly(index);
    if (!onEditChordRequested)
        return false;
    onEditChordRequested(index);
    return true;
}
