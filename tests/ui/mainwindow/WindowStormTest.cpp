// Open and close storms: the main window connects, exchanges traffic with a device that
// floods, and disconnects, quits or is destroyed with the port open, round after round.
// Nothing may be left behind: no descriptor, no thread, no pseudo-terminal.
//
// The 200 rounds are split into four parts that ctest runs in parallel: each round
// costs Close's fixed pauses (600 ms), and one test of 200 rounds would run for minutes.
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <memory>

#include "ConnectedWindowFixture.h"
#include "support/FloodingDevice.h"
#include "support/ProcessProbe.h"

using namespace std::chrono_literals;

namespace {

constexpr int kParts = 4;
constexpr int kRoundsPerPart = 50;
constexpr int kCheckEvery = 10;

// How a round ends.
enum class RoundEnd {
    Disconnect,     // the disconnect button
    Quit,           // the quit button: closing sequence, settings file, window closed
    DestroyedOpen,  // the window goes away with the port open, as at program exit
    ClosedOpen,     // the window is closed (title bar) with the port open
};

RoundEnd EndOfRound(int round)
{
    switch (round % 7) {
    case 2: return RoundEnd::Quit;
    case 4: return RoundEnd::DestroyedOpen;
    case 6: return RoundEnd::ClosedOpen;
    default: return RoundEnd::Disconnect;
    }
}

class WindowStorm : public ConnectedWindowTest, public ::testing::WithParamInterface<int> {
protected:
    // Each round makes its own window.
    WindowStorm() : ConnectedWindowTest({.windowInSetUp = false, .show = true, .port = WindowPort::Chosen}) {}

    void SetUp() override
    {
        ConnectedWindowTest::SetUp();
        flood = std::make_unique<FloodingDevice>(device->MasterFd(), 11);
        flood->Start();
    }

    void TearDown() override
    {
        form.reset();
        flood.reset();
        ConnectedWindowTest::TearDown();
    }

    // One round: connect, traffic both ways, then the end the round asks for.
    void Round(RoundEnd end)
    {
        if (!form)
            NewWindow();
        ClickConnect();
        ASSERT_TRUE(Port().IsOpen()) << FirstMessageBoxText();
        const int receivedBefore = form->Counters().Received();
        const uint64_t deviceGotBefore = flood->Received();
        ASSERT_TRUE(Port().SendString(QByteArray(16 * 1024, 's')));
        QTest::keyClicks(FindControl<QPlainTextEdit>(*form, "memIn"), "storm");
        ASSERT_TRUE(WaitUntil([&] { return form->Counters().Received() - receivedBefore > 4096 && flood->Received() > deviceGotBefore; },
                              20000));
        switch (end) {
        case RoundEnd::Disconnect:
            QTest::mouseClick(FindControl<QToolButton>(*form, "tbtnDisconnect"), Qt::LeftButton);
            ASSERT_FALSE(Port().IsOpen());
            break;
        case RoundEnd::Quit:
            QTest::mouseClick(FindControl<QToolButton>(*form, "tbtnQuit"), Qt::LeftButton);
            ASSERT_FALSE(form->isVisible());
            form.reset();
            break;
        case RoundEnd::DestroyedOpen:
            form.reset();
            break;
        case RoundEnd::ClosedOpen:
            form->close();
            ASSERT_FALSE(Port().IsOpen());
            form.reset();
            break;
        }
        ASSERT_TRUE(RecordedMessageBoxes().empty()) << RecordedMessageBoxes()[0].Text.toStdString();
    }

    // A generous deadline: with the suite running several tests per core, the last
    // round's threads can take seconds to get a core and finish; a real leak never
    // comes back, so waiting costs time only when the machine is that busy.
    bool BackTo(const ProcessProbe::Resources& baseline)
    {
        return WaitUntil([&] { return ProcessProbe::Resources::Now() == baseline; }, std::chrono::seconds(30));
    }

    std::unique_ptr<FloodingDevice> flood;
};

TEST_P(WindowStorm, ConnectTrafficAndEveryWayOfClosingLeaveNothingBehind)
{
    // A first round lets Qt make what it makes once (fonts, platform state).
    Round(RoundEnd::Disconnect);
    form.reset();
    QApplication::processEvents();
    const auto baseline = ProcessProbe::Resources::Now();

    const int first = GetParam() * kRoundsPerPart;
    for (int round = first; round < first + kRoundsPerPart; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        ASSERT_NO_FATAL_FAILURE(Round(EndOfRound(round)));
        if ((round + 1) % kCheckEvery == 0) {
            form.reset();
            ASSERT_TRUE(BackTo(baseline)) << "now " << ProcessProbe::Resources::Now().Describe() << ", at the start "
                                          << baseline.Describe();
        }
    }
    // The device still answers: nothing of the storm is stuck on its line.
    NewWindow();
    ClickConnect();
    EXPECT_TRUE(Port().IsOpen());
    form.reset();
    EXPECT_TRUE(BackTo(baseline)) << "now " << ProcessProbe::Resources::Now().Describe() << ", at the start "
                                  << baseline.Describe();
}

INSTANTIATE_TEST_SUITE_P(Rounds, WindowStorm, ::testing::Range(0, kParts),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Part" + std::to_string(info.param + 1) + "Of" + std::to_string(kParts);
                         });

}  // namespace
