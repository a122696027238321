// The transfer part's place in the window: it reads and keeps its options in the
// window's settings, hands what arrives to the receive display (capture and RX count),
// counts what it sends, writes its lines into the panes, and holds the other ways of
// sending while it runs.
#include "ui/mainwindow/Wirlex.h"

#include <QToolButton>

#include "ui/mainwindow/FreeText.h"
#include "ui/mainwindow/ReceiveDisplay.h"
#include "ui/mainwindow/RepeatSender.h"
#include "ui/mainwindow/TransferControl.h"

void TWirlexForm::CreateTransferPart()
{
    TTransferControl::THooks hooks;
    hooks.Options = [this] {
        return TTransferOptions{FSettings.TransferOneK, {FSettings.TransferLineDelayMs, FSettings.TransferByteDelayMs}};
    };
    hooks.SetOptions = [this](const TTransferOptions& options) {
        FSettings.TransferOneK = options.OneK;
        FSettings.TransferLineDelayMs = options.Pacing.LineEndDelayMs;
        FSettings.TransferByteDelayMs = options.Pacing.ByteDelayMs;
    };
    hooks.DocumentsFolder = [this] { return GetUserDocumentFolder(false); };
    hooks.RefuseWritingOver = [this](const QString& path) { return RefuseWritingOverCapture(path); };
    hooks.Arrived = [this](const QByteArray& bytes) { FReceiveDisplay->TakeTransferBytes(bytes); };
    hooks.Leftover = [this](const QByteArray& bytes) { FReceiveDisplay->ShowTransferLeftover(bytes); };
    hooks.Sent = [this](int n) {
        FCounters.AddTransmitted(n);
        SetStatusText(2, QStringLiteral("TX: %1").arg(FCounters.Transmitted()));
    };
    hooks.PaneLine = [this](const QString& line) { FReceiveDisplay->ShowLine(line); };
    hooks.HoldSending = [this](bool held) {
        FRepeatSender->SetHeld(held);
        FFreeText->SetHeld(held);
    };
    hooks.SendingBusy = [this] { return FRepeatSender->Sending(); };
    hooks.ShowNotice = [this](const QString& text) { ShowStatusNotice(text); };
    FTransferControl = new TTransferControl(this, *ComPort, {this, tbtnTransfer}, std::move(hooks));
}
