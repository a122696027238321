// The main window as it opens, its controls, hints and the connection controls that
// work without a device.
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "WindowControls.h"
#include "ComboPick.h"
#include "FindControl.h"
#include "WindowFixture.h"
#include "ui/app/Application.h"
#include "ui/mainwindow/WirlexIcons.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/widgets/ReceivePane.h"

namespace {

// Adds nothing to WindowTest. The empty subclass only gives these tests a suite name of their own,
// and `form` and the helpers come from the base.
class WindowStart : public WindowTest {};

// The hint text that reaches the application's hint event when the pointer rests over
// `widget`; empty when no hint shows there.
QString HintOver(QWidget* widget)
{
    TApplication* app = TApplication::Instance();
    // The handler in place is copied first and put back after the send, so the swap lasts for one
    // event and later tests find the application's own routing again.
    const TShowHintEvent routed = app->OnShowHint;
    QString shown;
    // The lambda writes to the local `shown` by reference, so it must not stay installed once this
    // function returns.
    app->OnShowHint = [&](QString& hint, bool&, const THintInfo&) { shown = hint; };
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    // sendEvent delivers at once instead of queueing, so `shown` is final on the next line. If no
    // handler call comes, it keeps its initial empty value.
    QApplication::sendEvent(widget, &event);
    app->OnShowHint = routed;
    return shown;
}

}  // namespace

// Nothing is clicked or typed before the checks, so they see the window exactly as the fixture
// hands it over.
TEST_F(WindowStart, OpensClosedWithZeroCountersAndCodeZero)
{
    EXPECT_EQ(form->windowTitle(), "Wirlex");
    EXPECT_EQ(form->StatusText(0), "Port is closed.");
    EXPECT_EQ(form->StatusText(1), "RX: 0");
    EXPECT_EQ(form->StatusText(2), "TX: 0");
    // Code zero as each field writes it: no character, eight binary digits, a plain decimal 0 and
    // two hex digits.
    EXPECT_EQ(Controls(*form).edChr()->text(), "");
    EXPECT_EQ(Controls(*form).edBin()->text(), "00000000");
    EXPECT_EQ(Controls(*form).edDec()->text(), "0");
    EXPECT_EQ(Controls(*form).edHex()->text(), "00");
    // The status texts and the counter object are separate: one can be changed without the other,
    // so both are checked.
    EXPECT_EQ(form->Counters().Received(), 0);
    EXPECT_EQ(form->Counters().Transmitted(), 0);
    EXPECT_FALSE(Controls(*form).ComPort()->IsOpen());
}

TEST_F(WindowStart, EnablesOnlyWhatWorksWithThePortClosed)
{
    // Controls of different classes are held as QWidget* so that one loop can test them all. The
    // object name in the message tells which one failed.
    const std::vector<QWidget*> enabled = {
        Controls(*form).tbtnConnect(), Controls(*form).cbxBaudRate(), Controls(*form).cbxPort(), Controls(*form).cbxParity(), Controls(*form).tbtnConfig(), Controls(*form).tbtnAbout(),
        Controls(*form).tbtnQuit(), Controls(*form).edChr(), Controls(*form).edBin(), Controls(*form).edDec(), Controls(*form).edHex(), Controls(*form).sgSendData(), Controls(*form).btnAddQueue(),
        Controls(*form).btnDelQueue(), Controls(*form).btnDelAllQueue(), Controls(*form).seSendIntVal(), Controls(*form).btnClearTransMemo(), Controls(*form).rbSelSeq(),
        Controls(*form).rbSelEnter(), Controls(*form).tbOutClear(), Controls(*form).chbShowASCII(), Controls(*form).chbInsEnter(), Controls(*form).Memo1(), Controls(*form).Memo2(),
        Controls(*form).cbxShowCode(), Controls(*form).chkConfirmVZL6()};
    for (QWidget* widget : enabled)
        EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    // The casts are needed because a braced list in a range-for must deduce a single element type,
    // and these controls have different ones.
    for (QWidget* widget : {static_cast<QWidget*>(Controls(*form).tbtnDisconnect()), static_cast<QWidget*>(Controls(*form).btnSendSeq()),
                            static_cast<QWidget*>(Controls(*form).btnSendQueue()), static_cast<QWidget*>(Controls(*form).memIn())})
        EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
    // The send timer has its 400 ms interval before it is ever started, although the interval
    // field itself starts at 0.
    EXPECT_FALSE(Controls(*form).tmSend()->isActive());
    EXPECT_EQ(Controls(*form).tmSend()->interval(), 400);
}

TEST_F(WindowStart, WithoutASettingsFileTakesTheFirstStartValues)
{
    // Index -1 is Qt's value for no current item, so the port box has no entry selected at all,
    // not even its off entry.
    EXPECT_EQ(Controls(*form).cbxPort()->currentIndex(), -1);
    EXPECT_EQ(Controls(*form).cbxPort()->OffText(), "COM接続");
    // The placeholder is an item of the list and counts among the 19: it sits at index 0 and the
    // rates take 1 to 18, which the bit rate picking test relies on.
    EXPECT_EQ(Controls(*form).cbxBaudRate()->currentText(), "ボーレート");
    EXPECT_EQ(Controls(*form).cbxBaudRate()->count(), 19);
    EXPECT_EQ(Controls(*form).cbxParity()->currentIndex(), 0);
    EXPECT_EQ(Controls(*form).cbxShowCode()->currentIndex(), 0);
    EXPECT_EQ(Tag(Controls(*form).cbxShowCode()), 0);
    EXPECT_TRUE(Controls(*form).rbSelSeq()->isChecked());
    EXPECT_TRUE(Controls(*form).chbShowASCII()->isChecked());
    EXPECT_TRUE(Controls(*form).chbInsEnter()->isChecked());
    EXPECT_FALSE(Controls(*form).chkConfirmVZL6()->isChecked());
    EXPECT_EQ(Controls(*form).seSendIntVal()->value(), 0);
    EXPECT_EQ(Controls(*form).seSendIntVal()->maximum(), 60000);
    EXPECT_EQ(form->size(), QSize(660, 660));
    const TWindowSettings& settings = form->Settings();
    EXPECT_EQ(settings.DisplayBufSize, 100);
    // One comparison covers the four margins: a single positive one makes the sum differ from 0.
    EXPECT_EQ(settings.TermLeftMargin + settings.TermRightMargin + settings.TermTopMargin + settings.TermBottomMargin, 0);

    // The placeholders reach no property: the component keeps its own rate and parity,
    // and no port is chosen.
    TCommX defaults;
    // Compared with a freshly built component instead of literals, so the check holds whatever
    // rate and parity TCommX starts with.
    EXPECT_EQ(Controls(*form).ComPort()->BitRate(), defaults.BitRate());
    EXPECT_EQ(Controls(*form).ComPort()->ParityBit(), defaults.ParityBit());
    EXPECT_EQ(Controls(*form).ComPort()->PortNo(), -1);
    EXPECT_EQ(Controls(*form).ComPort()->CharSize(), 8);
    EXPECT_EQ(Controls(*form).ComPort()->StopBit(), csb1);
    EXPECT_EQ(Controls(*form).ComPort()->FlowCtrl(), cfcNone);
    EXPECT_EQ(Controls(*form).ComPort()->BufLenTrans(), 2048);
    EXPECT_EQ(Controls(*form).ComPort()->BufLenReceive(), 2048);
    EXPECT_EQ(Controls(*form).ComPort()->TimeOutTrans(), 3000);
    EXPECT_EQ(Controls(*form).ComPort()->TimeOutReceive(), 3000);

    // The terminal look of the text pane is copied to the code pane and the input area.
    EXPECT_EQ(Controls(*form).Memo1()->font().family(), "MS GOTHIC");
    EXPECT_EQ(Controls(*form).Memo1()->font().pointSize(), 9);
    for (QWidget* other : {static_cast<QWidget*>(Controls(*form).Memo2()), static_cast<QWidget*>(Controls(*form).memIn())}) {
        // QFont::family() gives the name that was asked for, not the font the system puts in its
        // place, so this passes on machines where that font is not installed.
        EXPECT_EQ(other->font().family(), Controls(*form).Memo1()->font().family());
        EXPECT_EQ(other->font().pointSize(), 9);
        EXPECT_EQ(other->palette().color(QPalette::Text), QColor(Qt::black));
        EXPECT_EQ(other->palette().color(QPalette::Base), QColor(Qt::white));
    }
}

// Ties each accessor to the object name, since other tests look controls up by that string.
// Accessible names, icons, shortcuts and the about menu are checked along the way.
TEST_F(WindowStart, EveryControlIsFoundByItsNameAndNamedForAssistiveTools)
{
    // The element type is QObject* because the list mixes widgets with actions, menus and a timer,
    // which are no widgets or share no closer base.
    const std::vector<std::pair<QObject*, const char*>> named = {
        {Controls(*form).ToolBar1(), "ToolBar1"}, {Controls(*form).tbtnConnect(), "tbtnConnect"}, {Controls(*form).tbtnDisconnect(), "tbtnDisconnect"},
        {Controls(*form).Panel6(), "Panel6"}, {Controls(*form).cbxBaudRate(), "cbxBaudRate"}, {Controls(*form).cbxPort(), "cbxPort"},
        {Controls(*form).cbxParity(), "cbxParity"}, {Controls(*form).tbtnConfig(), "tbtnConfig"}, {Controls(*form).tbtnAbout(), "tbtnAbout"},
        {Controls(*form).tbtnQuit(), "tbtnQuit"}, {Controls(*form).Panel7(), "Panel7"}, {Controls(*form).Panel1(), "Panel1"}, {Controls(*form).Panel8(), "Panel8"},
        {Controls(*form).Label6(), "Label6"}, {Controls(*form).Label1(), "Label1"}, {Controls(*form).Label2(), "Label2"}, {Controls(*form).Label3(), "Label3"},
        {Controls(*form).Label4(), "Label4"}, {Controls(*form).edChr(), "edChr"}, {Controls(*form).edBin(), "edBin"}, {Controls(*form).edDec(), "edDec"},
        {Controls(*form).edHex(), "edHex"}, {Controls(*form).chkConfirmVZL6(), "chkConfirmVZL6"}, {Controls(*form).sgSendData(), "sgSendData"},
        {Controls(*form).Label5(), "Label5"}, {Controls(*form).rbSelSeq(), "rbSelSeq"}, {Controls(*form).rbSelEnter(), "rbSelEnter"}, {Controls(*form).memIn(), "memIn"},
        {Controls(*form).btnAddQueue(), "btnAddQueue"}, {Controls(*form).btnDelQueue(), "btnDelQueue"}, {Controls(*form).btnDelAllQueue(), "btnDelAllQueue"},
        {Controls(*form).btnSendSeq(), "btnSendSeq"}, {Controls(*form).btnSendQueue(), "btnSendQueue"}, {Controls(*form).Label8(), "Label8"},
        {Controls(*form).seSendIntVal(), "seSendIntVal"}, {Controls(*form).btnClearTransMemo(), "btnClearTransMemo"}, {Controls(*form).Panel5(), "Panel5"},
        {Controls(*form).Panel4(), "Panel4"}, {Controls(*form).Splitter1(), "Splitter1"}, {Controls(*form).Panel3(), "Panel3"}, {Controls(*form).Panel2(), "Panel2"},
        {Controls(*form).ToolBar3(), "ToolBar3"}, {Controls(*form).tbOutClear(), "tbOutClear"}, {Controls(*form).chbShowASCII(), "chbShowASCII"},
        {Controls(*form).chbInsEnter(), "chbInsEnter"}, {Controls(*form).Memo1(), "Memo1"}, {Controls(*form).Label7(), "Label7"},
        {Controls(*form).cbxShowCode(), "cbxShowCode"}, {Controls(*form).Memo2(), "Memo2"}, {Controls(*form).StatusBar(), "StatusBar"},
        {Controls(*form).popHelp(), "popHelp"}, {Controls(*form).showHelp(), "showHelp"}, {Controls(*form).showVersion(), "showVersion"},
        {Controls(*form).popMenu(), "popMenu"}, {Controls(*form).popMenuCopy(), "popMenuCopy"}, {Controls(*form).popMenuPaste(), "popMenuPaste"},
        {Controls(*form).popMenuCut(), "popMenuCut"}, {Controls(*form).popMenuSelectAll(), "popMenuSelectAll"}, {Controls(*form).N1(), "N1"},
        {Controls(*form).popMenuSave(), "popMenuSave"}, {Controls(*form).tmSend(), "tmSend"}};
    for (const auto& [object, name] : named) {
        // Stops the test on a null pointer, which the next line would dereference.
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->objectName(), QLatin1String(name));
        // The search goes through all descendants of the window, so this also requires each object
        // to be owned somewhere below `form`. A second object of the same name found first would
        // fail the comparison.
        EXPECT_EQ(form->findChild<QObject*>(QLatin1String(name)), object) << name;
    }

    // These are the names a screen reader speaks. They are separate from the object names above
    // and follow the language of the interface.
    const std::vector<std::pair<QWidget*, QString>> accessible = {
        {Controls(*form).edChr(), "CHR"}, {Controls(*form).edBin(), "BIN"}, {Controls(*form).edDec(), "DEC"}, {Controls(*form).edHex(), "HEX"},
        {Controls(*form).sgSendData(), "送信リスト"}, {Controls(*form).memIn(), "送信データ入力エリア"}, {Controls(*form).Memo1(), "受信テキスト"},
        {Controls(*form).Memo2(), "受信コード"}, {Controls(*form).cbxPort(), "COMポート"}, {Controls(*form).cbxBaudRate(), "ボーレート"},
        {Controls(*form).cbxParity(), "パリティ"}, {Controls(*form).cbxShowCode(), "表示"}, {Controls(*form).seSendIntVal(), "出力間隔[ms]"}};
    for (const auto& [widget, name] : accessible)
        EXPECT_EQ(widget->accessibleName(), name) << widget->objectName().toStdString();

    // The sizes are asserted first because the loops below would pass without checking anything if
    // a list were empty.
    ASSERT_EQ(MakeImageList16().size(), 10u);
    ASSERT_EQ(MakeImageList22().size(), 9u);
    for (const QIcon& icon : MakeImageList16())
        EXPECT_FALSE(icon.isNull());
    for (const QIcon& icon : MakeImageList22())
        EXPECT_FALSE(icon.isNull());
    for (QToolButton* button : {Controls(*form).tbtnConnect(), Controls(*form).tbtnDisconnect(), Controls(*form).tbtnConfig(), Controls(*form).tbtnAbout(), Controls(*form).tbtnQuit(),
                                Controls(*form).tbOutClear()})
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    EXPECT_EQ(Controls(*form).popMenuCopy()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    // Paste is expected on Ctrl+P, so Qt's standard paste key, Ctrl+V, would not satisfy this
    // check.
    EXPECT_EQ(Controls(*form).popMenuPaste()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(Controls(*form).popMenuCut()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    EXPECT_EQ(Controls(*form).popMenuSelectAll()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(Controls(*form).tbtnAbout()->menu(), Controls(*form).popHelp());
}

// Covers three outcomes: a control with its own hint, one that shows the hint of the panel around
// it, and one that shows none.
TEST_F(WindowStart, HintsShowWhereTheyAreSwitchedOnAndFallBackToTheEnclosingPanel)
{
    // HintOver turns a point of each widget into screen coordinates, so the window is put on
    // screen before any hint is asked for.
    ShowForm();
    const QString panelHint = QStringLiteral("ポート接続後に入力可能となります");
    struct Case {
        QWidget* widget;
        QString hint;
    };
    // For the two panes the viewport is used, because in a Qt scroll area the pointer rests over
    // that child and not over the pane itself. An empty string means that no hint may appear.
    const Case cases[] = {
        {Controls(*form).tbtnConnect(), "ポートに接続します"},
        {Controls(*form).btnSendQueue(), "文字列をまとめて送信します"},
        {Controls(*form).edHex(), "16進数入力エリア（FFまで）"},
        {Controls(*form).Label1(), panelHint},
        {Controls(*form).chkConfirmVZL6(), panelHint},
        {Controls(*form).cbxBaudRate(), ""},
        {Controls(*form).cbxPort(), ""},
        {Controls(*form).cbxParity(), ""},
        {Controls(*form).Memo1()->viewport(), ""},
        {Controls(*form).Memo2()->viewport(), ""},
        {Controls(*form).Label8(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HintOver(c.widget), c.hint) << c.widget->objectName().toStdString();
}

TEST_F(WindowStart, TypedBitRateIsAssignedAtEveryKeystroke)
{
    // lineEdit() gives a field only for an editable combo box, so this test also needs the rate
    // box to stay editable.
    QLineEdit* field = Controls(*form).cbxBaudRate()->lineEdit();
    // Removes the placeholder text, so that the digits typed next stand alone in the field.
    field->clear();
    std::vector<int> seen;
    for (QChar digit : QStringLiteral("9600")) {
        // The rate is read after each key, with no Enter and no change of focus between, so an
        // assignment delayed until editing ends would be caught.
        QTest::keyClick(field, digit.toLatin1());
        seen.push_back(Controls(*form).ComPort()->BitRate());
    }
    // The half-typed numbers reach the component too: typing 9600 passes through 9, 96 and 960
    // before the full rate stands.
    EXPECT_EQ(seen, (std::vector<int>{9, 96, 960, 9600}));

    // Texts that are no rate leave the last one.
    for (const QString& text : {QStringLiteral("abc"), QString(), QStringLiteral("-1"), QStringLiteral("ボーレート")}) {
        field->setText(text);
        // The handler is called directly, so the result does not depend on which signals setText
        // causes. Of these texts "-1" is a whole number and is still refused as a rate.
        form->cbxBaudRateChange(Controls(*form).cbxBaudRate());
        EXPECT_EQ(Controls(*form).ComPort()->BitRate(), 9600) << text.toStdString();
    }
    // Emptying the field keeps 9600, as shown above, so the 12345 read at the end can only come
    // from the new keystrokes.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("12345"));
    EXPECT_EQ(Controls(*form).ComPort()->BitRate(), 12345);
}

TEST_F(WindowStart, PickedParityReachesTheComponentAndThePlaceholderLeavesItAlone)
{
    struct Case {
        int item;
        TCommParityBits parity;
    };
    ShowForm();
    // Item 0 is picked twice, after different parities: it leaves cpbOdd the first time and
    // cpbNone the second. A placeholder that assigned some fixed parity would fail one of the two.
    const Case cases[] = {{2, cpbEven}, {3, cpbOdd}, {0, cpbOdd}, {1, cpbNone}, {0, cpbNone}};
    for (const Case& c : cases) {
        ASSERT_TRUE(PickFromList(Controls(*form).cbxParity(), c.item)) << c.item;
        EXPECT_EQ(Controls(*form).ComPort()->ParityBit(), c.parity) << c.item;
    }
}

TEST_F(WindowStart, PickedBitRateReachesTheComponentAndThePlaceholderLeavesItAlone)
{
    ShowForm();
    struct Case {
        int item;
        int bitRate;
    };
    // The placeholder comes right after 115200 and must leave it in force. Item 18 is the last of
    // the 19 entries, so both ends of the list are covered.
    const Case cases[] = {{9, 115200}, {0, 115200}, {1, 2400}, {18, 1250000}};
    for (const Case& c : cases) {
        ASSERT_TRUE(PickFromList(Controls(*form).cbxBaudRate(), c.item)) << c.item;
        // Holds for the placeholder as well: the box then shows item 0 while the component keeps
        // the earlier rate.
        EXPECT_EQ(Controls(*form).cbxBaudRate()->currentText(), Controls(*form).cbxBaudRate()->itemText(c.item));
        EXPECT_EQ(Controls(*form).ComPort()->BitRate(), c.bitRate) << c.item;
    }
}

TEST_F(WindowStart, PickedPortReachesTheComponentAndTheOffEntryLeavesItAlone)
{
    // A fixed list replaces the real port search, so the result does not depend on the machine's
    // ports. UpdatePortList must follow, as the entries are picked from the refreshed list.
    Controls(*form).cbxPort()->SetPortSource([] {
        return std::vector<SerialPortEntry>{PortEntry(7, "COM7", "/dev/null"), PortEntry(3, "COM3", "/dev/null")};
    });
    Controls(*form).cbxPort()->UpdatePortList();
    ShowForm();
    // The source names COM7 first, yet it is picked at index 2: index 0 is the off entry, and the
    // list does not keep the source's order.
    ASSERT_TRUE(PickFromList(Controls(*form).cbxPort(), 2));  // COM7
    EXPECT_EQ(Controls(*form).ComPort()->PortNo(), 7);
    ASSERT_TRUE(PickFromList(Controls(*form).cbxPort(), 0));
    EXPECT_EQ(Controls(*form).ComPort()->PortNo(), 7);

    // The message takes its name from the box, which now shows the off entry, and not from port 7
    // still set in the component. The handler is called directly because a click on a disabled
    // button does nothing.
    form->tbtnDisconnectClick(Controls(*form).tbtnDisconnect());
    EXPECT_EQ(form->StatusText(0), "COM接続 is closed.");
}

// No port is chosen, so PortNo is still -1 when connect is clicked and the open cannot succeed.
TEST_F(WindowStart, FailedOpenGoesToTheDefaultErrorReportAndKeepsTheClosedState)
{
    ShowForm();
    QTest::mouseClick(Controls(*form).tbtnConnect(), Qt::LeftButton);
    // Must be an ASSERT: the lines below index entry 0. Exactly one box also means that the
    // failure is not reported twice.
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "Wirlexon");
    // Only the presence of a text is required, so the wording of the error can change without
    // breaking this test.
    EXPECT_FALSE(RecordedMessageBoxes()[0].Text.isEmpty());
    EXPECT_FALSE(Controls(*form).ComPort()->IsOpen());
    EXPECT_EQ(form->StatusText(0), "Port is closed.");
    EXPECT_TRUE(Controls(*form).tbtnConnect()->isEnabled());
    EXPECT_FALSE(Controls(*form).tbtnDisconnect()->isEnabled());
    EXPECT_FALSE(Controls(*form).memIn()->isEnabled());
}

TEST_F(WindowStart, DisconnectWhileClosedOnlyResetsTheControls)
{
    form->tbtnDisconnectClick(Controls(*form).tbtnDisconnect());
    // The leading space is expected: with no port selected the name in front of it is empty.
    // Compare the off entry's text in the port picking test.
    EXPECT_EQ(form->StatusText(0), " is closed.");
    EXPECT_TRUE(Controls(*form).tbtnConnect()->isEnabled());
    EXPECT_FALSE(Controls(*form).tbtnDisconnect()->isEnabled());
    EXPECT_FALSE(Controls(*form).btnSendSeq()->isEnabled());
}

TEST_F(WindowStart, QuitClosesTheWindow)
{
    ShowForm();
    QTest::mouseClick(Controls(*form).tbtnQuit(), Qt::LeftButton);
    // Waits for the window to disappear instead of checking straight after the click, so closing
    // may take a few turns of the event loop.
    EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    // Quitting with the port closed must neither ask nor report anything.
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(WindowStart, ClearButtonEmptiesTheInputAreaAndTheTransmitCounter)
{
    auto* memo = FindControl<QPlainTextEdit>(*form, "memIn");
    auto* enterMode = FindControl<QRadioButton>(*form, "rbSelEnter");
    memo->setPlainText(QStringLiteral("abc"));
    // There is no device to send to, so the counter and its status text are both set by hand. Each
    // needs a value other than zero, or the checks after the click would prove nothing.
    form->Counters().AddTransmitted(12);
    form->SetStatusText(2, QStringLiteral("TX: 12"));
    // The window starts with the other mode, rbSelSeq, so choosing this one shows at the end that
    // clearing does not put the mode back to its start value.
    enterMode->setChecked(true);
    QTest::mouseClick(FindControl<QPushButton>(*form, "btnClearTransMemo"), Qt::LeftButton);
    EXPECT_EQ(memo->toPlainText(), "");
    EXPECT_EQ(form->Counters().Transmitted(), 0);
    EXPECT_EQ(form->StatusText(2), "TX: 0");
    EXPECT_TRUE(enterMode->isChecked());
}
