#include "ui/ReceivePane.h"

#include <QFontMetrics>
#include <QPlainTextDocumentLayout>
#include <QRegion>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <climits>

#include "platform/CodePage932.h"

// The plain-text layout keeps one row count per block in the document's block tree
// (QTextBlock::lineCount), summed by QTextDocument::lineCount and searched by
// findBlockByLineNumber. Qt's own layout fills these counts only lazily, for blocks it
// paints, and its change handler re-lays out nothing for edits that span blocks; this
// layout lays out every block an edit touches at once, so the counts are exact without
// reading the whole document. It also avoids Qt's widest-line bookkeeping, which
// rescans every block whenever the block it remembers as widest is laid out again
// (block 0 after each trim): with word wrap the width is the view's anyway.
class TPaneLayout : public QPlainTextDocumentLayout {
public:
    explicit TPaneLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

    // The view sets the layout width (its viewport's) whenever that width changes and
    // then resets every block to one row; the view reports each such change here.
    void WidthChanged(qreal width)
    {
        FWidth = width;
        FCountsValid = false;
    }
    bool CountsValid() const { return FCountsValid; }

    void CountAllRows()
    {
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
            LayOutBlock(block);
        FCountsValid = true;
        ReportSizeChange();
        emit update();
    }

    void EnsureLaidOut(const QTextBlock& block)
    {
        if (block.isValid() && block.layout()->lineCount() == 0)
            LayOutBlock(block);
    }

protected:
    void documentChanged(int from, int /*charsRemoved*/, int charsAdded) override
    {
        QTextDocument* doc = document();
        QTextBlock block = doc->findBlock(from);
        QTextBlock last = doc->findBlock(from + charsAdded);
        if (!block.isValid())
            block = doc->lastBlock();
        if (!last.isValid())
            last = doc->lastBlock();
        for (;;) {
            LayOutBlock(block);
            if (block == last || !block.next().isValid())
                break;
            block = block.next();
        }
        ReportSizeChange();
        emit update();
    }

private:
    // The same line breaking and positions as Qt's plain-text layout, so painting and
    // hit testing agree with the counts.
    void LayOutBlock(const QTextBlock& block)
    {
        QTextDocument* doc = document();
        QTextLayout* layout = block.layout();
        const QTextOption option = doc->defaultTextOption();
        layout->setTextOption(option);
        int extraMargin = 0;
        if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
            extraMargin = QFontMetrics(block.charFormat().font()).horizontalAdvance(QChar(0x21B5));
        const qreal margin = doc->documentMargin();
        qreal available = FWidth > 0 ? FWidth : qreal(INT_MAX);
        available -= 2 * margin + extraMargin;
        qreal height = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(available);
            line.setPosition(QPointF(margin, height));
            height += line.height();
            if (line.leading() < 0)
                height += qCeil(line.leading());
        }
        layout->endLayout();
        QTextBlock(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    }

    // The view sizes its scroll bar from the row total; tell it only when that moved.
    void ReportSizeChange()
    {
        const int lines = document()->lineCount();
        const int blocks = document()->blockCount();
        if (lines == FReportedLines && blocks == FReportedBlocks)
            return;
        FReportedLines = lines;
        FReportedBlocks = blocks;
        emit documentSizeChanged(documentSize());
    }

    qreal FWidth = 0;
    bool FCountsValid = true;
    int FReportedLines = -1;
    int FReportedBlocks = -1;
};

TReceivePane::TReceivePane(QWidget* parent) : QPlainTextEdit(parent)
{
    auto* doc = new QTextDocument(this);
    doc->setDefaultFont(font());
    doc->setUndoRedoEnabled(false);  // received text would otherwise pile up as undo steps
    FLayout = new TPaneLayout(doc);
    doc->setDocumentLayout(FLayout);
    setDocument(doc);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    FLayout->WidthChanged(viewport()->width());
    // Margins may push the text area under the scroll bar; keep the bar on top.
    viewport()->lower();

    // Re-counting every block is the one step proportional to the content; a drag
    // resize pays it once when it pauses, not per pixel.
    FRecountTimer.setSingleShot(true);
    FRecountTimer.setInterval(100);
    connect(&FRecountTimer, &QTimer::timeout, this, [this] { EnsureRowCounts(); });
}

void TReceivePane::AppendBurst(const QByteArray& bytes, int keepRows)
{
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    EnsureRowCounts();
    DropOldRows(keepRows);
    AppendDecoded(bytes);
    DropSelection();
    ScrollToEnd();
    setUpdatesEnabled(updates);  // re-enabling schedules the one repaint
}

int TReceivePane::LineCount() const
{
    EnsureRowCounts();
    const QTextDocument* doc = document();
    const QTextBlock last = doc->lastBlock();
    FLayout->EnsureLaidOut(last);
    const QTextLayout* layout = last.layout();
    const bool endsWithEmptyRow = layout->lineCount() > 0 && layout->lineAt(layout->lineCount() - 1).textLength() == 0;
    return doc->lineCount() - (endsWithEmptyRow ? 1 : 0);
}

QByteArray TReceivePane::Bytes() const { return CodePage932::Encode(document()->toRawText()); }

void TReceivePane::SetBytes(const QByteArray& bytes)
{
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    clear();
    AppendDecoded(bytes);
    ScrollToEnd();
    setUpdatesEnabled(updates);
}

void TReceivePane::SetFormattingMargins(int left, int top, int right, int bottom)
{
    setViewportMargins(left, top, -right, -bottom);
    ClipViewportToFrame();
    viewport()->update();
}

// Both the pane's and its viewport's resizes arrive here. The plain-text view re-lays
// out its document at the viewport's width exactly when the width in the event changed.
void TReceivePane::resizeEvent(QResizeEvent* event)
{
    const bool relaidOut = event->oldSize().width() != event->size().width();
    QPlainTextEdit::resizeEvent(event);
    ClipViewportToFrame();
    if (relaidOut) {
        FLayout->WidthChanged(viewport()->width());
        FRecountTimer.start();
    }
}

void TReceivePane::EnsureRowCounts() const
{
    if (!FLayout->CountsValid())
        FLayout->CountAllRows();
}

void TReceivePane::DropOldRows(int keepRows)
{
    QTextDocument* doc = document();
    QTextCursor cursor(doc);
    if (keepRows <= 0) {
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        if (cursor.hasSelection())
            cursor.removeSelectedText();
        return;
    }
    const int rows = LineCount();
    if (rows <= keepRows)
        return;
    const int firstKeptRow = rows - keepRows;
    const QTextBlock block = doc->findBlockByLineNumber(firstKeptRow);
    FLayout->EnsureLaidOut(block);
    const QTextLayout* layout = block.layout();
    const int rowInBlock = firstKeptRow - block.firstLineNumber();
    const int offset = rowInBlock > 0 && rowInBlock < layout->lineCount() ? layout->lineAt(rowInBlock).textStart() : 0;
    cursor.setPosition(block.position() + offset, QTextCursor::KeepAnchor);
    if (cursor.hasSelection())
        cursor.removeSelectedText();
}

void TReceivePane::AppendDecoded(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const int end = cursor.position();
    QByteArray joined;
    if (const int tail = PendingTailLength(end); tail > 0) {
        cursor.setPosition(end - tail, QTextCursor::KeepAnchor);
        joined = CodePage932::Encode(cursor.selectedText());
    }
    joined += bytes;
    cursor.insertText(CodePage932::Decode(joined));
}

// The characters at the end of the last line that the next bytes could still change
// (a lead byte waiting for its trail byte, a CR waiting for its LF). Read from the text
// itself, so typing after them or trimming them away ends the wait.
int TReceivePane::PendingTailLength(int endPosition) const
{
    const QTextDocument* doc = document();
    const int from = std::max(doc->lastBlock().position(), endPosition - 2);
    QString tail;
    for (int position = from; position < endPosition; ++position)
        tail += doc->characterAt(position);
    return CodePage932::PendingTailLength(tail);
}

void TReceivePane::DropSelection()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    cursor.clearSelection();
    setTextCursor(cursor);
}

void TReceivePane::ScrollToEnd()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Outward margins make the text area larger than the pane's inside; clip it there so
// the frame stays visible.
void TReceivePane::ClipViewportToFrame()
{
    QWidget* area = viewport();
    const QRect visible = contentsRect().intersected(area->geometry()).translated(-area->pos());
    if (visible == area->rect())
        area->clearMask();
    else
        area->setMask(QRegion(visible));
}
