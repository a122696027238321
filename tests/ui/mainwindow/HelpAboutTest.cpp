// The help page (looked up relative to the current directory) and the about box.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <vector>

#include "FindControl.h"
#include "WindowFixture.h"
#include "platform/Shell.h"
#include "ui/app/Dialogs.h"
#include "ui/dialogs/VersionInfo.h"
#include "ui/mainwindow/HelpAbout.h"

namespace {

// Runs in an empty current directory of its own; what the desktop would open is kept.
class HelpAndAbout : public WindowTest {
protected:
    // The directory is changed before the window is made, so the window only ever runs in the
    // empty one. The hook answers true, as if the desktop had opened the address.
    void SetUp() override
    {
        ASSERT_TRUE(WorkDir.isValid());
        SavedDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(WorkDir.path()));
        ShellOpenHook = [this](const QUrl& url) {
            Opened.push_back(url);
            return true;
        };
        WindowTest::SetUp();
        ShowForm();
    }

    // The window is torn down first, then the hooks are cleared because they refer to the fixture
    // or to locals of a finished test. The old directory is restored before WorkDir deletes its
    // folder, which would otherwise still be the current one.
    void TearDown() override
    {
        WindowTest::TearDown();
        ShellOpenHook = nullptr;
        ModalDialogHook = nullptr;
        QDir::setCurrent(SavedDir);
    }

    // Tests call this before the command that needs the file; without it the manual folder does
    // not exist. Only the file's presence and path matter to the checks, so the contents are a
    // bare stub.
    void PutManualFile(const char* name)
    {
        ASSERT_TRUE(QDir(WorkDir.path()).mkpath(QStringLiteral("manual")));
        QFile file(WorkDir.filePath(QStringLiteral("manual/") + QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html></html>");
    }

    QToolButton* HelpButton() const { return FindControl<QToolButton>(*form, "tbtnAbout"); }
    QAction* MenuItem(const char* name) const { return FindControl<QAction>(*form, name); }
    THelpAbout* Part() const { return FindControl<THelpAbout>(*form, "HelpAbout"); }

    // Opens the help menu from the button's arrow, as the user does, and picks `name`.
    void ChooseFromHelpMenu(const char* name)
    {
        // Opened with popup(), which returns at once, where exec() would block the test until the
        // menu closed. The click is aimed at the item's rectangle, so the menu has to be visible
        // and laid out first. Waiting for it to hide again lets the next call start from a closed
        // menu.
        QMenu* menu = HelpButton()->menu();
        ASSERT_EQ(menu, FindControl<QMenu>(*form, "popHelp"));
        menu->popup(HelpButton()->mapToGlobal(QPoint(0, HelpButton()->height())));
        ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(MenuItem(name)).center());
        ASSERT_TRUE(WaitUntil([&] { return !menu->isVisible(); }));
    }

    // The button's own part, left of its drop-down arrow.
    void ClickHelpButton() { QTest::mouseClick(HelpButton(), Qt::LeftButton, {}, QPoint(8, HelpButton()->height() / 2)); }

    // Runs the version command's handler directly, as the menu item does.
    void ShowVersion() { Part()->showVersionClick(MenuItem("showVersion")); }

    QTemporaryDir WorkDir;
    QString SavedDir;
    std::vector<QUrl> Opened;
};

enum class THelpCommand { Button, MenuItem };

// Runs each test once per way of asking for help, since the button and the menu item must behave
// alike.
class HelpCommand : public HelpAndAbout, public ::testing::WithParamInterface<THelpCommand> {
protected:
    void Run()
    {
        if (GetParam() == THelpCommand::Button)
            ClickHelpButton();
        else
            ChooseFromHelpMenu("showHelp");
    }
};

}  // namespace

TEST_P(HelpCommand, MissingManualGivesTheErrorDialog)
{
    Run();
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Error);
    EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "エラー");
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, "ヘルプファイルが見つかりませんでした。");
    // A missing manual must not reach the desktop at all, so the address list stays empty as well
    // as the error being shown.
    EXPECT_TRUE(Opened.empty());
}

TEST_P(HelpCommand, OpensTheManualBelowTheCurrentDirectory)
{
    PutManualFile("index.html");
    Run();
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    ASSERT_EQ(Opened.size(), 1u);
    // The expected address is absolute although the manual is looked up relative to the current
    // directory, which SetUp made the same as WorkDir.
    EXPECT_EQ(Opened[0], QUrl::fromLocalFile(WorkDir.filePath(QStringLiteral("manual/index.html"))));
}

INSTANTIATE_TEST_SUITE_P(Commands, HelpCommand, ::testing::Values(THelpCommand::Button, THelpCommand::MenuItem),
                         [](const auto& info) { return info.param == THelpCommand::Button ? "ToolButton" : "MenuItem"; });

// Each command makes a new box that reads the version afresh, in the main window's font
// but for the title.
TEST_F(HelpAndAbout, AboutBoxShowsTheVersionInANewBoxEachTime)
{
    std::vector<QDialog*> shown;
    // Returns without showing the dialog, so the command finishes at once and the box can be
    // examined unseen.
    ModalDialogHook = [&](QDialog* dialog) {
        shown.push_back(dialog);
        return 0;
    };
    ChooseFromHelpMenu("showVersion");
    ChooseFromHelpMenu("showVersion");

    ASSERT_EQ(shown.size(), 2u);
    // Comparing addresses proves two separate boxes only because the first is still alive, owned
    // by the main window, when the second is made.
    EXPECT_NE(shown[0], shown[1]);
    // The part keeps hold of the latest box only; the earlier one remains a child of the window.
    EXPECT_EQ(Part()->VersionInfoForm(), shown[1]);
    for (QDialog* dialog : shown) {
        auto* box = qobject_cast<TVersionInfoForm*>(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parent(), form.get());
        EXPECT_EQ(box->windowTitle(), "Version情報");
        EXPECT_EQ(box->size(), QSize(281, 225));
        EXPECT_EQ(box->lvVersion->text(), "Version 1.5.0.0");
        EXPECT_EQ(box->lvVersion->font(), form->font());
        EXPECT_EQ(box->btnOK->text(), "OK");
        EXPECT_EQ(box->Label1->text(), "Wirlexon");
        EXPECT_EQ(box->Label1->font().family(), "Times New Roman");
        EXPECT_TRUE(box->Label1->font().bold());
        EXPECT_EQ(box->Label1->font().pixelSize(), 27);
        EXPECT_FALSE(box->lvCopyright->text().isEmpty());
    }
}

TEST_F(HelpAndAbout, OkClosesTheBoxWithResultOk)
{
    TVersionInfoForm* box = nullptr;
    ModalDialogHook = [&](QDialog* dialog) {
        box = qobject_cast<TVersionInfoForm*>(dialog);
        // Shown with open(), which does not block, so ShowVersion returns and the test itself can
        // click in the visible box.
        dialog->open();
        return 0;
    };
    ShowVersion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return box->isVisible(); }));
    QTest::mouseClick(box->btnOK, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return !box->isVisible(); }));
    // The value 1 is QDialog::Accepted, as opposed to 0 for a rejected or merely closed dialog.
    EXPECT_EQ(box->result(), 1);
    EXPECT_EQ(Part()->VersionInfoForm(), box);  // kept, hidden, until the main window goes
}

TEST_F(HelpAndAbout, LogoOpensTheWebAddress)
{
    // Needed when the web address is the local about page, which then exists below the current
    // directory; for another address the file plays no part.
    PutManualFile("about.html");
    TVersionInfoForm* box = nullptr;
    ModalDialogHook = [&](QDialog* dialog) {
        box = qobject_cast<TVersionInfoForm*>(dialog);
        dialog->open();
        return 0;
    };
    ShowVersion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return box->imgYTLogo->isVisible(); }));
    EXPECT_EQ(box->imgYTLogo->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(box->imgYTLogo, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(Opened.size(), 1u);
    // The expected value goes through the same conversion as the address itself, so the check
    // holds for whichever address is configured. The comparison below pins down the result for the
    // local page.
    EXPECT_EQ(Opened[0], ShellTargetUrl(WebAddress()));
    if (WebAddress() == "manual/about.html") {
        EXPECT_EQ(Opened[0], QUrl::fromLocalFile(WorkDir.filePath(QStringLiteral("manual/about.html"))));
    }
    box->close();
}

TEST_F(HelpAndAbout, MainWindowTakesItsBoxesAlong)
{
    ModalDialogHook = [](QDialog*) { return 0; };
    ShowVersion();
    // A QPointer turns null when its object is destroyed, so the box can be tested after the
    // window is gone without touching freed memory. It is checked for non-null first, or the final
    // check would pass even if no box had been made.
    const QPointer<TVersionInfoForm> box = Part()->VersionInfoForm();
    ASSERT_NE(box, nullptr);
    form.reset();
    EXPECT_EQ(box, nullptr);
}
