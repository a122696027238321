/*
 * Builds the main window's icons by pairing a theme name with a picture painted in code, which Qt
 * uses when the theme has no such icon. A request goes through WirlexIcon, which has Drawn prepare
 * a transparent, scaled pixmap and pass its painter to the routine for that kind. The routines
 * share no state beyond that painter, and each sets its own pen and brush. The two list builders
 * call WirlexIcon in a fixed order that serves as the index. A new kind needs a case in both
 * switches, and pixmaps need the GUI application object to exist first.
 */
#include "ui/mainwindow/WirlexIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace {

const char* ThemeName(TWirlexIcon kind)
{
    switch (kind) {
    case TWirlexIcon::Connect: return "network-connect";
    case TWirlexIcon::Disconnect: return "network-disconnect";
    case TWirlexIcon::Help: return "help-browser";
    case TWirlexIcon::Settings: return "preferences-system";
    case TWirlexIcon::Quit: return "application-exit";
    case TWirlexIcon::Clear: return "edit-clear";
    case TWirlexIcon::Copy: return "edit-copy";
    case TWirlexIcon::Paste: return "edit-paste";
    case TWirlexIcon::Cut: return "edit-cut";
    case TWirlexIcon::Save: return "document-save";
    case TWirlexIcon::Transfer: return "document-send";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new kind is left out of the switch.
    return "";
}

// Drawing happens on a 16-unit grid scaled to the pixmap, so one drawing serves both
// sizes.
void DrawPlug(QPainter& p, bool joined)
{
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(joined ? QColor(60, 160, 60) : QColor(200, 60, 50));
    // The gap is taken half from each inner edge, so the outer ends stay at 1.5 and 14.5, where
    // the leads meet them. At 2.5 each half shrinks from 5 to 3.75 units and the space between
    // them grows from 3 to 5.5.
    const qreal gap = joined ? 0 : 2.5;
    p.drawRect(QRectF(1.5, 5, 5 - gap / 2, 6));
    p.drawRect(QRectF(9.5 + gap / 2, 5, 5 - gap / 2, 6));
    p.drawLine(QPointF(0, 8), QPointF(1.5, 8));
    p.drawLine(QPointF(14.5, 8), QPointF(16, 8));
}

void DrawHelp(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 100, 200));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    QPainterPath mark;
    mark.moveTo(5.5, 6);
    mark.cubicTo(5.5, 2.8, 10.5, 2.8, 10.5, 6);
    mark.cubicTo(10.5, 8, 8, 8, 8, 10);
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    // A point takes its size from the pen: width 2 with a round cap gives a round dot 2 units
    // across.
    p.drawPoint(QPointF(8, 12.6));
}

void DrawSettings(QPainter& p)
{
    p.setPen(QPen(QColor(70, 70, 80), 2.6, Qt::SolidLine, Qt::RoundCap));
    // Eight teeth, 45 degrees apart. Save and restore bring the origin back each time; without
    // them the translations and rotations would add up and carry later teeth off the icon.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(8, 8);
        p.rotate(i * 45);
        p.drawLine(QPointF(0, 4.2), QPointF(0, 6.8));
        p.restore();
    }
    p.setPen(QPen(QColor(70, 70, 80), 1.2));
    p.setBrush(QColor(150, 150, 165));
    // Drawn after the teeth so that it covers their inner ends, which start at radius 4.2, inside
    // this disc's 4.6.
    p.drawEllipse(QPointF(8, 8), 4.6, 4.6);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8), 1.8, 1.8);
}

void DrawQuit(QPainter& p)
{
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(1.5, 1.5, 8, 13));
    p.setPen(QPen(QColor(200, 50, 40), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(6, 8), QPointF(14.5, 8));
    p.drawLine(QPointF(11.5, 5), QPointF(14.5, 8));
    p.drawLine(QPointF(11.5, 11), QPointF(14.5, 8));
}

void DrawClear(QPainter& p)
{
    p.setPen(QPen(QColor(90, 60, 30), 1));
    p.setBrush(QColor(240, 150, 160));
    QPolygonF eraser;
    eraser << QPointF(2, 10) << QPointF(8, 3) << QPointF(14, 8) << QPointF(9, 14) << QPointF(5, 14);
    p.drawPolygon(eraser);
    p.drawLine(QPointF(5, 7), QPointF(11, 12));
}

void DrawPage(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(140, 140, 160), 1));
    // The text lines stop more than one unit above the bottom edge. A page from 1.5 to 11.5 gets
    // lines at 4.5, 7 and 9.5; one from 6.5 to 14.5 gets only 9.5 and 12.
    for (qreal y = r.top() + 3; y < r.bottom() - 1; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

void DrawCopy(QPainter& p)
{
    DrawPage(p, QRectF(1.5, 1.5, 8, 10));
    // The second page has to come last: its white fill hides the corner of the first and makes it
    // look in front.
    DrawPage(p, QRectF(6.5, 4.5, 8, 10));
}

void DrawPaste(QPainter& p)
{
    p.setPen(QPen(QColor(90, 60, 30), 1));
    p.setBrush(QColor(200, 150, 90));
    p.drawRect(QRectF(1.5, 2.5, 10, 12));
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(QRectF(4, 1, 5, 3));
    // Painted over the finished board and clip, so the page overlaps the board's lower right
    // corner.
    DrawPage(p, QRectF(7.5, 6.5, 7, 8));
}

void DrawCut(QPainter& p)
{
    p.setPen(QPen(QColor(60, 60, 60), 1.3));
    p.drawLine(QPointF(4, 1), QPointF(10.5, 11));
    p.drawLine(QPointF(12, 1), QPointF(5.5, 11));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 50, 40), 1.5));
    p.drawEllipse(QPointF(4.5, 12.5), 2.4, 2.4);
    p.drawEllipse(QPointF(11.5, 12.5), 2.4, 2.4);
}

void DrawSave(QPainter& p)
{
    p.setPen(QPen(QColor(30, 50, 110), 1));
    p.setBrush(QColor(60, 100, 190));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 1.5, 8, 5));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(4, 9.5, 8, 5));
}

// A sheet with an arrow leaving it and one coming back.
void DrawTransfer(QPainter& p)
{
    p.setPen(QPen(QColor(90, 90, 100), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 7, 10));
    p.setPen(QPen(QColor(40, 120, 60), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(6, 5), QPointF(14, 5));
    // A polyline is stroked but not filled, so the white brush set for the sheet does not close
    // the arrowhead into a triangle.
    p.drawPolyline(QPolygonF({QPointF(11.5, 2.5), QPointF(14, 5), QPointF(11.5, 7.5)}));
    p.setPen(QPen(QColor(40, 80, 170), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(14, 11.5), QPointF(6, 11.5));
    p.drawPolyline(QPolygonF({QPointF(8.5, 9), QPointF(6, 11.5), QPointF(8.5, 14)}));
}

QPixmap Drawn(TWirlexIcon kind, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined until filled; without this, the area around the
    // drawing could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Dividing by 16.0 keeps the fraction: 22 gives 1.375, where integer division would give 1 and
    // leave the drawing in a corner. Pen widths scale too, so a 1.2 pen becomes 1.65 pixels.
    p.scale(size / 16.0, size / 16.0);
    switch (kind) {
    case TWirlexIcon::Connect: DrawPlug(p, true); break;
    case TWirlexIcon::Disconnect: DrawPlug(p, false); break;
    case TWirlexIcon::Help: DrawHelp(p); break;
    case TWirlexIcon::Settings: DrawSettings(p); break;
    case TWirlexIcon::Quit: DrawQuit(p); break;
    case TWirlexIcon::Clear: DrawClear(p); break;
    case TWirlexIcon::Copy: DrawCopy(p); break;
    case TWirlexIcon::Paste: DrawPaste(p); break;
    case TWirlexIcon::Cut: DrawCut(p); break;
    case TWirlexIcon::Save: DrawSave(p); break;
    case TWirlexIcon::Transfer: DrawTransfer(p); break;
    }
    return pixmap;
}

}  // namespace

// The fallback is painted on every call, even if the theme then supplies the icon, and nothing is
// cached here. The size applies to the drawn pixmap only.
QIcon WirlexIcon(TWirlexIcon kind, int size)
{
    QIcon drawn;
    drawn.addPixmap(Drawn(kind, size));
    return QIcon::fromTheme(QLatin1String(ThemeName(kind)), drawn);
}

std::vector<QIcon> MakeImageList16()
{
    using K = TWirlexIcon;
    std::vector<QIcon> list;
    // Positions here are not interchangeable with the 22-pixel list: Copy is 1 here and 6 there.
    // Inserting a kind before the end shifts every later index.
    for (K kind : {K::Cut, K::Copy, K::Paste, K::Clear, K::Connect, K::Disconnect, K::Settings, K::Quit, K::Help, K::Save})
        list.push_back(WirlexIcon(kind, 16));
    return list;
}

std::vector<QIcon> MakeImageList22()
{
    using K = TWirlexIcon;
    std::vector<QIcon> list;
    // Cut has no entry in this list, so code that needs it must use the 16-pixel list or call
    // WirlexIcon directly.
    for (K kind : {K::Connect, K::Disconnect, K::Help, K::Settings, K::Quit, K::Clear, K::Copy, K::Paste, K::Save})
        list.push_back(WirlexIcon(kind, 22));
    return list;
}
