/*
 * Paints the pictures of the crash course: a screenshot under numbered tiles, a framed set of
 * captions about presets, and a computer keyboard with a colour legend. Sizes follow from the
 * width: the helpers that report or compute heights repeat the arithmetic of the paint methods, so
 * a spacing changed in one has to change in the other. The tour scales fixed tile areas from the
 * screenshot's coordinates to the panel. The presets panel computes one layout and uses it for
 * both its height and its painting. The keyboard walks its row tables and asks the current key map
 * for a key's role while painting, so a changed map shows at the next repaint.
 */
#include "ui/dialogs/OrientationPanels.h"

#include "resources/ZavrinImagesData.h"
#include "ui/dialogs/OrientationText.h"
#include "ui/toolkit/Fonts.h"

#include <algorithm>
#include <cmath>

namespace
{

using zavrin::QwertyKeyRole;
using zavrin::ui::orientation::paintWrappedText;
using zavrin::ui::orientation::textHeight;

// The colours are written as alpha, red, green, blue; these are opaque, and transparency is added
// where a tile is painted.
const juce::Colour kTitleText{0xFFF3F2F2};
const juce::Colour kBodyText{0xFFB5B3B0};
const juce::Colour kAccent{0xFFFFA933};
const juce::Colour kOnAccent{0xFF1A1A19};
const juce::Colour kTileFill{0xFF353331};
const juce::Colour kTileOutline{0xFF9C9A96};
const juce::Colour kPanelFill{0xFF0D0D0C};
const juce::Colour kPanelOutline{0xFF4F4D4A};
const juce::Colour kBoxOutline{0xFF696763};
const juce::Colour kCaption{0xFF83807C};

// Measuring and painting both take their fonts from these two functions. A different font on one
// side would wrap the text differently from the height reserved for it.
juce::Font titleFont() { return zavrin::ui::sansFontPt(14.0f, 600); }
juce::Font bodyFont() { return zavrin::ui::sansFontPt(13.0f, 500); }

// The theme's corner radii by index; anything past the last is the control radius.
float cornerRadius(int metric)
{
    switch (metric)
    {
    case 0: return 2.0f;
    case 2: return 5.0f;
    case 3: return 9.0f;
    // Index 1 has no case of its own and also gets 3.
    default: return 3.0f;
    }
}

void paintBadge(juce::Graphics& g, juce::Rectangle<int> area, int number)
{
    g.setColour(kAccent);
    g.fillEllipse(area.toFloat());
    g.setColour(kOnAccent);
    g.setFont(titleFont());
    g.drawText(juce::String(number), area, juce::Justification::centred, false);
}

// A title and, a few pixels under it, a text, both word-wrapped to the area's width and cut at its foot.
void paintCaptionedBlock(juce::Graphics& g, juce::Rectangle<int> area, const juce::Font& title,
                         const juce::String& titleText, const juce::String& text)
{
    // The wrapped title's height decides where the text starts, so a title that breaks onto two
    // lines pushes the text down instead of running into it.
    const int used = paintWrappedText(g, title, kTitleText, titleText, area);
    area.removeFromTop(used);
    area.removeFromTop(std::min(area.getHeight(), 4));
    paintWrappedText(g, bodyFont(), kBodyText, text, area);
}

// The height paintCaptionedBlock needs at this width: title, text and the same 4 pixel gap. With a
// 20 pixel title and a 60 pixel text it gives 84. If the two gaps differed, the last line of text
// could be cut off or space left over.
int captionedBlockHeight(const juce::Font& title, const char* titleText, const char* text, int width)
{
    return textHeight(title, titleText, width) + textHeight(bodyFont(), text, width) + 4;
}

struct Caption
{
    const char* title;
    const char* text;
};

// The layout measures these same captions that paint draws, so a reworded text resizes its box
// without further changes.
const Caption kPerformanceCaption{
    "Performance",
    "Captures everything: Chords, Phrases, synth settings, tempo, quantization, and performance settings. Save and "
    "load Performances from the app header."};
const Caption kChordBankCaption{"Chord Bank", "Saves the 16 chords in the Chord Grid."};
const Caption kPhraseBankCaption{"Phrase Bank", "Saves the 16 phrases in the Phrase Grid."};
const Caption kSynthPresetCaption{"Synth Preset", "Saves your synth settings and mod matrix."};

struct RoleLook
{
    juce::uint32 fill;
    juce::uint32 label;
};

// Fill and label colour of a key, by role.
constexpr RoleLook kRoleLooks[] = {
    {0xFF4F4D4A, 0xFF9C9A96}, // none
    {0xFFFFA933, 0xFF1A1A19}, // chord pad
    {0xFF5DD5BB, 0xFF1A1A19}, // phrase pad
    {0xFFCC7600, 0xFFF3F2F2}, // octave down
    {0xFFCC7600, 0xFFF3F2F2}, // octave up
    {0xFF2AA288, 0xFFF3F2F2}, // ratchet duplet
    {0xFF2AA288, 0xFFF3F2F2}, // ratchet triplet
    {0xFF83807C, 0xFFF3F2F2}, // hold
    {0xFFD6455F, 0xFF1A1A19}, // joystick
};

// The role's numeric value is the row in the table, so the enum and the table must keep the same
// order. Values outside 0 to 8 get the look of a key without a role; a new role needs its own row
// and a higher limit here.
const RoleLook& lookOf(QwertyKeyRole role)
{
    const int index = static_cast<int>(role);
    return kRoleLooks[index >= 0 && index <= 8 ? index : 0];
}

} // namespace

// ---- Tour panel -------------------------------------------------------------------------------------

const OrientationTourPanel::Tile OrientationTourPanel::kSynthTile{
    1, "Synthesizer Settings", "Adjust the synth's sound", true, {16.0f, 56.0f, 1074.0f, 296.0f}, 2};
const OrientationTourPanel::Tile OrientationTourPanel::kEditorsTile{
    2, "Phrase, Velocity, Strum Editors", "Edit the selected Phrase", true, {16.0f, 364.0f, 1074.0f, 204.0f}, 2};
const OrientationTourPanel::Tile OrientationTourPanel::kModMatrixTile{
    3, "Modulation Matrix", "Advanced Mode: map sound and performance parameters to modulators", false,
    {1106.0f, 56.0f, 292.0f, 512.0f}, 2};
const OrientationTourPanel::Tile OrientationTourPanel::kChordsTile{
    4, "Chords", "Create or select Chord Banks with 16 chords to play", false, {16.0f, 580.0f, 504.0f, 416.0f}, 2};
const OrientationTourPanel::Tile OrientationTourPanel::kPerformanceTile{
    5, "Performance Controls", "Modulate performance parameters in real time", false,
    {532.0f, 580.0f, 350.0f, 416.0f}, 2};
const OrientationTourPanel::Tile OrientationTourPanel::kPhrasesTile{
    6, "Phrases", "Create or select Phrase Banks with 16 phrases to play", false, {894.0f, 580.0f, 504.0f, 416.0f}, 2};
// Holds pointers to the tiles above rather than copies: paint recognises the tiles along the foot
// by comparing addresses. The order here is also the painting order.
const std::array<const OrientationTourPanel::Tile*, 6> OrientationTourPanel::kTiles{
    &kSynthTile, &kEditorsTile, &kModMatrixTile, &kChordsTile, &kPerformanceTile, &kPhrasesTile};

OrientationTourPanel::OrientationTourPanel()
    : screenshot(juce::ImageCache::getFromMemory(ZavrinImagesData::crash_course_editor_jpg,
                                                 ZavrinImagesData::crash_course_editor_jpgSize))
{
    // Clicks pass through to whatever lies behind the picture.
    setInterceptsMouseClicks(false, false);
}

// The height a tile's contents need at the given inner width. Beside the title, the badge and its
// gap take 24 + 12 = 36 pixels of width, and the block is at least as tall as the badge. Above the
// title, they take that much height instead, plus the 4 pixels between title and text, hence 40.
// Texts of 40 pixels in total give 44 in the first case and 80 in the second.
int OrientationTourPanel::blockHeight(const Tile& tile, int width)
{
    const int textWidth = tile.badgeBesideTitle ? width - 36 : width;
    const int texts = textHeight(titleFont(), tile.title, textWidth) + textHeight(bodyFont(), tile.description, textWidth);
    return tile.badgeBesideTitle ? std::max(texts + 4, 24) : texts + 40;
}

// Scales by width alone: at half of kImageWidth the synthesizer tile becomes x 8, y 28, 537 wide
// and 148 high. The screenshot is stretched to the panel's full height, so the panel has to keep
// the image's proportions for the tiles to stay over the areas they describe.
juce::Rectangle<int> OrientationTourPanel::tileBounds(const Tile& tile, int panelWidth)
{
    const float s = static_cast<float>(panelWidth) / static_cast<float>(kImageWidth);
    const auto& a = tile.area;
    return juce::Rectangle<float>(a.getX() * s, a.getY() * s, a.getWidth() * s, a.getHeight() * s).toNearestInt();
}

void OrientationTourPanel::paint(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    // An image that could not be decoded is skipped, and the tiles are still painted.
    if (screenshot.isValid())
    {
        // Ends the rounded clip and the reduced opacity with this block; otherwise they would also
        // apply to the tiles.
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path clip;
        clip.addRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), cornerRadius(2));
        g.reduceClipRegion(clip);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.setOpacity(0.8f);
        g.drawImage(screenshot, 0, 0, width, height, 0, 0, screenshot.getWidth(), screenshot.getHeight());
    }

    const float s = static_cast<float>(width) / static_cast<float>(kImageWidth);
    // The three tiles along the foot centre their texts on one height, so their titles line up.
    int shared = 0;
    // The width is rounded and reduced by 24 just as tileBounds and reduced(12) do below, so the
    // text wraps the same way here and when painted. The titles line up because these tiles also
    // share their y, height and badge placement.
    for (const Tile* tile : {&kChordsTile, &kPerformanceTile, &kPhrasesTile})
        shared = std::max(shared, blockHeight(*tile, std::max(juce::roundToInt(tile->area.getWidth() * s) - 24, 0)));

    for (const Tile* tile : kTiles)
    {
        const auto r = tileBounds(*tile, width);
        const float radius = cornerRadius(tile->cornerMetric) * s;
        g.setColour(kTileFill.withMultipliedAlpha(0.75f));
        g.fillRoundedRectangle(r.toFloat(), radius);
        g.setColour(kTileOutline);
        // Moving the outline in by half a pixel keeps its one pixel stroke inside the tile.
        g.drawRoundedRectangle(r.toFloat().reduced(0.5f), radius, 1.0f);

        const auto inner = r.reduced(12);
        const bool bottomRow = tile == &kChordsTile || tile == &kPerformanceTile || tile == &kPhrasesTile;
        const int own = blockHeight(*tile, inner.getWidth());
        // A shorter block in the bottom row starts where the tallest one does. With 200 pixels of
        // room, a tallest block of 120 and an own block of 100, it starts 40 pixels down instead
        // of 50.
        const int centring = bottomRow ? shared : own;
        const int contentHeight = std::max(std::min(own, inner.getHeight()), 0);
        // Contents taller than the tile start at its top edge and lose their end, not their title.
        const int top = inner.getY() + std::max((inner.getHeight() - centring) / 2, 0);

        juce::Rectangle<int> badge;
        juce::Rectangle<int> text;
        if (tile->badgeBesideTitle)
        {
            badge = {inner.getX(), top, std::min(inner.getWidth(), 24), 24};
            // Narrow tiles shrink the gap, then the text, down to zero rather than to negative
            // widths.
            const int gap = std::max(std::min(inner.getWidth() - badge.getWidth(), 12), 0);
            const int left = badge.getRight() + gap;
            text = {left, top, std::max(inner.getRight() - left, 0), contentHeight};
        }
        else
        {
            badge = {inner.getX(), top, 24, std::min(contentHeight, 24)};
            // The height is shared out in order: badge, gap, then text. A content height of 80
            // gives 24, 12 and 44.
            const int remaining = contentHeight - badge.getHeight();
            const int gap = std::min(remaining, 12);
            text = {inner.getX(), badge.getBottom() + gap, inner.getWidth(), std::max(remaining - gap, 0)};
        }
        paintBadge(g, badge, tile->number);
        paintCaptionedBlock(g, text, titleFont(), tile->title, tile->description);
    }
}

// ---- Presets panel ----------------------------------------------------------------------------------

OrientationPresetsPanel::OrientationPresetsPanel()
{
    setInterceptsMouseClicks(false, false);
}

// Computes the boxes and the total height from the width alone. The 72 taken off are two 20 pixel
// margins and two 16 pixel gaps, and the last box gets what the division by three leaves: a width
// of 640 gives 189, 189 and 190. The three boxes share the height of the tallest caption, measured
// 32 narrower for the padding of 16 on both sides.
OrientationPresetsPanel::Layout OrientationPresetsPanel::layoutFor(int width)
{
    const juce::Font title = titleFont();
    Layout layout;
    const int perf = captionedBlockHeight(title, kPerformanceCaption.title, kPerformanceCaption.text, width - 40);
    const int third = (width - 72) / 3;
    const int last = (width - 72) - 2 * third;
    const int row = std::max({captionedBlockHeight(title, kChordBankCaption.title, kChordBankCaption.text, third - 32),
                              captionedBlockHeight(title, kPhraseBankCaption.title, kPhraseBankCaption.text, third - 32),
                              captionedBlockHeight(title, kSynthPresetCaption.title, kSynthPresetCaption.text, last - 32)});
    // The 88 is made up of the two margins (40), the gap under the performance text (16) and the
    // padding inside the boxes (32).
    layout.height = perf + row + 88;
    layout.bounds = {0, 0, width, layout.height};

    // Each cut takes what it asks for or what is left, never a negative size.
    juce::Rectangle<int> area = layout.bounds.reduced(20);
    layout.performance = area.removeFromTop(perf);
    area.removeFromTop(16);
    juce::Rectangle<int> boxes = area.removeFromTop(row + 32);
    layout.chordBank = boxes.removeFromLeft(std::max(third, 0));
    boxes.removeFromLeft(16);
    layout.phraseBank = boxes.removeFromLeft(std::max(third, 0));
    boxes.removeFromLeft(16);
    layout.synthPreset = boxes.removeFromLeft(std::max(last, 0));
    return layout;
}

int OrientationPresetsPanel::preferredHeightForWidth(int width)
{
    return layoutFor(width).height;
}

void OrientationPresetsPanel::paint(juce::Graphics& g)
{
    // The frame takes its height from the layout, not from the component, so a component lower
    // than preferredHeightForWidth cuts off the foot.
    const Layout layout = layoutFor(getWidth());
    g.setColour(kPanelFill);
    g.fillRoundedRectangle(layout.bounds.toFloat(), 5.0f);
    g.setColour(kPanelOutline);
    g.drawRoundedRectangle(layout.bounds.toFloat().reduced(0.5f), 5.0f, 1.0f);

    paintCaptionedBlock(g, layout.performance, titleFont(), kPerformanceCaption.title, kPerformanceCaption.text);
    const std::pair<juce::Rectangle<int>, const Caption*> boxes[] = {
        {layout.chordBank, &kChordBankCaption}, {layout.phraseBank, &kPhraseBankCaption},
        {layout.synthPreset, &kSynthPresetCaption}};
    for (const auto& [box, caption] : boxes)
    {
        g.setColour(kTileFill);
        g.fillRoundedRectangle(box.toFloat(), 5.0f);
        g.setColour(kBoxOutline);
        g.drawRoundedRectangle(box.toFloat().reduced(0.5f), 5.0f, 1.0f);
        // This padding has to match the 32 that layoutFor takes off when it measures the captions.
        const juce::Rectangle<int> inside(box.getX() + 16, box.getY() + 16, std::max(box.getWidth() - 32, 0),
                                          std::max(box.getHeight() - 32, 0));
        paintCaptionedBlock(g, inside, titleFont(), caption->title, caption->text);
    }
}

// ---- Keyboard illustration --------------------------------------------------------------------------

namespace
{
using K = QwertyKeyboardIllustration::Key;
// A key marked with this has no fixed role, so roleOf asks the key map.
constexpr QwertyKeyRole kLookUp = QwertyKeyRole::none;
} // namespace

// The widths in a row add up to 15 key units, the number paint divides the width by. A null label
// shows the character itself, so a key whose character is '\0' needs a label.
const std::array<K, 14> QwertyKeyboardIllustration::kRow0{{
    {'`', "~", 1.0f, kLookUp}, {'1', nullptr, 1.0f, kLookUp}, {'2', nullptr, 1.0f, kLookUp},
    {'3', nullptr, 1.0f, kLookUp}, {'4', nullptr, 1.0f, kLookUp}, {'5', nullptr, 1.0f, kLookUp},
    {'6', nullptr, 1.0f, kLookUp}, {'7', nullptr, 1.0f, kLookUp}, {'8', nullptr, 1.0f, kLookUp},
    {'9', nullptr, 1.0f, kLookUp}, {'0', nullptr, 1.0f, kLookUp}, {'-', nullptr, 1.0f, kLookUp},
    {'=', nullptr, 1.0f, kLookUp}, {'\0', "delete", 2.0f, kLookUp},
}};
const std::array<K, 14> QwertyKeyboardIllustration::kRow1{{
    {'\0', "tab", 1.5f, kLookUp}, {'q', "Q", 1.0f, kLookUp}, {'w', "W", 1.0f, kLookUp}, {'e', "E", 1.0f, kLookUp},
    {'r', "R", 1.0f, kLookUp}, {'t', "T", 1.0f, kLookUp}, {'y', "Y", 1.0f, kLookUp}, {'u', "U", 1.0f, kLookUp},
    {'i', "I", 1.0f, kLookUp}, {'o', "O", 1.0f, kLookUp}, {'p', "P", 1.0f, kLookUp}, {'[', nullptr, 1.0f, kLookUp},
    {']', nullptr, 1.0f, kLookUp}, {'\\', "\\", 1.5f, kLookUp},
}};
const std::array<K, 13> QwertyKeyboardIllustration::kRow2{{
    {'\0', "caps", 1.75f, kLookUp}, {'a', "A", 1.0f, kLookUp}, {'s', "S", 1.0f, kLookUp}, {'d', "D", 1.0f, kLookUp},
    {'f', "F", 1.0f, kLookUp}, {'g', "G", 1.0f, kLookUp}, {'h', "H", 1.0f, kLookUp}, {'j', "J", 1.0f, kLookUp},
    {'k', "K", 1.0f, kLookUp}, {'l', "L", 1.0f, kLookUp}, {';', nullptr, 1.0f, kLookUp}, {'\'', nullptr, 1.0f, kLookUp},
    {'\0', "return", 2.25f, kLookUp},
}};
const std::array<K, 13> QwertyKeyboardIllustration::kRow3{{
    {'\0', "shift", 2.25f, kLookUp}, {'z', "Z", 1.0f, kLookUp}, {'x', "X", 1.0f, kLookUp}, {'c', "C", 1.0f, kLookUp},
    {'v', "V", 1.0f, kLookUp}, {'b', "B", 1.0f, kLookUp}, {'n', "N", 1.0f, kLookUp}, {'m', "M", 1.0f, kLookUp},
    {',', nullptr, 1.0f, kLookUp}, {'.', nullptr, 1.0f, kLookUp}, {'/', nullptr, 1.0f, kLookUp},
    {'\0', "shift", 1.75f, kLookUp}, {'\0', "\xe2\x86\x91", 1.0f, QwertyKeyRole::joystick},
}};
// These widths add up to 14; paint draws the fifteenth unit as a separate key after this row.
const std::array<K, 5> QwertyKeyboardIllustration::kRow4{{
    {'\0', "", 3.5f, kLookUp}, {' ', "space", 6.5f, kLookUp}, {'\0', "", 2.0f, kLookUp},
    {'\0', "\xe2\x86\x90", 1.0f, QwertyKeyRole::joystick}, {'\0', "\xe2\x86\x93", 1.0f, QwertyKeyRole::joystick},
}};

QwertyKeyboardIllustration::QwertyKeyboardIllustration()
{
    setInterceptsMouseClicks(false, false);
}

// The label size follows the key height within 8 to 13 points. A width of 300 gives keys 17 high
// and 7.14, raised to 8; 450 gives 11.34; 600 gives 15.54, lowered to 13.
float QwertyKeyboardIllustration::labelPointSize(int width)
{
    const float unit = static_cast<float>(width) / 15.0f;
    const float keyHeight = std::max(unit - 3.0f, 0.0f);
    return std::clamp(0.42f * keyHeight, 8.0f, 13.0f);
}

// Five key units are a third of the width, the four extra row gaps add 16, and the legend takes
// 48. A width of 600 needs 200 + 16 + 48 = 264.
int QwertyKeyboardIllustration::preferredHeightForWidth(int width)
{
    return juce::roundToInt(static_cast<float>(width) / 3.0f + 16.0f) + 48;
}

// A fixed role wins over the map. Keys such as tab and shift carry '\0' and are looked up as well,
// so the map's answer for '\0' decides their colour.
QwertyKeyRole QwertyKeyboardIllustration::roleOf(const Key& key, const zavrin::QwertyKeyMap& map)
{
    return key.fixedRole != QwertyKeyRole::none ? key.fixedRole : zavrin::qwertyKeyRole(map, key.character);
}

juce::Colour QwertyKeyboardIllustration::fillOf(QwertyKeyRole role)
{
    return juce::Colour(lookOf(role).fill);
}

void QwertyKeyboardIllustration::paint(juce::Graphics& g)
{
    const int width = getWidth();
    const float unit = static_cast<float>(width) / 15.0f;
    const float keyHeight = std::max(unit - 3.0f, 0.0f);
    const float labelSize = labelPointSize(width);

    const auto drawKey = [&](juce::Rectangle<float> r, QwertyKeyRole role, const juce::String& label) {
        const RoleLook& look = lookOf(role);
        g.setColour(juce::Colour(look.fill));
        g.fillRoundedRectangle(r, 3.0f);
        g.setColour(juce::Colour(0x14F3F2F2));
        g.drawRoundedRectangle(r.reduced(0.5f), 3.0f, 1.0f);
        // A key without a label still gets its face and outline.
        if (label.isEmpty())
            return;
        g.setColour(juce::Colour(look.label));
        g.setFont(zavrin::ui::sansFontPt(labelSize, role != QwertyKeyRole::none ? 600 : 500));
        g.drawText(label, r, juce::Justification::centred, false);
    };

    // The position lives outside the row lambda because the extra key at the end continues from
    // where the last row stopped.
    float y = 0.0f;
    float x = 0.0f;
    const auto drawRow = [&](const auto& row, int index) {
        // Rows lie 4 pixels further apart than a key unit. With the 3 pixels taken off the key
        // height, that leaves 7 between rows, against 3 between neighbouring keys.
        y = static_cast<float>(index) * (unit + 4.0f);
        x = 0.0f;
        for (const Key& key : row)
        {
            const float w = key.width * unit;
            // Labels may hold multi-byte UTF-8, which the plain const char* constructor of
            // juce::String does not decode.
            const juce::String label = key.label != nullptr ? juce::String::fromUTF8(key.label)
                                                            : juce::String::charToString(juce::juce_wchar(key.character));
            drawKey({x + 1.5f, y + 1.5f, std::max(w - 3.0f, 0.0f), keyHeight}, roleOf(key, keyMap), label);
            x += w;
        }
    };
    drawRow(kRow0, 0);
    drawRow(kRow1, 1);
    drawRow(kRow2, 2);
    drawRow(kRow3, 3);
    // This row has to be drawn last, since the key below uses the x and y it leaves behind.
    drawRow(kRow4, 4);
    // The last row reaches the keyboard's width with one more joystick key.
    drawKey({x + 1.5f, y + 1.5f, keyHeight, keyHeight}, QwertyKeyRole::joystick, juce::String::fromUTF8("\xe2\x86\x92"));

    struct LegendEntry
    {
        juce::uint32 swatch;
        const char* caption;
    };
    // Indexed by column, then row. The swatches repeat fills from kRoleLooks by hand, so a colour
    // changed there must be changed here too. Octave down and up share one fill, as do the two
    // ratchets, so one entry covers both.
    const LegendEntry legend[3][2] = {
        {{0xFFFFA933, "Chord Grid"}, {0xFFCC7600, "Octave down / up"}},
        {{0xFF5DD5BB, "Phrase Grid"}, {0xFF2AA288, "Ratchet duplet / triplet"}},
        {{0xFF83807C, "Hold chord / phrase"}, {0xFFD6455F, "Joystick"}},
    };
    const int column = width / 3;
    // A column has room for a 10 pixel swatch, a 6 pixel gap and the caption. At a width of 600
    // the columns are 200 wide and the caption gets 184; very narrow columns give up the caption
    // first, then the gap.
    const int slot = std::min(column, 10);
    const int gap = std::max(std::min(column - slot, 6), 0);
    // The legend starts at the same rounded height that preferredHeightForWidth uses. Its rows
    // begin 12 and 30 pixels further down and are 18 high, so the second ends exactly at the 48
    // reserved.
    const int top = juce::roundToInt(5.0f * unit + 16.0f);
    g.setFont(zavrin::ui::sansFontPt(11.0f, 500));
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r)
        {
            const int rowTop = top + (r == 0 ? 12 : 30);
            const int left = c * column;
            g.setColour(juce::Colour(legend[c][r].swatch));
            // The 4 pixels centre the 10 pixel swatch in the 18 pixel row.
            g.fillRoundedRectangle(static_cast<float>(left + (slot - 10) / 2), static_cast<float>(rowTop + 4), 10.0f,
                                   10.0f, 3.0f);
            g.setColour(kCaption);
            g.drawText(legend[c][r].caption, left + slot + gap, rowTop, std::max(column - slot - gap, 0), 18,
                       juce::Justification::centredLeft, true);
        }
}
