// The main window of the terminal and the unit-level state that the other windows share.
//
// The window is split over several files, one per concern, all implementing this class:
//   Wirlex.cpp            controls, start-up (FormCreate), close, system font
//   WirlexConnection.cpp  port, bit-rate and parity boxes; connect, disconnect, quit, settings
//   WirlexReceive.cpp     received bytes into the two panes; code mode; clear; margins
//   WirlexLog.cpp         pane popup menu, clipboard commands, data log
//   WirlexCapture.cpp     capture of every received byte to a file
//   CodeFields.h          the four code fields and the mouse wheel (a part)
//   SendList.h            the send list grid and its hint (a part)
//   RepeatSender.h        sending the list, repeat and the board reply wait (a part)
//   FreeText.h            free text input and the transmit counter (a part)
//   WirlexSettings.cpp    settings file, known folders, version lookup
//   WirlexHelp.cpp        help page and about box commands
//   WirlexReconnect.cpp   a device that goes away while connected; automatic reconnection
// Each file wires its own controls' events in its Wire* function, called once by the
// constructor after every control exists; a part (a class of its own, a child of the
// window) wires its controls when the constructor makes it.
//
// Everything here runs on the user-interface thread. Handlers may raise; the wiring
// hands what leaves a handler to the default error report (see Application.h), while
// direct calls (tests, other handlers) see the exception.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <vector>

#include "serial/CommX.h"
#include "ui/app/WindowSettings.h"
#include "ui/capture/ArrivalTime.h"

// The window's own state and the repeat timer, each with its thread and lifetime rules.
#include "ui/mainwindow/ControlTag.h"
#include "ui/mainwindow/SendTimer.h"
#include "ui/mainwindow/StatusThrottle.h"
#include "ui/mainwindow/TrafficCounters.h"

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
class TCaptureWriter;
class TComComboBox;
class TConfigForm;
class TPortWaiter;
class ProfileFile;
class TReceivePane;
class TCodeFields;
class TFreeText;
class TRepeatSender;
class TSendList;
class TVersionInfoForm;
struct THintInfo;

class TWirlexForm : public QMainWindow {
    Q_OBJECT

public:
    // Creates every control, wires the events and runs FormCreate.
    explicit TWirlexForm(QWidget* parent = nullptr);
    ~TWirlexForm() override;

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
    TReceivePane* Memo1 = nullptr;
    QLabel* Label7 = nullptr;
    QComboBox* cbxShowCode = nullptr;
    TReceivePane* Memo2 = nullptr;

    // ---- Status bar: panel 0 port state, 1 "RX: n", 2 "TX: n"
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanels[TStatusThrottle::kPanelCount] = {nullptr, nullptr, nullptr};

    // ---- Components without a place on screen
    TCommX* ComPort = nullptr;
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
    TPortWaiter* ComWaiter = nullptr;  // waits for a lost device while AutoReconnect is on
    std::vector<QIcon> ImageList16;  // 10 icons
    std::vector<QIcon> ImageList22;  // 9 icons

    // ---- State that lives beside the components (see each class for its rules)
    TStatusThrottle StatusThrottle;  // the status panels' texts, drawn once a frame

    // Status panel text: the newest text asked for, shown within a frame.
    QString StatusText(int panel) const { return StatusThrottle.Text(panel); }
    void SetStatusText(int panel, const QString& text) { StatusThrottle.SetText(panel, text); }
    // A one-off notice beside the panels (something the user should know that no
    // panel shows: settings that could not be read, a repeat that ended). It stays
    // until the next notice; its tooltip holds the whole text.
    QLabel* StatusNotice = nullptr;
    void ShowStatusNotice(const QString& text);

    // ---- Start-up and close (Wirlex.cpp)
    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender);
    void GetSystemFontMetric();

    // ---- Connection control (WirlexConnection.cpp)
    void cbxPortnameChange(QObject* Sender);
    void cbxBaudRateChange(QObject* Sender);
    void cbxParityChange(QObject* Sender);
    void tbtnConnectClick(QObject* Sender);
    void tbtnDisconnectClick(QObject* Sender);
    void tbtnQuitClick(QObject* Sender);
    void tbtnConfigClick(QObject* Sender);

    // ---- Receive display (WirlexReceive.cpp)
    void ComPortReceive(TCustomCommX* Sender, int ReceiveSize);
    void cbxShowCodeChange(QObject* Sender);
    void tbOutClearClick(QObject* Sender);
    void SetMargin();

    // ---- Clipboard and data log (WirlexLog.cpp)
    void popMenuCopyClick(QObject* Sender);
    void popMenuPasteClick(QObject* Sender);
    void popMenuCutClick(QObject* Sender);
    void popMenuSelectAllClick(QObject* Sender);
    void popMenuSaveClick(QObject* Sender);

    // ---- Capture (WirlexCapture.cpp). Capture is the running capture, or the one that
    // ran last (stopped or failed); null before the first.
    QAction* N2 = nullptr;
    QAction* popMenuCaptureStart = nullptr;
    QAction* popMenuCaptureStop = nullptr;
    QLabel* StatusCapture = nullptr;
    QTimer* tmCaptureStatus = nullptr;
    TCaptureWriter* Capture = nullptr;
    void popMenuCaptureStartClick(QObject* Sender);
    void popMenuCaptureStopClick(QObject* Sender);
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

    // ---- A lost device and automatic reconnection (WirlexReconnect.cpp)
    // The port's device went away. With AutoReconnect off, the status bar says so and
    // the port stays open (sending refuses bytes) until 切断. With it on, the port is
    // closed and ComWaiter reopens COM<n> with the same settings once a device is back.
    void ComPortDeviceLost(TCustomCommX* Sender);
    // Ends a wait for a lost device (切断, 終了, closing the window).
    void StopWaitingForPort();
    // Sets AutoReconnect (the settings dialog). Turned off while waiting for a lost
    // device, it ends the wait: the port stays closed and the status bar says the
    // device is gone, as it does when the loss comes with AutoReconnect off.
    void SetAutoReconnect(bool on);
    void LoadAutoReconnect(const ProfileFile& ini);
    // Written when on, or when the file already has the key: a file that never had it
    // stays as it was.
    void SaveAutoReconnect(ProfileFile& ini);
    // Gives both panes the hold-view setting.
    void ApplyHoldView();

    // ---- Help and about box (WirlexHelp.cpp)
    void showHelpClick(QObject* Sender);
    void tbtnAboutClick(QObject* Sender);
    void showVersionClick(QObject* Sender);

protected:
    void closeEvent(QCloseEvent* event) override;    // Wirlex.cpp: runs FormClose
    void wheelEvent(QWheelEvent* event) override;    // Wirlex.cpp: to the code fields' wheel

private:
    TWindowSettings FSettings;
    TTrafficCounters FCounters;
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
    void WireConnection();  // WirlexConnection.cpp
    void ShowPortClosed();
    void WireReceive();     // WirlexReceive.cpp
    void WirePaneMenu();    // WirlexLog.cpp
    void WireCapture();     // WirlexCapture.cpp
    void ShowCaptureState();
    void ShowCaptureStatus();
    void WireHelp();        // WirlexHelp.cpp
    void WireReconnect();   // WirlexReconnect.cpp
};

// ---- Unit-level state (defined in Wirlex.cpp)
extern TWirlexForm* WirlexForm;
extern TConfigForm* ConfigForm;
extern TVersionInfoForm* VersionInfoForm;


