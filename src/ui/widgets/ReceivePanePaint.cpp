// How the receive pane paints: the boxes of control bytes and of bytes with no character
// over the room the layout leaves for them, and rows already on screen moved up rather
// than drawn again.
#include "ui/widgets/ReceivePane.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <optional>
#include <vector>

#include "ui/text/ControlPictures.h"
#include "ui/widgets/PaneLayout.h"

// Under a stream most of what an update shows was already on screen, only higher up.
// The gutter of arrival times beside the rows goes along (ReceivePaneGutter.cpp).
// When the rows painted last are still there, unchanged, they are moved up in the
// window's backing store and only the rest is painted again (MoveUnchangedRows):
// drawing glyphs is the dearest part of an update. Blocks holding the caret or a
// selection, and anything after the layout changed, are always painted again.
void TReceivePane::paintEvent(QPaintEvent* event)
{
    // Lines nobody looked at yet are unshaped; shape what is about to be painted here,
    // with the glyph cache, rather than in Qt's layout without it.
    FLayout->EnsureLaidOut(firstVisibleBlock(), viewport()->height());
    QPlainTextEdit::paintEvent(event);
    PaintControlBoxes(event->region());
    // Whatever this paint left out was up to date already, so the screen now shows
    // the blocks as they are.
    FPainted = ShownBlocks();
    FPaintedValid = true;
}

// Draws the box of every control byte and every byte with no character in the visible
// blocks over the room the layout left for it, in the colours the text there was given
// (selected or not).
void TReceivePane::PaintControlBoxes(const QRegion& region)
{
    QWidget* area = viewport();
    const QPointF offset = contentOffset();
    std::optional<QPainter> painter;
    std::optional<QAbstractTextDocumentLayout::PaintContext> context;
    QTextBlock caretBlock;
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF rect = blockBoundingGeometry(block).translated(offset);
        if (rect.top() >= area->height())
            break;
        const QTextLayout* layout = block.layout();
        const QList<QTextLayout::FormatRange> boxes = layout->formats();
        if (boxes.isEmpty() || !region.intersects(rect.toAlignedRect()))
            continue;
        if (!painter) {
            painter.emplace(area);
            painter->setClipRegion(region);
            painter->setFont(FLayout->ControlBoxes().NameFont);
            context = getPaintContext();
        }
        for (const QTextLayout::FormatRange& box : boxes)
            PaintControlBox(*painter, *context, block, box.start, rect.topLeft());
        if (context->cursorPosition >= block.position() && context->cursorPosition < block.position() + block.length())
            caretBlock = block;
    }
    // A box drawn on a selection covers the caret at its left edge; draw it again.
    if (caretBlock.isValid()) {
        painter->setPen(context->palette.text().color());
        caretBlock.layout()->drawCursor(&*painter, blockBoundingGeometry(caretBlock).translated(offset).topLeft(),
                                        context->cursorPosition - caretBlock.position(), cursorWidth());
    }
}

void TReceivePane::PaintControlBox(QPainter& painter, const QAbstractTextDocumentLayout::PaintContext& context,
                                   const QTextBlock& block, int at, const QPointF& blockOrigin)
{
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout->lineForTextPosition(at);
    if (!line.isValid())
        return;
    const int left = qRound(blockOrigin.x() + line.cursorToX(at));
    const int right = qRound(blockOrigin.x() + line.cursorToX(at + 1));
    const int top = qRound(blockOrigin.y() + line.y());
    const QRect cell(left, top, right - left, qRound(line.height()));
    QColor ink = context.palette.text().color();
    QColor paper = context.palette.base().color();
    const int position = block.position() + at;
    for (const QAbstractTextDocumentLayout::Selection& selection : context.selections) {
        if (position < selection.cursor.selectionStart() || position >= selection.cursor.selectionEnd())
            continue;
        // The selection painted the picture itself in its own colours; cover it.
        if (selection.format.hasProperty(QTextFormat::BackgroundBrush)) {
            painter.fillRect(cell, selection.format.background());
            paper = selection.format.background().color();
        }
        if (selection.format.hasProperty(QTextFormat::ForegroundBrush))
            ink = selection.format.foreground().color();
    }
    const QRect box = cell.adjusted(TControlBoxes::kGap, 1, -TControlBoxes::kGap, -1);
    const QChar boxed = block.text().at(at);
    if (ControlPictures::IsByteBox(boxed)) {
        painter.fillRect(box, ink);
        painter.setPen(paper);
    } else {
        painter.setPen(ink);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
    painter.drawText(box, Qt::AlignCenter, ControlPictures::BoxLabel(boxed));
}

// The visible blocks, top to bottom; empty when one of them is not on whole pixels.
std::vector<TReceivePane::TShownBlock> TReceivePane::ShownBlocks() const
{
    std::vector<TShownBlock> shown;
    const QPointF offset = contentOffset();
    const QWidget* area = viewport();
    const QTextCursor caret = textCursor();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF rect = blockBoundingGeometry(block).translated(offset);
        if (rect.top() >= area->height())
            break;
        if (rect.top() != qFloor(rect.top()) || rect.height() != qFloor(rect.height()))
            return {};
        const bool holdsCaret = caret.position() >= block.position() && caret.position() < block.position() + block.length();
        const bool marked = holdsCaret || caret.hasSelection();
        shown.push_back({block.layout(), marked ? -1 : block.revision(), block.text(), ShownArrival(block),
                         QRect(0, int(rect.top()), area->width(), int(rect.height()))});
    }
    return shown;
}

// Moves the run of blocks that were painted before and are unchanged to where they
// are now, and marks everything else for painting. False when no such run exists (the
// caller repaints the whole area).
bool TReceivePane::MoveUnchangedRows(const std::vector<TShownBlock>& before)
{
    if (before.empty())
        return false;
    const std::vector<TShownBlock> after = ShownBlocks();
    auto same = [](const TShownBlock& a, const TShownBlock& b) {
        return a.Revision >= 0 && a.Layout == b.Layout && a.Revision == b.Revision && a.Rect.size() == b.Rect.size()
               && a.Text == b.Text && a.ShownArrival == b.ShownArrival;
    };
    for (size_t i = 0; i < after.size(); ++i) {
        const auto match = std::find_if(before.begin(), before.end(), [&](const TShownBlock& b) { return same(b, after[i]); });
        if (match == before.end())
            continue;
        // The run goes on while both lists go on alike.
        size_t count = 1;
        const size_t first = size_t(match - before.begin());
        while (i + count < after.size() && first + count < before.size() && same(before[first + count], after[i + count]))
            ++count;
        const QRect from = before[first].Rect.united(before[first + count - 1].Rect);
        const int dy = after[i].Rect.top() - before[first].Rect.top();
        const QRect to = from.translated(0, dy);
        QWidget* area = viewport();
        if (dy != 0)
            area->scroll(0, dy, from.united(to));
        area->update(QRegion(area->rect()) - to);
        MoveGutterRows(from, dy);
        return true;
    }
    return false;
}
