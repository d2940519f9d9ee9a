#include "ui/pads/PhrasePadGrid.h"

#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cstring>

namespace
{
// "name(a,b,...)" for the record of calls.
juce::String callText(const char* name, std::initializer_list<int> arguments)
{
    juce::StringArray parts;
    for (const int a : arguments)
        parts.add(juce::String(a));
    return juce::String(name) + "(" + parts.joinIntoString(",") + ")";
}
} // namespace

PhrasePadGrid::PhrasePadGrid(ZavrinAudioProcessor& owner) : PadGrid(owner, zavrin::ui::theme().accentTeal)
{
    extraTools = {&ratchetDupletButton, &ratchetTripletButton};
    for (auto* button : extraTools)
        addAndMakeVisible(*button);
    relabelAllPads();
    calls.clear();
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

namespace
{

using PhraseName = decltype(zavrin::Phrase::name);

// Names are typed by the player: UTF-8, never read as ASCII.
juce::String nameText(const PhraseName& name)
{
    return juce::String::fromUTF8(name.data(), static_cast<int>(strnlen(name.data(), name.size())));
}

} // namespace

juce::String PhrasePadGrid::padLabel(int index) const
{
    PhraseName name{};
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        name = processor.engine.phrase(index).name;
    }
    return nameText(name);
}

std::array<juce::String, 16> PhrasePadGrid::padLabels() const
{
    // Only the names are copied, all under one take of the lock the audio thread also wants.
    std::array<PhraseName, 16> names{};
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        for (int i = 0; i < 16; ++i)
            names[static_cast<std::size_t>(i)] = processor.engine.phrase(i).name;
    }
    std::array<juce::String, 16> labels;
    for (std::size_t i = 0; i < names.size(); ++i)
        labels[i] = nameText(names[i]);
    return labels;
}

void PhrasePadGrid::pressPad(int index, const juce::ModifierKeys&, zavrin::ui::InputOrigin origin)
{
    record(callText("pressPad", {index, static_cast<int>(origin)}));
    if (!zavrin::isPadIndex(index))
        return;
    if (editMode)
        selectOnly(index);
    else
    {
        {
            const zavrin::EngineLockGuard guard(processor.engineLock);
            auto& engine = processor.engine;
            engine.sequencer.pressPhraseInput(index, engine.synth, engine.phrasePressQuantizeSteps(),
                                              zavrin::PhraseSequencer::padGrid);
        }
        padHeld[static_cast<std::size_t>(index)] = true;
        heldPad = index;
        applyPressGlow(index);
    }
    if (onPadSelected)
        onPadSelected(index);
}

void PhrasePadGrid::releasePad(int index)
{
    record(callText("releasePad", {index}));
    if (editMode)
    {
        releaseDrag();
        return;
    }
    releaseHeldPad(index);
}

void PhrasePadGrid::letGo(int index)
{
    auto& held = padHeld[static_cast<std::size_t>(index)];
    if (!held)
        return;
    held = false;
    const zavrin::EngineLockGuard guard(processor.engineLock);
    auto& engine = processor.engine;
    engine.sequencer.releaseQueuedPhraseInput(index, zavrin::PhraseSequencer::padGrid);
    if (!anyPadHeld())
        engine.sequencer.releasePhraseInput(engine.synth, zavrin::PhraseSequencer::padGrid);
}

void PhrasePadGrid::releaseHeldPad(int index)
{
    record(callText("releaseHeldPad", {index}));
    if (!zavrin::isPadIndex(index))
        return;
    letGo(index);
    if (heldPad == index && midiPressCount[static_cast<std::size_t>(index)] == 0)
        heldPad = -1;
    // The glow stays while another pad is held or the phrase is latched.
    if (!anyPadHeld() && heldPad < 0 && !processor.engine.phraseHoldLatch)
    {
        if (queuedPad >= 0)
            pad(queuedPad).setQueued(false);
        if (litPad >= 0)
            pad(litPad).setLit(false);
        queuedPad = litPad = -1;
    }
    if (onGridUsed)
        onGridUsed(false);
}

void PhrasePadGrid::applyPressGlow(int index)
{
    record(callText("applyPressGlow", {index}));
    if (!zavrin::isPadIndex(index))
        return;
    bool pressQueued = false;
    int token = 0;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        const auto& seq = processor.engine.sequencer;
        // A switch waits for its line; the window tells its end by the sequencer's counter of
        // cancelled switches, read together with it.
        pressQueued = seq.phraseSwitchQueued.load() && seq.queuedPad == index;
        token = seq.phraseQueueToken.load();
    }
    if (pressQueued)
        showQueued(index, token);
    else
        showLit(index);
    if (onPressGlow)
        onPressGlow(index);
    if (onGridUsed)
        onGridUsed(false);
}

void PhrasePadGrid::refreshRatchetState() { record("refreshRatchetState()"); }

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
    clearGlow();
}

bool PhrasePadGrid::anyPadHeld() const
{
    return std::any_of(padHeld.begin(), padHeld.end(), [](bool held) { return held; });
}

void PhrasePadGrid::setEditMode(bool on)
{
    record(callText("setEditMode", {on}));
    editMode = on;
    editButton.setToggleState(on, juce::dontSendNotification);
    if (on)
        notifyPadsChanged(allPadsSelection());
    if (onGridUsed)
        onGridUsed(on);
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
    notifyPadsChanged(allPadsSelection());
    if (processor.onReleaseHeldPhrasePads)
        processor.onReleaseHeldPhrasePads();
}

void PhrasePadGrid::notifyPadsChanged(const zavrin::PadSelection<16>& changed) const
{
    if (onPadsChanged)
        onPadsChanged(changed);
}

void PhrasePadGrid::deleteSelectedPads() { record("deleteSelectedPads()"); }
