// The connection part on its own: its controls made by the test, its port on the
// scripted driver, and every hook recording what the window's other concerns were asked
// to do. So the order of what quit and a lost device do, and the states a loss can meet
// on its way from the report to the deferred close, are checked without a device or a
// main window.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/Errors.h"
#include "support/ScriptedCommDriver.h"
#include "ui/mainwindow/Connection.h"
#include "ui/mainwindow/StatusThrottle.h"
#include "ui/widgets/ComComboBox.h"

namespace {

constexpr int kPortNo = 3;

class ConnectionPart : public ::testing::Test {
protected:
    // Also run again by the tables, for a fresh start of each case.
    void SetUp() override
    {
        ClearMessageBoxes();
        autoReconnect = repeating = saveFails = devicePresent = false;
        calls.clear();
        notices.clear();
        for (int i = 0; i < TStatusThrottle::kPanelCount; ++i) {
            panels[i] = std::make_unique<QLabel>();
            status.Attach(i, panels[i].get());
        }
        baudRate.setEditable(true);
        baudRate.addItems({QStringLiteral("ボーレート"), QStringLiteral("9600"), QStringLiteral("57600")});
        parity.addItems({QStringLiteral("パリティ"), QStringLiteral("なし/None"), QStringLiteral("偶数/Even"),
                         QStringLiteral("奇数/Odd")});
        portBox.SetOffText(QStringLiteral("COM接続"));
        portBox.SetPortSource([] {
            SerialPortEntry com3;
            com3.Number = kPortNo;
            com3.Name = QStringLiteral("COM3");
            return std::vector<SerialPortEntry>{com3};
        });
        for (QWidget* closedOnly : {static_cast<QWidget*>(&tbtnConnect), static_cast<QWidget*>(&baudRate),
                                    static_cast<QWidget*>(&portBox), static_cast<QWidget*>(&parity)})
            closedOnly->setEnabled(true);
        tbtnDisconnect.setEnabled(false);
        for (QWidget* sender : {static_cast<QWidget*>(&btnSendQueue), static_cast<QWidget*>(&btnSendSeq),
                                static_cast<QWidget*>(&memIn)})
            sender->setEnabled(false);

        TConnectionHooks hooks;
        hooks.AutoReconnect = [this] { return autoReconnect; };
        hooks.Repeating = [this] { return repeating; };
        hooks.StopRepeat = [this] { Called("StopRepeat"); repeating = false; };
        hooks.FlushCapture = [this] { Called("FlushCapture"); };
        hooks.StopCapture = [this] { Called("StopCapture"); };
        hooks.SaveSettings = [this] {
            Called(connection->Port().IsOpen() ? "SaveSettings(port open)" : "SaveSettings");
            if (saveFails)
                throw EWirlexError(QStringLiteral("cannot write"));
        };
        hooks.CloseWindow = [this] { Called("CloseWindow"); };
        hooks.ShowNotice = [this](const QString& text) { notices.push_back(text); };
        hooks.PortPresent = [this](int) { return devicePresent; };
        connection = std::make_unique<TConnection>(
            TConnectionControls{.tbtnConnect = &tbtnConnect,
                                .tbtnDisconnect = &tbtnDisconnect,
                                .tbtnQuit = &tbtnQuit,
                                .cbxBaudRate = &baudRate,
                                .cbxPort = &portBox,
                                .cbxParity = &parity,
                                .btnSendQueue = &btnSendQueue,
                                .btnSendSeq = &btnSendSeq,
                                .memIn = &memIn},
            status, std::move(hooks), &owner, driver);
    }

    void TearDown() override
    {
        connection.reset();
        ClearMessageBoxes();
    }

    void Called(const char* what) { calls.emplace_back(what); }

    // Picks COM3 and a bit rate as the user does, then clicks 接続.
    void Connect()
    {
        portBox.SetPortNo(kPortNo);
        emit portBox.activated(portBox.currentIndex());
        baudRate.setCurrentIndex(2);
        emit baudRate.textActivated(baudRate.currentText());
        tbtnConnect.click();
        ASSERT_TRUE(connection->Port().IsOpen()) << (RecordedMessageBoxes().empty() ? "" : RecordedMessageBoxes()[0].Text.toStdString());
        calls.clear();
    }

    // The device stops answering: the port reports the loss, which reaches the part
    // through the event loop (its first act is to have the capture written out). With
    // auto-reconnect the port may be closed again by the time this returns.
    void LoseDevice()
    {
        driver->LastDevice()->FailWaits();
        ASSERT_TRUE(WaitUntil([&] { return !calls.empty(); }));
    }

    // Whether the controls show the connected state.
    bool ShowsConnected() const
    {
        return !tbtnConnect.isEnabled() && tbtnDisconnect.isEnabled() && !baudRate.isEnabled() && !portBox.isEnabled() &&
               !parity.isEnabled() && btnSendQueue.isEnabled() && btnSendSeq.isEnabled() && memIn.isEnabled();
    }
    bool ShowsClosed() const
    {
        return tbtnConnect.isEnabled() && !tbtnDisconnect.isEnabled() && baudRate.isEnabled() && portBox.isEnabled() &&
               parity.isEnabled() && !btnSendQueue.isEnabled() && !btnSendSeq.isEnabled() && !memIn.isEnabled();
    }

    QString PortState() const { return status.Text(0); }

    std::shared_ptr<ScriptedCommDriver> driver = std::make_shared<ScriptedCommDriver>();
    QObject owner;
    std::unique_ptr<QLabel> panels[TStatusThrottle::kPanelCount];
    TStatusThrottle status;
    QToolButton tbtnConnect, tbtnDisconnect, tbtnQuit;
    QComboBox baudRate, parity;
    TComComboBox portBox;
    QPushButton btnSendQueue, btnSendSeq;
    QPlainTextEdit memIn;
    std::unique_ptr<TConnection> connection;

    bool autoReconnect = false;
    bool repeating = false;
    bool saveFails = false;
    bool devicePresent = false;
    std::vector<std::string> calls;
    std::vector<QString> notices;
};

// 終了: the port is closed before the settings are saved; a failed save leaves the
// window open and showing the port closed (when it showed a connection), with the
// capture still running and the window not closed.
TEST_F(ConnectionPart, QuitClosesThePortBeforeSavingAndAFailedSaveShowsItClosed)
{
    const struct {
        const char* name;
        bool connected;
        bool saveFails;
        std::vector<std::string> calls;
    } cases[] = {
        {"connected", true, false, {"SaveSettings", "StopCapture", "CloseWindow"}},
        {"closed", false, false, {"SaveSettings", "StopCapture", "CloseWindow"}},
        {"connected, save fails", true, true, {"SaveSettings", "FlushCapture", "StopRepeat"}},
        {"closed, save fails", false, true, {"SaveSettings"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.connected) {
            ASSERT_NO_FATAL_FAILURE(Connect());
        }
        const QString stateBefore = PortState();
        saveFails = c.saveFails;
        if (c.saveFails) {
            EXPECT_THROW(connection->tbtnQuitClick(&tbtnQuit), EWirlexError);
        } else {
            connection->tbtnQuitClick(&tbtnQuit);
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_FALSE(connection->Port().IsOpen());
        if (c.saveFails && c.connected) {
            EXPECT_TRUE(ShowsClosed());
            EXPECT_EQ(PortState(), "COM3 is closed.");
        } else {
            // Ending (or never connected): the controls and the panel stay as they were.
            EXPECT_EQ(ShowsConnected(), c.connected);
            EXPECT_EQ(PortState(), stateBefore);
        }
    }
}

// A lost device: what was captured is written out first; a running repeat ends and says
// so; the panel says the device is gone, or that the window waits for it.
TEST_F(ConnectionPart, ALostDeviceEndsARepeatAndSaysWhatTheWindowDoes)
{
    const struct {
        const char* name;
        bool autoReconnect;
        bool repeating;
        std::vector<std::string> calls;
        QString state;
    } cases[] = {
        {"idle", false, false, {"FlushCapture"}, "The device of COM3 is gone."},
        {"repeating", false, true, {"FlushCapture", "StopRepeat"}, "The device of COM3 is gone."},
        {"idle, auto-reconnect", true, false, {"FlushCapture"}, "Waiting for COM3 to come back..."},
        {"repeating, auto-reconnect", true, true, {"FlushCapture", "StopRepeat"}, "Waiting for COM3 to come back..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        autoReconnect = c.autoReconnect;
        ASSERT_NO_FATAL_FAILURE(Connect());
        repeating = c.repeating;
        ASSERT_NO_FATAL_FAILURE(LoseDevice());
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(PortState(), c.state);
        EXPECT_EQ(notices.size(), c.repeating ? 1u : 0u);
        if (c.repeating && !notices.empty()) {
            EXPECT_EQ(notices[0], "The repeat stopped: the device of COM3 is gone.");
        }
        // With auto-reconnect the port is closed from the event loop and the wait begins;
        // without, the port stays open until 切断. The controls keep the connected look.
        EXPECT_TRUE(WaitUntil([&] { return connection->WaitingForDevice() == c.autoReconnect; }));
        EXPECT_EQ(connection->Port().IsOpen(), !c.autoReconnect);
        EXPECT_TRUE(ShowsConnected());
        EXPECT_TRUE(RecordedMessageBoxes().empty());
    }
}

// The wait reopens the same port with the settings it had, once a device is there, and
// says so; until then it stays quiet.
TEST_F(ConnectionPart, TheWaitReopensThePortWithItsSettingsOnceTheDeviceIsBack)
{
    autoReconnect = true;
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(LoseDevice());
    ASSERT_TRUE(WaitUntil([&] { return connection->WaitingForDevice(); }));
    const auto lost = driver->LastDevice();

    EXPECT_FALSE(connection->Waiter().Check());
    EXPECT_EQ(driver->LastDevice(), lost);
    EXPECT_EQ(PortState(), "Waiting for COM3 to come back...");

    devicePresent = true;
    EXPECT_TRUE(connection->Waiter().Check());
    EXPECT_NE(driver->LastDevice(), lost);
    EXPECT_FALSE(connection->WaitingForDevice());
    EXPECT_TRUE(connection->Port().IsOpen());
    EXPECT_EQ(PortState(), "COM3 is open.");
    const auto states = driver->Calls({"SetState"});
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().Dcb.BaudRate, 57600u);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

// What happens between the loss report and the deferred close: a 切断 has closed the
// port, so no wait may begin; auto-reconnect turned off leaves the port as the loss left
// it. The report is handed to the part again by hand, as a loss met inside a nested wait
// would be, so the deferred close is still to come when the user acts.
TEST_F(ConnectionPart, WhatTheUserDoesBeforeTheDeferredCloseWins)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(LoseDevice());  // auto-reconnect off: the port stays open
    ASSERT_TRUE(connection->Port().IsOpen());

    autoReconnect = true;
    connection->ComPortDeviceLost(&connection->Port());
    EXPECT_EQ(PortState(), "Waiting for COM3 to come back...");
    autoReconnect = false;
    QCoreApplication::processEvents();
    EXPECT_FALSE(connection->WaitingForDevice());
    EXPECT_TRUE(connection->Port().IsOpen());
    EXPECT_EQ(PortState(), "The device of COM3 is gone.");

    autoReconnect = true;
    connection->ComPortDeviceLost(&connection->Port());
    tbtnDisconnect.click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(connection->WaitingForDevice());
    EXPECT_FALSE(connection->Port().IsOpen());
    EXPECT_EQ(PortState(), "COM3 is closed.");
    EXPECT_TRUE(ShowsClosed());
}

// Turned off while waiting, auto-reconnect ends the wait and the panel says the device
// is gone; turned on or off while not waiting, nothing changes.
TEST_F(ConnectionPart, AutoReconnectTurnedOffWhileWaitingEndsTheWait)
{
    autoReconnect = true;
    ASSERT_NO_FATAL_FAILURE(Connect());
    connection->AutoReconnectChanged();
    EXPECT_EQ(PortState(), "COM3 is open.");

    ASSERT_NO_FATAL_FAILURE(LoseDevice());
    ASSERT_TRUE(WaitUntil([&] { return connection->WaitingForDevice(); }));
    autoReconnect = false;
    connection->AutoReconnectChanged();
    EXPECT_FALSE(connection->WaitingForDevice());
    EXPECT_FALSE(connection->Waiter().Timer()->isActive());
    EXPECT_EQ(PortState(), "The device of COM3 is gone.");
    devicePresent = true;
    EXPECT_FALSE(connection->Waiter().Check());
    EXPECT_FALSE(connection->Port().IsOpen());
}

}  // namespace
