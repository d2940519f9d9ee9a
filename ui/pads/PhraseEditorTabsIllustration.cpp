#include "ui/pads/PhraseEditorTabsIllustration.h"

#include "ui/pads/rules/TabsIllustrationPattern.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ItalicLabel.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{

using Mode = StepGridComponent::Mode;

constexpr int kPanelGap = 50;
constexpr int kTitleHeight = 28;
constexpr int kGridGap = 12;
constexpr float kRowPitch = 30.0f;
constexpr float kCellHeight = 24.0f;
constexpr float kColumnGap = 4.0f;
constexpr int kGridBlock = 114;
constexpr int kCaptionGap = 12;
constexpr int kHelpPagePanelWidth = 189; // the panel width at the help page's 668 px
constexpr int kBaseHeight = 166;         // title, gaps and grid block

juce::Font titleFont() { return zavrin::ui::sansFontPt(13.0f, 600); }
juce::Font captionFont() { return zavrin::ui::sansFontPt(13.0f, 500); }


struct MiniGrid
{
    float x = 0, y = 0, cellWidth = 0;

    juce::Rectangle<float> cell(int row, int step) const
    {
        return {x + float(step) * (cellWidth + kColumnGap), y + float(row) * kRowPitch, cellWidth, kCellHeight};
    }

    juce::Path shape(int row, int step, const zavrin::StepCellFlags& flags, bool withConnector) const
    {
        const juce::Rectangle<float> r = cell(row, step);
        const float radius = zavrin::ui::theme().radiusControl;
        juce::Path path;
        path.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, flags.startCap,
                                 flags.endCap, flags.startCap, flags.endCap);
        if (withConnector && flags.joinNext)
            path.addRectangle(r.getRight(), r.getY() + 8.0f, kColumnGap, 8.0f);
        return path;
    }

    juce::Path plain(int row, int step) const { return shape(row, step, zavrin::StepCellFlags{}, false); }
};

void paintMiniGrid(juce::Graphics& g, const MiniGrid& grid, Mode mode)
{
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    const zavrin::MiniGridFlags flags = zavrin::miniGridFlags();
    for (int step = 0; step < zavrin::kMiniGridSteps; ++step)
    {
        const zavrin::MiniPatternStep& pattern = zavrin::kPattern[std::size_t(step)];
        // A velocity bar of a step that starts no note is pale.
        const float pale = zavrin::miniStepStartsNote(step) ? 1.0f : 0.5f;
        for (int row = 0; row < zavrin::kMiniGridRows; ++row)
        {
            const zavrin::StepCellFlags& f = flags[std::size_t(row)][std::size_t(step)];
            if (mode == Mode::Velocity)
            {
                g.setColour(zavrin::ui::withScaledAlpha(t.stepGridLine, pale));
                g.fillPath(grid.plain(row, step));
                if (f.covered)
                {
                    g.setColour(t.stepOn.withAlpha(juce::uint8(0x59)));
                    g.fillPath(grid.shape(row, step, f, true));
                }
                if (zavrin::kMiniGridRows - row <= pattern.velocityLevel)
                {
                    g.setColour(zavrin::ui::withScaledAlpha(t.stepAccent, pale));
                    g.fillPath(grid.plain(row, step));
                }
                continue;
            }
            juce::Colour colour = f.covered ? t.stepOn : t.stepGridLine;
            if (mode == Mode::Strum)
                colour = colour.withAlpha(juce::uint8(0x59));
            g.setColour(colour);
            g.fillPath(grid.shape(row, step, f, true));
        }
        if (mode == Mode::Strum && pattern.strumDirection != 0)
        {
            const bool up = pattern.strumDirection > 0;
            const juce::Rectangle<float> c = grid.cell(up ? zavrin::kMiniGridRows - 1 : 0, step);
            const float half = 0.2f * grid.cellWidth;
            const float tipY = c.getY() + (up ? 7.2f : 16.8f);
            const float baseY = c.getY() + (up ? 16.8f : 7.2f);
            juce::Path arrow;
            arrow.addTriangle(c.getCentreX(), tipY, c.getCentreX() - half, baseY, c.getCentreX() + half, baseY);
            g.setColour(t.stepGlyph);
            g.fillPath(arrow);
        }
    }
}

} // namespace

const std::array<PhraseEditorTabsIllustration::Panel, 3> PhraseEditorTabsIllustration::kPanels = {{
    {"PHRASE EDITOR", "Which steps play, and which voices sound on each", Mode::Steps},
    {"VELOCITY EDITOR", "How hard every step hits", Mode::Velocity},
    {"STRUM EDITOR", "Whether a step rolls up or down like a strum", Mode::Strum},
}};

PhraseEditorTabsIllustration::~PhraseEditorTabsIllustration() = default;

int PhraseEditorTabsIllustration::preferredHeightForWidth(int)
{
    const juce::Font font = captionFont();
    int tallest = 0;
    for (const Panel& panel : kPanels)
        tallest = std::max(tallest, juce::roundToInt(float(zavrin::ui::wrappedLineCount(font, panel.caption,
                                                                                          kHelpPagePanelWidth))
                                                     * font.getHeight()));
    const int captions = tallest;
    return captions < 1 ? kBaseHeight : kBaseHeight + captions;
}

void PhraseEditorTabsIllustration::paint(juce::Graphics& g)
{
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    const int w = getWidth();
    const int h = getHeight();
    const int panelWidth = zavrin::illustrationPanelWidth(w);
    if (panelWidth <= 0 || h <= 0)
        return;
    const int titleRow = std::min(h, kTitleHeight);
    const juce::Font title = titleFont();

    for (int p = 0; p < int(kPanels.size()); ++p)
    {
        const Panel& panel = kPanels[std::size_t(p)];
        const int x = p * (panelWidth + kPanelGap);

        // The title pill, as wide as its text plus 28 px, kept within the panel when wider.
        const juce::String titleText(panel.title);
        const int pillWidth = int(std::ceil(title.getStringWidthFloat(titleText))) + 28;
        const int pillX = pillWidth > panelWidth ? x - (pillWidth - panelWidth) / 2 : x;
        const juce::Rectangle<int> pill(pillX, (titleRow - kTitleHeight) / 2, pillWidth, kTitleHeight);
        g.setColour(t.buttonFillOn);
        g.fillRoundedRectangle(pill.toFloat(), t.radiusControl);
        g.setColour(t.buttonTextOn);
        g.setFont(title);
        g.drawText(titleText, pill, juce::Justification::centred, true);

        // The grid below the title, closer when the drawing is short.
        const int gridTop = titleRow + std::min(kGridGap, std::max(0, h - titleRow));
        MiniGrid grid{float(x), float(gridTop), (float(panelWidth) - 12.0f) / 4.0f};
        if (grid.cellWidth > 0.0f)
            paintMiniGrid(g, grid, panel.mode);

        const int captionTop = gridTop + kGridBlock + kCaptionGap;
        const juce::Font caption = captionFont();
        g.setColour(t.textMuted);
        g.setFont(caption);
        g.drawMultiLineText(panel.caption, x, captionTop + juce::roundToInt(caption.getAscent()), panelWidth);
    }
}
