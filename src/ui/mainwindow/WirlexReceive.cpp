// Received bytes into the two panes; the code mode; the clear button; the margins.
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <cstdint>
#include <cstring>

#include "ui/app/Application.h"
#include "ui/text/BinaryDigits.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

enum TCodeMode { cmOff = 0, cmBin = 1, cmHex = 2, cmDec = 3 };

// Writes the code of `b` at `out` and returns where it ends. IntToBin(b, 8) is the
// last eight of the 32 digits IntToBinBuf gives.
char* PutCode(char* out, uint8_t b, int mode)
{
    static const char kHexDigits[] = "0123456789ABCDEF";
    switch (mode) {
    case cmBin: {
        char digits[33];
        IntToBinBuf(b, digits);
        *out++ = '0';
        *out++ = 'b';
        std::memcpy(out, digits + 24, 8);
        return out + 8;
    }
    case cmHex:
        *out++ = '0';
        *out++ = 'x';
        *out++ = kHexDigits[b >> 4];
        *out++ = kHexDigits[b & 0x0F];
        return out;
    case cmDec:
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
    if (mode != cmBin && mode != cmHex && mode != cmDec)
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
QByteArray TakeBurst(TCommX* port)
{
    const int waiting = port->ReceiveCount();
    if (waiting <= 0)
        return {};
    QByteArray buffer(waiting, '\0');
    const int got = port->Read(buffer.data(), waiting);
    buffer.truncate(got > 0 ? got : 0);
    return buffer;
}

}  // namespace

void TWirlexForm::WireReceive()
{
    ComPort->OnReceive = Guard([this](TCustomCommX* Sender, int ReceiveSize) { ComPortReceive(Sender, ReceiveSize); });
    // The box's text field can be typed in, so both a picked item and typed text count.
    connect(cbxShowCode, &QComboBox::currentIndexChanged, this, Guard([this](int) { cbxShowCodeChange(cbxShowCode); }));
    connect(cbxShowCode, &QComboBox::editTextChanged, this,
            Guard([this](const QString&) { cbxShowCodeChange(cbxShowCode); }));
    connect(tbOutClear, &QToolButton::clicked, this, Guard([this](bool) { tbOutClearClick(tbOutClear); }));
}

void TWirlexForm::ComPortReceive(TCustomCommX* /*Sender*/, int /*ReceiveSize*/)
{
    const QByteArray burst = TakeBurst(ComPort);
    const TArrivalTime arrival = TArrivalTime::Now();
    CaptureBurst(burst, arrival);
    // A 32-bit counter: it wraps after 2^32 bytes instead of overflowing.
    FCounters.AddReceived(burst.size());
    SetStatusText(1, QStringLiteral("RX: %1").arg(FCounters.Received()));

    if (chbShowASCII->isChecked())
        Memo1->AppendBurst(burst, FSettings.DisplayBufSize, arrival.WallMs);

    const QByteArray separator = chbInsEnter->isChecked() ? QByteArray("\r\n") : QByteArray(" ");
    const int mode = Tag(cbxShowCode);
    if (mode == cmOff)
        return;
    Memo2->AppendBurst(BuildCodes(burst, mode, separator), FSettings.DisplayBufSize);
}

void TWirlexForm::cbxShowCodeChange(QObject* /*Sender*/)
{
    int index = cbxShowCode->currentIndex();
    // Typed text selects an item only when it reads as one.
    if (cbxShowCode->isEditable() && (index < 0 || cbxShowCode->itemText(index) != cbxShowCode->currentText()))
        index = cbxShowCode->findText(cbxShowCode->currentText(), Qt::MatchFixedString);
    SetTag(cbxShowCode, index);
}

void TWirlexForm::tbOutClearClick(QObject* /*Sender*/)
{
    Memo1->clear();
    Memo2->clear();
    FCounters.ClearReceived();
    FCounters.ClearTransmitted();
    SetStatusText(1, QStringLiteral("RX: 0"));
    SetStatusText(2, QStringLiteral("TX: 0"));
}

void TWirlexForm::SetMargin()
{
    for (TReceivePane* pane : {Memo1, Memo2}) {
        pane->SetFormattingMargins(FSettings.TermLeftMargin, FSettings.TermTopMargin, FSettings.TermRightMargin, FSettings.TermBottomMargin);
        pane->repaint();
    }
}
