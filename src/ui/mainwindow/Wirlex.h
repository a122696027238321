// The main window of the terminal: it makes the controls, with the object names the
// settings file, the accessibility tree and the tests know them by, and puts together
// the parts that own each concern's state. A part is a child object of the window with
// a header of its own; it wires its own controls, and what it needs from another
// concern comes through hooks the window sets (no part knows the window or another part):
//   TConnection (Connection.h)         the port it owns; port, bit-rate and parity boxes;
//                                      connect, disconnect, quit; a lost device and
//                                      auto-reconnect
//   TStatusTexts (StatusTexts.h)       the status panels' texts and the notice beside them
//   TReceiveDisplay (ReceiveDisplay.h) received bytes into both panes; code mode; clear;
//                                      margins; hold-view
//   TDataLog (DataLog.h)               the panes' popup menu, clipboard, data log
//   TCaptureControl (CaptureControl.h) capture to a file: commands, status panel, writer
//   TCodeFields (CodeFields.h)         the four code fields and the mouse wheel
//   TSendList (SendList.h)             the send list grid and its hint
//   TRepeatSender (RepeatSender.h)     list sending, repeat and the board reply wait
//   TFreeText (FreeText.h)             free text input and the transmit count
//   THelpAbout (HelpAbout.h)           help page and about box
//   TTransferControl (TransferControl.h) the 転送 command: file transfers and their dialog
// The window's own files:
//   Wirlex.cpp            controls, the parts, start-up (FormCreate), close, system font
//   WirlexConnection.cpp  the connection part's hooks, the auto-reconnect key, the settings button
//   WirlexReceive.cpp     the receive area's parts put together
//   WirlexRemotePorts.cpp the remote ports: the port driver, the port list, the editor
//   WirlexSettings.cpp    settings file, the settings dialog, known folders, version lookup
//   WirlexTransfer.cpp    the transfer part's hooks: the panes, the capture, the other senders
//
// Everything here runs on the user-interface thread. Handlers may raise; the wiring
// hands what leaves a handler to the default error report (see Application.h), while
// direct calls (tests, other handlers) see the exception.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <memory>
#include <vector>

#include "serial/CommX.h"
#include "ui/app/RemotePortTable.h"
#include "ui/app/WindowSettings.h"
#include "ui/capture/ArrivalTime.h"

// The window's own state and the repeat timer, each with its thread and lifetime rules.
#include "ui/mainwindow/Connection.h"
#include "ui/mainwindow/SendTimer.h"
#include "ui/mainwindow/StatusTexts.h"
#include "ui/mainwindow/StatusThrottle.h"
#include "ui/mainwindow/TrafficCounters.h"
#include "ui/widgets/ControlTag.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QWheelEvent;
class QCloseEvent;
class TCaptureControl;
class TComComboBox;
class TDataLog;
class THelpAbout;
class ProfileFile;
class TReceiveDisplay;
class TCodePane;
class TReceivePane;
class TCodeFields;
class TFreeText;
class TRepeatSender;
class TSendList;
class TTransferControl;
struct THintInfo;

class TWirlexForm : public QMainWindow {
    Q_OBJECT

public:
    // Creates every control, wires the events and runs FormCreate.
    explicit TWirlexForm(QWidget* parent = nullptr);
    ~TWirlexForm() override;

    // Status panel text: the newest text asked for, shown within a frame.
    QString StatusText(int panel) const { return FStatusTexts->Text(panel); }
    void SetStatusText(int panel, const QString& text) { FStatusTexts->SetText(panel, text); }
    // A one-off notice beside the panels (something the user should know that no
    // panel shows: settings that could not be read, a repeat that ended). It stays
    // until the next notice; its tooltip holds the whole text.
    void ShowStatusNotice(const QString& text) { FStatusTexts->ShowNotice(text); }

    // ---- Start-up and close (Wirlex.cpp)
    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender);
    void GetSystemFontMetric();

    // ---- Connection control (TConnection)
    void cbxPortnameChange(QObject* Sender) { FConnection->cbxPortnameChange(Sender); }
    void cbxBaudRateChange(QObject* Sender) { FConnection->cbxBaudRateChange(Sender); }
    void cbxParityChange(QObject* Sender) { FConnection->cbxParityChange(Sender); }
    void tbtnConnectClick(QObject* Sender) { FConnection->tbtnConnectClick(Sender); }
    void tbtnDisconnectClick(QObject* Sender) { FConnection->tbtnDisconnectClick(Sender); }
    void tbtnConfigClick(QObject* Sender);  // WirlexConnection.cpp

    // ---- Receive display, pane menu and data log, capture (WirlexReceive.cpp): the
    // parts TReceiveDisplay ("ReceiveDisplay"), TDataLog ("DataLog") and TCaptureControl
    // ("CaptureControl") do the work; these forward to them for the rest of the window.
    void cbxShowCodeChange(QObject* Sender);
    void tbOutClearClick(QObject* Sender);
    void SetMargin();
    // Gives both panes the hold-view setting.
    void ApplyHoldView();
    void popMenuCaptureStartClick(QObject* Sender);
    bool IsCapturing() const;
    // Every burst read from the port goes here, whatever the panes show.
    void CaptureBurst(const QByteArray& burst, const TArrivalTime& arrival);
    // Has what the capture holds written out now (disconnect); returns at once.
    void FlushCapture();
    // Ends the capture, everything written; returns when done (quit).
    void StopCapture();
    // True, after a box that says so, when `path` names the running capture's file or
    // its index: a command must not write there.
    bool RefuseWritingOverCapture(const QString& path);

    // ---- Code input fields: the part TCodeFields (CodeFields.h)

    // ---- Send list: the part TSendList (SendList.h)
    // Appends the current code to the send list.
    void AddQueue();
    // The application's hint event, routed to the send list's cell hints.
    void DoShowHint(QString& HintStr, bool& CanShow, const THintInfo& HintInfo);

    // ---- List sending and repeat: the part TRepeatSender (RepeatSender.h)
    // Ends any repeat (disconnecting, a lost device).
    void StopRepeat();
    // Whether the repeat timer is switched on.
    bool Repeating() const;

    // ---- Free text input: the part TFreeText (FreeText.h)

    // The status bar's byte counts.
    TTrafficCounters& Counters() { return FCounters; }
    const TTrafficCounters& Counters() const { return FCounters; }

    // ---- Settings file, the user's settings and version lookup (WirlexSettings.cpp)
    const TWindowSettings& Settings() const { return FSettings; }
    // Puts `settings` in force as the settings dialog's 適用 does: the scroll-back from
    // the next burst on, the margins and the arrival times at once, the hold-view in
    // both panes, auto-reconnect as SetAutoReconnect says.
    void ApplySettings(const TWindowSettings& settings);
    void LoadIniFile();
    void SaveIniFile();
    QString GetFolder(int Folder, bool Create);
    QString GetLocalAppDataFolder(bool Create);
    QString GetUserDocumentFolder(bool Create);
    // Replaces Result with the string of that index when the version block has it.
    void GetVersionInfo(uint8_t Index, QString& Result);
    // The same lookup in the version block of `FileName` (GetVersionInfo above reads the
    // running program). Raises EWirlexError when the block has no translation entry.
    void GetVersionInfo(uint8_t Index, QString& Result, const QString& FileName);

    // ---- Automatic reconnection to a lost device (the setting; TConnection does the rest)
    // Sets AutoReconnect (the settings dialog). Turned off while waiting for a lost
    // device, it ends the wait: the port stays closed and the status bar says the
    // device is gone, as it does when the loss comes with AutoReconnect off.
    void SetAutoReconnect(bool on)
    {
        FSettings.AutoReconnect = on;
        FConnection->AutoReconnectChanged();
    }
    void LoadAutoReconnect(const ProfileFile& ini);  // WirlexConnection.cpp
    // Written when on, or when the file already has the key: a file that never had it
    // stays as it was.
    void SaveAutoReconnect(ProfileFile& ini);

protected:
    void closeEvent(QCloseEvent* event) override;    // Wirlex.cpp: runs FormClose
    void wheelEvent(QWheelEvent* event) override;    // Wirlex.cpp: to the code fields' wheel

private:
    // The controls, named as the design names them; the settings file, the accessibility
    // tree and the tests find each by its object name, which is the member's name.
    // ---- Main tool bar
    QToolBar* ToolBar1 = nullptr;
    QToolButton* tbtnConnect = nullptr;
    QToolButton* tbtnDisconnect = nullptr;
    QWidget* Panel6 = nullptr;
    QComboBox* cbxBaudRate = nullptr;
    TComComboBox* cbxPort = nullptr;
    QComboBox* cbxParity = nullptr;
    QToolButton* tbtnConfig = nullptr;
    QToolButton* tbtnAbout = nullptr;
    QToolButton* tbtnQuit = nullptr;

    // ---- Input area
    QWidget* Panel7 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel8 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edChr = nullptr;
    QLineEdit* edBin = nullptr;
    QLineEdit* edDec = nullptr;
    QLineEdit* edHex = nullptr;
    QCheckBox* chkConfirmVZL6 = nullptr;
    QTableWidget* sgSendData = nullptr;
    QLabel* Label5 = nullptr;
    QRadioButton* rbSelSeq = nullptr;
    QRadioButton* rbSelEnter = nullptr;
    QPlainTextEdit* memIn = nullptr;
    QPushButton* btnAddQueue = nullptr;
    QPushButton* btnDelQueue = nullptr;
    QPushButton* btnDelAllQueue = nullptr;
    QPushButton* btnSendSeq = nullptr;
    QPushButton* btnSendQueue = nullptr;
    QLabel* Label8 = nullptr;
    QSpinBox* seSendIntVal = nullptr;
    QPushButton* btnClearTransMemo = nullptr;

    // ---- Receive area
    QWidget* Panel5 = nullptr;
    QWidget* Panel4 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* Panel3 = nullptr;
    QWidget* Panel2 = nullptr;
    QToolBar* ToolBar3 = nullptr;
    QToolButton* tbOutClear = nullptr;
    QCheckBox* chbShowASCII = nullptr;
    QCheckBox* chbInsEnter = nullptr;
    QToolButton* tbtnTransfer = nullptr;  // after the described items; its menu is the transfer part's
    TReceivePane* Memo1 = nullptr;
    QLabel* Label7 = nullptr;
    QComboBox* cbxShowCode = nullptr;
    TCodePane* Memo2 = nullptr;

    // ---- Status bar: panel 0 port state, 1 "RX: n", 2 "TX: n"
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanels[TStatusThrottle::kPanelCount] = {nullptr, nullptr, nullptr};
    QLabel* StatusNotice = nullptr;  // beside the panels

    // ---- Components without a place on screen
    TCommX* ComPort = nullptr;  // the connection's port, not owned
    QMenu* popHelp = nullptr;
    QAction* showHelp = nullptr;
    QAction* showVersion = nullptr;
    QMenu* popMenu = nullptr;
    QAction* popMenuCopy = nullptr;
    QAction* popMenuPaste = nullptr;
    QAction* popMenuCut = nullptr;
    QAction* popMenuSelectAll = nullptr;
    QAction* N1 = nullptr;
    QAction* popMenuSave = nullptr;
    TSendTimer* tmSend = nullptr;
    std::vector<QIcon> ImageList16;  // 10 icons
    std::vector<QIcon> ImageList22;  // 9 icons

    // ---- State that lives beside the components (see each class for its rules)
    TStatusTexts* const FStatusTexts;  // made before the widgets, so it goes before them
    TStatusThrottle& StatusThrottle;  // the status panels' texts, drawn once a frame

    TWindowSettings FSettings;
    TTrafficCounters FCounters;
    THelpAbout* FHelpAbout = nullptr;  // a child: destroyed with the window
    TConnection* FConnection = nullptr;  // a child; destroyed first, with the port

    TConnectionHooks ConnectionHooks();  // WirlexConnection.cpp

    // ---- Remote ports (WirlexRemotePorts.cpp)
    // The [RemotePorts] section, shared with the port's driver and the port list.
    const std::shared_ptr<TRemotePortTable> FRemotePorts = std::make_shared<TRemotePortTable>();
    // The driver the port opens with: remote entries on the network, the rest locally.
    std::shared_ptr<CommDriver> RemoteAwareDriver();
    // Whether COM<n> is there: a remote entry, or a device of the machine.
    bool PortPresent(int portNo) const;
    // The port list shows the remote entries with the machine's ports.
    void WireRemotePorts();
    // Reads the section from the settings file (at start and after the editor saved it).
    void LoadRemotePorts();
    // Opens the editor over `parent` (window-modal); its OK writes the section into the
    // settings file at once (key by key) and reads it back. A write that fails goes to
    // the default error report, the keys written before it kept and the section read
    // back as the file then has it.
    void EditRemotePorts(QWidget* parent);

    TCodeFields* FCodeFields = nullptr;      // a child of the window
    TSendList* FSendList = nullptr;          // a child of the window
    TFreeText* FFreeText = nullptr;          // a child of the window
    TRepeatSender* FRepeatSender = nullptr;  // a child of the window

    void CreateControls();  // Wirlex.cpp
    void CreateMenus();
    void CreateMainToolBar();
    QWidget* CreateInputArea(QWidget* parent);
    QWidget* CreateInputPanel(QWidget* parent);
    void CreateSendGrid();
    QWidget* CreateButtonColumn(QWidget* parent);
    QWidget* CreateReceiveArea(QWidget* parent);
    void CreateStatusBar();
    void ShowCodeOfChrField();
    void ReportUnreadableSettings(const ProfileFile& ini);  // WirlexSettings.cpp
    // One more modeless settings dialog on the values in force now, a child of the
    // window (kept, hidden once closed, until the window goes).
    void OpenConfigDialog();
    void WireConnection();  // WirlexConnection.cpp
    void CreateReceiveParts();  // WirlexReceive.cpp
    TReceiveDisplay* FReceiveDisplay = nullptr;
    TDataLog* FDataLog = nullptr;
    TCaptureControl* FCaptureControl = nullptr;
    void CreateTransferPart();  // WirlexTransfer.cpp
    // A child of the window; destroyed before the connection, whose port it works on.
    TTransferControl* FTransferControl = nullptr;
};

