// Enter mode counts the bytes actually handed to SendByte (the text's code page 932
// bytes, line breaks as CR LF), so "TX: n" always matches what went out; no line end is
// added after the text.
#include "ui/mainwindow/FreeText.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <utility>

#include "platform/CodePage932.h"
#include "serial/CommX.h"
#include "ui/app/Application.h"
#include "ui/app/EventHooks.h"
#include "ui/mainwindow/StatusThrottle.h"
#include "ui/mainwindow/TrafficCounters.h"

namespace {

// The characters a key press hands to the memo. Keys that move the focus or delete
// forward produce no character to send, whatever text the platform attaches to them.
// Ctrl+letter is its control code even where the platform reports the plain letter.
QString TypedCharacters(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return {};
    default:
        break;
    }
    const Qt::KeyboardModifiers chord = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (chord == Qt::ControlModifier && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
        return QString(QChar(char16_t(key.key() - Qt::Key_A + 1)));
    return key.text();
}

// Returns how many bytes the port took: none once its device is gone.
int SendBytes(TCommX& port, const QByteArray& bytes)
{
    int accepted = 0;
    for (char byte : bytes)
        accepted += port.SendByte(static_cast<uint8_t>(byte)) ? 1 : 0;
    return accepted;
}

}  // namespace

TFreeText::TFreeText(const TFreeTextControls& controls, TCommX& port, TTrafficCounters& counters,
                     TStatusThrottle& status, QObject* parent)
    : QObject(parent), FControls(controls), FPort(port), FCounters(counters), FStatus(status)
{
    setObjectName(QStringLiteral("FreeText"));
    Wire();
}

void TFreeText::Wire()
{
    // The handler sees each character before the memo applies it and never swallows it.
    auto pass = [this](const QString& characters) {
        for (QChar c : characters) {
            QChar key = c;
            Guard([this](QChar& k) { memInKeyPress(FControls.memIn, k); })(key);
        }
    };
    HookEvent(FControls.memIn, QEvent::KeyPress, [pass](QEvent* event) {
        pass(TypedCharacters(*static_cast<QKeyEvent*>(event)));
        return false;
    });
    // Text composed with an input method arrives as a commit, not as key presses.
    HookEvent(FControls.memIn, QEvent::InputMethod, [pass](QEvent* event) {
        pass(static_cast<QInputMethodEvent*>(event)->commitString());
        return false;
    });
    connect(FControls.btnClearTransMemo, &QAbstractButton::clicked, this,
            Guard([this](bool) { btnClearTransMemoClick(FControls.btnClearTransMemo); }));
}

void TFreeText::memInKeyPress(QObject*, QChar& Key)
{
    if (FControls.rbSelSeq->isChecked()) {
        // A double-byte character goes out as its two bytes.
        Send(CodePage932::FromUnicode(QString(Key)));
    } else if (FControls.rbSelEnter->isChecked() && Key == QLatin1Char('\r')) {
        // The text as it stands before this Enter; edits made while it goes out do not
        // change what is sent.
        QString text = FControls.memIn->toPlainText();
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        Send(CodePage932::FromUnicode(text));
    }
    ShowTransmitted();
}

void TFreeText::btnClearTransMemoClick(QObject*)
{
    FControls.memIn->clear();
    FCounters.ClearTransmitted();
    FStatus.SetText(2, QStringLiteral("TX: 0"));
}

void TFreeText::ShowTransmitted() { FStatus.SetText(2, QStringLiteral("TX: %1").arg(FCounters.Transmitted())); }

void TFreeText::Send(const QByteArray& bytes)
{
    if (FHeld) {
        FWaiting += bytes;
        return;
    }
    FCounters.AddTransmitted(SendBytes(FPort, bytes));
}

void TFreeText::SetHeld(bool held)
{
    FHeld = held;
    if (held || FWaiting.isEmpty())
        return;
    const QByteArray waiting = std::exchange(FWaiting, QByteArray());
    Send(waiting);
    ShowTransmitted();
}
