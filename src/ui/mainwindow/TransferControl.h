// File transfer from the main window: the 転送 command and its five items (send a file
// as it is, XMODEM and YMODEM each way), their file dialogs, the transfer dialog, and
// what the rest of the window sees of a transfer.
//
// While a transfer runs it owns the port's received bytes (they go to the transfer, not
// to the panes; every one still reaches the capture through Arrived), the other ways of
// sending wait (HoldSending), and the panes get one line when it starts and one when it
// ends. The received bytes stay the transfer's for a few seconds at most past the end,
// while the far side's tail comes (what of it is the far side's own text goes to the
// panes, Leftover). It ends in one of three ways: done (the status notice says what went), failed
// (the notice says so, and one box gives the cause and what to try; a partial received
// file keeps its partial name), or ended by the user or the port (キャンセル, 切断, 終了,
// a lost device: no box, a notice). Nothing is reported as complete that was not.
//
// Thread: user-interface thread only. Ownership: a child of the main window; it owns the
// menu of the 転送 button, the file dialogs, the transfer dialog and the running
// transfer. The port is the connection's and must outlive this part: the window destroys
// this part first. The protocol work is the engine's (transfer/); this part only puts it
// on screen.
//
// Failures: a file that cannot be opened or a folder that cannot be used is told in a
// box before anything is sent; nothing raises out of this part's handlers.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

#include "transfer/RawSender.h"
#include "transfer/TransferRate.h"
#include "transfer/TransferTypes.h"

class QAction;
class QFileDialog;
class QMenu;
class QToolButton;
class QWidget;
class TCustomCommX;
class TTransferDialog;
class TReceiveFolder;
struct TTransferHeading;

namespace transfer {
class BlockReceiver;
class BlockSender;
class PortTransfer;
class RawSender;
class TransferEngine;
class TransferFolder;
}  // namespace transfer

enum class TTransferKind { RawSend, XmodemSend, XmodemReceive, YmodemSend, YmodemReceive };

// The options a user keeps in the settings file: 1024-byte blocks for the block sends,
// and the pacing of a raw send.
struct TTransferOptions {
    bool OneK = false;
    transfer::RawPacing Pacing;
};

class TTransferControl : public QObject {
    Q_OBJECT

public:
    struct TPlaces {
        QWidget* Window = nullptr;            // parent of the dialogs and the boxes
        QToolButton* tbtnTransfer = nullptr;  // gets the menu of the five items
    };
    // What this part needs from the rest of the window; all must be set.
    struct THooks {
        std::function<TTransferOptions()> Options;
        // The user changed an option in the transfer dialog: keep it.
        std::function<void(const TTransferOptions&)> SetOptions;
        // The user's documents folder, where the file dialogs start the first time.
        std::function<QString()> DocumentsFolder;
        // True, after a box, when `path` must not be written (the running capture's file).
        std::function<bool(const QString& path)> RefuseWritingOver;
        // Bytes that arrived during a transfer, as read (the capture and the RX count).
        std::function<void(const QByteArray&)> Arrived;
        // Bytes of those, read just after the end, that were no part of the transfer
        // (the far side's own text): for the panes. Optional.
        std::function<void(const QByteArray&)> Leftover;
        // Bytes the port took for the other side (the TX count); negative for bytes it
        // took that closing then dropped unwritten.
        std::function<void(int)> Sent;
        // One line in the panes, between the bytes shown there.
        std::function<void(const QString&)> PaneLine;
        // The other ways of sending wait (true) or go on (false).
        std::function<void(bool)> HoldSending;
        // True while another send is under way that holding cannot stop, such as a list
        // send waiting for the board's reply: its bytes and the transfer's would mix,
        // and its wait would take the transfer's first byte. No transfer starts then.
        std::function<bool()> SendingBusy;
        std::function<void(const QString&)> ShowNotice;
    };

    TTransferControl(QObject* parent, TCustomCommX& port, const TPlaces& places, THooks hooks);
    ~TTransferControl() override;

    // An item of the 転送 menu: its file dialog, then the transfer. Nothing while one runs;
    // a notice while another send is under way (SendingBusy), before and after the dialog.
    void CommandClick(TTransferKind kind);
    // Starts a transfer of `paths` (the files to send; for XMODEM receive the file to
    // write; for YMODEM receive the folder) without a file dialog. False, after a box,
    // when a file cannot be opened or the folder used; false when a transfer runs;
    // false, after a notice, while another send is under way.
    bool Start(TTransferKind kind, const QStringList& paths);
    bool Running() const;
    static constexpr int kProgressShowMs = 100;
    static constexpr int kCloseWaitMs = 2000;
    // The port is about to close, or its device went away: a running transfer ends now,
    // the other side told where the port still takes bytes: this waits up to
    // kCloseWaitMs for the far side's next turn, so the cancel goes when it reads, and
    // then until the cancel has been written (the time the queued bytes take on the
    // line and kLeaveMarginMs, at most kLeaveLimitMs), so that closing does not drop
    // it; what is dropped after all leaves the TX count. `why` goes in the notice.
    void EndForPort(const QString& why);
    static constexpr qint64 kLeaveMarginMs = 1000;
    static constexpr qint64 kLeaveLimitMs = 5000;
    static constexpr int kFarEndSettleMs = 50;

    // The dialog of the running transfer; null when none runs.
    TTransferDialog* Dialog() const;
    QAction* Command(TTransferKind kind) const;
    // Timing of the block protocols (tests shorten it).
    void SetTiming(const transfer::TransferTiming& timing) { FTiming = timing; }
    const transfer::TransferTiming& Timing() const { return FTiming; }

private:
    void CreateMenu(QToolButton* button);
    QStringList AskForPaths(TTransferKind kind);
    QFileDialog* FileDialog(TTransferKind kind);
    std::unique_ptr<transfer::TransferEngine> MakeEngine(TTransferKind kind, const QStringList& paths);
    std::unique_ptr<transfer::TransferEngine> MakeSender(TTransferKind kind, const QStringList& paths);
    std::unique_ptr<transfer::TransferEngine> MakeReceiver(TTransferKind kind, const QString& path);
    void OpenDialog(TTransferKind kind, const QStringList& paths);
    void OnEvent(const transfer::TransferEvent& event);
    // Every event feeds the rate; the dialog shows it at most every kProgressShowMs (the
    // last change of a pause included, shown when that time is up), as blocks come far
    // faster than anyone reads and each update repaints the dialog.
    void ShowProgress();
    void ShowProgressNow();
    QString Variant() const;
    void Finish(const transfer::TransferEvent& event);
    void ReportFailure(const transfer::TransferEvent& event);
    QString SuccessText() const;
    void LetOutputLeave();
    void EnableCommands(bool on);
    bool RefuseWhileSending();
    void Discard();
    void ShowError(const QString& text, const QString& detail = {});

    TCustomCommX& FPort;
    TPlaces FPlaces;
    THooks FHooks;
    QMenu* FMenu = nullptr;
    QAction* FCommands[5] = {};
    QFileDialog* FDialogs[5] = {};
    transfer::TransferTiming FTiming;

    // The running transfer (or the one that just ended, until the event loop drops it).
    TTransferKind FKind = TTransferKind::RawSend;
    std::unique_ptr<TReceiveFolder> FFolder;  // a receive's folder
    std::unique_ptr<transfer::PortTransfer> FTransfer;
    transfer::RawSender* FRawSender = nullptr;
    transfer::BlockSender* FBlockSender = nullptr;
    transfer::BlockReceiver* FBlockReceiver = nullptr;
    QPointer<TTransferDialog> FDialog;
    transfer::TransferRate FRate;
    QElapsedTimer FClock;  // since the start, for the rate
    qint64 FProgressShownMs = -1;  // when the dialog last showed the progress; -1: not yet
    QTimer FProgressDue;           // shows a progress held back by the pace above
    QString FEndedBy;           // set when the port or the user ended it: no box
    QStringList FFilesDone;     // names of the files that went or arrived whole
    QStringList FNamesReplaced; // a peer's names that were refused, and the names used
    qint64 FBytesDone = 0;      // of the files done
    bool FEndUnanswered = false;  // the far side left without answering the end
};
