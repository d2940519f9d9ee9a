/*
 * Shows a dialog that searches the chord library, or presents a chord captured from playing, and
 * stores the chosen chord on a pad. Opening loads the pad's chord; typing refills the results, and
 * selectedRowsChanged() brings the label, buttons and inversion into line with the chosen row.
 * Voicing edits pass through beginLibraryVoicingEdit(), then syncPreview() sounds the chord that
 * buildSelectedChord() puts together. While a captured chord is shown, that chord replaces
 * whatever the row and controls would give. Engine state is read and changed here under the engine
 * lock. Saving and dismissing both end in finishClosing(), which stops the preview before hiding
 * the dialog.
 */
#include "ui/pads/ChordSearchModal.h"

#include "engine/chords/ChordLibrary.h"
#include "engine/chords/ChordRealization.h"
#include "online/registries/AnalyticsRecorderSlots.h"
#include "online/registries/SurfaceRegistry.h"
#include "ui/pads/rules/ChordSearchRules.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace
{

using zavrin::ui::GestureSlot;
using zavrin::ui::InputOrigin;

const juce::Colour& kResultPrimaryText = zavrin::ui::theme().textPrimary;
const juce::Colour& kResultSelectedText = zavrin::ui::theme().textOnAccent;
const juce::Colour& kDivider = zavrin::ui::modal::kDivider;

// The list has one height for all its rows, so updateRowHeight() switches the whole list between
// these two.
constexpr int kPlainRowHeight = 34;
constexpr int kTwoLineRowHeight = 51;
constexpr int kResultLimit = 25;
// Slots 1 and 2 separate a click beside the card and arrow-key movement from the Main slot, which
// reports choosing a result. The constructor binds them and auditableSlots() lists them; the two
// must agree.
constexpr GestureSlot kScrimSlot{1};
constexpr GestureSlot kKeyboardNavSlot{2};

juce::String fromUtf8(std::string_view text)
{
    // The length is passed explicitly because a string_view need not end in a zero byte.
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

juce::String spelledName(const zavrin::Chord& chord)
{
    const auto name = zavrin::spelledChordName(chord, chord.spelling);
    return fromUtf8(zavrin::fixedTextView(name));
}

juce::Path magnifierIcon()
{
    juce::Path strokes;
    // A circle of radius 28 around (42, 42). Its rim crosses the diagonal at about 61.8, so the
    // handle starting at 62.16 just touches the outside of the circle.
    strokes.addEllipse(14.0f, 14.0f, 56.0f, 56.0f);
    strokes.startNewSubPath(62.16f, 62.16f);
    strokes.lineTo(92.0f, 92.0f);
    return zavrin::ui::strokedIconOutline(strokes);
}

juce::Path chevronIcon(bool up)
{
    juce::Path strokes;
    // The two forms mirror each other about y = 50: up runs 62, 36, 62 and down runs 38, 64, 38,
    // so both are 26 units tall.
    strokes.startNewSubPath(24.0f, up ? 62.0f : 38.0f);
    strokes.lineTo(50.0f, up ? 36.0f : 64.0f);
    strokes.lineTo(76.0f, up ? 62.0f : 38.0f);
    return zavrin::ui::strokedIconOutline(strokes);
}

juce::Rectangle<int> toRectangle(const zavrin::ui::SearchRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

bool plainKey(const juce::KeyPress& key, int code)
{
    // The key must come without Shift, Ctrl, Alt or Command; Shift+Escape, for instance, does not
    // match.
    return key.getKeyCode() == code && !key.getModifiers().isAnyModifierKeyDown();
}

void styleLabel(juce::Label& label, const juce::Font& font, juce::Colour colour)
{
    label.setFont(font);
    label.setColour(juce::Label::textColourId, colour);
    label.setJustificationType(juce::Justification::centredLeft);
    // An empty border removes the label's own inset, so the text starts exactly at the left edge
    // of its bounds.
    label.setBorderSize({});
    // Presses on a caption are presses on the card.
    label.setInterceptsMouseClicks(false, false);
}

} // namespace

// Builds and binds the controls, then puts them in the state for no selected result. The state is
// set last because those calls reach into the buttons created above.
ChordSearchModal::ChordSearchModal(ZavrinAudioProcessor& owner) : processor(owner)
{
    using zavrin::ui::analyticsBindingFor;
    using zavrin::ControlId;
    const zavrin::ui::Theme& t = zavrin::ui::theme();

    styleLabel(titleLabel, zavrin::ui::sansFontPt(16.0f, 700), t.textTertiary);
    titleLabel.setText("Assign a Chord", juce::dontSendNotification);
    addAndMakeVisible(titleLabel);
    const std::array<const char*, 4> steps = {"1. Search and Select", "2. Select Voicing, Inversion and Register",
                                              "3. Preview the Assigned Chord", "4. Customize the Pad Label"};
    for (std::size_t i = 0; i < stepLabels.size(); ++i)
    {
        styleLabel(stepLabels[i], zavrin::ui::sansFontPt(14.0f, 600), t.textPrimary);
        stepLabels[i].setText(steps[i], juce::dontSendNotification);
        addAndMakeVisible(stepLabels[i]);
    }

    searchInput.icon = magnifierIcon();
    searchInput.hasIcon = true;
    searchInput.setTextToShowWhenEmpty("Search for a chord", t.textTertiary);
    searchInput.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ChordSearchEdit));
    searchInput.onTextChange = [this] { refreshResults(); };
    searchInput.onKeyPress = [this](const juce::KeyPress& key) { return handleFieldKey(key, true); };
    addAndMakeVisible(searchInput);

    resultList.setName("ChordSearchResults");
    // The dialog is the list's model: the list reads its rows from `results` through getNumRows()
    // and paintListBoxItem(), and reports selection through selectedRowsChanged(). After `results`
    // changes, updateContent() has to be called.
    resultList.setModel(this);
    resultList.setColour(juce::ListBox::backgroundColourId, t.padFill);
    resultList.setOutlineThickness(0);
    resultList.setMultipleSelectionEnabled(false);
    resultList.setRowHeight(kPlainRowHeight);
    resultList.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, t.selectorChevron);
    addAndMakeVisible(resultList);

    for (std::size_t k = 0; k < shapeButtons.size(); ++k)
    {
        auto button = std::make_unique<zavrin::ui::Button>(juce::String(std::string(zavrin::kChordVoicingShapeLabels[k])),
                                                           zavrin::ButtonSize::Medium);
        button->highlightColour = t.accentAmber;
        button->bindAnalytics(GestureSlot::Main,
                              analyticsBindingFor(ControlId::ChordSearchVoicingShape, static_cast<std::int32_t>(k)));
        // The button's index is its shape value, so the labels must stay in the order of the enum.
        // setShape() relies on the same match in the other direction.
        const auto chosen = static_cast<zavrin::ChordVoicingShape>(k);
        button->onClick = [this, chosen] {
            // A recognised captured chord is turned into its library chord here; without a chord
            // that can be revoiced, the click changes nothing.
            if (!beginLibraryVoicingEdit())
                return;
            setShape(chosen);
            syncPreview();
        };
        addAndMakeVisible(*button);
        shapeButtons[k] = std::move(button);
    }

    noRootButton.highlightColour = t.accentAmber;
    // The button flips its own state before onClick runs, so the handler has to flip it back when
    // the edit is refused.
    noRootButton.setClickingTogglesState(true);
    noRootButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ChordSearchNoRoot));
    noRootButton.onClick = [this] {
        if (!beginLibraryVoicingEdit())
        {
            noRootButton.setToggleState(!noRootButton.getToggleState(), juce::dontSendNotification);
            return;
        }
        // Leaving out the root can change the number of notes, and the inversion is worked out
        // against that number.
        refreshInversionControl();
        syncPreview();
    };
    addAndMakeVisible(noRootButton);

    for (auto* step : {&inversionDownButton, &inversionUpButton})
    {
        const bool up = step == &inversionUpButton;
        step->highlightColour = t.accentAmber;
        step->icon = chevronIcon(up);
        step->hasIcon = true;
        step->iconOnly = true;
        step->bindAnalytics(GestureSlot::Main, analyticsBindingFor(up ? ControlId::ChordSearchInversionUp
                                                                      : ControlId::ChordSearchInversionDown));
        step->onClick = [this, up] { stepInversion(up ? 1 : -1); };
        addAndMakeVisible(*step);
    }
    styleLabel(inversionLabel, zavrin::ui::sansFontPt(12.0f, 500), t.textPrimary);
    addAndMakeVisible(inversionLabel);

    playButton.highlightColour = t.accentAmber;
    playButton.setClickingTogglesState(true);
    playButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ChordSearchPlay));
    playButton.onClick = [this] {
        // The click has already toggled the button, so this reads the new state, not the one
        // before the click.
        previewPlaying = playButton.getToggleState();
        refreshPlayButton();
        syncPreview();
    };
    addAndMakeVisible(playButton);
    zavrin::ui::modal::styleCheckbox(autoPreviewToggle);
    autoPreviewToggle.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ChordSearchAutoPreview));
    autoPreviewToggle.onClick = [this] { syncPreview(); };
    addAndMakeVisible(autoPreviewToggle);

    labelInput.caption = "PAD LABEL";
    labelInput.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ChordSearchPadLabelEdit));
    labelInput.onKeyPress = [this](const juce::KeyPress& key) { return handleFieldKey(key, false); };
    addAndMakeVisible(labelInput);

    closeButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ChordSearchClose));
    closeButton.onClick = [this] { closeDialog(zavrin::ExitKind::Close); };
    addAndMakeVisible(closeButton);
    saveButton.visualState = zavrin::ButtonVisualState::Selected;
    saveButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ChordSearchSaveChord));
    saveButton.onClick = [this] { saveChord(); };
    addAndMakeVisible(saveButton);

    bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ChordSearchResultSelect));
    bindAnalytics(kScrimSlot, analyticsBindingFor(ControlId::ChordSearchScrimDismiss));
    bindAnalytics(kKeyboardNavSlot, analyticsBindingFor(ControlId::ChordSearchKeyboardNav));
    bindAnalytics(GestureSlot::Dismiss, analyticsBindingFor(ControlId::ChordSearchEscape));

    // Lets the dialog receive Escape itself when the focus is in neither text field.
    setWantsKeyboardFocus(true);
    saveButton.setEnabled(false);
    // This lays the dialog out through resized(), which dereferences each shape button, so it must
    // come after the loop that creates them.
    refreshPlayButton();
    setShape(zavrin::ChordVoicingShape::defaultShape);
    refreshNoRootAvailability();
    refreshInversionControl();
}

ChordSearchModal::~ChordSearchModal()
{
    // Closing the window with PLAY on would otherwise leave the sequencer previewing.
    stopPreview();
    // The list holds a plain pointer to this object as its model; it is cleared before the members
    // are destroyed.
    resultList.setModel(nullptr);
}

// ---- Component ---------------------------------------------------------------------------------------

void ChordSearchModal::paint(juce::Graphics& g)
{
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    // The component covers more than the card: the scrim fills all of it and the card is drawn on
    // top.
    g.fillAll(t.scrim);
    const juce::Rectangle<float> card = cardBounds.toFloat();
    g.setColour(t.cardFill);
    g.fillRoundedRectangle(card, t.radiusCard);
    // A one pixel line is drawn centred on its path, so the path is inset by half a pixel to keep
    // the border inside the card. The limits at zero cover a card that has no size yet.
    const juce::Rectangle<float> edge(card.getX() + 0.5f, card.getY() + 0.5f, std::max(0.0f, card.getWidth() - 1.0f),
                                      std::max(0.0f, card.getHeight() - 1.0f));
    g.setColour(t.border);
    g.drawRoundedRectangle(edge, t.radiusCard, 1.0f);
    g.setColour(kDivider);
    // Dividers stop 26 pixels short of both card edges: a card at x = 100 and 600 wide gets lines
    // from 126 to 674.
    for (const int y : dividerY)
        g.fillRect(cardBounds.getX() + 26, y, cardBounds.getWidth() - 52, 1);
}

void ChordSearchModal::resized()
{
    // The layout function gets only the window size and the widths the controls ask for, and
    // returns all the rectangles. Whenever a button's text changes, this has to run again, as
    // refreshPlayButton() does.
    zavrin::ui::ChordSearchWidths widths;
    for (std::size_t k = 0; k < shapeButtons.size(); ++k)
        widths.shapes[k] = shapeButtons[k]->preferredBounds().getWidth();
    widths.noRoot = noRootButton.preferredBounds().getWidth();
    widths.play = playButton.preferredBounds().getWidth();
    widths.autoPreview = zavrin::ui::modal::CheckboxLookAndFeel::preferredWidth(autoPreviewToggle.getButtonText());
    widths.save = saveButton.preferredBounds().getWidth();
    widths.close = closeButton.preferredBounds().getWidth();
    const zavrin::ui::ChordSearchLayout l = zavrin::ui::layoutChordSearch(getWidth(), getHeight(), widths);

    cardBounds = toRectangle(l.card);
    dividerY = l.dividerY;
    titleLabel.setBounds(toRectangle(l.title));
    stepLabels[0].setBounds(toRectangle(l.step1));
    searchInput.setBounds(toRectangle(l.searchInput));
    resultList.setBounds(toRectangle(l.resultList));
    stepLabels[1].setBounds(toRectangle(l.step2));
    for (std::size_t k = 0; k < shapeButtons.size(); ++k)
        shapeButtons[k]->setBounds(toRectangle(l.shapes[k]));
    noRootButton.setBounds(toRectangle(l.noRoot));
    inversionDownButton.setBounds(toRectangle(l.inversionDown));
    inversionUpButton.setBounds(toRectangle(l.inversionUp));
    inversionLabel.setBounds(toRectangle(l.inversionLabel));
    stepLabels[2].setBounds(toRectangle(l.step3));
    playButton.setBounds(toRectangle(l.play));
    autoPreviewToggle.setBounds(toRectangle(l.autoPreview));
    stepLabels[3].setBounds(toRectangle(l.step4));
    labelInput.setBounds(toRectangle(l.labelInput));
    saveButton.setBounds(toRectangle(l.save));
    closeButton.setBounds(toRectangle(l.close));
}

void ChordSearchModal::mouseDown(const juce::MouseEvent& event)
{
    // A press on the card, including one that falls through a caption, does nothing; only a press
    // beside it dismisses the dialog.
    if (cardBounds.contains(event.getPosition()))
        return;
    completeGesture(kScrimSlot, InputOrigin::Mouse);
    closeDialog(zavrin::ExitKind::Scrim);
}

bool ChordSearchModal::keyPressed(const juce::KeyPress& key)
{
    // Other keys are reported as unhandled, so they can travel on to the parent components.
    if (!plainKey(key, juce::KeyPress::escapeKey))
        return false;
    completeGesture(GestureSlot::Dismiss, InputOrigin::Keyboard);
    closeDialog(zavrin::ExitKind::Escape);
    return true;
}

bool ChordSearchModal::handleFieldKey(const juce::KeyPress& key, bool searchField)
{
    // The text editor would swallow Escape; the dialog closes on it wherever the focus is.
    if (plainKey(key, juce::KeyPress::escapeKey))
        return keyPressed(key);
    // The label field gives up only Escape; its arrows and Return stay with the editor.
    if (!searchField)
        return false;
    const bool up = plainKey(key, juce::KeyPress::upKey);
    if (up || plainKey(key, juce::KeyPress::downKey))
    {
        // The arrow is consumed even when there is nothing to move to, so it does not reach the
        // editor.
        if (results.empty())
            return true;
        completeGesture(kKeyboardNavSlot, InputOrigin::Keyboard);
        const int last = static_cast<int>(results.size()) - 1;
        // The first arrow press without a selection picks row 0 in either direction. After that
        // the ends hold: with 25 results, Down on row 24 stays at 24 and Up on row 0 stays at 0.
        const int row = selectedRow < 0 ? 0 : std::clamp(selectedRow + (up ? -1 : 1), 0, last);
        resultList.selectRow(row, true);
        return true;
    }
    // Return confirms the search and the selected result for analytics only. It neither saves nor
    // closes, and it counts with modifier keys held too.
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        searchInput.completeGesture(GestureSlot::Main, InputOrigin::Keyboard);
        if (validRow())
            completeGesture(GestureSlot::Main, InputOrigin::Keyboard);
        return true;
    }
    return false;
}

// ---- The result list -------------------------------------------------------------------------------

int ChordSearchModal::getNumRows()
{
    return static_cast<int>(results.size());
}

void ChordSearchModal::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list may ask for rows beyond the last one to fill its visible area.
    if (row < 0 || row >= getNumRows())
        return;
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    const zavrin::ChordSearchResult& result = results[static_cast<std::size_t>(row)];
    if (selected)
        g.fillAll(t.accentAmber);

    const juce::Font nameFont = zavrin::ui::sansFontPt(14.0f, 600);
    const juce::Font otherFont = zavrin::ui::sansFontPt(10.0f, 400);
    // Leaves 8 pixels free on both sides; the limit at zero covers a very narrow list.
    const int textWidth = std::max(0, width - 16);
    g.setColour(selected ? kResultSelectedText : kResultPrimaryText);
    g.setFont(nameFont);
    // A result without other names is centred over the full height, even when another result has
    // made the rows tall.
    if (result.enharmonics.empty())
    {
        g.drawText(fromUtf8(result.name), 8, 0, textWidth, height, juce::Justification::centredLeft, true);
        return;
    }
    const int nameHeight = juce::roundToInt(nameFont.getHeight());
    const int otherHeight = juce::roundToInt(otherFont.getHeight());
    // Centres the name, a 4 pixel gap and the second line as one block. In a 51 pixel row with
    // text heights of 18 and 13, that is (51 - 35) / 2 = 8 pixels from the top.
    const int top = (height - (nameHeight + 4 + otherHeight)) / 2;
    g.drawText(fromUtf8(result.name), 8, top, textWidth, nameHeight, juce::Justification::centredLeft, true);
    // The cast picks the 0 to 255 overload of withAlpha() over the 0 to 1 one; 0xB8 is 184, about
    // 72 percent.
    g.setColour(selected ? t.textOnAccent.withAlpha(static_cast<juce::uint8>(0xB8)) : t.textTertiary);
    g.setFont(otherFont);
    g.drawText("Also known as: " + fromUtf8(result.enharmonics), 8, top + nameHeight + 4, textWidth, otherHeight,
               juce::Justification::centredLeft, true);
}

void ChordSearchModal::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    // Only reports the click. The selection itself arrives through selectedRowsChanged(), which
    // also serves the keyboard and changes made by the dialog.
    if (row >= 0 && row < getNumRows())
        completeGesture(GestureSlot::Main, InputOrigin::Mouse);
}

// Brings everything that depends on the chosen row up to date; `row` is -1 when nothing is
// selected. The list calls it, and refreshResults() and presentCapturedChord() call it directly
// after a quiet selection.
void ChordSearchModal::selectedRowsChanged(int row)
{
    selectedRow = row;
    // This must come before validRow(), which accepts any row in range while a captured chord is
    // shown. The flag keeps presentCapturedChord() from dropping its own state while it sets up
    // the list.
    if (!presentingCaptured && hasCapturedChord && row != capturedRow)
        leaveCapturedState();
    saveButton.setEnabled(validRow());
    refreshPlayButton();
    // Choosing a chord replaces the label text with its name, including a label already typed.
    if (validRow())
        showLabel(fromUtf8(results[static_cast<std::size_t>(row)].name));
    // The order matters: this can switch "no root" off, which changes the note count the inversion
    // is worked out from.
    refreshNoRootAvailability();
    refreshInversionControl();
    // Only auto-preview follows the selection. With PLAY alone, a newly chosen row is not sounded
    // from here.
    if (autoPreviewToggle.getToggleState())
        syncPreview();
}

juce::String ChordSearchModal::getNameForRow(int row)
{
    if (row < 0 || row >= getNumRows())
        return {};
    return fromUtf8(results[static_cast<std::size_t>(row)].name);
}

std::vector<GestureSlot> ChordSearchModal::auditableSlots() const
{
    // The same four slots that the constructor binds on the dialog itself.
    return {GestureSlot::Main, kScrimSlot, kKeyboardNavSlot, GestureSlot::Dismiss};
}

std::vector<juce::Component*> ChordSearchModal::internalChildren() const
{
    // The method is const but has to hand out mutable component pointers, hence the cast.
    return {const_cast<juce::ListBox*>(&resultList)};
}

// ---- Opening ---------------------------------------------------------------------------------------

void ChordSearchModal::openForPad(int padIndex)
{
    // An index that is no pad leaves the dialog as it was, open or closed.
    if (!zavrin::isPadIndex(padIndex))
        return;

    // The dialog starts from nothing on this pad.
    stopPreview();
    pad = padIndex;
    leaveCapturedState();
    showSearchText({});
    showLabel({});
    // Dropped without a notification and before the rows go: updateContent() calls
    // selectedRowsChanged() when it has to cut off selected rows past the new end.
    resultList.setSelectedRows({}, juce::dontSendNotification);
    results.clear();
    resultList.updateContent();
    selectedRow = -1;
    playButton.setToggleState(false, juce::dontSendNotification);
    previewPlaying = false;
    refreshPlayButton();
    autoPreviewToggle.setToggleState(false, juce::dontSendNotification);
    saveButton.setEnabled(false);
    setShape(zavrin::ChordVoicingShape::defaultShape);
    noRootButton.setToggleState(false, juce::dontSendNotification);
    padInversion = {};
    useSteppedInversion = false;
    effectiveInversion = 0;
    refreshInversionControl();

    zavrin::Chord chord;
    {
        // Copies the chord and lets the lock go at once, since the calls below may take the same
        // lock again.
        const zavrin::EngineLockGuard guard(processor.engineLock);
        chord = processor.engine.chord(pad);
    }
    if (chord.count > 0 && chord.captured)
    {
        presentCapturedChord(chord);
    }
    else if (chord.count > 0)
    {
        // The pad's chord is found again by searching for its own name, which selects the first
        // result for now.
        showSearchText(spelledName(chord));
        refreshResults();
        // Its own root and form, which need not be the best match of its name.
        const auto own = std::find_if(results.begin(), results.end(), [&chord](const zavrin::ChordSearchResult& r) {
            return r.id.rootPc == chord.rootPc && r.id.formId == chord.formId;
        });
        // When the pad's chord is not among the results, the first result stays selected.
        if (own != results.end())
            resultList.selectRow(static_cast<int>(own - results.begin()), true);
    }
    // Shown only now because selecting a row has just filled the field with the chord's name. An
    // empty pad label leaves that name in place.
    const std::string_view label = zavrin::fixedTextView(chord.label);
    if (!label.empty())
        showLabel(fromUtf8(label));

    // The pad's own voicing goes in after the selection, whose refresh may have switched "no root"
    // off. The refresh below then clears it again if the selected form does not support it.
    setShape(chord.shape);
    noRootButton.setToggleState(chord.noRoot, juce::dontSendNotification);
    // Holds the steps, the note count they are measured in, and the basis as stored on the pad.
    // buildSelectedChord() needs all three to write the inversion back.
    padInversion = {chord.inversion, zavrin::authoredInversionBasis(chord.inversionBasis, chord.count),
                    chord.inversionBasis};
    useSteppedInversion = false;
    effectiveInversion = chord.inversion;
    refreshNoRootAvailability();
    refreshInversionControl();

    resized();
    setVisible(true);
    if (onOpened)
        onOpened();
    // The dialog must be visible before it can take the focus, and the search field asks last
    // because toFront(true) gives the focus to the dialog itself.
    toFront(true);
    searchInput.editor().grabKeyboardFocus();
    zavrin::ui::reportSurfaceEntered(zavrin::SurfaceId::ModalChordSearch, zavrin::OpenReason::UserAction);
}

// Shows a captured chord as a list with a single made-up row instead of a search. Only an exact
// reading counts as recognised; any other chord can be saved as played but not revoiced.
void ChordSearchModal::presentCapturedChord(const zavrin::Chord& chord)
{
    // A capture without notes has nothing to show or save.
    if (chord.count < 1)
        return;
    // Set until this method returns, so that no selection change in between drops the captured
    // state.
    const juce::ScopedValueSetter<bool> presenting(presentingCaptured, true);
    const int count = std::min(chord.count, static_cast<int>(chord.notes.size()));
    const auto reading = zavrin::ChordLibrary::readChord(chord.notes.data(), count, count);
    capturedChordRecognised = reading.has_value() && reading->exact;
    capturedChord = chord;
    hasCapturedChord = true;
    capturedRow = 0;

    const juce::String name = capturedChordRecognised ? spelledName(chord) : juce::String("CUSTOM CHORD");
    showSearchText(name);

    zavrin::ChordSearchResult result;
    // An id of -1, -1 marks a row without a library chord. validRow() accepts it only while the
    // captured chord is shown.
    result.id = capturedChordRecognised ? reading->id : zavrin::ChordId{-1, -1};
    result.name = name.toStdString();
    result.spelling = chord.spelling;
    resultList.setSelectedRows({}, juce::dontSendNotification);
    results = {result};
    resultList.setRowHeight(kPlainRowHeight);
    resultList.updateContent();
    // The row is selected quietly and the handler called by hand, so the handler runs once
    // whatever the list had selected before.
    selectRowQuietly(0);
    selectedRowsChanged(0);

    // Comes after the selection, which put the row's name in the field; an unrecognised chord gets
    // its note list in place of "CUSTOM CHORD".
    showLabel(capturedChordRecognised ? name : fromUtf8(zavrin::fixedTextView(zavrin::capturedChordNoteList(chord))));

    setShape(chord.shape);
    noRootButton.setToggleState(chord.noRoot, juce::dontSendNotification);
    padInversion = {chord.inversion, zavrin::authoredInversionBasis(chord.inversionBasis, chord.count),
                    chord.inversionBasis};
    useSteppedInversion = false;
    refreshNoRootAvailability();
    refreshInversionControl();
    resultList.repaint();
    syncPreview();
}

// ---- Search and selection ----------------------------------------------------------------------------

void ChordSearchModal::refreshResults()
{
    // Any new search gives up the captured chord, so the results are treated as library chords
    // from here on.
    leaveCapturedState();
    resultList.setSelectedRows({}, juce::dontSendNotification);
    results = zavrin::ChordLibrary::searchChords(searchInput.getText().toStdString(), kResultLimit);
    updateRowHeight();
    resultList.updateContent();
    resultList.repaint();
    // With no results selectedRowsChanged() is not called, so the controls are switched off here
    // and a running preview stops. The label text stays.
    if (results.empty())
    {
        selectedRow = -1;
        saveButton.setEnabled(false);
        refreshPlayButton();
        refreshNoRootAvailability();
        refreshInversionControl();
        syncPreview();
        return;
    }
    selectRowQuietly(0);
    selectedRowsChanged(0);
}

void ChordSearchModal::updateRowHeight()
{
    // A single result with other names makes every row tall.
    const bool twoLines = std::any_of(results.begin(), results.end(),
                                      [](const zavrin::ChordSearchResult& r) { return !r.enharmonics.empty(); });
    resultList.setRowHeight(twoLines ? kTwoLineRowHeight : kPlainRowHeight);
}

void ChordSearchModal::selectRowQuietly(int row)
{
    juce::SparseSet<int> rows;
    // The end of the range is exclusive: row 0 is the range from 0 to 1.
    rows.addRange({row, row + 1});
    resultList.setSelectedRows(rows, juce::dontSendNotification);
}

bool ChordSearchModal::validRow() const
{
    if (selectedRow < 0 || selectedRow >= static_cast<int>(results.size()))
        return false;
    // The row of an unrecognised captured chord names no library chord once it is no longer shown.
    const zavrin::ChordId id = results[static_cast<std::size_t>(selectedRow)].id;
    return hasCapturedChord || (id.rootPc >= 0 && id.formId >= 0);
}

void ChordSearchModal::leaveCapturedState()
{
    // `capturedChord` and `capturedChordRecognised` keep their old values, so they mean something
    // only while this flag is set; readers must check it first.
    hasCapturedChord = false;
    capturedRow = -1;
}

void ChordSearchModal::showLabel(const juce::String& text)
{
    labelInput.setText(text);
    // Remembered so that saveChord() can tell a label the player typed from one filled in here.
    labelShownByDialog = text;
}

void ChordSearchModal::showSearchText(const juce::String& text)
{
    searchInput.setText(text);
}

// ---- The chord -------------------------------------------------------------------------------------

zavrin::Chord ChordSearchModal::buildSelectedChord() const
{
    // A captured chord is returned exactly as played; the shape, "no root" and inversion controls
    // do not touch it.
    if (hasCapturedChord)
        return capturedChord;
    if (!validRow())
        return {};
    const zavrin::ChordSearchResult& result = results[static_cast<std::size_t>(selectedRow)];
    const bool noRoot = noRootButton.getToggleState();
    zavrin::Chord chord = zavrin::ChordLibrary::makeChord(result.id.rootPc, result.id.formId, noRoot,
                                                          zavrin::searchChordSize(processor.polyphony.load()));
    // A spelling that comes with the result wins. A canonical one takes over the spelling of the
    // chord now on the pad, and stays canonical if there is no valid pad.
    if (result.spelling != zavrin::ChordSpelling::canonical || !zavrin::isPadIndex(pad))
    {
        chord.spelling = result.spelling;
    }
    else
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        chord.spelling = processor.engine.chord(pad).spelling;
    }
    chord.shape = shape;
    chord.noRoot = noRoot;
    // Until an inversion button is used, the inversion loaded from the pad applies to whichever
    // result is chosen. After that the stepped one does, also across new searches, until the
    // dialog is opened again.
    if (useSteppedInversion)
    {
        chord.inversion = static_cast<std::int8_t>(steppedInversion.steps);
        chord.inversionBasis = static_cast<std::uint8_t>(steppedInversion.basis);
    }
    else
    {
        chord.inversion = static_cast<std::int8_t>(padInversion.steps);
        chord.inversionBasis = static_cast<std::uint8_t>(
            zavrin::storedInversionBasis(padInversion.steps, padInversion.basis, padInversion.explicitBasis));
    }
    return chord;
}

int ChordSearchModal::selectedChordNoteCount() const
{
    if (hasCapturedChord)
        return capturedChord.count;
    const int n = zavrin::searchChordSize(processor.polyphony.load());
    if (!validRow())
        return n;
    const zavrin::ChordSearchResult& result = results[static_cast<std::size_t>(selectedRow)];
    // Builds the chord just to count its notes, because the count can differ from the size asked
    // for.
    return zavrin::ChordLibrary::makeChord(result.id.rootPc, result.id.formId, noRootButton.getToggleState(), n).count;
}

// Must be called before any voicing change; false means the change has to be given up. A library
// chord passes if its row is valid, an unrecognised capture never does.
bool ChordSearchModal::beginLibraryVoicingEdit()
{
    if (!hasCapturedChord)
        return validRow();
    if (!capturedChordRecognised)
        return false;
    // The captured chord becomes its library chord, which the voicing controls can change.
    const juce::String remembered = spelledName(capturedChord);
    // From here on buildSelectedChord() works from the row's library id; before this it would
    // still return the captured notes.
    leaveCapturedState();
    if (!validRow())
        return false;
    const juce::String name = spelledName(buildSelectedChord());
    results[static_cast<std::size_t>(selectedRow)].name = name.toStdString();
    showSearchText(name);
    // The label follows the new name only if it still shows the old one, so a label of the
    // player's own survives.
    if (labelInput.getText() == remembered)
        showLabel(name);
    resultList.repaint();
    refreshNoRootAvailability();
    refreshInversionControl();
    return true;
}

// ---- Voicing controls --------------------------------------------------------------------------------

void ChordSearchModal::setShape(zavrin::ChordVoicingShape newShape)
{
    // Only stores the shape and lights its button; a caller that wants to hear it calls
    // syncPreview() afterwards.
    const auto chosen = static_cast<std::size_t>(newShape);
    for (std::size_t k = 0; k < shapeButtons.size(); ++k)
    {
        zavrin::ui::Button& button = *shapeButtons[k];
        button.setToggleState(k == chosen, juce::dontSendNotification);
        button.visualState = k == chosen ? zavrin::ButtonVisualState::On : zavrin::ButtonVisualState::Normal;
        button.repaint();
    }
    shape = newShape;
}

void ChordSearchModal::refreshNoRootAvailability()
{
    const auto enableShapes = [this](bool on) {
        for (auto& button : shapeButtons)
            button->setEnabled(on);
    };
    // This check comes first because the row is used as an index below.
    if (!validRow())
    {
        enableShapes(false);
        noRootButton.setEnabled(false);
        return;
    }
    if (hasCapturedChord && !capturedChordRecognised)
    {
        enableShapes(false);
        noRootButton.setEnabled(false);
        noRootButton.setToggleState(false, juce::dontSendNotification);
        return;
    }
    enableShapes(true);
    const bool rootless = zavrin::ChordLibrary::formSupportsNoRoot(results[static_cast<std::size_t>(selectedRow)].id.formId);
    noRootButton.setEnabled(rootless);
    // Once cleared, the option stays off when a form that supports it is chosen later.
    if (!rootless)
        noRootButton.setToggleState(false, juce::dontSendNotification);
}

void ChordSearchModal::refreshInversionControl()
{
    const int steps = useSteppedInversion ? steppedInversion.steps : padInversion.steps;
    const int basis = useSteppedInversion ? steppedInversion.basis : padInversion.basis;
    // At least 1, so that an empty chord does not reach the inversion calculations with a size of
    // zero.
    const int n = std::max(selectedChordNoteCount(), 1);
    // The steps were counted in a chord of `basis` notes and are converted to the `n` notes of the
    // current one. stepInversion() continues from the value stored here.
    effectiveInversion = zavrin::inversionInChordSize(steps, basis, n);
    const std::string caption = hasCapturedChord ? std::string("Played voicing") : zavrin::inversionCaption(effectiveInversion, n);
    inversionLabel.setText(fromUtf8(caption), juce::dontSendNotification);

    const bool fixedVoicing = hasCapturedChord && !capturedChordRecognised;
    const bool row = validRow();
    inversionDownButton.setEnabled(!fixedVoicing && row && zavrin::canStepInversion(effectiveInversion, -1, n));
    inversionUpButton.setEnabled(!fixedVoicing && row && zavrin::canStepInversion(effectiveInversion, 1, n));
}

void ChordSearchModal::stepInversion(int direction)
{
    if (!beginLibraryVoicingEdit())
        return;
    // Brings `effectiveInversion` up to date first, since the note count may differ now that a
    // captured chord has become a library chord.
    refreshInversionControl();
    // Set only after that refresh: on the first step the starting point is the pad's inversion,
    // and `steppedInversion` does not hold a value for this chord yet.
    useSteppedInversion = true;
    const int n = std::max(selectedChordNoteCount(), 1);
    const int steps = zavrin::steppedInversion(effectiveInversion, direction, n);
    effectiveInversion = steps;
    // The note count is stored with the steps so that the inversion can be converted for a chord
    // of another size.
    steppedInversion = {steps, n};
    refreshInversionControl();
    syncPreview();
}

// ---- Preview -----------------------------------------------------------------------------------------

void ChordSearchModal::refreshPlayButton()
{
    // Without a chord to play, PLAY is switched off as well as disabled, so playback does not
    // resume by itself when a chord is selected later.
    if (!validRow())
    {
        previewPlaying = false;
        playButton.setToggleState(false, juce::dontSendNotification);
        playButton.setEnabled(false);
    }
    else
    {
        playButton.setEnabled(true);
    }
    playButton.setButtonText(previewPlaying ? "PAUSE" : "PLAY");
    playButton.visualState = previewPlaying ? zavrin::ButtonVisualState::On : zavrin::ButtonVisualState::Normal;
    playButton.repaint();
    // The button's text, and with it the width it asks for, has just changed.
    resized();
}

// Starts, updates or stops the preview to match PLAY, auto-preview and the selection. It can be
// called after any change, as it works everything out afresh.
void ChordSearchModal::syncPreview()
{
    const bool wanted = previewPlaying || autoPreviewToggle.getToggleState();
    if (!wanted || !validRow())
    {
        stopPreview();
        return;
    }
    const zavrin::Chord chord = buildSelectedChord();
    const zavrin::ChordRealizationSet realizations = zavrin::makeChordRealizationSet(chord);
    const std::atomic<float>* octaveValue = processor.valueTreeState.getRawParameterValue("chord_octave");
    // A missing or non-finite parameter counts as octave 0, because lround() gives no usable
    // result for NaN or infinity. Other values go to the nearest whole octave: -0.6 becomes -1.
    const float rawOctave = octaveValue != nullptr ? octaveValue->load() : 0.0f;
    const int octave = std::isfinite(rawOctave) ? static_cast<int>(std::lround(rawOctave)) : 0;

    // Taken only after buildSelectedChord(), which may take the same lock itself, so the two do
    // not nest.
    const zavrin::EngineLockGuard guard(processor.engineLock);
    zavrin::Engine& engine = processor.engine;
    // Kept in the engine, which voices it again when the chord size changes.
    engine.previewChord = chord;
    engine.voicer.reset();
    const zavrin::Chord voiced = engine.voicer.voice(chord, realizations, false, octave, engine.polyphony);
    // Both flags must agree. If the sequencer no longer has a preview running, updating it is not
    // enough and a new one is started.
    if (previewActive && engine.sequencer.previewActive)
    {
        engine.sequencer.updateChordPreview(voiced, engine.synth);
        return;
    }
    engine.sequencer.startChordPreview(voiced, engine.synth);
    previewActive = true;
}

void ChordSearchModal::stopPreview()
{
    // Makes repeated calls harmless, and leaves alone a preview that this dialog did not start.
    if (!previewActive)
        return;
    const zavrin::EngineLockGuard guard(processor.engineLock);
    processor.engine.sequencer.stopChordPreview(processor.engine.synth);
    previewActive = false;
}

// ---- Saving and closing ------------------------------------------------------------------------------

void ChordSearchModal::saveChord()
{
    // With no chord or no valid pad nothing is stored, and the dialog closes as if by its close
    // button.
    if (!validRow() || !zavrin::isPadIndex(pad))
    {
        closeDialog(zavrin::ExitKind::Close);
        return;
    }
    zavrin::Chord chord = buildSelectedChord();
    const juce::String typed = labelInput.getText();
    // The trimmed text is what gets stored, while the untrimmed text is compared below with what
    // the dialog filled in. A label of spaces only counts as empty.
    const juce::String label = typed.trim();
    if (label.isNotEmpty())
    {
        zavrin::copyFixedText(chord.label, std::string_view(label.toRawUTF8()));
        // A label the dialog filled in and the player left alone was not an edit.
        if (typed != labelShownByDialog)
            labelInput.completeGesture(GestureSlot::Main, InputOrigin::Keyboard);
    }
    else if (hasCapturedChord && !capturedChordRecognised)
    {
        zavrin::copyFixedText(chord.label, zavrin::fixedTextView(zavrin::capturedChordNoteList(chord)));
    }
    else
    {
        // A recognised or library chord without a label is labelled with its symbol.
        zavrin::syncChordLabelToSymbol(chord);
    }
    processor.setChord(pad, chord);

    // Reported here instead of through closeDialog(), so that a save counts as completed.
    zavrin::ui::reportSurfaceExited(zavrin::ExitKind::Complete);
    finishClosing();

    zavrin::Chord stored;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        // Reads the chord back after storing it, so the pad's chord is heard as the engine now
        // holds it.
        stored = processor.engine.chord(pad);
    }
    // Comes after finishClosing(), which has stopped the preview, so the two do not sound
    // together. It also means that onClosed runs before onChordApplied.
    audition.play(stored);
    if (onChordApplied)
        onChordApplied(pad);
}

// The way out without saving: the pad keeps its chord and only the kind of exit is reported.
void ChordSearchModal::closeDialog(zavrin::ExitKind kind)
{
    zavrin::ui::reportSurfaceExited(kind);
    finishClosing();
}

void ChordSearchModal::finishClosing()
{
    stopPreview();
    setVisible(false);
    leaveCapturedState();
    // Called last, when the preview is stopped and the dialog hidden, so the callback finds it
    // fully closed.
    if (onClosed)
        onClosed();
}
