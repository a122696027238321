// A main window with a pseudo-terminal device: the test plays the device on `device`
// (COM9 unless the options say otherwise) and the window talks to it through its real
// port component. The options say how far SetUp takes the window; the helpers do the
// rest the way the user does.
//
//     class MyTest : public ConnectedWindowTest {
//     protected:
//         MyTest() : ConnectedWindowTest({.show = true, .port = WindowPort::Connected}) {}
//     };
//
// ConnectedWindowTestOn<F> puts the same on another window fixture F (one derived from
// WindowTest, such as the send tests' fixture).
#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <optional>
#include <string>

#include "FindControl.h"
#include "WindowFixture.h"
#include "support/PtyDevice.h"
#include "ui/mainwindow/Connection.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/widgets/ReceivePane.h"

// How far a new window gets with the device's port; each step includes the one before.
enum class WindowPort {
    Untouched,  // the port box as the window starts
    Chosen,     // the device's port picked in the port box
    Connected,  // and connected with the tool bar button
};

struct ConnectedWindowOptions {
    int portNo = PtyDevice::DefaultPortNo;
    // False: SetUp makes no window and the test calls NewWindow() itself (after writing
    // a settings file, say). Only with WindowTest itself as the base.
    bool windowInSetUp = true;
    // Shown and active, for key and mouse events.
    bool show = false;
    WindowPort port = WindowPort::Untouched;
    // Set on the port before every Connect(); unset leaves the window's own value.
    std::optional<int> receiveTimeOutMs = std::nullopt;
};

template <class Window>
class ConnectedWindowTestOn : public Window {
protected:
    ConnectedWindowTestOn() : ConnectedWindowTestOn(ConnectedWindowOptions{}) {}

    // The device is made here, before the window, so the window's port list has it.
    explicit ConnectedWindowTestOn(ConnectedWindowOptions options)
        : device(std::make_unique<PtyDevice>(options.portNo)), FOptions(options)
    {
    }

    void SetUp() override
    {
        if (!FOptions.windowInSetUp) {
            ClearMessageBoxes();
            return;
        }
        Window::SetUp();
        TakeWindowAsFarAsTheOptionsSay();
    }

    void TearDown() override
    {
        Window::TearDown();
        device.reset();
    }

    // Closes the current window (if any) and makes a fresh one, taken as far as the
    // options say.
    void NewWindow()
    {
        this->form.reset();
        this->form = std::make_unique<TWirlexForm>();
        TakeWindowAsFarAsTheOptionsSay();
    }

    // Picks the device's port in the port box, as the user does: the entry selected, then
    // the signal a pick from the list raises.
    void ChoosePort()
    {
        TComComboBox* box = FindControl<TComComboBox>(*this->form, "cbxPort");
        box->SetPortNo(device->PortNo());
        emit box->activated(box->currentIndex());
    }

    // Clicks the tool bar's connect button; whether the port opened is the caller's to check.
    void ClickConnect() { QTest::mouseClick(FindControl<QToolButton>(*this->form, "tbtnConnect"), Qt::LeftButton); }

    // The window's connection part and its port.
    TConnection& Connection() { return *FindControl<TConnection>(*this->form, "Connection"); }
    TCommX& Port() { return Connection().Port(); }

    // Chooses the device's port and connects with the tool bar button. A port that does
    // not open fails the test fatally, with the message the window showed.
    void Connect(std::optional<int> receiveTimeOutMs = std::nullopt)
    {
        ChoosePort();
        if (const std::optional<int> timeOut = receiveTimeOutMs ? receiveTimeOutMs : FOptions.receiveTimeOutMs)
            Port().SetTimeOutReceive(*timeOut);
        ClickConnect();
        ASSERT_TRUE(Port().IsOpen()) << FirstMessageBoxText();
    }

    // The text of the first message box shown so far ("" when none was), to say why a
    // step failed.
    static std::string FirstMessageBoxText()
    {
        return RecordedMessageBoxes().empty() ? std::string() : RecordedMessageBoxes()[0].Text.toStdString();
    }

    // One burst: the device sends `bytes` and the window has counted exactly them; the
    // panes show them (without waiting out a display frame).
    void Receive(const QByteArray& bytes)
    {
        const int expected = this->form->Counters().Received() + int(bytes.size());
        ASSERT_TRUE(device->Send(bytes));
        ASSERT_TRUE(WaitUntil([&] { return this->form->Counters().Received() >= expected; })) << "RX " << this->form->Counters().Received() << " of " << expected;
        EXPECT_EQ(this->form->Counters().Received(), expected);
        FindControl<TReceivePane>(*this->form, "Memo1")->FlushPending();  // the code pane holds nothing back
    }

    // Selects a code mode as the user does, by picking it in the box.
    void ChooseCodeMode(int index) { FindControl<QComboBox>(*this->form, "cbxShowCode")->setCurrentIndex(index); }

    // Null only after the test unplugged it (reset) or after TearDown.
    std::unique_ptr<PtyDevice> device;

private:
    void TakeWindowAsFarAsTheOptionsSay()
    {
        if (FOptions.show)
            this->ShowForm();
        if (FOptions.port == WindowPort::Chosen)
            ChoosePort();
        else if (FOptions.port == WindowPort::Connected)
            Connect();
    }

    ConnectedWindowOptions FOptions;
};

using ConnectedWindowTest = ConnectedWindowTestOn<WindowTest>;
