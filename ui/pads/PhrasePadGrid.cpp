#include "ui/pads/PhrasePadGrid.h"

#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cstring>

namespace
{
juce::String phraseLabel(const zavrin::Phrase& phrase)
{
    return juce::String(phrase.name.data(), strnlen(phrase.name.data(), phrase.name.size()));
}

zavrin::PadSelection<16> allPads()
{
    zavrin::PadSelection<16> every;
    every.selected.fill(true);
    every.recount();
    return every;
}
} // namespace

PhrasePadGrid::PhrasePadGrid(ZavrinAudioProcessor& owner) : processor(owner)
{
    for (int i = 0; i < 16; ++i)
    {
        auto& pad = pads[static_cast<std::size_t>(i)];
        pad = std::make_unique<PadButton>(i, zavrin::ui::theme().accentTeal);
        pad->onPress = [this](int index, const juce::ModifierKeys& mods)
        { pressPad(index, mods, zavrin::ui::InputOrigin::Mouse); };
        pad->onRelease = [this](int index) { releasePad(index); };
        addAndMakeVisible(*pad);
        pad->setLabel(phraseLabel(processor.engine.phrase(i)));
    }
    editButton.setClickingTogglesState(true);
    editButton.onClick = [this] { setEditMode(editButton.getToggleState()); };
    for (auto* button : {&editButton, &undoButton, &ratchetDupletButton, &ratchetTripletButton})
        addAndMakeVisible(*button);
}

PhrasePadGrid::~PhrasePadGrid()
{
    // Nothing keeps playing once the grid that held it is gone.
    if (anyPadHeld())
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.sequencer.releasePhraseInput(processor.engine.synth, zavrin::PhraseSequencer::padGrid);
    }
}

void PhrasePadGrid::resized()
{
    auto area = getLocalBounds();
    auto tools = area.removeFromTop(28);
    for (auto* button : {&editButton, &undoButton, &ratchetDupletButton, &ratchetTripletButton})
        button->setBounds(tools.removeFromLeft(60).reduced(2));
    const int w = area.getWidth() / 4;
    const int h = area.getHeight() / 4;
    for (int i = 0; i < 16; ++i)
        pads[static_cast<std::size_t>(i)]->setBounds(area.getX() + (i % 4) * w, area.getY() + (i / 4) * h, w, h);
}

void PhrasePadGrid::paint(juce::Graphics& g)
{
    g.setColour(zavrin::ui::theme().panelFill);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), zavrin::ui::theme().radiusPanel);
}

void PhrasePadGrid::pressPad(int pad, const juce::ModifierKeys&, zavrin::ui::InputOrigin origin)
{
    record("pressPad(" + juce::String(pad) + "," + juce::String(static_cast<int>(origin)) + ")");
    if (!zavrin::isPadIndex(pad))
        return;
    if (!editMode)
    {
        {
            const zavrin::EngineLockGuard guard(processor.engineLock);
            auto& engine = processor.engine;
            engine.sequencer.pressPhraseInput(pad, engine.synth, engine.phrasePressQuantizeSteps(),
                                              zavrin::PhraseSequencer::padGrid);
        }
        padHeld[static_cast<std::size_t>(pad)] = true;
        heldPad = pad;
        applyPressGlow(pad);
    }
    else
    {
        selection.selected.fill(false);
        selection.selected[static_cast<std::size_t>(pad)] = true;
        selection.recount();
    }
    if (onPadSelected)
        onPadSelected(pad);
}

void PhrasePadGrid::releasePad(int pad)
{
    record("releasePad(" + juce::String(pad) + ")");
    if (editMode)
    {
        dragController.release();
        return;
    }
    releaseHeldPad(pad);
}

void PhrasePadGrid::letGo(int pad)
{
    auto& held = padHeld[static_cast<std::size_t>(pad)];
    if (!held)
        return;
    held = false;
    const zavrin::EngineLockGuard guard(processor.engineLock);
    auto& engine = processor.engine;
    engine.sequencer.releaseQueuedPhraseInput(pad, zavrin::PhraseSequencer::padGrid);
    if (!anyPadHeld())
        engine.sequencer.releasePhraseInput(engine.synth, zavrin::PhraseSequencer::padGrid);
}

void PhrasePadGrid::releaseHeldPad(int pad)
{
    record("releaseHeldPad(" + juce::String(pad) + ")");
    if (!zavrin::isPadIndex(pad))
        return;
    letGo(pad);
    if (heldPad == pad && midiPressCount[static_cast<std::size_t>(pad)] == 0)
        heldPad = -1;
    // The glow stays while another pad is held or the phrase is latched.
    if (!anyPadHeld() && heldPad < 0 && !processor.engine.phraseHoldLatch)
    {
        if (queuedPad >= 0)
            pads[static_cast<std::size_t>(queuedPad)]->setQueued(false);
        if (litPad >= 0)
            pads[static_cast<std::size_t>(litPad)]->setLit(false);
        queuedPad = litPad = -1;
    }
    if (onGridUsed)
        onGridUsed(false);
}

void PhrasePadGrid::applyPressGlow(int pad)
{
    record("applyPressGlow(" + juce::String(pad) + ")");
    if (!zavrin::isPadIndex(pad))
        return;
    bool pressQueued = false;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        const auto& seq = processor.engine.sequencer;
        pressQueued = seq.queuedPhrasePending && seq.queuedPad == pad;
    }
    if (pressQueued)
    {
        if (queuedPad >= 0 && queuedPad != pad)
            pads[static_cast<std::size_t>(queuedPad)]->setQueued(false);
        queuedPad = pad;
        queuedToken = pad;
        queuedGlow.reset();
        pads[static_cast<std::size_t>(pad)]->setQueued(true);
    }
    else
    {
        if (queuedPad >= 0)
            pads[static_cast<std::size_t>(queuedPad)]->setQueued(false);
        queuedPad = -1;
        if (litPad >= 0 && litPad != pad)
            pads[static_cast<std::size_t>(litPad)]->setLit(false);
        litPad = pad;
        pads[static_cast<std::size_t>(pad)]->setLit(true);
    }
    if (onPressGlow)
        onPressGlow(pad);
    if (onGridUsed)
        onGridUsed(false);
}

void PhrasePadGrid::relabelPad(int pad)
{
    record("relabelPad(" + juce::String(pad) + ")");
    if (!zavrin::isPadIndex(pad))
        return;
    zavrin::Phrase phrase;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        phrase = processor.engine.phrase(pad);
    }
    pads[static_cast<std::size_t>(pad)]->setLabel(phraseLabel(phrase));
}

void PhrasePadGrid::relabelAllPads()
{
    record("relabelAllPads()");
    for (int i = 0; i < 16; ++i)
    {
        relabelPad(i);
        calls.pop_back();
    }
}

void PhrasePadGrid::refreshTransformButtons() { record("refreshTransformButtons()"); }

void PhrasePadGrid::refreshRatchetState() { record("refreshRatchetState()"); }

void PhrasePadGrid::refreshBankSelector(bool dirty, bool force)
{
    record("refreshBankSelector(" + juce::String(static_cast<int>(dirty)) + "," + juce::String(static_cast<int>(force)) + ")");
}

void PhrasePadGrid::releaseAllHeldPads()
{
    record("releaseAllHeldPads()");
    if (anyPadHeld())
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.sequencer.releasePhraseInput(processor.engine.synth, zavrin::PhraseSequencer::padGrid);
    }
    padHeld.fill(false);
    midiPressCount.fill(0);
    heldPad = litPad = queuedPad = -1;
    queuedGlow.reset();
    for (auto& pad : pads)
    {
        pad->setLit(false);
        pad->setQueued(false);
        pad->setGlowLevel(0.0f);
    }
}

bool PhrasePadGrid::anyPadHeld() const
{
    return std::any_of(padHeld.begin(), padHeld.end(), [](bool held) { return held; });
}

bool PhrasePadGrid::undoLastEdit(zavrin::ui::InputOrigin origin)
{
    record("undoLastEdit(" + juce::String(static_cast<int>(origin)) + ")");
    return false;
}

void PhrasePadGrid::deleteSelectedPads() { record("deleteSelectedPads()"); }

void PhrasePadGrid::setEditMode(bool on)
{
    record("setEditMode(" + juce::String(static_cast<int>(on)) + ")");
    editMode = on;
    editButton.setToggleState(on, juce::dontSendNotification);
    if (on)
        notifyPadsChanged(allPads());
    if (onGridUsed)
        onGridUsed(on);
}

void PhrasePadGrid::enterEditMode()
{
    record("enterEditMode()");
    if (!editMode)
        setEditMode(true);
}

void PhrasePadGrid::applySelectionChanged()
{
    record("applySelectionChanged()");
    if (onPadSelected)
        onPadSelected(selection.onlyIndex);
}

void PhrasePadGrid::applyBankSwitch()
{
    record("applyBankSwitch()");
    releaseAllHeldPads();
    relabelAllPads();
    notifyPadsChanged(allPads());
    if (processor.onReleaseHeldPhrasePads)
        processor.onReleaseHeldPhrasePads();
}

void PhrasePadGrid::notifyPadsChanged(const zavrin::PadSelection<16>& changed) const
{
    if (onPadsChanged)
        onPadsChanged(changed);
}
