// The configuration dialog driven offscreen through its real controls.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <termios.h>

#include "SettingsFiles.h"
#include "support/PtyDevice.h"
#include "UiTestSupport.h"
#include "ui/Config.h"
#include "ui/ReceivePane.h"
#include "ui/Wirlex.h"

namespace {

// Colours hold blue in the high byte and red in the low one: navy, blue 0x80 alone, is 0x800000,
// and yellow, red plus green, is 0x00FFFF.
constexpr TColor clNavy = 0x800000;
constexpr TColor clYellow = 0x00FFFF;

const QString BufferNotice = QStringLiteral("送受信バッファサイズは強制的に2048以上になります");

// Each test starts without a settings file, with no recorded boxes and no dialog hooks. The window
// is built on first use, so a test can write the settings file before the window reads it.
class ConfigDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveIni();
        ClearMessageBoxes();
        FontDialogHook = nullptr;
        ColorDialogHook = nullptr;
    }
    void TearDown() override
    {
        // The window goes before the settings file, so a file it might write on its way out is
        // removed too.
        form.reset();
        FontDialogHook = nullptr;
        // A hook may refer to local variables of the test body, which have ended by now, so it
        // must not outlive the test.
        ColorDialogHook = nullptr;
        RemoveIni();
    }

    // Builds and shows the window on the first call and returns the same one afterwards. WriteIni
    // has to come before the first call of this or of Open(), or its values are not picked up.
    TWirlexForm& Window()
    {
        if (!form) {
            form = std::make_unique<TWirlexForm>();
            form->show();
        }
        return *form;
    }

    // Opens a dialog with the settings button, as the user does.
    TConfigForm* Open()
    {
        QTest::mouseClick(Window().tbtnConfig, Qt::LeftButton);
        // ConfigForm points to the dialog made last, so a test that opens two must keep the first
        // pointer itself.
        return ConfigForm;
    }

    static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Picks out the boxes captioned as a notice. Comparing their number with all the recorded
    // boxes shows whether anything else was reported.
    static std::vector<TMessageRecord> Notices()
    {
        std::vector<TMessageRecord> notices;
        for (const TMessageRecord& r : RecordedMessageBoxes())
            if (r.Caption == QStringLiteral("注意"))
                notices.push_back(r);
        return notices;
    }

    // Owns the window and, through it, the dialogs, which are its children: a pointer from Open()
    // holds until TearDown.
    std::unique_ptr<TWirlexForm> form;
};

TEST_F(ConfigDialog, OpensWithCurrentValues)
{
    // The values are set on the live window before the dialog opens, and differ from one another
    // so that two swapped boxes would show. Nine bits is the third choice, index 2, after 7 and 8.
    TWirlexForm& w = Window();
    w.ComPort->SetCharSize(9);
    w.ComPort->SetStopBit(csb2);
    w.ComPort->SetFlowCtrl(cfcRtsCts);
    w.ComPort->SetBufLenTrans(4096);
    w.ComPort->SetBufLenReceive(8192);
    w.ComPort->SetTimeOutTrans(1500);
    w.ComPort->SetTimeOutReceive(2500);
    DisplayBufSize = 300;
    TermTopMargin = 1;
    TermBottomMargin = -2;
    TermLeftMargin = 3;
    TermRightMargin = -4;
    QFont font = w.Memo1->font();
    font.setFamily(QStringLiteral("Noto Sans Mono CJK JP"));
    font.setPointSize(13);
    font.setItalic(true);
    w.Memo1->setFont(font);
    SetFontColor(w.Memo1, clNavy);
    SetBackColor(w.Memo1, clYellow);

    TConfigForm* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Wirlex 設定"));
    EXPECT_EQ(d->rgBitLength->ItemIndex(), 2);
    EXPECT_EQ(d->rgStopBits->ItemIndex(), 2);
    EXPECT_EQ(d->rgFlowControl->ItemIndex(), 1);
    EXPECT_EQ(d->rgFlowControl->Button(1)->text(), "RTS/DTS");
    EXPECT_EQ(d->leSendBufSize->text(), "4096");
    EXPECT_EQ(d->leRecvBufSize->text(), "8192");
    EXPECT_EQ(d->leSendTimeout->text(), "1500");
    EXPECT_EQ(d->leRecvTimeout->text(), "2500");
    EXPECT_EQ(d->seDisplayBufSize->value(), 300);
    EXPECT_EQ(d->seTopMargin->value(), 1);
    EXPECT_EQ(d->seBottomMargin->value(), -2);
    EXPECT_EQ(d->seLeftMargin->value(), 3);
    EXPECT_EQ(d->seRightMargin->value(), -4);
    EXPECT_EQ(d->memTerm->font().family(), "Noto Sans Mono CJK JP");
    EXPECT_EQ(d->memTerm->font().pointSize(), 13);
    EXPECT_TRUE(d->memTerm->font().italic());
    EXPECT_EQ(FontColor(d->memTerm), clNavy);
    EXPECT_EQ(BackColor(d->memTerm), clYellow);
    // Only the end of the sample text is compared, so the preview may hold other text before the
    // six repeats.
    EXPECT_TRUE(d->memTerm->toPlainText().endsWith(QStringLiteral("ターミナルフォントサンプル").repeated(6)));

    // The first dialog stays open. The next click makes a new one, which takes its choices from
    // the port as it is now.
    w.ComPort->SetFlowCtrl(cfcNone);
    EXPECT_EQ(Open()->rgFlowControl->ItemIndex(), 0);  // "なし"
}

TEST_F(ConfigDialog, ScrollBufferBelowRangeShowsAndAppliesFifty)
{
    WriteIni({"[Form]", "ScrollBuffer=20"});
    Window();
    // The window takes 20 as it stands in the file. It is the dialog that raises it to 50, and
    // Apply then writes the raised value back to the window.
    ASSERT_EQ(DisplayBufSize, 20);
    TConfigForm* d = Open();
    EXPECT_EQ(d->seDisplayBufSize->value(), 50);
    Click(d->btnApply);
    EXPECT_EQ(DisplayBufSize, 50);
}

// The texts typed into the two buffer boxes, how many notices Apply must raise, and the sizes the
// port must end up with.
struct BufferCase {
    const char* send;
    const char* receive;
    size_t notices;
    int bufLenTrans;
    int bufLenReceive;
};

class ConfigBuffers : public ConfigDialog, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(ConfigBuffers, SizesBelow2048AreRaisedWithOneNoticeEach)
{
    const BufferCase& c = GetParam();
    TConfigForm* d = Open();
    d->leSendBufSize->setText(c.send);
    d->leRecvBufSize->setText(c.receive);
    Click(d->btnApply);
    const auto notices = Notices();
    // The count comes first and stops the test if wrong, since the loop below would pass without
    // checking anything on an empty list.
    ASSERT_EQ(notices.size(), c.notices);
    for (const TMessageRecord& notice : notices) {
        EXPECT_EQ(notice.Kind, TMessageKind::Plain);
        EXPECT_EQ(notice.Text, BufferNotice);
    }
    EXPECT_EQ(RecordedMessageBoxes().size(), c.notices);  // nothing else went wrong
    EXPECT_EQ(Window().ComPort->BufLenTrans(), c.bufLenTrans);
    EXPECT_EQ(Window().ComPort->BufLenReceive(), c.bufLenReceive);
    EXPECT_EQ(d->leSendBufSize->text(), c.send);  // the box keeps what was typed
}

// One size too small gives one notice, two give two. 2047 and 2048 sit on either side of the
// bound: the first is raised, the second passes silently.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigBuffers,
                         ::testing::Values(BufferCase{"1024", "4096", 1, 2048, 4096},
                                           BufferCase{"100", "2047", 2, 2048, 2048},
                                           BufferCase{"2048", "65536", 0, 2048, 65536}));

TEST_F(ConfigDialog, OkWithoutChangesRaisesOnlyABufferBelow2048)
{
    // A stored 100 is loaded unchanged and only raised when OK applies it. The timeouts of 10 and
    // 20 have no such lower bound and come through as they were.
    WriteIni({"[Serial]", "BufLenTrans=100", "BufLenRecv=4096", "TimeoutRecv=10", "TimeoutTrans=20"});
    TConfigForm* d = Open();
    Click(d->btnOK);
    EXPECT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Window().ComPort->BufLenTrans(), 2048);
    EXPECT_EQ(Window().ComPort->BufLenReceive(), 4096);
    EXPECT_EQ(Window().ComPort->TimeOutReceive(), 10);
    EXPECT_EQ(Window().ComPort->TimeOutTrans(), 20);
    EXPECT_FALSE(d->isVisible());
}

// OK applies the settings step by step and stops at the first text that is not a number. Bits,
// stop bits, flow control and buffers come before the timeouts, so they stay applied when the
// receive timeout fails.
TEST_F(ConfigDialog, EmptyTimeoutStopsOkKeepsDialogOpenAndEarlierStepsApplied)
{
    TWirlexForm& w = Window();
    TConfigForm* d = Open();
    Click(d->rgBitLength->Button(0));
    Click(d->rgStopBits->Button(2));
    Click(d->rgFlowControl->Button(3));
    // Both sizes are at least 2048, so no notice adds to the one error box expected below.
    d->leSendBufSize->setText("4096");
    d->leRecvBufSize->setText("5000");
    d->leRecvTimeout->clear();
    d->leSendTimeout->setText("1234");
    Click(d->btnOK);

    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "Wirlexon");
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, QStringLiteral("'' は整数ではありません."));
    EXPECT_TRUE(d->isVisible());
    // The first button stands for 7 bits, and the fourth flow control button, index 3, for
    // Xon/Xoff.
    EXPECT_EQ(w.ComPort->CharSize(), 7);
    EXPECT_EQ(w.ComPort->StopBit(), csb2);
    EXPECT_EQ(w.ComPort->FlowCtrl(), cfcXonXoff);
    EXPECT_EQ(w.ComPort->BufLenTrans(), 4096);
    EXPECT_EQ(w.ComPort->BufLenReceive(), 5000);
    EXPECT_EQ(w.ComPort->TimeOutReceive(), 3000);
    // The send timeout was a valid 1234, yet it stays at 3000: the empty receive box ended the
    // work before it was set.
    EXPECT_EQ(w.ComPort->TimeOutTrans(), 3000);
}

// What the window holds that the dialog can change.
struct WindowSettings {
    int charSize, stopBit, flowCtrl, bufTrans, bufReceive, timeoutTrans, timeoutReceive;
    int displayBufSize, top, bottom, left, right;
    QString fontNames[3];
    int fontSizes[3];
    TColor fontColors[3], backColors[3];

    // Takes a snapshot from the three places the settings live in: the port, the global display
    // variables and the text areas.
    static WindowSettings Of(TWirlexForm& w)
    {
        // The values are matched to the members by position, so a new member needs its value at
        // the same place here. The arrays start empty and are filled in the loop.
        WindowSettings s{w.ComPort->CharSize(), w.ComPort->StopBit(), w.ComPort->FlowCtrl(),
                         w.ComPort->BufLenTrans(), w.ComPort->BufLenReceive(), w.ComPort->TimeOutTrans(),
                         w.ComPort->TimeOutReceive(), DisplayBufSize, TermTopMargin, TermBottomMargin,
                         TermLeftMargin, TermRightMargin, {}, {}, {}, {}};
        // This order gives the index in all four arrays: 2 is the input area, memIn.
        const QWidget* areas[3] = {w.Memo1, w.Memo2, w.memIn};
        for (int i = 0; i < 3; ++i) {
            s.fontNames[i] = areas[i]->font().family();
            s.fontSizes[i] = areas[i]->font().pointSize();
            s.fontColors[i] = FontColor(areas[i]);
            s.backColors[i] = BackColor(areas[i]);
        }
        return s;
    }
    // Compares every member, arrays element by element, so a member added later is compared too.
    bool operator==(const WindowSettings&) const = default;
};

TEST_F(ConfigDialog, ResetThenCancelChangesNothing)
{
    // The stored values differ from the standard ones, so a reset that reached the window would
    // show in the comparison.
    WriteIni({"[Serial]", "BitLength=0", "StopBits=2", "FlowControl=1", "BufLenTrans=4096", "TimeoutRecv=77",
              "[Form]", "FontSize=12", "FontColor=clNavy", "TermColor=clYellow", "ScrollBuffer=400", "TopMargin=9"});
    const WindowSettings before = WindowSettings::Of(Window());
    TConfigForm* d = Open();
    Click(d->btnCfgReset);
    // Shows that the reset did reach the dialog, 400 becoming 200. Without this the test would
    // also pass with a button that does nothing.
    EXPECT_EQ(d->seDisplayBufSize->value(), 200);
    Click(d->btnCancel);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(WindowSettings::Of(Window()) == before);
}

TEST_F(ConfigDialog, ResetThenOkAppliesStandardValues)
{
    WriteIni({"[Serial]", "BitLength=0", "StopBits=2", "FlowControl=1", "BufLenTrans=4096", "BufLenRecv=9999",
              "TimeoutRecv=77", "TimeoutTrans=88", "[Form]", "FontSize=12", "FontColor=clNavy",
              "TermColor=clYellow", "ScrollBuffer=400", "TopMargin=9"});
    TConfigForm* d = Open();
    Click(d->btnCfgReset);
    Click(d->btnOK);
    // QFont::family() gives the name that was asked for, so this font need not be installed.
    const QString gothic = QStringLiteral("ＭＳ ゴシック");
    // In member order: 8 bits, one stop bit, no flow control, both buffers 2048, both timeouts
    // 3000, 200 for the display buffer, then the top, bottom, left and right margins.
    WindowSettings standard{8, csb1, cfcNone, 2048, 2048, 3000, 3000, 200, 4, -4, 4, -4,
                            {gothic, gothic, gothic}, {10, 10, 10}, {clBlack, clBlack, clBlack},
                            {clWhite, clWhite, clWhite}};
    const WindowSettings after = WindowSettings::Of(Window());
    EXPECT_TRUE(after == standard);
    // The comparison above says only true or false. These two print the actual value when they
    // fail.
    EXPECT_EQ(after.fontNames[2], gothic);
    EXPECT_EQ(after.displayBufSize, 200);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(ConfigDialog, FontAndColourShowInPreviewAtOnceAndInTextAreasAfterApply)
{
    TWirlexForm& w = Window();
    TConfigForm* d = Open();
    // A start value that neither call should pass in, so a hook that never ran shows up as a
    // mismatch.
    TColor colorDialogStart = 0xABCDEF;
    // The hooks stand in for the system dialogs: they change the dialog's fields as a user would,
    // and returning true means accepted.
    FontDialogHook = [](TFontDialog& dialog) {
        dialog.Font.setFamily(QStringLiteral("Noto Sans Mono CJK JP"));
        dialog.Font.setPointSize(15);
        dialog.Font.setUnderline(true);
        dialog.FontColor = 0x0000FF;
        return true;
    };
    ColorDialogHook = [&colorDialogStart](TColorDialog& dialog) {
        // The incoming colour is noted before it is overwritten, which shows what the dialog was
        // preset with.
        colorDialogStart = dialog.Color;
        dialog.Color = 0x008000;
        return true;
    };
    Click(d->btnTermFont);
    Click(d->btnTermBGColor);
    EXPECT_EQ(colorDialogStart, clBlack);  // not preset with the background: black the first time
    EXPECT_EQ(d->memTerm->font().family(), "Noto Sans Mono CJK JP");
    EXPECT_EQ(d->memTerm->font().pointSize(), 15);
    EXPECT_EQ(FontColor(d->memTerm), TColor(0x0000FF));
    EXPECT_EQ(d->memTerm->palette().color(QPalette::Base), QColor(0, 0x80, 0));
    // Until Apply only the preview changes; the window's text areas keep their font.
    EXPECT_NE(w.Memo1->font().family(), "Noto Sans Mono CJK JP");

    Click(d->btnTermBGColor);
    EXPECT_EQ(colorDialogStart, TColor(0x008000));  // its own last colour

    Click(d->btnApply);
    // The casts give the three areas one common type, which the braced list needs.
    for (QWidget* area : {static_cast<QWidget*>(w.Memo1), static_cast<QWidget*>(w.Memo2), static_cast<QWidget*>(w.memIn)}) {
        EXPECT_EQ(area->font().family(), "Noto Sans Mono CJK JP");
        EXPECT_EQ(area->font().pointSize(), 15);
        EXPECT_TRUE(area->font().underline());
        EXPECT_EQ(FontColor(area), TColor(0x0000FF));
        EXPECT_EQ(BackColor(area), TColor(0x008000));
    }

    FontDialogHook = [](TFontDialog& dialog) {
        // The colour is changed before the cancel, so the preview stays red only if the dialog
        // drops the result of a cancelled choice.
        dialog.FontColor = 0xFFFFFF;
        return false;  // cancelled
    };
    Click(d->btnTermFont);
    EXPECT_EQ(FontColor(d->memTerm), TColor(0x0000FF));
}

TEST_F(ConfigDialog, MarginEditsStepOnlyAndMoveThePreview)
{
    TConfigForm* d = Open();
    d->seTopMargin->setFocus();
    // Typed digits are ignored, so the value stays 0; only stepping changes it, and two steps up
    // give 2.
    QTest::keyClicks(d->seTopMargin, "57");
    EXPECT_EQ(d->seTopMargin->value(), 0);
    QTest::keyClick(d->seTopMargin, Qt::Key_Up);
    QTest::keyClick(d->seTopMargin, Qt::Key_Up);
    EXPECT_EQ(d->seTopMargin->value(), 2);
    QTest::keyClick(d->seRightMargin, Qt::Key_Down);
    EXPECT_EQ(d->seRightMargin->value(), -1);
    // The display buffer box stops at its upper bound of 1000.
    d->seDisplayBufSize->setValue(5000);
    EXPECT_EQ(d->seDisplayBufSize->value(), 1000);

    // The preview lays its text out inside the margins.
    auto firstCharacterLeft = [d] {
        // Lets the pending layout work finish, so the position belongs to the margin just set.
        QApplication::processEvents();
        const QRect cursor = d->memTerm->cursorRect(QTextCursor(d->memTerm->document()));
        // The cursor position is relative to the viewport, which the margins may move itself, so
        // it is converted to the preview's own coordinates.
        return d->memTerm->viewport()->mapTo(d->memTerm, cursor.topLeft()).x();
    };
    d->seLeftMargin->setValue(30);
    const int inward = firstCharacterLeft();
    d->seLeftMargin->setValue(0);
    // The text must move by at least 25 pixels between margins 30 and 0, which leaves 5 for
    // rounding. The wider margin was measured first because this call sees only the present one.
    EXPECT_GE(inward, firstCharacterLeft() + 25);
}

TEST_F(ConfigDialog, ApplyReconfiguresAnOpenPortAtOnce)
{
    PtyDevice device;
    TWirlexForm& w = Window();
    w.ComPort->SetPortNo(device.PortNo());
    w.ComPort->Open();
    ASSERT_TRUE(w.ComPort->IsOpen());
    // The flags are clear before Apply, so finding them set afterwards proves that Apply changed
    // the open port.
    ASSERT_FALSE(device.SlaveTermios().ControlFlags & CSTOPB);
    ASSERT_FALSE(device.SlaveTermios().InputFlags & IXON);

    TConfigForm* d = Open();
    Click(d->rgStopBits->Button(2));
    Click(d->rgFlowControl->Button(3));
    Click(d->btnApply);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_TRUE(device.SlaveTermios().ControlFlags & CSTOPB);
    EXPECT_TRUE(device.SlaveTermios().InputFlags & IXON);
    EXPECT_TRUE(device.SlaveTermios().InputFlags & IXOFF);
    // The device ends with the test body, but the window lives until TearDown, so the port is
    // closed while its other end still exists.
    w.ComPort->Close();
}

TEST_F(ConfigDialog, NumberBoxesTakeDigitsOnly)
{
    TConfigForm* d = Open();
    d->leSendBufSize->clear();
    // The letter, the minus and the space are dropped and the digits kept: 4a0-9 6 becomes 4096.
    QTest::keyClicks(d->leSendBufSize, "4a0-9 6");
    EXPECT_EQ(d->leSendBufSize->text(), "4096");
}

TEST_F(ConfigDialog, EachClickOpensAnotherDialogAndEscapeDoesNotCloseIt)
{
    TConfigForm* first = Open();
    TConfigForm* second = Open();
    EXPECT_NE(first, second);
    EXPECT_EQ(ConfigForm, second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(first->parentWidget(), &Window());
    // In a plain QDialog Escape closes the dialog and Enter can press a default button. Here
    // neither may close it.
    QTest::keyClick(second, Qt::Key_Escape);
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_TRUE(second->isVisible());
    second->close();
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(Window().findChildren<TConfigForm*>().size(), 2);  // hidden, kept until the window goes
}

TEST_F(ConfigDialog, ControlsWithoutCaptionsHaveAccessibleNames)
{
    TConfigForm* d = Open();
    for (QWidget* control : std::initializer_list<QWidget*>{d->seTopMargin, d->seBottomMargin, d->seLeftMargin,
                                                            d->seRightMargin, d->memTerm, d->leSendBufSize,
                                                            d->leRecvBufSize, d->leRecvTimeout, d->leSendTimeout})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    // The display buffer box is not in the list above because it has a visible label, tied to it
    // as its buddy.
    EXPECT_EQ(d->Label1->buddy(), d->seDisplayBufSize);
}

}  // namespace
