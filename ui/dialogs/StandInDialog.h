#pragma once

#include "online/registries/AnalyticsRecorderSlots.h"
#include "online/registries/AnalyticsVocabulary.h"
#include "online/registries/SurfaceRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zavrin::ui
{

// What every dialog of the main window shares until each gets its own layout: a full-window child
// that dims the window and shows a card with a title, a message, the dialog's fields and a row of
// answer buttons. Escape and a click outside the card dismiss it; dismissals and openings are
// reported to the surface recorder.
class StandInDialog : public juce::Component
{
public:
    explicit StandInDialog(SurfaceId surface);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentSizeChanged() override;
    void mouseDown(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;

    // The card's area in the dialog.
    juce::Rectangle<int> cardBounds() const;

    const SurfaceId surface;
    juce::String title;
    juce::String message;
    juce::String failureText; // shown in the card when an answer failed

protected:
    // Lays itself out over the whole parent, shows, comes to the front, takes the focus and reports
    // the opening.
    void showOpened(OpenReason reason);
    // Reports how the dialog was left, then hides.
    void hideAndReport(ExitKind kind);
    // Escape (3), a click outside (4) or a close button (2); each dialog answers it as its cancel.
    virtual void dismiss(ExitKind kind);

    // Children stacked in the card under the message, and the answer row at its foot.
    std::vector<juce::Component*> fields;
    std::vector<juce::Component*> answers;
    // Taller for a dialog that shows more than its rows.
    int cardHeight = 300;
};

} // namespace zavrin::ui
