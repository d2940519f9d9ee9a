#include "ui/pads/ChordPadGrid.h"

#include "engine/sequencer/ChordPress.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
constexpr float kFullVelocity = 127.0f;

juce::String chordLabel(const zavrin::Chord& chord)
{
    if (chord.count == 0)
        return {};
    const juce::String label(chord.label.data(), strnlen(chord.label.data(), chord.label.size()));
    return label.isNotEmpty() ? label : juce::String(chord.name.data(), strnlen(chord.name.data(), chord.name.size()));
}
} // namespace

ChordPadGrid::ChordPadGrid(ZavrinAudioProcessor& owner) : processor(owner)
{
    for (int i = 0; i < 16; ++i)
    {
        auto& pad = pads[static_cast<std::size_t>(i)];
        pad = std::make_unique<PadButton>(i, zavrin::ui::theme().accentAmber);
        pad->onPress = [this](int index, const juce::ModifierKeys& mods)
        { pressPad(index, mods, zavrin::ui::InputOrigin::Mouse); };
        pad->onRelease = [this](int index) { releasePad(index); };
        addAndMakeVisible(*pad);
    }
    editButton.setClickingTogglesState(true);
    editButton.onClick = [this] { setEditMode(editButton.getToggleState()); };
    addAndMakeVisible(editButton);
    addAndMakeVisible(undoButton);
    calls.clear();
    for (int i = 0; i < 16; ++i)
        pads[static_cast<std::size_t>(i)]->setLabel(chordLabel(processor.engine.chord(i)));
}

ChordPadGrid::~ChordPadGrid()
{
    // Nothing keeps sounding once the grid that pressed it is gone.
    const zavrin::EngineLockGuard guard(processor.engineLock);
    for (auto& id : heldPressIds)
        if (id != 0)
            processor.engine.releaseChordPress(std::exchange(id, 0u));
}

void ChordPadGrid::resized()
{
    auto area = getLocalBounds();
    auto tools = area.removeFromTop(28);
    editButton.setBounds(tools.removeFromLeft(60).reduced(2));
    undoButton.setBounds(tools.removeFromLeft(60).reduced(2));
    const int w = area.getWidth() / 4;
    const int h = area.getHeight() / 4;
    for (int i = 0; i < 16; ++i)
        pads[static_cast<std::size_t>(i)]->setBounds(area.getX() + (i % 4) * w, area.getY() + (i / 4) * h, w, h);
}

void ChordPadGrid::paint(juce::Graphics& g)
{
    g.setColour(zavrin::ui::theme().panelFill);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), zavrin::ui::theme().radiusPanel);
}

void ChordPadGrid::pressPad(int pad, const juce::ModifierKeys&, zavrin::ui::InputOrigin origin)
{
    record("pressPad(" + juce::String(pad) + "," + juce::String(static_cast<int>(origin)) + ")");
    if (!zavrin::isPadIndex(pad) || disabled)
        return;
    if (editMode)
    {
        selection.selected.fill(false);
        selection.selected[static_cast<std::size_t>(pad)] = true;
        selection.recount();
        applySelectionChanged();
        return;
    }
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        auto& id = heldPressIds[static_cast<std::size_t>(pad)];
        // A second press of a held pad lets the older press go first: only one id is kept per pad.
        if (id != 0)
            processor.engine.releaseChordPress(id);
        id = zavrin::pressResultId(processor.engine.playChord(processor.engine.chord(pad), kFullVelocity));
    }
    heldPadOrder.erase(std::remove(heldPadOrder.begin(), heldPadOrder.end(), pad), heldPadOrder.end());
    heldPadOrder.push_back(pad);
    heldPad = pad;
    applyPressGlow(pad);
}

void ChordPadGrid::letGo(int pad)
{
    auto& id = heldPressIds[static_cast<std::size_t>(pad)];
    if (id == 0)
        return;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.releaseChordPress(id);
    }
    id = 0;
    heldPadOrder.erase(std::remove(heldPadOrder.begin(), heldPadOrder.end(), pad), heldPadOrder.end());
    heldPad = heldPadOrder.empty() ? -1 : heldPadOrder.back();
}

void ChordPadGrid::releasePad(int pad)
{
    record("releasePad(" + juce::String(pad) + ")");
    if (!zavrin::isPadIndex(pad))
        return;
    letGo(pad);
    // A released pad stays lit while the chord is held by the latch.
    if (pad == litPad && !processor.engine.chordHoldLatch)
    {
        pads[static_cast<std::size_t>(pad)]->setLit(false);
        litPad = -1;
    }
}

void ChordPadGrid::applyPressGlow(int pad)
{
    record("applyPressGlow(" + juce::String(pad) + ")");
    if (!zavrin::isPadIndex(pad))
        return;
    bool pressQueued = false;
    std::uint32_t token = 0;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        const auto& seq = processor.engine.sequencer;
        const std::uint32_t id = heldPressIds[static_cast<std::size_t>(pad)];
        pressQueued = seq.queuedChordPending && (id == 0 || seq.queuedPressId == id);
        token = seq.queuedPressId;
    }
    if (pressQueued)
    {
        if (queuedPad >= 0 && queuedPad != pad)
            pads[static_cast<std::size_t>(queuedPad)]->setQueued(false);
        queuedPad = pad;
        queuedToken = static_cast<int>(token);
        queuedGlow.reset();
        pads[static_cast<std::size_t>(pad)]->setQueued(true);
        return;
    }
    if (queuedPad >= 0)
        pads[static_cast<std::size_t>(queuedPad)]->setQueued(false);
    queuedPad = -1;
    if (litPad >= 0 && litPad != pad)
        pads[static_cast<std::size_t>(litPad)]->setLit(false);
    litPad = pad;
    pads[static_cast<std::size_t>(pad)]->setLit(true);
}

void ChordPadGrid::relabelPad(int pad)
{
    record("relabelPad(" + juce::String(pad) + ")");
    if (!zavrin::isPadIndex(pad))
        return;
    zavrin::Chord chord;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        chord = processor.engine.chord(pad);
    }
    pads[static_cast<std::size_t>(pad)]->setLabel(chordLabel(chord));
}

void ChordPadGrid::relabelAllPads()
{
    record("relabelAllPads()");
    for (int i = 0; i < 16; ++i)
    {
        relabelPad(i);
        calls.pop_back();
    }
}

void ChordPadGrid::refreshTransformButtons() { record("refreshTransformButtons()"); }

void ChordPadGrid::refreshTransposeButtons() { record("refreshTransposeButtons()"); }

void ChordPadGrid::refreshBankSelector(bool dirty, bool force)
{
    record("refreshBankSelector(" + juce::String(static_cast<int>(dirty)) + "," + juce::String(static_cast<int>(force)) + ")");
}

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
    heldPad = litPad = queuedPad = -1;
    queuedGlow.reset();
    for (auto& pad : pads)
    {
        pad->setLit(false);
        pad->setQueued(false);
        pad->setGlowLevel(0.0f);
    }
}

void ChordPadGrid::nudgeOctave(int step) { record("nudgeOctave(" + juce::String(step) + ")"); }

void ChordPadGrid::setEditMode(bool on)
{
    record("setEditMode(" + juce::String(static_cast<int>(on)) + ")");
    editMode = on;
    editButton.setToggleState(on, juce::dontSendNotification);
    if (onEditModeChanged)
        onEditModeChanged(on);
}

void ChordPadGrid::enterEditMode()
{
    record("enterEditMode()");
    if (!editMode)
        setEditMode(true);
}

void ChordPadGrid::applySelectionChanged()
{
    record("applySelectionChanged()");
    if (onSelectionChanged)
        onSelectionChanged();
}

bool ChordPadGrid::undoLastEdit(zavrin::ui::InputOrigin origin)
{
    record("undoLastEdit(" + juce::String(static_cast<int>(origin)) + ")");
    return false;
}

void ChordPadGrid::deleteSelectedPads() { record("deleteSelectedPads()"); }

void ChordPadGrid::applyBankSwitch()
{
    record("applyBankSwitch()");
    releaseAllHeldPads();
    relabelAllPads();
    if (processor.onReleaseHeldChordPads)
        processor.onReleaseHeldChordPads();
}
