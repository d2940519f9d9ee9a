/*
 * Supplies the list of all gallery sheets and implements three of them: the theme's colours and
 * radii, the highlight fill, and the type faces. These three have no child controls; each fixes
 * its size in the constructor from its grid constants and draws everything in paint from the
 * current theme. Each list entry pairs a name with a function that builds the sheet, so collecting
 * the list creates no component. Because the size constants, the loops and the tables in paint are
 * separate, they have to be changed together.
 */
#include "GallerySheets.h"

#include "KnobSheet.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

namespace zavrin::gallery
{
namespace
{

using ui::theme;

// Every colour of the palette by name, in the palette's order.
std::vector<std::pair<juce::String, juce::Colour>> paletteColours()
{
    // The entries are copies taken at the time of the call, so the list does not follow a later
    // theme change. Nothing ties it to ui::Theme: a new colour there stays off the sheet until it
    // is added here.
    const ui::Theme& t = theme();
    std::vector<std::pair<juce::String, juce::Colour>> colours = {
        {"windowBackground", t.windowBackground}, {"panelFill", t.panelFill}, {"cardFill", t.cardFill},
        {"raisedFill", t.raisedFill}, {"sunkenFill", t.sunkenFill}, {"scrim", t.scrim},
        {"scrimLight", t.scrimLight}, {"shadow", t.shadow}, {"border", t.border},
        {"borderStrong", t.borderStrong}, {"borderBright", t.borderBright}, {"divider", t.divider},
        {"hairline", t.hairline}, {"textPrimary", t.textPrimary}, {"textSecondary", t.textSecondary},
        {"textTertiary", t.textTertiary}, {"textMuted", t.textMuted}, {"textOnAccent", t.textOnAccent},
        {"accentAmber", t.accentAmber}, {"accentAmberDeep", t.accentAmberDeep}};
    // The scales are looped over, so their length may change, and labels come out as
    // amberScale[0], amberScale[1] and so on. There are 74 single entries, which leaves 22 places
    // in the 96-cell grid for both scales together.
    for (size_t i = 0; i < t.amberScale.size(); ++i)
        colours.emplace_back("amberScale[" + juce::String(int(i)) + "]", t.amberScale[i]);
    colours.insert(colours.end(), {{"accentTeal", t.accentTeal}, {"accentTealDeep", t.accentTealDeep}});
    for (size_t i = 0; i < t.tealScale.size(); ++i)
        colours.emplace_back("tealScale[" + juce::String(int(i)) + "]", t.tealScale[i]);
    colours.insert(colours.end(), {
        {"danger", t.danger}, {"accentRose", t.accentRose}, {"buttonFill", t.buttonFill},
        {"buttonFillOn", t.buttonFillOn}, {"buttonText", t.buttonText}, {"buttonTextOn", t.buttonTextOn},
        {"indicatorOff", t.indicatorOff}, {"fieldFill", t.fieldFill}, {"fieldBorder", t.fieldBorder},
        {"fieldText", t.fieldText}, {"fieldCaption", t.fieldCaption}, {"glyph", t.glyph},
        {"checkboxTick", t.checkboxTick}, {"selectorFill", t.selectorFill}, {"selectorBorder", t.selectorBorder},
        {"selectorText", t.selectorText}, {"selectorCaption", t.selectorCaption},
        {"selectorChevron", t.selectorChevron}, {"selectorBadgeFill", t.selectorBadgeFill},
        {"selectorBadgeText", t.selectorBadgeText}, {"knobTrack", t.knobTrack},
        {"knobTrackShadow", t.knobTrackShadow}, {"knobCapFar", t.knobCapFar}, {"knobCapNear", t.knobCapNear},
        {"knobRimNear", t.knobRimNear}, {"knobRimFar", t.knobRimFar}, {"knobPointer", t.knobPointer},
        {"knobShadow", t.knobShadow}, {"knobDetentDot", t.knobDetentDot},
        {"knobDetentShadow", t.knobDetentShadow}, {"meterTrack", t.meterTrack}, {"meterLow", t.meterLow},
        {"meterHigh", t.meterHigh}, {"meterThumb", t.meterThumb}, {"padFill", t.padFill},
        {"padFillAlt", t.padFillAlt}, {"padText", t.padText}, {"padSheen", t.padSheen},
        {"joystickWell", t.joystickWell}, {"joystickPuck", t.joystickPuck},
        {"joystickPuckRimTop", t.joystickPuckRimTop}, {"joystickPuckRimBottom", t.joystickPuckRimBottom},
        {"joystickArrow", t.joystickArrow}, {"tipFill", t.tipFill}, {"tipTitleText", t.tipTitleText},
        {"tipBodyText", t.tipBodyText}, {"stepGridLine", t.stepGridLine}, {"stepOn", t.stepOn},
        {"stepAccent", t.stepAccent}, {"stepOutline", t.stepOutline}, {"stepHighlight", t.stepHighlight},
        {"stepGlyph", t.stepGlyph},
    });
    return colours;
}

// Same look as sheetHeading, but at a position the caller chooses and 800 pixels wide.
void heading(juce::Graphics& g, const juce::String& text, int x, int y)
{
    g.setColour(theme().textTertiary);
    g.setFont(ui::sansFontPt(16.0f, 700));
    g.drawText(text, x, y, 800, 24, juce::Justification::centredLeft);
}

// The 96 colours as swatches on the window background, then the four corner radii.
class ThemeSheet : public juce::Component
{
public:
    // Comes to 6 * 196 + 40 = 1216 by 60 + 16 * 30 + 110 = 650. The last 110 pixels hold the row
    // of radii.
    ThemeSheet() { setSize(kColumns * kCellWidth + 2 * kMargin, 60 + kRows * kCellHeight + 110); }

    void paint(juce::Graphics& g) override
    {
        const ui::Theme& t = theme();
        g.fillAll(t.windowBackground);
        heading(g, "Theme \"" + t.name + "\": 96 colours and 4 radii", kMargin, 16);

        const auto colours = paletteColours();
        for (size_t i = 0; i < colours.size(); ++i)
        {
            // Fills each column from top to bottom before starting the next. Entry 17 lands in
            // column 1, row 1, at x 20 + 196 = 216 and y 56 + 30 = 86. An entry past the 96th
            // would start a seventh column, which the sheet's width does not allow for.
            const int column = int(i) / kRows;
            const int row = int(i) % kRows;
            const int x = kMargin + column * kCellWidth;
            const int y = 56 + row * kCellHeight;
            const juce::Rectangle<float> swatch(float(x), float(y + 3), 36.0f, 22.0f);
            // A checkerboard under the swatch shows the translucent members.
            g.fillCheckerBoard(swatch, 6.0f, 6.0f, juce::Colour(0xFF2A2A2A), juce::Colour(0xFF444444));
            // Drawn over the checkerboard, not instead of it, so a colour with alpha lets the
            // pattern through while an opaque one hides it.
            g.setColour(colours[i].second);
            g.fillRect(swatch);
            g.setColour(t.border);
            g.drawRect(swatch, 1.0f);
            g.setColour(t.textSecondary);
            g.setFont(ui::sansFontPt(9.5f, 500));
            g.drawText(colours[i].first, x + 44, y + 1, kCellWidth - 48, 14, juce::Justification::centredLeft);
            g.setColour(t.textMuted);
            g.setFont(ui::monoFontPt(8.5f));
            // The true includes the alpha, so the code has eight hex digits with alpha first, and
            // translucent colours can be told apart by number too.
            g.drawText(colours[i].second.toDisplayString(true), x + 44, y + 14, kCellWidth - 48, 12,
                       juce::Justification::centredLeft);
        }

        // Sits 16 pixels below the grid, at 56 + 480 + 16 = 552. The blocks are 48 high and end at
        // 600, inside the sheet's 650.
        const int radiiTop = 56 + kRows * kCellHeight + 16;
        const std::pair<const char*, float> radii[] = {{"radiusSmall", t.radiusSmall},
                                                       {"radiusControl", t.radiusControl},
                                                       {"radiusPanel", t.radiusPanel},
                                                       {"radiusCard", t.radiusCard}};
        // The bound has to match the number of radii. Blocks are 180 apart; a label starts 72 in
        // and is 100 wide, so it ends 8 pixels before the next block.
        for (int i = 0; i < 4; ++i)
        {
            const float x = float(kMargin + i * 180);
            const juce::Rectangle<float> block(x, float(radiiTop), 64.0f, 48.0f);
            g.setColour(t.raisedFill);
            g.fillRoundedRectangle(block, radii[i].second);
            g.setColour(t.borderStrong);
            // A one pixel stroke is centred on its outline, so shrinking by half a pixel keeps it
            // within the filled block and on whole pixels.
            g.drawRoundedRectangle(block.reduced(0.5f), radii[i].second, 1.0f);
            g.setColour(t.textSecondary);
            g.setFont(ui::sansFontPt(9.5f, 500));
            g.drawText(juce::String(radii[i].first) + " " + juce::String(radii[i].second, 1), int(x) + 72,
                       radiiTop + 16, 100, 16, juce::Justification::centredLeft);
        }
    }

private:
    static constexpr int kMargin = 20;
    // Columns times rows is the grid's capacity, 6 * 16 = 96, the number the heading states as
    // text. Adjust all three when the palette grows.
    static constexpr int kColumns = 6;
    static constexpr int kRows = 16;
    static constexpr int kCellWidth = 196;
    static constexpr int kCellHeight = 30;
};

// Highlight fills of several colours at rising intensities, then with some corners square.
class HighlightSheet : public juce::Component
{
public:
    // The 8 columns and 5 rows here are the loop bounds in paint, and give a sheet of 990 by 390.
    // Painting is not clipped by JUCE, so paint has to stay within that.
    HighlightSheet()
    {
        setSize(kLabelWidth + 8 * kCellWidth + 40, 70 + 5 * kCellHeight + 20);
        setPaintingIsUnclipped(true);
    }

    // Draws one table with two halves: columns 0 to 3 vary the intensity with all corners round,
    // and columns 4 to 7 vary the corners at full intensity. Each row is one colour.
    void paint(juce::Graphics& g) override
    {
        const ui::Theme& t = theme();
        g.fillAll(t.windowBackground);
        heading(g, "Highlight fill: intensity 0.25 to 1, then corners at full intensity", 20, 16);

        const std::pair<const char*, juce::Colour> colours[] = {
            {"accentAmber", t.accentAmber},
            {"accentTeal", t.accentTeal},
            {"stepHighlight", t.stepHighlight},
            {"danger", t.danger},
            {"amber at half alpha", t.accentAmber.withAlpha(juce::uint8(0x80))},
        };
        // The flags run top left, top right, bottom left, bottom right, as "top" and "left" show
        // together. The default {} stands for all corners round.
        const std::pair<const char*, ui::RoundedCorners> corners[] = {
            {"all", {}},
            {"top", {true, true, false, false}},
            {"left", {true, false, true, false}},
            {"none", {false, false, false, false}},
        };
        const float intensities[] = {0.25f, 0.5f, 0.75f, 1.0f};

        g.setFont(ui::sansFontPt(9.5f, 500));
        for (int column = 0; column < 8; ++column)
        {
            // Columns from 4 on index the corners table with column - 4, so column 6 is captioned
            // "corners: left". The first half prints its intensity with two decimals.
            const juce::String caption = column < 4 ? juce::String(intensities[column], 2)
                                                    : juce::String("corners: ") + corners[column - 4].first;
            g.setColour(t.textMuted);
            g.drawText(caption, kLabelWidth + column * kCellWidth, 48, kCellWidth, 16,
                       juce::Justification::centred);
        }
        for (int row = 0; row < 5; ++row)
        {
            const int y = 70 + row * kCellHeight;
            g.setColour(t.textSecondary);
            // Set again for each row because the cells of the row before leave the larger PLAY
            // font selected.
            g.setFont(ui::sansFontPt(9.5f, 500));
            g.drawText(colours[row].first, 20, y, kLabelWidth - 24, kCellHeight, juce::Justification::centredLeft);
            for (int column = 0; column < 8; ++column)
            {
                // Insets of 18 and 14 pixels on each side leave a 64 by 32 fill in the 100 by 60
                // cell, with free space around it.
                const juce::Rectangle<float> area(float(kLabelWidth + column * kCellWidth + 18), float(y + 14),
                                                  float(kCellWidth - 36), float(kCellHeight - 28));
                const float intensity = column < 4 ? intensities[column] : 1.0f;
                const ui::RoundedCorners shape = column < 4 ? ui::RoundedCorners{} : corners[column - 4].second;
                ui::paintHighlightFill(g, area, t.radiusPanel, colours[row].second, intensity, shape);
                // The text fades with the fill: in the 0.25 column it is drawn at a quarter alpha.
                // withAlpha replaces the alpha of the theme colour and does not multiply it.
                g.setColour(t.textOnAccent.withAlpha(intensity));
                g.setFont(ui::sansFontPt(10.0f, 600));
                g.drawText("PLAY", area, juce::Justification::centred);
            }
        }
    }

private:
    static constexpr int kLabelWidth = 150;
    static constexpr int kCellWidth = 100;
    static constexpr int kCellHeight = 60;
};

// Every face of the embedded family at the sizes the windows use.
class TypeSpecimenSheet : public juce::Component
{
public:
    // Room for six blocks of 140, one for each face, so 60 + 840 + 20 = 920 high. A further face
    // needs this factor and the loop bound in paint raised.
    TypeSpecimenSheet() { setSize(1100, 60 + 6 * kBlockHeight + 20); }

    void paint(juce::Graphics& g) override
    {
        const ui::Theme& t = theme();
        g.fillAll(t.windowBackground);
        heading(g, "Type specimen: Geist and Geist Mono", 20, 16);

        // Wraps the different font functions behind one call that takes a size, so the loop below
        // can treat the faces alike.
        struct Face
        {
            const char* name;
            std::function<juce::Font(float)> font;
        };
        const Face faces[] = {
            {"Regular 400 (sansFontPt)", [](float size) { return ui::sansFontPt(size, 400); }},
            {"Medium 500 (sansFontPt)", [](float size) { return ui::sansFontPt(size, 500); }},
            {"SemiBold 600 (sansFontPt)", [](float size) { return ui::sansFontPt(size, 600); }},
            {"Bold 700 (sansFontPt)", [](float size) { return ui::sansFontPt(size, 700); }},
            {"Mono Regular (monoFontPt)", [](float size) { return ui::monoFontPt(size); }},
            {"Bold by pixel height (sansFont)", [](float size) { return ui::sansFont(size * 1.25f, 700); }},
        };
        const float sizes[] = {8.0f, 11.0f, 13.0f, 16.0f, 20.0f};
        for (int f = 0; f < 6; ++f)
        {
            // Each block starts at a fixed multiple, the third for example at 56 + 280 = 336,
            // whatever height the lines above took.
            int y = 56 + f * kBlockHeight;
            g.setColour(t.textMuted);
            g.setFont(ui::sansFontPt(9.0f, 600));
            g.drawText(juce::String(faces[f].name).toUpperCase(), 20, y, 600, 14, juce::Justification::centredLeft);
            y += 16;
            for (const float size : sizes)
            {
                const juce::Font font = faces[f].font(size);
                // Rounded up with 2 pixels added, so lines do not touch. The five lines have to
                // fit in the 140 - 16 = 124 pixels left under the block's caption, or they run
                // into the next face.
                const int lineHeight = int(std::ceil(font.getHeight())) + 2;
                g.setColour(t.textMuted);
                g.setFont(ui::monoFontPt(8.5f));
                // Labels the last face with the height the font reports instead of the loop's
                // size, which was scaled before use.
                const bool byPixels = f == 5;
                const juce::String sizeText = byPixels ? juce::String(font.getHeight(), 0) + " px"
                                                       : juce::String(size, 0) + " pt";
                g.drawText(sizeText, 20, y, 44, lineHeight, juce::Justification::centredLeft);
                g.setColour(t.textPrimary);
                g.setFont(font);
                g.drawText("Chord bank 16 pads, phrase Cmaj7 F#m7b5 - 0123456789 %&?!", 70, y, 1010, lineHeight,
                           juce::Justification::centredLeft);
                y += lineHeight;
            }
        }
    }

private:
    static constexpr int kBlockHeight = 140;
};

// Wraps a sheet's constructor as a factory. The return type turns the unique_ptr to the sheet into
// one to juce::Component, so SheetComponent has to derive from it and have a default constructor.
template <typename SheetComponent>
std::function<std::unique_ptr<juce::Component>()> maker()
{
    return [] { return std::make_unique<SheetComponent>(); };
}

} // namespace

// Returns the sheets in a fixed order: seven listed directly, the two control sheets, then five
// more. Only factories are collected here, which matters because building some sheets has effects:
// the footer sheet deletes and redirects a settings folder and creates two processors.
std::vector<Sheet> gallerySheets()
{
    std::vector<Sheet> sheets = {
        {"theme-swatches", maker<ThemeSheet>()},
        {"highlight-fills", maker<HighlightSheet>()},
        {"type-specimen", maker<TypeSpecimenSheet>()},
        {"hover-tips", makeHoverTipSheet},
        {"knobs", makeKnobSheet},
        {"selectors", makeSelectorSheet},
        {"transport-footer", makeFooterSheet},
    };
    // The loop keeps the temporary vector alive until it ends, so its entries can be moved out
    // instead of copied.
    for (auto& sheet : controlSheets())
        sheets.push_back(std::move(sheet));
    sheets.push_back({"performance-side-panel", makeSidePanelSheet});
    sheets.push_back({"pads", makePadSheet});
    sheets.push_back({"phrase-editor-tabs", makePhraseEditorTabsSheet});
    sheets.push_back({"onboarding", makeOnboardingSheet});
    sheets.push_back({"midi-dialogs", makeMidiDialogsSheet});
    return sheets;
}

} // namespace zavrin::gallery
