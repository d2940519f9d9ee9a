/*
 * Checks an open preset menu in two ways: it reads the dropdown's row list for the expected texts,
 * then compares the real screenshot with the editor painted offscreen on a coarse grid inside the
 * card. A failed check doesn't stop the later ones, so one run prints the full list of results.
 * The rows and bounds are read live from the selector, so the menu must still be open as it was
 * when the screenshot was taken.
 */
#include "PresetMenuCheck.h"

#include "ui/main/PluginEditor.h"
#include "ui/toolkit/Selector.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// Hands the result back after printing it, so a caller can fold it into its running verdict.
bool expect(bool ok, const juce::String& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
    return ok;
}

} // namespace

bool checkPresetMenu(const juce::Image& shot, const juce::Image& painted, ZavrinAudioProcessorEditor& editor,
                     const zavrin::ui::Selector& selector, const std::vector<juce::String>& headers,
                     const juce::String& createRow, float scale)
{
    const zavrin::ui::SelectorDropdown& dropdown = selector.dropdown;
    bool ok = expect(dropdown.isShowing(), "the menu is open");
    for (const juce::String& header : headers)
    {
        bool listed = false;
        for (const auto& row : dropdown.rows)
            listed = listed || (row.isHeader && row.text == header);
        // The call stands left of the &&, so it still runs and prints after an earlier failure;
        // the other way round, short-circuiting would drop the line.
        ok = expect(listed, "the \"" + header + "\" header is listed") && ok;
    }
    bool create = false;
    for (const auto& row : dropdown.rows)
        create = create || (row.isAction && row.text == createRow);
    ok = expect(create, "the \"" + createRow + "\" row is listed") && ok;

    // The list's bounds are moved into the editor's coordinates and cut to the window, as a menu
    // can reach past the area both pictures share.
    const juce::Rectangle<int> card =
        editor.getLocalArea(&dropdown, dropdown.listBounds).getIntersection(editor.getLocalBounds());
    int differing = 0, total = 0;
    // Samples every sixth unit, four in from the edges: a 200 x 300 card gives 32 columns and 49
    // rows, 1568 samples.
    for (int y = card.getY() + 4; y < card.getBottom() - 4; y += 6)
        for (int x = card.getX() + 4; x < card.getRight() - 4; x += 6)
        {
            ++total;
            const int sx = int(x * scale), sy = int(y * scale);
            const juce::Colour a = shot.getPixelAt(sx, sy), b = painted.getPixelAt(sx, sy);
            // A channel may be off by up to 3, so small rendering differences don't count as the
            // card.
            const bool near = std::abs(a.getRed() - b.getRed()) <= 3 && std::abs(a.getGreen() - b.getGreen()) <= 3
                              && std::abs(a.getBlue() - b.getBlue()) <= 3;
            differing += near ? 0 : 1;
        }
    // More than a quarter of the samples must differ: of 1568, 392 fail and 393 pass. A card with
    // no samples fails too.
    return expect(total > 0 && differing * 4 > total, "the card covers the window beneath it: "
                                                          + juce::String(differing) + " of " + juce::String(total)
                                                          + " sampled pixels differ")
           && ok;
}
