/*
 * Arranges sample pads in a five-column grid, with a pair of drag cards beneath. The constructor
 * walks a table of states, makes a pad for each and lets the entry's function change it, recording
 * a caption rectangle above it. paint() needs just those recorded captions and the background,
 * because pads and cards are child components that draw themselves.
 */
#include "GallerySheets.h"

#include "ui/pads/DragGhost.h"
#include "ui/pads/PadButton.h"
#include "ui/toolkit/Theme.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace zavrin::gallery
{
namespace
{

constexpr int kMargin = 24;
constexpr int kCaption = 20;
constexpr int kPadWidth = 92;
constexpr int kPadHeight = 68;
constexpr int kGap = 28;

struct PadState
{
    const char* caption;
    // Called once on a fresh pad that already has its default label, so an entry sets just what
    // differs from a plain pad.
    std::function<void(PadButton&)> apply;
};

// Pads in each of their states on the dark card the grids sit on, then the card a drag shows,
// glowing and empty.
class PadSheet : public juce::Component
{
public:
    PadSheet()
    {
        const std::vector<PadState> states = {
            {"Plain", [](PadButton&) {}},
            {"Hovered", [](PadButton& p) { p.hovered = true; }},
            {"Lit", [](PadButton& p) { p.setLit(true); }},
            {"Queued at 0.5", [](PadButton& p) { p.setQueued(true); p.setGlowLevel(0.5f); }},
            {"Lit, waiting", [](PadButton& p) { p.setLit(true); p.setWaiting(true); p.setGlowLevel(0.45f); }},
            {"Phrase lit", [](PadButton& p) { p.setHighlightColour(ui::theme().accentTeal); p.setLit(true); }},
            {"Selected", [](PadButton& p) { p.setSelected(true); }},
            {"Lit, selected", [](PadButton& p) { p.setLit(true); p.setSelected(true); }},
            {"Two lines", [](PadButton& p) { p.setLabel("Cmaj7 add9 over E"); }},
            {"Cut short", [](PadButton& p) { p.setLabel("Cmaj7 add9 over E bass with a long tail"); }},
            {"Empty slot", [](PadButton& p) { p.setEmptySlot(true); }},
            {"Empty, hovered", [](PadButton& p) { p.setEmptySlot(true); p.hovered = true; }},
            {"Empty, selected", [](PadButton& p) { p.setEmptySlot(true); p.setSelected(true); }},
        };
        constexpr int columns = 5;
        for (std::size_t i = 0; i < states.size(); ++i)
        {
            auto pad = std::make_unique<PadButton>();
            pad->setLabel("Am7");
            states[i].apply(*pad);
            // Fills the grid row by row: index 7, "Lit, selected", goes to column 2, row 1, at x =
            // 24 + 2 * 120 = 264 and y = 44 + 116 = 160.
            const int column = static_cast<int>(i) % columns;
            const int row = static_cast<int>(i) / columns;
            pad->setBounds(kMargin + column * (kPadWidth + kGap), kMargin + kCaption + row * (kPadHeight + kGap + kCaption),
                           kPadWidth, kPadHeight);
            // The caption takes the strip directly above the pad, at the pad's width; the row step
            // includes kCaption to keep that strip free.
            captions.push_back({states[i].caption, pad->getBounds().translated(0, -kCaption).withHeight(kCaption)});
            addAndMakeVisible(*pad);
            pads.push_back(std::move(pad));
        }
        // The 3 is the number of pad rows: thirteen states in five columns fill three, which puts
        // the cards at 44 + 3 * 116 = 392. A sixteenth state would start a fourth row and need
        // this raised, or the cards would cover it.
        const int ghostTop = kMargin + kCaption + 3 * (kPadHeight + kGap + kCaption);
        for (int i = 0; i < 2; ++i)
        {
            auto& ghost = ghosts[static_cast<std::size_t>(i)];
            ghost.label = "Cmaj7";
            ghost.showsEmpty = i == 1;
            // The size uses DragGhost's own margin on both sides of a pad-sized card, not this
            // sheet's kMargin.
            ghost.setBounds(kMargin + i * (kPadWidth + 24 + kGap), ghostTop, kPadWidth + 2 * DragGhost::kMargin,
                            kPadHeight + 2 * DragGhost::kMargin);
            captions.push_back({i == 0 ? "Dragged pad" : "Dragged empty pad",
                                ghost.getBounds().translated(0, -kCaption).withHeight(kCaption)});
            addAndMakeVisible(ghost);
        }
        // Comes to 620 px by 508 px; the gaps are one fewer than the columns, as none follows the
        // last.
        setSize(2 * kMargin + columns * kPadWidth + (columns - 1) * kGap, ghostTop + kPadHeight + 24 + kMargin);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(ui::theme().cardFill);
        for (const auto& [text, area] : captions)
            caption(g, text, area);
    }

private:
    std::vector<std::unique_ptr<PadButton>> pads;
    std::array<DragGhost, 2> ghosts;
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> captions;
};

} // namespace

std::unique_ptr<juce::Component> makePadSheet()
{
    return std::make_unique<PadSheet>();
}

} // namespace zavrin::gallery
