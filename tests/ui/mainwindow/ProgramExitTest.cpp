// The program ends while the port is open and the device floods: no crash, no hang,
// a clean exit status, and the device free again afterwards.
//
// The ending runs in a child process: this test program started again with a filter
// that selects the same test and WIRLEX_EXIT_CHILD naming how to end. The parent plays
// the device on a pty and floods it; the child links that pty as its COM9, runs the
// main window as the program does (window, event loop, window destroyed, application
// object destroyed, process exit) and ends with the port open.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QPlainTextEdit>
#include <cstdlib>
#include <gtest/gtest.h>

#include "FindControl.h"
#include "UiTestSupport.h"
#include "platform/SerialPorts.h"
#include "support/ChildProcess.h"
#include "support/FloodingDevice.h"
#include "support/PtyDevice.h"
#include "ui/mainwindow/Connection.h"
#include "ui/mainwindow/Wirlex.h"
#include "ui/widgets/ComComboBox.h"

namespace {

constexpr char kChildFlag[] = "WIRLEX_EXIT_CHILD";
constexpr char kChildDevice[] = "WIRLEX_EXIT_CHILD_DEVICE";

// How the program is ended while the port is open.
enum class Ending {
    Exit,         // the event loop ends with the window open: it is destroyed with the port open
    Quit,         // the application quits, which closes its windows first
    WindowClose,  // the window is closed from outside (title bar, window manager)
};

std::string EndingName(const ::testing::TestParamInfo<Ending>& info)
{
    switch (info.param) {
    case Ending::Exit: return "EventLoopExits";
    case Ending::Quit: return "ApplicationQuits";
    case Ending::WindowClose: return "WindowClosed";
    }
    return "Unknown";
}

class ProgramExit : public ::testing::TestWithParam<Ending> {
protected:
    static bool InChild() { return qEnvironmentVariableIsSet(kChildFlag); }

    // The child: the program's own sequence, ended with the port open.
    void RunChild()
    {
        const QString folder = SerialPorts::DefaultPortsFolder();
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::link(qEnvironmentVariable(kChildDevice), folder + "/COM9"));
        {
            TWirlexForm form;
            form.show();
            TComComboBox* box = FindControl<TComComboBox>(form, "cbxPort");
            box->SetPortNo(9);
            emit box->activated(box->currentIndex());
            QTest::mouseClick(FindControl<QToolButton>(form, "tbtnConnect"), Qt::LeftButton);
            TCommX& port = FindControl<TConnection>(form, "Connection")->Port();
            ASSERT_TRUE(port.IsOpen());
            ASSERT_TRUE(port.SendString(QByteArray(64 * 1024, 'x')));
            QTest::keyClicks(FindControl<QPlainTextEdit>(form, "memIn"), "exit");
            ASSERT_TRUE(WaitUntil([&] { return form.Counters().Received() > 16 * 1024; }, 30000));
            switch (GetParam()) {
            case Ending::Exit: QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); }); break;
            case Ending::Quit: QTimer::singleShot(0, qApp, &QCoreApplication::quit); break;
            case Ending::WindowClose: QTimer::singleShot(0, &form, &QWidget::close); break;
            }
            QApplication::exec();
            // Only an ended event loop leaves the port open until the window goes.
            EXPECT_EQ(port.IsOpen(), GetParam() == Ending::Exit);
        }
    }
};

TEST_P(ProgramExit, WithThePortOpenWhileTheDeviceFloods)
{
    if (InChild()) {
        RunChild();
        return;
    }
    PtyDevice device(9);
    FloodingDevice flood(device.MasterFd(), 5);
    flood.Start();

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildFlag, "1");
    environment.insert(kChildDevice, device.SlavePath());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    EndWithThisProcess(child);
    child.start(QCoreApplication::applicationFilePath(), QStringList
                {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    ASSERT_TRUE(child.waitForStarted());
    const bool finished = child.waitForFinished(90000);
    if (!finished)
        child.kill();
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(finished) << "the program did not end:\n" << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    for (const char* trouble : {"Sanitizer", "runtime error", "terminate called", "QThread: Destroyed"})
        EXPECT_FALSE(output.contains(trouble)) << output.toStdString();
    EXPECT_GT(flood.Received(), 0u);
    flood.Stop();

    // The device is free again.
    EXPECT_TRUE(DefaultCommDriver()->Open(9));
}

INSTANTIATE_TEST_SUITE_P(Ending, ProgramExit, ::testing::Values(Ending::Exit, Ending::Quit, Ending::WindowClose), EndingName);

}  // namespace
