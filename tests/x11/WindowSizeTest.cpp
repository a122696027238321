// The settings file's Height and Width are the main window's outer size, frame
// included, when a window manager frames the window: a file written where frames
// differ still opens a window of the same size on the desktop.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "X11Window.h"
#include "ui/SettingsFiles.h"
#include "ui/UiTestSupport.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

class WindowOuterSize : public ::testing::Test {
protected:
    void TearDown() override
    {
        form.reset();
        RemoveIni();
    }

    // Opens the window on the file's size and waits until the window manager has
    // framed it (a test without a frame would prove nothing) and the desktop shows
    // the window at `outer`, frame included.
    void OpenFramed(const QSize& outer)
    {
        form = std::make_unique<TWirlexForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), WindowExposeWaitMs));
        ASSERT_TRUE(WaitUntil([&] { return !FrameExtents(form.get()).isNull(); })) << "no window manager framed the window";
        frame = FrameExtents(form.get());
        // A title bar: height and width grow by different amounts.
        ASSERT_NE(frame.top() + frame.bottom(), frame.left() + frame.right());
        ASSERT_TRUE(WaitUntil([&] { return ServerOuterSize(form.get()) == outer; }))
            << "outer " << ServerOuterSize(form.get()).width() << " x " << ServerOuterSize(form.get()).height();
    }

    std::unique_ptr<TWirlexForm> form;
    QMargins frame;
};

TEST_F(WindowOuterSize, LoadedSizeIsTheFramedWindowsSize)
{
    WriteIni({"[Form]", "Height=500", "Width=600"});
    OpenFramed(QSize(600, 500));
    EXPECT_EQ(ServerClientSize(form.get()), QSize(600 - frame.left() - frame.right(), 500 - frame.top() - frame.bottom()));
}

TEST_F(WindowOuterSize, SavedSizeIsTheFramedWindowsSize)
{
    OpenFramed(QSize(660, 660));  // no file: the default size
    form->resize(640, 480);      // the user sizes the window
    // The server takes the size first; the window learns it from the server's answer.
    ASSERT_TRUE(WaitUntil([&] { return ServerClientSize(form.get()) == QSize(640, 480) && form->size() == QSize(640, 480); }));
    form->SaveIniFile();
    const QStringList ini = ReadIni();
    EXPECT_EQ(IniValue(ini, "Form", "Height"), QString::number(480 + frame.top() + frame.bottom()));
    EXPECT_EQ(IniValue(ini, "Form", "Width"), QString::number(640 + frame.left() + frame.right()));
}

}  // namespace
