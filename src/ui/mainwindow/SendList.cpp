// The send list: a grid whose columns are the entries, one notation a row, fed from the
// code fields, edited in place, and summed in the grid's hint.
#include "ui/mainwindow/SendList.h"

#include <QBrush>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "ui/app/Application.h"
#include "ui/text/BinaryDigits.h"
#include "ui/text/ByteNotation.h"
#include "ui/app/EventHooks.h"
#include "ui/widgets/SendListGrid.h"
#include "ui/app/TypedKey.h"

using namespace SendGrid;

namespace {

// Characters that sgSendDataKeyPress compares with, as opposed to the key numbers below, which
// VirtualKey produces for sgSendDataKeyUp.
constexpr char16_t TabKey = 9;
constexpr char16_t ListBackspaceKey = 8;
constexpr int VK_TAB = 9;
constexpr int VK_RETURN = 13;
constexpr int VK_BACK = 8;
constexpr int VK_ESCAPE = 27;
constexpr int VK_DELETE = 46;

const QString HintHead = QStringLiteral("右の入力エリアから追加してください");

// Null while the grid still has another delegate, so it can be used without a check only after
// Wire has installed the list's own.
TSendListDelegate* Delegate(const QTableWidget* grid)
{
    return qobject_cast<TSendListDelegate*>(grid->itemDelegate());
}

// The editor's text limit of each row: CHR 1, BIN 8, DEC 3, HEX 2 characters.
int EditLimit(int row)
{
    switch (row) {
    case ChrRow: return 1;
    case BinRow: return 8;
    case DecRow: return 3;
    case HexRow: return 2;
    // QLineEdit's own default limit, so a row outside the four notations is not restricted.
    default: return 32767;
    }
}

// The key code the key-release handler sees: Windows virtual-key numbers for the keys
// it tells apart (Delete is 46), 0 for keys without one here.
int VirtualKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Escape: return VK_ESCAPE;
    default: break;
    }
    // Qt numbers digits and capital letters by their ASCII codes, as Windows does its virtual
    // keys, so these pass through unchanged: Qt::Key_A is 65 in both.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    return 0;
}

// Tab moves the current cell one column on (to the next row after the last column);
// Shift+Tab one column back. The key-press handler sees the Tab afterwards.
void MoveByTab(QTableWidget* grid, bool backward)
{
    // Without a current cell the grid reports -1; the move then counts from column 0 of the CHR
    // row, so a first Tab lands in column 1.
    int col = std::max(grid->currentColumn(), 0);
    int row = std::max(grid->currentRow(), int(ChrRow));
    const int cols = ColCount(grid);
    if (!backward) {
        // With 5 columns, Tab in column 4 goes to column 0 of the next row, and from the last row
        // on to the CHR row. Neither direction stops in the fixed row.
        if (++col >= cols) {
            col = 0;
            row = row + 1 >= RowCount ? ChrRow : row + 1;
        }
    } else if (--col < 0) {
        col = cols - 1;
        row = row - 1 <= FixedRow ? RowCount - 1 : row - 1;
    }
    SetCurrent(grid, col, row);
}

// Rewrites the notation rows of `col` other than `except` from `code`.
void WriteNotations(QTableWidget* grid, int col, int except, int code)
{
    // The row being edited is passed as `except` and stays as typed; rewriting it would replace a
    // half-typed number with its full notation.
    if (except != ChrRow)
        SetCell(grid, col, ChrRow, ByteNotation::ChrCell(code));
    if (except != BinRow)
        SetCell(grid, col, BinRow, ByteNotation::Bin(code));
    if (except != DecRow)
        SetCell(grid, col, DecRow, ByteNotation::Dec(code));
    if (except != HexRow)
        SetCell(grid, col, HexRow, ByteNotation::Hex(code));
}

}  // namespace

TSendList::TSendList(const TSendListControls& controls, QObject* parent) : QObject(parent), FControls(controls)
{
    setObjectName(QStringLiteral("SendList"));
    Wire();
}

void TSendList::Wire()
{
    // The grid gets its rows and columns before the delegate and the event hooks, whose handlers
    // all read cells from it.
    Setup(FControls.sgSendData);
    auto* delegate = new TSendListDelegate(FControls.sgSendData);
    // False for the spare column at the end, which is filled by AddQueue and not by typing into
    // it.
    delegate->CanEdit = [this](int col) { return HoldsEntry(FControls.sgSendData, col); };
    delegate->OnEditorCreated = [this](QLineEdit* editor, int col, int row) {
        editor->setMaxLength(EditLimit(row));
        QString text = Cell(FControls.sgSendData, col, row);
        sgSendDataGetEditText(FControls.sgSendData, col, row, text);
    };
    delegate->OnKeyPress = [this](QChar& key) { sgSendDataKeyPress(FControls.sgSendData, key); };
    // The move comes first because sgSendDataKeyPress judges the current column: it has to see the
    // column the Tab arrived in, not the one it left.
    delegate->OnTab = [this](bool backward) {
        MoveByTab(FControls.sgSendData, backward);
        QChar key(TabKey);
        sgSendDataKeyPress(FControls.sgSendData, key);
    };
    delegate->OnKeyUp = [this](int key) { sgSendDataKeyUp(FControls.sgSendData, VirtualKey(key)); };
    delegate->OnEditText = [this](int col, int row, const QString& text) {
        sgSendDataSetEditText(FControls.sgSendData, col, row, text);
    };
    FControls.sgSendData->setItemDelegate(delegate);

    // Keys that reach the grid itself. While a cell editor has the focus, the editor's
    // filter has seen them already.
    auto editorHasFocus = [this] {
        // No editor is open most of the time, so a null pointer here is an ordinary case.
        QLineEdit* editor = Delegate(FControls.sgSendData)->Editor();
        return editor && editor->hasFocus();
    };
    HookEvent(FControls.sgSendData, QEvent::KeyPress, [this, editorHasFocus](QEvent* event) {
        if (editorHasFocus())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrlOrAlt = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !ctrlOrAlt) {
            // Shift+Tab usually arrives as Key_Backtab, but may also come as Key_Tab with the
            // Shift modifier; both move backward.
            MoveByTab(FControls.sgSendData, key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
            QChar tab(TabKey);
            sgSendDataKeyPress(FControls.sgSendData, tab);
            return true;
        }
        // A key that yields no character is left to the grid's own handling.
        QChar typed = TypedKey(key);
        if (typed.isNull())
            return false;
        // The handler takes the character by reference and sets it to null to swallow it, which is
        // why it is tested again below.
        sgSendDataKeyPress(FControls.sgSendData, typed);
        // A character that passes starts editing the current cell and is typed there.
        const QModelIndex current = FControls.sgSendData->currentIndex();
        TSendListDelegate* cellEditor = Delegate(FControls.sgSendData);
        // Control characters such as Backspace (8) lie below 0x20: they are used up here but do
        // not open an editor.
        if (!typed.isNull() && current.isValid() && typed.unicode() >= 0x20) {
            FControls.sgSendData->edit(current);
            if (QLineEdit* editor = cellEditor->Editor()) {
                // The forwarded event has already passed sgSendDataKeyPress; the mark lets the
                // delegate recognise it and not filter it twice. It is cleared straight
                // afterwards, since a later event could have the same address.
                cellEditor->MarkFiltered(event);
                QCoreApplication::sendEvent(editor, event);
                cellEditor->MarkFiltered(nullptr);
            }
        }
        return true;
    });
    HookEvent(FControls.sgSendData, QEvent::KeyRelease, [this, editorHasFocus](QEvent* event) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Holding a key down sends repeated releases. Skipping them makes a held Delete remove one
        // entry, not one for each repeat.
        if (!editorHasFocus() && !key->isAutoRepeat())
            sgSendDataKeyUp(FControls.sgSendData, VirtualKey(key->key()));
        return false;
    });

    connect(FControls.btnAddQueue, &QPushButton::clicked, this, Guard([this](bool) { btnAddQueueClick(FControls.btnAddQueue); }));
    connect(FControls.btnDelQueue, &QPushButton::clicked, this, Guard([this](bool) { btnDelQueueClick(FControls.btnDelQueue); }));
    connect(FControls.btnDelAllQueue, &QPushButton::clicked, this,
            Guard([this](bool) { btnDelAllQueueClick(FControls.btnDelAllQueue); }));
}

// ---- List operations

void TSendList::AddQueue()
{
    // The new entry goes into the first column without one: with entries in columns 0 to 2, that
    // is column 3.
    const int cols = ColCount(FControls.sgSendData);
    int col = 0;
    while (col < cols && HoldsEntry(FControls.sgSendData, col))
        ++col;
    if (col == cols)  // no spare column: cannot happen while the list keeps one
        SetColCount(FControls.sgSendData, cols + 1);
    // The four texts are copied as they stand in the fields, without being converted or checked
    // against each other.
    SetCell(FControls.sgSendData, col, ChrRow, FControls.edChr->text());
    SetCell(FControls.sgSendData, col, BinRow, FControls.edBin->text());
    SetCell(FControls.sgSendData, col, DecRow, FControls.edDec->text());
    SetCell(FControls.sgSendData, col, HexRow, FControls.edHex->text());
    // Keeps a spare column behind the entries: filling column 4 of 5 makes the grid 6 columns
    // wide.
    if (col == ColCount(FControls.sgSendData) - 1)
        SetColCount(FControls.sgSendData, col + 2);
    // Entries are numbered from 1 while columns count from 0.
    SetCell(FControls.sgSendData, col, FixedRow, QString::number(col + 1));
    SetCurrent(FControls.sgSendData, col, FControls.sgSendData->currentRow());
}

void TSendList::DelQueue()
{
    // The entries fill the columns from 0 without gaps, so the last of n entries is in column n -
    // 1.
    const int n = ListLength(FControls.sgSendData);
    if (n == 0)
        return;
    Delegate(FControls.sgSendData)->CloseEditor();
    // With a single spare column, that column goes, and the one cleared below becomes the new
    // spare: 4 entries in 5 columns become 3 entries in 4. With more spare columns the width stays
    // as it is.
    if (n == ColCount(FControls.sgSendData) - 1)
        SetColCount(FControls.sgSendData, ColCount(FControls.sgSendData) - 1);
    ClearColumn(FControls.sgSendData, n - 1);
    // The emptied column becomes current, which is also where the next AddQueue puts its entry.
    SetCurrent(FControls.sgSendData, n - 1, FControls.sgSendData->currentRow());
}

void TSendList::DelAllQueue()
{
    if (TSendListDelegate* delegate = Delegate(FControls.sgSendData))
        delegate->CloseEditor();
    // Each column is cleared before the grid is cut back, because changing the width only drops
    // the columns beyond the design count and would leave the text in the others.
    for (int col = ColCount(FControls.sgSendData) - 1; col >= 0; --col)
        ClearColumn(FControls.sgSendData, col);
    SetColCount(FControls.sgSendData, DesignColCount);
}

void TSendList::btnAddQueueClick(QObject*) { AddQueue(); }

void TSendList::btnDelQueueClick(QObject*) { DelQueue(); }

void TSendList::btnDelAllQueueClick(QObject*) { DelAllQueue(); }

// ---- Keys and in-place editing

void TSendList::sgSendDataKeyPress(QObject*, QChar& Key)
{
    const int col = FControls.sgSendData->currentColumn();
    const int row = FControls.sgSendData->currentRow();
    // One editor limit per row: it is set again at each key, so it follows the current row.
    if (QLineEdit* editor = Delegate(FControls.sgSendData)->Editor())
        editor->setMaxLength(EditLimit(row));
    // A column without an entry swallows every character, Tab included, so nothing can be typed
    // behind the end of the list.
    if (!HoldsEntry(FControls.sgSendData, col)) {
        Key = QChar();
        return;
    }
    // The cell has already moved when Tab gets here. With entries in columns 0 to 2, a Tab from
    // column 1 arrives in column 2, finds column 3 empty and appends the code fields there; a Tab
    // from column 2 arrives in the empty column 3 and is swallowed above.
    if (Key == QChar(TabKey) && !HoldsEntry(FControls.sgSendData, col + 1)) {
        Key = QChar();
        AddQueue();
        return;
    }
    QString accepted;
    switch (row) {
    case BinRow: accepted = QStringLiteral("01"); break;
    case DecRow: accepted = QStringLiteral("0123456789"); break;
    // The comparison is case-sensitive: 'A' passes, 'a' is swallowed.
    case HexRow: accepted = QStringLiteral("0123456789ABCDEF"); break;
    default: return;  // the CHR row takes every character
    }
    // Backspace is let through so that digits can be erased. A Tab between two entries becomes
    // null here in the number rows, after its move has been made.
    if (Key != QChar(ListBackspaceKey) && !accepted.contains(Key))
        Key = QChar();
}

// Closes the gap by copying each following entry one column to the left, then clears the column
// left over at the end. With entries A, B, C and column 1 current, C moves to column 1 and column
// 2 is cleared. The column count does not change, so the list gains a spare column.
void TSendList::sgSendDataKeyUp(QObject*, int Key)
{
    if (Key != VK_DELETE)
        return;
    const int col = FControls.sgSendData->currentColumn();
    if (col < 0)
        return;
    const int row = FControls.sgSendData->currentRow();
    // The entries move under the editor: let it go (the cell keeps its text).
    Delegate(FControls.sgSendData)->CloseEditor();
    int i = col;
    // On the last entry, or on an empty column, the loop does not run and only the current column
    // is cleared.
    while (HoldsEntry(FControls.sgSendData, i + 1)) {
        for (int r = 0; r < RowCount; ++r)
            SetCell(FControls.sgSendData, i, r, Cell(FControls.sgSendData, i + 1, r));
        // The copy above includes the fixed row and so brings along the neighbour's number, i + 2;
        // the entry takes the number of its new column.
        SetCell(FControls.sgSendData, i, FixedRow, QString::number(i + 1));
        ++i;
    }
    ClearColumn(FControls.sgSendData, i);
    // The same cell stays current, so pressing Delete again removes the entry that has moved into
    // it.
    SetCurrent(FControls.sgSendData, col, row);
    FControls.sgSendData->viewport()->update();
}

// Leaves the text untouched and only switches off the editor's input method. Composed text arrives
// without key presses and would get past the filter in sgSendDataKeyPress.
void TSendList::sgSendDataGetEditText(QObject*, int, int, QString&)
{
    if (QLineEdit* editor = Delegate(FControls.sgSendData)->Editor())
        editor->setAttribute(Qt::WA_InputMethodEnabled, false);
}

// Takes the text from the grid and not from the argument, so the cell must already hold the edit
// when this is called. BIN "101" gives code 5, and CHR, DEC and HEX are rewritten from 5.
void TSendList::sgSendDataSetEditText(QObject*, int, int, const QString&)
{
    // The current cell is the edited one.
    const int col = FControls.sgSendData->currentColumn();
    const int row = FControls.sgSendData->currentRow();
    const QString text = Cell(FControls.sgSendData, col, row);
    int code = 0;
    switch (row) {
    case ChrRow:
        code = ByteNotation::ChrValue(text);
        break;
    case BinRow:
        // A cell emptied while a new number is being typed leaves the other notations at their
        // last value.
        if (text.isEmpty())
            return;
        code = BinToInt(text) & 0xFF;
        break;
    case DecRow:
        // DEC differs from BIN and HEX here: a text that gives no number, once refused, leaves the
        // DEC cell empty and sets the other three rows to code 0.
        if (!ByteNotation::TryDecValue(text, code)) {
            SetCell(FControls.sgSendData, col, DecRow, QString());
            code = 0;
        }
        break;
    case HexRow:
        if (text.isEmpty())
            return;
        // The mask keeps the code within one byte, 0 to 255, as for BIN.
        code = ByteNotation::HexValue(text) & 0xFF;
        break;
    default:
        return;
    }
    WriteNotations(FControls.sgSendData, col, row, code);
}

// ---- Hint

void TSendList::DoShowHint(QString& HintStr, bool&, const THintInfo& HintInfo)
{
    // The mouse may be over a child of the grid, such as its viewport or an open editor, and the
    // hint then names that child.
    QWidget* control = HintInfo.HintControl;
    if (!control || (control != FControls.sgSendData && !FControls.sgSendData->isAncestorOf(control)))
        return;
    QWidget* viewport = FControls.sgSendData->viewport();
    // rowAt and columnAt expect viewport coordinates, while the cursor position is relative to the
    // hinted control, hence the way through global coordinates.
    const QPoint pos = viewport->mapFromGlobal(control->mapToGlobal(HintInfo.CursorPos));
    int pointed = -1;
    // Below the last row or right of the last column `pointed` stays or becomes -1, the loop does
    // not run and the sum shown is 0.
    if (viewport->rect().contains(pos) && FControls.sgSendData->rowAt(pos.y()) >= 0)
        pointed = FControls.sgSendData->columnAt(pos.x());
    // An entry whose DEC cell is empty or no number (added from an empty DEC field)
    // adds nothing: the hint never fails.
    int sum = 0;
    for (int col = 0; col <= pointed; ++col)
        if (HoldsEntry(FControls.sgSendData, col))
            sum += ByteNotation::DecValueDef(Cell(FControls.sgSendData, col, DecRow), 0);
    // The total, then its low byte, in both bases. DEC cells 10, 200 and 60 sum to 270 and show as
    // "270/014(DEC):10E/0E(HEX)".
    HintStr = HintHead + QStringLiteral("\n\r")
              + QString::asprintf("DATA SUM = %d/%03d(DEC):%X/%02X(HEX)", sum, sum % 256, unsigned(sum),
                                  unsigned(sum % 256));
}

void MarkFixedRow(QTableWidget* grid)
{
    const QBrush face = grid->palette().button();
    for (int col = 0; col < grid->columnCount(); ++col) {
        QTableWidgetItem* item = grid->item(0, col);
        // A cell that was never written has no item; the table owns the one it is given here. An
        // existing item keeps its text.
        if (!item) {
            item = new QTableWidgetItem;
            grid->setItem(0, col, item);
        }
        // Replaces all the flags, so the cell loses the editable and selectable ones that a new
        // item starts with.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(face);
        item->setTextAlignment(Qt::AlignCenter);
    }
}
