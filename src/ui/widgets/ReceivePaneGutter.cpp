// The receive pane's gutter of arrival times: a strip in the pane's left margin, beside
// the text area, painted from the blocks' times. It follows the text area: scrolled
// with it, and when a stream moves the rows up, moved with them (MoveGutterRows).
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>

#include "ui/widgets/PaneArrivals.h"
#include "ui/widgets/PaneLayout.h"
#include "ui/widgets/ReceivePane.h"

namespace {

constexpr int kGutterPadding = 4;  // between the times and the gutter's edges

QColor Mix(const QColor& from, const QColor& to, qreal share)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

}  // namespace

class TArrivalGutter : public QWidget {
public:
    explicit TArrivalGutter(TReceivePane* pane) : QWidget(pane), FPane(pane)
    {
        setObjectName(QStringLiteral("ArrivalGutter"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        FPane->PaintGutter(painter, event->region());
    }

private:
    TReceivePane* FPane;
};

void TReceivePane::SetArrivalTimesShown(bool shown)
{
    if (shown == ArrivalTimesShown())
        return;
    if (!FGutter)
        FGutter = new TArrivalGutter(this);
    FGutter->setVisible(shown);
    ApplyViewportMargins();
}

bool TReceivePane::ArrivalTimesShown() const
{
    return FGutter && !FGutter->isHidden();
}

QWidget* TReceivePane::ArrivalGutter() const
{
    return FGutter;
}

// The formatting margins count from the gutter's right edge.
void TReceivePane::ApplyViewportMargins()
{
    const int gutter = ArrivalTimesShown() ? GutterWidth() : 0;
    const QMargins& m = FFormattingMargins;
    setViewportMargins(m.left() + gutter, m.top(), m.right(), m.bottom());
    PlaceGutter();
    ClipViewportToFrame();
    viewport()->update();
    UpdateGutter();
}

// Room for the widest time in the pane's font, whatever its digits' widths.
int TReceivePane::GutterWidth() const
{
    const QFontMetrics metrics(font());
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    const int text = 9 * digit + 2 * metrics.horizontalAdvance(QLatin1Char(':')) + metrics.horizontalAdvance(QLatin1Char('.'));
    return text + 2 * kGutterPadding + 1;  // and its edge line
}

// Beside the text area, as tall as it, so both share row positions; clipped to the
// frame like the text area when margins push that beyond it.
void TReceivePane::PlaceGutter()
{
    if (!ArrivalTimesShown())
        return;
    const QRect contents = contentsRect();
    const QRect area = viewport()->geometry();
    FGutter->setGeometry(contents.left(), area.top(), GutterWidth(), area.height());
    const QRect visible = contents.intersected(FGutter->geometry()).translated(-FGutter->pos());
    if (visible == FGutter->rect())
        FGutter->clearMask();
    else
        FGutter->setMask(QRegion(visible));
}

qint64 TReceivePane::ShownArrival(const QTextBlock& block) const
{
    if (!ArrivalTimesShown())
        return kNoArrival;
    // The empty line at the end has no byte yet (its time may be a trimmed line's).
    if (block.length() == 1 && !block.next().isValid())
        return kNoArrival;
    return PaneArrivals::ArrivalOf(block);
}

std::vector<TReceivePane::TGutterRow> TReceivePane::GutterRows() const
{
    std::vector<TGutterRow> rows;
    if (!ArrivalTimesShown())
        return rows;
    const int height = viewport()->height();
    FLayout->EnsureLaidOut(firstVisibleBlock(), height);
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF rect = blockBoundingGeometry(block).translated(offset);
        if (rect.top() >= height)
            break;
        if (!block.isVisible() || ShownArrival(block) == kNoArrival)
            continue;
        FLayout->EnsureLaidOut(block);
        const QTextLayout* layout = block.layout();
        if (layout->lineCount() == 0)
            continue;
        const QTextLine first = layout->lineAt(0);
        // Where the pane itself puts the line's first row (its caret): rows of fractional
        // height (a boxed byte's shaped glyph) would otherwise round a pixel apart.
        const int top = cursorRect(QTextCursor(block)).top();
        rows.push_back({top, qRound(first.height()), PaneArrivals::ArrivalText(block)});
    }
    return rows;
}

void TReceivePane::PaintGutter(QPainter& painter, const QRegion& region)
{
    const QPalette colours = palette();
    const QColor base = colours.color(QPalette::Base);
    const QColor text = colours.color(QPalette::Text);
    const QRect strip = FGutter->rect();
    painter.setClipRegion(region);
    painter.fillRect(strip, Mix(base, text, 0.06));
    painter.setPen(Mix(base, text, 0.25));
    painter.drawLine(strip.topRight(), strip.bottomRight());
    painter.setPen(Mix(base, text, 0.55));
    painter.setFont(font());
    const QRect bounds = region.boundingRect();
    for (const TGutterRow& row : GutterRows()) {
        const QRect cell(kGutterPadding, row.Top, strip.width() - 2 * kGutterPadding - 1, row.Height);
        if (cell.intersects(bounds))
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, row.Text);
    }
}

// The text area's rows in `from` moved by dy and were not painted again; the times
// beside them go with them, and the rest of the gutter is painted.
void TReceivePane::MoveGutterRows(const QRect& from, int dy)
{
    if (!ArrivalTimesShown())
        return;
    const QRect rows(0, from.top(), FGutter->width(), from.height());
    const QRect to = rows.translated(0, dy);
    if (dy != 0)
        FGutter->scroll(0, dy, rows.united(to));
    FGutter->update(QRegion(FGutter->rect()) - to);
}

// The gutter beside `textRows` of the text area (all of it when empty).
void TReceivePane::UpdateGutter(const QRect& textRows)
{
    if (!ArrivalTimesShown())
        return;
    if (textRows.isNull())
        FGutter->update();
    else
        FGutter->update(0, textRows.top(), FGutter->width(), textRows.height());
}
