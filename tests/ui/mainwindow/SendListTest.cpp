// The send list grid: appending, removing, the Delete key, in-place editing and the
// sum hint.
#include <QHelpEvent>
#include <QPushButton>
#include <QToolTip>

#include "SendTestSupport.h"
#include "platform/CodePage932.h"
#include "ui/app/Application.h"

using namespace SendGrid;

namespace {

// Entries sit in columns from 0 on. FixedRow shows an entry's number; the other rows show its one
// byte as character, binary, decimal and hex.
class SendList : public SendWindowTest {
protected:
    // Makes (col, row) current with the grid focused and no editor open.
    void Select(int col, int row)
    {
        Focus(Grid());
        Grid()->setCurrentCell(row, col);
    }

    // Asks the list part directly, as if the mouse stood in the middle of the DEC cell of col. The
    // text starts as a marker, so a hint left alone comes back as "panel hint".
    QString Hint(int col)
    {
        QTableWidget* grid = Grid();
        const QRect cell = grid->visualRect(grid->model()->index(DecRow, col));
        QString hint = QStringLiteral("panel hint");
        bool canShow = true;
        SendListPart().DoShowHint(hint, canShow, THintInfo{grid->viewport(), cell.center()});
        return hint;
    }
};

TEST_F(SendList, AppendsFillColumnsAndAlwaysKeepASpareOne)
{
    ASSERT_EQ(Cols(), DesignColCount);
    // Eight entries fill columns 0 to 7, so a ninth column has to appear as the spare. The current
    // column follows the newest entry.
    for (int i = 0; i < 8; ++i)
        AddCode(i + 1);
    EXPECT_EQ(Cols(), 9);
    EXPECT_EQ(Length(), 8);
    for (int col = 0; col < 8; ++col)
        EXPECT_EQ(Cell(col, FixedRow), QString::number(col + 1));
    for (int row = 0; row < RowCount; ++row)
        EXPECT_EQ(Cell(8, row), "");
    EXPECT_EQ(Grid()->currentColumn(), 7);

    // Removing from the end: one column fewer each time the spare is the only one after.
    for (int n = 8; n > 0; --n) {
        // From 8 entries in 9 columns, the first click leaves 7 in 8 and the last leaves none in
        // 1, below the eight columns the grid starts with.
        FindControl<QPushButton>(*form, "btnDelQueue")->click();
        EXPECT_EQ(Length(), n - 1);
        EXPECT_EQ(Cols(), n);
    }
    SendListPart().DelQueue();
    EXPECT_EQ(Cols(), 1) << "nothing to delete";
}

TEST_F(SendList, AppendCopiesTheFieldsAsTheyStand)
{
    // The HEX cell takes the "a" as typed, not as "0A", while the other fields already show the
    // byte 10.
    Empty(Hex());
    Type("a");
    FindControl<QPushButton>(*form, "btnAddQueue")->click();
    EXPECT_EQ(Cell(0, ChrRow), CodePage932::ByteChar(10));
    EXPECT_EQ(Cell(0, BinRow), "00001010");
    EXPECT_EQ(Cell(0, DecRow), "10");
    EXPECT_EQ(Cell(0, HexRow), "a");
}

TEST_F(SendList, DeleteQueueOnEmptyListChangesNothingAndDeleteAllRestoresEightColumns)
{
    SendListPart().DelQueue();
    EXPECT_EQ(Cols(), 8);
    EXPECT_EQ(Length(), 0);
    // Nine entries bring the grid to ten columns, so the return to eight is a real change.
    for (int i = 0; i < 9; ++i)
        AddCode(i);
    ASSERT_EQ(Cols(), 10);
    FindControl<QPushButton>(*form, "btnDelAllQueue")->click();
    EXPECT_EQ(Cols(), 8);
    for (int col = 0; col < 8; ++col)
        for (int row = 0; row < RowCount; ++row)
            EXPECT_EQ(Cell(col, row), "");
}

TEST_F(SendList, DeleteReleasedInAnEntryRemovesItAndRenumbersTheRest)
{
    for (int code : {10, 20, 30})
        AddCode(code);
    // The cell is in the BIN row, yet the whole entry goes: 20 and 30 move one column left and are
    // renumbered 1 and 2.
    Select(0, BinRow);
    Key(Qt::Key_Delete);
    EXPECT_EQ(DecCells(), QStringList({"20", "30"}));
    EXPECT_EQ(Cell(0, FixedRow), "1");
    EXPECT_EQ(Cell(1, FixedRow), "2");
    EXPECT_EQ(Cell(2, FixedRow), "");
    EXPECT_EQ(Cols(), 8);
    EXPECT_EQ(Grid()->currentColumn(), 0);

    // In a column without an entry, Delete only empties that column.
    Select(5, DecRow);
    Key(Qt::Key_Delete);
    EXPECT_EQ(DecCells(), QStringList({"20", "30"}));
}

TEST_F(SendList, DeleteReleasedInsideACellEditorRemovesTheEntryToo)
{
    for (int code : {1, 2, 3})
        AddCode(code);
    Select(1, DecRow);
    Key(Qt::Key_F2);
    // The key now goes to the line edit, not the grid, and must still remove entry 2 rather than
    // edit its text.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit*>(editor));
    ASSERT_NE(editor, Grid());
    Key(Qt::Key_Delete);
    EXPECT_EQ(DecCells(), QStringList({"1", "3"}));
}

TEST_F(SendList, TypingIntoCellsRewritesTheOtherRowsOfTheColumn)
{
    AddCode(65);
    Select(0, DecRow);
    Type("30");
    EXPECT_EQ(Cell(0, DecRow), "30");
    EXPECT_EQ(Cell(0, ChrRow), CodePage932::ByteChar(30));
    EXPECT_EQ(Cell(0, BinRow), "00011110");
    EXPECT_EQ(Cell(0, HexRow), "1E");
    // The editor is still open, so this 0 is appended to 30. The number is cleared from cell and
    // editor, and the other rows fall back to byte 0.
    Type("0");  // 300 is no byte
    EXPECT_EQ(Cell(0, DecRow), "");
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), "");
    EXPECT_EQ(Cell(0, ChrRow), CodePage932::ByteChar(0));
    EXPECT_EQ(Cell(0, BinRow), "00000000");
    EXPECT_EQ(Cell(0, HexRow), "00");

    Select(0, ChrRow);
    Type("A");
    EXPECT_EQ(Cell(0, ChrRow), "A");
    EXPECT_EQ(Cell(0, BinRow), "01000001");
    EXPECT_EQ(Cell(0, DecRow), "65");
    EXPECT_EQ(Cell(0, HexRow), "41");
}

TEST_F(SendList, CellKeyFiltersAndLimitsFollowTheRow)
{
    struct Case {
        int row;
        const char* typed;
        const char* cell;
    };
    // In the BIN case the 2 is refused, which leaves 101001101, and the limit of eight digits
    // drops the last 1.
    const Case cases[] = {
        {HexRow, "a", "41"},        // lower case refused: nothing starts
        {HexRow, "aBfC", "BC"},     // B opens the editor; f refused; limit 2
        {BinRow, "1021001101", "10100110"},
        {DecRow, "x12", "12"},
        {ChrRow, "xy", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from one entry of 65, hex 41, so a refused key shows as that value
        // unchanged.
        SendListPart().DelAllQueue();
        AddCode(65);
        Select(0, c.row);
        Type(c.typed);
        EXPECT_EQ(Cell(0, c.row), c.cell);
    }
}

TEST_F(SendList, TypingIntoAColumnWithoutAnEntryDoesNothing)
{
    AddCode(5);
    Select(3, DecRow);
    Type("12");
    EXPECT_EQ(Cell(3, DecRow), "");
    EXPECT_EQ(QApplication::focusWidget(), Grid());
    EXPECT_EQ(Length(), 1);
}

TEST_F(SendList, TabIntoTheLastEntryAppendsTheCurrentCode)
{
    for (int code : {1, 2, 3})
        AddCode(code);
    Empty(Dec());
    Type("99");
    // Tab goes from column 1 to column 2, the last entry, and arriving there appends the 99 from
    // the input fields. The current cell moves on to the new entry in column 3, in the same row.
    Select(1, HexRow);
    Key(Qt::Key_Tab);
    EXPECT_EQ(DecCells(), QStringList({"1", "2", "3", "99"}));
    EXPECT_EQ(Grid()->currentColumn(), 3);
    EXPECT_EQ(Grid()->currentRow(), HexRow);

    // From the last entry Tab moves to the spare column, which takes no key.
    Key(Qt::Key_Tab);
    EXPECT_EQ(Length(), 4);
    EXPECT_EQ(Grid()->currentColumn(), 4);

    // Inside a cell editor Tab does the same.
    Select(2, DecRow);
    // Column 3 holds the last entry now, so Tab out of the editor in column 2 lands there and
    // appends 99 once more.
    Key(Qt::Key_F2);
    ASSERT_NE(QApplication::focusWidget(), Grid());
    Key(Qt::Key_Tab);
    EXPECT_EQ(DecCells(), QStringList({"1", "2", "3", "99", "99"}));
}

TEST_F(SendList, FixedRowNeverBecomesCurrent)
{
    AddCode(1);
    QTableWidget* grid = Grid();
    Select(0, ChrRow);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(FixedRow, 0)).center());
    EXPECT_EQ(grid->currentRow(), ChrRow);
    Key(Qt::Key_Up);
    EXPECT_EQ(grid->currentRow(), ChrRow);
}

TEST_F(SendList, HintShowsTheSumUpToThePointedColumn)
{
    EXPECT_EQ(Hint(0), "右の入力エリアから追加してください\n\rDATA SUM = 0/000(DEC):0/00(HEX)");
    // Each pair is the sum and its low byte: 10 + 250 = 260 and 260 - 256 = 4, in hex 104 and 04.
    // Column 5 has no entry, so its sum covers the whole list.
    AddCode(10);
    AddCode(250);
    EXPECT_EQ(Hint(1), "右の入力エリアから追加してください\n\rDATA SUM = 260/004(DEC):104/04(HEX)");
    EXPECT_EQ(Hint(0), "右の入力エリアから追加してください\n\rDATA SUM = 10/010(DEC):A/0A(HEX)");
    EXPECT_EQ(Hint(5), "右の入力エリアから追加してください\n\rDATA SUM = 260/004(DEC):104/04(HEX)");

    // Other controls keep their hints.
    QString hint = QStringLiteral("own");
    bool canShow = true;
    SendListPart().DoShowHint(hint, canShow, THintInfo{Dec(), QPoint(1, 1)});
    EXPECT_EQ(hint, "own");
}

// An entry added while the DEC field was empty has no number to add: the hint still
// shows, and no error box comes up on hover.
TEST_F(SendList, HintOverAnEntryWithoutDecimalShowsAndRaisesNoError)
{
    AddCode(10);
    Empty(Dec());
    SendListPart().AddQueue();
    ASSERT_EQ(Cell(1, DecRow), "");
    AddCode(5);

    TApplication* app = TApplication::Instance();
    ASSERT_TRUE(app->OnShowHint) << "the window routes the application's hints";
    QTableWidget* grid = Grid();
    // This time a real tooltip event asks for the hint, over the third entry. The entry without a
    // number is skipped: 10 + 5 = 15, hex F.
    const QPoint at = grid->visualRect(grid->model()->index(DecRow, 2)).center();
    QHelpEvent event(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
    EXPECT_EQ(QToolTip::text(), "右の入力エリアから追加してください\n\rDATA SUM = 15/015(DEC):F/0F(HEX)");
}

}  // namespace

namespace {

// A CHR cell shows a control byte legibly, in the cell and in its editor, and still
// holds the byte's picture.
TEST_F(SendList, ChrRowShowsControlBytesLegibly)
{
    AddCode(27);
    AddCode(1);
    QTableWidget* grid = Grid();
    for (const int col : {0, 1}) {
        SCOPED_TRACE(col);
        ASSERT_EQ(Cell(col, ChrRow), CodePage932::ByteChar(uint8_t(col == 0 ? 27 : 1)));
        const QRect cell = grid->visualRect(grid->model()->index(ChrRow, col));
        const QImage shot = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ExpectLegibleControlName(InkBounds(shot, cell.adjusted(1, 1, -2, -2)));
    }

    Select(0, ChrRow);
    grid->editItem(grid->item(ChrRow, 0));
    QLineEdit* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return editor->isVisible(); }));
    // The legible form is only drawn: the editor's text is still the byte's picture.
    EXPECT_EQ(editor->text(), CodePage932::ByteChar(27));
    // Only the character's ink is measured: no selection, no caret.
    editor->deselect();
    editor->setReadOnly(true);
    const QImage shot = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ExpectLegibleControlName(InkBounds(shot, editor->rect().adjusted(1, 1, -1, -1)));
}

}  // namespace
