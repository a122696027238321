// The main window's connection: the serial port itself, the tool bar's port, bit-rate and
// parity boxes that set its line, connect and disconnect, quit, the port state in status
// panel 0, and a device that goes away while connected, with the optional automatic
// reconnection when it comes back.
//
// Without auto-reconnect a lost device only makes the window stop claiming the port is
// open: the status bar says the device is gone, the port stays "open" (the component
// refuses what is sent) and 切断 closes it as always. With auto-reconnect the port is
// closed and the window waits, quietly, for a device under the same COM number; the
// controls stay as they are while connected, so 切断 ends the wait. Either way a running
// repeat of the send list ends with the loss, and says so: a repeat that resumed by itself
// on a device that came back would send what nobody asked for any more.
//
// Thread: user-interface thread only. Ownership: a child of the main window; it owns the
// port (TCommX) and the waiter for a lost device. The controls are the window's and must
// outlive this object; the window destroys it before its widgets. It knows nothing of the
// window's other concerns: what it needs from them comes through TConnectionHooks, every
// hook set but those marked otherwise.
//
// Failures: the handlers catch nothing. A failed open raises ECommError and leaves the
// port closed and the controls as they were; the quit command's failed save raises after
// showing the port closed (when a connection was shown). What leaves a handler run by a
// control goes to the default error report (Application.h); direct calls see it.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "serial/CommX.h"
#include "ui/mainwindow/PortWaiter.h"

class CommDriver;
class QComboBox;
class QToolButton;
class QWidget;
class TComComboBox;
class TRemoteOpen;
class TStatusThrottle;

// The widgets the connection works on, all the window's.
struct TConnectionControls {
    QToolButton* tbtnConnect = nullptr;
    QToolButton* tbtnDisconnect = nullptr;
    QToolButton* tbtnQuit = nullptr;
    QComboBox* cbxBaudRate = nullptr;
    TComComboBox* cbxPort = nullptr;
    QComboBox* cbxParity = nullptr;
    // Usable only while connected, switched in this order.
    QWidget* btnSendQueue = nullptr;
    QWidget* btnSendSeq = nullptr;
    QWidget* memIn = nullptr;
    // The file transfer command, usable only while connected too; may be null.
    QWidget* tbtnTransfer = nullptr;
};

// What the connection needs from the window's other concerns.
struct TConnectionHooks {
    // The user's auto-reconnect setting, read when a device goes away and while waiting.
    std::function<bool()> AutoReconnect;
    // Whether a repeat of the send list is running, and ending it.
    std::function<bool()> Repeating;
    std::function<void()> StopRepeat;
    // Has what the capture holds written out now (returns at once); ends it (returns when
    // written).
    std::function<void()> FlushCapture;
    std::function<void()> StopCapture;
    // Writes the settings file; raises when it cannot.
    std::function<void()> SaveSettings;
    // Closes the main window, which ends the program.
    std::function<void()> CloseWindow;
    // A one-off notice beside the status panels.
    std::function<void(const QString&)> ShowNotice;
    // Whether a device is there for COM<n>; unset asks the machine's port list.
    TPortWaiter::TPresence PortPresent;
    // Ends a running file transfer before the port closes or once its device went away
    // (`why` for the notice); unset where the window has no transfers.
    std::function<void(const QString& why)> EndTransfer;
};

class TConnection : public QObject {
    Q_OBJECT

public:
    // Makes the port (on `driver`, the operating system's when null), wires the controls'
    // events and the port's device-lost report. Status panel 0 is written through `status`,
    // which must outlive this object.
    TConnection(const TConnectionControls& controls, TStatusThrottle& status, TConnectionHooks hooks,
                QObject* parent, std::shared_ptr<CommDriver> driver = nullptr);
    ~TConnection() override;

    TCommX& Port() { return *FPort; }
    const TCommX& Port() const { return *FPort; }
    // Waits for a lost device while auto-reconnect is on.
    TPortWaiter& Waiter() { return *FWaiter; }
    bool WaitingForDevice() const { return FWaiter->Waiting(); }

    // The boxes' changes: each sets the port's property its selection names (the off
    // entry, a placeholder or no number leave it as it was). The window also calls them
    // once at start, to carry the loaded selections into the port.
    void cbxPortnameChange(QObject* Sender);
    void cbxBaudRateChange(QObject* Sender);
    void cbxParityChange(QObject* Sender);
    // 接続: opens the port (an open port only gets a warning box), says so in panel 0 and
    // switches the controls to the connected state. A remote port (the driver is a
    // RemoteAwareCommDriver with an address for the number) connects off this thread: the
    // click returns at once with the controls as while connected but the sending ones
    // off, 切断 cancels, and the port opens (or the failure is reported) when the attempt
    // ends. A tcp:// port's opening says in the notice that the line stays as the server
    // has it.
    void tbtnConnectClick(QObject* Sender);
    // 切断: ends a wait for a lost device, runs the closing sequence on an open port and
    // shows the closed state.
    void tbtnDisconnectClick(QObject* Sender);
    // 終了: ends a wait, runs the closing sequence, saves the settings, ends the capture
    // and closes the window. The controls are left as they are, the program ending.
    void tbtnQuitClick(QObject* Sender);

    // The port's device went away (the port's OnDeviceLost).
    void ComPortDeviceLost(TCustomCommX* Sender);
    // Ends a wait for a lost device and a remote port's connecting (切断, 終了, closing
    // the window).
    void StopWaitingForPort();
    // The auto-reconnect setting changed. Turned off while waiting for a lost device, it
    // ends the wait: the port stays closed and the status bar says the device is gone, as
    // it does when the loss comes with the setting off.
    void AutoReconnectChanged();

private:
    void ShowPortState(bool open);
    void ShowPortClosed();
    // The controls that send (and the transfer command) on or off, in their order.
    void EnableSending(bool on);
    void EndTransfer(const QString& why);
    void CloseLostPortAndWait(int portNo);
    // Remote ports (ConnectionRemote.cpp): connecting off this thread.
    bool StartRemoteOpen();
    void FinishRemoteOpen();
    void ShowPortOpened();
    void ShowRemoteLineNotice();
    void ReopenLostPort(int portNo);

    TConnectionControls FControls;
    TStatusThrottle& FStatus;
    TConnectionHooks FHooks;
    std::unique_ptr<TCommX> FPort;
    TPortWaiter* FWaiter = nullptr;  // a child of this object
    TRemoteOpen* FRemoteOpen = nullptr;  // a child; only with a remote-aware driver
};
