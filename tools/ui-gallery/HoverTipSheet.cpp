#include "GallerySheets.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/HoverTip.h"
#include "ui/toolkit/Theme.h"

namespace zavrin::gallery
{
namespace
{

// Hover tips of both sizes beside stand-in controls, placed the way a target places them, with every
// run style of the markup.
class HoverTipSheet : public juce::Component
{
public:
    HoverTipSheet()
    {
        // Must come before the add() calls: add() passes getWidth() and getHeight() on as the area
        // to place tips in, and both are zero until now.
        setSize(1040, 640);
        const char* styled = "<title>Voice 1 Filter</title>Enable <b>filtering</b> of Voice 1 to <semibold>shape"
                             "</semibold> and <i>modulate</i> its tone. <u>Underlined</u>, <s>struck through</s> "
                             "and <medium>medium</medium> runs wrap with the rest.";
        add({40, 90, 90, 28}, HoverTipSize::Standard, HoverTipSide::Below, styled, "Standard, below");
        add({560, 90, 90, 28}, HoverTipSize::Compact, HoverTipSide::Below, styled, "Compact, below");
        add({830, 90, 90, 28}, HoverTipSize::Compact, HoverTipSide::Below,
            "<title>Tempo</title>\n<i>Beats</i> per minute", "Compact, title only line break");
        // The control ends at 560 + 28 = 588, which leaves 52 px to the sheet's bottom edge at
        // 640.
        add({40, 560, 90, 28}, HoverTipSize::Standard, HoverTipSide::Below,
            "<title>Hold</title>Keeps the chord sounding after the pad is released.",
            "Standard at the bottom edge: flips above");
        add({560, 560, 90, 28}, HoverTipSize::Compact, HoverTipSide::Right, "Save the bank", "Compact, right");
        // Angle brackets and ampersands are markup syntax, so a plain label is escaped to have
        // them drawn as text.
        add({830, 560, 90, 28}, HoverTipSize::Compact, HoverTipSide::Below,
            juce::String(escapeHoverTipMarkup("Pad <7> & friends")), "Compact, escaped label");
    }

    void paint(juce::Graphics& g) override
    {
        const ui::Theme& t = ui::theme();
        g.fillAll(t.windowBackground);
        g.setColour(t.textTertiary);
        g.setFont(ui::sansFontPt(16.0f, 700));
        g.drawText("Hover tips: Standard and Compact, every run style", 20, 16, 800, 24,
                   juce::Justification::centredLeft);
        for (const auto& control : controls)
        {
            g.setColour(t.buttonFill);
            g.fillRoundedRectangle(control.bounds.toFloat(), t.radiusControl);
            g.setColour(t.border);
            g.drawRoundedRectangle(control.bounds.toFloat().reduced(0.5f), t.radiusControl, 1.0f);
            g.setColour(t.textMuted);
            g.setFont(ui::sansFontPt(9.5f, 500));
            g.drawText(control.caption, control.bounds.getX(), control.bounds.getY() - 20, 300, 16,
                       juce::Justification::centredLeft);
        }
    }

private:
    struct StandIn
    {
        juce::Rectangle<int> bounds;
        juce::String caption;
    };

    void add(juce::Rectangle<int> control, HoverTipSize size, HoverTipSide side, const juce::String& markup,
             const juce::String& caption)
    {
        controls.push_back({control, caption});
        auto tip = std::make_unique<ui::HoverTip>();
        tip->options.size = size;
        tip->markup = markup;
        // Size and markup are set before this, and the width and line count read after it, so the
        // card is measured for this text.
        tip->relayout();
        const juce::Rectangle<int> card = ui::hoverTipCardSize(tip->width, tip->heightInLines, size);
        HoverTipPlacementInput in;
        in.anchorX = control.getX();
        in.anchorY = control.getY();
        in.anchorWidth = control.getWidth();
        in.anchorHeight = control.getHeight();
        in.areaWidth = getWidth();
        in.areaHeight = getHeight();
        in.tipWidth = card.getWidth();
        in.tipHeight = card.getHeight();
        in.gap = hoverTipSizeSpec(size).anchorGap;
        in.margin = 4;
        in.side = side;
        const HoverTipPlacement placement = computeHoverTipPlacement(in);
        // The placement is worked out for the card alone, but the component also holds the shadow
        // around it. Moving up and left by m and growing by 2 * m keeps the card exactly at the
        // computed position.
        constexpr int m = ui::kHoverTipShadowMargin;
        tip->setBounds(placement.position.x - m, placement.position.y - m, card.getWidth() + 2 * m,
                       card.getHeight() + 2 * m);
        addAndMakeVisible(*tip);
        // The vector takes over ownership; the tip itself stays at the same address, so the
        // parent's child pointer remains valid.
        tips.push_back(std::move(tip));
    }

    std::vector<StandIn> controls;
    std::vector<std::unique_ptr<ui::HoverTip>> tips;
};

} // namespace

std::unique_ptr<juce::Component> makeHoverTipSheet()
{
    return std::make_unique<HoverTipSheet>();
}

} // namespace zavrin::gallery
