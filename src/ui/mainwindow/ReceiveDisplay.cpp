#include "ui/mainwindow/ReceiveDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>

#include "platform/CodePage932.h"
#include "serial/CommX.h"
#include "ui/app/Application.h"
#include "ui/mainwindow/TrafficCounters.h"
#include "ui/widgets/ControlTag.h"
#include "ui/widgets/CodePane.h"
#include "ui/widgets/ReceivePane.h"

namespace {

using TMode = TReceiveDisplay::TCodeMode;

// The code pane's notation of a code mode; false for OFF and a text that selects no mode.
bool NotationOf(int mode, TCodeNotation* notation)
{
    switch (mode) {
    case TMode::cmBin:
        *notation = cnBin;
        return true;
    case TMode::cmHex:
        *notation = cnHex;
        return true;
    case TMode::cmDec:
        *notation = cnDec;
        return true;
    default:
        return false;
    }
}

// The bytes waiting in the driver, taken in one read; empty when none wait or the read
// fails or times out. Nothing is read when nothing waits: a read of nothing would sit
// out the receive time-out instead of returning at once.
QByteArray TakeBurst(TCommX& port)
{
    const int waiting = port.ReceiveCount();
    if (waiting <= 0)
        return {};
    QByteArray buffer(waiting, '\0');
    const int got = port.Read(buffer.data(), waiting);
    buffer.truncate(got > 0 ? got : 0);
    return buffer;
}

// A lone CR ends a line in the pane as CR LF and a lone LF do.
bool EndsLine(const QByteArray& bytes) { return bytes.endsWith('\n') || bytes.endsWith('\r'); }

}  // namespace

TReceiveDisplay::TReceiveDisplay(QObject* parent, TCommX& port, TTrafficCounters& counters, const TWidgets& widgets,
                                 THooks hooks)
    : QObject(parent), FPort(port), FCounters(counters), FWidgets(widgets), FHooks(std::move(hooks))
{
    setObjectName(QStringLiteral("ReceiveDisplay"));
    port.OnReceive = Guard([this](TCustomCommX* Sender, int ReceiveSize) { ComPortReceive(Sender, ReceiveSize); });
    QComboBox* showCode = FWidgets.cbxShowCode;
    // The box's text field can be typed in, so both a picked item and typed text count.
    connect(showCode, &QComboBox::currentIndexChanged, this, Guard([this, showCode](int) { cbxShowCodeChange(showCode); }));
    connect(showCode, &QComboBox::editTextChanged, this,
            Guard([this, showCode](const QString&) { cbxShowCodeChange(showCode); }));
    QToolButton* clear = FWidgets.tbOutClear;
    connect(clear, &QToolButton::clicked, this, Guard([this, clear](bool) { tbOutClearClick(clear); }));
    // A held view that had to be given up would otherwise just jump to the end.
    auto tellReleased = Guard([this](int rowLimit) { FHooks.ShowNotice(HoldReleasedText(rowLimit)); });
    connect(FWidgets.Memo1, &TReceivePane::HeldViewReleased, this, tellReleased);
    connect(FWidgets.Memo2, &TCodePane::HeldViewReleased, this, tellReleased);
}

QString TReceiveDisplay::HoldReleasedText(int rowLimit)
{
    return QStringLiteral("表示位置の保持が上限(%1 行)に達したので、最新の受信データの表示に戻りました").arg(rowLimit);
}

void TReceiveDisplay::ComPortReceive(TCustomCommX* /*Sender*/, int /*ReceiveSize*/)
{
    const QByteArray burst = TakeBurst(FPort);
    const TArrivalTime arrival = TArrivalTime::Now();
    Account(burst, arrival);
    Show(burst, arrival);
}

void TReceiveDisplay::ShowTransferLeftover(const QByteArray& bytes) { Show(bytes, TArrivalTime::Now()); }

void TReceiveDisplay::Show(const QByteArray& burst, const TArrivalTime& arrival)
{
    const int keepRows = FHooks.Settings().DisplayBufSize;
    if (FWidgets.chbShowASCII->isChecked()) {
        FWidgets.Memo1->AppendBurst(burst, keepRows, arrival.WallMs);
        if (!burst.isEmpty())
            FTextAtLineStart = EndsLine(burst);
    }

    if (FCodeMode == cmOff)
        return;
    // A text that selects no mode shows no codes, but the pane still trims.
    TCodeNotation notation = cnHex;
    const QByteArray codes = NotationOf(FCodeMode, &notation) ? burst : QByteArray();
    FWidgets.Memo2->AppendCodes(codes, notation, FWidgets.chbInsEnter->isChecked(), keepRows);
}

void TReceiveDisplay::TakeTransferBytes(const QByteArray& bytes) { Account(bytes, TArrivalTime::Now()); }

void TReceiveDisplay::Account(const QByteArray& burst, const TArrivalTime& arrival)
{
    FHooks.OnBurst(burst, arrival);
    // A 32-bit counter: it wraps after 2^32 bytes instead of overflowing.
    FCounters.AddReceived(burst.size());
    FHooks.SetStatusText(1, QStringLiteral("RX: %1").arg(FCounters.Received()));
}

void TReceiveDisplay::ShowLine(const QString& text)
{
    const QByteArray line = CodePage932::FromUnicode(text) + QByteArray("\r\n");
    const QByteArray lineBreak("\r\n");
    const int keepRows = FHooks.Settings().DisplayBufSize;
    if (FWidgets.chbShowASCII->isChecked()) {
        FWidgets.Memo1->AppendBurst(FTextAtLineStart ? line : lineBreak + line, keepRows, TArrivalTime::Now().WallMs);
        FTextAtLineStart = true;
    }
    if (FCodeMode != cmOff && FCodeMode != cmNone) {
        const bool atLineStart = FWidgets.Memo2->LineCount() == 0 || FWidgets.Memo2->EndsWithLineEnd();
        FWidgets.Memo2->AppendText(atLineStart ? line : lineBreak + line, keepRows);
    }
}

void TReceiveDisplay::cbxShowCodeChange(QObject* /*Sender*/)
{
    QComboBox* box = FWidgets.cbxShowCode;
    int index = box->currentIndex();
    // Typed text selects an item only when it reads as one.
    if (box->isEditable() && (index < 0 || box->itemText(index) != box->currentText()))
        index = box->findText(box->currentText(), Qt::MatchFixedString);
    FCodeMode = index;
    // The box's integer Tag is where the mode is read from outside this part (the
    // window's Tag() reads this property).
    SetTag(box, FCodeMode);
}

void TReceiveDisplay::tbOutClearClick(QObject* /*Sender*/)
{
    FWidgets.Memo1->clear();
    FTextAtLineStart = true;
    FWidgets.Memo2->clear();
    FCounters.ClearReceived();
    FCounters.ClearTransmitted();
    FHooks.SetStatusText(1, QStringLiteral("RX: 0"));
    FHooks.SetStatusText(2, QStringLiteral("TX: 0"));
}

void TReceiveDisplay::SetMargin()
{
    const TWindowSettings& settings = FHooks.Settings();
    FWidgets.Memo1->SetFormattingMargins(settings.TermLeftMargin, settings.TermTopMargin, settings.TermRightMargin,
                                         settings.TermBottomMargin);
    FWidgets.Memo2->SetFormattingMargins(settings.TermLeftMargin, settings.TermTopMargin, settings.TermRightMargin,
                                         settings.TermBottomMargin);
    FWidgets.Memo1->repaint();
    FWidgets.Memo2->repaint();
}

void TReceiveDisplay::ApplyHoldView()
{
    const bool hold = FHooks.Settings().HoldView;
    FWidgets.Memo1->SetHoldView(hold);
    FWidgets.Memo2->SetHoldView(hold);
}
