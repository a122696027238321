#include "ui/mainwindow/ReceiveDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <cstdint>
#include <cstring>

#include "platform/CodePage932.h"
#include "serial/CommX.h"
#include "ui/app/Application.h"
#include "ui/mainwindow/TrafficCounters.h"
#include "ui/text/BinaryDigits.h"
#include "ui/widgets/ControlTag.h"
#include "ui/widgets/ReceivePane.h"

namespace {

using TMode = TReceiveDisplay::TCodeMode;

// Writes the code of `b` at `out` and returns where it ends. IntToBin(b, 8) is the
// last eight of the 32 digits IntToBinBuf gives.
char* PutCode(char* out, uint8_t b, int mode)
{
    static const char kHexDigits[] = "0123456789ABCDEF";
    switch (mode) {
    case TMode::cmBin: {
        char digits[33];
        IntToBinBuf(b, digits);
        *out++ = '0';
        *out++ = 'b';
        std::memcpy(out, digits + 24, 8);
        return out + 8;
    }
    case TMode::cmHex:
        *out++ = '0';
        *out++ = 'x';
        *out++ = kHexDigits[b >> 4];
        *out++ = kHexDigits[b & 0x0F];
        return out;
    case TMode::cmDec:
        *out++ = char('0' + b / 100);
        *out++ = char('0' + b / 10 % 10);
        *out++ = char('0' + b % 10);
        return out;
    default:
        return out;
    }
}

// One code per byte, each followed by the separator; nothing for an unknown mode. A
// flood brings bursts of tens of kilobytes, so the codes are written straight into
// their buffer rather than appended piece by piece.
QByteArray BuildCodes(const QByteArray& burst, int mode, const QByteArray& separator)
{
    if (mode != TMode::cmBin && mode != TMode::cmHex && mode != TMode::cmDec)
        return {};
    constexpr qsizetype kLongestCode = 10;
    QByteArray codes(burst.size() * (kLongestCode + separator.size()), Qt::Uninitialized);
    char* out = codes.data();
    for (const char c : burst) {
        out = PutCode(out, uint8_t(c), mode);
        std::memcpy(out, separator.constData(), size_t(separator.size()));
        out += separator.size();
    }
    codes.truncate(out - codes.constData());
    return codes;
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
}

void TReceiveDisplay::ComPortReceive(TCustomCommX* /*Sender*/, int /*ReceiveSize*/)
{
    const QByteArray burst = TakeBurst(FPort);
    const TArrivalTime arrival = TArrivalTime::Now();
    Account(burst, arrival);

    const int keepRows = FHooks.Settings().DisplayBufSize;
    if (FWidgets.chbShowASCII->isChecked())
        FWidgets.Memo1->AppendBurst(burst, keepRows, arrival.WallMs);

    const QByteArray separator = FWidgets.chbInsEnter->isChecked() ? QByteArray("\r\n") : QByteArray(" ");
    if (FCodeMode == cmOff)
        return;
    FWidgets.Memo2->AppendBurst(BuildCodes(burst, FCodeMode, separator), keepRows);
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
    // On a line of its own, whatever the last burst ended with.
    const QByteArray line = QByteArray("\r\n") + CodePage932::FromUnicode(text) + QByteArray("\r\n");
    const int keepRows = FHooks.Settings().DisplayBufSize;
    if (FWidgets.chbShowASCII->isChecked())
        FWidgets.Memo1->AppendBurst(line, keepRows, TArrivalTime::Now().WallMs);
    if (FCodeMode != cmOff && FCodeMode != cmNone)
        FWidgets.Memo2->AppendBurst(line, keepRows);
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
    FWidgets.Memo2->clear();
    FCounters.ClearReceived();
    FCounters.ClearTransmitted();
    FHooks.SetStatusText(1, QStringLiteral("RX: 0"));
    FHooks.SetStatusText(2, QStringLiteral("TX: 0"));
}

void TReceiveDisplay::SetMargin()
{
    const TWindowSettings& settings = FHooks.Settings();
    for (TReceivePane* pane : {FWidgets.Memo1, FWidgets.Memo2}) {
        pane->SetFormattingMargins(settings.TermLeftMargin, settings.TermTopMargin, settings.TermRightMargin,
                                   settings.TermBottomMargin);
        pane->repaint();
    }
}

void TReceiveDisplay::ApplyHoldView()
{
    const bool hold = FHooks.Settings().HoldView;
    for (TReceivePane* pane : {FWidgets.Memo1, FWidgets.Memo2})
        pane->SetHoldView(hold);
}
