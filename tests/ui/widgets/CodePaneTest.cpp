// The code pane against the text pane it replaces: fed the same bursts, both must
// hold the same text, rows and bytes, trim the same rows, and copy the same text.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTextCursor>
#include <functional>
#include <string>
#include <vector>

#include "platform/CodePage932.h"
#include "ui/widgets/CodePane.h"
#include "ui/widgets/PaneHold.h"
#include "ui/widgets/ReceivePane.h"

namespace code_pane_test {

// The codes a text pane was given for a burst: each byte's code, then the separator.
// Written out independently of the pane's own formatting.
QByteArray CodesOf(const QByteArray& burst, TCodeNotation notation, bool lineEachCode)
{
    QByteArray codes;
    for (const char c : burst) {
        const uint8_t b = uint8_t(c);
        switch (notation) {
        case cnBin:
            codes += "0b" + QByteArray::number(b, 2).rightJustified(8, '0');
            break;
        case cnHex:
            codes += "0x" + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
            break;
        case cnDec:
            codes += QByteArray::number(b).rightJustified(3, '0');
            break;
        }
        codes += lineEachCode ? "\r\n" : " ";
    }
    return codes;
}

QByteArray RandomBytes(QRandomGenerator& random, qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// A program line as the receive display puts it between the codes.
QByteArray ProgramLine(const QString& text)
{
    return "\r\n" + CodePage932::FromUnicode(text) + "\r\n";
}

QString CopiedText(QWidget& pane)
{
    pane.setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    return QApplication::clipboard()->text();
}

// The application's cursor flash time for one test, given back after it.
class FlashTime {
public:
    explicit FlashTime(int ms) : FOld(QGuiApplication::styleHints()->cursorFlashTime())
    {
        QGuiApplication::styleHints()->setCursorFlashTime(ms);
    }
    ~FlashTime() { QGuiApplication::styleHints()->setCursorFlashTime(FOld); }
    FlashTime(const FlashTime&) = delete;
    FlashTime& operator=(const FlashTime&) = delete;

private:
    int FOld;
};

// The regions a widget is asked to paint.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

struct Look {
    const char* family;
    int width;
};

// Both panes shown side by side with the same font and size, so their rows agree.
class CodePaneTest : public ::testing::Test {
protected:
    void Show(const Look& look)
    {
        QFont font(QString::fromLatin1(look.family));
        font.setPixelSize(12);
        for (QWidget* widget : {static_cast<QWidget*>(&pane), static_cast<QWidget*>(&reference)}) {
            widget->setFont(font);
            widget->resize(look.width, 240);
            widget->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
        }
    }
    void ShowDefault() { Show({"DejaVu Sans Mono", 320}); }
    // Focus as the user gives it: focus-in comes again even when the pane had it.
    void FocusPane()
    {
        pane.clearFocus();
        pane.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
        pane.setFocus();
        ASSERT_TRUE(pane.hasFocus());
    }

    // One burst into both, the text pane showing it at once as a frame would.
    void Codes(const QByteArray& burst, TCodeNotation notation, bool lineEachCode, int keepRows)
    {
        pane.AppendCodes(burst, notation, lineEachCode, keepRows);
        reference.AppendBurst(CodesOf(burst, notation, lineEachCode), keepRows);
        reference.FlushPending();
    }
    void Line(const QString& text, int keepRows)
    {
        pane.AppendText(ProgramLine(text), keepRows);
        reference.AppendBurst(ProgramLine(text), keepRows);
        reference.FlushPending();
    }
    void ExpectSame(const std::string& where)
    {
        reference.FlushPending();  // its toPlainText() does not
        ASSERT_EQ(pane.toPlainText(), reference.toPlainText()) << where;
        ASSERT_EQ(pane.LineCount(), reference.LineCount()) << where;
        ASSERT_EQ(pane.Bytes(), reference.Bytes()) << where;
    }

    TCodePane pane;
    TReceivePane reference;
};

struct StreamCase {
    const char* name;
    TCodeNotation notation;
    bool lineEachCode;
    Look look;
};

class CodePaneStream : public CodePaneTest, public ::testing::WithParamInterface<StreamCase> {};

// Random bursts, program lines between them and a notation changed mid-stream: after
// every burst the same text, the same rows (so the same trimming) and the same bytes.
TEST_P(CodePaneStream, ShowsWhatTheTextPaneShowed)
{
    const StreamCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Show(c.look));
    QRandomGenerator random(uint32_t(c.notation) * 7 + (c.lineEachCode ? 1 : 0));
    constexpr int kKeep = 60;
    TCodeNotation notation = c.notation;
    for (int i = 0; i < 80; ++i) {
        const std::string where = "burst " + std::to_string(i);
        if (i % 17 == 5) {
            ASSERT_NO_FATAL_FAILURE(Line(QStringLiteral("ポートを開きました %1").arg(i), kKeep)) ;
            ASSERT_NO_FATAL_FAILURE(ExpectSame(where + " (line)"));
        }
        if (i == 40)  // codes shown keep their notation; the next ones take the new one
            notation = TCodeNotation((notation + 1) % 3);
        // Now and then a burst long enough to show in two reads.
        const qsizetype size = i % 23 == 11 ? 1500 + random.bounded(1500) : 1 + random.bounded(120);
        ASSERT_NO_FATAL_FAILURE(Codes(RandomBytes(random, size), notation, c.lineEachCode, kKeep));
        ASSERT_NO_FATAL_FAILURE(ExpectSame(where));
    }
    EXPECT_EQ(CopiedText(pane), CopiedText(reference));
}

INSTANTIATE_TEST_SUITE_P(
    Notations, CodePaneStream,
    ::testing::Values(StreamCase{"bin_space", cnBin, false, {"DejaVu Sans Mono", 320}},
                      StreamCase{"hex_space", cnHex, false, {"DejaVu Sans Mono", 320}},
                      StreamCase{"dec_space", cnDec, false, {"DejaVu Sans Mono", 320}},
                      StreamCase{"bin_line_each", cnBin, true, {"DejaVu Sans Mono", 320}},
                      StreamCase{"hex_line_each", cnHex, true, {"DejaVu Sans Mono", 320}},
                      StreamCase{"dec_line_each", cnDec, true, {"DejaVu Sans Mono", 320}},
                      // Letters and digits of different widths break rows at other codes.
                      StreamCase{"hex_space_proportional", cnHex, false, {"DejaVu Sans", 301}},
                      // Here a row ending in a code whose last glyph's ink goes past its
                      // advance ('A') is one the text layout does not fill.
                      StreamCase{"hex_space_proportional_ink_past_the_advance", cnHex, false, {"DejaVu Sans", 224}},
                      StreamCase{"bin_space_narrow", cnBin, false, {"DejaVu Sans", 130}},
                      // Narrower than one code: codes break inside, and trimming cuts them.
                      StreamCase{"bin_space_narrower_than_a_code", cnBin, false, {"DejaVu Sans Mono", 90}},
                      StreamCase{"bin_line_each_narrower_than_a_code", cnBin, true, {"DejaVu Sans Mono", 90}},
                      StreamCase{"hex_space_narrower_than_a_code", cnHex, false, {"DejaVu Sans Mono", 42}}),
    [](const auto& info) { return std::string(info.param.name); });

// A pane made narrower than one code lays out what it holds again with the codes
// broken inside, and wider again with them whole, as the text pane did.
TEST_F(CodePaneTest, ResizingAcrossTheWidthOfACodeKeepsTheTextPanesRows)
{
    ShowDefault();
    QRandomGenerator random(13);
    for (const bool lineEachCode : {false, true}) {
        for (const int width : {320, 90, 320}) {
            pane.resize(width, 240);
            reference.resize(width, 240);
            Codes(RandomBytes(random, 50), cnBin, lineEachCode, 200);
            ASSERT_NO_FATAL_FAILURE(ExpectSame((lineEachCode ? "line each code, " : "spaces, ") + std::to_string(width)));
        }
    }
}

// Bursts that come faster than the text pane's frames: it shows them merged, the code
// pane one by one, and both end with the same text.
TEST_F(CodePaneTest, MergedFramesEndWithTheSameText)
{
    ShowDefault();
    QRandomGenerator random(11);
    for (const bool lineEachCode : {false, true}) {
        pane.clear();
        reference.clear();
        for (int i = 0; i < 30; ++i) {
            const QByteArray burst = RandomBytes(random, 1 + random.bounded(i % 9 == 4 ? 3000 : 200));
            pane.AppendCodes(burst, cnHex, lineEachCode, 50);
            reference.AppendBurst(CodesOf(burst, cnHex, lineEachCode), 50);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSame(lineEachCode ? "line each code" : "spaces"));
    }
}

TEST_F(CodePaneTest, EmptyBurstStillTrimsAndNoKeepEmptiesThePane)
{
    ShowDefault();
    Codes(QByteArray(30, 'A'), cnHex, true, 100);
    Codes({}, cnHex, true, 10);
    ExpectSame("trimmed by an empty burst");
    EXPECT_EQ(pane.LineCount(), 10);
    Codes("AB", cnDec, true, 0);
    ExpectSame("nothing kept");
    EXPECT_EQ(pane.toPlainText(), QStringLiteral("065\n066\n"));
}

// A selection across the point where trimming cuts: held, it keeps its text while the
// rows before it go, and trimming stops at its first row, however much comes after;
// not held, every burst drops it and shows the end.
TEST_F(CodePaneTest, SelectionAcrossTheTrimmingPoint)
{
    ShowDefault();
    pane.SetHoldView(true);
    QRandomGenerator random(5);
    constexpr int kKeep = 100;
    pane.AppendCodes(RandomBytes(random, kKeep), cnHex, true, kKeep);  // one row per code
    const qsizetype from = 10 * 5 + 2, to = 20 * 5 + 3;  // mid-code to mid-code
    pane.SetSelection(from, to);
    const QString selected = pane.SelectedText();
    ASSERT_EQ(selected, pane.toPlainText().mid(from, to - from));
    const QString topRow = pane.Model().RowText(pane.TopRow());

    // Trimming comes before the new codes: each burst leaves kKeep rows of the old ones.
    pane.AppendCodes(RandomBytes(random, 8), cnHex, true, kKeep);
    pane.AppendCodes(RandomBytes(random, 1), cnHex, true, kKeep);  // rows 0-7 go
    EXPECT_TRUE(pane.HasSelection());
    EXPECT_EQ(pane.SelectedText(), selected);
    EXPECT_EQ(pane.SelectionStart(), from - 8 * 5);
    EXPECT_EQ(pane.Model().RowText(pane.TopRow()), topRow) << "the view moved";
    pane.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), selected);

    pane.AppendCodes(RandomBytes(random, 3), cnHex, true, kKeep);  // row 8 goes
    EXPECT_TRUE(pane.HasSelection());
    for (int i = 0; i < 10; ++i)  // row 9 goes; the selection's rows would go too, but stay
        pane.AppendCodes(RandomBytes(random, 30), cnHex, true, kKeep);
    EXPECT_EQ(pane.SelectedText(), selected);
    EXPECT_EQ(pane.SelectionStart(), from - 10 * 5);
    EXPECT_EQ(pane.Model().RowText(pane.TopRow()), topRow) << "the view moved";
    EXPECT_EQ(pane.LineCount(), kKeep - 10 + 12 + 300);
    QApplication::clipboard()->clear();
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), selected);

    pane.SetHoldView(false);
    pane.SetSelection(from, to);
    pane.AppendCodes("A", cnHex, true, kKeep);
    EXPECT_FALSE(pane.HasSelection());
    EXPECT_EQ(pane.verticalScrollBar()->value(), pane.verticalScrollBar()->maximum());
}

// At the limit a held view is given up: the selection goes, the end shows, the pane is
// trimmed to the rows given, and it says so once.
TEST_F(CodePaneTest, HeldViewGivesUpAtTheLimit)
{
    ShowDefault();
    pane.SetHoldView(true);
    QRandomGenerator random(21);
    constexpr int kKeep = 100;
    const int limit = PaneHold::HeldRowLimit(kKeep);
    QScrollBar* bar = pane.verticalScrollBar();
    for (const bool selecting : {true, false}) {
        SCOPED_TRACE(selecting ? "selection" : "view scrolled back");
        pane.clear();
        QSignalSpy released(&pane, &TCodePane::HeldViewReleased);
        pane.AppendCodes(RandomBytes(random, kKeep), cnHex, true, kKeep);  // one row per code
        if (selecting)
            pane.SetSelection(3 * 5, 6 * 5);
        else
            bar->setValue(3);
        const QString top = pane.Model().RowText(pane.TopRow());
        pane.AppendCodes(RandomBytes(random, 3), cnHex, true, kKeep);
        pane.AppendCodes(RandomBytes(random, limit - kKeep), cnHex, true, kKeep);  // rows 0-2 go
        ASSERT_EQ(pane.LineCount(), limit);
        EXPECT_EQ(pane.Model().RowText(pane.TopRow()), top);
        EXPECT_EQ(pane.HasSelection(), selecting);
        EXPECT_EQ(released.count(), 0);

        pane.AppendCodes("A", cnHex, true, kKeep);
        ASSERT_EQ(released.count(), 1);
        EXPECT_EQ(released.at(0).at(0).toInt(), limit);
        EXPECT_EQ(pane.LineCount(), kKeep);
        EXPECT_FALSE(pane.HasSelection());
        EXPECT_EQ(bar->value(), bar->maximum());
        pane.AppendCodes("BC", cnHex, true, kKeep);  // trimmed and followed as usual
        EXPECT_EQ(pane.LineCount(), kKeep + 2);
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_EQ(released.count(), 1);
    }
}

// A view scrolled back stays on the same codes while the oldest go; back at the end it
// follows the stream again.
TEST_F(CodePaneTest, HeldViewStaysPutUntilBackAtTheEnd)
{
    ShowDefault();
    pane.SetHoldView(true);
    QRandomGenerator random(8);
    pane.AppendCodes(RandomBytes(random, 200), cnDec, true, 200);
    QScrollBar* bar = pane.verticalScrollBar();
    bar->setValue(bar->maximum() - 50);
    const QString top = pane.Model().RowText(pane.TopRow());
    pane.AppendCodes(RandomBytes(random, 20), cnDec, true, 200);
    EXPECT_EQ(pane.Model().RowText(pane.TopRow()), top);
    bar->setValue(bar->maximum());
    pane.AppendCodes(RandomBytes(random, 20), cnDec, true, 200);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// The mouse selects what it is dragged over, and a double click selects one code.
TEST_F(CodePaneTest, MouseSelectsCodes)
{
    ShowDefault();
    pane.AppendCodes("ABCDEFGH", cnHex, false, 100);
    QWidget* area = pane.viewport();
    const QRect row = pane.RowRect(0);
    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(8, row.center().y()));
    EXPECT_EQ(pane.SelectedText(), QStringLiteral("0x41"));
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(2, row.center().y()));
    QTest::mouseMove(area, QPoint(area->width() - 2, row.center().y()));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() - 2, row.center().y()));
    EXPECT_EQ(pane.SelectedText(), pane.toPlainText()) << "all on one row";
}

// Held above or below the text area, a drag goes on scrolling and selecting row by
// row; it stops when the pointer comes back and when the button is released.
TEST_F(CodePaneTest, DragOutsideTheTextAreaKeepsScrolling)
{
    ShowDefault();
    pane.AppendCodes(QByteArray(300, 'A'), cnHex, true, 1000);
    QWidget* area = pane.viewport();
    QScrollBar* bar = pane.verticalScrollBar();
    struct Case {
        const char* name;
        int pointerY;  // outside the text area
        int rowsMoved;  // the way the view should go
    };
    const Case cases[] = {{"above", -30, -1}, {"below", area->height() + 30, +1}};
    for (const Case& c : cases) {
        bar->setValue(bar->maximum() / 2);
        const int startTop = pane.TopRow();
        const QPoint pressed(2, pane.RowRect(0).height() * 3);
        QTest::mousePress(area, Qt::LeftButton, {}, pressed);
        const qsizetype anchor = pane.CaretPosition();
        QTest::mouseMove(area, QPoint(2, c.pointerY));
        ASSERT_TRUE(pane.DragScrolling()) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (pane.TopRow() - startTop) * c.rowsMoved >= 5; }, 60000)) << c.name;
        // The selection reaches the row at the edge the pointer is past.
        const int edgeRow = c.rowsMoved < 0 ? pane.TopRow() : pane.TopRow() + pane.VisibleRows() - 1;
        EXPECT_EQ(pane.DisplayRowOf(pane.Model().Base() + pane.CaretPosition()), edgeRow) << c.name;
        EXPECT_EQ(c.rowsMoved < 0 ? pane.SelectionEnd() : pane.SelectionStart(), anchor) << c.name;

        QTest::mouseMove(area, QPoint(2, area->height() / 2));
        EXPECT_FALSE(pane.DragScrolling()) << c.name << ": pointer back inside";
        QTest::mouseMove(area, QPoint(2, c.pointerY));
        EXPECT_TRUE(pane.DragScrolling()) << c.name;
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(2, c.pointerY));
        EXPECT_FALSE(pane.DragScrolling()) << c.name << ": released";
    }
}

// The caret blinks at the flash time only while the pane has focus; no flash time, a
// steady caret.
TEST_F(CodePaneTest, CaretBlinksWithFocusAtTheFlashTime)
{
    ShowDefault();
    pane.AppendCodes("ABC", cnHex, false, 100);
    struct Case {
        const char* name;
        int flashTime;
        bool focused;
        bool blinks;
        bool shown;
    };
    const Case cases[] = {
        {"focused", 400, true, true, true},
        {"no flash time", 0, true, false, true},
        {"no focus", 400, false, false, false},
    };
    for (const Case& c : cases) {
        FlashTime flash(c.flashTime);
        ASSERT_NO_FATAL_FAILURE(FocusPane());
        if (!c.focused)
            pane.clearFocus();
        EXPECT_EQ(pane.CaretBlinks(), c.blinks) << c.name;
        EXPECT_EQ(pane.CaretShown(), c.shown) << c.name;
    }
}

// A blink repaints the caret's rectangle, not the rows around it; the caret blinks at
// the moving end of a selection too, as it did in the text pane.
TEST_F(CodePaneTest, ABlinkRepaintsOnlyTheCaret)
{
    ShowDefault();
    pane.AppendCodes(QByteArray(40, 'A'), cnHex, false, 100);
    FlashTime flash(40);
    for (const bool selecting : {false, true}) {
        pane.SetSelection(selecting ? 3 : 9, 9);
        ASSERT_NO_FATAL_FAILURE(FocusPane());
        PaintRecorder painted(pane.viewport());
        // Repaints are flushed once per frame: the first after a blink also brings the
        // focus-in's repaint of the whole pane.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.CaretShown(); }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.regions.empty(); }, 60000));
        painted.regions.clear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane.CaretShown() && !painted.regions.empty(); }, 60000))
            << (selecting ? "with a selection" : "no selection");
        for (const QRegion& region : painted.regions)
            EXPECT_TRUE(pane.CaretRect().contains(region.boundingRect()))
                << "painted " << region.boundingRect().width() << "x" << region.boundingRect().height();
    }
}

TEST_F(CodePaneTest, KeysMoveAndSelectByRows)
{
    ShowDefault();
    pane.AppendCodes("ABC", cnHex, true, 100);
    pane.setFocus();
    QTest::keyClick(&pane, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&pane, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(pane.SelectedText(), QStringLiteral("0x41\n"));
    QTest::keyClick(&pane, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(pane.SelectedText(), QStringLiteral("0x41\n0x42"));
    QTest::keyClick(&pane, Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(pane.HasSelection());
    EXPECT_EQ(pane.CaretPosition(), pane.toPlainText().size());
}

// Edits act on the text the user sees: typing, a line break, deleting, pasting and
// cutting leave the same text and bytes as in the text pane, and the bursts after
// them are trimmed and appended alike.
TEST_F(CodePaneTest, EditsLeaveTheSameTextAsInTheTextPane)
{
    ShowDefault();
    QRandomGenerator random(21);
    for (const bool lineEachCode : {false, true}) {
        pane.clear();
        reference.clear();
        Codes(RandomBytes(random, 90), cnHex, lineEachCode, 40);
        struct Edit {
            qsizetype anchor, position;
            std::function<void(QWidget&)> act;
        };
        QApplication::clipboard()->setText(QStringLiteral("P1\nP2"));
        const std::vector<Edit> edits = {
            {7, 7, [](QWidget& w) { QTest::keyClicks(&w, "xy"); }},
            {12, 31, [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Return); }},
            {3, 3, [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Backspace); }},
            {40, 40, [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Delete); }},
            {50, 58, [](QWidget& w) { QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier); }},
            {20, 26, [](QWidget& w) { QTest::keyClick(&w, Qt::Key_X, Qt::ControlModifier); }},
        };
        for (size_t i = 0; i < edits.size(); ++i) {
            const Edit& edit = edits[i];
            pane.setFocus();
            pane.SetSelection(edit.anchor, edit.position);
            edit.act(pane);
            reference.setFocus();
            QTextCursor cursor(reference.document());
            cursor.setPosition(int(edit.anchor));
            cursor.setPosition(int(edit.position), QTextCursor::KeepAnchor);
            reference.setTextCursor(cursor);
            edit.act(reference);
            ASSERT_NO_FATAL_FAILURE(ExpectSame("edit " + std::to_string(i)));
            EXPECT_EQ(pane.CaretPosition(), reference.textCursor().position()) << "edit " << i;
        }
        for (int i = 0; i < 12; ++i)
            ASSERT_NO_FATAL_FAILURE(Codes(RandomBytes(random, 1 + random.bounded(20)), cnHex, lineEachCode, 40));
        ASSERT_NO_FATAL_FAILURE(ExpectSame("bursts after the edits"));
    }
}

// An input method's text is typed as keys are: the same text, bytes and caret as in
// the text pane for a commit at the caret, over a selection, over characters the input
// method replaces, and none for text still being composed.
TEST_F(CodePaneTest, InputMethodTextIsTypedAsKeysAre)
{
    ShowDefault();
    QRandomGenerator random(31);
    Codes(RandomBytes(random, 40), cnHex, true, 100);
    struct Case {
        const char* name;
        qsizetype anchor, position;
        QString preedit, commit;
        int replaceFrom, replaceLength;  // from the caret
    };
    const Case cases[] = {
        {"at the caret", 7, 7, {}, QStringLiteral("あい"), 0, 0},
        {"over a selection", 12, 31, {}, QStringLiteral("x"), 0, 0},
        {"replacing before the caret", 44, 44, {}, QStringLiteral("漢字"), -3, 3},
        {"composing", 50, 50, QStringLiteral("かん"), {}, 0, 0},
    };
    for (const Case& c : cases) {
        for (QWidget* widget : {static_cast<QWidget*>(&pane), static_cast<QWidget*>(&reference)}) {
            widget->setFocus();
            if (widget == &pane) {
                pane.SetSelection(c.anchor, c.position);
            } else {
                QTextCursor cursor(reference.document());
                cursor.setPosition(int(c.anchor));
                cursor.setPosition(int(c.position), QTextCursor::KeepAnchor);
                reference.setTextCursor(cursor);
            }
            QInputMethodEvent event(c.preedit, {});
            event.setCommitString(c.commit, c.replaceFrom, c.replaceLength);
            QApplication::sendEvent(widget, &event);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSame(c.name));
        EXPECT_EQ(pane.CaretPosition(), reference.textCursor().position()) << c.name;
        for (const Qt::InputMethodQuery query : {Qt::ImSurroundingText, Qt::ImCursorPosition, Qt::ImCurrentSelection})
            EXPECT_EQ(pane.inputMethodQuery(query), reference.inputMethodQuery(query)) << c.name << " query " << query;
    }
    EXPECT_TRUE(pane.inputMethodQuery(Qt::ImEnabled).toBool());
}

// Assistive technology reads the same text through the accessible text interface as
// it read from the text pane, and sees the selection and the caret.
TEST_F(CodePaneTest, ReadsAsTextToAssistiveTechnology)
{
    ShowDefault();
    Codes("\x01\x7F\xFF", cnBin, true, 100);
    Line(QStringLiteral("切断しました"), 100);
    Codes("AB", cnHex, false, 100);
    QAccessibleInterface* mine = QAccessible::queryAccessibleInterface(&pane);
    QAccessibleInterface* theirs = QAccessible::queryAccessibleInterface(&reference);
    ASSERT_TRUE(mine && theirs);
    ASSERT_TRUE(mine->textInterface() && mine->editableTextInterface());
    EXPECT_EQ(mine->role(), theirs->role());
    EXPECT_TRUE(mine->state().multiLine);
    const int count = theirs->textInterface()->characterCount();
    EXPECT_EQ(mine->textInterface()->characterCount(), count);
    EXPECT_EQ(mine->textInterface()->text(0, count), theirs->textInterface()->text(0, count));
    EXPECT_EQ(mine->text(QAccessible::Value), theirs->text(QAccessible::Value));

    pane.SetSelection(5, 15);
    int start = 0, end = 0;
    ASSERT_EQ(mine->textInterface()->selectionCount(), 1);
    mine->textInterface()->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(5, 15));
    mine->textInterface()->setCursorPosition(9);
    EXPECT_FALSE(pane.HasSelection());
    EXPECT_EQ(mine->textInterface()->cursorPosition(), 9);
}

// Magnifiers and caret tracking are given each character's own box, where the text
// pane had it: the characters of a code side by side, left to right, and the pointer
// over a box names that character.
TEST_F(CodePaneTest, GivesEachCharacterItsOwnBoxAsTheTextPaneDid)
{
    struct Case {
        const char* name;
        QByteArray burst;
        bool lineEachCode;
        int width;
    };
    const Case cases[] = {
        {"one code", "A", false, 320},
        {"a code per line", "AB", true, 320},
        {"rows cut by the width", QByteArray(12, 'A'), false, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane.clear();
        reference.clear();
        ASSERT_NO_FATAL_FAILURE(Show({"DejaVu Sans Mono", c.width}));
        Codes(c.burst, cnHex, c.lineEachCode, 100);
        pane.verticalScrollBar()->setValue(0);
        reference.verticalScrollBar()->setValue(0);
        QAccessibleTextInterface* mine = QAccessible::queryAccessibleInterface(&pane)->textInterface();
        QAccessibleTextInterface* theirs = QAccessible::queryAccessibleInterface(&reference)->textInterface();
        ASSERT_TRUE(mine && theirs);
        ASSERT_EQ(mine->characterCount(), theirs->characterCount());
        // The screen offset between the two windows, so boxes compare by place.
        const QPoint shift = pane.viewport()->mapToGlobal(QPoint()) - reference.viewport()->mapToGlobal(QPoint());
        QRect previous;
        for (int i = 0; i < mine->characterCount(); ++i) {
            const QString character = mine->text(i, i + 1);
            SCOPED_TRACE("character " + std::to_string(i) + " '" + character.toStdString() + "'");
            const QRect box = mine->characterRect(i);
            const QRect theirBox = theirs->characterRect(i).translated(shift);
            ASSERT_FALSE(box.isEmpty());
            EXPECT_LT(box.width(), pane.viewport()->width() / 4);
            if (character != QLatin1String("\n")) {
                EXPECT_NEAR(box.left(), theirBox.left(), 1);
                EXPECT_NEAR(box.width(), theirBox.width(), 1);
            }
            // The text pane's own interface gives every row the first row's height;
            // where it paints the row is where its caret goes.
            QTextCursor cursor(reference.document());
            cursor.setPosition(i);
            const QRect theirRow = QRect(reference.viewport()->mapToGlobal(reference.cursorRect(cursor).topLeft()),
                                         reference.cursorRect(cursor).size()).translated(shift);
            EXPECT_TRUE(box.top() <= theirRow.center().y() && theirRow.center().y() <= box.bottom());
            if (previous.isValid() && box.top() == previous.top()) {
                EXPECT_GE(box.left(), previous.right());
            }
            if (pane.viewport()->rect().contains(pane.viewport()->mapFromGlobal(box.center()))) {
                EXPECT_EQ(mine->offsetAtPoint(box.center()), i);
            }
            previous = box;
        }
    }
}

// The codes look as they did: the same glyphs at the same places as in the text pane.
TEST_F(CodePaneTest, PaintsTheCodesWhereTheTextPaneDid)
{
    ShowDefault();
    QRandomGenerator random(4);
    for (const bool lineEachCode : {false, true}) {
        Codes(RandomBytes(random, 300), cnHex, lineEachCode, 12);
        Codes(RandomBytes(random, 9), cnHex, lineEachCode, 12);
        reference.verticalScrollBar()->setValue(0);
        pane.verticalScrollBar()->setValue(0);
        QWidget* areas[] = {pane.viewport(), reference.viewport()};
        const QImage mine = areas[0]->grab().toImage(), theirs = areas[1]->grab().toImage();
        const QRect rows(0, 0, mine.width(), 5 * pane.RowRect(0).height());
        if (qEnvironmentVariableIsSet("CODE_PANE_IMAGES")) {
            mine.save(QStringLiteral("/tmp/code_pane_%1.png").arg(lineEachCode));
            theirs.save(QStringLiteral("/tmp/text_pane_%1.png").arg(lineEachCode));
        }
        EXPECT_EQ(mine.copy(rows), theirs.copy(rows)) << (lineEachCode ? "line each code" : "spaces");
    }
}

// At the end of the stream the text pane showed, under the last code, the empty row
// after its line end (where its caret goes); the view ends the same way.
TEST_F(CodePaneTest, AtTheEndShowsTheRowsTheTextPaneShowed)
{
    ShowDefault();
    QRandomGenerator random(5);
    for (const bool lineEachCode : {true, false}) {
        Codes(RandomBytes(random, 400), cnHex, lineEachCode, 1000);
        reference.FlushPending();
        QWidget* areas[] = {pane.viewport(), reference.viewport()};
        const QImage mine = areas[0]->grab().toImage(), theirs = areas[1]->grab().toImage();
        if (qEnvironmentVariableIsSet("CODE_PANE_IMAGES")) {
            mine.save(QStringLiteral("/tmp/code_pane_end_%1.png").arg(lineEachCode));
            theirs.save(QStringLiteral("/tmp/text_pane_end_%1.png").arg(lineEachCode));
        }
        EXPECT_EQ(mine, theirs) << (lineEachCode ? "line each code" : "spaces");
    }
}

}  // namespace code_pane_test
