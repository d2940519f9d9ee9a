#include "ui/pads/PadGrid.h"

#include "ui/toolkit/Theme.h"

PadGrid::PadGrid(ZavrinAudioProcessor& owner, juce::Colour accent) : processor(owner)
{
    for (int i = 0; i < 16; ++i)
    {
        auto& p = pads[static_cast<std::size_t>(i)];
        p = std::make_unique<PadButton>(i, accent);
        p->onPress = [this](int index, const juce::ModifierKeys& mods)
        { pressPad(index, mods, zavrin::ui::InputOrigin::Mouse); };
        p->onRelease = [this](int index) { releasePad(index); };
        addAndMakeVisible(*p);
    }
    editButton.setClickingTogglesState(true);
    editButton.onClick = [this] { setEditMode(editButton.getToggleState()); };
    saveButton.onClick = [this]
    {
        if (onSaveBank)
            onSaveBank();
    };
    saveAsButton.onClick = [this]
    {
        if (onSaveBankAs)
            onSaveBankAs();
    };
    deleteButton.onClick = [this]
    {
        if (onDeleteBank)
            onDeleteBank();
    };
    for (auto* button : {&editButton, &undoButton, &saveButton, &saveAsButton, &deleteButton})
        addAndMakeVisible(*button);
}

void PadGrid::resized()
{
    auto area = getLocalBounds();
    auto tools = area.removeFromTop(28);
    for (auto* button : {&editButton, &undoButton, &saveButton, &saveAsButton, &deleteButton})
        button->setBounds(tools.removeFromLeft(64).reduced(2));
    for (auto* tool : extraTools)
        tool->setBounds(tools.removeFromLeft(48).reduced(2));
    const int w = area.getWidth() / 4;
    const int h = area.getHeight() / 4;
    for (int i = 0; i < 16; ++i)
        pad(i).setBounds(area.getX() + (i % 4) * w, area.getY() + (i / 4) * h, w, h);
}

void PadGrid::paint(juce::Graphics& g)
{
    g.setColour(zavrin::ui::theme().panelFill);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), zavrin::ui::theme().radiusPanel);
}

void PadGrid::enterEditMode()
{
    record("enterEditMode()");
    if (!editMode)
        setEditMode(true);
}

void PadGrid::relabelPad(int index)
{
    record(callText("relabelPad", {index}));
    if (zavrin::isPadIndex(index))
        pad(index).setLabel(padLabel(index));
}

void PadGrid::relabelAllPads()
{
    record("relabelAllPads()");
    for (int i = 0; i < 16; ++i)
        pad(i).setLabel(padLabel(i));
}

void PadGrid::refreshTransformButtons() { record("refreshTransformButtons()"); }

void PadGrid::refreshBankSelector(bool dirty, bool force) { record(callText("refreshBankSelector", {dirty, force})); }

bool PadGrid::undoLastEdit(zavrin::ui::InputOrigin origin)
{
    record(callText("undoLastEdit", {static_cast<int>(origin)}));
    return false;
}

void PadGrid::deleteSelectedPads() { record("deleteSelectedPads()"); }

void PadGrid::showQueued(int index, int token)
{
    if (queuedPad >= 0 && queuedPad != index)
        pad(queuedPad).setQueued(false);
    queuedPad = index;
    queuedToken = token;
    queuedGlow.reset();
    pad(index).setQueued(true);
}

void PadGrid::showLit(int index)
{
    if (queuedPad >= 0)
        pad(queuedPad).setQueued(false);
    queuedPad = -1;
    if (litPad >= 0 && litPad != index)
        pad(litPad).setLit(false);
    litPad = index;
    pad(index).setLit(true);
}

void PadGrid::clearGlow()
{
    heldPad = litPad = queuedPad = -1;
    queuedGlow.reset();
    for (auto& p : pads)
    {
        p->setLit(false);
        p->setQueued(false);
        p->setGlowLevel(0.0f);
    }
}

void PadGrid::selectOnly(int index)
{
    selection.selected.fill(false);
    selection.selected[static_cast<std::size_t>(index)] = true;
    selection.recount();
}

zavrin::PadSelection<16> allPadsSelection()
{
    zavrin::PadSelection<16> every;
    every.selected.fill(true);
    every.recount();
    return every;
}

juce::String callText(const char* name, std::initializer_list<int> arguments)
{
    juce::StringArray parts;
    for (const int a : arguments)
        parts.add(juce::String(a));
    return juce::String(name) + "(" + parts.joinIntoString(",") + ")";
}
