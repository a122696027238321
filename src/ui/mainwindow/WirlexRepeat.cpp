// Sending the send list: byte by byte or in one write, once per click or repeated on a
// timer while a button is held (the send-all button can stay latched), each send
// optionally preceded by the board's reply wait.
//
// Repeat state is the timer (on/off, interval) and two flags in the buttons' Tags: the
// hold flag of btnSendSeq and the latch flag of btnSendQueue.
//
// Sends never overlap. The reply wait and a full transmit queue process events, so a
// tick or a click can arrive while a send (or its message box) is still in progress;
// such a send is dropped, not queued, and message boxes never pile up (SendGuards.h).
//
// A send that raises (a list cell that is no number) ends the repeat before the error
// reaches the default error report: otherwise every tick, and the release's click,
// would raise again and open another report, and nothing would stop the repeat.
#include "ui/mainwindow/Wirlex.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <exception>
#include <utility>

#include "ui/app/Application.h"
#include "ui/text/ByteNotation.h"
#include "ui/app/Dialogs.h"
#include "ui/app/EventHooks.h"
#include "ui/widgets/SendListGrid.h"
#include "ui/mainwindow/OnFailure.h"
#include "ui/mainwindow/SendTimer.h"

namespace {

constexpr int FirstTickMs = 400;
constexpr uint8_t CarriageReturn = 13;

const QString WarningCaption = QStringLiteral("警告");
const QString ErrorCaption = QStringLiteral("エラー");
const QString ListEmptyText = QStringLiteral("リストが空です");
const QString NoReplyText = QStringLiteral("VZL-6から返事がありませんでした。");

// One message box of the sending part at a time: another one asked for meanwhile
// (from a timer tick or a click handled inside the open box) is dropped.
void ShowSendMessage(QWidget* form, TSendGuards& guards, TMessageKind kind, const QString& caption,
                     const QString& text)
{
    if (guards.MessageOpen)
        return;
    TSendGuards::TRaised open(guards.MessageOpen);
    ShowMessageBox(form, kind, caption, text);
}

void ShowListEmpty(QWidget* form, TSendGuards& guards)
{
    ShowSendMessage(form, guards, TMessageKind::Warning, WarningCaption, ListEmptyText);
}

// The latch is shown as the button drawn pushed in, kept so (through focus changes and
// keyboard clicks) until the latch clears.
void DrawLatched(QPushButton* button, bool latched)
{
    button->setCheckable(latched);
    button->setChecked(latched);
}

// The bytes of the list: the HEX cells from column 0 on, up to the first empty one.
QByteArray ListBytes(const QTableWidget* grid)
{
    QByteArray bytes;
    for (int col = 0; col < SendGrid::ColCount(grid); ++col) {
        const QString hex = SendGrid::Cell(grid, col, SendGrid::HexRow);
        if (hex.isEmpty())
            break;
        bytes += char(ByteNotation::HexValue(hex) & 0xFF);
    }
    return bytes;
}

// Press and release handlers for any mouse button. The release first lets the button
// finish its own handling (a left release over it clicks, which sends), then runs the
// release handler, as the button's own release would.
void HookPressAndRelease(QPushButton* button, std::function<void()> pressed, std::function<void()> released,
                         std::function<bool()> blocksPress)
{
    auto onPress = [button, pressed, blocksPress](QEvent*) {
        if (!button->isEnabled())
            return false;
        // A press that only warns (empty list) is taken away from the button, so the
        // release does not click and send as well.
        const bool blocked = blocksPress();
        pressed();
        return blocked;
    };
    HookEvent(button, QEvent::MouseButtonPress, onPress);
    HookEvent(button, QEvent::MouseButtonDblClick, onPress);
    HookEvent(button, QEvent::MouseButtonRelease, [button, released](QEvent* event) {
        if (!button->isEnabled())
            return false;
        QPointer<QPushButton> alive(button);
        static_cast<QObject*>(button)->event(event);
        if (alive)
            released();
        return true;
    });
}

}  // namespace

void TWirlexForm::WireRepeat()
{
    tmSend->setSingleShot(false);
    tmSend->SetInterval(FirstTickMs);
    connect(tmSend, &QTimer::timeout, this, Guard([this](auto&&...) { tmSendTimer(tmSend); }));
    connect(seSendIntVal, &QSpinBox::textChanged, this,
            Guard([this](const QString&) { seSendIntValChange(seSendIntVal); }));
    connect(btnSendSeq, &QPushButton::clicked, this, Guard([this](bool) { btnSendSeqClick(btnSendSeq); }));
    connect(btnSendQueue, &QPushButton::clicked, this, Guard([this](bool) {
        btnSendQueueClick(btnSendQueue);
        DrawLatched(btnSendQueue, Tag(btnSendQueue) == 1);
    }));
    auto listEmpty = [this] { return !SendGrid::HoldsEntry(sgSendData, 0); };
    HookPressAndRelease(
        btnSendSeq, Guard([this] { btnSendSeqMouseDown(btnSendSeq); }), Guard([this] { btnSendSeqMouseUp(btnSendSeq); }),
        listEmpty);
    HookPressAndRelease(
        btnSendQueue, Guard([this] { btnSendQueueMouseDown(btnSendQueue); }),
        Guard([this] { btnSendQueueMouseUp(btnSendQueue); }), listEmpty);
}

// ---- Sending

void TWirlexForm::btnSendSeqClick(QObject*)
{
    if (SendGuards.SendInProgress)
        return;
    TSendGuards::TRaised busy(SendGuards.SendInProgress);
    OnFailure endRepeat([this] { StopRepeat(); });
    const QByteArray bytes = ListBytes(sgSendData);
    if (chkConfirmVZL6->isChecked() && !ConfirmVZL6()) {
        ShowSendMessage(this, SendGuards, TMessageKind::Error, ErrorCaption, NoReplyText);
        return;
    }
    // Each byte its own block; the counter counts what the port accepted.
    int accepted = 0;
    for (char byte : bytes) {
        if (!ComPort->SendByte(uint8_t(byte)))
            break;
        ++accepted;
    }
    FCounters.AddTransmitted(accepted);
    SetStatusText(2, QStringLiteral("TX: %1").arg(FCounters.Transmitted()));
}

void TWirlexForm::btnSendQueueClick(QObject*)
{
    if (SendGuards.SendInProgress)
        return;
    TSendGuards::TRaised busy(SendGuards.SendInProgress);
    OnFailure endRepeat([this] { StopRepeat(); });
    const QByteArray bytes = ListBytes(sgSendData);
    if (bytes.isEmpty()) {
        tmSend->SetEnabled(false);
        ShowListEmpty(this, SendGuards);
        return;
    }
    if (chkConfirmVZL6->isChecked() && !ConfirmVZL6()) {
        ShowSendMessage(this, SendGuards, TMessageKind::Error, ErrorCaption, NoReplyText);
        return;
    }
    if (ComPort->SendString(bytes))
        FCounters.AddTransmitted(int(bytes.size()));
    SetStatusText(2, QStringLiteral("TX: %1").arg(FCounters.Transmitted()));
}

bool TWirlexForm::ConfirmVZL6()
{
    // The carriage return is a question to the board, not data: it is not counted.
    if (!ComPort->SendByte(CarriageReturn))
        return false;
    return ComPort->ReadByte() >= 0;
}

// ---- Repeat

void TWirlexForm::btnSendSeqMouseDown(QObject*)
{
    if (!SendGrid::HoldsEntry(sgSendData, 0)) {
        ShowListEmpty(this, SendGuards);
        return;
    }
    if (Tag(btnSendSeq) == 0) {
        tmSend->SetInterval(FirstTickMs);
        tmSend->SetEnabled(true);
    }
    SetTag(btnSendSeq, 1);
}

void TWirlexForm::btnSendSeqMouseUp(QObject*)
{
    tmSend->SetEnabled(false);
    SetTag(btnSendSeq, 0);
}

void TWirlexForm::btnSendQueueMouseDown(QObject*)
{
    if (!SendGrid::HoldsEntry(sgSendData, 0)) {
        ShowListEmpty(this, SendGuards);
        return;
    }
    if (chkConfirmVZL6->isChecked())
        return;
    if (Tag(btnSendQueue) == 0) {
        tmSend->SetInterval(FirstTickMs);
        tmSend->SetEnabled(true);
    } else {
        SetTag(btnSendQueue, 0);
        tmSend->SetEnabled(false);
        DrawLatched(btnSendQueue, false);
    }
}

void TWirlexForm::btnSendQueueMouseUp(QObject*)
{
    if (Tag(btnSendQueue) == 1)
        DrawLatched(btnSendQueue, true);
    else
        tmSend->SetEnabled(false);
}

void TWirlexForm::tmSendTimer(QObject*)
{
    // A tick during a send is dropped, not queued.
    if (SendGuards.SendInProgress)
        return;
    // Nothing can be sent on a closed port: the repeat ends rather than counting sends
    // that never happen.
    if (!ComPort->IsOpen()) {
        StopRepeat();
        return;
    }
    const int interval = seSendIntVal->value();
    if (interval == 0) {
        tmSend->SetEnabled(false);
        tmSend->SetInterval(FirstTickMs);
    } else {
        tmSend->SetInterval(interval);
    }
    if (Tag(btnSendSeq) == 0)
        SetTag(btnSendQueue, 1);
    if (Tag(btnSendSeq) == 1)
        btnSendSeqClick(tmSend);
    if (Tag(btnSendQueue) == 1)
        btnSendQueueClick(tmSend);
}

void TWirlexForm::seSendIntValChange(QObject*)
{
    bool ok = false;
    const int interval = seSendIntVal->cleanText().toInt(&ok);
    tmSend->SetInterval(ok ? interval : 0);
}

void TWirlexForm::StopRepeat()
{
    tmSend->SetEnabled(false);
    SetTag(btnSendSeq, 0);
    SetTag(btnSendQueue, 0);
    DrawLatched(btnSendQueue, false);
    btnSendQueue->setDown(false);
    btnSendSeq->setDown(false);
}
