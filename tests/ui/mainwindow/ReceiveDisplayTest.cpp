// The receive display on its own, on a scripted port: what a pseudo-terminal cannot
// make happen (a read that fails after the driver said bytes wait) must neither count
// nor show bytes that never arrived, and the next burst is taken as usual.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <cstdint>
#include <memory>
#include <vector>

#include "serial/CommX.h"
#include "support/ScriptedCommDriver.h"
#include "support/WaitUntil.h"
#include "ui/mainwindow/ReceiveDisplay.h"
#include "ui/mainwindow/TrafficCounters.h"
#include "ui/widgets/CodePane.h"
#include "ui/widgets/ReceivePane.h"

namespace {

QByteArray HexCodes(const QByteArray& bytes)
{
    QByteArray codes;
    for (const char b : bytes)
        codes += "0x" + QByteArray(1, b).toHex().toUpper() + " ";
    return codes;
}

class ReceiveDisplayOnScriptedPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShowCode.setEditable(true);
        ShowCode.addItems({QStringLiteral("OFF"), QStringLiteral("BIN"), QStringLiteral("HEX"), QStringLiteral("DEC")});
        ShowText.setChecked(true);
        Settings.DisplayBufSize = 100;
        TReceiveDisplay::THooks hooks;
        hooks.Settings = [this]() -> const TWindowSettings& { return Settings; };
        hooks.SetStatusText = [this](int panel, const QString& text) {
            if (panel == 1)
                RxPanel = text;
        };
        hooks.OnBurst = [this](const QByteArray& burst, const TArrivalTime&) { Bursts.push_back(burst); };
        hooks.ShowNotice = [](const QString&) {};
        Display = std::make_unique<TReceiveDisplay>(nullptr, Port, Counters,
                                                    TReceiveDisplay::TWidgets{&Memo1, &Memo2, &ShowCode, &ShowText,
                                                                              &LineBreaks, &Clear},
                                                    std::move(hooks));
        ShowCode.setCurrentIndex(TReceiveDisplay::cmHex);
        Port.Open();
        Device = Driver->LastDevice();
        ASSERT_TRUE(Device);
    }

    void TearDown() override { Port.Close(); }

    size_t Reads() const { return Driver->Calls({"StartRead"}).size(); }

    std::shared_ptr<ScriptedCommDriver> Driver = std::make_shared<ScriptedCommDriver>();
    TCommX Port{nullptr, Driver};
    std::shared_ptr<ScriptedCommDevice> Device;
    TTrafficCounters Counters;
    TWindowSettings Settings;
    TReceivePane Memo1;
    TCodePane Memo2;
    QComboBox ShowCode;
    QCheckBox ShowText, LineBreaks;
    QToolButton Clear;
    std::unique_ptr<TReceiveDisplay> Display;
    std::vector<QByteArray> Bursts;
    QString RxPanel;
};

TEST_F(ReceiveDisplayOnScriptedPort, FailedReadCountsAndShowsNothingAndReceivingGoesOn)
{
    Device->Receive("AB");
    ASSERT_TRUE(WaitUntil([&] { return Counters.Received() == 2; }));

    for (const auto failure : {ScriptedCommDevice::ReadFailure::AtStart, ScriptedCommDevice::ReadFailure::WhilePending}) {
        const size_t readsBefore = Reads();
        Device->FailNextRead(failure);
        Device->Receive("CD");
        // The handler has returned once the event loop runs again after its read.
        ASSERT_TRUE(WaitUntil([&] { return Reads() > readsBefore; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(Counters.Received(), 2);
        EXPECT_EQ(RxPanel, "RX: 2");
        Memo1.FlushPending();
        EXPECT_EQ(Memo1.Bytes(), "AB");
        EXPECT_EQ(Memo2.Bytes(), HexCodes("AB"));
        ASSERT_FALSE(Bursts.empty());
        EXPECT_EQ(Bursts.back(), QByteArray());
        // Whatever the failed read left in the driver comes with the next burst, and
        // what a burst brings is what is counted and shown.
        Device->Receive("E");
        ASSERT_TRUE(WaitUntil([&] { return !Bursts.back().isEmpty(); }));
        const QByteArray next = Bursts.back();
        EXPECT_TRUE(next == "CDE" || next == "E") << next.toStdString();
        EXPECT_EQ(Counters.Received(), 2 + next.size());
        Memo1.FlushPending();
        EXPECT_EQ(Memo1.Bytes(), "AB" + next);
        EXPECT_EQ(Memo2.Bytes(), HexCodes("AB" + next));
        Display->tbOutClearClick(&Clear);
        Device->Receive("AB");
        ASSERT_TRUE(WaitUntil([&] { return Counters.Received() == 2; }));
    }
}

// The RX count is the 32-bit signed count the status bar has always shown: past
// 2^31 - 1 it goes on from -2^31, past 2^32 bytes it starts again at 0, and the clear
// command starts it from 0 whatever it had wrapped to.
TEST_F(ReceiveDisplayOnScriptedPort, RxCountWrapsAsA32BitSignedNumberAndClearsAfterAWrap)
{
    struct Case {
        int64_t before;
        QByteArray burst;
        int after;
        const char* panel;
    };
    const Case cases[] = {
        {INT32_MAX - 1, "A", INT32_MAX, "RX: 2147483647"},
        {INT32_MAX, "A", INT32_MIN, "RX: -2147483648"},
        {INT32_MAX, "ABC", INT32_MIN + 2, "RX: -2147483646"},
        {-1, "A", 0, "RX: 0"},
        {-2, "ABC", 1, "RX: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        Counters.ClearReceived();
        Counters.AddReceived(c.before);
        const size_t burstsBefore = Bursts.size();
        Device->Receive(c.burst);
        ASSERT_TRUE(WaitUntil([&] { return Bursts.size() > burstsBefore && Counters.Received() == c.after; }));
        EXPECT_EQ(RxPanel, c.panel);
    }

    Display->tbOutClearClick(&Clear);
    EXPECT_EQ(Counters.Received(), 0);
    EXPECT_EQ(RxPanel, "RX: 0");
    Device->Receive("AB");
    ASSERT_TRUE(WaitUntil([&] { return Counters.Received() == 2; }));
    EXPECT_EQ(RxPanel, "RX: 2");
}

}  // namespace
