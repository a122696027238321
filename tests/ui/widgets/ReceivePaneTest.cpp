// The receive pane on its own: rows as displayed, trimming by rows, bytes in and out.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <map>
#include <QClipboard>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QMimeData>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "UiTestSupport.h"
#include "platform/CodePage932.h"
#include "ui/widgets/PaneHold.h"
#include "ui/widgets/ReceivePane.h"

namespace {

QByteArray NumberedLines(int from, int count)
{
    QByteArray out;
    for (int i = from; i < from + count; ++i)
        out += "line " + QByteArray::number(i) + "\r\n";
    return out;
}

QByteArray RandomBytes(QRandomGenerator& random, qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// A shown pane with a fixed width and a monospaced font, so rows are predictable.
class ReceivePaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(12);
        pane.setFont(font);
        pane.resize(320, 240);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    }

    // Shows `other` laid out like `pane`, so their rows agree.
    void ShowLikePane(TReceivePane& other)
    {
        other.setFont(pane.font());
        other.resize(pane.size());
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    }

    // Letters that fit one row: the largest n for which n letters stay on one row.
    int CharsPerRow()
    {
        int fits = 1, wraps = 4096;
        while (wraps - fits > 1) {
            const int n = (fits + wraps) / 2;
            pane.SetBytes(QByteArray(n, 'A'));
            (pane.LineCount() == 1 ? fits : wraps) = n;
        }
        pane.SetBytes({});
        return fits;
    }

    // Where the first character is drawn, in pane coordinates, with the text scrolled
    // to its top.
    QPoint TextOrigin()
    {
        pane.verticalScrollBar()->setValue(0);
        return pane.viewport()->mapTo(&pane, pane.cursorRect(QTextCursor(pane.document())).topLeft());
    }

    TReceivePane pane;
};

struct RowCase {
    const char* name;
    QByteArray bytes;
    int rows;
};

class PaneRows : public ReceivePaneTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(PaneRows, CountsDisplayedRowsWithoutTheFinalEmptyOne)
{
    pane.AppendBurst(GetParam().bytes, 1000);
    EXPECT_EQ(pane.LineCount(), GetParam().rows);
    EXPECT_EQ(pane.Bytes(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, PaneRows,
    ::testing::Values(RowCase{"empty", "", 0}, RowCase{"one_line", "a", 1}, RowCase{"crlf_at_end", "a\r\n", 1},
                      RowCase{"crlf_between", "a\r\nb", 2}, RowCase{"lone_lf", "a\nb", 2}, RowCase{"lone_cr", "a\rb", 2},
                      RowCase{"lf_at_end", "a\n", 1}, RowCase{"cr_at_end", "a\r", 1},
                      RowCase{"blank_line", "a\r\n\r\n", 2}, RowCase{"only_crlf", "\r\n", 1},
                      RowCase{"lf_cr_is_two_ends", "a\n\rb", 3},
                      RowCase{"controls_stay_on_the_row", QByteArray("a\0b\x01\x1b\x7f" "c", 7), 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct TrimCase {
    const char* name;
    QByteArray before;
    int keepRows;
    QByteArray burst;
    QByteArray after;
};

class PaneTrim : public ReceivePaneTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(PaneTrim, KeepsTheNewestRowsOfEarlierTextThenAppends)
{
    const TrimCase& c = GetParam();
    pane.AppendBurst(c.before, 100000);
    pane.AppendBurst(c.burst, c.keepRows);
    EXPECT_EQ(pane.Bytes(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PaneTrim,
    ::testing::Values(
        TrimCase{"drops_oldest_50_of_150", NumberedLines(0, 150), 100, "x", NumberedLines(50, 100) + "x"},
        TrimCase{"limit_counts_earlier_text_only", NumberedLines(0, 5), 5, NumberedLines(5, 10), NumberedLines(0, 15)},
        TrimCase{"unfinished_last_line_is_a_row", "a\r\nb\r\nc", 1, "x", "cx"},
        TrimCase{"lone_lf_lines", "a\nb\nc\n", 2, "d", "b\nc\nd"},
        TrimCase{"lone_cr_lines", "a\rb\rc\r", 1, "d", "c\rd"},
        TrimCase{"zero_keeps_nothing", NumberedLines(0, 3), 0, "x", "x"},
        TrimCase{"negative_keeps_nothing", NumberedLines(0, 3), -5, "x", "x"},
        TrimCase{"zero_with_empty_burst_empties", "abc", 0, "", ""},
        TrimCase{"empty_burst_still_trims", NumberedLines(0, 10), 3, "", NumberedLines(7, 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceivePaneTest, LongWrappedLineCountsPerRowAndIsCutAtARowBoundary)
{
    const int k = CharsPerRow();
    ASSERT_GT(k, 10);
    const QByteArray line(300 * k, 'A');
    pane.AppendBurst(line, 100);
    EXPECT_EQ(pane.LineCount(), 300);

    pane.AppendBurst("\r\nB", 100);
    EXPECT_EQ(pane.Bytes(), QByteArray(100 * k, 'A') + "\r\nB");
    EXPECT_EQ(pane.LineCount(), 101);
}

TEST_F(ReceivePaneTest, RowsAreCountedAgainAfterTheWidthChanges)
{
    const int k = CharsPerRow();
    pane.AppendBurst(QByteArray(300 * k, 'A') + "\r\n" + NumberedLines(0, 50), 100000);
    ASSERT_EQ(pane.LineCount(), 350);

    pane.resize(pane.width() / 2 + 40, pane.height());
    QCoreApplication::processEvents();
    const int narrowK = CharsPerRow();
    pane.AppendBurst(QByteArray(300 * k, 'A') + "\r\n" + NumberedLines(0, 50), 100000);
    const int rowsOfLongLine = (300 * k + narrowK - 1) / narrowK;
    EXPECT_EQ(pane.LineCount(), rowsOfLongLine + 50);

    // Setting the wrap mode makes the view lay everything out afresh.
    pane.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(pane.LineCount(), rowsOfLongLine + 50);

    pane.AppendBurst("", 50);
    EXPECT_EQ(pane.Bytes(), NumberedLines(0, 50));
}

TEST_F(ReceivePaneTest, CharacterSplitAcrossBurstsShowsWhole)
{
    // あ, 漢, CR LF, a lone CR, a lone LF, a half-width katakana and a lone lead byte.
    const QByteArray data("\x82\xa0\x8a\xbf\r\nx\ry\nz\xb1\x82", 13);
    const QString shown = CodePage932::Decode(data)
                              .replace(QStringLiteral(u"\u200C\u2028"), QStringLiteral("\n"))
                              .replace(QChar(0x2028), QChar('\n'));
    for (int split = 0; split <= data.size(); ++split) {
        pane.SetBytes({});
        pane.AppendBurst(data.left(split), 1000);
        pane.AppendBurst(data.mid(split), 1000);
        pane.FlushPending();
        EXPECT_EQ(pane.toPlainText(), shown) << "split at " << split;
        EXPECT_EQ(pane.Bytes(), data) << "split at " << split;
        EXPECT_EQ(pane.LineCount(), 4) << "split at " << split;
    }
}

TEST_F(ReceivePaneTest, ZeroAndControlBytesHideNothing)
{
    pane.AppendBurst(QByteArray("ab\0cd\x01" "ef\x7fgh", 11), 100);
    const QString shown = pane.toPlainText();
    EXPECT_TRUE(shown.startsWith(u"ab"));
    EXPECT_TRUE(shown.contains(u"cd"));
    EXPECT_TRUE(shown.endsWith(u"gh"));
    EXPECT_EQ(shown.size(), 11);
    EXPECT_EQ(pane.LineCount(), 1);
}

// Laying lines out again (after the width changed) must not touch the bytes that end
// them: lone LF and CR line ends next to control bytes stay as they came.
TEST_F(ReceivePaneTest, LineEndsSurviveANewWidth)
{
    const QByteArray lines("a\x01" "b\nc\x02" "d\re\x03\r\nf\x04\n");
    pane.AppendBurst(lines, 1000);
    pane.FlushPending();
    pane.resize(pane.width() - 40, pane.height());
    QCoreApplication::processEvents();
    pane.AppendBurst("g\x05\n", 1000);
    EXPECT_EQ(pane.Bytes(), lines + "g\x05\n");
}

TEST_F(ReceivePaneTest, RandomBytesComeBackExactlyAcrossBursts)
{
    QRandomGenerator random(932);
    QByteArray all;
    for (int i = 0; i < 300; ++i) {
        QByteArray burst = RandomBytes(random, random.bounded(0, 200));
        all += burst;
        pane.AppendBurst(burst, 1 << 30);
    }
    EXPECT_EQ(pane.Bytes(), all);
    EXPECT_EQ(pane.document()->availableUndoSteps(), 0);
}

TEST_F(ReceivePaneTest, TrimmedContentIsAlwaysTheNewestBytes)
{
    QRandomGenerator random(31);
    QByteArray all;
    for (int i = 0; i < 200; ++i) {
        QByteArray burst = RandomBytes(random, random.bounded(0, 120));
        all += burst;
        pane.AppendBurst(burst, 20);
        ASSERT_TRUE(all.endsWith(pane.Bytes())) << "burst " << i;

        const int rows = pane.LineCount();
        pane.AppendBurst({}, 20);
        ASSERT_EQ(pane.LineCount(), std::min(rows, 20)) << "burst " << i;
    }
}

TEST_F(ReceivePaneTest, LongBurstShowsAsTwoReadsEndingWithItsLastPiece)
{
    QRandomGenerator random(7);
    QByteArray noise = RandomBytes(random, 12000);
    const QByteArray lines = NumberedLines(0, 1200).left(12000);
    for (const QByteArray& data : {lines, noise}) {
        for (const int keep : {3, 0, 100000}) {
            const qsizetype split = data.size() - TReceivePane::kLongBurstPiece;
            TReceivePane twoReads;
            ASSERT_NO_FATAL_FAILURE(ShowLikePane(twoReads));
            twoReads.AppendBurst("earlier\r\n", 100);
            twoReads.AppendBurst(data.left(split), keep);
            twoReads.AppendBurst(data.mid(split), keep);

            pane.SetBytes("earlier\r\n");
            pane.AppendBurst(data, keep);
            EXPECT_EQ(pane.Bytes(), twoReads.Bytes()) << "keep " << keep;
            EXPECT_TRUE(pane.Bytes().endsWith(data.mid(split))) << "keep " << keep;
        }
    }
}

// Bursts that come sooner than a display frame after the last update are held and
// shown together; what they show is what they would have shown one by one.
TEST_F(ReceivePaneTest, HeldBurstsShowAsTheyWouldOneByOne)
{
    TReceivePane oneByOne;
    ASSERT_NO_FATAL_FAILURE(ShowLikePane(oneByOne));
    QRandomGenerator random(5);
    QByteArray all;
    for (int i = 0; i < 300; ++i) {
        QByteArray burst = RandomBytes(random, random.bounded(0, 150));
        if (i % 7 == 0)
            burst += NumberedLines(i, 30);  // more lines than are kept
        all += burst;
        pane.AppendBurst(burst, 20);
        oneByOne.AppendBurst(burst, 20);
        oneByOne.FlushPending();
    }
    EXPECT_EQ(pane.Bytes(), oneByOne.Bytes());
    EXPECT_TRUE(all.endsWith(pane.Bytes()));
    EXPECT_EQ(pane.LineCount(), oneByOne.LineCount());
}

// A long burst of noise shows as two reads, of the first only what its trim leaves
// (lines that wrap, cut at a row boundary). The pane must end as one given the two reads
// one by one (the bytes, the rows, the copy), with the scroll range of a pane given the
// same bytes at once.
class LongNoise : public ReceivePaneTest, public ::testing::WithParamInterface<int> {};

TEST_P(LongNoise, EndsAsTheTwoReadsOneByOne)
{
    const int keep = GetParam();
    TReceivePane twoReads;
    ASSERT_NO_FATAL_FAILURE(ShowLikePane(twoReads));
    QRandomGenerator random(23);
    QByteArray all;
    for (int round = 0; round < 8; ++round) {
        // The first read stays within one long-burst piece's reach, so it is not split again.
        QByteArray burst = RandomBytes(random, 2 * TReceivePane::kLongBurstPiece + 1 + random.bounded(3000));
        burst.insert(random.bounded(burst.size()), "\r\n" + QByteArray(600, 'W') + "\r\n");  // a line of many rows
        all += burst;
        pane.AppendBurst(burst, keep);
        const qsizetype split = burst.size() - TReceivePane::kLongBurstPiece;
        ASSERT_GT(burst.left(split).count('\n') + burst.left(split).count('\r'), keep + 2);  // the first read is trimmed
        twoReads.AppendBurst(burst.left(split), keep);
        twoReads.FlushPending();
        twoReads.AppendBurst(burst.mid(split), keep);
        twoReads.FlushPending();

        ASSERT_EQ(pane.Bytes(), twoReads.Bytes()) << "round " << round;
        ASSERT_TRUE(all.endsWith(pane.Bytes())) << "round " << round;
        ASSERT_EQ(pane.LineCount(), twoReads.LineCount()) << "round " << round;
        TReceivePane atOnce;
        ASSERT_NO_FATAL_FAILURE(ShowLikePane(atOnce));
        atOnce.SetBytes(pane.Bytes());
        EXPECT_EQ(pane.LineCount(), atOnce.LineCount()) << "round " << round;
        EXPECT_EQ(pane.verticalScrollBar()->maximum(), atOnce.verticalScrollBar()->maximum()) << "round " << round;
    }
    pane.selectAll();
    pane.copy();
    const QString copied = QApplication::clipboard()->text();
    twoReads.selectAll();
    twoReads.copy();
    EXPECT_EQ(copied, QApplication::clipboard()->text());
    EXPECT_FALSE(copied.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ScrollBack, LongNoise, ::testing::Values(1, 7, 15));

// Lines of noise that scroll past unseen are counted without being laid out; scrolling
// back over all of them lays each out for real, which must find the rows already
// counted: the row total and the scroll range stay as they were.
TEST_F(ReceivePaneTest, RowsCountedUnseenAreTheRowsShownWhenScrolledTo)
{
    QRandomGenerator random(41);
    for (int burst = 0; burst < 30; ++burst) {
        pane.AppendBurst(RandomBytes(random, 2000), 400);
        pane.FlushPending();
    }
    const int rows = pane.LineCount();
    QScrollBar* bar = pane.verticalScrollBar();
    const int range = bar->maximum();
    ASSERT_GT(rows, 300);
    for (int top = 0; top <= range; top += std::max(1, bar->pageStep())) {
        bar->setValue(top);
        pane.viewport()->repaint();
    }
    EXPECT_EQ(pane.LineCount(), rows);
    EXPECT_EQ(bar->maximum(), range);
}

// A burst too slow to lay out in one go is shown slice by slice, between turns of the
// event loop; the end result is the same as shown at once.
TEST_F(ReceivePaneTest, LargeBurstShownInSlicesEndsAsShownAtOnce)
{
    TReceivePane atOnce;
    ASSERT_NO_FATAL_FAILURE(ShowLikePane(atOnce));
    QRandomGenerator random(11);
    QByteArray burst = RandomBytes(random, 60000);
    burst += "\r\n" + NumberedLines(0, 40) + QByteArray(3000, 'L') + "\r";
    for (const int keep : {1000, 30}) {
        pane.SetBytes("earlier\r\n");
        atOnce.SetBytes("earlier\r\n");
        pane.AppendBurst(burst, keep);
        atOnce.AppendBurst(burst, keep);
        atOnce.FlushPending();
        EXPECT_TRUE(WaitUntil([&] { return pane.toPlainText() == atOnce.toPlainText(); }, 5000)) << "keep " << keep;
        EXPECT_EQ(pane.Bytes(), atOnce.Bytes()) << "keep " << keep;
    }
}

TEST_F(ReceivePaneTest, HeldBurstsShowWithinAFrameWithoutFurtherBursts)
{
    // Counted in frames of a clock beside the pane, not in wall time: on a loaded
    // machine both are late alike, and a late repeating timer fires once, not once
    // per frame missed. The held burst is due within one frame of this clock's start,
    // so by this clock's second frame it must be shown.
    const QString shown = QStringLiteral("first\nsecond");
    int framesUnshown = 0;
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    frames.setInterval(int(TReceivePane::kFrameMs));
    QObject::connect(&frames, &QTimer::timeout, [&] {
        if (pane.toPlainText() != shown)
            ++framesUnshown;
    });
    frames.start();
    pane.AppendBurst("first\r\n", 100);
    pane.AppendBurst("second", 100);
    EXPECT_TRUE(WaitUntil([&] { return pane.toPlainText() == shown || framesUnshown > 1; }, 60000));
    EXPECT_EQ(pane.toPlainText(), shown);
    EXPECT_LE(framesUnshown, 1) << "the held burst waited for more than one frame";
}

// Whatever the user does acts on everything that arrived before it, and clearing
// takes what is held with it.
TEST_F(ReceivePaneTest, TypingAndClearingComeAfterHeldBursts)
{
    pane.AppendBurst("a", 100);
    pane.AppendBurst("b", 100);
    QTextCursor cursor = pane.textCursor();
    cursor.movePosition(QTextCursor::End);
    pane.setTextCursor(cursor);
    pane.setFocus();
    QTest::keyClicks(&pane, QStringLiteral("X"));
    EXPECT_EQ(pane.Bytes(), "abX");

    pane.AppendBurst("c", 100);
    pane.AppendBurst("d", 100);
    pane.clear();
    QTest::qWait(3 * int(TReceivePane::kFrameMs));
    EXPECT_TRUE(pane.toPlainText().isEmpty());
    EXPECT_EQ(pane.LineCount(), 0);
}

TEST_F(ReceivePaneTest, PastedAndTypedTextStaysAndIsTrimmedLikeReceivedText)
{
    pane.AppendBurst(NumberedLines(0, 5), 100);
    QTextCursor cursor = pane.textCursor();
    cursor.movePosition(QTextCursor::Start);
    pane.setTextCursor(cursor);
    QApplication::clipboard()->setText(QStringLiteral("P1\nP2\n"));
    pane.paste();
    cursor.movePosition(QTextCursor::End);
    pane.setTextCursor(cursor);
    pane.setFocus();
    QTest::keyClicks(&pane, QStringLiteral("typed"));
    EXPECT_EQ(pane.Bytes(), "P1\r\nP2\r\n" + NumberedLines(0, 5) + "typed");

    // Eight rows of earlier text, five kept: the two pasted rows and line 0 go.
    pane.AppendBurst("!", 5);
    EXPECT_EQ(pane.Bytes(), NumberedLines(1, 4) + "typed!");
}

TEST_F(ReceivePaneTest, BurstDropsTheSelectionAndShowsTheEnd)
{
    pane.AppendBurst(NumberedLines(0, 200), 1000);
    pane.selectAll();
    pane.verticalScrollBar()->setValue(0);
    pane.AppendBurst("end", 1000);
    pane.FlushPending();
    EXPECT_FALSE(pane.textCursor().hasSelection());
    EXPECT_EQ(pane.verticalScrollBar()->value(), pane.verticalScrollBar()->maximum());
    EXPECT_GT(pane.verticalScrollBar()->maximum(), 0);
    const QRect last = pane.cursorRect(QTextCursor(pane.document()->lastBlock()));
    EXPECT_TRUE(pane.viewport()->rect().contains(last.center()));
}

// Holding the view: 200 one-row lines, then bursts of 40 lines that keep 220 rows of
// earlier text, so from the second burst on the oldest lines are trimmed.
class HoldingPane : public ReceivePaneTest {
protected:
    void SetUp() override
    {
        ReceivePaneTest::SetUp();
        pane.SetHoldView(true);
        Restart();
    }

    void Restart()
    {
        pane.clear();
        pane.AppendBurst(NumberedLines(0, 200), kKeep);
        pane.FlushPending();
        next = 200;
    }

    // What the user holds: lines 30 to 32 selected, or the view scrolled back to line 30.
    void HoldLine30(bool selecting)
    {
        if (selecting) {
            SelectLines(30, 32);
        } else {
            Bar()->setValue(30);
            ASSERT_EQ(TopLine(), QStringLiteral("line 30"));
        }
    }

    void LeaveHold()
    {
        QTextCursor cursor = pane.textCursor();
        cursor.clearSelection();
        pane.setTextCursor(cursor);
        Bar()->setValue(Bar()->maximum());
    }

    void ExpectShowingTheEnd()
    {
        EXPECT_FALSE(pane.textCursor().hasSelection());
        EXPECT_EQ(Bar()->value(), Bar()->maximum());
        const QRect last = pane.cursorRect(QTextCursor(pane.document()->lastBlock()));
        EXPECT_TRUE(pane.viewport()->rect().contains(last.center()));
    }

    void Bursts(int count)
    {
        for (int i = 0; i < count; ++i, next += 40) {
            pane.AppendBurst(NumberedLines(next, 40), kKeep);
            pane.FlushPending();
        }
    }

    // The line at the top of the view.
    QString TopLine() const { return pane.cursorForPosition(QPoint(1, 1)).block().text(); }

    void SelectLines(int first, int last)
    {
        QTextCursor cursor(pane.document()->findBlockByNumber(first));
        cursor.setPosition(pane.document()->findBlockByNumber(last).position() + 4, QTextCursor::KeepAnchor);
        pane.setTextCursor(cursor);
    }

    QScrollBar* Bar() const { return pane.verticalScrollBar(); }

    static constexpr int kKeep = 220;
    int next = 200;
};

TEST_F(HoldingPane, SelectionSurvivesBurstsAndCopiesTheSameText)
{
    SelectLines(150, 152);
    const QString selected = pane.textCursor().selectedText();
    ASSERT_TRUE(selected.startsWith(QStringLiteral("line 150")));
    const QString top = TopLine();
    Bursts(4);  // lines 0-99 trimmed
    ASSERT_EQ(pane.Bytes().left(10), "line 100\r\n");
    EXPECT_EQ(pane.textCursor().selectedText(), selected);
    EXPECT_EQ(TopLine(), top);  // a selection holds the view too
    QApplication::clipboard()->clear();
    pane.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QString(selected).replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

// A selection that reaches the end does not take in what comes after it.
TEST_F(HoldingPane, SelectionToTheEndKeepsItsText)
{
    pane.selectAll();
    const QString selected = pane.textCursor().selectedText();
    Bursts(1);
    EXPECT_EQ(pane.textCursor().selectedText(), selected);
}

TEST_F(HoldingPane, ViewScrolledBackStaysPutWhileTheOldestLinesGo)
{
    Bar()->setValue(120);
    ASSERT_EQ(TopLine(), QStringLiteral("line 120"));
    for (int i = 0; i < 4; ++i) {
        Bursts(1);
        EXPECT_EQ(TopLine(), QStringLiteral("line 120")) << "after burst " << i;
    }
    EXPECT_EQ(Bar()->value(), 20);  // 100 rows above it were trimmed
    EXPECT_FALSE(pane.textCursor().hasSelection());
}

// Held rows outlast the scroll-back: trimming stops at the first row selected or on
// screen, and the pane grows past the scroll-back instead; once the user leaves the
// hold, the next burst trims back to the scroll-back.
TEST_F(HoldingPane, HeldRowsOutlastTheScrollBack)
{
    for (const bool selecting : {true, false}) {
        SCOPED_TRACE(selecting ? "selection" : "view scrolled back");
        Restart();
        HoldLine30(selecting);
        const QString selected = pane.textCursor().selectedText();
        const QString top = TopLine();
        Bursts(20);  // 800 more lines: line 30 would have left 220 rows long ago
        EXPECT_EQ(TopLine(), top);
        EXPECT_EQ(pane.textCursor().selectedText(), selected);
        EXPECT_EQ(pane.Bytes().left(10), "line 30\r\nl");  // only the lines before it went
        EXPECT_EQ(pane.LineCount(), 1000 - 30);
        if (selecting) {
            QApplication::clipboard()->clear();
            QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QApplication::clipboard()->text(),
                      QString(selected).replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
        }
        LeaveHold();
        Bursts(1);
        EXPECT_EQ(pane.LineCount(), kKeep + 40);
        ExpectShowingTheEnd();
    }
}

// At the limit the pane lets go: the selection goes, the end shows, the pane is trimmed
// to the scroll-back, and it says so once.
TEST_F(HoldingPane, HeldViewGivesUpAtTheLimit)
{
    const int limit = PaneHold::HeldRowLimit(kKeep);
    for (const bool selecting : {true, false}) {
        SCOPED_TRACE(selecting ? "selection" : "view scrolled back");
        Restart();
        QSignalSpy released(&pane, &TReceivePane::HeldViewReleased);
        HoldLine30(selecting);
        const QString top = TopLine();
        pane.AppendBurst(NumberedLines(next, limit - 200), kKeep);  // nothing trimmed yet
        pane.FlushPending();
        next += limit - 200;
        pane.AppendBurst(NumberedLines(next, 30), kKeep);  // lines 0-29 go
        pane.FlushPending();
        next += 30;
        ASSERT_EQ(pane.LineCount(), limit);
        EXPECT_EQ(TopLine(), top);
        EXPECT_EQ(pane.textCursor().hasSelection(), selecting);
        EXPECT_EQ(released.count(), 0);

        Bursts(1);
        ASSERT_EQ(released.count(), 1);
        EXPECT_EQ(released.at(0).at(0).toInt(), limit);
        EXPECT_EQ(pane.LineCount(), kKeep);
        ExpectShowingTheEnd();
        Bursts(2);  // the stream is followed again, trimmed as usual
        EXPECT_EQ(pane.LineCount(), kKeep + 40);
        ExpectShowingTheEnd();
        EXPECT_EQ(released.count(), 1);
    }
}

TEST_F(HoldingPane, BackAtTheEndTheViewFollowsTheStreamAgain)
{
    Bar()->setValue(50);
    Bursts(2);
    EXPECT_EQ(TopLine(), QStringLiteral("line 50"));
    Bar()->setValue(Bar()->maximum());
    Bursts(2);
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    const QRect last = pane.cursorRect(QTextCursor(pane.document()->lastBlock()));
    EXPECT_TRUE(pane.viewport()->rect().contains(last.center()));
}

// Without holding (the default), the same bursts drop the selection and show the end.
TEST_F(HoldingPane, SwitchedOffEveryBurstShowsTheEndAgain)
{
    pane.SetHoldView(false);
    SelectLines(150, 152);
    Bar()->setValue(120);
    Bursts(1);
    EXPECT_FALSE(pane.textCursor().hasSelection());
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    SelectLines(150, 152);
    Bursts(3);
    EXPECT_FALSE(pane.textCursor().hasSelection());
    EXPECT_EQ(pane.LineCount(), kKeep + 40);
}

TEST_F(ReceivePaneTest, ClearedPaneCountsAgainFromNothing)
{
    pane.AppendBurst(NumberedLines(0, 30), 1000);
    pane.clear();
    EXPECT_EQ(pane.LineCount(), 0);
    pane.AppendBurst(NumberedLines(0, 4), 1000);
    EXPECT_EQ(pane.LineCount(), 4);
    EXPECT_EQ(pane.document()->availableUndoSteps(), 0);
}

// User edits around received line ends: each line keeps the bytes that ended it, and
// breaks the user adds are CR LF.
// A pane that counts the paints that covered only part of its text area.
class PaintCountingPane : public TReceivePane {
public:
    int PartialPaints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        qint64 area = 0;
        for (const QRect& rect : event->region())
            area += qint64(rect.width()) * rect.height();
        if (area < qint64(viewport()->width()) * viewport()->height())
            ++PartialPaints;
        TReceivePane::paintEvent(event);
    }
};

// What the window holds for the pane's text area, i.e. what the screen shows.
QImage OnScreen(QWidget* area)
{
    const QPoint at = area->mapTo(area->window(), QPoint(0, 0));
    const QPixmap shot = area->screen()->grabWindow(area->window()->winId(), at.x(), at.y(), area->width(), area->height());
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

// The same area painted from nothing.
QImage PaintedAfresh(QWidget* area)
{
    return area->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct ScreenCase {
    const char* name;
    int keepRows;
    std::function<QByteArray(QRandomGenerator&, int)> burst;  // the n-th burst
    bool caretInside = false;  // focused, with a steady caret placed inside the text
    bool timesShown = false;   // with the gutter of arrival times, each burst a time of its own
};

void PrintTo(const ScreenCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaneScreen : public ReceivePaneTest, public ::testing::WithParamInterface<ScreenCase> {};

// Rows that only moved up are moved on screen rather than painted again; the screen
// must still show exactly what painting everything would.
TEST_P(PaneScreen, ShowsWhatPaintingEverythingWould)
{
    const ScreenCase& c = GetParam();
    PaintCountingPane shown;
    // A blinking caret could tell the two pictures apart; it is either not there or
    // steady.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    struct TRestore {
        int FlashTime;
        ~TRestore() { QApplication::setCursorFlashTime(FlashTime); }
    } restore{flashTime};
    if (!c.caretInside)
        shown.setFocusPolicy(Qt::NoFocus);
    shown.SetArrivalTimesShown(c.timesShown);
    ShowLikePane(shown);
    if (c.caretInside) {
        shown.activateWindow();
        shown.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    }
    QRandomGenerator random(17);
    for (int n = 0; n < 40; ++n) {
        if (c.caretInside && n % 5 == 1) {
            QTextCursor caret = shown.textCursor();
            caret.setPosition(shown.document()->characterCount() / 2);
            shown.setTextCursor(caret);
            QCoreApplication::processEvents();
        }
        shown.AppendBurst(c.burst(random, n), c.keepRows, 1'700'000'000'000 + n * 1'237);
        shown.FlushPending();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const QImage screen = OnScreen(shown.viewport());
        ASSERT_FALSE(screen.isNull());
        ASSERT_EQ(screen, PaintedAfresh(shown.viewport())) << "after burst " << n;
        if (c.timesShown) {
            ASSERT_EQ(OnScreen(shown.ArrivalGutter()), PaintedAfresh(shown.ArrivalGutter())) << "gutter after burst " << n;
        }
    }
    if (c.timesShown) {
        EXPECT_FALSE(shown.GutterRows().empty());
    }
    EXPECT_GT(shown.PartialPaints, 0) << "no update moved rows";
}

QByteArray TextLinesBurst(QRandomGenerator& random, int n)
{
    QByteArray out;
    for (int line = 0, lines = 1 + int(random.bounded(4)); line < lines; ++line)
        out += "burst " + QByteArray::number(n) + " " + QByteArray(int(random.bounded(30)), char('a' + n % 26)) + "\r\n";
    return out;
}

// Lines that wrap, a line left open for the next burst, double-byte characters
// (one split across bursts), and lone CR and LF line ends.
QByteArray MixedBurst(QRandomGenerator& random, int n)
{
    static const QByteArray kPieces[] = {QByteArray(70, 'W') + "\r\n", "\x82\xa0\x82\xa2 kana\r\n", "open ", "\x82",
                                         "\xa4 end\n", "cr only\r", "x\r\n\r\n"};
    return kPieces[(n + random.bounded(3)) % std::size(kPieces)];
}

QByteArray RandomBurst(QRandomGenerator& random, int /*n*/)
{
    return RandomBytes(random, 1 + random.bounded(120));
}

// Text with control bytes (drawn as boxes) between the letters, lines ending in CR LF.
QByteArray ControlBytesBurst(QRandomGenerator& random, int n)
{
    QByteArray out = "ctl " + QByteArray::number(n);
    for (int i = 0, count = 1 + int(random.bounded(8)); i < count; ++i) {
        const int b = int(random.bounded(33));
        out += char(b == 32 ? 0x7F : (b == '\r' || b == '\n' ? 0x1B : b));
        out += char('a' + random.bounded(26));
    }
    return out + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, PaneScreen,
    ::testing::Values(ScreenCase{"text_lines_trimmed", 12, TextLinesBurst}, ScreenCase{"text_lines_growing", 1000, TextLinesBurst},
                      ScreenCase{"mixed_lines_trimmed", 8, MixedBurst}, ScreenCase{"random_bytes_trimmed", 10, RandomBurst},
                      ScreenCase{"caret_inside_trimmed", 12, TextLinesBurst, true},
                      ScreenCase{"control_bytes_caret_inside", 12, ControlBytesBurst, true},
                      ScreenCase{"text_lines_trimmed_with_times", 12, TextLinesBurst, false, true},
                      ScreenCase{"text_lines_growing_with_times", 1000, TextLinesBurst, false, true},
                      ScreenCase{"mixed_lines_trimmed_with_times", 8, MixedBurst, false, true},
                      ScreenCase{"caret_inside_with_times", 12, TextLinesBurst, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A control byte shows as its short name in a box of the text's colour, as tall as the
// line and just wide enough for the name; the text still holds the bytes as they came.
TEST_F(ReceivePaneTest, ControlBytesShowAsBoxedNamesAndKeepTheirBytes)
{
    struct Shown {
        int at;  // character position in the pane's text
        const char* name;
    };
    const QByteArray bytes("a\x00" "b\x07" "c\x1b" "d\x7f" "e\x09" "f\x1f" "g", 13);
    const Shown shown[] = {{1, "NUL"}, {3, "BEL"}, {5, "ESC"}, {7, "DEL"}, {9, "HT"}, {11, "US"}};
    pane.AppendBurst(bytes, 100);
    pane.FlushPending();
    QCoreApplication::processEvents();
    const QImage shot = PaintedAfresh(pane.viewport());
    const QColor ink = pane.palette().color(QPalette::Text);
    const QFontMetrics text(pane.font());
    auto isInk = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return qAbs(c.red() - ink.red()) + qAbs(c.green() - ink.green()) + qAbs(c.blue() - ink.blue()) < 100;
    };
    std::map<int, int> widthByLetters;
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.name);
        QTextCursor cursor(pane.document());
        cursor.setPosition(s.at);
        const QRect before = pane.cursorRect(cursor);
        cursor.setPosition(s.at + 1);
        const int width = pane.cursorRect(cursor).left() - before.left();
        // No wider than the name in the text's own letters plus a frame.
        EXPECT_LE(width, text.horizontalAdvance(QLatin1String(s.name)) + 8);
        const int letters = int(strlen(s.name));
        if (widthByLetters.count(letters)) {
            EXPECT_NEAR(width, widthByLetters[letters], 3);
        }
        widthByLetters[letters] = std::max(widthByLetters[letters], width);
        // Two upright edges as tall as the line (less a pixel at each end), ink between.
        const int top = before.top() + 1, bottom = before.bottom() - 1;
        auto edgeRows = [&](int x) {
            int rows = 0;
            for (int y = top; y <= bottom; ++y)
                rows += isInk(x, y) ? 1 : 0;
            return rows;
        };
        auto bestEdge = [&](int from, int to) {
            int best = 0;
            for (int x = from; x <= to; ++x)
                best = std::max(best, edgeRows(x));
            return best;
        };
        const int lineRows = bottom - top + 1;
        EXPECT_GE(bestEdge(before.left(), before.left() + 2), lineRows - 1) << "left edge";
        EXPECT_GE(bestEdge(before.left() + width - 3, before.left() + width - 1), lineRows - 1) << "right edge";
        int inside = 0;
        for (int x = before.left() + 4; x < before.left() + width - 4; ++x)
            inside += edgeRows(x);
        EXPECT_GT(inside, 10) << "no name in the box";
    }
    EXPECT_LT(widthByLetters[2], widthByLetters[3]) << "a two-letter name needs a narrower box";

    // Only the drawing differs: the text and its bytes are unchanged, and the copy shows
    // the other control bytes as their pictures (a TAB is a TAB again).
    EXPECT_EQ(pane.toPlainText(), CodePage932::Decode(bytes));
    EXPECT_EQ(pane.Bytes(), bytes);
    pane.selectAll();
    pane.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), CodePage932::Decode(bytes).replace(QChar(0x2409), QLatin1Char('\t')));
}

// Every byte from 0x80 that is no character by itself (0x80, 0xA0, 0xFD-0xFF and each
// lead byte without its trail byte), each followed by a space.
QByteArray BytesWithNoCharacter()
{
    QByteArray out;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const QByteArray shown = QByteArray(1, char(b)) + ' ';
        if (CodePage932::RawByteOf(CodePage932::Decode(shown).at(0)) >= 0)
            out += shown;
    }
    return out;
}

// A byte with no character has no glyph in any font. It shows as a box of the size a
// control byte's box has, with its hexadecimal digits, filled so that 0xFF ("FF") does
// not read as form feed's box; its bytes stay as they came.
TEST_F(ReceivePaneTest, BytesWithNoCharacterShowAsFilledBoxesOfTheirDigits)
{
    const QByteArray noCharacter = BytesWithNoCharacter();
    ASSERT_EQ(noCharacter.size(), 2 * (128 - 63));  // all but the 63 half-width katakana
    const QByteArray bytes = "A" + noCharacter + "\x0c B";
    pane.AppendBurst(bytes, 100);
    pane.FlushPending();
    QCoreApplication::processEvents();
    const QImage shot = PaintedAfresh(pane.viewport());
    const QColor ink = pane.palette().color(QPalette::Text);
    auto isInk = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return qAbs(c.red() - ink.red()) + qAbs(c.green() - ink.green()) + qAbs(c.blue() - ink.blue()) < 100;
    };
    const QFontMetrics text(pane.font());
    // The share of ink inside a byte's cell (less the gaps around the box), and how many
    // pixels there are not ink (the digits, in a filled box).
    struct TCell {
        double InkShare;
        int NotInk;
        int Width;
    };
    auto cellAt = [&](int at) {
        QTextCursor cursor(pane.document());
        cursor.setPosition(at);
        const QRect before = pane.cursorRect(cursor);
        cursor.setPosition(at + 1);
        const QRect after = pane.cursorRect(cursor);
        TCell cell{0, 0, after.top() == before.top() ? after.left() - before.left() : -1};
        int inkPixels = 0, all = 0;
        for (int x = before.left() + 2; x < before.left() + cell.Width - 2; ++x)
            for (int y = before.top() + 2; y <= before.bottom() - 2; ++y, ++all) {
                inkPixels += isInk(x, y) ? 1 : 0;
                cell.NotInk += isInk(x, y) ? 0 : 1;
            }
        cell.InkShare = all > 0 ? double(inkPixels) / all : 0;
        return cell;
    };
    const QString shown = pane.toPlainText();
    for (qsizetype at = 1; at + 1 < shown.size() - 3; at += 2) {
        const int byte = uint8_t(noCharacter.at(at - 1));
        SCOPED_TRACE(QByteArray::number(byte, 16).toStdString());
        const TCell cell = cellAt(int(at));
        ASSERT_GT(cell.Width, 0) << "the box is cut by the row's end";
        EXPECT_GE(cell.Width, text.horizontalAdvance(QStringLiteral("00"))) << "no room for the digits";
        EXPECT_LE(cell.Width, text.horizontalAdvance(QStringLiteral("00")) + 10);
        EXPECT_GT(cell.InkShare, 0.5) << "the box is not filled";
        EXPECT_GT(cell.NotInk, 10) << "no digits in the box";
    }
    const TCell formFeed = cellAt(int(shown.size() - 3));
    EXPECT_LT(formFeed.InkShare, 0.5) << "form feed's box must look unlike byte 0xFF's";
    EXPECT_EQ(pane.Bytes(), bytes);
}

struct CopyCase {
    const char* name;
    QByteArray bytes;
    QString copied;       // what other programs find on the clipboard
    QByteArray pastedIn;  // what pasting it into a receive pane gives; empty: the bytes
};

void PrintTo(const CopyCase& c, std::ostream* os)
{
    *os << c.name;
}

QString Replacements(qsizetype count, const QString& between)
{
    QString out;
    for (qsizetype i = 0; i < count; ++i)
        out += QString(QChar::ReplacementCharacter) + between;
    return out;
}

class PaneCopy : public ReceivePaneTest, public ::testing::WithParamInterface<CopyCase> {};

// The clipboard gets text that other programs understand; a paste into a receive pane
// gives back the bytes (line ends as typed ones, CR LF), and the pane keeps its bytes.
TEST_P(PaneCopy, GivesTextOtherProgramsReadAndKeepsTheBytes)
{
    const CopyCase& c = GetParam();
    pane.AppendBurst(c.bytes, 100);
    pane.FlushPending();
    pane.selectAll();
    QApplication::clipboard()->clear();
    pane.copy();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), c.copied);
    EXPECT_FALSE(data->hasHtml()) << "another format would carry the private-use characters";
    for (const QChar ch : data->text())
        ASSERT_FALSE(ch.category() == QChar::Other_PrivateUse) << "U+" << QString::number(ch.unicode(), 16).toStdString();
    EXPECT_EQ(pane.Bytes(), c.bytes);

    TReceivePane other;
    other.paste();
    EXPECT_EQ(other.Bytes(), c.pastedIn.isEmpty() ? c.bytes : c.pastedIn);
}

INSTANTIATE_TEST_SUITE_P(
    Clipboard, PaneCopy,
    ::testing::Values(
        CopyCase{"tab_is_a_tab", "a\tb\t", QStringLiteral("a\tb\t"), {}},
        CopyCase{"byte_ff", "A\xff" "B", QStringLiteral("A\uFFFDB"), {}},
        CopyCase{"every_byte_with_no_character", BytesWithNoCharacter(), Replacements(65, QStringLiteral(" ")), {}},
        CopyCase{"lead_byte_at_the_end", "A\x82", QStringLiteral("A\uFFFD"), {}},
        CopyCase{"double_byte_and_katakana", "\x82\xa0\xb1", QStringLiteral("\u3042\uFF71"), {}},
        CopyCase{"other_controls_as_pictures", QByteArray("\x1b[0m\x00\x7f", 6), QStringLiteral("\u241B[0m\u2400\u2421"), {}},
        CopyCase{"line_ends_as_line_breaks", "a\r\nb\nc\rd\t", QStringLiteral("a\nb\nc\nd\t"), "a\r\nb\r\nc\r\nd\t"}),
    [](const auto& info) { return std::string(info.param.name); });

struct EditCase {
    const char* name;
    int anchor, position;  // selection before the edit ("ab|cd|EF": a=0, c=3, E=6)
    std::function<void(TReceivePane&)> edit;
    QByteArray after;
};

class PaneEdits : public ReceivePaneTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(PaneEdits, KeepEachLineEndWithItsLine)
{
    const EditCase& c = GetParam();
    pane.AppendBurst("ab\ncd\rEF", 100);
    QTextCursor cursor(pane.document());
    cursor.setPosition(c.anchor);
    cursor.setPosition(c.position, QTextCursor::KeepAnchor);
    pane.setTextCursor(cursor);
    pane.setFocus();
    c.edit(pane);
    EXPECT_EQ(pane.Bytes(), c.after);
}

void PressEnter(TReceivePane& p) { QTest::keyClick(&p, Qt::Key_Return); }
void PressBackspace(TReceivePane& p) { QTest::keyClick(&p, Qt::Key_Backspace); }
void TypeX(TReceivePane& p) { QTest::keyClicks(&p, QStringLiteral("X")); }
void PasteTwoLines(TReceivePane& p)
{
    QApplication::clipboard()->setText(QStringLiteral("1\n2"));
    p.paste();
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, PaneEdits,
    ::testing::Values(EditCase{"enter_inside_lf_line", 1, 1, PressEnter, "a\r\nb\ncd\rEF"},
                      EditCase{"enter_at_end_of_lf_line", 2, 2, PressEnter, "ab\r\n\ncd\rEF"},
                      EditCase{"backspace_joins_lines", 3, 3, PressBackspace, "abcd\rEF"},
                      EditCase{"typing_over_a_break", 1, 5, TypeX, "aX\rEF"},
                      EditCase{"paste_inside_cr_line", 4, 4, PasteTwoLines, "ab\nc1\r\n2d\rEF"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MarginCase {
    const char* name;
    int left, top, right, bottom;
    int rowsVersusNone;  // sign of the change in rows of a long line
};

class PaneMargins : public ReceivePaneTest, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(PaneMargins, MoveTheTextAsTheSignsSay)
{
    const MarginCase& c = GetParam();
    const QByteArray line(20 * CharsPerRow(), 'A');
    pane.AppendBurst(line, 1000);
    const int rowsNone = pane.LineCount();
    const QPoint originNone = TextOrigin();

    pane.SetFormattingMargins(c.left, c.top, c.right, c.bottom);
    QCoreApplication::processEvents();
    EXPECT_EQ(TextOrigin() - originNone, QPoint(c.left, c.top));
    const int rows = pane.LineCount();
    if (c.rowsVersusNone > 0)
        EXPECT_GT(rows, rowsNone);
    else if (c.rowsVersusNone < 0)
        EXPECT_LT(rows, rowsNone);
    else
        EXPECT_EQ(rows, rowsNone);
    EXPECT_EQ(pane.Bytes(), line);
}

INSTANTIATE_TEST_SUITE_P(
    Signs, PaneMargins,
    ::testing::Values(MarginCase{"left_top_inward", 12, 7, 0, 0, +1}, MarginCase{"right_negative_inward", 0, 0, -60, 0, +1},
                      MarginCase{"right_positive_beyond_view", 0, 0, 60, 0, -1},
                      MarginCase{"left_negative_beyond_view", -60, 0, 0, 0, -1},
                      MarginCase{"bottom_only", 0, 0, 0, -20, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Arrival times beside the lines.

qint64 At(QDate date, QTime time)
{
    return QDateTime(date, time).toMSecsSinceEpoch();
}

// How the gutter writes a time, spelled out here rather than taken from the pane.
QString ClockText(qint64 ms)
{
    const QTime t = QDateTime::fromMSecsSinceEpoch(ms).time();
    return QString::asprintf("%02d:%02d:%02d.%03d", t.hour(), t.minute(), t.second(), t.msec());
}

struct TGutterLine {
    QTextBlock Line;
    QString Time;
};

// What the gutter shows, each time with the line it stands beside; every time must be
// level with the first row of its line.
std::vector<TGutterLine> GutterLines(TReceivePane& p)
{
    std::vector<TGutterLine> lines;
    for (const TReceivePane::TGutterRow& row : p.GutterRows()) {
        const QTextBlock line = p.cursorForPosition(QPoint(p.viewport()->width() / 2, row.Top + row.Height / 2)).block();
        EXPECT_EQ(p.cursorRect(QTextCursor(line)).top(), row.Top) << line.text().toStdString();
        lines.push_back({line, row.Text});
    }
    return lines;
}

class PaneTimes : public ReceivePaneTest, public ::testing::WithParamInterface<bool> {};

// Each line shows when its first byte came, whatever burst brought the rest of it; a
// wrapped line shows it once; the empty line still waiting for bytes shows none. The
// same whether each burst is shown at once or bursts are held and shown together.
TEST_P(PaneTimes, EachLineShowsWhenItsFirstByteCame)
{
    const bool flushEach = GetParam();
    pane.SetArrivalTimesShown(true);
    const int perRow = CharsPerRow();
    const QDate day(2026, 3, 1);
    const QByteArray wrapped(perRow * 5 / 2, 'W');
    const struct {
        QByteArray Bytes;
        qint64 At;
    } bursts[] = {
        {"alpha\r\nbe", At(day, QTime(23, 59, 58, 995))},
        {"ta\r\ngamma\r", At(day, QTime(23, 59, 59, 2))},  // the CR waits for an LF
        {"\n" + wrapped + "\r\n\r\n", At(day.addDays(1), QTime(0, 0, 0, 2))},
        {"\x82", At(day.addDays(1), QTime(0, 1, 0, 0))},  // a lead byte alone
        {"\xa0 kana\n", At(day.addDays(1), QTime(0, 1, 0, 500))},
    };
    for (const auto& burst : bursts) {
        pane.AppendBurst(burst.Bytes, 1000, burst.At);
        if (flushEach)
            pane.FlushPending();
    }
    pane.FlushPending();
    QCoreApplication::processEvents();
    const std::vector<TGutterLine> shown = GutterLines(pane);
    const std::vector<std::pair<QString, QString>> expected = {
        {"alpha", "23:59:58.995"},         {"beta", "23:59:58.995"}, {"gamma", "23:59:59.002"},
        {QString(wrapped), "00:00:00.002"}, {"", "00:00:00.002"},     {QStringLiteral("\u3042 kana"), "00:01:00.000"},
    };
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i].Line.text(), expected[i].first) << i;
        EXPECT_EQ(shown[i].Time, expected[i].second) << i;
    }
    EXPECT_GT(shown[3].Line.lineCount(), 1);
    EXPECT_EQ(pane.Bytes(), "alpha\r\nbeta\r\ngamma\r\n" + wrapped + "\r\n\r\n\x82\xa0 kana\n");
}

INSTANTIATE_TEST_SUITE_P(Showing, PaneTimes, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "each_burst_at_once" : "bursts_held"); });

// Trimming takes the times of the lines it drops and leaves every other line its own;
// a line cut at a row boundary keeps its time on the first row left. Numbered lines cut
// into random bursts (some long enough to be shown in pieces), each burst its own time.
TEST_F(ReceivePaneTest, TimesSurviveTrimmingLineForLine)
{
    const int perRow = CharsPerRow();
    QRandomGenerator random(23);
    const qint64 base = At(QDate(2026, 6, 1), QTime(12, 0));
    QByteArray stream;
    std::vector<qsizetype> lineStarts;
    for (int i = 0; i < 600; ++i) {
        lineStarts.push_back(stream.size());
        stream += "line " + QByteArray::number(i) + " " + QByteArray(i % 7 == 0 ? perRow * 3 : i % 13, 'x') + "\r\n";
    }
    for (const int keep : {9, 1000}) {
        for (const bool flushEach : {true, false}) {
            TReceivePane p;
            p.SetArrivalTimesShown(true);
            ASSERT_NO_FATAL_FAILURE(ShowLikePane(p));
            std::vector<std::pair<qsizetype, qint64>> burstStarts;  // offset, time
            for (qsizetype at = 0; at < stream.size();) {
                const qsizetype size = random.bounded(12) == 0 ? 9000 : 1 + random.bounded(300);
                const qint64 time = base + qint64(burstStarts.size()) * 37;
                burstStarts.push_back({at, time});
                p.AppendBurst(stream.mid(at, size), keep, time);
                if (flushEach)
                    p.FlushPending();
                at += size;
            }
            p.FlushPending();
            QCoreApplication::processEvents();
            auto timeOfLine = [&](int i) {
                const auto burst = std::prev(std::upper_bound(burstStarts.begin(), burstStarts.end(), lineStarts[i],
                                                             [](qsizetype at, const auto& b) { return at < b.first; }));
                return ClockText(burst->second);
            };
            const std::vector<TGutterLine> shown = GutterLines(p);
            ASSERT_GE(shown.size(), 5u);
            const int blocks = p.document()->blockCount();  // the lines, then the empty one
            for (const TGutterLine& row : shown) {
                const int line = 599 - (blocks - 2 - row.Line.blockNumber());
                if (row.Line.blockNumber() > 0) {
                    ASSERT_TRUE(row.Line.text().startsWith(QStringLiteral("line %1 ").arg(line))) << row.Line.text().toStdString();
                }
                EXPECT_EQ(row.Time, timeOfLine(line)) << "line " << line << " keep " << keep << " flush " << flushEach;
            }
        }
    }
}

TEST_F(ReceivePaneTest, LineCutAtARowBoundaryKeepsItsTime)
{
    pane.SetArrivalTimesShown(true);
    const int perRow = CharsPerRow();
    const qint64 first = At(QDate(2026, 6, 1), QTime(8, 0, 1, 1));
    const qint64 second = first + 250;
    pane.AppendBurst(QByteArray(perRow * 5 - 2, 'L') + "\r\n", 1000, first);
    pane.AppendBurst("a\r\nb\r\n", 3, second);
    pane.FlushPending();
    QCoreApplication::processEvents();
    const std::vector<TGutterLine> shown = GutterLines(pane);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].Line.blockNumber(), 0);
    EXPECT_GT(shown[0].Line.text().size(), perRow * 2);  // its last three rows
    EXPECT_LT(shown[0].Line.text().size(), perRow * 4);
    EXPECT_EQ(shown[0].Time, "08:00:01.001");
    EXPECT_EQ(shown[1].Time, "08:00:01.251");
    EXPECT_EQ(shown[2].Time, "08:00:01.251");
}

// The gutter is no part of the text: what is copied and what Bytes() gives are the
// same with it as without it, and typed lines have no time.
TEST_F(ReceivePaneTest, GutterChangesNothingThatIsCopied)
{
    TReceivePane withTimes;
    withTimes.SetArrivalTimesShown(true);
    ASSERT_NO_FATAL_FAILURE(ShowLikePane(withTimes));
    QRandomGenerator random(3);
    for (int i = 0; i < 40; ++i) {
        const QByteArray burst = RandomBytes(random, 1 + random.bounded(90)) + NumberedLines(i, 2);
        // Nothing trimmed: the gutter narrows the text, so the same rows hold less.
        pane.AppendBurst(burst, 100000, 1'700'000'000'000 + i);
        withTimes.AppendBurst(burst, 100000, 1'700'000'000'000 + i);
    }
    EXPECT_EQ(withTimes.Bytes(), pane.Bytes());
    auto copyAll = [](TReceivePane& p) {
        p.setFocus();
        QTest::keyClick(&p, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&p, Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text();
    };
    const QString copied = copyAll(pane);
    EXPECT_FALSE(copied.isEmpty());
    EXPECT_EQ(copyAll(withTimes), copied);

    // A click on a time holds no text to place the caret in or select.
    QTest::keyClick(&withTimes, Qt::Key_Home, Qt::ControlModifier);
    QTest::mouseClick(withTimes.ArrivalGutter(), Qt::LeftButton, {}, QPoint(3, withTimes.ArrivalGutter()->height() / 2));
    EXPECT_EQ(withTimes.textCursor().position(), 0);
    EXPECT_FALSE(withTimes.textCursor().hasSelection());

    QTest::keyClick(&withTimes, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&withTimes, "typed");
    QTest::keyClick(&withTimes, Qt::Key_Return);
    QCoreApplication::processEvents();
    for (const TGutterLine& row : GutterLines(withTimes))
        EXPECT_NE(row.Line.text(), "typed");
}

}  // namespace
