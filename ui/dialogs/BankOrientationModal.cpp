#include "ui/dialogs/BankOrientationModal.h"

BankOrientationModal::BankOrientationModal() : StandInDialog(zavrin::SurfaceId::ModalChordBankOrientationHelp)
{
    answers = {&closeButton};
    addAndMakeVisible(closeButton);
    closeButton.onClick = [this] { close(); };
}

void BankOrientationModal::open(BankOrientationKind newKind)
{
    kind = newKind;
    page = 0;
    ++openCount;
    const bool chords = kind == BankOrientationKind::ChordBanks;
    title = chords ? "CHORD BANKS" : "PHRASE BANKS";
    message = chords ? "Edit, save and switch the sixteen chord pads as a bank."
                     : "Edit, save and switch the sixteen phrase pads as a bank.";
    parentSizeChanged();
    resized();
    setVisible(true);
    toFront(true);
    grabKeyboardFocus();
    zavrin::ui::reportSurfaceEntered(chords ? zavrin::SurfaceId::ModalChordBankOrientationHelp
                                            : zavrin::SurfaceId::ModalPhraseBankOrientationHelp,
                                     zavrin::OpenReason::UserAction);
    repaint();
}

void BankOrientationModal::close() { dismiss(zavrin::ExitKind::Close); }

void BankOrientationModal::dismiss(zavrin::ExitKind exitKind)
{
    hideAndReport(exitKind);
    if (onClosed)
        onClosed();
}
