// The main window's receive display against a device: a pseudo-terminal linked as a
// COM port sends, the window shows the bytes in the text pane and their codes in the
// code pane, counts them, trims both panes and clears them.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include "WindowControls.h"
#include "ConnectedWindowFixture.h"
#include "FindControl.h"
#include "ui/mainwindow/ReceiveDisplay.h"
#include "ui/widgets/CodePane.h"
#include "ui/widgets/PaneHold.h"
#include "ui/widgets/ReceivePane.h"

#include <functional>
#include <utility>

namespace {

class WindowReceive : public ConnectedWindowTest {
protected:
    WindowReceive() : ConnectedWindowTest({.show = true, .port = WindowPort::Connected}) {}

    void SetUp() override
    {
        ConnectedWindowTest::SetUp();
        Memo1 = FindControl<TReceivePane>(*form, "Memo1");
        Memo2 = FindControl<TCodePane>(*form, "Memo2");
        cbxShowCode = FindControl<QComboBox>(*form, "cbxShowCode");
    }

    void ChooseMode(int index, bool lineBreaks)
    {
        ChooseCodeMode(index);
        FindControl<QCheckBox>(*form, "chbInsEnter")->setChecked(lineBreaks);
    }

    void ClickClear() { QTest::mouseClick(FindControl<QToolButton>(*form, "tbOutClear"), Qt::LeftButton); }

    // The code mode as the box's Tag shows it, checked against the part's own.
    int CodeModeTag()
    {
        const int tag = Tag(cbxShowCode);
        EXPECT_EQ(FindControl<TReceiveDisplay>(*form, "ReceiveDisplay")->CodeMode(), tag);
        return tag;
    }

    QLabel* StatusPanel(int panel)
    {
        const QByteArray name = "StatusPanel" + QByteArray::number(panel);
        return FindControl<QLabel>(*form, name.constData());
    }

    TReceivePane* Memo1 = nullptr;
    TCodePane* Memo2 = nullptr;
    QComboBox* cbxShowCode = nullptr;

    // Letters that fit one row of `pane` as the window lays it out.
    static int CharsPerRow(TReceivePane* pane)
    {
        int fits = 1, wraps = 4096;
        while (wraps - fits > 1) {
            const int n = (fits + wraps) / 2;
            pane->SetBytes(QByteArray(n, 'A'));
            (pane->LineCount() == 1 ? fits : wraps) = n;
        }
        pane->SetBytes({});
        return fits;
    }
};

struct CodeCase {
    const char* name;
    int mode;  // item of the code box
    bool lineBreaks;
    QByteArray received;
    QByteArray codes;
};

class WindowCodes : public WindowReceive, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(WindowCodes, TextPaneGetsTheBytesCodePaneOneCodePerByte)
{
    const CodeCase& c = GetParam();
    ChooseMode(c.mode, c.lineBreaks);
    Receive(c.received);
    EXPECT_EQ(Memo1->Bytes(), c.received);
    EXPECT_EQ(Memo2->Bytes(), c.codes);
    EXPECT_TRUE(PanelShows(1, QStringLiteral("RX: %1").arg(c.received.size())));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WindowCodes,
    ::testing::Values(CodeCase{"hex_space", 2, false, "AB", "0x41 0x42 "},
                      CodeCase{"hex_line_breaks", 2, true, "AB", "0x41\r\n0x42\r\n"},
                      CodeCase{"hex_line_feed", 2, false, "\n", "0x0A "},
                      CodeCase{"bin_space", 1, false, QByteArray("\0\n\xff", 3), "0b00000000 0b00001010 0b11111111 "},
                      CodeCase{"dec_line_breaks", 3, true, QByteArray("\0A\xff", 3), "000\r\n065\r\n255\r\n"},
                      CodeCase{"off_touches_nothing", 0, true, "AB", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every byte value in each notation, against codes made here independently.
TEST_F(WindowReceive, EveryByteValueGetsItsCodeInEachNotation)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const std::pair<int, std::function<QByteArray(int)>> notations[] = {
        {1, [](int b) { return "0b" + QByteArray::number(b, 2).rightJustified(8, '0'); }},
        {2, [](int b) { return "0x" + QByteArray::number(b, 16).toUpper().rightJustified(2, '0'); }},
        {3, [](int b) { return QByteArray::number(b).rightJustified(3, '0'); }},
    };
    ChangeSettings([](TWindowSettings& s) { s.DisplayBufSize = 1000; });  // the bursts the device's bytes come in trim nothing
    for (const auto& [mode, code] : notations) {
        for (const bool lineBreaks : {false, true}) {
            ClickClear();
            ChooseMode(mode, lineBreaks);
            Receive(all);
            QByteArray expected;
            for (int b = 0; b < 256; ++b)
                expected += code(b) + (lineBreaks ? "\r\n" : " ");
            EXPECT_EQ(Memo2->Bytes(), expected) << "mode " << mode << (lineBreaks ? ", line breaks" : ", spaces");
        }
    }
}

// With the view held, a selection in either pane survives a burst through the window.
TEST_F(WindowReceive, HeldViewKeepsTheSelectionOfBothPanes)
{
    ChooseMode(2, true);
    ChangeSettings([](TWindowSettings& s) {
        s.DisplayBufSize = 1000;
        s.HoldView = true;
    });
    Receive("AB\r\n");
    Memo1->selectAll();
    Memo2->selectAll();
    const QString selected[2] = {Memo1->textCursor().selectedText(), Memo2->SelectedText()};
    Receive("C");
    EXPECT_EQ(Memo1->textCursor().selectedText(), selected[0]);
    EXPECT_EQ(Memo2->SelectedText(), selected[1]);
    EXPECT_EQ(Memo1->Bytes(), "AB\r\nC");
}

// A hold longer than the scroll-back, in both panes: lines 10 to 12 selected (their
// codes in the code pane), then far more lines than the scroll-back keeps. Held, the
// selections, what Ctrl+C copies and the rows on screen stay, until a pane reaches its
// limit: then it shows the end again, trimmed, and the status bar says so. Not held,
// every burst drops the selections and trims.
TEST_F(WindowReceive, HoldLongerThanTheScrollBack)
{
    constexpr int kKeep = 100;
    ChooseMode(2, true);  // one code per row
    auto lines = [](int from, int count) {
        QByteArray out;
        for (int i = from; i < from + count; ++i)
            out += QByteArray::number(i % 10) + "\r\n";  // a row of text, three rows of codes
        return out;
    };
    auto copied = [](QWidget* pane) {
        QApplication::clipboard()->clear();
        pane->setFocus();
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text();
    };
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "held" : "not held");
        ChangeSettings([hold](TWindowSettings& s) {
            s.DisplayBufSize = kKeep;
            s.HoldView = hold;
        });
        ClickClear();
        Receive(lines(0, 30));
        QTextCursor cursor(Memo1->document()->findBlockByNumber(10));
        cursor.setPosition(Memo1->document()->findBlockByNumber(13).position(), QTextCursor::KeepAnchor);
        Memo1->setTextCursor(cursor);
        Memo2->SetSelection(10 * 15, 13 * 15);  // a line's codes are 15 characters
        const QString selected[2] = {Memo1->textCursor().selectedText(), Memo2->SelectedText()};
        ASSERT_EQ(selected[0], QStringLiteral("0\u20291\u20292\u2029"));
        ASSERT_EQ(selected[1].left(15), QStringLiteral("0x30\n0x0D\n0x0A\n"));
        const int top[2] = {Memo1->verticalScrollBar()->value(), Memo2->TopRow()};
        const QString topText[2] = {Memo1->cursorForPosition(QPoint(1, 1)).block().text(), Memo2->Model().RowText(top[1])};

        for (int i = 0; i < 4; ++i)
            Receive(lines(30 + 50 * i, 50));  // 200 lines: 600 rows of codes
        if (!hold) {
            EXPECT_FALSE(Memo1->textCursor().hasSelection());
            EXPECT_FALSE(Memo2->HasSelection());
            EXPECT_EQ(Memo2->verticalScrollBar()->value(), Memo2->verticalScrollBar()->maximum());
            Receive(lines(0, 1));
            EXPECT_EQ(Memo1->LineCount(), kKeep + 1);
            EXPECT_EQ(Memo2->LineCount(), kKeep + 3);
            continue;
        }
        EXPECT_EQ(Memo1->textCursor().selectedText(), selected[0]);
        EXPECT_EQ(Memo2->SelectedText(), selected[1]);
        EXPECT_EQ(copied(Memo1), QString(selected[0]).replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
        EXPECT_EQ(copied(Memo2), selected[1]);
        EXPECT_EQ(Memo1->cursorForPosition(QPoint(1, 1)).block().text(), topText[0]);
        EXPECT_EQ(Memo2->Model().RowText(Memo2->TopRow()), topText[1]);
        EXPECT_EQ(Controls(*form).StatusNotice()->text(), QString());

        const int limit = PaneHold::HeldRowLimit(kKeep);
        Receive(lines(0, limit));  // the code pane reaches its limit first, then the text pane
        EXPECT_EQ(Controls(*form).StatusNotice()->text(), TReceiveDisplay::HoldReleasedText(limit));
        EXPECT_FALSE(Memo1->textCursor().hasSelection());
        EXPECT_FALSE(Memo2->HasSelection());
        EXPECT_EQ(Memo1->verticalScrollBar()->value(), Memo1->verticalScrollBar()->maximum());
        EXPECT_EQ(Memo2->verticalScrollBar()->value(), Memo2->verticalScrollBar()->maximum());
        Receive(lines(0, 1));  // trimmed as usual again
        EXPECT_EQ(Memo1->LineCount(), kKeep + 1);
        EXPECT_EQ(Memo2->LineCount(), kKeep + 3);
    }
}

// Each burst's arrival time is taken where it enters the window (from the clock the
// capture reads too, set here); a line shows the time of the burst that began it.
TEST_F(WindowReceive, TextPaneShowsWhenEachLineBegan)
{
    qint64 now = QDateTime(QDate(2026, 5, 4), QTime(10, 20, 30, 40)).toMSecsSinceEpoch();
    TArrivalTime::Clock = [&now] { return TArrivalTime{now, now * 1'000'000}; };
    struct TReset {
        ~TReset() { TArrivalTime::Clock = nullptr; }
    } reset;
    Memo1->SetArrivalTimesShown(true);
    ChooseMode(2, true);
    Receive("first\r\nsec");
    now += 1500;
    Receive("ond\r\nthird\r\n");
    std::vector<QString> times;
    for (const TReceivePane::TGutterRow& row : Memo1->GutterRows())
        times.push_back(row.Text);
    EXPECT_EQ(times, (std::vector<QString>{"10:20:30.040", "10:20:30.040", "10:20:31.540"}));
    // The code pane shows no times: its text is the codes alone.
    EXPECT_EQ(Memo2->toPlainText().count(QLatin1Char(':')), 0);
    EXPECT_EQ(Memo1->Bytes(), "first\r\nsecond\r\nthird\r\n");
}

TEST_F(WindowReceive, OffKeepsTheCodePaneUntrimmedUnknownModeTrimsWithoutCodes)
{
    ChangeSettings([](TWindowSettings& s) { s.DisplayBufSize = 3; });
    QByteArray lines;
    for (int i = 0; i < 10; ++i)
        lines += "code " + QByteArray::number(i) + "\r\n";

    ChooseMode(0, false);
    Memo2->SetBytes(lines);
    Receive("a");
    EXPECT_EQ(Memo2->Bytes(), lines);

    // A typed text that is no item selects nothing: the mode is -1.
    cbxShowCode->lineEdit()->setText(QStringLiteral("HEXX"));
    EXPECT_EQ(CodeModeTag(), -1);
    Receive("b");
    EXPECT_EQ(Memo2->Bytes(), "code 7\r\ncode 8\r\ncode 9\r\n");

    cbxShowCode->lineEdit()->setText(QStringLiteral("HEX"));
    EXPECT_EQ(CodeModeTag(), 2);
}

TEST_F(WindowReceive, CounterCountsEveryByteEvenWithBothPanesIdle)
{
    FindControl<QCheckBox>(*form, "chbShowASCII")->setChecked(false);
    ChooseMode(0, false);
    Memo1->SetBytes("before");
    QByteArray data;
    for (int i = 0; i < 5000; ++i)
        data += char(i * 7);
    Receive(data);
    EXPECT_TRUE(PanelShows(1, "RX: 5000")) << StatusPanel(1)->text().toStdString();
    EXPECT_EQ(Memo1->Bytes(), "before");
    EXPECT_EQ(Memo2->Bytes(), "");
}

// A stream of bursts, each quicker than a frame after the last: the counter's label
// ends on the final count, however many updates the frames swallowed.
TEST_F(WindowReceive, CounterLabelShowsTheFinalCountOnceAStreamEnds)
{
    ChooseMode(2, false);
    int expected = 0;
    for (int burst = 1; burst <= 30; ++burst) {
        Receive(QByteArray(burst, 'x'));
        expected += burst;
    }
    EXPECT_EQ(form->StatusText(1), QStringLiteral("RX: %1").arg(expected));
    EXPECT_TRUE(PanelShows(1, QStringLiteral("RX: %1").arg(expected))) << StatusPanel(1)->text().toStdString();
}

// The frame itself, driven directly: a panel quiet for a frame shows a new text at
// once; texts within the frame wait, and the newest of them shows when it is up.
TEST_F(WindowReceive, StatusPanelsShowAtMostOnceAFrameAndAlwaysEndOnTheNewestText)
{
    QLabel* tx = StatusPanel(2);
    ASSERT_TRUE(WaitUntil([&] {
        const TStatusThrottle& panels = Controls(*form).StatusThrottle();
        return !panels.FramePending() &&
               (panels.MsSinceShown() < 0 || panels.MsSinceShown() >= TStatusThrottle::kFrameMs);
    }));
    form->SetStatusText(2, QStringLiteral("TX: 1"));
    EXPECT_EQ(tx->text(), "TX: 1");

    QElapsedTimer sinceFirst;
    sinceFirst.start();
    form->SetStatusText(2, QStringLiteral("TX: 2"));
    form->SetStatusText(2, QStringLiteral("TX: 3"));
    QCoreApplication::processEvents();
    if (sinceFirst.elapsed() < TStatusThrottle::kFrameMs - 10) {  // a slow machine may be past the frame
        EXPECT_EQ(tx->text(), "TX: 1");
    }
    EXPECT_EQ(form->StatusText(2), "TX: 3");
    ASSERT_TRUE(PanelShows(2, "TX: 3")) << tx->text().toStdString();
    // Timers may fire a little early, never much.
    EXPECT_GE(sinceFirst.elapsed(), TStatusThrottle::kFrameMs - 5);
}

TEST_F(WindowReceive, BothPanesKeepDisplayBufSizeRowsCountingWrappedRows)
{
    ChooseMode(2, true);
    const int k = CharsPerRow(Memo1);
    ASSERT_GT(k, 5);
    ChangeSettings([](TWindowSettings& s) { s.DisplayBufSize = 5; });

    // One line of 12 rows; whatever the bursts, the text pane is cut at its rows.
    Receive(QByteArray(12 * k, 'A') + "\r\n");
    Receive("x");
    EXPECT_EQ(Memo1->Bytes(), QByteArray(5 * k, 'A') + "\r\nx");
    // One code per row: five rows of earlier codes stay, then the new code.
    EXPECT_EQ(Memo2->Bytes(), QByteArray("0x41\r\n0x41\r\n0x41\r\n0x0D\r\n0x0A\r\n0x78\r\n"));
}

TEST_F(WindowReceive, ClearEmptiesBothPanesAndBothCounters)
{
    ChooseMode(2, false);
    Receive("hello");
    form->Counters().AddTransmitted(7);
    form->SetStatusText(2, QStringLiteral("TX: 7"));
    ClickClear();
    EXPECT_EQ(Memo1->Bytes(), "");
    EXPECT_EQ(Memo2->Bytes(), "");
    EXPECT_EQ(form->Counters().Received(), 0);
    EXPECT_EQ(form->Counters().Transmitted(), 0);
    EXPECT_EQ(form->StatusText(1), "RX: 0");
    EXPECT_EQ(form->StatusText(2), "TX: 0");

    Receive("A");
    EXPECT_EQ(form->StatusText(1), "RX: 1");
    EXPECT_EQ(Memo2->Bytes(), "0x41 ");
}

TEST_F(WindowReceive, SetMarginMovesTheTextOfBothPanes)
{
    Receive("A");
    const auto origin = [](TReceivePane* pane) {
        return pane->viewport()->mapTo(pane, pane->cursorRect(QTextCursor(pane->document())).topLeft());
    };
    const auto codeOrigin = [](TCodePane* pane) {
        pane->SetSelection(0, 0);
        return pane->viewport()->mapTo(pane, pane->CaretRect().topLeft());
    };
    const QPoint before[2] = {origin(Memo1), codeOrigin(Memo2)};
    ChangeSettings([](TWindowSettings& s) {
        s.TermLeftMargin = 9;
        s.TermTopMargin = 4;
    });
    EXPECT_EQ(origin(Memo1) - before[0], QPoint(9, 4));
    EXPECT_EQ(codeOrigin(Memo2) - before[1], QPoint(9, 4));
}

}  // namespace
