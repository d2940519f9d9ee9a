/*
 * Builds two test pages for the shared controls, one for buttons and one for checkboxes, text
 * fields, section headers, italic labels and a toast, plus two drawing helpers for captions and
 * headings. Each page creates its controls as child components in its constructor, lays them out
 * with fixed coordinates and sets its own size last. Its paint method then draws only the
 * background, captions and guide lines, and the children appear on top. Positions worked out
 * during construction are kept in members, so that the captions line up with the controls. The
 * pages are handed out as factories, so no control exists until a page is asked for.
 */
#include "GallerySheets.h"

#include "ui/toolkit/Button.h"
#include "ui/toolkit/Checkbox.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ItalicLabel.h"
#include "ui/toolkit/SectionHeader.h"
#include "ui/toolkit/TextInput.h"
#include "ui/toolkit/Theme.h"
#include "ui/toolkit/ToastComponent.h"

namespace zavrin::gallery
{

// Sets colour and font itself, so callers need not restore either between captions. The final true
// makes JUCE shorten text that is too wide with an ellipsis instead of cutting it off.
void caption(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
             juce::Justification justification)
{
    g.setColour(ui::theme().textMuted);
    g.setFont(ui::sansFontPt(9.0f, 500));
    g.drawText(text, area, justification, true);
}

// The heading takes up y 16 to 40 at a fixed place, so a sheet's own content has to start below
// that.
void sheetHeading(juce::Graphics& g, const juce::String& text)
{
    g.setColour(ui::theme().textTertiary);
    g.setFont(ui::sansFontPt(16.0f, 700));
    g.drawText(text, 20, 16, 1200, 24, juce::Justification::centredLeft);
}

namespace
{

using ui::theme;

struct Look
{
    const char* name;
    // May be empty, as it is for "rest". Calling an empty std::function throws, so test it first.
    std::function<void(ui::Button&)> setUp;
};

// The order here is the column order. The ButtonSheet constructor and its paint both call this,
// one for the buttons and one for the captions above them, so the list has to come out the same
// each time. A new entry widens the sheet by one cell without further changes.
std::vector<Look> buttonLooks()
{
    return {
        {"rest", {}},
        {"hovered", [](ui::Button& b) { b.setState(juce::Button::buttonOver); }},
        {"pressed", [](ui::Button& b) { b.setState(juce::Button::buttonDown); }},
        {"selected", [](ui::Button& b) { b.visualState = ButtonVisualState::Selected; }},
        {"on", [](ui::Button& b) { b.setToggleState(true, juce::dontSendNotification); }},
        {"on, teal", [](ui::Button& b) {
             // The toggle state is set without notification here and in the other set-ups, so
             // building a sheet triggers no listeners.
             b.setToggleState(true, juce::dontSendNotification);
             b.highlightColour = theme().accentTeal;
         }},
        {"graded 0.35", [](ui::Button& b) { b.highlightAmount = gradedTintIntensity(1, true); }},
        {"emphasised", [](ui::Button& b) { b.emphasised = true; }},
        {"destructive", [](ui::Button& b) { b.destructive = true; }},
        {"outlined", [](ui::Button& b) { b.outlined = true; }},
        {"disabled", [](ui::Button& b) { b.setEnabled(false); }},
        {"disabled, outlined", [](ui::Button& b) {
             b.outlined = true;
             b.setEnabled(false);
         }},
        {"icon", [](ui::Button& b) {
             b.icon = ui::makeSavePath();
             b.hasIcon = true;
         }},
        {"icon only", [](ui::Button& b) {
             b.icon = ui::makeTrashPath();
             b.hasIcon = b.iconOnly = true;
         }},
        {"dot", [](ui::Button& b) {
             b.showDot = true;
             b.dotLevel = 1.0f;
         }},
        {"left aligned", [](ui::Button& b) { b.labelAlign = ButtonLabelAlign::Left; }},
    };
}

// Every button size in every look, then side labels and captions that do not fit.
class ButtonSheet : public juce::Component
{
public:
    // Works from top to bottom: the grid of sizes and looks, the switches with side labels, then
    // the row of awkward captions. Each block's top is derived from the one before, so a taller
    // row pushes down all that follows.
    ButtonSheet()
    {
        // Tells JUCE not to clip this component's painting to its bounds, so paint has to stay
        // inside them by itself.
        setPaintingIsUnclipped(true);
        const auto looks = buttonLooks();
        const std::pair<const char*, ButtonSize> sizes[] = {{"Large", ButtonSize::Large},
                                                            {"Medium", ButtonSize::Medium},
                                                            {"Small", ButtonSize::Small},
                                                            {"Switch", ButtonSize::Switch},
                                                            {"Tall", ButtonSize::Tall}};
        // Matched to sizes by index, as is the 5 in the loop below; a new size needs an entry in
        // both arrays and a higher bound. The heights add up to 312, so the grid ends at y 76 +
        // 312 = 388.
        const int rowHeights[] = {64, 52, 40, 36, 120};
        int y = kTop;
        for (int row = 0; row < 5; ++row)
        {
            rows.push_back({sizes[row].first, y, rowHeights[row]});
            for (size_t column = 0; column < looks.size(); ++column)
            {
                // Switches carry their words in side labels, not in the pill.
                const ButtonSize size = sizes[row].second;
                const juce::String text = size == ButtonSize::Tall ? "Hold" : size == ButtonSize::Switch ? "" : "Save";
                auto& button = add(text, sizes[row].second);
                // The look is applied before the button is measured, so that preferredBounds sees
                // the final icon, label and flags.
                if (looks[column].setUp)
                    looks[column].setUp(button);
                auto bounds = button.preferredBounds();
                // Keeps a wide button from touching its neighbours: at most 96 - 12 = 84 pixels of
                // each cell are used.
                bounds.setWidth(std::min(bounds.getWidth(), kCellWidth - 12));
                // Centres the button in its cell. Column 2 of the Medium row, for example, has its
                // centre at x 90 + 192 + 48 = 330 and y 140 + 26 = 166.
                button.setBounds(bounds.withCentre({kLabelWidth + int(column) * kCellWidth + kCellWidth / 2,
                                                    y + rowHeights[row] / 2}));
            }
            y += rowHeights[row];
        }

        // Comes to 388 + 24 = 412 with the present row heights. The gap leaves room for the
        // captions that paint draws 20 pixels above the switches.
        sideLabelTop = y + 24;
        // One entry for each side, then top and bottom again with the last flag set, which is what
        // the "turned" names refer to.
        const std::pair<const char*, std::function<void(ui::Button&)>> labelled[] = {
            {"left", [](ui::Button& b) { b.sideLabels[size_t(ui::Button::Side::Left)] = {"Bypass", true, false}; }},
            {"right", [](ui::Button& b) { b.sideLabels[size_t(ui::Button::Side::Right)] = {"Sync", true, false}; }},
            {"top", [](ui::Button& b) { b.sideLabels[size_t(ui::Button::Side::Top)] = {"Filter", true, false}; }},
            {"bottom", [](ui::Button& b) { b.sideLabels[size_t(ui::Button::Side::Bottom)] = {"Drive", true, false}; }},
            {"top, turned", [](ui::Button& b) { b.sideLabels[size_t(ui::Button::Side::Top)] = {"Wet", true, true}; }},
            {"bottom, turned",
             [](ui::Button& b) { b.sideLabels[size_t(ui::Button::Side::Bottom)] = {"Dry", true, true}; }},
        };
        int x = kLabelWidth;
        for (const auto& [name, setUp] : labelled)
        {
            // Each label is shown twice in one cell, with the switch off above and on 60 pixels
            // lower.
            for (const bool on : {false, true})
            {
                auto& button = add({}, ButtonSize::Switch);
                setUp(button);
                button.setToggleState(on, juce::dontSendNotification);
                const auto bounds = button.preferredBounds();
                button.setBounds(x + (kCellWidth - bounds.getWidth()) / 2, sideLabelTop + (on ? 60 : 0), bounds.getWidth(),
                                 bounds.getHeight());
            }
            // Remembers the left edge of the cell, not of the switch, because paint centres the
            // name over the full cell width.
            sideLabelNames.push_back({name, x});
            x += kCellWidth;
        }
        // Two side labels on one button that also has its own text. After six cells x is 90 + 6 *
        // 96 = 666, so it stands at 676.
        auto& labelledMedium = add("Mode", ButtonSize::Medium);
        labelledMedium.sideLabels[size_t(ui::Button::Side::Left)] = {"Synth", true, false};
        labelledMedium.sideLabels[size_t(ui::Button::Side::Top)] = {"Advanced", true, false};
        labelledMedium.setBounds(labelledMedium.preferredBounds().withPosition(x + 10, sideLabelTop));

        overflowTop = sideLabelTop + 130;
        auto& longCaption = add("Delete my existing anonymous data", ButtonSize::Medium);
        // A fixed width of 120 instead of preferredBounds, so the caption does not get the room it
        // would ask for.
        longCaption.setBounds(kLabelWidth, overflowTop, 120, 30);
        auto& twoLines = add("Chord\nhold", ButtonSize::Medium);
        twoLines.labelAlign = ButtonLabelAlign::Left;
        // Twelve pixels taller than its 30 pixel neighbour and moved up by 6, so both have their
        // middle at overflowTop + 15.
        twoLines.setBounds(kLabelWidth + 160, overflowTop - 6, 90, 42);
        auto& largeLong = add("Make available to all users", ButtonSize::Large);
        largeLong.setBounds(largeLong.preferredBounds().withPosition(kLabelWidth + 290, overflowTop - 5));
        auto& closeIcon = add("Close", ButtonSize::Medium);
        closeIcon.icon = ui::makeClosePath();
        closeIcon.hasIcon = closeIcon.iconOnly = true;
        closeIcon.setBounds(closeIcon.preferredBounds().withPosition(kLabelWidth + 620, overflowTop));
        auto& squareCorners = add("Split", ButtonSize::Medium);
        squareCorners.corners = {true, false, true, false};
        squareCorners.cornerRadius = ui::ThemeRadius::Card;
        squareCorners.setBounds(kLabelWidth + 680, overflowTop, 80, 30);

        // Needs the final overflowTop, so it comes last. With 16 looks the sheet is 90 + 16 * 96 +
        // 20 = 1646 wide and 542 + 70 = 612 high.
        setSize(kLabelWidth + int(looks.size()) * kCellWidth + 20, overflowTop + 70);
    }

    // Uses the same cell formula as the constructor for the column captions, and the stored rows,
    // names and tops for the others. Change the grid in both places or captions and buttons drift
    // apart.
    void paint(juce::Graphics& g) override
    {
        g.fillAll(theme().windowBackground);
        sheetHeading(g, "Buttons: every size in every look");
        const auto looks = buttonLooks();
        for (size_t column = 0; column < looks.size(); ++column)
            caption(g, looks[column].name, {kLabelWidth + int(column) * kCellWidth, kTop - 22, kCellWidth, 16},
                    juce::Justification::centred);
        for (const auto& row : rows)
            caption(g, row.name, {20, row.y, kLabelWidth - 24, row.height});
        caption(g, "side labels (off, on)", {20, sideLabelTop, kLabelWidth - 24, 30});
        for (const auto& [name, x] : sideLabelNames)
            caption(g, name, {x, sideLabelTop - 20, kCellWidth, 16}, juce::Justification::centred);
        caption(g, "long captions, line break, icon, corners", {20, overflowTop, kLabelWidth - 24, 30});
    }

private:
    // The sheet owns the button through a unique_ptr, so the returned reference stays valid while
    // the vector grows. The caller still has to set the bounds.
    ui::Button& add(const juce::String& text, ButtonSize size)
    {
        buttons.push_back(std::make_unique<ui::Button>(text, size));
        addAndMakeVisible(*buttons.back());
        return *buttons.back();
    }

    // What paint needs to caption a grid row, recorded while the constructor places the buttons.
    struct Row
    {
        juce::String name;
        int y;
        int height;
    };

    static constexpr int kLabelWidth = 90;
    static constexpr int kCellWidth = 96;
    static constexpr int kTop = 76;
    std::vector<std::unique_ptr<ui::Button>> buttons;
    std::vector<Row> rows;
    std::vector<std::pair<juce::String, int>> sideLabelNames;
    // This and overflowTop are set by the constructor and only read by paint.
    int sideLabelTop = 0;
    int overflowTop = 0;
};

// Drawn in its own coordinates, roughly 10 to 94 both ways, not in the pixels of the field that
// gets it.
juce::Path searchGlyph()
{
    juce::Path path;
    path.addEllipse(10.0f, 10.0f, 56.0f, 56.0f);
    path.addEllipse(22.0f, 22.0f, 32.0f, 32.0f);
    // Even-odd filling turns the inner circle into a hole. What remains is a ring 22 - 10 = 12
    // units thick.
    path.setUsingNonZeroWinding(false);
    juce::Path handle;
    handle.startNewSubPath(58.0f, 58.0f);
    handle.lineTo(88.0f, 88.0f);
    juce::Path stroked;
    // A path is filled, and a bare line has no area, so the handle is first turned into an
    // outline. Its width of 12 matches the ring.
    juce::PathStrokeType(12.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath(stroked, handle);
    path.addPath(stroked);
    return path;
}

// Checkboxes, text fields, a section header, an italic label and a toast.
class FieldSheet : public juce::Component
{
public:
    // Fills three columns, at x 20, 380 and 680, with the first control in each at y 70 under a
    // caption that paint draws at 46.
    FieldSheet() : header("Voice 1"), indentedHeader("Filter envelope")
    {
        // Text, on, enabled. The order has to match the caption in paint: off, on, disabled off,
        // disabled on.
        const std::tuple<const char*, bool, bool> boxes[] = {{"Don't show this again", false, true},
                                                            {"Make available to all users", true, true},
                                                            {"Delete my existing anonymous data", false, false},
                                                            {"Loop", true, false}};
        int y = 70;
        for (const auto& [text, on, enabled] : boxes)
        {
            auto box = std::make_unique<ui::AuditableToggleButton>(text);
            ui::modal::styleCheckbox(*box);
            box->setToggleState(on, juce::dontSendNotification);
            box->setEnabled(enabled);
            box->setBounds(20, y, ui::modal::CheckboxLookAndFeel::preferredWidth(text), 20);
            addAndMakeVisible(*box);
            checkboxes.push_back(std::move(box));
            y += 28;
        }
        // The same control at a fixed 90 pixels instead of the width computed from its text,
        // placed below the four others at y 70 + 4 * 28 = 182.
        auto narrow = std::make_unique<ui::AuditableToggleButton>("Narrow");
        ui::modal::styleCheckbox(*narrow);
        narrow->setBounds(20, y, 90, 20);
        addAndMakeVisible(*narrow);
        checkboxes.push_back(std::move(narrow));

        struct FieldSetUp
        {
            const char* caption;
            bool glyph;
            const char* text;
            bool enabled;
            // Left as {} this is JUCE's default colour, transparent black. Only "Taken name"
            // brings a border colour of its own.
            juce::Colour border;
        };
        const FieldSetUp setUps[] = {
            {"", false, "", true, {}},
            {"Name", false, "My preset", true, {}},
            {"", true, "Cmaj7", true, {}},
            {"Search", true, "", true, {}},
            {"Name", false, "Taken name", true, theme().danger},
            {"Name", true, "Disabled", false, {}},
        };
        y = 70;
        for (const auto& s : setUps)
        {
            auto field = std::make_unique<ui::TextInput>();
            field->caption = s.caption;
            // The glyph flag goes only to hasIcon; the path itself is given to every field,
            // whether the flag is set or not.
            field->hasIcon = s.glyph;
            field->icon = searchGlyph();
            field->editor().setText(s.text, false);
            field->borderColour = s.border;
            field->setEnabled(s.enabled);
            field->setBounds(380, y, 240, 28);
            addAndMakeVisible(*field);
            fields.push_back(std::move(field));
            y += 36;
        }

        header.setBounds(680, 70, 300, 41);
        addAndMakeVisible(header);
        indentedHeader.indent = 16;
        indentedHeader.setBounds(680, 120, 300, 41);
        addAndMakeVisible(indentedHeader);

        label.heading = "Chord hold";
        label.text = "Keeps the chord sounding after the pad is released, until another chord pad is pressed.";
        label.colour = theme().textSecondary;
        // Heading and text have to be set before this call, since the height is measured from
        // them. The width asked about must equal the width in the bounds, here 300.
        label.setBounds(680, 180, 300, label.preferredHeightForWidth(300));
        addAndMakeVisible(label);
        centred.text = "A body without heading, centred in its height.";
        centred.colour = theme().textMuted;
        // A fixed height instead of a measured one, so that the centring shows. Paint outlines
        // these bounds to make it visible.
        centred.setBounds(680, 280, 300, 60);
        addAndMakeVisible(centred);

        // Unlike addAndMakeVisible, this adds the toast without making it visible. The anchor area
        // is set before layoutFor so that it is in place when the layout runs.
        addChildComponent(toast);
        toast.anchorArea = {680, 350, 300, 60};
        toast.layoutFor("Preset saved");

        setSize(1000, 420);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(theme().windowBackground);
        sheetHeading(g, "Checkboxes, text fields, section headers, italic label and toast");
        caption(g, "checkboxes: off, on, disabled off, disabled on, 90 px wide", {20, 46, 340, 16});
        caption(g, "text fields: plain, caption, glyph, glyph and caption, own border, disabled", {380, 46, 300, 16});
        caption(g, "section headers (indent 0 and 16), italic label, toast", {680, 46, 300, 16});
        g.setColour(theme().divider);
        // Both outlines read their rectangles from the controls, so they follow when the
        // constructor moves them.
        g.drawRect(centred.getBounds());
        g.drawRect(toast.anchorArea);
    }

private:
    std::vector<std::unique_ptr<ui::AuditableToggleButton>> checkboxes;
    std::vector<std::unique_ptr<ui::TextInput>> fields;
    ui::SectionHeader header;
    ui::SectionHeader indentedHeader;
    ui::ItalicLabel label;
    ui::ItalicLabel centred;
    ui::ToastComponent toast;
};

} // namespace

// Each entry builds a new sheet when called, and the caller owns it. gallerySheets() puts these
// two after its own first entries, in this order.
std::vector<Sheet> controlSheets()
{
    return {
        {"buttons", [] { return std::make_unique<ButtonSheet>(); }},
        {"fields", [] { return std::make_unique<FieldSheet>(); }},
    };
}

} // namespace zavrin::gallery
