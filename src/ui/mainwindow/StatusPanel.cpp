/*
 * Paints a one-line label itself: paintEvent fits the text into TextArea, draws it whole or cut,
 * and sets the tooltip to match. A resize or a tooltip request updates the tooltip through
 * TextFits, without waiting for a paint. The height follows the font, and the width follows the
 * mode chosen in the constructor.
 */
#include "ui/mainwindow/StatusPanel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

TStatusPanel::TStatusPanel(QWidget* parent, const char* name, int designWidth, TWidth width)
    : QLabel(parent), FDesignWidth(designWidth)
{
    setObjectName(QString::fromLatin1(name));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFixedHeight(OneLineHeight());
    if (width == FixedWidth)
        setFixedWidth(designWidth);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TStatusPanel::sizeHint() const
{
    return {std::max(FDesignWidth, QLabel::sizeHint().width()), height()};
}

QSize TStatusPanel::minimumSizeHint() const { return {FDesignWidth, height()}; }

// Where the text goes: inside the frame, behind the margin a framed label keeps.
QRect TStatusPanel::TextArea() const
{
    // A negative indent means none was set; a framed QLabel then uses half the width of an 'x'.
    // With an 'x' 8 pixels wide and no margin, the text loses 4 pixels on each side.
    int inset = indent();
    if (inset < 0)
        inset = frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    return contentsRect().adjusted(inset + margin(), margin(), -(inset + margin()), -margin());
}

bool TStatusPanel::TextFits() const { return fontMetrics().horizontalAdvance(text()) <= TextArea().width(); }

void TStatusPanel::ShowWholeTextAsToolTip()
{
    // Clears the tooltip when the text fits, so no old text stays behind.
    const QString tip = TextFits() ? QString() : text();
    if (toolTip() != tip)
        setToolTip(tip);
}

int TStatusPanel::OneLineHeight() const { return fontMetrics().height() + 2 * (frameWidth() + margin()); }

bool TStatusPanel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip:  // the text may have changed since the last paint
        ShowWholeTextAsToolTip();
        break;
    // The height was fixed for the previous font and would cut a larger one.
    case QEvent::FontChange:
        setFixedHeight(OneLineHeight());
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

void TStatusPanel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    ShowWholeTextAsToolTip();
}

void TStatusPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = TextArea();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    // Measured once for both: the whole text is the tooltip exactly when it is cut.
    const QString tip = shown == text() ? QString() : text();
    if (toolTip() != tip)
        setToolTip(tip);
    // Swaps left and right alignment in a right-to-left layout, as drawItemText does not do this
    // itself.
    style()->drawItemText(&painter, area, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(), isEnabled(),
                          shown, foregroundRole());
}
