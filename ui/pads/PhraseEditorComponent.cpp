#include "ui/pads/PhraseEditorComponent.h"

#include "ui/pads/rules/PhraseEditorRules.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <cmath>

namespace
{

using Mode = StepGridComponent::Mode;
using zavrin::ui::analyticsBindingFor;
using zavrin::ui::GestureSlot;

constexpr const char* kEditingText = "EDITING:";

juce::Font captionFont(int weight) { return zavrin::ui::sansFontPt(10.0f, weight); }

void styleCaption(juce::Label& label, int weight)
{
    label.setFont(captionFont(weight));
    label.setColour(juce::Label::textColourId, zavrin::ui::theme().textTertiary);
    label.setJustificationType(juce::Justification::centredLeft);
    label.setBorderSize({});
    label.setMinimumHorizontalScale(1.0f);
}

void fillNumbers(zavrin::ui::Selector& selector, const char* caption)
{
    for (int id = 1; id <= zavrin::kPhraseSteps; ++id)
        selector.combo.addItem(juce::String(id), id);
    selector.leadingLabel = caption;
    selector.variant = zavrin::ui::Selector::Variant::LabelledDropdown;
    selector.applyVariant();
}

juce::Rectangle<int> toJuce(const zavrin::ui::EditorRect& r) { return {r.x, r.y, r.width, r.height}; }

} // namespace

PhraseEditorComponent::PhraseEditorComponent(ZavrinAudioProcessor& owner) : processor(owner)
{
    setName("PhraseEditorComponent");
    struct Tab
    {
        zavrin::ui::Button* button;
        Mode mode;
        zavrin::ControlId control;
    };
    for (const Tab& tab : {Tab{&phraseTab, Mode::Steps, zavrin::ControlId::PhraseEditorTabPhrase},
                           Tab{&velocityTab, Mode::Velocity, zavrin::ControlId::PhraseEditorTabVelocity},
                           Tab{&strumTab, Mode::Strum, zavrin::ControlId::PhraseEditorTabStrum}})
    {
        zavrin::ui::Button& button = *tab.button;
        button.bindAnalytics(GestureSlot::Main, analyticsBindingFor(tab.control));
        // A click on the tab already selected is no interaction.
        button.clickFilter = [this, mode = tab.mode] { return stepGrid.mode != mode; };
        button.onClick = [this, mode = tab.mode] { selectTab(mode); };
        addAndMakeVisible(button);
    }
    phraseTab.visualState = zavrin::ButtonVisualState::Selected;

    editingCaption.setText(kEditingText, juce::dontSendNotification);
    styleCaption(editingCaption, 400);
    addAndMakeVisible(editingCaption);
    styleCaption(phraseNameLabel, 600);
    addAndMakeVisible(phraseNameLabel);

    zavrin::ui::modal::styleCheckbox(loopToggle);
    loopToggle.markup = "<title>Loop Phrase</title>Repeat the phrase from START to END. Turn off to play one pass "
                        "and park until triggered again.";
    loopToggle.options.size = zavrin::HoverTipSize::Compact;
    loopToggle.side = zavrin::HoverTipSide::Below;
    loopToggle.setHoverTipEnabled(true);
    loopToggle.bindAnalytics(GestureSlot::Main, analyticsBindingFor(zavrin::ControlId::PhraseEditorLoopPhrase));
    loopToggle.onClick = [this] {
        const bool on = loopToggle.getToggleState();
        applyToolbarEdit([on](zavrin::Phrase& p) { p.loop = on; });
    };
    addAndMakeVisible(loopToggle);

    for (int i = 0; i < zavrin::kSubdivisionCount; ++i)
        gridSelector.combo.addItem(juce::String(std::string(zavrin::kSubdivisionNames[std::size_t(i)])), i + 1);
    gridSelector.leadingLabel = "GRID";
    gridSelector.variant = zavrin::ui::Selector::Variant::LabelledDropdown;
    gridSelector.applyVariant();
    gridSelector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(zavrin::ControlId::PhraseEditorGridSubdivision));
    gridSelector.combo.onChange = [this] {
        const int position = gridSelector.combo.getSelectedItemIndex();
        if (position < 0)
            return;
        applyToolbarEdit([position](zavrin::Phrase& p) { p.subdivision = zavrin::Subdivision(position); });
    };
    addAndMakeVisible(gridSelector);

    // START and END: a pick sets one loop bound, kept from emptying the loop, and both menus follow.
    const auto wireLoopMenu = [this](zavrin::ui::Selector& selector, const char* caption, zavrin::ControlId control,
                                     void (*setBound)(zavrin::Phrase&, int)) {
        fillNumbers(selector, caption);
        selector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(control));
        selector.combo.onChange = [this, &selector, setBound] {
            const int id = selector.combo.getSelectedId();
            if (id <= 0)
                return;
            applyToolbarEdit([id, setBound](zavrin::Phrase& p) { setBound(p, id); });
            refreshToolbarFromPhrase();
        };
        addAndMakeVisible(selector);
    };
    wireLoopMenu(startSelector, "START", zavrin::ControlId::PhraseEditorLoopStart, [](zavrin::Phrase& p, int id) {
        p.loopStart = std::uint8_t(zavrin::loopStartForItem(id, p.loopEnd));
    });
    wireLoopMenu(endSelector, "END", zavrin::ControlId::PhraseEditorLoopEnd, [](zavrin::Phrase& p, int id) {
        p.loopEnd = std::uint8_t(zavrin::loopEndForItem(id, p.loopStart));
    });

    stepGrid.onEdit = [this](bool startsNewEdit) { sendEditToProcessor(stepGrid.shownPhrase, startsNewEdit); };
    addAndMakeVisible(stepGrid);

    setEditedPhrase(0);
}

PhraseEditorComponent::~PhraseEditorComponent() = default;

void PhraseEditorComponent::setEditedPhrase(int pad)
{
    stepGrid.resetGesture();
    editedPad = zavrin::clampedPhrasePad(pad);
    zavrin::Phrase phrase;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        phrase = processor.engine.phrase(editedPad);
    }
    stepGrid.setPhrase(phrase);
    const std::string caption = zavrin::phraseEditorCaption(phrase, editedPad);
    phraseNameLabel.setText(juce::String::fromUTF8(caption.data(), int(caption.size())).toUpperCase(),
                            juce::dontSendNotification);
    refreshToolbarFromPhrase();
}

void PhraseEditorComponent::refreshToolbarFromPhrase()
{
    const zavrin::Phrase& phrase = stepGrid.shownPhrase;
    loopToggle.setToggleState(phrase.loop, juce::dontSendNotification);
    gridSelector.combo.setSelectedItemIndex(int(phrase.subdivision), juce::dontSendNotification);
    startSelector.combo.setSelectedId(phrase.loopStart + 1, juce::dontSendNotification);
    endSelector.combo.setSelectedId(phrase.loopEnd, juce::dontSendNotification);
    for (int id = 1; id <= zavrin::kPhraseSteps; ++id)
    {
        startSelector.combo.setItemEnabled(id, zavrin::loopStartItemEnabled(id, phrase.loopEnd));
        endSelector.combo.setItemEnabled(id, zavrin::loopEndItemEnabled(id, phrase.loopStart));
    }
    for (auto* selector : {&gridSelector, &startSelector, &endSelector})
        selector->repaint();
}

zavrin::ui::Button& PhraseEditorComponent::tabButton(Mode tab)
{
    return tab == Mode::Velocity ? velocityTab : tab == Mode::Strum ? strumTab : phraseTab;
}

void PhraseEditorComponent::selectTab(Mode tab)
{
    if (stepGrid.mode == tab)
        return;
    for (const Mode m : {Mode::Steps, Mode::Velocity, Mode::Strum})
    {
        zavrin::ui::Button& button = tabButton(m);
        button.visualState = m == tab ? zavrin::ButtonVisualState::Selected : zavrin::ButtonVisualState::Normal;
        button.repaint();
    }
    stepGrid.setMode(tab);
    reportUse();
}

void PhraseEditorComponent::applyToolbarEdit(const std::function<void(zavrin::Phrase&)>& change)
{
    stepGrid.resetGesture();
    zavrin::Phrase phrase = stepGrid.shownPhrase;
    change(phrase);
    stepGrid.setPhrase(phrase);
    sendEditToProcessor(phrase, true);
}

void PhraseEditorComponent::sendEditToProcessor(const zavrin::Phrase& edited, bool startsNewEdit)
{
    zavrin::Phrase engine;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        engine = processor.engine.phrase(editedPad);
    }
    processor.setPhraseFromEditor(editedPad, zavrin::mergeEditorPhrase(edited, engine, stepGrid.polyphony),
                                  startsNewEdit);
    reportUse();
}

void PhraseEditorComponent::reportUse()
{
    if (onControlUsed)
        onControlUsed();
}

void PhraseEditorComponent::resized()
{
    const int loopWidth = zavrin::ui::modal::CheckboxLookAndFeel::preferredWidth(loopToggle.getButtonText());
    const int captionWidth =
        int(std::ceil(captionFont(400).getStringWidthFloat(juce::String(kEditingText) + " ")));
    const zavrin::ui::PhraseEditorLayout l =
        zavrin::ui::layoutPhraseEditor(getWidth(), getHeight(), loopWidth, captionWidth);
    phraseTab.setBounds(toJuce(l.phraseTab));
    velocityTab.setBounds(toJuce(l.velocityTab));
    strumTab.setBounds(toJuce(l.strumTab));
    editingCaption.setBounds(toJuce(l.editingCaption));
    phraseNameLabel.setBounds(toJuce(l.phraseName));
    loopToggle.setBounds(toJuce(l.loopToggle));
    gridSelector.setBounds(toJuce(l.gridSelector));
    startSelector.setBounds(toJuce(l.startSelector));
    endSelector.setBounds(toJuce(l.endSelector));
    stepGrid.setBounds(toJuce(l.stepGrid));
}
