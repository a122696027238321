// Captions as window managers and task bars read them (_NET_WM_NAME), and the program's
// message boxes as they are shown: caption, icon and text.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>

#include "ui/WindowControls.h"
#include "X11Window.h"
#include "support/PtyDevice.h"
#include "support/TestEnvironment.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/dialogs/Config.h"
#include "ui/widgets/FormControls.h"
#include "ui/ConfigDialogSupport.h"
#include "ui/SettingsFiles.h"  // prints texts readably in failures
#include "ui/UiTestSupport.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

// The caption the server holds once the window's title has reached it.
QString ShownCaption(const QWidget* window)
{
    WaitUntil([&] { return !NetWmName(window).isEmpty(); });
    return NetWmName(window);
}

struct TShownBox {
    QString Caption;  // as the window system has it
    QMessageBox::Icon Icon;
    bool IconDrawn;
    QString Text;
};

// Runs `action` and answers every message box it opens with a click on OK, after
// reading the box as it is shown.
std::vector<TShownBox> BoxesShownBy(const std::function<void()>& action)
{
    std::vector<TShownBox> shown;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box, WindowExposeWaitMs));
        shown.push_back({ShownCaption(box), box->icon(), !box->iconPixmap().isNull(), box->text()});
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    probe.start();
    action();
    return shown;
}

class Captions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The help page is looked up from the current folder: none here.
        QDir::setCurrent(TemporaryHome());
        form = std::make_unique<TWirlexForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), WindowExposeWaitMs));
    }

    void TearDown() override { form.reset(); }

    std::unique_ptr<TWirlexForm> form;
};

TEST_F(Captions, MainWindowIsCaptionedWirlexAlone)
{
    EXPECT_EQ(ShownCaption(form.get()), QStringLiteral("Wirlex"));
}

TEST_F(Captions, DefaultErrorReportIsCaptionedWithTheApplicationTitle)
{
    // No port chosen: the connect click fails in the port component.
    Controls(*form).cbxPort()->SetPortNo(-1);
    form->cbxPortnameChange(Controls(*form).cbxPort());
    const auto boxes = BoxesShownBy([&] { QTest::mouseClick(Controls(*form).tbtnConnect(), Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Wirlexon"));
    EXPECT_EQ(boxes[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes[0].IconDrawn);
    EXPECT_EQ(boxes[0].Text, QStringLiteral("ポートをオープンできませんでした."));
}

TEST_F(Captions, ErrorBoxIsCaptionedErrorWithTheErrorIcon)
{
    const auto boxes = BoxesShownBy([&] { Controls(*form).showHelp()->trigger(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("エラー"));
    EXPECT_EQ(boxes[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes[0].IconDrawn);
    EXPECT_EQ(boxes[0].Text, QStringLiteral("ヘルプファイルが見つかりませんでした。"));
}

TEST_F(Captions, WarningBoxIsCaptionedWarningWithTheWarningIcon)
{
    PtyDevice device(9);
    form.reset();  // a new window, so its port list has the device
    form = std::make_unique<TWirlexForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), WindowExposeWaitMs));
    Controls(*form).cbxPort()->SetPortNo(9);
    form->cbxPortnameChange(Controls(*form).cbxPort());
    QTest::mouseClick(Controls(*form).tbtnConnect(), Qt::LeftButton);
    ASSERT_TRUE(Controls(*form).ComPort()->IsOpen());

    // An empty list: pressing the send-all button warns.
    const auto boxes = BoxesShownBy([&] { QTest::mouseClick(Controls(*form).btnSendQueue(), Qt::LeftButton); });
    ASSERT_FALSE(boxes.empty());
    for (const TShownBox& box : boxes) {
        EXPECT_EQ(box.Caption, QStringLiteral("警告"));
        EXPECT_EQ(box.Icon, QMessageBox::Warning);
        EXPECT_TRUE(box.IconDrawn);
        EXPECT_EQ(box.Text, QStringLiteral("リストが空です"));
    }
    QTest::mouseClick(Controls(*form).tbtnDisconnect(), Qt::LeftButton);
}

TEST_F(Captions, NoticeBoxIsCaptionedNoticeWithoutAnIcon)
{
    TConfigForm* dialog = OpenConfigDialog(*form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, WindowExposeWaitMs));
    EXPECT_EQ(ShownCaption(dialog), QStringLiteral("Wirlex 設定"));

    dialog->leSendBufSize->setText(QStringLiteral("100"));
    const auto boxes = BoxesShownBy([&] { QTest::mouseClick(dialog->btnApply, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("注意"));
    EXPECT_EQ(boxes[0].Icon, QMessageBox::NoIcon);
    EXPECT_FALSE(boxes[0].IconDrawn);
    EXPECT_EQ(boxes[0].Text, QStringLiteral("送受信バッファサイズは強制的に2048以上になります"));
}

}  // namespace
