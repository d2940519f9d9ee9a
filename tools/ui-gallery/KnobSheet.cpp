/*
 * Lays out knobs in a grid with a row for each kind and a pair of columns for each size, the first
 * showing the caption and the second the readout. kinds() is the table behind it: the constructor
 * builds and configures widgets from it, and paint() calls it again to name the rows, so both
 * follow the same order. One more row below the table shows captions placed to the left. Positions
 * in both methods come from the same cell constants.
 */
#include "KnobSheet.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/KnobWithLabel.h"
#include "ui/toolkit/Theme.h"

#include <functional>
#include <vector>

namespace zavrin::gallery
{
namespace
{

using ui::KnobSize;
using ui::KnobWithLabel;
using ui::theme;

juce::String percent(float v)
{
    return juce::String(juce::roundToInt(v * 100.0f)) + " %";
}

juce::String signedPercent(float v)
{
    const int p = juce::roundToInt((v - 0.5f) * 200.0f);
    return (p > 0 ? "+" : "") + juce::String(p) + " %";
}

struct Kind
{
    const char* name;
    const char* caption;
    std::function<juce::String(float)> formatter;
    std::function<void(ui::ZavrinKnob&, bool readout)> setUp; // the readout column shows another value
};

// A new entry adds a row to the grid, to the row names and to the sheet's height, since all of
// them use this list's size.
std::vector<Kind> kinds()
{
    return {
        {"plain", "CUTOFF", percent,
         [](ui::ZavrinKnob& k, bool readout) { k.value = readout ? 0.35f : 0.7f; }},
        {"bipolar", "PAN", signedPercent,
         [](ui::ZavrinKnob& k, bool readout) {
             k.bipolar = true;
             k.value = readout ? 0.3f : 0.75f;
         }},
        {"stepped", "OCTAVE", [](float v) { return juce::String(juce::roundToInt(v * 4.0f) - 2); },
         [](ui::ZavrinKnob& k, bool readout) {
             // The snap points are quarters because the formatter computes v * 4 - 2: 0.25 reads
             // -1 and 0.75 reads 1, so each stop lands on a whole number from -2 to 2.
             k.snapToValues = true;
             k.snapValues = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
             k.value = readout ? 0.25f : 0.75f;
         }},
        {"detent dots", "SWING", percent,
         [](ui::ZavrinKnob& k, bool readout) {
             k.showDetentDots = true;
             k.detents = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
             k.value = readout ? 0.5f : 0.6f;
         }},
        {"one-sided", "RETRIGGER", [](float v) { return v < 0.2f ? juce::String("OFF") : percent(v); },
         [](ui::ZavrinKnob& k, bool readout) {
             // The anchor equals the formatter's threshold, below which the text is "OFF". The
             // readout column's 0.0 therefore reads "OFF", while 0.65 would read "65 %".
             k.anchor = 0.2f;
             k.anchorAllowsAbove = true;
             k.snapValues = {0.0f};
             k.value = readout ? 0.0f : 0.65f;
         }},
        {"modulated", "RESONANCE", percent,
         [](ui::ZavrinKnob& k, bool readout) {
             k.value = 0.4f;
             k.modulatedValue = readout ? 0.15f : 0.8f;
             if (readout)
                 k.accentColour = theme().accentTeal;
         }},
    };
}

class KnobSheet : public juce::Component
{
public:
    KnobSheet()
    {
        const KnobSize sizes[] = {KnobSize::Small, KnobSize::Medium, KnobSize::Large};
        const auto allKinds = kinds();
        for (size_t row = 0; row < allKinds.size(); ++row)
        {
            const Kind& kind = allKinds[row];
            for (int column = 0; column < 6; ++column)
            {
                // Halving the column picks the size and its parity picks the readout: column 3 is
                // sizes[1], Medium, with the readout showing.
                const KnobSize size = sizes[column / 2];
                const bool readout = column % 2 == 1;
                auto widget = std::make_unique<KnobWithLabel>(kind.caption, kind.formatter, size);
                // Runs before showReadout(), so the knob already holds this column's value when
                // the readout appears.
                kind.setUp(widget->knob, readout);
                place(*widget, column, int(row));
                if (readout)
                    widget->showReadout();
                widgets.push_back(std::move(widget));
            }
        }
        // Captions to the left of the knob, one per size.
        for (int column = 0; column < 3; ++column)
        {
            // These widgets span two cells each, 220 px, and are centred by their preferred width.
            // The caption placement is set before that width is asked for, and the height is just
            // the knob's diameter because nothing sits beneath it.
            auto widget = std::make_unique<KnobWithLabel>("GLIDE", percent, sizes[column]);
            widget->captionPlacement = 1;
            widget->knob.value = 0.3f + 0.2f * float(column);
            const int d = ui::knobSizeMetrics(sizes[column]).diameter;
            const int w = widget->preferredWidth();
            addAndMakeVisible(*widget);
            widget->setBounds(kLabelWidth + column * 2 * kCellWidth + (2 * kCellWidth - w) / 2,
                              kTop + int(allKinds.size()) * kRowHeight + (kRowHeight - d) / 2, w, d);
            widgets.push_back(std::move(widget));
        }
        // With six kinds this makes 150 + 660 + 20 = 830 px wide and 70 + 7 * 120 + 10 = 920 px
        // high; the extra row holds the left captions.
        setSize(kLabelWidth + 6 * kCellWidth + 20, kTop + (int(allKinds.size()) + 1) * kRowHeight + 10);
    }

    void paint(juce::Graphics& g) override
    {
        const ui::Theme& t = theme();
        g.fillAll(t.windowBackground);
        g.setColour(t.textTertiary);
        g.setFont(ui::sansFontPt(16.0f, 700));
        g.drawText("Knobs: small 43, medium 55, large 82 px; caption, then readout while dragging", 20, 16, 900,
                   24, juce::Justification::centredLeft);

        g.setFont(ui::sansFontPt(9.5f, 500));
        const char* columns[] = {"small", "small readout", "medium", "medium readout", "large", "large readout"};
        for (int column = 0; column < 6; ++column)
        {
            g.setColour(t.textMuted);
            g.drawText(columns[column], kLabelWidth + column * kCellWidth, 48, kCellWidth, 16,
                       juce::Justification::centred);
        }
        const auto allKinds = kinds();
        // Runs one past the table on purpose: the last pass names the row of left captions, and
        // the conditional below keeps it from indexing allKinds there.
        for (size_t row = 0; row <= allKinds.size(); ++row)
        {
            g.setColour(t.textSecondary);
            g.drawText(row < allKinds.size() ? allKinds[row].name : "caption to the left", 20,
                       kTop + int(row) * kRowHeight, kLabelWidth - 24, kRowHeight, juce::Justification::centredLeft);
        }
    }

private:
    // Centres knob, gap and caption as one block in the cell. The widget is as wide as the knob,
    // so an 82 px diameter starts (110 - 82) / 2 = 14 px into its cell.
    void place(KnobWithLabel& widget, int column, int row)
    {
        const ui::KnobSizeMetrics metrics = ui::knobSizeMetrics(widget.knob.size);
        const int height = metrics.diameter + metrics.captionGap + metrics.captionHeight;
        addAndMakeVisible(widget);
        widget.setBounds(kLabelWidth + column * kCellWidth + (kCellWidth - metrics.diameter) / 2,
                         kTop + row * kRowHeight + (kRowHeight - height) / 2, metrics.diameter, height);
    }

    static constexpr int kLabelWidth = 150;
    static constexpr int kCellWidth = 110;
    static constexpr int kRowHeight = 120;
    static constexpr int kTop = 70;

    std::vector<std::unique_ptr<KnobWithLabel>> widgets;
};

} // namespace

std::unique_ptr<juce::Component> makeKnobSheet()
{
    return std::make_unique<KnobSheet>();
}

} // namespace zavrin::gallery
