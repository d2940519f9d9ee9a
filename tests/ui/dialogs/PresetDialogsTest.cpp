// The name rule of the save dialogs, and the save, delete, unsaved-changes and synth-mode dialogs: what they show for a configuration and
// how each answer reaches the window's callbacks.

#include "SurfaceLog.h"
#include "support/ControlTestSupport.h"
#include "support/SyntheticMouse.h"

#include "support/ImageChecks.h"
#include "support/MessageLoop.h"

#include "ui/dialogs/PresetDeleteConfirmModal.h"
#include "ui/dialogs/PresetNameCheck.h"
#include "ui/dialogs/SavePresetModal.h"
#include "ui/dialogs/SimplifiedModeMismatchModal.h"
#include "ui/dialogs/UnsavedChangesModal.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

using namespace zavrin::ui;

namespace
{

// Runs the dialogs as real components without a desktop window and checks their public members,
// the answers their callbacks receive and the order of logged lines. A dialog is given its bounds,
// opened with a configuration, then driven by keys, clicks or direct calls. This preset list goes
// to the name rule directly and into both configuration builders, so a name such as "Warm Pads"
// means the same in each test. Editor text changes are announced through the message loop, so the
// one test that needs such a notice runs that loop; the others work synchronously.
std::vector<zavrin::PresetNameRef> existing()
{
    // "Warm Pads" carries id u1, which both configuration builders pass as the current preset, so
    // it is free when overwriting and taken when creating. "A*" is both taken and ends in a star,
    // which lets a case show which of the two messages wins.
    return {{zavrin::PresetOwner::user, "u1", "Warm Pads", 0},
            {zavrin::PresetOwner::global, "g1", "Factory One", 0},
            {zavrin::PresetOwner::user, "u2", "A*", 0}};
}

// A window-sized parent the dialogs fill.
struct Window
{
    // Dialogs added with addChildComponent start hidden, so a later visibility check proves that
    // open() showed them. Pixel positions and the press at (5, 5) rely on this size.
    Window() { window.setBounds(0, 0, 1524, 1082); }
    juce::Component window;
};


// Sends each character as a key press to the field's editor, as typing does. The editor inserts it at
// once and tells of the change through the message loop.
void typeInto(TextInput& field, const juce::String& text)
{
    // The character goes in twice: as the key code and as the text character, with no modifiers. A
    // true result means the editor consumed the key, so a refused character is reported here and
    // not only by a later text check.
    for (const juce::juce_wchar c : text)
        EXPECT_TRUE(field.editor().keyPressed(juce::KeyPress(int(c), {}, c)));
}

// Return and Escape as the editor hands them on from the message loop.
void pressReturn(TextInput& field)
{
    // The handler runs inside this call, so its effect can be checked on the next line without a
    // running message loop. The dialog must have set it, since calling an empty std::function
    // throws.
    field.editor().onReturnKey();
}

void pressEscape(TextInput& field)
{
    // Covers Escape while the field has the focus. The dialog's own keyPressed is a separate path
    // and is tested separately.
    field.editor().onEscapeKey();
}

SavePresetModalConfig saveConfig(const juce::String& name, bool share, bool shareDefault, bool overwrite)
{
    // The flags are positional and all bool, so swapping two of them still compiles: share,
    // shareDefault, overwrite. The current preset is fixed to the user's u1, and therefore "Warm
    // Pads" is its own name whenever overwrite is chosen.
    return {"Save Performance", name, share, shareDefault, overwrite, zavrin::PresetOwner::user, "u1", existing()};
}

UnsavedChangesModalConfig unsavedConfig(const juce::String& name, bool overwrite,
                                        std::optional<juce::String> message = std::nullopt)
{
    // Sharing is off in both flags. Without a message the dialog builds its question from the name
    // and "Chord Bank"; a given message replaces that question whole.
    return {"Chord Bank", name, false, false, overwrite, zavrin::PresetOwner::user, "u1", existing(), message};
}

// Pins the precedence of the messages: a failed save comes before the star, and the star before a
// taken name. "A*" is in the list, yet it gets the star text, and with saveFailed set it gets the
// failure text while still being invalid.
TEST(PresetNameRule, JudgesTheTrimmedNameInItsMode)
{
    using zavrin::PresetOwner;
    // These are also the item ids of the dialogs' mode selector, as the later tests select them
    // there.
    constexpr int create = kCreateNewPresetId;
    constexpr int overwrite = kOverwriteExistingPresetId;
    const juce::String taken = kNameTakenText;
    const juce::String star = kNameEndsInStarText;
    const juce::String failed = kSaveFailedText;
    struct Case
    {
        const char* label;
        juce::String text;
        int mode;
        std::string currentId;
        bool saveFailed;
        // Invalid and saveEnabled are not opposites. An empty name is not invalid, but it cannot
        // be saved; a valid name after a failure shows a message and can still be saved.
        bool invalid, saveEnabled, messageVisible;
        juce::String message; // checked when visible
    };
    // Shows that length alone neither makes a name invalid nor blocks saving.
    const juce::String longName = juce::String::repeatedString("x", 500);
    // Comparison ignores case and outer white space, so "\t warm pads \n" meets "Warm Pads". The
    // last "e" of the non-ASCII name is a literal of its own because a hex escape takes in every
    // hex digit that follows, and "\xa9e" would be read as one value.
    const Case cases[] = {
        {"fresh", "New One", create, "u1", false, false, true, false, {}},
        {"empty", "", create, "u1", false, false, false, false, {}},
        {"spaces only", "   ", create, "u1", false, false, false, false, {}},
        {"ends in a star and is taken: the star wins", "A*", create, "u1", false, true, false, true, star},
        {"star after trimming", " Mine* ", create, "u1", false, true, false, true, star},
        {"star inside is text", "Say \"hi\" * ok", create, "u1", false, false, true, false, {}},
        {"other case", "WARM PADS", create, "u1", false, true, false, true, taken},
        {"surrounding white space", "\t warm pads \n", create, "u1", false, true, false, true, taken},
        {"own name, overwriting", "Warm Pads", overwrite, "u1", false, false, true, false, {}},
        {"own name as a new one", "Warm Pads", create, "u1", false, true, false, true, taken},
        {"empty id excludes nothing", "Warm Pads", overwrite, "", false, true, false, true, taken},
        {"a factory name is taken by a user", "factory one", overwrite, "u1", false, true, false, true, taken},
        {"non-ASCII", juce::String::fromUTF8("Nuit \xc3\xa9toil\xc3\xa9" "e"), create, "u1", false, false, true, false, {}},
        {"500 characters", longName, create, "u1", false, false, true, false, {}},
        {"failed save, valid name", "New One", create, "u1", true, false, true, true, failed},
        {"failed save comes before the star", "A*", create, "u1", true, true, false, true, failed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The owner is the user in each row, so the factory name row shows that a global preset's
        // name blocks a user's preset too. The current id takes effect only through the mode: u1
        // frees "Warm Pads" when overwriting, not when creating.
        const PresetNameVerdict v = presetNameAcceptable(c.text, c.mode, PresetOwner::user, c.currentId, existing(),
                                                         c.saveFailed);
        EXPECT_EQ(v.invalid, c.invalid);
        EXPECT_EQ(v.saveEnabled, c.saveEnabled);
        EXPECT_EQ(v.messageVisible, c.messageVisible);
        // Rows without a visible message leave the text open, so the rule may return any string
        // there.
        if (c.messageVisible)
        {
            EXPECT_EQ(v.message, c.message);
        }
    }
}

TEST(SavePresetModalTest, OpensAsConfiguredWithItsCardAndFields)
{
    // Selector and share row each add 44 to the card: 206 with neither, 250 with one, 294 with
    // both. Only the selector sits above the field and moves it from 70 to 114.
    struct Case
    {
        bool share, shareDefault, overwrite;
        bool selectorVisible, shareTicked;
        int selected, cardHeight, fieldTop;
    };
    // The first row offers no sharing but asks for it by default, and expects no tick; the last
    // has both flags and expects one. Overwrite alone decides whether the selector shows and
    // starts on item 2.
    for (const Case& c : {Case{false, true, false, false, false, 1, 206, 70}, Case{true, false, false, false, false, 1, 250, 70},
                          Case{false, false, true, true, false, 2, 250, 114}, Case{true, true, true, true, true, 2, 294, 114}})
    {
        SCOPED_TRACE(std::to_string(c.share) + std::to_string(c.shareDefault) + std::to_string(c.overwrite));
        Window w;
        SavePresetModal modal;
        w.window.addChildComponent(modal);
        modal.setBounds(w.window.getLocalBounds());
        modal.open(saveConfig("Mine", c.share, c.shareDefault, c.overwrite));
        ASSERT_TRUE(modal.isVisible());
        EXPECT_EQ(modal.titleLabel.getText(), "Save Performance");
        EXPECT_EQ(modal.saveButton.getButtonText(), "Save Performance");
        EXPECT_EQ(modal.nameField.editor().getText(), "Mine");
        EXPECT_EQ(modal.shareCheckbox.isVisible(), c.share);
        EXPECT_EQ(modal.shareCheckbox.getToggleState(), c.shareTicked);
        EXPECT_EQ(modal.modeSelector.isVisible(), c.selectorVisible);
        EXPECT_EQ(modal.modeSelector.combo.getSelectedId(), c.selected);
        // This call takes an item id, while getItemText below takes an index from 0, so item 2
        // here is the text at index 1.
        EXPECT_EQ(modal.modeSelector.combo.isItemEnabled(2), c.overwrite);
        EXPECT_EQ(modal.modeSelector.combo.getItemText(0), "Create New Preset");
        EXPECT_EQ(modal.modeSelector.combo.getItemText(1), "Overwrite Existing Preset");
        EXPECT_EQ(modal.cardBounds.getHeight(), c.cardHeight);
        // 328 + 52 = 380. Half of the 52 is 26, which is also the field's distance from the card's
        // left edge.
        EXPECT_EQ(modal.cardBounds.getWidth(), 328 + 52);
        EXPECT_EQ(modal.nameField.getBounds(), juce::Rectangle<int>(modal.cardBounds.getX() + 26,
                                                                    modal.cardBounds.getY() + c.fieldTop, 330, 28));
        // The share row sits between field and button and adds its 44: 70 becomes 114. The card
        // then ends 66 below the button's top in each case, for example 294 - (114 + 114) = 66.
        EXPECT_EQ(modal.saveButton.getY(), modal.cardBounds.getY() + c.fieldTop + (c.share ? 114 : 70));
        EXPECT_FALSE(modal.messageLabel.isVisible());
        EXPECT_TRUE(modal.saveButton.isEnabled());
    }
}

TEST(SavePresetModalTest, ATakenNameShowsTheMessageAndARedBorderAndReturnDoesNothing)
{
    Window w;
    SavePresetModal modal;
    w.window.addChildComponent(modal);
    modal.setBounds(w.window.getLocalBounds());
    int saves = 0;
    // Returns true once called, so a save that slipped through would both raise the count and
    // close the dialog; the checks at the end look for each.
    modal.onSave = [&](const juce::String&, bool, zavrin::PresetSaveMode) { return ++saves > 0; };
    // Overwriting, its own name is fine; as a new one the same name is taken.
    modal.open(saveConfig("Warm Pads", false, false, true));
    EXPECT_TRUE(modal.saveButton.isEnabled());
    const auto fieldArea = modal.nameField.getBounds();
    // At scale 1.0 an image pixel is a component pixel. The sample lies on the field's top row, 40
    // in from its left, which puts it on the border and away from the corner.
    const juce::Colour before = zavrin::test::pixelAt(zavrin::test::paintComponent(modal, 1.0f), fieldArea.getX() + 40,
                                                      fieldArea.getY());
    // The synchronous notification makes the dialog judge the name again before this call returns,
    // so the checks below need no message loop.
    modal.modeSelector.combo.setSelectedId(kCreateNewPresetId, juce::sendNotificationSync); // as the menu does
    ASSERT_TRUE(modal.messageLabel.isVisible());
    EXPECT_EQ(modal.messageLabel.getText(), "This name is already in use by another preset.");
    EXPECT_FALSE(modal.saveButton.isEnabled());
    const juce::Image image = zavrin::test::paintComponent(modal, 1.0f);
    const juce::Colour border = zavrin::test::pixelAt(image, fieldArea.getX() + 40, fieldArea.getY());
    // Being different is not enough, as a focus or hover colour would differ too; the three
    // channel limits ask for a clear red.
    EXPECT_NE(border, before);
    EXPECT_GT(border.getRed(), 180);
    EXPECT_LT(border.getGreen(), 90);
    EXPECT_LT(border.getBlue(), 90);

    // Return does not pass through the disabled button, so the dialog has to refuse an invalid
    // name on this path as well.
    pressReturn(modal.nameField);
    zavrin::test::clickWithMouse(modal.saveButton);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(modal.isVisible());
}

TEST(SavePresetModalTest, ReturnSavesTheTypedNameAndAFailureStaysUntilTheNextKeystroke)
{
    // The editor's change notices arrive only through a message loop; without one the wait below
    // could not succeed, so the test stops here.
    ASSERT_TRUE(zavrin::test::messageLoopAvailable());
    DialogLog log;
    Window w;
    SavePresetModal modal;
    log.watched = &modal;
    w.window.addChildComponent(modal);
    modal.setBounds(w.window.getLocalBounds());
    std::vector<std::tuple<juce::String, bool, zavrin::PresetSaveMode>> saves;
    // Captured by reference, so one callback can fail the first save and accept the second.
    bool result = false;
    modal.onSave = [&](const juce::String& name, bool share, zavrin::PresetSaveMode mode) {
        saves.emplace_back(name, share, mode);
        // Written to the same log as the surface lines, which lets the final comparison check the
        // callback's place among them.
        log.lines.push_back("onSave");
        return result;
    };
    int cancelled = 0;
    modal.onCancel = [&] { ++cancelled; };
    modal.open(saveConfig("", true, true, true));
    // Nothing is announced here, so the saveAsNew seen later shows that the mode is read from the
    // selector when saving and not kept from opening.
    modal.modeSelector.combo.setSelectedId(kCreateNewPresetId, juce::dontSendNotification);
    typeInto(modal.nameField, "  Bright");
    modal.nameField.editor().insertTextAtCaret("\r\n"); // pasted: a single-line field turns CR and LF into spaces
    EXPECT_EQ(modal.nameField.editor().getText(), "  Bright  ");
    // The editor's change notices for the typing arrive first; then Return fails, and one keystroke
    // clears the failure once its own notice arrives.
    bool typingNoticed = false;
    // Messages are delivered in the order they were posted. Once this one runs, the change notices
    // from the typing above have run too and cannot clear the failure that Return is about to
    // cause.
    juce::MessageManager::callAsync([&] { typingNoticed = true; });
    // The condition is polled again and again; the stage makes the Return block run once.
    int stage = 0;
    const auto loop = zavrin::test::runMessageLoopUntil(
        [&] {
            if (stage == 0 && typingNoticed)
            {
                pressReturn(modal.nameField);
                EXPECT_TRUE(modal.isVisible());
                // Trimming applies to the name handed to the callback, not to the text in the
                // field.
                EXPECT_EQ(modal.nameField.editor().getText(), "  Bright  ");
                EXPECT_TRUE(modal.messageLabel.isVisible());
                EXPECT_EQ(modal.messageLabel.getText(), "Save failed. Please try again.");
                // A failure does not lock the button, so the user can try again without editing
                // the name.
                EXPECT_TRUE(modal.saveButton.isEnabled());
                typeInto(modal.nameField, "r");
                EXPECT_TRUE(modal.messageLabel.isVisible()); // until the notice arrives
                stage = 1;
            }
            // Ends the wait only when the keystroke's own notice has hidden the message.
            return stage == 1 && !modal.messageLabel.isVisible();
        },
        5000);
    EXPECT_EQ(loop, zavrin::test::MessageLoopResult::ConditionMet);
    ASSERT_EQ(saves.size(), 1u);
    // Both ends are trimmed, the share tick is true because share and shareDefault were set, and
    // the mode follows the selector although the dialog opened with overwrite on.
    EXPECT_EQ(saves[0], std::make_tuple(juce::String("Bright"), true, zavrin::PresetSaveMode::saveAsNew));
    EXPECT_FALSE(modal.saveFailed);

    result = true;
    zavrin::test::clickWithMouse(modal.saveButton);
    EXPECT_FALSE(modal.isVisible());
    // The field now holds "  Bright  r". Only the outer spaces go; the two inner ones, left from
    // the pasted line break, stay.
    EXPECT_EQ(std::get<0>(saves.back()), "Bright  r");
    EXPECT_EQ(cancelled, 0);
    // The name's commit is reported before each save; the exit after a successful one.
    const std::string nameCommit = "gesture " + std::to_string(int(zavrin::ControlId::PresetNameEdit)) + " 1";
    const std::string saveClick = "gesture " + std::to_string(int(zavrin::ControlId::PresetSave)) + " 0";
    // Read in order: the Return attempt gives the commit and onSave but no exit, because it
    // failed. The click adds its own gesture before the same pair, and only then does the exit
    // follow.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"enter 8 3", nameCommit, "onSave", saveClick, nameCommit, "onSave",
                                                   "exit 5 shown"}));
}

TEST(SavePresetModalTest, EveryWayOutButSaveCancels)
{
    Window w;
    SavePresetModal modal;
    w.window.addChildComponent(modal);
    modal.setBounds(w.window.getLocalBounds());
    int cancelled = 0;
    int saves = 0;
    modal.onCancel = [&] { ++cancelled; };
    modal.onSave = [&](const juce::String&, bool, zavrin::PresetSaveMode) { return ++saves > 0; };
    // Escape appears twice because the key can reach the field's editor or the dialog itself. The
    // last entry presses near the window's corner, outside the card.
    const std::vector<std::function<void()>> ways = {
        [&] { zavrin::test::clickWithMouse(modal.cancelButton); },
        [&] { zavrin::test::clickWithMouse(modal.closeButton); },
        [&] { pressEscape(modal.nameField); },
        [&] { modal.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); },
        [&] { zavrin::test::MouseGesture(modal).press(5, 5); },
    };
    for (std::size_t i = 0; i < ways.size(); ++i)
    {
        // Each way closes the dialog, so it is opened anew for the next one.
        modal.open(saveConfig("Fresh", false, false, false));
        ways[i]();
        EXPECT_FALSE(modal.isVisible());
        // An exact count catches a way that cancels twice as well as one that does not cancel.
        EXPECT_EQ(cancelled, int(i) + 1);
    }
    // An unset save callback counts as success.
    modal.onSave = nullptr;
    modal.open(saveConfig("Fresh", false, false, false));
    zavrin::test::clickWithMouse(modal.saveButton);
    EXPECT_FALSE(modal.isVisible());
    // Still one per way: closing through a successful save must not also report a cancel.
    EXPECT_EQ(cancelled, int(ways.size()));
    EXPECT_EQ(saves, 0);
}

TEST(PresetDeleteConfirmModalTest, AsksWithTheNameAndAnswersConfirmOrCancel)
{
    SurfaceLog surfaces;
    Window w;
    PresetDeleteConfirmModal modal;
    w.window.addChildComponent(modal);
    modal.setBounds(w.window.getLocalBounds());
    int confirmed = 0;
    int cancelled = 0;
    modal.onConfirm = [&] { ++confirmed; };
    modal.onCancel = [&] { ++cancelled; };
    // The second argument is the kind of item, which goes into the title; the name goes into the
    // message in quotes.
    modal.open("Night Drive", "Performance");
    EXPECT_EQ(modal.titleLabel.getText(), "Delete Performance?");
    EXPECT_EQ(modal.messageLabel.getText(), "\"Night Drive\" will be permanently deleted. This can't be undone.");
    zavrin::test::clickWithMouse(modal.deleteButton);
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(modal.isVisible());
    modal.open("Night Drive", "Chord Bank");
    zavrin::test::MouseGesture(modal).press(5, 5); // outside the card
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(confirmed, 1);
    // Each showing gives one enter and one exit. The exit number depends on the answer: 5 for the
    // delete button, 4 for the press outside the card.
    EXPECT_EQ(surfaces.lines, (std::vector<std::string>{"enter 9 3", "exit 5", "enter 9 3", "exit 4"}));
}


TEST(UnsavedChangesModalTest, ShowsTheQuotedNameOrTheOverrideAndKeepsItsCard)
{
    struct Case
    {
        juce::String name;
        std::optional<juce::String> message;
        bool overwrite;
        juce::String body;
    };
    // The first name contains quotes and ends in a star, and the body shows it unchanged inside
    // its own quotes. In the second case the override stands alone, with neither name nor item
    // kind added.
    const Case cases[] = {
        {"Jazz \"Set\" *", std::nullopt, false,
         "\"Jazz \"Set\" *\" has unsaved changes. Save them before switching to another Chord Bank?"},
        {"Jazz Set", juce::String("Switch anyway? \"x\""), true, "Switch anyway? \"x\""},
    };
    for (const Case& c : cases)
    {
        Window w;
        UnsavedChangesModal modal;
        w.window.addChildComponent(modal);
        modal.setBounds(w.window.getLocalBounds());
        // Ticked before opening so that the later check can tell clearing from a box that was
        // never ticked.
        modal.dontShowAgainCheckbox.setToggleState(true, juce::dontSendNotification);
        modal.open(unsavedConfig(c.name, c.overwrite, c.message));
        EXPECT_EQ(modal.titleLabel.getText(), "Unsaved Changes");
        EXPECT_EQ(modal.bodyLabel.getText(), c.body);
        EXPECT_EQ(modal.saveButton.getButtonText(), "Save Chord Bank");
        EXPECT_EQ(modal.discardButton.getButtonText(), "Discard Changes");
        EXPECT_EQ(modal.cancelButton.getButtonText(), "Cancel");
        EXPECT_EQ(modal.nameField.editor().getText(), c.name);
        EXPECT_FALSE(modal.dontShowAgainCheckbox.getToggleState()); // cleared at each opening
        EXPECT_TRUE(modal.modeSelector.isVisible());               // shown even without overwrite
        EXPECT_EQ(modal.modeSelector.combo.isItemEnabled(2), c.overwrite);
        EXPECT_EQ(modal.cardBounds.getHeight(), 306);
        const int actions = modal.saveButton.getWidth() + modal.discardButton.getWidth() + modal.cancelButton.getWidth();
        // The width follows the three buttons' own widths plus fixed room, so a longer caption
        // widens the card. The height stays 306 in both cases.
        EXPECT_EQ(modal.cardBounds.getWidth(), actions + 274 + 52);
        EXPECT_EQ(modal.nameField.getBounds(),
                  juce::Rectangle<int>(modal.cardBounds.getX() + 26, modal.cardBounds.getY() + 170, 330, 28));
        EXPECT_EQ(modal.dontShowAgainCheckbox.getBounds(),
                  juce::Rectangle<int>(modal.cardBounds.getX() + 26, modal.cardBounds.getY() + 240, 210, 40));
        // Buttons and tick box share the row at 240, leaving 306 - 240 = 66 below its top, the
        // same room as in the save dialog.
        EXPECT_EQ(modal.saveButton.getY(), modal.cardBounds.getY() + 240);
        EXPECT_LT(modal.cancelButton.getX(), modal.discardButton.getX());
        EXPECT_LT(modal.discardButton.getX(), modal.saveButton.getX());
    }
}

TEST(UnsavedChangesModalTest, EachWayOutEndsTheShowingOnceAndOnlySaveAndDiscardPassTheTick)
{
    struct Case
    {
        const char* way;
        bool tick;
        // The whole list is compared, so a second answer, or a cancel reported along with a save,
        // fails the case.
        std::vector<std::string> answers;
    };
    // A save line reads name, share, mode as a number, tick: "save Jazz 0 0 1" is unshared, mode
    // 0, ticked. The cancel rows are ticked as well, yet their answer carries no tick because
    // onCancel takes no argument.
    const Case cases[] = {
        {"save", true, {"save Jazz 0 0 1"}},
        {"return", false, {"save Jazz 0 0 0"}},
        {"discard", true, {"discard 1"}},
        {"discard", false, {"discard 0"}},
        {"cancel", true, {"cancel"}},
        {"close", true, {"cancel"}},
        {"escape in the field", true, {"cancel"}},
        {"outside", true, {"cancel"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.way) + (c.tick ? " ticked" : ""));
        Window w;
        UnsavedChangesModal modal;
        w.window.addChildComponent(modal);
        modal.setBounds(w.window.getLocalBounds());
        std::vector<std::string> answers;
        modal.onSave = [&](const juce::String& name, bool share, zavrin::PresetSaveMode mode, bool dontShow) {
            answers.push_back("save " + name.toStdString() + " " + std::to_string(share) + " "
                              + std::to_string(static_cast<int>(mode)) + " " + std::to_string(dontShow));
            return true;
        };
        modal.onDiscard = [&](bool dontShow) { answers.push_back("discard " + std::to_string(dontShow)); };
        modal.onCancel = [&] { answers.push_back("cancel"); };
        modal.open(unsavedConfig("Jazz", false));
        // Must come after open(), which clears the box.
        if (c.tick)
            zavrin::test::clickWithMouse(modal.dontShowAgainCheckbox);
        ASSERT_EQ(modal.dontShowAgainCheckbox.getToggleState(), c.tick);
        // A std::string makes the comparisons below compare text; with the plain pointer, == would
        // compare addresses. The last branch takes whatever label is left, here "outside".
        const std::string way = c.way;
        if (way == "save")
            zavrin::test::clickWithMouse(modal.saveButton);
        else if (way == "return")
            pressReturn(modal.nameField);
        else if (way == "discard")
            zavrin::test::clickWithMouse(modal.discardButton);
        else if (way == "cancel")
            zavrin::test::clickWithMouse(modal.cancelButton);
        else if (way == "close")
            zavrin::test::clickWithMouse(modal.closeButton);
        else if (way == "escape in the field")
            pressEscape(modal.nameField);
        else
            zavrin::test::MouseGesture(modal).press(5, 5);
        EXPECT_FALSE(modal.isVisible());
        EXPECT_EQ(answers, c.answers);
    }
}

TEST(UnsavedChangesModalTest, AFailedSaveStaysOpenAndAnInvalidNameNeverSaves)
{
    // Must be listening before the dialog opens, since the loop at the end searches it for a
    // gesture that should be absent.
    DialogLog log;
    UnsavedChangesModal modal;
    modal.setBounds(0, 0, 1524, 1082);
    int saves = 0;
    bool result = false;
    modal.onSave = [&](const juce::String&, bool, zavrin::PresetSaveMode mode, bool) {
        ++saves;
        // Checked inside the callback, so it covers the one save that gets through: the overwrite
        // attempt under the preset's own name.
        EXPECT_EQ(mode, zavrin::PresetSaveMode::replaceCurrent);
        return result;
    };
    modal.open(unsavedConfig("Warm Pads", true));
    zavrin::test::clickWithMouse(modal.saveButton);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(modal.isVisible());
    EXPECT_EQ(modal.messageLabel.getText(), "Save failed. Please try again.");
    EXPECT_TRUE(modal.messageLabel.isVisible());
    // The mode as the menu changes it: the failure goes, and the name is now taken.
    modal.modeSelector.combo.setSelectedId(kCreateNewPresetId, juce::sendNotificationSync);
    EXPECT_EQ(modal.messageLabel.getText(), "This name is already in use by another preset.");
    // From here a save would succeed and close the dialog, so staying open proves that Return was
    // refused.
    result = true;
    pressReturn(modal.nameField);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(modal.isVisible());
    // The unsaved dialog reports no gesture of the name field.
    for (const auto& line : log.lines)
        EXPECT_NE(line, "gesture " + std::to_string(int(zavrin::ControlId::PresetNameEdit)) + " 1");
}

TEST(SimplifiedModeMismatchModalTest, ConfirmSwitchesAndEveryOtherWayOutCancels)
{
    SurfaceLog surfaces;
    SimplifiedModeMismatchModal modal;
    modal.setBounds(0, 0, 1524, 1082);
    // The texts are read before any opening, so the dialog has them from construction on.
    EXPECT_EQ(modal.titleLabel.getText(), "Switch Synth Mode?");
    EXPECT_EQ(modal.cancelButton.getButtonText(), "Cancel");
    int confirmed = 0;
    int cancelled = 0;
    modal.onConfirm = [&] { ++confirmed; };
    modal.onCancel = [&] { ++cancelled; };
    // The order matters for the log compared at the end: confirm, cancel, close, then Escape as a
    // fourth showing.
    for (auto* button : {&modal.confirmButton, &modal.cancelButton, &modal.closeButton})
    {
        modal.openFrame();
        zavrin::test::clickWithMouse(*button);
    }
    modal.openFrame();
    modal.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(cancelled, 3);
    EXPECT_FALSE(modal.isVisible());
    // Four enter and exit pairs. Confirm leaves with 5, the cancel and close buttons both with 2,
    // and Escape with 3.
    EXPECT_EQ(surfaces.lines, (std::vector<std::string>{"enter 11 3", "exit 5", "enter 11 3", "exit 2", "enter 11 3",
                                                        "exit 2", "enter 11 3", "exit 3"}));
}

} // namespace
