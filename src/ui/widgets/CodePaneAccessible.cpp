#include "ui/widgets/CodePaneAccessible.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QString>
#include <algorithm>
#include <cmath>

#include "ui/widgets/CodePane.h"

namespace {

class TCodePaneAccessible : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleEditableTextInterface {
public:
    explicit TCodePaneAccessible(TCodePane* pane) : QAccessibleWidget(pane, QAccessible::EditableText) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.editable = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Pane()->toPlainText();
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTextInterface: one selection at most, as in a plain-text edit.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && Pane()->HasSelection()) {
            *startOffset = int(Pane()->SelectionStart());
            *endOffset = int(Pane()->SelectionEnd());
        }
    }
    int selectionCount() const override { return Pane()->HasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            Pane()->SetSelection(Pane()->CaretPosition(), Pane()->CaretPosition());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            Pane()->SetSelection(startOffset, endOffset);
    }
    int cursorPosition() const override { return int(Pane()->CaretPosition()); }
    void setCursorPosition(int position) override { Pane()->SetSelection(position, position); }
    QString text(int startOffset, int endOffset) const override
    {
        const TCodePaneModel& model = Pane()->Model();
        return model.Text(model.Base() + startOffset, model.Base() + endOffset);
    }
    int characterCount() const override
    {
        const TCodePaneModel& model = Pane()->Model();
        return int(model.End() - model.Base());
    }
    // Each character's own box, where the pane paints it: magnifiers follow it and
    // caret tracking points at it. A line end is as wide as a space, as a selection
    // that takes it in shows it.
    QRect characterRect(int offset) const override
    {
        const QRectF box = CharacterBox(offset);
        if (box.isEmpty())
            return {};
        // Whole pixels from where the character begins to where the next one does, so
        // the boxes of a row abut without overlapping.
        const int left = int(std::floor(box.left()));
        const QRect local(left, int(box.top()), std::max(1, int(std::floor(box.right())) - left), int(box.height()));
        return QRect(Pane()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = Pane()->viewport()->mapFromGlobal(point);
        const TCodePaneModel& model = Pane()->Model();
        if (model.RowCount() == 0)
            return -1;
        const qreal height = std::max(1, Pane()->RowRect(0).height());
        const int row = std::clamp(Pane()->TopRow() + int(std::floor((local.y() - Pane()->RowsTop()) / height)), 0,
                                   model.RowCount() - 1);
        const TCodePaneModel::TRow r = model.Row(row);
        // The character whose box holds the point; left of the row its first, right of
        // it its last (or its line end).
        int offset = int(r.Start - model.Base());
        const int last = int(r.Start + r.Length - model.Base()) - (EndsWithLineEnd(r) ? 0 : 1);
        for (; offset < last; ++offset)
            if (local.x() < CharacterBox(offset).right())
                break;
        return std::max(offset, int(r.Start - model.Base()));
    }
    void scrollToSubstring(int startIndex, int /*endIndex*/) override
    {
        const TCodePaneModel& model = Pane()->Model();
        const int row = model.RowOf(model.Base() + startIndex);
        if (row >= 0 && (row < Pane()->TopRow() || row >= Pane()->TopRow() + Pane()->VisibleRows()))
            Pane()->verticalScrollBar()->setValue(row);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    // QAccessibleEditableTextInterface: edits as the user's.
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        Pane()->SetSelection(startOffset, endOffset);
        Pane()->InsertText(text);
    }

private:
    TCodePane* Pane() const { return static_cast<TCodePane*>(widget()); }

    // Whether the row's text is followed by a line end of its own (a row cut by the
    // pane's width goes on in the next row instead).
    bool EndsWithLineEnd(const TCodePaneModel::TRow& row) const
    {
        const TCodePaneModel& model = Pane()->Model();
        const qint64 end = row.Start + row.Length;
        return end < model.End() && model.Text(end, end + 1) == QLatin1String("\n");
    }

    // The box of the character at `offset` in viewport coordinates; empty outside the
    // text. Measured in the font the pane paints with: codes are drawn unshaped.
    QRectF CharacterBox(int offset) const
    {
        const TCodePaneModel& model = Pane()->Model();
        const qint64 position = model.Base() + offset;
        if (offset < 0 || position >= model.End())
            return {};
        const QString character = model.Text(position, position + 1);
        QFont font = Pane()->font();
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
        const QFontMetricsF metrics(font);
        const qreal width = metrics.horizontalAdvance(character == QLatin1String("\n") ? QStringLiteral(" ") : character);
        const QRect row = Pane()->RowRect(offset);
        return QRectF(RowX(position, metrics), row.top(), width, row.height());
    }

    // Where the character at absolute `position` begins, measured along its row.
    qreal RowX(qint64 position, const QFontMetricsF& metrics) const
    {
        const TCodePaneModel& model = Pane()->Model();
        const int index = model.RowOf(position);
        if (index < 0)
            return Pane()->PositionRect(position).left();
        const TCodePaneModel::TRow row = model.Row(index);
        const qreal textLeft = Pane()->PositionRect(row.Start).left();
        return textLeft + metrics.horizontalAdvance(model.Text(row.Start, std::min(position, row.Start + row.Length)));
    }
};

}  // namespace

QAccessibleInterface* CodePaneAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TCodePane") && object && object->isWidgetType())
        return new TCodePaneAccessible(static_cast<TCodePane*>(object));
    return nullptr;
}
