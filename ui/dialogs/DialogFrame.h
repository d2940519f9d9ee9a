#pragma once

#include "online/registries/AnalyticsVocabulary.h"
#include "online/registries/ControlRegistry.h"
#include "online/registries/SurfaceRegistry.h"
#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The frame every dialog of the main window shares: a child laid over the whole window that dims it
// and shows a shadowed card with a title row, a close button and a row of action buttons. A click
// outside the card or Escape dismisses it. Every way out reports to the analytics recorders first,
// then hides the dialog, then calls the owner, so that the owner's callback may open another dialog.
//
// A dialog derives from DialogFrame, adds its own children, lists its action buttons and says how
// big its card is; its opener sets the texts and calls openFrame().

namespace zavrin::ui
{

// ---- Geometry ---------------------------------------------------------------------------------------

constexpr int kDialogMargin = 26;        // between the card's edges and its content
constexpr int kDialogActionGap = 12;     // between two action buttons
constexpr int kDialogActionHeight = 40;
constexpr int kDialogMinimumActionWidth = 96;
constexpr int kDialogCloseSize = 28;

// An action button's width for its preferred width.
int dialogActionWidth(int preferredWidth);

// The widths of the action buttons side by side with their gaps; 0 without buttons.
int dialogActionsWidth(const std::vector<int>& actionWidths);

// The card of inner width and height centred in a W by H dialog: each half in integer arithmetic, the
// dialog's half truncated toward zero and the card's rounded down. A dialog smaller than the card
// gives a negative x or y, never a negative size.
juce::Rectangle<int> dialogCardBounds(int dialogWidth, int dialogHeight, int innerWidth, int cardHeight);

// The action buttons along the row at the card's foot, right to left from the inner area's right end:
// the first width is the rightmost, each next one 12 to the left of the previous, none wider than the
// room left to the inner area's left edge.
std::vector<juce::Rectangle<int>> dialogActionBounds(juce::Rectangle<int> card, int innerWidth,
                                                     const std::vector<int>& actionWidths);

// The close button on the title row, its right edge 26 from the card's.
juce::Rectangle<int> dialogCloseBounds(juce::Rectangle<int> card, juce::Rectangle<int> title);

// ---- Parts ------------------------------------------------------------------------------------------

// A dialog's body text: plain text word-wrapped to the label's width, every line shown. It draws the
// way wrappedLineCount measures, so the height a dialog gives it for its text holds the whole text.
class DialogBodyLabel : public juce::Label
{
public:
    DialogBodyLabel();

    void paint(juce::Graphics& g) override;

    // The height the text needs at a width, never less than the minimum.
    int heightFor(int width, int minimum) const;
};

// ---- The frame --------------------------------------------------------------------------------------

class DialogFrame : public juce::Component, public AuditableTarget
{
public:
    // The surface the dialog reports its opening and closing under, and the control its dismissals
    // (Escape, a click outside the card) count for.
    DialogFrame(std::optional<SurfaceId> surface, ControlId dismissControl);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    std::vector<GestureSlot> auditableSlots() const override;

    // The open sequence once the dialog's texts are set: lay out, show in front, take the keyboard
    // focus and report the opening. Opening a dialog that shows already runs it again.
    void openFrame();

    std::function<void()> onCancel; // after every dismissal: close button, Cancel, click outside, Escape

    std::optional<SurfaceId> surface; // a dialog with pages of several surfaces sets it per page
    juce::Label titleLabel;
    Button closeButton{{}, ButtonSize::Medium};
    juce::Rectangle<int> cardBounds; // set by resized

protected:
    // What the dialog says about its card; read by resized.
    int minimumInnerWidth = 0;
    int cardHeight = 0;
    int titleHeight = 26;
    std::vector<Button*> actions; // right to left: the first is the rightmost
    // A body text under the title, `bodyTop` below the card's top, the inner width wide and
    // `bodyHeight` high; when its text needs more lines, the body and the card grow by the difference.
    DialogBodyLabel* body = nullptr;
    int bodyTop = 64;
    int bodyHeight = 0;

    // The inner width for the action row's width; the larger of the two by default.
    virtual int innerWidthFor(int actionsWidth) const;
    // The card's height at an inner width: cardHeight, plus what the body grows by.
    virtual int cardHeightFor(int innerWidth) const;
    // Places the dialog's own children once the card, title, close button and actions are placed; by
    // default only the body.
    virtual void layoutContent(juce::Rectangle<int> card, int innerWidth);
    // What takes the keyboard focus on opening: the dialog itself unless a field should.
    virtual juce::Component& focusTarget();

    // The ends of a visible period, each reporting, hiding, then calling the owner's callback (an empty
    // one is skipped).
    void leave(ExitKind kind, const std::function<void()>& callback);
    // Escape or a click outside: the dismissal's gesture first, then as a cancel.
    void dismiss(ExitKind kind, InputOrigin origin);
    // The close button and Cancel.
    void cancel();

    // Adds an action button with the frame's look, its analytics control and what its click does; the
    // first added is the rightmost.
    void addAction(Button& button, ControlId control, std::function<void()> onClick);
    // Adds the body text, `height` high at least.
    void addBody(DialogBodyLabel& label, int height);
};

} // namespace zavrin::ui
