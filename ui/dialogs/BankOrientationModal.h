#pragma once

#include "ui/dialogs/StandInDialog.h"
#include "ui/toolkit/Button.h"

#include <cstdint>
#include <functional>

enum class BankOrientationKind : std::int32_t
{
    ChordBanks = 0,
    PhraseBanks = 1,
};

// The help pages about chord banks or phrase banks, shown the first time a grid enters edit mode.
class BankOrientationModal : public zavrin::ui::StandInDialog
{
public:
    BankOrientationModal();

    // Opens the help pages of that kind at the first page.
    void open(BankOrientationKind kind);
    void close();

    std::function<void()> onClosed;

    BankOrientationKind kind = BankOrientationKind::ChordBanks;
    int page = 0;
    int openCount = 0;
    zavrin::ui::Button closeButton{"GOT IT", zavrin::ButtonSize::Medium};

private:
    void dismiss(zavrin::ExitKind kind) override;
};
