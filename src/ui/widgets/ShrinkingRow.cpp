/*
 * The widths live nowhere but in the measure callback: the two size hints sum its answers for
 * whatever lays out this row, and Place() uses the same answers to set the items' geometries.
 * Adding an item, a resize and a layout request each measure and place everything again. A font or
 * style change gets there by way of a posted layout request.
 */
#include "ui/widgets/ShrinkingRow.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

TShrinkingRow::TShrinkingRow(QWidget* parent, int left, int spacing, int height, TMeasure measure)
    : QWidget(parent), FLeft(left), FSpacing(spacing), FMeasure(std::move(measure))
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TShrinkingRow::Add(QWidget* item)
{
    item->setParent(this);
    FItems.push_back(item);
    updateGeometry();
    Place();
}

TShrinkingRow::TWidths TShrinkingRow::Measure(const QWidget& item) const
{
    TWidths widths = FMeasure(item);
    // A measure answering 30 preferred and 50 least counts as 30 and 30, so no item has a negative
    // amount to give. Preferred must not be negative, as the clamp needs its bounds in order.
    widths.Least = std::clamp(widths.Least, 0, widths.Preferred);
    return widths;
}

// Three items with left 4 and spacing 6 need 4 + 2 * 6 = 16; an empty row needs just its left
// margin.
int TShrinkingRow::Gaps() const { return FLeft + FSpacing * std::max(0, int(FItems.size()) - 1); }

QSize TShrinkingRow::sizeHint() const
{
    int width = Gaps();
    for (const QWidget* item : FItems)
        width += Measure(*item).Preferred;
    return {width, height()};
}

QSize TShrinkingRow::minimumSizeHint() const
{
    int width = Gaps();
    for (const QWidget* item : FItems)
        width += Measure(*item).Least;
    return {width, height()};
}

bool TShrinkingRow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // The items' own font changes arrive around this one; they are measured once
        // all have arrived.
        updateGeometry();
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        break;
    case QEvent::LayoutRequest:  // also what an item's new size hint posts
        updateGeometry();
        Place();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

void TShrinkingRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Place();
}

void TShrinkingRow::Place()
{
    std::vector<TWidths> widths;
    int preferred = 0;
    int give = 0;  // how much all items together can give
    for (const QWidget* item : FItems) {
        widths.push_back(Measure(*item));
        preferred += widths.back().Preferred;
        give += widths.back().Preferred - widths.back().Least;
    }
    // Zero when the row has room to spare. Below the minimum width it stops at `give`, and the
    // last items run past the right edge.
    const int missing = std::clamp(preferred - (width() - Gaps()), 0, give);
    int x = FLeft;
    int given = 0;
    int canGive = 0;
    for (size_t i = 0; i < FItems.size(); ++i) {
        // Shares by running totals, so the rounding adds up to what is missing.
        canGive += widths[i].Preferred - widths[i].Least;
        // With 10 missing and three items able to give 10 each, the totals run 3, 6, 10, so they
        // give 3, 3 and 4. The product is 64-bit so that it cannot overflow an int.
        const int upToHere = give > 0 ? int(qint64(missing) * canGive / give) : 0;
        const int w = widths[i].Preferred - (upToHere - given);
        given = upToHere;
        QWidget* item = FItems[i];
        const int h = std::min(height(), item->sizeHint().height());
        item->setGeometry(x, (height() - h) / 2, w, h);
        x += w + FSpacing;
    }
}
