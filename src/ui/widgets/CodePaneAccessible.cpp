#include "ui/widgets/CodePaneAccessible.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <QString>
#include <algorithm>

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
    QRect characterRect(int offset) const override
    {
        const QRect row = Pane()->RowRect(offset);
        return QRect(Pane()->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        // Rows are as wide as the pane; the row's first character stands for it.
        const QPoint local = Pane()->viewport()->mapFromGlobal(point);
        const TCodePaneModel& model = Pane()->Model();
        if (model.RowCount() == 0)
            return 0;
        const qreal height = std::max(1, Pane()->RowRect(0).height());
        const int row = std::clamp(Pane()->TopRow() + int(local.y() / height), 0, model.RowCount() - 1);
        return int(model.Row(row).Start - model.Base());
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
};

}  // namespace

QAccessibleInterface* CodePaneAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TCodePane") && object && object->isWidgetType())
        return new TCodePaneAccessible(static_cast<TCodePane*>(object));
    return nullptr;
}
