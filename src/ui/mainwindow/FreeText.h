// Free text input: what is typed into memIn goes to the port, key by key (rbSelSeq) or,
// on Enter, as the area's whole text (rbSelEnter); every byte the port takes is counted
// in the window's transmit count, shown in status panel 2.
//
// Thread: the user-interface thread only. Ownership: a child of the window that makes
// it; the controls, the port, the counters and the status texts are the window's and
// must outlive the part. The part hooks memIn's key presses and input-method commits
// and connects the clear button when made.
//
// Failures: nothing here raises of its own; bytes the port refuses (closed, device
// gone) are simply not counted.
#pragma once

#include <QByteArray>
#include <QObject>

class QChar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TCommX;
class TStatusThrottle;
class TTrafficCounters;

// The controls the part works on. All belong to the window; none may be null.
struct TFreeTextControls {
    QPlainTextEdit* memIn;
    QRadioButton* rbSelSeq;
    QRadioButton* rbSelEnter;
    QPushButton* btnClearTransMemo;
};

class TFreeText : public QObject {
    Q_OBJECT

public:
    TFreeText(const TFreeTextControls& controls, TCommX& port, TTrafficCounters& counters, TStatusThrottle& status,
              QObject* parent);

    // Each character typed into memIn, before the memo applies it; never changed or
    // swallowed. Sends as the chosen mode says and rewrites status panel 2.
    void memInKeyPress(QObject* Sender, QChar& Key);
    // Empties memIn and the transmit count ("TX: 0").
    void btnClearTransMemoClick(QObject* Sender);
    // While held (a file transfer runs), what is typed waits, in order, and goes out
    // when released.
    void SetHeld(bool held);

private:
    // Sends `bytes` now, or keeps them for later while held.
    void Send(const QByteArray& bytes);
    void Wire();
    void ShowTransmitted();

    TFreeTextControls FControls;
    TCommX& FPort;
    TTrafficCounters& FCounters;
    TStatusThrottle& FStatus;
    bool FHeld = false;
    QByteArray FWaiting;  // typed while held
};
