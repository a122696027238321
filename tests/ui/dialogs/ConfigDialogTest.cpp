// The configuration dialog driven offscreen through its real controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <memory>
#include <termios.h>

#include "WindowControls.h"
#include "ConfigDialogSupport.h"
#include "FindControl.h"
#include "SettingsFiles.h"
#include "support/PtyDevice.h"
#include "UiTestSupport.h"
#include "WindowFixture.h"
#include "ui/dialogs/Config.h"
#include "ui/dialogs/TransferOptionsDialog.h"
#include "ui/app/Dialogs.h"
#include "ui/dialogs/FontColorDialogs.h"
#include "ui/widgets/FormControls.h"
#include "ui/widgets/CodePane.h"
#include "ui/widgets/ReceivePane.h"
#include "ui/text/TermLook.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

// TColor holds blue in the high byte and red in the low one, so navy is 0x800000 and yellow, red
// plus green, is 0x00FFFF. A colour written in the usual red-green-blue order would come out with
// red and blue swapped.
constexpr TColor clNavy = 0x800000;
constexpr TColor clYellow = 0x00FFFF;

const QString BufferNotice = QStringLiteral("送受信バッファサイズは強制的に2048以上になります");

// The panes are looked up by a name string and a type on each call, so renaming a control or
// changing its class shows up when the tests run, not when they compile.
TReceivePane* TextPane(const TWirlexForm& w) { return FindControl<TReceivePane>(w, "Memo1"); }
TCodePane* CodePane(const TWirlexForm& w) { return FindControl<TCodePane>(w, "Memo2"); }

// The three text areas that take the terminal look: both panes and the free-text input.
std::array<QWidget*, 3> TextAreas(const TWirlexForm& w)
{
    // WindowSettings fills its arrays by position from this list: index 0 is the text pane, 1 the
    // code pane, 2 the free-text input. Reordering the entries changes what fontNames[2] means in
    // the reset test.
    return {TextPane(w), CodePane(w), FindControl<QPlainTextEdit>(w, "memIn")};
}

// Gives each test a window that is built only when first asked for. A test that needs particular
// settings therefore has to call WriteIni before its first Window() or Open(), because the
// settings file has no effect on a window that already exists.
class ConfigDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removing the settings file makes a test that writes none start from the built-in values,
        // which several expectations rely on: timeouts of 3000, margins of 0 and both view options
        // off.
        RemoveIni();
        // The recorded message boxes are shared by all tests in the program, and many tests
        // compare their exact number, so leftovers from an earlier test would break the counts.
        ClearMessageBoxes();
        FontDialogHook = nullptr;
        ColorDialogHook = nullptr;
    }
    void TearDown() override
    {
        // The window goes first, while the settings file can still be removed after it; anything
        // it might write while closing then does not reach the next test.
        form.reset();
        // The hooks are globals, and a lambda stored in one may refer to locals of a finished
        // test, as the colour hook does with colorDialogStart. Clearing them keeps a later test
        // from calling into a dead stack frame.
        FontDialogHook = nullptr;
        ColorDialogHook = nullptr;
        RemoveIni();
    }

    TWirlexForm& Window()
    {
        // Later calls return the same window, so values set through one call are seen by the next,
        // and every dialog a test opens belongs to that one window.
        if (!form) {
            form = std::make_unique<TWirlexForm>();
            form->show();
        }
        return *form;
    }

    // Opens a dialog with the settings button, as the user does.
    TConfigForm* Open() { return OpenConfigDialog(Window()); }

    static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Picks out the notices by their caption alone. Tests that must also rule out errors compare
    // the total of RecordedMessageBoxes() as well, since a critical box with another caption is
    // not counted here.
    static std::vector<TMessageRecord> Notices()
    {
        std::vector<TMessageRecord> notices;
        for (const TMessageRecord& r : RecordedMessageBoxes())
            if (r.Caption == QStringLiteral("注意"))
                notices.push_back(r);
        return notices;
    }

    // The dialogs are children of this window, so resetting the pointer destroys them too. A
    // TConfigForm pointer must not be used after that.
    std::unique_ptr<TWirlexForm> form;
};

TEST_F(ConfigDialog, OpensWithCurrentValues)
{
    TWirlexForm& w = Window();
    // Each port value here differs from the standard one (8 bits, one stop bit, no flow control,
    // buffers of 2048, timeouts of 3000), so a dialog that showed its defaults in place of the
    // current values would fail.
    Controls(w).ComPort()->SetCharSize(9);
    Controls(w).ComPort()->SetStopBit(csb2);
    Controls(w).ComPort()->SetFlowCtrl(cfcRtsCts);
    Controls(w).ComPort()->SetBufLenTrans(4096);
    Controls(w).ComPort()->SetBufLenReceive(8192);
    Controls(w).ComPort()->SetTimeOutTrans(1500);
    Controls(w).ComPort()->SetTimeOutReceive(2500);
    ChangeSettingsOf(w, [](TWindowSettings& s) {
        s.DisplayBufSize = 300;
        s.TermTopMargin = 1;
        s.TermBottomMargin = -2;
        s.TermLeftMargin = 3;
        s.TermRightMargin = -4;
    });
    // Font and colours are changed on the text pane alone, not on the code pane or the input box.
    // The preview matching them below shows that the dialog takes its look from this pane.
    TReceivePane* pane = TextPane(w);
    QFont font = pane->font();
    font.setFamily(QStringLiteral("Noto Sans Mono CJK JP"));
    font.setPointSize(13);
    font.setItalic(true);
    pane->setFont(font);
    SetFontColor(pane, clNavy);
    SetBackColor(pane, clYellow);

    TConfigForm* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Wirlex 設定"));
    // Items are matched by position: bit length 0, 1, 2 stands for 7, 8, 9 bits, so the 9 set
    // above is index 2. In the stop bit group csb2 is the third item, also index 2.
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
    EXPECT_TRUE(d->memTerm->toPlainText().endsWith(QStringLiteral("ターミナルフォントサンプル").repeated(6)));

    // The first dialog is still open here. Open() creates another, which reads the port again, so
    // the new flow control shows in the fresh dialog.
    Controls(w).ComPort()->SetFlowCtrl(cfcNone);
    EXPECT_EQ(Open()->rgFlowControl->ItemIndex(), 0);  // "なし"
}

TEST_F(ConfigDialog, ScrollBufferBelowRangeShowsAndAppliesFifty)
{
    WriteIni({"[Form]", "ScrollBuffer=20"});
    Window();
    // The window takes 20 from the file as it stands; nothing limits it on loading. The dialog's
    // spin box cannot go below 50 and so shows 50, and Apply then writes that 50 back to the
    // settings.
    ASSERT_EQ(Window().Settings().DisplayBufSize, 20);
    TConfigForm* d = Open();
    EXPECT_EQ(d->seDisplayBufSize->value(), 50);
    Click(d->btnApply);
    EXPECT_EQ(Window().Settings().DisplayBufSize, 50);
}

// One pair of typed buffer sizes with what Apply should make of them. The sizes are strings
// because they go into the edit boxes as text; notices is the number of warnings expected, one for
// each box below the limit.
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
    // The count is asserted before the loop because the loop checks nothing when the list is
    // empty, and a missing notice would otherwise pass unseen.
    ASSERT_EQ(notices.size(), c.notices);
    for (const TMessageRecord& notice : notices) {
        EXPECT_EQ(notice.Kind, TMessageKind::Plain);
        EXPECT_EQ(notice.Text, BufferNotice);
    }
    EXPECT_EQ(RecordedMessageBoxes().size(), c.notices);  // nothing else went wrong
    EXPECT_EQ(Controls(Window()).ComPort()->BufLenTrans(), c.bufLenTrans);
    EXPECT_EQ(Controls(Window()).ComPort()->BufLenReceive(), c.bufLenReceive);
    EXPECT_EQ(d->leSendBufSize->text(), c.send);  // the box keeps what was typed
}

// The limit is tested from both sides: 2047 is raised to 2048 with a notice, while 2048 passes
// silently. With 100 and 2047 both boxes are too small, which gives two notices and 2048 twice;
// 65536 shows that large values go through unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigBuffers,
                         ::testing::Values(BufferCase{"1024", "4096", 1, 2048, 4096},
                                           BufferCase{"100", "2047", 2, 2048, 2048},
                                           BufferCase{"2048", "65536", 0, 2048, 65536}));

TEST_F(ConfigDialog, OkWithoutChangesRaisesOnlyABufferBelow2048)
{
    // Only the send buffer of 100 is under a limit. The timeouts of 10 and 20 are far below the
    // standard 3000 but must come through OK unchanged, which shows that the raising applies to
    // buffers and not to every number box.
    WriteIni({"[Serial]", "BufLenTrans=100", "BufLenRecv=4096", "TimeoutRecv=10", "TimeoutTrans=20"});
    TConfigForm* d = Open();
    Click(d->btnOK);
    EXPECT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Controls(Window()).ComPort()->BufLenTrans(), 2048);
    EXPECT_EQ(Controls(Window()).ComPort()->BufLenReceive(), 4096);
    EXPECT_EQ(Controls(Window()).ComPort()->TimeOutReceive(), 10);
    EXPECT_EQ(Controls(Window()).ComPort()->TimeOutTrans(), 20);
    EXPECT_FALSE(d->isVisible());
}

TEST_F(ConfigDialog, EmptyTimeoutStopsOkKeepsDialogOpenAndEarlierStepsApplied)
{
    TWirlexForm& w = Window();
    TConfigForm* d = Open();
    Click(d->rgBitLength->Button(0));
    Click(d->rgStopBits->Button(2));
    Click(d->rgFlowControl->Button(3));
    d->leSendBufSize->setText("4096");
    d->leRecvBufSize->setText("5000");
    // An empty box cannot be converted to a number, so OK stops at this field. Everything that is
    // applied before the timeouts has already reached the port by then and is not rolled back.
    d->leRecvTimeout->clear();
    d->leSendTimeout->setText("1234");
    Click(d->btnOK);

    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "Wirlexon");
    // The message quotes the text that failed to convert, so for the cleared box the quotes are
    // empty.
    EXPECT_EQ(RecordedMessageBoxes()[0].Text, QStringLiteral("'' は整数ではありません."));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(Controls(w).ComPort()->CharSize(), 7);
    EXPECT_EQ(Controls(w).ComPort()->StopBit(), csb2);
    EXPECT_EQ(Controls(w).ComPort()->FlowCtrl(), cfcXonXoff);
    EXPECT_EQ(Controls(w).ComPort()->BufLenTrans(), 4096);
    EXPECT_EQ(Controls(w).ComPort()->BufLenReceive(), 5000);
    EXPECT_EQ(Controls(w).ComPort()->TimeOutReceive(), 3000);
    // The send timeout holds a valid 1234 and still stays at 3000: the failure on the receive
    // timeout ends the work before the send timeout is set.
    EXPECT_EQ(Controls(w).ComPort()->TimeOutTrans(), 3000);
}

// What the window holds that the dialog can change.
struct WindowSettings {
    // A snapshot that can be compared as a whole. The fields are filled by position, both in Of
    // and in the standard values of the reset test, and the first twelve are all int, so two
    // swapped entries would compile without complaint. Change the order in all three places
    // together.
    int charSize, stopBit, flowCtrl, bufTrans, bufReceive, timeoutTrans, timeoutReceive;
    int displayBufSize, top, bottom, left, right;
    QString fontNames[3];
    int fontSizes[3];
    TColor fontColors[3], backColors[3];

    static WindowSettings Of(TWirlexForm& w)
    {
        // The four empty braces at the end stand for the font name, font size, font colour and
        // background colour arrays, which the loop below fills from the three text areas.
        WindowSettings s{Controls(w).ComPort()->CharSize(), Controls(w).ComPort()->StopBit(), Controls(w).ComPort()->FlowCtrl(),
                         Controls(w).ComPort()->BufLenTrans(), Controls(w).ComPort()->BufLenReceive(), Controls(w).ComPort()->TimeOutTrans(),
                         Controls(w).ComPort()->TimeOutReceive(), w.Settings().DisplayBufSize, w.Settings().TermTopMargin,
                         w.Settings().TermBottomMargin, w.Settings().TermLeftMargin, w.Settings().TermRightMargin, {}, {}, {}, {}};
        const std::array<QWidget*, 3> areas = TextAreas(w);
        for (int i = 0; i < 3; ++i) {
            s.fontNames[i] = areas[i]->font().family();
            s.fontSizes[i] = areas[i]->font().pointSize();
            s.fontColors[i] = FontColor(areas[i]);
            s.backColors[i] = BackColor(areas[i]);
        }
        return s;
    }
    // The comparison covers each field, arrays included. A setting that is not a field here, such
    // as HoldView, takes no part in it, so a new setting has to be added to the struct and to Of
    // before the reset tests notice it.
    bool operator==(const WindowSettings&) const = default;
};

TEST_F(ConfigDialog, ResetThenCancelChangesNothing)
{
    // The file gives values that differ from the standard ones, for example a scroll-back of 400
    // against 200. If the reset reached the window before OK or Apply, the two snapshots would
    // differ.
    WriteIni({"[Serial]", "BitLength=0", "StopBits=2", "FlowControl=1", "BufLenTrans=4096", "TimeoutRecv=77",
              "[Form]", "FontSize=12", "FontColor=clNavy", "TermColor=clYellow", "ScrollBuffer=400", "TopMargin=9"});
    const WindowSettings before = WindowSettings::Of(Window());
    TConfigForm* d = Open();
    Click(d->btnCfgReset);
    // Proves that the reset did change the dialog. Without this check the test would also pass if
    // the button did nothing.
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
    const QString gothic = QStringLiteral("ＭＳ ゴシック");
    // The numbers follow the field order: 8 data bits, stop bits, flow control, send and receive
    // buffer, send and receive timeout, scroll-back, then the top, bottom, left and right margins.
    WindowSettings standard{8, csb1, cfcNone, 2048, 2048, 3000, 3000, 200, 4, -4, 4, -4,
                            {gothic, gothic, gothic}, {10, 10, 10}, {clBlack, clBlack, clBlack},
                            {clWhite, clWhite, clWhite}};
    const WindowSettings after = WindowSettings::Of(Window());
    EXPECT_TRUE(after == standard);
    // The comparison above reports only true or false; these two repeat single fields so that a
    // failure prints the actual values.
    EXPECT_EQ(after.fontNames[2], gothic);
    EXPECT_EQ(after.displayBufSize, 200);
    // The standard buffers of 2048 lie exactly on the limit, so applying them must not bring up
    // the notice.
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(ConfigDialog, FontAndColourShowInPreviewAtOnceAndInTextAreasAfterApply)
{
    TWirlexForm& w = Window();
    TConfigForm* d = Open();
    // A value that no dialog here uses. If the colour hook were not called, it would still be
    // there and the comparison with black would fail.
    TColor colorDialogStart = 0xABCDEF;
    // The hook stands in for the user: it edits the dialog object it is given by reference, and
    // its return value says whether the dialog was confirmed.
    FontDialogHook = [](TFontDialog& dialog) {
        dialog.Font.setFamily(QStringLiteral("Noto Sans Mono CJK JP"));
        dialog.Font.setPointSize(15);
        dialog.Font.setUnderline(true);
        dialog.FontColor = 0x0000FF;
        return true;
    };
    ColorDialogHook = [&colorDialogStart](TColorDialog& dialog) {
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
    // Read straight from the palette rather than through BackColor, so the conversion from TColor
    // to the painted colour is checked too.
    EXPECT_EQ(d->memTerm->palette().color(QPalette::Base), QColor(0, 0x80, 0));
    // Until Apply the window keeps its own font; the choice lives in the preview alone.
    EXPECT_NE(TextPane(w)->font().family(), "Noto Sans Mono CJK JP");

    Click(d->btnTermBGColor);
    EXPECT_EQ(colorDialogStart, TColor(0x008000));  // its own last colour

    Click(d->btnApply);
    for (QWidget* area : TextAreas(w)) {
        EXPECT_EQ(area->font().family(), "Noto Sans Mono CJK JP");
        EXPECT_EQ(area->font().pointSize(), 15);
        EXPECT_TRUE(area->font().underline());
        EXPECT_EQ(FontColor(area), TColor(0x0000FF));
        EXPECT_EQ(BackColor(area), TColor(0x008000));
    }

    // The hook changes the colour and then reports a cancel. The preview must keep its earlier
    // 0x0000FF, so the dialog may take over values only when the result is true.
    FontDialogHook = [](TFontDialog& dialog) {
        dialog.FontColor = 0xFFFFFF;
        return false;  // cancelled
    };
    Click(d->btnTermFont);
    EXPECT_EQ(FontColor(d->memTerm), TColor(0x0000FF));
}

// ---- The font dialog as the user sees it: its family, style and size lists from left
// to right and its OK button, driven with mouse clicks.

struct FontDialogView {
    // These pointers refer to widgets of the running font dialog and are not owned. They are good
    // only inside the `drive` callback, as the dialog closes right after it.
    QDialog* dialog = nullptr;
    QListView* families = nullptr;
    QListView* styles = nullptr;
    QListView* sizes = nullptr;

    static QStringList Items(const QListView* list)
    {
        QStringList items;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            items << list->model()->index(row, 0).data().toString();
        return items;
    }
    static QString Current(const QListView* list) { return list->currentIndex().data().toString(); }

    // Returns void because ASSERT_GE needs that. A failed assertion leaves only this function, and
    // the calling lambda goes on to its next line.
    static void Pick(QListView* list, const QString& text)
    {
        const int row = int(Items(list).indexOf(text));
        ASSERT_GE(row, 0) << text.toStdString() << " is not offered";
        const QModelIndex index = list->model()->index(row, 0);
        // The row has to be scrolled into view first: visualRect gives a position relative to the
        // viewport, and for a row outside the visible part the click would miss it.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        EXPECT_EQ(Current(list).toStdString(), text.toStdString());
    }

    void Ok() const
    {
        for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
            if (box->isVisible() && box->button(QDialogButtonBox::Ok))
                QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
};

// Clicks the font button and, once the font dialog runs its own event loop, hands it to
// `drive`; a dialog that `drive` leaves open is cancelled so the test cannot hang.
void DriveFontDialog(QPushButton* fontButton, const std::function<void(FontDialogView&)>& drive)
{
    // The click at the end does not return while the modal dialog runs its event loop, so the work
    // is done by a timer that fires inside that loop. The flag records that a dialog was met and
    // driven.
    bool driven = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The timer starts before the dialog exists, so early ticks may find nothing and simply
        // wait for the next. The flag and the stopped timer also keep `drive` from being entered a
        // second time if it processes events itself.
        if (!dialog || driven)
            return;
        driven = true;
        poll.stop();
        QList<QListView*> lists;
        // Lists that are not on screen, such as the popup list of a combo box, are left out;
        // otherwise the count of three and the roles given by position would be wrong.
        for (QListView* list : dialog->findChildren<QListView*>())
            if (list->isVisible())
                lists << list;
        // findChildren follows the object tree, not the layout, so the lists are put in order by
        // their place on the screen. Global coordinates are used because the lists need not share
        // a parent.
        std::sort(lists.begin(), lists.end(),
                  [](QListView* a, QListView* b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
        if (lists.size() == 3) {
            FontDialogView view{dialog, lists[0], lists[1], lists[2]};
            drive(view);
        } else {
            ADD_FAILURE() << "the font dialog shows " << lists.size() << " lists";
        }
        // Ends the dialog's event loop if `drive` did not confirm it. This also runs when the
        // number of lists was wrong, so a failure is reported and the click below still returns.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    QTest::mouseClick(fontButton, Qt::LeftButton);
    EXPECT_TRUE(driven) << "no font dialog was shown";
}

bool Upright(const QString& family, const QString& style)
{
    // Slanted styles and those of demi-bold weight or heavier are ruled out; light, normal and
    // medium ones count as upright.
    return !QFontDatabase::italic(family, style) && QFontDatabase::weight(family, style) < QFont::DemiBold;
}

// Each case: the name the settings file gives, and the size picked in the dialog (none:
// the dialog is confirmed as it opened).
struct FontNameCase {
    const char* fontName;
    const char* pickedSize;
    int appliedSize;
};

class ConfigFontNames : public ConfigDialog, public ::testing::WithParamInterface<FontNameCase> {};

TEST_P(ConfigFontNames, DialogOpensOnTheFontInUseAndKeepsItsNameAndStyle)
{
    const FontNameCase& c = GetParam();
    const QString fontName = QString::fromUtf8(c.fontName);
    WriteIni({"[Form]", "FontName=" + fontName, "FontSize=9"});
    TWirlexForm& w = Window();
    TConfigForm* d = Open();
    const QFont before = d->memTerm->font();
    // The font object carries the name that was asked for, while QFontInfo tells which installed
    // family is really drawn. The two differ when the requested family is missing, and the test
    // depends on keeping them apart.
    const QFontInfo inUse(before);
    ASSERT_TRUE(QFontDatabase::writingSystems(inUse.family()).contains(QFontDatabase::Japanese))
        << "the stand-in is " << inUse.family().toStdString();

    DriveFontDialog(d->btnTermFont, [&](FontDialogView& fonts) {
        const QStringList offered = FontDialogView::Items(fonts.families);
        EXPECT_TRUE(offered.contains(QStringLiteral("Noto Sans Mono CJK JP")));
        EXPECT_FALSE(offered.contains(QStringLiteral("Noto Sans CJK JP")));  // proportional
        for (const QString& family : offered)
            EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese))
                << family.toStdString() << " cannot draw Japanese";
        // The dialog must select the family that is really in use, as the requested name may not
        // be in the list at all.
        EXPECT_EQ(FontDialogView::Current(fonts.families).toStdString(), inUse.family().toStdString());
        EXPECT_EQ(FontDialogView::Current(fonts.styles).toStdString(), inUse.styleName().toStdString());
        EXPECT_TRUE(Upright(inUse.family(), FontDialogView::Current(fonts.styles)));
        EXPECT_EQ(FontDialogView::Current(fonts.sizes).toStdString(), "9");
        if (c.pickedSize)
            FontDialogView::Pick(fonts.sizes, c.pickedSize);
        fonts.Ok();
    });
    if (!c.pickedSize) {
        EXPECT_EQ(d->memTerm->font(), before);
    }

    Click(d->btnApply);
    for (QWidget* area : TextAreas(w)) {
        // Picking another size must not change the name either: after choosing 14 the areas still
        // ask for the family from the settings file, now at 14 points.
        EXPECT_EQ(area->font().family().toStdString(), fontName.toStdString());
        EXPECT_EQ(area->font().pointSize(), c.appliedSize);
        EXPECT_EQ(area->font().style(), QFont::StyleNormal) << area->objectName().toStdString();
        EXPECT_EQ(area->font().weight(), before.weight());
    }
    w.SaveIniFile();
    EXPECT_EQ(IniValue(ReadIni(), "Form", "FontName").toStdString(), fontName.toStdString());
    EXPECT_EQ(IniValue(ReadIni(), "Form", "FontSize"), QString::number(c.appliedSize));
}

// Both spellings of the name are tried, each once confirmed as opened, where the size stays at the
// 9 from the file, and once with a new size picked.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigFontNames,
                         ::testing::Values(FontNameCase{"MS GOTHIC", nullptr, 9}, FontNameCase{"ＭＳ ゴシック", nullptr, 9},
                                           FontNameCase{"MS GOTHIC", "14", 14}, FontNameCase{"ＭＳ ゴシック", "12", 12}));

// Fixed-pitch families with an oblique style, in use though they draw no Japanese; one
// names its upright style "Regular", the other "Book".
class ConfigFontStyles : public ConfigDialog, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConfigFontStyles, FontDialogComesBackOnTheStyleChosenLast)
{
    const QString family = QString::fromUtf8(GetParam());
    // The test needs the family to be installed with an oblique style, so it stops here at once if
    // the machine lacks it.
    ASSERT_TRUE(QFontDatabase::styles(family).contains(QStringLiteral("Oblique")));
    WriteIni({"[Form]", "FontName=" + family, "FontSize=11"});
    TConfigForm* d = Open();

    const QString upright = QFontInfo(d->memTerm->font()).styleName();
    ASSERT_TRUE(Upright(family, upright)) << upright.toStdString();
    // The sequence goes from upright to slanted, back to upright, and then confirms upright again,
    // so both directions and the choice of the style already selected are covered.
    for (const QString& style : {QStringLiteral("Oblique"), upright, upright}) {
        DriveFontDialog(d->btnTermFont, [&](FontDialogView& fonts) {
            EXPECT_EQ(FontDialogView::Current(fonts.families).toStdString(), family.toStdString());
            FontDialogView::Pick(fonts.styles, style);
            fonts.Ok();
        });
        EXPECT_EQ(d->memTerm->font().italic(), style != upright) << style.toStdString();
        EXPECT_EQ(d->memTerm->font().family().toStdString(), family.toStdString());
        EXPECT_EQ(d->memTerm->font().pointSize(), 11);
        // The dialog is opened again only to see where it starts. The callback leaves it open, so
        // DriveFontDialog cancels it and the font stays as chosen.
        DriveFontDialog(d->btnTermFont, [&](FontDialogView& fonts) {
            EXPECT_EQ(FontDialogView::Current(fonts.styles).toStdString(), style.toStdString());
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Families, ConfigFontStyles, ::testing::Values("FreeMono", "DejaVu Sans Mono"));

// ---- Scroll-back: a typed value outside 50 to 1000 is brought to the nearer limit.

struct TypedScrollBack {
    const char* typed;
    int applied;
};

class ConfigScrollBack : public ConfigDialog, public ::testing::WithParamInterface<TypedScrollBack> {};

TEST_P(ConfigScrollBack, TypedValueAppliesWithinTheRange)
{
    TConfigForm* d = Open();
    EXPECT_EQ(d->seDisplayBufSize->toolTip(), QStringLiteral("画面バッファサイズです。50～1000まで選択できます"));
    d->seDisplayBufSize->setFocus();
    // Selecting the old number makes the typed digits replace it instead of being inserted into
    // it.
    d->seDisplayBufSize->selectAll();
    QTest::keyClicks(d->seDisplayBufSize, GetParam().typed);
    // The text may be out of range while it is being typed: 5000 stays visible although the limit
    // is 1000. The limit takes effect when the value is applied or confirmed with Return.
    EXPECT_EQ(d->seDisplayBufSize->text().toStdString(), GetParam().typed);  // every digit is taken
    Click(d->btnApply);
    EXPECT_EQ(Window().Settings().DisplayBufSize, GetParam().applied);
    QTest::keyClick(d->seDisplayBufSize, Qt::Key_Return);
    EXPECT_EQ(d->seDisplayBufSize->text().toStdString(), std::to_string(GetParam().applied));
}

// 49 and 1001 lie just outside the range and move by one, to 50 and 1000; 20 and 5000 lie far
// outside and go to the same limits; 640 is within the range and stays.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigScrollBack,
                         ::testing::Values(TypedScrollBack{"20", 50}, TypedScrollBack{"5000", 1000},
                                           TypedScrollBack{"1001", 1000}, TypedScrollBack{"49", 50},
                                           TypedScrollBack{"640", 640}));

TEST_F(ConfigDialog, MarginEditsStepOnlyAndMoveThePreview)
{
    TConfigForm* d = Open();
    d->seTopMargin->setFocus();
    // Typed digits are ignored in the margin boxes, so the value stays at its starting 0. It
    // changes with the arrow keys: two steps up give 2, and one step down from 0 gives -1, so
    // negative margins are allowed.
    QTest::keyClicks(d->seTopMargin, "57");
    EXPECT_EQ(d->seTopMargin->value(), 0);
    QTest::keyClick(d->seTopMargin, Qt::Key_Up);
    QTest::keyClick(d->seTopMargin, Qt::Key_Up);
    EXPECT_EQ(d->seTopMargin->value(), 2);
    QTest::keyClick(d->seRightMargin, Qt::Key_Down);
    EXPECT_EQ(d->seRightMargin->value(), -1);
    d->seDisplayBufSize->setValue(5000);
    EXPECT_EQ(d->seDisplayBufSize->value(), 1000);

    // The preview lays its text out inside the margins.
    auto firstCharacterLeft = [d] {
        // Lets the pending layout work finish, as the cursor rectangle would otherwise still be
        // measured with the old margin.
        QApplication::processEvents();
        const QRect cursor = d->memTerm->cursorRect(QTextCursor(d->memTerm->document()));
        // The cursor position is relative to the viewport, and a margin may move the viewport
        // itself, so it is converted to the preview's own coordinates before it is compared.
        return d->memTerm->viewport()->mapTo(d->memTerm, cursor.topLeft()).x();
    };
    d->seLeftMargin->setValue(30);
    const int inward = firstCharacterLeft();
    d->seLeftMargin->setValue(0);
    // A margin of 30 should move the text by about 30 pixels compared with 0; asking for 25 leaves
    // a little room for the layout.
    EXPECT_GE(inward, firstCharacterLeft() + 25);
}

TEST_F(ConfigDialog, ApplyReconfiguresAnOpenPortAtOnce)
{
    PtyDevice device;
    TWirlexForm& w = Window();
    Controls(w).ComPort()->SetPortNo(device.PortNo());
    Controls(w).ComPort()->Open();
    ASSERT_TRUE(Controls(w).ComPort()->IsOpen());
    // Both flags must be clear at the start, otherwise finding them set after Apply would prove
    // nothing.
    ASSERT_FALSE(device.SlaveTermios().ControlFlags & CSTOPB);
    ASSERT_FALSE(device.SlaveTermios().InputFlags & IXON);

    TConfigForm* d = Open();
    // Item 2 is csb2, seen on the device as CSTOPB; flow control item 3 is cfcXonXoff, seen as
    // IXON and IXOFF. The port is not closed in between, so Apply has to reach the open device.
    Click(d->rgStopBits->Button(2));
    Click(d->rgFlowControl->Button(3));
    Click(d->btnApply);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_TRUE(device.SlaveTermios().ControlFlags & CSTOPB);
    EXPECT_TRUE(device.SlaveTermios().InputFlags & IXON);
    EXPECT_TRUE(device.SlaveTermios().InputFlags & IXOFF);
    // The window belongs to the fixture and outlives `device`, a local of this test, so the port
    // is closed while the device still exists.
    Controls(w).ComPort()->Close();
}

TEST_F(ConfigDialog, NumberBoxesTakeDigitsOnly)
{
    TConfigForm* d = Open();
    d->leSendBufSize->clear();
    // The letter, the minus sign and the space are dropped one by one while the digits around them
    // are kept, which leaves 4096.
    QTest::keyClicks(d->leSendBufSize, "4a0-9 6");
    EXPECT_EQ(d->leSendBufSize->text(), "4096");
}

TEST_F(ConfigDialog, EachClickOpensAnotherDialogAndEscapeDoesNotCloseIt)
{
    TConfigForm* first = Open();
    TConfigForm* second = Open();
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(first->parentWidget(), &Window());
    // In a plain QDialog Escape rejects and Return presses the default button. Here neither key
    // may close the dialog.
    QTest::keyClick(second, Qt::Key_Escape);
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_TRUE(second->isVisible());
    second->close();
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(Window().findChildren<TConfigForm*>().size(), 2);  // hidden, kept until the window goes
}

TEST_F(ConfigDialog, ClientAreaAndControlsKeepTheirPlaces)
{
    TConfigForm* d = Open();
    EXPECT_EQ(d->size(), QSize(490, 331));
    // geometry() is relative to the parent widget. Controls inside a group box are therefore given
    // in that box's coordinates, which is why leSendBufSize and leRecvTimeout have the same place
    // in different groups.
    const std::pair<QWidget*, QRect> places[] = {
        {d->rgBitLength, {8, 8, 226, 41}},       {d->rgStopBits, {8, 54, 226, 41}},
        {d->rgFlowControl, {8, 102, 226, 65}},   {d->GroupBox1, {8, 177, 226, 52}},
        {d->leSendBufSize, {48, 21, 58, 22}},    {d->leRecvBufSize, {152, 21, 58, 22}},
        {d->GroupBox2, {8, 237, 226, 52}},       {d->leRecvTimeout, {48, 21, 58, 22}},
        {d->leSendTimeout, {152, 21, 58, 22}},   {d->GroupBox4, {240, 8, 241, 281}},
        {d->seTopMargin, {100, 16, 41, 23}},     {d->memTerm, {56, 42, 129, 127}},
        {d->seLeftMargin, {8, 94, 41, 23}},      {d->seRightMargin, {192, 94, 41, 23}},
        {d->seBottomMargin, {100, 176, 41, 23}}, {d->btnTermFont, {14, 208, 73, 25}},
        {d->btnTermBGColor, {155, 208, 73, 25}}, {d->seDisplayBufSize, {152, 248, 73, 23}},
        {d->btnCfgReset, {8, 296, 75, 25}},      {d->btnOK, {240, 296, 75, 25}},
        {d->btnApply, {323, 296, 75, 25}},       {d->btnCancel, {406, 296, 75, 25}},
    };
    for (const auto& [control, place] : places)
        EXPECT_EQ(control->geometry(), place) << control->objectName().toStdString();
    EXPECT_EQ(d->Label1->pos(), QPoint(16, 252));

    // Each radio item shows whole: below its group's caption, inside the group, and as
    // tall as its text and indicator (the style's hint adds focus margins that a group
    // one row high has no room for).
    for (TRadioGroup* group : {d->rgBitLength, d->rgStopBits, d->rgFlowControl}) {
        // The option is filled by hand because QGroupBox's own initStyleOption is protected. The
        // title and the label and frame flags are needed for the style to work out where the
        // caption lies.
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect caption = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        for (int i = 0; i < group->Count(); ++i) {
            const QRect item = group->Button(i)->geometry();
            const std::string name = group->objectName().toStdString() + " " + group->Button(i)->text().toStdString();
            EXPECT_GT(item.top(), caption.bottom()) << name;
            EXPECT_TRUE(group->rect().contains(item)) << name;
            EXPECT_GE(item.height(), QFontMetrics(group->Button(i)->font()).height()) << name;
            EXPECT_GE(item.height(), group->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight)) << name;
        }
    }
}

TEST_F(ConfigDialog, ControlsWithoutCaptionsHaveAccessibleNames)
{
    TConfigForm* d = Open();
    // The list type is spelled out because the controls have different classes, from which no
    // common type could be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{d->seTopMargin, d->seBottomMargin, d->seLeftMargin,
                                                            d->seRightMargin, d->memTerm, d->leSendBufSize,
                                                            d->leRecvBufSize, d->leRecvTimeout, d->leSendTimeout})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    // The scroll-back box is described by its visible label through the buddy link, so it is not
    // in the list above.
    EXPECT_EQ(d->Label1->buddy(), d->seDisplayBufSize);
}

// The arrival-time box: shows the current setting, changes it (and the text pane's
// gutter) only on Apply or OK, and goes back to off with the standard values.
TEST_F(ConfigDialog, TimestampBoxSwitchesTheGutterOnApply)
{
    TConfigForm* d = Open();
    EXPECT_FALSE(d->chbShowTimestamps->isChecked());
    EXPECT_EQ(d->chbShowTimestamps->text(), QStringLiteral("受信時刻を表示"));
    // Ticks the box and cancels: neither the setting nor the pane may change, and the next dialog
    // starts from the setting, not from what was ticked here.
    Click(d->chbShowTimestamps);
    Click(d->btnCancel);
    EXPECT_FALSE(Window().Settings().ShowTimestamps);
    EXPECT_FALSE(TextPane(Window())->ArrivalTimesShown());

    d = Open();
    Click(d->chbShowTimestamps);
    Click(d->btnApply);
    EXPECT_TRUE(Window().Settings().ShowTimestamps);
    EXPECT_TRUE(TextPane(Window())->ArrivalTimesShown());
    // The code pane has no arrival times to show (TCodePane has no gutter).

    d = Open();
    EXPECT_TRUE(d->chbShowTimestamps->isChecked());
    // The reset unticks the box in the dialog; the gutter goes away only with the OK that follows.
    Click(d->btnCfgReset);
    EXPECT_FALSE(d->chbShowTimestamps->isChecked());
    Click(d->btnOK);
    EXPECT_FALSE(Window().Settings().ShowTimestamps);
    EXPECT_FALSE(TextPane(Window())->ArrivalTimesShown());
}

// A box fits whole in the terminal group, clear of every other control there.
void ExpectInAFreeStripOfTheTerminalGroup(TConfigForm* d, QCheckBox* box)
{
    // Geometries can be compared only between widgets with the same parent, so a box placed
    // elsewhere ends the check here.
    ASSERT_EQ(box->parentWidget(), d->GroupBox4);
    EXPECT_TRUE(d->GroupBox4->contentsRect().contains(box->geometry()));
    EXPECT_GE(box->width(), box->sizeHint().width());
    EXPECT_GE(box->height(), QFontMetrics(box->font()).ascent());
    // Only direct children are looked at, because deeper ones, such as the edit field inside a
    // spin box, have coordinates relative to another widget.
    for (QWidget* other : d->GroupBox4->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != box && other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(box->geometry())) << other->objectName().toStdString();
        }
    }
}

TEST_F(ConfigDialog, TimestampBoxSitsInAFreeStripOfTheTerminalGroup)
{
    TConfigForm* d = Open();
    ExpectInAFreeStripOfTheTerminalGroup(d, d->chbShowTimestamps);
}

TEST_F(ConfigDialog, HoldViewBoxSitsInAFreeStripOfTheTerminalGroup)
{
    TConfigForm* d = Open();
    ExpectInAFreeStripOfTheTerminalGroup(d, d->chbHoldView);
}

// The hold-view box: shows the current setting, changes it (for both panes) only on
// Apply or OK, and goes back to off with the standard values.
TEST_F(ConfigDialog, HoldViewBoxSwitchesBothPanesOnApply)
{
    TConfigForm* d = Open();
    EXPECT_FALSE(d->chbHoldView->isChecked());
    EXPECT_EQ(d->chbHoldView->text(), QStringLiteral("表示位置を保持"));
    Click(d->chbHoldView);
    Click(d->btnCancel);
    EXPECT_FALSE(Window().Settings().HoldView);
    EXPECT_FALSE(TextPane(Window())->HoldsView());

    d = Open();
    Click(d->chbHoldView);
    Click(d->btnApply);
    EXPECT_TRUE(Window().Settings().HoldView);
    EXPECT_TRUE(TextPane(Window())->HoldsView());
    // One setting serves both panes, so the code pane is checked along with the text pane, here
    // and after the reset.
    EXPECT_TRUE(CodePane(Window())->HoldsView());

    d = Open();
    EXPECT_TRUE(d->chbHoldView->isChecked());
    Click(d->btnCfgReset);
    EXPECT_FALSE(d->chbHoldView->isChecked());
    Click(d->btnOK);
    EXPECT_FALSE(Window().Settings().HoldView);
    EXPECT_FALSE(TextPane(Window())->HoldsView());
    EXPECT_FALSE(CodePane(Window())->HoldsView());
}

}  // namespace

// The settings beyond the design's: a menu button beside the auto-reconnect box, in the
// dialog's unchanged client area. Its 転送... opens a small dialog; what that sets goes out
// only on Apply or OK.
TEST_F(ConfigDialog, TransferOptionsFromTheMoreButtonApplyOnApply)
{
    TConfigForm* d = Open();
    ASSERT_NE(d->btnMoreSettings, nullptr);
    EXPECT_EQ(d->size(), QSize(490, 331));
    EXPECT_TRUE(QRect(0, 0, 490, 331).contains(d->btnMoreSettings->geometry()));
    EXPECT_GE(d->btnMoreSettings->width(), d->btnMoreSettings->fontMetrics().horizontalAdvance(d->btnMoreSettings->text()));
    for (QWidget* other : d->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isVisibleTo asks whether a control would show within the dialog, so hidden controls may
        // share the button's place without failing the test.
        if (other != d->btnMoreSettings && other->isVisibleTo(d)) {
            EXPECT_FALSE(other->geometry().intersects(d->btnMoreSettings->geometry())) << other->objectName().toStdString();
        }
    }
    QStringList items;
    for (QAction* action : d->btnMoreSettings->menu()->actions())
        items << action->text();
    EXPECT_EQ(items, QStringList({QStringLiteral("転送..."), QStringLiteral("リモートポート...")}));

    struct Answer {
        bool accept;
        bool oneK;
        int lineMs;
    };
    // The same values are first rejected and then accepted. In both rounds the window's setting
    // must still be off afterwards; only the Apply below puts the accepted values in force.
    for (const Answer answer : {Answer{false, true, 30}, Answer{true, true, 30}}) {
        // The hook receives the options dialog in place of the user and returns its result code.
        // The fixture clears only the font and colour hooks, so this one is put back to null right
        // after each use, before `answer` goes out of scope.
        ModalDialogHook = [&](QDialog* dialog) {
            auto* options = qobject_cast<TTransferOptionsDialog*>(dialog);
            EXPECT_NE(options, nullptr);
            options->chkTransferOneK->setChecked(answer.oneK);
            options->seTransferLineDelay->setValue(answer.lineMs);
            return answer.accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        d->actTransferOptions->trigger();
        ModalDialogHook = nullptr;
        EXPECT_FALSE(Window().Settings().TransferOneK) << "nothing in force before Apply";
    }
    Click(d->btnApply);
    EXPECT_TRUE(Window().Settings().TransferOneK);
    EXPECT_EQ(Window().Settings().TransferLineDelayMs, 30);
    // The byte delay was not touched in the options dialog, so it must still be 0 after the other
    // two values were applied.
    EXPECT_EQ(Window().Settings().TransferByteDelayMs, 0);

    // A later dialog starts from what is in force.
    d = Open();
    // This round only reads the controls and then rejects, so nothing is changed by looking.
    ModalDialogHook = [&](QDialog* dialog) {
        auto* options = qobject_cast<TTransferOptionsDialog*>(dialog);
        EXPECT_TRUE(options->chkTransferOneK->isChecked());
        EXPECT_EQ(options->seTransferLineDelay->value(), 30);
        return int(QDialog::Rejected);
    };
    d->actTransferOptions->trigger();
    ModalDialogHook = nullptr;
}
