#include "ui/synth/LfoPanel.h"

#include "engine/core/Lfo.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{

const LfoIds kLfo1Ids{1,
                      "lfo_rate",
                      "lfo_dotted",
                      "lfo_shape",
                      ControlId::LfoShape,
                      ControlId::LfoRateButton,
                      ControlId::LfoDotted,
                      "LFO 1 SHAPE"};
const LfoIds kLfo2Ids{2,
                      "lfo2_rate",
                      "lfo2_dotted",
                      "lfo2_shape",
                      ControlId::Lfo2Shape,
                      ControlId::Lfo2RateButton,
                      ControlId::Lfo2Dotted,
                      "LFO 2 SHAPE"};

namespace
{

const juce::Colour kPageFill{0xA61A1A19};
const juce::Colour kPreviewStroke{0xFFB5B3B0};
constexpr int kShapeInset = 67; // the shape menu starts right of the two tabs
constexpr int kPreviewSamples = 97;

constexpr const char* kShapeTip = "<title>LFO Shape</title>Choose how modulation moves within each cycle.";
constexpr const char* kRateTip =
    "<title>LFO Rate</title>Choose the cycle length in beats or bars, following the current tempo.";
constexpr const char* kDottedTip = "<title>Dotted</title>Lengthen the selected cycle by half, like a dotted note.";
constexpr const char* kTabTip = "<title>LFO Selection</title>Show the controls for LFO 1 or LFO 2. Both can "
                                "modulate sound at the same time.";

void setTip(HoverTipTarget& target, const char* markup)
{
    target.markup = juce::String::fromUTF8(markup);
    target.options.size = HoverTipSize::Compact;
    target.side = HoverTipSide::Below;
    target.setHoverTipEnabled(true);
}

// One complete host gesture, so a host recording automation in touch mode sees the click.
void writeAsGesture(juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(normalised);
    parameter.endChangeGesture();
}

} // namespace

juce::Path lfoShapePreviewPath(int shape)
{
    juce::Path path;
    const auto polyline = [&path](std::initializer_list<juce::Point<float>> points) {
        bool first = true;
        for (const auto p : points)
        {
            if (first)
                path.startNewSubPath(p);
            else
                path.lineTo(p);
            first = false;
        }
    };
    switch (shape)
    {
    case 0:
        path.startNewSubPath(0.0f, 0.5f);
        path.cubicTo(0.15f, 0.0f, 0.35f, 0.0f, 0.5f, 0.5f);
        path.cubicTo(0.65f, 1.0f, 0.85f, 1.0f, 1.0f, 0.5f);
        return path;
    case 1:
        polyline({{0.0f, 0.5f}, {0.25f, 0.0f}, {0.75f, 1.0f}, {1.0f, 0.5f}});
        return path;
    case 2:
        polyline({{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {1.0f, 1.0f}});
        return path;
    case 3:
        polyline({{0.0f, 1.0f}, {1.0f, 0.0f}});
        return path;
    case 4:
        polyline({{0.0f, 0.0f}, {1.0f, 1.0f}});
        return path;
    case 5:
        polyline({{0.0f, 0.6f}, {0.33f, 0.6f}, {0.33f, 0.2f}, {0.66f, 0.2f}, {0.66f, 0.8f}, {1.0f, 0.8f}});
        return path;
    default:
        break;
    }
    if (shape < 0 || shape >= kLfoShapeCount)
        return path;
    for (int k = 0; k < kPreviewSamples; ++k)
    {
        const float x = static_cast<float>(k) / static_cast<float>(kPreviewSamples - 1);
        // The last point stays just inside the cycle, where the curve has not wrapped to its start.
        const float y = 0.5f - 0.5f * lfoShapeValue(static_cast<LfoShape>(shape), std::min(x, 0.9999f));
        if (k == 0)
            path.startNewSubPath(x, y);
        else
            path.lineTo(x, y);
    }
    return path;
}

int litLfoRateButton(float rateValue)
{
    if (!std::isfinite(rateValue))
        return 0;
    return static_cast<int>(std::clamp(std::round(rateValue), 0.0f, static_cast<float>(kLfoRateCount - 1)));
}

LfoControlSetLayout layoutLfoControlSet(int width, int shapeX, const std::array<int, kLfoRateCount>& rateWidths,
                                        int buttonHeight, int dottedWidth)
{
    constexpr int kRateY = 44;
    LfoControlSetLayout out;
    out.shapeSelector = {shapeX, 0, std::max(0, width - shapeX), 28};
    int x = 0;
    for (std::size_t i = 0; i < rateWidths.size(); ++i)
    {
        out.rateButtons[i] = {x, kRateY, rateWidths[i], buttonHeight};
        x += rateWidths[i] + 4;
    }
    const int lastRight = out.rateButtons.back().getRight();
    out.dottedButton = {std::max(width - dottedWidth, lastRight + 12), kRateY, dottedWidth, buttonHeight};
    return out;
}

// ---- One LFO's controls ----------------------------------------------------------------------------

LfoPanel::ControlSet::ControlSet(ZavrinAudioProcessor& owner, const LfoIds& lfoIds) : processor(owner), ids(lfoIds)
{
    const juce::String prefix = "lfo" + juce::String(ids.index);

    shapeSelector.setComponentID(prefix + "_shape");
    setTip(shapeSelector, kShapeTip);
    shapeSelector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ids.shapeControl));
    shapeSelector.leadingLabel = ids.caption;
    auto* shape = parameter(ids.shapeId);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(shape))
        for (int i = 0; i < choice->choices.size(); ++i)
            shapeSelector.combo.addItem(choice->choices[i], i + 1);
    shapeSelector.itemDecorationPainter = [this](juce::Graphics& g, juce::Rectangle<float> area,
                                                 const juce::String& text) { drawShapePreview(g, area, text); };
    shapeSelector.variant = Selector::Variant::Dropdown;
    shapeSelector.applyVariant();
    addAndMakeVisible(shapeSelector);
    if (shape != nullptr)
        shapeAttachment = std::make_unique<ChoiceIdParamAttachment>(*shape, shapeSelector.combo);
    stampMidiLearnTarget(shapeSelector, ids.shapeId);

    const auto* rate = dynamic_cast<juce::AudioParameterChoice*>(parameter(ids.rateId));
    for (int i = 0; i < kLfoRateCount; ++i)
    {
        auto& button = rateButtons[static_cast<std::size_t>(i)];
        button = std::make_unique<Button>(juce::String(), ButtonSize::Small);
        button->setComponentID(prefix + "_rate_" + juce::String(i));
        setTip(*button, kRateTip);
        button->highlightColour = theme().accentTeal;
        auto& label = button->sideLabels[static_cast<std::size_t>(Button::Side::Bottom)];
        label.text = rate != nullptr && i < rate->choices.size() ? rate->choices[i].toUpperCase() : juce::String();
        label.visible = true;
        stampMidiLearnTarget(*button, ids.rateId);
        button->onClick = [this, i] { chooseRate(i); };
        button->bindAnalytics(GestureSlot::Main, analyticsBindingFor(ids.rateControl, i));
        addAndMakeVisible(*button);
    }

    dottedButton.setComponentID(prefix + "_dotted");
    setTip(dottedButton, kDottedTip);
    dottedButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ids.dottedControl));
    dottedButton.highlightColour = theme().accentTeal;
    auto& dottedLabel = dottedButton.sideLabels[static_cast<std::size_t>(Button::Side::Bottom)];
    dottedLabel.text = "DOTTED";
    dottedLabel.visible = true;
    dottedButton.onClick = [this] { toggleDotted(); };
    stampMidiLearnTarget(dottedButton, ids.dottedId);
    addAndMakeVisible(dottedButton);

    refresh();
}

LfoPanel::ControlSet::~ControlSet() = default;

juce::RangedAudioParameter* LfoPanel::ControlSet::parameter(const char* id) const
{
    return processor.valueTreeState.getParameter(id);
}

void LfoPanel::ControlSet::refresh()
{
    const auto* rate = parameter(ids.rateId);
    const int lit = rate != nullptr ? litLfoRateButton(rate->convertFrom0to1(rate->getValue())) : 0;
    for (int i = 0; i < kLfoRateCount; ++i)
    {
        auto& button = *rateButtons[static_cast<std::size_t>(i)];
        const auto state = i == lit ? ButtonVisualState::On : ButtonVisualState::Normal;
        if (button.visualState != state)
        {
            button.visualState = state;
            button.repaint();
        }
    }
    const auto* dotted = parameter(ids.dottedId);
    const auto dottedState =
        dotted != nullptr && dotted->getValue() >= 0.5f ? ButtonVisualState::On : ButtonVisualState::Normal;
    if (dottedButton.visualState != dottedState)
    {
        dottedButton.visualState = dottedState;
        dottedButton.repaint();
    }
}

void LfoPanel::ControlSet::chooseRate(int index)
{
    if (auto* rate = parameter(ids.rateId); rate != nullptr && index >= 0 && index < kLfoRateCount)
        writeAsGesture(*rate, rate->convertTo0to1(static_cast<float>(index)));
}

void LfoPanel::ControlSet::toggleDotted()
{
    if (auto* dotted = parameter(ids.dottedId))
        writeAsGesture(*dotted, dotted->getValue() >= 0.5f ? 0.0f : 1.0f);
}

void LfoPanel::ControlSet::drawShapePreview(juce::Graphics& g, juce::Rectangle<float> area,
                                            const juce::String& itemText) const
{
    // The item's position among the menu's items is its shape.
    int shape = -1;
    int position = 0;
    for (juce::PopupMenu::MenuItemIterator it(*shapeSelector.combo.getRootMenu(), true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator || item.isSectionHeader || item.itemID == 0)
            continue;
        if (item.text == itemText)
        {
            shape = position;
            break;
        }
        ++position;
    }
    const juce::Path unit = lfoShapePreviewPath(shape);
    if (unit.isEmpty())
        return;
    juce::Path path = unit;
    path.applyTransform(juce::AffineTransform::scale(area.getWidth(), area.getHeight())
                            .translated(area.getX(), area.getY()));
    g.setColour(kPreviewStroke);
    g.strokePath(path, juce::PathStrokeType(1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void LfoPanel::ControlSet::resized()
{
    std::array<int, kLfoRateCount> widths{};
    for (std::size_t i = 0; i < widths.size(); ++i)
        widths[i] = rateButtons[i]->preferredBounds().getWidth();
    const auto l = layoutLfoControlSet(getWidth(), shapeX, widths, rateButtons[0]->preferredBounds().getHeight(),
                                       dottedButton.preferredBounds().getWidth());
    shapeSelector.setBounds(l.shapeSelector);
    for (std::size_t i = 0; i < widths.size(); ++i)
        rateButtons[i]->setBounds(l.rateButtons[i]);
    dottedButton.setBounds(l.dottedButton);
}

// ---- The page ------------------------------------------------------------------------------------

LfoPanel::LfoPanel(ZavrinAudioProcessor& owner) : processor(owner)
{
    controlSets[0] = std::make_unique<ControlSet>(processor, kLfo1Ids);
    controlSets[1] = std::make_unique<ControlSet>(processor, kLfo2Ids);
    for (auto& set : controlSets)
    {
        set->shapeX = kShapeInset;
        set->resized();
        addChildComponent(*set);
    }
    for (int k = 0; k < 2; ++k)
    {
        const juce::String caption(k + 1);
        auto& tab = tabButtons[static_cast<std::size_t>(k)];
        tab = std::make_unique<Button>(caption, ButtonSize::Medium);
        tab->setComponentID("lfoSwitch_" + caption);
        setTip(*tab, kTabTip);
        // Rounded only on the pair's outer side, so the two read as one switch.
        tab->corners = k == 0 ? RoundedCorners{true, false, true, false} : RoundedCorners{false, true, false, true};
        tab->highlightColour = theme().accentTeal;
        tab->bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::LfoSelect, k));
        tab->onClick = [this, k] { chooseTab(k); };
        addAndMakeVisible(*tab);
    }
    showTab(processor.lfoPanelSelection >= 1 ? 1 : 0);
    startTimer(33);
}

LfoPanel::~LfoPanel() { stopTimer(); }

void LfoPanel::paint(juce::Graphics& g)
{
    g.setColour(kPageFill);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 5.0f);
}

void LfoPanel::resized()
{
    // The sets reach 4 px short of the bottom, not 16: the rate buttons' captions hang below them
    // and would be cut off on the window's 101 px page.
    const juce::Rectangle<int> area(16, 16, std::max(getWidth() - 32, 0), std::max(getHeight() - 20, 0));
    for (auto& set : controlSets)
        set->setBounds(area);
    tabButtons[0]->setBounds(16, 16, 28, 28);
    tabButtons[1]->setBounds(45, 16, 28, 28);
}

void LfoPanel::showTab(int tab)
{
    selectedLfo = tab >= 1 ? 1 : 0;
    processor.lfoPanelSelection = selectedLfo;
    for (int k = 0; k < 2; ++k)
    {
        const bool shown = k == selectedLfo;
        controlSets[static_cast<std::size_t>(k)]->setVisible(shown);
        auto& tabButton = *tabButtons[static_cast<std::size_t>(k)];
        tabButton.visualState = shown ? ButtonVisualState::On : ButtonVisualState::Normal;
        tabButton.repaint();
    }
    repaint();
}

void LfoPanel::chooseTab(int tab)
{
    if (tab != selectedLfo)
        showTab(tab);
    if (onLfoTabChosen)
        onLfoTabChosen(tab >= 1 ? 1 : 0);
}

void LfoPanel::timerCallback()
{
    // A tab restored with the plug-in state, or chosen in another window, shows here too.
    const int stored = processor.lfoPanelSelection >= 1 ? 1 : 0;
    if (stored != selectedLfo)
        showTab(stored);
    for (auto& set : controlSets)
        set->refresh();
}

} // namespace zavrin::ui
