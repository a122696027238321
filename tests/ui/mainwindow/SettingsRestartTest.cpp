// A restart keeps what the user set: change settings in one window, leave with the quit
// button, and find them again in a new window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "WindowControls.h"
#include "ConfigDialogSupport.h"
#include "FindControl.h"
#include "SettingsFiles.h"
#include "UiTestSupport.h"
#include "ui/dialogs/Config.h"
#include "ui/dialogs/FontColorDialogs.h"
#include "ui/widgets/FormControls.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/text/TermLook.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

// Drives one window through its main controls and its configuration dialog, ends it with the quit
// button and destroys it, then builds a second window that has to get the same values from what
// the first one stored. The two dialog hooks are shared state: they answer the font and colour
// dialogs opened from the configuration dialog, so they are set before its buttons are clicked and
// cleared at the end. The second window is read through its controls, its port object and its
// settings, and last through the INI text.
TEST(SettingsRestart, QuitButtonSavesWhatTheNextStartLoads)
{
    // Values left in the INI by an earlier run could satisfy the checks below, and old message
    // boxes would fail the check for an empty record.
    RemoveIni();
    ClearMessageBoxes();
    FontDialogHook = [](TFontDialog& dialog) {
        dialog.Font.setFamily(QStringLiteral("ＭＳ ゴシック"));
        dialog.Font.setPointSize(14);
        dialog.FontColor = TColor(0xFF000008);  // clWindowText: a system colour
        return true;
    };
    ColorDialogHook = [](TColorDialog& dialog) {
        dialog.Color = 0x00F0FBFF;
        return true;
    };

    // Held by pointer so that this window can be destroyed before the second one is built.
    auto first = std::make_unique<TWirlexForm>();
    first->show();
    FindControl<QComboBox>(*first, "cbxBaudRate")->setEditText(QStringLiteral("115200"));
    FindControl<QComboBox>(*first, "cbxParity")->setCurrentIndex(3);
    FindControl<QRadioButton>(*first, "rbSelEnter")->setChecked(true);
    FindControl<QCheckBox>(*first, "chbShowASCII")->setChecked(false);
    FindControl<QComboBox>(*first, "cbxShowCode")->setCurrentIndex(1);
    FindControl<QCheckBox>(*first, "chbInsEnter")->setChecked(false);
    FindControl<QSpinBox>(*first, "seSendIntVal")->setValue(1500);
    first->resize(720, 680);

    TConfigForm* d = OpenConfigDialog(*first);
    // The button indexes are checked below by meaning: 0 comes back as 7 data bits, 2 as csb2 and
    // 3 as cfcXonXoff.
    QTest::mouseClick(d->rgBitLength->Button(0), Qt::LeftButton);
    QTest::mouseClick(d->rgStopBits->Button(2), Qt::LeftButton);
    QTest::mouseClick(d->rgFlowControl->Button(3), Qt::LeftButton);
    d->leSendBufSize->setText(QStringLiteral("4096"));
    d->leRecvBufSize->setText(QStringLiteral("8192"));
    d->leRecvTimeout->setText(QStringLiteral("250"));
    d->leSendTimeout->setText(QStringLiteral("750"));
    // One key step each way, expected below as 1 and -1, so swapped margins or a lost sign would
    // show.
    QTest::keyClick(d->seLeftMargin, Qt::Key_Up);
    QTest::keyClick(d->seBottomMargin, Qt::Key_Down);
    d->seDisplayBufSize->setValue(640);
    QTest::mouseClick(d->btnTermFont, Qt::LeftButton);
    QTest::mouseClick(d->btnTermBGColor, Qt::LeftButton);
    QTest::mouseClick(d->btnOK, Qt::LeftButton);
    ASSERT_FALSE(d->isVisible());

    QTest::mouseClick(FindControl<QToolButton>(*first, "tbtnQuit"), Qt::LeftButton);
    // The streamed text is evaluated only when the assertion fails, so element 0 is read only when
    // a box exists.
    ASSERT_TRUE(RecordedMessageBoxes().empty()) << RecordedMessageBoxes()[0].Text.toStdString();
    EXPECT_FALSE(first->isVisible());
    first.reset();

    TWirlexForm again;
    EXPECT_EQ(FindControl<QComboBox>(again, "cbxBaudRate")->currentText(), "115200");
    EXPECT_EQ(FindControl<QComboBox>(again, "cbxParity")->currentIndex(), 3);
    // The combo box gives back text; the port object must hold the same rate as a number.
    EXPECT_EQ(Controls(again).ComPort()->BitRate(), 115200);
    EXPECT_EQ(Controls(again).ComPort()->ParityBit(), cpbOdd);
    EXPECT_EQ(Controls(again).ComPort()->CharSize(), 7);
    EXPECT_EQ(Controls(again).ComPort()->StopBit(), csb2);
    EXPECT_EQ(Controls(again).ComPort()->FlowCtrl(), cfcXonXoff);
    EXPECT_EQ(Controls(again).ComPort()->BufLenTrans(), 4096);
    EXPECT_EQ(Controls(again).ComPort()->BufLenReceive(), 8192);
    EXPECT_EQ(Controls(again).ComPort()->TimeOutReceive(), 250);
    EXPECT_EQ(Controls(again).ComPort()->TimeOutTrans(), 750);
    EXPECT_TRUE(FindControl<QRadioButton>(again, "rbSelEnter")->isChecked());
    EXPECT_FALSE(FindControl<QCheckBox>(again, "chbShowASCII")->isChecked());
    EXPECT_EQ(FindControl<QComboBox>(again, "cbxShowCode")->currentIndex(), 1);
    EXPECT_FALSE(FindControl<QCheckBox>(again, "chbInsEnter")->isChecked());
    EXPECT_EQ(FindControl<QSpinBox>(again, "seSendIntVal")->value(), 1500);
    // The file holds the outer size; shown, the window has the client size it was left with.
    again.show();
    EXPECT_TRUE(WaitUntil([&] { return again.size() == QSize(720, 680); }))
        << again.width() << " x " << again.height();
    EXPECT_EQ(again.Settings().DisplayBufSize, 640);
    EXPECT_EQ(again.Settings().TermLeftMargin, 1);
    EXPECT_EQ(again.Settings().TermBottomMargin, -1);
    for (const char* name : {"Memo1", "Memo2", "memIn"}) {
        const QWidget* area = FindControl<QWidget>(again, name);
        EXPECT_EQ(area->font().family(), QStringLiteral("ＭＳ ゴシック")) << name;
        EXPECT_EQ(area->font().pointSize(), 14) << name;
        EXPECT_EQ(FontColor(area), TColor(0xFF000008)) << name;
        EXPECT_EQ(BackColor(area), TColor(0x00F0FBFF)) << name;
    }
    // The colour is stored by its name and not as the number 0xFF000008, so it stays a system
    // colour in the file.
    EXPECT_EQ(IniValue(ReadIni(), "Form", "FontColor"), "clWindowText");
    // The hooks outlive this test, so they are cleared to keep these answers from reaching dialogs
    // of later tests.
    FontDialogHook = nullptr;
    ColorDialogHook = nullptr;
    RemoveIni();
}

}  // namespace
