#pragma once

#include "ui/dialogs/ConsentOutcome.h"
#include "ui/dialogs/DialogFrame.h"
#include "ui/toolkit/Checkbox.h"

#include <functional>

namespace zavrin::ui
{

// Asks before sharing of usage data stops, and offers to delete the data already shared. Its answers
// are the settings dialog's to act on: "Stop sharing data" or "Continue sharing data", each with the
// tick of "Delete my existing anonymous data"; the close button, Escape and a click outside only cancel.
// The card has a fixed size, so that a long caption squeezes Continue rather than widening the card.
class AnalyticsWithdrawConfirmModal : public DialogFrame
{
public:
    AnalyticsWithdrawConfirmModal();

    // Shows the question with the tick cleared.
    void open();

    std::function<void(ConsentAction action, bool deleteExistingData)> onResult;

    DialogBodyLabel messageLabel;
    AuditableToggleButton deleteExistingToggle{"Delete my existing anonymous data"};
    Button continueButton{"Continue sharing data", ButtonSize::Large};
    Button stopButton{"Stop sharing data", ButtonSize::Large};

    static constexpr int kCardWidth = 440;
    static constexpr int kCardHeight = 286;
    static constexpr int kMessageTop = 64; // below the card's top
    static constexpr int kMessageHeight = 96;
    static constexpr int kToggleTop = 172;
    static constexpr int kToggleHeight = 28;

protected:
    int innerWidthFor(int actionsWidth) const override;
    void layoutContent(juce::Rectangle<int> card, int innerWidth) override;

private:
    void answer(ConsentAction action);
};

} // namespace zavrin::ui
