// The send list's grid: a QTableWidget used the way a string grid is, plus the in-place
// editor that lets the window see every key and every change of the edited text.
//
// Cells are addressed (column, row) as in the window's handlers. Row 0 is the fixed row
// (entry numbers; never current, never edited); rows 1 to 4 hold CHR, BIN, DEC, HEX.
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

class QLineEdit;
class QTableWidget;

namespace SendGrid {

constexpr int FixedRow = 0;
constexpr int ChrRow = 1;
constexpr int BinRow = 2;
constexpr int DecRow = 3;
constexpr int HexRow = 4;
constexpr int RowCount = 5;
constexpr int DesignColCount = 8;

// Rows, fixed row, headers, editing and tab keys as the send list needs them.
void Setup(QTableWidget* grid);

QString Cell(const QTableWidget* grid, int col, int row);  // empty outside the grid
void SetCell(QTableWidget* grid, int col, int row, const QString& text);
void ClearColumn(QTableWidget* grid, int col);
int ColCount(const QTableWidget* grid);
// Added columns get a fixed-row cell; removed columns take their cells with them.
void SetColCount(QTableWidget* grid, int count);
// A column holds an entry exactly when its fixed-row cell is not empty.
bool HoldsEntry(const QTableWidget* grid, int col);
// The number of entries: the first column without one.
int ListLength(const QTableWidget* grid);
// Makes (col, row) the current cell and scrolls it into view; row 0 or none counts as row 1.
void SetCurrent(QTableWidget* grid, int col, int row);

}  // namespace SendGrid

// The grid's in-place editor: a line edit that stores its text in the cell on every
// change, and hands typed characters, Tab and key releases to the window first.
class TSendListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TSendListDelegate(QTableWidget* grid);

    // Whether a cell of this column may be edited at all.
    std::function<bool(int col)> CanEdit;
    // A new editor for (col, row), before it shows the cell's text.
    std::function<void(QLineEdit* editor, int col, int row)> OnEditorCreated;
    // Every typed character, before the editor sees it; QChar() swallows it.
    std::function<void(QChar& key)> OnKeyPress;
    // Tab or Shift+Tab in the editor; the editor has been closed (its text is kept).
    std::function<void(bool backward)> OnTab;
    // A key released in the editor (auto-repeat releases excluded); Qt key code.
    std::function<void(int key)> OnKeyUp;
    // The edited text changed and is already stored in the cell.
    std::function<void(int col, int row, const QString& text)> OnEditText;

    // The open editor, or nullptr.
    QLineEdit* Editor() const;
    // Closes the open editor; the cell keeps the text it has.
    void CloseEditor();
    // Tells the editor that `event`, forwarded by the grid, has been filtered already.
    void MarkFiltered(const QEvent* event) { FFiltered = event; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

protected:
    // A CHR cell holding a control byte's picture shows it in a font that spells it out.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QTableWidget* FGrid;
    mutable QPointer<QLineEdit> FEditor;
    const QEvent* FFiltered = nullptr;
};
