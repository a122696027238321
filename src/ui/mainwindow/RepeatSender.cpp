#include "ui/mainwindow/RepeatSender.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <functional>

#include "serial/CommX.h"
#include "ui/app/Application.h"
#include "ui/app/EventHooks.h"
#include "ui/widgets/ControlTag.h"
#include "ui/mainwindow/OnFailure.h"
#include "ui/mainwindow/SendTimer.h"
#include "ui/mainwindow/StatusThrottle.h"
#include "ui/mainwindow/TrafficCounters.h"
#include "ui/text/ByteNotation.h"
#include "ui/widgets/SendListGrid.h"

namespace {

constexpr int FirstTickMs = 400;
constexpr uint8_t CarriageReturn = 13;
constexpr int TransmitPanel = 2;

const QString WarningCaption = QStringLiteral("警告");
const QString ErrorCaption = QStringLiteral("エラー");
const QString ListEmptyText = QStringLiteral("リストが空です");
const QString NoReplyText = QStringLiteral("VZL-6から返事がありませんでした。");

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

TRepeatSender::TRepeatSender(const TRepeatControls& controls, TCommX& port, TTrafficCounters& counters,
                             TStatusThrottle& status, QObject* parent)
    : QObject(parent), FControls(controls), FPort(port), FCounters(counters), FStatus(status)
{
    setObjectName(QStringLiteral("RepeatSender"));
    Wire();
}

void TRepeatSender::Wire()
{
    TSendTimer* timer = FControls.tmSend;
    QPushButton* sendEach = FControls.btnSendSeq;
    QPushButton* sendAll = FControls.btnSendQueue;
    timer->setSingleShot(false);
    timer->SetInterval(FirstTickMs);
    connect(timer, &QTimer::timeout, this, Guard([this, timer](auto&&...) { tmSendTimer(timer); }));
    connect(FControls.seSendIntVal, &QSpinBox::textChanged, this,
            Guard([this](const QString&) { seSendIntValChange(FControls.seSendIntVal); }));
    connect(sendEach, &QPushButton::clicked, this, Guard([this, sendEach](bool) { btnSendSeqClick(sendEach); }));
    connect(sendAll, &QPushButton::clicked, this, Guard([this, sendAll](bool) {
        btnSendQueueClick(sendAll);
        DrawLatched(sendAll, Latch());
    }));
    auto listEmpty = [this] { return !ListHoldsEntry(); };
    HookPressAndRelease(
        sendEach, Guard([this, sendEach] { btnSendSeqMouseDown(sendEach); }),
        Guard([this, sendEach] { btnSendSeqMouseUp(sendEach); }), listEmpty);
    HookPressAndRelease(
        sendAll, Guard([this, sendAll] { btnSendQueueMouseDown(sendAll); }),
        Guard([this, sendAll] { btnSendQueueMouseUp(sendAll); }), listEmpty);
}

bool TRepeatSender::Repeating() const { return FControls.tmSend->Enabled(); }

// ---- State

bool TRepeatSender::Hold() const { return FState == TRepeatState::Held || FState == TRepeatState::HeldLatched; }

bool TRepeatSender::Latch() const
{
    return FState == TRepeatState::Latched || FState == TRepeatState::HeldLatched;
}

void TRepeatSender::SetFlags(bool hold, bool latch)
{
    if (hold)
        FState = latch ? TRepeatState::HeldLatched : TRepeatState::Held;
    else if (latch)
        FState = TRepeatState::Latched;
    else
        FState = Repeating() ? TRepeatState::Armed : TRepeatState::Idle;
    MirrorTags();
}

// Without a flag, the timer alone tells a pressed send-all button from no repeat.
void TRepeatSender::SwitchTimer(bool on)
{
    FControls.tmSend->SetEnabled(on);
    if (!Hold() && !Latch())
        FState = on ? TRepeatState::Armed : TRepeatState::Idle;
}

void TRepeatSender::MirrorTags()
{
    SetTag(FControls.btnSendSeq, Hold() ? 1 : 0);
    SetTag(FControls.btnSendQueue, Latch() ? 1 : 0);
}

// ---- Messages

// One message box of the sending part at a time: another one asked for meanwhile (from
// a timer tick or a click handled inside the open box) is dropped.
void TRepeatSender::ShowMessage(TMessageKind kind, const QString& caption, const QString& text)
{
    if (FGuards.MessageOpen)
        return;
    TSendGuards::TRaised open(FGuards.MessageOpen);
    ShowMessageBox(FControls.btnSendQueue->window(), kind, caption, text);
}

void TRepeatSender::ShowListEmpty() { ShowMessage(TMessageKind::Warning, WarningCaption, ListEmptyText); }

void TRepeatSender::ShowTransmitted()
{
    FStatus.SetText(TransmitPanel, QStringLiteral("TX: %1").arg(FCounters.Transmitted()));
}

bool TRepeatSender::ListHoldsEntry() const { return SendGrid::HoldsEntry(FControls.sgSendData, 0); }

// ---- Sending

void TRepeatSender::btnSendSeqClick(QObject*)
{
    if (FGuards.SendInProgress || FHeld)
        return;
    TSendGuards::TRaised busy(FGuards.SendInProgress);
    // Otherwise every tick, and the release's click, would raise again and open another
    // report, and nothing would stop the repeat.
    OnFailure endRepeat([this] { StopRepeat(); });
    const QByteArray bytes = ListBytes(FControls.sgSendData);
    if (FControls.chkConfirmVZL6->isChecked() && !ConfirmVZL6()) {
        ShowMessage(TMessageKind::Error, ErrorCaption, NoReplyText);
        return;
    }
    // Each byte its own block; the counter counts what the port accepted.
    int accepted = 0;
    for (char byte : bytes) {
        if (!FPort.SendByte(uint8_t(byte)))
            break;
        ++accepted;
    }
    FCounters.AddTransmitted(accepted);
    ShowTransmitted();
}

void TRepeatSender::btnSendQueueClick(QObject*)
{
    if (FGuards.SendInProgress || FHeld)
        return;
    TSendGuards::TRaised busy(FGuards.SendInProgress);
    OnFailure endRepeat([this] { StopRepeat(); });
    const QByteArray bytes = ListBytes(FControls.sgSendData);
    if (bytes.isEmpty()) {
        SwitchTimer(false);
        ShowListEmpty();
        return;
    }
    if (FControls.chkConfirmVZL6->isChecked() && !ConfirmVZL6()) {
        ShowMessage(TMessageKind::Error, ErrorCaption, NoReplyText);
        return;
    }
    if (FPort.SendString(bytes))
        FCounters.AddTransmitted(int(bytes.size()));
    ShowTransmitted();
}

bool TRepeatSender::ConfirmVZL6()
{
    // The carriage return is a question to the board, not data: it is not counted.
    if (!FPort.SendByte(CarriageReturn))
        return false;
    return FPort.ReadByte() >= 0;
}

// ---- Repeat

void TRepeatSender::btnSendSeqMouseDown(QObject*)
{
    if (!ListHoldsEntry()) {
        ShowListEmpty();
        return;
    }
    if (!Hold()) {
        FControls.tmSend->SetInterval(FirstTickMs);
        SwitchTimer(true);
    }
    SetFlags(true, Latch());
}

void TRepeatSender::btnSendSeqMouseUp(QObject*)
{
    SwitchTimer(false);
    SetFlags(false, Latch());
}

void TRepeatSender::btnSendQueueMouseDown(QObject*)
{
    if (!ListHoldsEntry()) {
        ShowListEmpty();
        return;
    }
    if (FControls.chkConfirmVZL6->isChecked())
        return;
    if (!Latch()) {
        FControls.tmSend->SetInterval(FirstTickMs);
        SwitchTimer(true);
    } else {
        SetFlags(Hold(), false);
        SwitchTimer(false);
        DrawLatched(FControls.btnSendQueue, false);
    }
}

void TRepeatSender::btnSendQueueMouseUp(QObject*)
{
    if (Latch())
        DrawLatched(FControls.btnSendQueue, true);
    else
        SwitchTimer(false);
}

void TRepeatSender::tmSendTimer(QObject*)
{
    // A tick during a send is dropped, not queued; one during a transfer waits for the next.
    if (FGuards.SendInProgress || FHeld)
        return;
    // Nothing can be sent on a closed port: the repeat ends rather than counting sends
    // that never happen.
    if (!FPort.IsOpen()) {
        StopRepeat();
        return;
    }
    const int interval = FControls.seSendIntVal->value();
    if (interval == 0) {
        SwitchTimer(false);
        FControls.tmSend->SetInterval(FirstTickMs);
    } else {
        FControls.tmSend->SetInterval(interval);
    }
    if (!Hold())
        SetFlags(false, true);
    // A send processes events: read the state again for each.
    if (Hold())
        btnSendSeqClick(FControls.tmSend);
    if (Latch())
        btnSendQueueClick(FControls.tmSend);
}

void TRepeatSender::seSendIntValChange(QObject*)
{
    bool ok = false;
    const int interval = FControls.seSendIntVal->cleanText().toInt(&ok);
    FControls.tmSend->SetInterval(ok ? interval : 0);
}

void TRepeatSender::StopRepeat()
{
    FControls.tmSend->SetEnabled(false);
    FState = TRepeatState::Idle;
    MirrorTags();
    DrawLatched(FControls.btnSendQueue, false);
    FControls.btnSendQueue->setDown(false);
    FControls.btnSendSeq->setDown(false);
}

void TRepeatSender::SetHeld(bool held)
{
    FHeld = held;
    for (QPushButton* button : {FControls.btnSendSeq, FControls.btnSendQueue})
        button->setEnabled(!held && FPort.IsOpen());
}
