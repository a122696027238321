// Sending the send list: byte by byte (btnSendSeq) or in one write (btnSendQueue), once
// per click or repeated on the timer while a button is held; the send-all button can
// stay latched after its release. Each send is optionally preceded by the board's reply
// wait (chkConfirmVZL6).
//
// Repeat state. The part's own TRepeatState is the truth; the two flags the buttons'
// Tags show (hold: btnSendSeq, latch: btnSendQueue) are written from it at every change,
// and the timer is on exactly in Armed and, until a tick finds the interval 0 or a
// release ends it, in the held and latched states.
//
// Sends never overlap. The reply wait and a full transmit queue process events, so a
// tick or a click can arrive while a send (or its message box) is in progress; such a
// send or box is dropped, not queued or stacked (TSendGuards).
//
// Thread: the user-interface thread only. Ownership: a child of the window that makes
// it; the controls, the timer, the port, the counters and the status texts are the
// window's and must outlive the part (they do, as its members and children). The part
// connects the controls' signals and hooks the buttons' presses and releases when made.
//
// Failures: a send raises when a HEX cell of the list is no number (EConvertError). The
// repeat is ended first (timer off, state Idle, buttons drawn normally), then the
// exception goes on: to the default error report when it left a signal handler, to the
// caller when called directly.
#pragma once

#include <QObject>

#include "ui/app/Dialogs.h"
#include "ui/mainwindow/SendGuards.h"

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TCommX;
class TSendTimer;
class TStatusThrottle;
class TTrafficCounters;

// The repeat's states, named by what the two buttons have made of it.
enum class TRepeatState {
    Idle,         // nothing repeats; the timer is off
    Armed,        // send-all pressed: the timer runs and its first tick latches
    Held,         // send-each held (hold flag 1): ticks send byte by byte
    Latched,      // send-all latched (latch flag 1), held or let go: ticks send at once
    HeldLatched,  // send-each held while send-all is latched: ticks send both ways
};

// The controls the part works on. All belong to the window; none may be null.
struct TRepeatControls {
    QPushButton* btnSendSeq;
    QPushButton* btnSendQueue;
    QSpinBox* seSendIntVal;
    QCheckBox* chkConfirmVZL6;
    QTableWidget* sgSendData;  // read only: the list's HEX cells
    TSendTimer* tmSend;
};

class TRepeatSender : public QObject {
    Q_OBJECT

public:
    TRepeatSender(const TRepeatControls& controls, TCommX& port, TTrafficCounters& counters, TStatusThrottle& status,
                  QObject* parent);

    TRepeatState State() const { return FState; }
    // Whether the repeat timer is switched on (it may still not fire: interval 0).
    bool Repeating() const;

    // Send individually / all at once; also what a tick sends.
    void btnSendSeqClick(QObject* Sender);
    void btnSendQueueClick(QObject* Sender);
    // Press and release of the two buttons, for any mouse button.
    void btnSendSeqMouseDown(QObject* Sender);
    void btnSendSeqMouseUp(QObject* Sender);
    void btnSendQueueMouseDown(QObject* Sender);
    void btnSendQueueMouseUp(QObject* Sender);
    // The repeat tick.
    void tmSendTimer(QObject* Sender);
    // The interval spin edit changed: the timer's interval follows at once.
    void seSendIntValChange(QObject* Sender);
    // The reply wait: a carriage return out (not counted), then any byte back within the
    // port's receive time-out. True when one came.
    bool ConfirmVZL6();
    // Ends any repeat: timer off, state Idle, the send-all button drawn normally and
    // neither button shown pressed. Disconnecting calls it; a tick on a closed port and
    // a send that raises call it too.
    void StopRepeat();
    // While held (a file transfer runs), clicks send nothing and ticks pass without a
    // send; the state and the timer stay, so a repeat goes on once released. The two
    // send buttons are disabled meanwhile and enabled again on release while the port
    // is open.
    void SetHeld(bool held);
    bool Held() const { return FHeld; }
    // True while a list send is under way, its wait for the board's reply included.
    bool Sending() const { return FGuards.SendInProgress; }

private:
    void Wire();
    bool Hold() const;
    bool Latch() const;
    // The flags change; the state follows, Idle or Armed by the timer.
    void SetFlags(bool hold, bool latch);
    void SwitchTimer(bool on);
    void MirrorTags();
    void ShowMessage(TMessageKind kind, const QString& caption, const QString& text);
    void ShowListEmpty();
    void ShowTransmitted();
    bool ListHoldsEntry() const;

    TRepeatControls FControls;
    TCommX& FPort;
    TTrafficCounters& FCounters;
    TStatusThrottle& FStatus;
    TRepeatState FState = TRepeatState::Idle;
    TSendGuards FGuards;
    bool FHeld = false;
};
