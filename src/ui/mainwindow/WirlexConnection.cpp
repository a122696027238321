// Connection control: the port, bit-rate and parity boxes set the component's
// properties; connect and disconnect open and close the port and switch the sending
// controls; quit closes, saves and ends; the settings button opens the settings window.
#include "ui/mainwindow/Wirlex.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "ui/app/Application.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/app/Dialogs.h"
#include "ui/mainwindow/OnFailure.h"
#include "ui/text/IntText.h"

void TWirlexForm::WireConnection()
{
    cbxPort->OnChange = [this](QObject* Sender) { cbxPortnameChange(Sender); };
    // Every user edit of the text field and every pick from the list is a change; texts
    // set from code are not.
    connect(cbxBaudRate->lineEdit(), &QLineEdit::textEdited, this, Guard([this](const QString&) { cbxBaudRateChange(cbxBaudRate); }));
    connect(cbxBaudRate, &QComboBox::textActivated, this, Guard([this](const QString&) { cbxBaudRateChange(cbxBaudRate); }));
    connect(cbxParity, &QComboBox::activated, this, Guard([this](int) { cbxParityChange(cbxParity); }));
    connect(tbtnConnect, &QToolButton::clicked, this, Guard([this](bool) { tbtnConnectClick(tbtnConnect); }));
    connect(tbtnDisconnect, &QToolButton::clicked, this, Guard([this](bool) { tbtnDisconnectClick(tbtnDisconnect); }));
    connect(tbtnQuit, &QToolButton::clicked, this, Guard([this](bool) { tbtnQuitClick(tbtnQuit); }));
    connect(tbtnConfig, &QToolButton::clicked, this, Guard([this](bool) { tbtnConfigClick(tbtnConfig); }));
}

// The off entry (index 0) keeps the port chosen before; any other state, no selection
// included, hands the box's number (-1 for none) to the component.
void TWirlexForm::cbxPortnameChange(QObject*)
{
    if (cbxPort->currentIndex() != 0)
        ComPort->SetPortNo(cbxPort->PortNo());
}

// The placeholder, other texts that are no integer and -1 leave the rate as it was.
void TWirlexForm::cbxBaudRateChange(QObject*)
{
    const int rate = TextToIntDef(cbxBaudRate->currentText(), -1);
    if (rate != -1)
        ComPort->SetBitRate(rate);
}

void TWirlexForm::cbxParityChange(QObject*)
{
    switch (cbxParity->currentIndex()) {
    case 1: ComPort->SetParityBit(cpbNone); break;
    case 2: ComPort->SetParityBit(cpbEven); break;
    case 3: ComPort->SetParityBit(cpbOdd); break;
    default: break;  // the placeholder, or nothing selected
    }
}

namespace {

// Connected: the line settings are fixed, the sending controls work.
void ShowPortState(TWirlexForm& form, bool open)
{
    if (open) {
        form.tbtnDisconnect->setEnabled(true);
        form.tbtnConnect->setEnabled(false);
    } else {
        form.tbtnConnect->setEnabled(true);
        form.tbtnDisconnect->setEnabled(false);
    }
    for (QWidget* lineSetting : {static_cast<QWidget*>(form.cbxBaudRate), static_cast<QWidget*>(form.cbxPort),
                                 static_cast<QWidget*>(form.cbxParity)})
        lineSetting->setEnabled(!open);
    for (QWidget* sender : {static_cast<QWidget*>(form.btnSendQueue), static_cast<QWidget*>(form.btnSendSeq),
                            static_cast<QWidget*>(form.memIn)})
        sender->setEnabled(open);
}

// Queued output is dropped (and waited for), unread input discarded, then the port closed.
void RunClosingSequence(TCommX& port)
{
    if (!port.IsOpen())
        return;
    port.ClearTrans();
    port.ClearReceive();
    port.Close();
}

}  // namespace

void TWirlexForm::tbtnConnectClick(QObject*)
{
    if (ComPort->Handle() != INVALID_HANDLE_VALUE) {
        ShowMessageBox(this, TMessageKind::Plain, QStringLiteral("警告"),
                       QStringLiteral("COM%1はすでに開いているか、接続できない状態です").arg(ComPort->PortNo()));
        return;
    }
    ComPort->Open();  // a failure ends the click here, the controls unchanged
    SetStatusText(0, QStringLiteral("COM%1 is open.").arg(ComPort->PortNo()));
    ShowPortState(*this, true);
}

void TWirlexForm::tbtnDisconnectClick(QObject*)
{
    StopWaitingForPort();
    RunClosingSequence(*ComPort);
    ShowPortClosed();
}

// The closed state as 切断 leaves it: controls, status panel 0, what the capture holds
// written out, and no repeat "sending" to the closed port.
void TWirlexForm::ShowPortClosed()
{
    ShowPortState(*this, false);
    SetStatusText(0, cbxPort->currentText() + QStringLiteral(" is closed."));
    FlushCapture();
    StopRepeat();
}

// The program ends here, so the controls are left as they are. A save that fails
// keeps the window open with the port already closed; the window then shows it closed,
// as 切断 would, rather than claiming a connection that is gone.
void TWirlexForm::tbtnQuitClick(QObject*)
{
    const bool showedConnection = tbtnDisconnect->isEnabled();
    StopWaitingForPort();
    RunClosingSequence(*ComPort);
    {
        OnFailure showClosed([this, showedConnection] {
            if (showedConnection)
                ShowPortClosed();
        });
        SaveIniFile();
    }
    StopCapture();
    close();
}

void TWirlexForm::tbtnConfigClick(QObject*)
{
    OpenConfigDialog();
}
