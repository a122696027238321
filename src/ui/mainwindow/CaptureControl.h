// Capture: every received byte to a file, with a timestamp index beside it, from the
// receive panes' popup menu; a status panel of its own shows the file and its size.
//
// The capture takes the bytes where they enter the window (CaptureBurst, called by the
// receive display for every burst before the panes), so it holds every byte whatever
// the panes show. It belongs to the window, not to the connection: it goes on across
// disconnect and connect until it is stopped, the window closes, or it fails. A failure
// stops it with one box that names the file and the cause; receiving goes on.
//
// Nothing is held back for later: each burst is written as soon as the capture's
// worker takes it from the queue, and synced within a second. So when the device goes
// away, everything that came before it is already in the file; disconnect asks for the
// sync at once (FlushCapture), quit and closing the window end the capture with
// everything written (StopCapture, or this part's end).
//
// Thread: user-interface thread only. Ownership: a child of the main window. It adds a
// separator and its two commands (popMenuCaptureStart, popMenuCaptureStop) to the pane
// menu and its panel (StatusCapture) to the status bar, which then own them; it owns
// the capture writer (the running capture, or the one that ran last), the panel's
// timer and the capture dialog's last file name. Destroying it ends a running capture
// with everything written.
// Failure: popMenuCaptureStartClick raises EWirlexError when the file cannot be
// created; no capture runs then (one that had failed before is gone), the commands and
// the panel say so.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "ui/capture/ArrivalTime.h"

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QWidget;
class TCaptureWriter;

class TCaptureControl : public QObject {
    Q_OBJECT

public:
    // Where this part puts its commands and its panel; none may be null.
    struct TPlaces {
        QWidget* Window = nullptr;         // parent of the dialog and the boxes
        QMenu* popMenu = nullptr;          // gets the separator N2 and the two commands
        QStatusBar* StatusBar = nullptr;   // gets the panel
        int PanelHeight = 0;               // the other panels' height; 0: the panel's own
    };
    // What this part needs from the rest of the window.
    struct THooks {
        // The user's documents folder, not created when missing.
        std::function<QString()> DocumentsFolder;
    };

    TCaptureControl(QObject* parent, const TPlaces& places, THooks hooks);
    ~TCaptureControl() override;

    // Asks for a file and starts capturing into it; nothing when a capture runs or the
    // dialog is cancelled. A capture that failed before is replaced.
    void popMenuCaptureStartClick(QObject* Sender);
    // Ends the capture, everything written; a file found deleted or replaced in that
    // last write is told in a box.
    void popMenuCaptureStopClick(QObject* Sender);

    bool IsCapturing() const;
    // Every burst read from the port goes here, whatever the panes show.
    void CaptureBurst(const QByteArray& burst, const TArrivalTime& arrival);
    // Has what the capture holds written out now (disconnect); returns at once.
    void FlushCapture();
    // Ends the capture, everything written; returns when done (quit). No box.
    void StopCapture();
    // True, after a box that says so, when `path` names the running capture's file or
    // its index: a command must not write there.
    bool RefuseWritingOverCapture(const QString& path);

private:
    void AddCommands(QMenu* menu);
    void AddPanel(QStatusBar* bar, int height);
    QFileDialog* CaptureDialog();
    void ShowCaptureState();
    void ShowCaptureStatus();

    QWidget* FWindow;
    THooks FHooks;
    QAction* FStart = nullptr;      // popMenuCaptureStart, owned by the menu
    QAction* FStop = nullptr;       // popMenuCaptureStop, owned by the menu
    QLabel* FPanel = nullptr;       // StatusCapture, owned by the status bar
    QTimer* FStatusTimer = nullptr; // tmCaptureStatus, a child of this part
    QPointer<QFileDialog> FDialog;  // a child of the window, made on first use
    QString FLastFileName;          // the file chosen last in the dialog, this run
    std::unique_ptr<TCaptureWriter> FCapture;
};
