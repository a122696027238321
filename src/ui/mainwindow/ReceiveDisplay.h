// The receive display: the bytes read from the port into the text pane (Memo1) and
// their codes into the code pane (Memo2), the RX count, the code mode, the clear button,
// the panes' margins and their hold-view (and the notice when a pane lets go of a held
// view, see PaneHold.h).
//
// Thread: user-interface thread only, as every handler of the port and the widgets.
// Ownership: a child of the main window, which owns the widgets, the port, the traffic
// counters and the settings; this part only works on them and must not outlive them
// (as a child of the window it does not). It takes the port's OnReceive, which calls
// into it: the window ends the port before its children, this part among them.
// Failure: a handler that raises (a read from the port that throws) leaves the bytes
// already taken counted and shown as far as it got; the next burst starts afresh.
// Called from a signal, what leaves a handler goes to the default error report.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

#include "ui/app/WindowSettings.h"
#include "ui/capture/ArrivalTime.h"

class QCheckBox;
class QComboBox;
class QToolButton;
class TCodePane;
class TCommX;
class TCustomCommX;
class TReceivePane;
class TTrafficCounters;

class TReceiveDisplay : public QObject {
    Q_OBJECT

public:
    // The window's widgets this part works on; none may be null.
    struct TWidgets {
        TReceivePane* Memo1 = nullptr;         // the text pane
        TCodePane* Memo2 = nullptr;            // the code pane
        QComboBox* cbxShowCode = nullptr;      // the code mode; its Tag mirrors CodeMode()
        QCheckBox* chbShowASCII = nullptr;     // text pane on or off
        QCheckBox* chbInsEnter = nullptr;      // codes end their own line, or a space
        QToolButton* tbOutClear = nullptr;
    };
    // What this part needs from the rest of the window; all must be set.
    struct THooks {
        // The window's settings in force now (scroll-back, margins, hold-view).
        std::function<const TWindowSettings&()> Settings;
        // Status panel `panel` is to show `text`.
        std::function<void(int panel, const QString& text)> SetStatusText;
        // The status bar's notice is to say `text`.
        std::function<void(const QString& text)> ShowNotice;
        // Every burst read from the port, before the panes, whatever they show.
        std::function<void(const QByteArray& burst, const TArrivalTime& arrival)> OnBurst;
    };

    // Code modes: the item of cbxShowCode; -1 when the box's text selects no item.
    enum TCodeMode { cmNone = -1, cmOff = 0, cmBin = 1, cmHex = 2, cmDec = 3 };

    // Wires the widgets' signals and the port's OnReceive to the handlers below.
    TReceiveDisplay(QObject* parent, TCommX& port, TTrafficCounters& counters, const TWidgets& widgets, THooks hooks);

    // Takes every byte waiting in the port: to OnBurst, into the RX count and its
    // panel, into the text pane when it is on, and as codes into the code pane unless
    // the mode is OFF.
    void ComPortReceive(TCustomCommX* Sender, int ReceiveSize);
    // Bytes that arrived for a file transfer, which reads them itself: to OnBurst and
    // into the RX count as any burst, but not into the panes.
    void TakeTransferBytes(const QByteArray& bytes);
    // Bytes a transfer read after its end that were no part of it (the far side's own
    // text): into the panes as any burst; TakeTransferBytes counted them already.
    void ShowTransferLeftover(const QByteArray& bytes);
    // One line of the program's own between the received bytes, in both panes (the
    // code pane only while it shows codes), on a line of its own: it begins a new line
    // only where the pane's text does not end one already. The capture never sees it.
    void ShowLine(const QString& text);
    // The mode becomes the item cbxShowCode shows (typed text counts when it reads as
    // an item); it applies from the next burst on.
    void cbxShowCodeChange(QObject* Sender);
    // Empties both panes, then both counters and their panels.
    void tbOutClearClick(QObject* Sender);
    // Gives both panes the settings' margins and repaints them.
    void SetMargin();
    // Gives both panes the settings' hold-view.
    void ApplyHoldView();
    // What the notice says when a pane let go of a held view at `rowLimit` rows.
    static QString HoldReleasedText(int rowLimit);

    int CodeMode() const { return FCodeMode; }

private:
    // What every received burst goes through, shown or not: the capture and the RX count.
    void Account(const QByteArray& burst, const TArrivalTime& arrival);
    // Into the text pane when it is on, and as codes into the code pane.
    void Show(const QByteArray& burst, const TArrivalTime& arrival);

    TCommX& FPort;
    TTrafficCounters& FCounters;
    TWidgets FWidgets;
    THooks FHooks;
    int FCodeMode = cmOff;
    // The text pane's last byte ends a line, or the pane is empty. Known here, as the
    // pane may still hold bursts it has not shown.
    bool FTextAtLineStart = true;
};
