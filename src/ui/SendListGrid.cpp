/*
 * Wraps a table widget so that the window can address cells as (column, row), and supplies the
 * delegate that edits them in place. Setup fixes the rows and header look first, because the other
 * helpers count on a styled fixed row whose text marks which columns hold entries. While an editor
 * is open, each user edit goes through SetCell into the table before the window's callback runs,
 * so closing the editor has nothing left to commit. The delegate's event filter gives keys to the
 * window before the default handling.
 */
#include "ui/SendListGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>

#include "ui/ControlPictures.h"
#include "ui/TypedKey.h"

namespace SendGrid {

namespace {

constexpr int DefaultRowHeight = 22;

// The fixed row is drawn like a header and can never become the current cell.
void MakeFixed(const QTableWidget* grid, QTableWidgetItem* item)
{
    item->setFlags(Qt::NoItemFlags);
    item->setTextAlignment(Qt::AlignCenter);
    item->setBackground(grid->palette().button());
    item->setForeground(grid->palette().buttonText());
}

QTableWidgetItem* NewFixedItem(const QTableWidget* grid)
{
    auto* item = new QTableWidgetItem;
    MakeFixed(grid, item);
    return item;
}

void FillFixedRow(QTableWidget* grid)
{
    for (int col = 0; col < grid->columnCount(); ++col)
        if (!grid->item(FixedRow, col))
            grid->setItem(FixedRow, col, NewFixedItem(grid));
}

}  // namespace

void Setup(QTableWidget* grid)
{
    grid->setRowCount(RowCount);
    // Columns that already exist are kept; only a grid without any gets the default count.
    if (grid->columnCount() == 0)
        grid->setColumnCount(DesignColCount);
    // Fixed cells already present are restyled in place, keeping their text; FillFixedRow then
    // creates just the missing ones.
    for (int col = 0; col < grid->columnCount(); ++col) {
        if (QTableWidgetItem* item = grid->item(FixedRow, col))
            MakeFixed(grid, item);
    }
    FillFixedRow(grid);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Typed characters open the editor through the window's key filter, not by themselves.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                          | QAbstractItemView::EditKeyPressed);
    grid->setTabKeyNavigation(true);
    SetCurrent(grid, 0, ChrRow);
}

QString Cell(const QTableWidget* grid, int col, int row)
{
    if (col < 0 || row < 0 || col >= grid->columnCount() || row >= grid->rowCount())
        return QString();
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? item->text() : QString();
}

// Positions outside the grid are ignored, and an empty text for a cell without an item creates
// none, since Cell reads both as empty.
void SetCell(QTableWidget* grid, int col, int row, const QString& text)
{
    if (col < 0 || row < 0 || col >= grid->columnCount() || row >= grid->rowCount())
        return;
    if (QTableWidgetItem* item = grid->item(row, col)) {
        // An unchanged text leaves the item alone, so no change notification goes out.
        if (item->text() != text)
            item->setText(text);
        return;
    }
    if (text.isEmpty())
        return;
    auto* item = row == FixedRow ? NewFixedItem(grid) : new QTableWidgetItem;
    item->setText(text);
    grid->setItem(row, col, item);
}

// The fixed row is cleared too, so the column stops counting as an entry: with five entries,
// clearing column 2 makes ListLength return 2.
void ClearColumn(QTableWidget* grid, int col)
{
    for (int row = 0; row < RowCount; ++row)
        SetCell(grid, col, row, QString());
}

int ColCount(const QTableWidget* grid) { return grid->columnCount(); }

void SetColCount(QTableWidget* grid, int count)
{
    grid->setColumnCount(count);
    // Growing from 8 to 10 columns creates fixed cells for columns 8 and 9 only; existing ones
    // keep their text.
    FillFixedRow(grid);
}

bool HoldsEntry(const QTableWidget* grid, int col) { return !Cell(grid, col, FixedRow).isEmpty(); }

// Counting stops at the first gap: entries in columns 0, 1 and 3 give 2. A full grid gives the
// column count.
int ListLength(const QTableWidget* grid)
{
    int col = 0;
    while (col < grid->columnCount() && HoldsEntry(grid, col))
        ++col;
    return col;
}

void SetCurrent(QTableWidget* grid, int col, int row)
{
    // Rows outside 1 to 4 fall back to the CHR row, whereas a column outside the grid leaves the
    // current cell as it was.
    if (row <= FixedRow || row >= RowCount)
        row = ChrRow;
    if (col < 0 || col >= grid->columnCount())
        return;
    grid->setCurrentCell(row, col);
    grid->scrollTo(grid->model()->index(row, col));
}

}  // namespace SendGrid

// ---- In-place editor

TSendListDelegate::TSendListDelegate(QTableWidget* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

QLineEdit* TSendListDelegate::Editor() const { return FEditor.data(); }

void TSendListDelegate::CloseEditor()
{
    if (QLineEdit* editor = FEditor.data()) {
        // Forgotten before the signal, so code that runs during the close already finds no open
        // editor.
        FEditor.clear();
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Returning nullptr keeps the cell closed to editing. Without a CanEdit callback, every column
// outside the fixed row is editable.
QWidget* TSendListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int col = index.column();
    const int row = index.row();
    if (row == SendGrid::FixedRow || (CanEdit && !CanEdit(col)))
        return nullptr;
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // The guarded pointer becomes null by itself when the view deletes the editor.
    FEditor = editor;
    // Every change of the edited text is stored at once, so the window's handler sees
    // the cell as the user sees it.
    connect(editor, &QLineEdit::textEdited, this, [this, col, row](const QString& text) {
        // Storing first makes the view call setEditorData on the open editor, which finds equal
        // text and stops there. Text set by code does not emit textEdited, so this cannot loop.
        SendGrid::SetCell(FGrid, col, row, text);
        if (OnEditText)
            OnEditText(col, row, text);
    });
    if (row == SendGrid::ChrRow)
        ControlPictures::ShowLegibly(editor);
    if (OnEditorCreated)
        OnEditorCreated(editor, col, row);
    return editor;
}

void TSendListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Rewriting an unchanged text would move the cursor while the user types.
    auto* edit = qobject_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    if (edit && edit->text() != text)
        edit->setText(text);
}

void TSendListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base call must come first, as it fills in the text and font used below.
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.row() == SendGrid::ChrRow && ControlPictures::IsSinglePicture(option->text))
        option->font = ControlPictures::LegibleFont(option->font);
}

bool TSendListDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (object != FEditor.data())
        return QStyledItemDelegate::eventFilter(object, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrlOrAlt = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !ctrlOrAlt) {
            const bool backward = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            // Closed before the callback, so OnTab may open another editor without this one still
            // being tracked. Returning true then keeps the base class from moving to a
            // neighbouring cell itself.
            CloseEditor();
            if (OnTab)
                OnTab(backward);
            return true;
        }
        // An event marked by MarkFiltered skips the callback, so one key press is not reported
        // twice.
        if (QChar typed = TypedKey(key); event != FFiltered && !typed.isNull() && OnKeyPress) {
            OnKeyPress(typed);
            // A character the callback has set to null ends here; otherwise the original event
            // goes on to the default handling.
            if (typed.isNull())
                return true;
        }
    } else if (event->type() == QEvent::KeyRelease) {
        // Handled here only: a release the editor ignores would reach the grid too.
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && OnKeyUp)
            OnKeyUp(key->key());
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
