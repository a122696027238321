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

#include "ComboPick.h"
#include "FindControl.h"
#include "WindowFixture.h"
#include "ui/app/Application.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/widgets/ReceivePane.h"

namespace {

class WindowStart : public WindowTest {};

// The hint text that reaches the application's hint event when the pointer rests over
// `widget`; empty when no hint shows there.
QString HintOver(QWidget* widget)
{
    TApplication* app = TApplication::Instance();
    const TShowHintEvent routed = app->OnShowHint;
    QString shown;
    app->OnShowHint = [&](QString& hint, bool&, const THintInfo&) { shown = hint; };
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(widget, &event);
    app->OnShowHint = routed;
    return shown;
}

}  // namespace

TEST_F(WindowStart, OpensClosedWithZeroCountersAndCodeZero)
{
    EXPECT_EQ(form->windowTitle(), "Wirlex");
    EXPECT_EQ(form->StatusText(0), "Port is closed.");
    EXPECT_EQ(form->StatusText(1), "RX: 0");
    EXPECT_EQ(form->StatusText(2), "TX: 0");
    EXPECT_EQ(form->edChr->text(), "");
    EXPECT_EQ(form->edBin->text(), "00000000");
    EXPECT_EQ(form->edDec->text(), "0");
    EXPECT_EQ(form->edHex->text(), "00");
    EXPECT_EQ(form->Counters().Received(), 0);
    EXPECT_EQ(form->Counters().Transmitted(), 0);
    EXPECT_FALSE(form->ComPort->IsOpen());
}

TEST_F(WindowStart, EnablesOnlyWhatWorksWithThePortClosed)
{
    const std::vector<QWidget*> enabled = {
        form->tbtnConnect, form->cbxBaudRate, form->cbxPort, form->cbxParity, form->tbtnConfig, form->tbtnAbout,
        form->tbtnQuit, form->edChr, form->edBin, form->edDec, form->edHex, form->sgSendData, form->btnAddQueue,
        form->btnDelQueue, form->btnDelAllQueue, form->seSendIntVal, form->btnClearTransMemo, form->rbSelSeq,
        form->rbSelEnter, form->tbOutClear, form->chbShowASCII, form->chbInsEnter, form->Memo1, form->Memo2,
        form->cbxShowCode, form->chkConfirmVZL6};
    for (QWidget* widget : enabled)
        EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    for (QWidget* widget : {static_cast<QWidget*>(form->tbtnDisconnect), static_cast<QWidget*>(form->btnSendSeq),
                            static_cast<QWidget*>(form->btnSendQueue), static_cast<QWidget*>(form->memIn)})
        EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
    EXPECT_FALSE(form->tmSend->isActive());
    EXPECT_EQ(form->tmSend->interval(), 400);
}

TEST_F(WindowStart, WithoutASettingsFileTakesTheFirstStartValues)
{
    EXPECT_EQ(form->cbxPort->currentIndex(), -1);
    EXPECT_EQ(form->cbxPort->OffText(), "COM接続");
    EXPECT_EQ(form->cbxBaudRate->currentText(), "ボーレート");
    EXPECT_EQ(form->cbxBaudRate->count(), 19);
    EXPECT_EQ(form->cbxParity->currentIndex(), 0);
    EXPECT_EQ(form->cbxShowCode->currentIndex(), 0);
    EXPECT_EQ(Tag(form->cbxShowCode), 0);
    EXPECT_TRUE(form->rbSelSeq->isChecked());
    EXPECT_TRUE(form->chbShowASCII->isChecked());
    EXPECT_TRUE(form->chbInsEnter->isChecked());
    EXPECT_FALSE(form->chkConfirmVZL6->isChecked());
    EXPECT_EQ(form->seSendIntVal->value(), 0);
    EXPECT_EQ(form->seSendIntVal->maximum(), 60000);
    EXPECT_EQ(form->size(), QSize(660, 660));
    const TWindowSettings& settings = form->Settings();
    EXPECT_EQ(settings.DisplayBufSize, 100);
    EXPECT_EQ(settings.TermLeftMargin + settings.TermRightMargin + settings.TermTopMargin + settings.TermBottomMargin, 0);

    // The placeholders reach no property: the component keeps its own rate and parity,
    // and no port is chosen.
    TCommX defaults;
    EXPECT_EQ(form->ComPort->BitRate(), defaults.BitRate());
    EXPECT_EQ(form->ComPort->ParityBit(), defaults.ParityBit());
    EXPECT_EQ(form->ComPort->PortNo(), -1);
    EXPECT_EQ(form->ComPort->CharSize(), 8);
    EXPECT_EQ(form->ComPort->StopBit(), csb1);
    EXPECT_EQ(form->ComPort->FlowCtrl(), cfcNone);
    EXPECT_EQ(form->ComPort->BufLenTrans(), 2048);
    EXPECT_EQ(form->ComPort->BufLenReceive(), 2048);
    EXPECT_EQ(form->ComPort->TimeOutTrans(), 3000);
    EXPECT_EQ(form->ComPort->TimeOutReceive(), 3000);

    // The terminal look of the text pane is copied to the code pane and the input area.
    EXPECT_EQ(form->Memo1->font().family(), "MS GOTHIC");
    EXPECT_EQ(form->Memo1->font().pointSize(), 9);
    for (QPlainTextEdit* other : {static_cast<QPlainTextEdit*>(form->Memo2), form->memIn}) {
        EXPECT_EQ(other->font().family(), form->Memo1->font().family());
        EXPECT_EQ(other->font().pointSize(), 9);
        EXPECT_EQ(other->palette().color(QPalette::Text), QColor(Qt::black));
        EXPECT_EQ(other->palette().color(QPalette::Base), QColor(Qt::white));
    }
}

TEST_F(WindowStart, EveryControlIsFoundByItsNameAndNamedForAssistiveTools)
{
    const std::vector<std::pair<QObject*, const char*>> named = {
        {form->ToolBar1, "ToolBar1"}, {form->tbtnConnect, "tbtnConnect"}, {form->tbtnDisconnect, "tbtnDisconnect"},
        {form->Panel6, "Panel6"}, {form->cbxBaudRate, "cbxBaudRate"}, {form->cbxPort, "cbxPort"},
        {form->cbxParity, "cbxParity"}, {form->tbtnConfig, "tbtnConfig"}, {form->tbtnAbout, "tbtnAbout"},
        {form->tbtnQuit, "tbtnQuit"}, {form->Panel7, "Panel7"}, {form->Panel1, "Panel1"}, {form->Panel8, "Panel8"},
        {form->Label6, "Label6"}, {form->Label1, "Label1"}, {form->Label2, "Label2"}, {form->Label3, "Label3"},
        {form->Label4, "Label4"}, {form->edChr, "edChr"}, {form->edBin, "edBin"}, {form->edDec, "edDec"},
        {form->edHex, "edHex"}, {form->chkConfirmVZL6, "chkConfirmVZL6"}, {form->sgSendData, "sgSendData"},
        {form->Label5, "Label5"}, {form->rbSelSeq, "rbSelSeq"}, {form->rbSelEnter, "rbSelEnter"}, {form->memIn, "memIn"},
        {form->btnAddQueue, "btnAddQueue"}, {form->btnDelQueue, "btnDelQueue"}, {form->btnDelAllQueue, "btnDelAllQueue"},
        {form->btnSendSeq, "btnSendSeq"}, {form->btnSendQueue, "btnSendQueue"}, {form->Label8, "Label8"},
        {form->seSendIntVal, "seSendIntVal"}, {form->btnClearTransMemo, "btnClearTransMemo"}, {form->Panel5, "Panel5"},
        {form->Panel4, "Panel4"}, {form->Splitter1, "Splitter1"}, {form->Panel3, "Panel3"}, {form->Panel2, "Panel2"},
        {form->ToolBar3, "ToolBar3"}, {form->tbOutClear, "tbOutClear"}, {form->chbShowASCII, "chbShowASCII"},
        {form->chbInsEnter, "chbInsEnter"}, {form->Memo1, "Memo1"}, {form->Label7, "Label7"},
        {form->cbxShowCode, "cbxShowCode"}, {form->Memo2, "Memo2"}, {form->StatusBar, "StatusBar"},
        {form->popHelp, "popHelp"}, {form->showHelp, "showHelp"}, {form->showVersion, "showVersion"},
        {form->popMenu, "popMenu"}, {form->popMenuCopy, "popMenuCopy"}, {form->popMenuPaste, "popMenuPaste"},
        {form->popMenuCut, "popMenuCut"}, {form->popMenuSelectAll, "popMenuSelectAll"}, {form->N1, "N1"},
        {form->popMenuSave, "popMenuSave"}, {form->tmSend, "tmSend"}};
    for (const auto& [object, name] : named) {
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->objectName(), QLatin1String(name));
        EXPECT_EQ(form->findChild<QObject*>(QLatin1String(name)), object) << name;
    }

    const std::vector<std::pair<QWidget*, QString>> accessible = {
        {form->edChr, "CHR"}, {form->edBin, "BIN"}, {form->edDec, "DEC"}, {form->edHex, "HEX"},
        {form->sgSendData, "送信リスト"}, {form->memIn, "送信データ入力エリア"}, {form->Memo1, "受信テキスト"},
        {form->Memo2, "受信コード"}, {form->cbxPort, "COMポート"}, {form->cbxBaudRate, "ボーレート"},
        {form->cbxParity, "パリティ"}, {form->cbxShowCode, "表示"}, {form->seSendIntVal, "出力間隔[ms]"}};
    for (const auto& [widget, name] : accessible)
        EXPECT_EQ(widget->accessibleName(), name) << widget->objectName().toStdString();

    ASSERT_EQ(form->ImageList16.size(), 10u);
    ASSERT_EQ(form->ImageList22.size(), 9u);
    for (const QIcon& icon : form->ImageList16)
        EXPECT_FALSE(icon.isNull());
    for (const QIcon& icon : form->ImageList22)
        EXPECT_FALSE(icon.isNull());
    for (QToolButton* button : {form->tbtnConnect, form->tbtnDisconnect, form->tbtnConfig, form->tbtnAbout, form->tbtnQuit,
                                form->tbOutClear})
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    EXPECT_EQ(form->popMenuCopy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(form->popMenuPaste->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(form->popMenuCut->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    EXPECT_EQ(form->popMenuSelectAll->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(form->tbtnAbout->menu(), form->popHelp);
}

TEST_F(WindowStart, HintsShowWhereTheyAreSwitchedOnAndFallBackToTheEnclosingPanel)
{
    ShowForm();
    const QString panelHint = QStringLiteral("ポート接続後に入力可能となります");
    struct Case {
        QWidget* widget;
        QString hint;
    };
    const Case cases[] = {
        {form->tbtnConnect, "ポートに接続します"},
        {form->btnSendQueue, "文字列をまとめて送信します"},
        {form->edHex, "16進数入力エリア（FFまで）"},
        {form->Label1, panelHint},
        {form->chkConfirmVZL6, panelHint},
        {form->cbxBaudRate, ""},
        {form->cbxPort, ""},
        {form->cbxParity, ""},
        {form->Memo1->viewport(), ""},
        {form->Memo2->viewport(), ""},
        {form->Label8, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HintOver(c.widget), c.hint) << c.widget->objectName().toStdString();
}

TEST_F(WindowStart, TypedBitRateIsAssignedAtEveryKeystroke)
{
    QLineEdit* field = form->cbxBaudRate->lineEdit();
    field->clear();
    std::vector<int> seen;
    for (QChar digit : QStringLiteral("9600")) {
        QTest::keyClick(field, digit.toLatin1());
        seen.push_back(form->ComPort->BitRate());
    }
    EXPECT_EQ(seen, (std::vector<int>{9, 96, 960, 9600}));

    // Texts that are no rate leave the last one.
    for (const QString& text : {QStringLiteral("abc"), QString(), QStringLiteral("-1"), QStringLiteral("ボーレート")}) {
        field->setText(text);
        form->cbxBaudRateChange(form->cbxBaudRate);
        EXPECT_EQ(form->ComPort->BitRate(), 9600) << text.toStdString();
    }
    field->clear();
    QTest::keyClicks(field, QStringLiteral("12345"));
    EXPECT_EQ(form->ComPort->BitRate(), 12345);
}

TEST_F(WindowStart, PickedParityReachesTheComponentAndThePlaceholderLeavesItAlone)
{
    struct Case {
        int item;
        TCommParityBits parity;
    };
    ShowForm();
    const Case cases[] = {{2, cpbEven}, {3, cpbOdd}, {0, cpbOdd}, {1, cpbNone}, {0, cpbNone}};
    for (const Case& c : cases) {
        ASSERT_TRUE(PickFromList(form->cbxParity, c.item)) << c.item;
        EXPECT_EQ(form->ComPort->ParityBit(), c.parity) << c.item;
    }
}

TEST_F(WindowStart, PickedBitRateReachesTheComponentAndThePlaceholderLeavesItAlone)
{
    ShowForm();
    struct Case {
        int item;
        int bitRate;
    };
    const Case cases[] = {{9, 115200}, {0, 115200}, {1, 2400}, {18, 1250000}};
    for (const Case& c : cases) {
        ASSERT_TRUE(PickFromList(form->cbxBaudRate, c.item)) << c.item;
        EXPECT_EQ(form->cbxBaudRate->currentText(), form->cbxBaudRate->itemText(c.item));
        EXPECT_EQ(form->ComPort->BitRate(), c.bitRate) << c.item;
    }
}

TEST_F(WindowStart, PickedPortReachesTheComponentAndTheOffEntryLeavesItAlone)
{
    form->cbxPort->SetPortSource([] {
        return std::vector<SerialPortEntry>{PortEntry(7, "COM7", "/dev/null"), PortEntry(3, "COM3", "/dev/null")};
    });
    form->cbxPort->UpdatePortList();
    ShowForm();
    ASSERT_TRUE(PickFromList(form->cbxPort, 2));  // COM7
    EXPECT_EQ(form->ComPort->PortNo(), 7);
    ASSERT_TRUE(PickFromList(form->cbxPort, 0));
    EXPECT_EQ(form->ComPort->PortNo(), 7);

    form->tbtnDisconnectClick(form->tbtnDisconnect);
    EXPECT_EQ(form->StatusText(0), "COM接続 is closed.");
}

TEST_F(WindowStart, FailedOpenGoesToTheDefaultErrorReportAndKeepsTheClosedState)
{
    ShowForm();
    QTest::mouseClick(form->tbtnConnect, Qt::LeftButton);
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].Kind, TMessageKind::Critical);
    EXPECT_EQ(RecordedMessageBoxes()[0].Caption, "Wirlexon");
    EXPECT_FALSE(RecordedMessageBoxes()[0].Text.isEmpty());
    EXPECT_FALSE(form->ComPort->IsOpen());
    EXPECT_EQ(form->StatusText(0), "Port is closed.");
    EXPECT_TRUE(form->tbtnConnect->isEnabled());
    EXPECT_FALSE(form->tbtnDisconnect->isEnabled());
    EXPECT_FALSE(form->memIn->isEnabled());
}

TEST_F(WindowStart, DisconnectWhileClosedOnlyResetsTheControls)
{
    form->tbtnDisconnectClick(form->tbtnDisconnect);
    EXPECT_EQ(form->StatusText(0), " is closed.");
    EXPECT_TRUE(form->tbtnConnect->isEnabled());
    EXPECT_FALSE(form->tbtnDisconnect->isEnabled());
    EXPECT_FALSE(form->btnSendSeq->isEnabled());
}

TEST_F(WindowStart, QuitClosesTheWindow)
{
    ShowForm();
    QTest::mouseClick(form->tbtnQuit, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(WindowStart, ClearButtonEmptiesTheInputAreaAndTheTransmitCounter)
{
    auto* memo = FindControl<QPlainTextEdit>(*form, "memIn");
    auto* enterMode = FindControl<QRadioButton>(*form, "rbSelEnter");
    memo->setPlainText(QStringLiteral("abc"));
    form->Counters().AddTransmitted(12);
    form->SetStatusText(2, QStringLiteral("TX: 12"));
    enterMode->setChecked(true);
    QTest::mouseClick(FindControl<QPushButton>(*form, "btnClearTransMemo"), Qt::LeftButton);
    EXPECT_EQ(memo->toPlainText(), "");
    EXPECT_EQ(form->Counters().Transmitted(), 0);
    EXPECT_EQ(form->StatusText(2), "TX: 0");
    EXPECT_TRUE(enterMode->isChecked());
}
