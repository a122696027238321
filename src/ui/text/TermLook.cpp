#include "ui/text/TermLook.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace {

const char* const FontColorProperty = "FontColor";
const char* const BackColorProperty = "BackColor";

// clDefault keeps the colour the text area has.
QColor ScreenColor(TColor color, const QColor& own = QColor())
{
    return ColorToRGB(color, own);
}

// Every colour group, so a disabled text area (memIn before connecting) shows the
// terminal colours too.
void SetPaletteColor(QWidget* memo, QPalette::ColorRole role, const QColor& color)
{
    QPalette palette = memo->palette();
    palette.setColor(role, color);
    memo->setPalette(palette);
}

}  // namespace

TColor FontColor(const QWidget* memo)
{
    const QVariant stored = memo->property(FontColorProperty);
    return stored.isValid() ? TColor(stored.toInt()) : QColorToColor(memo->palette().color(QPalette::Text));
}

void SetFontColor(QWidget* memo, TColor color)
{
    memo->setProperty(FontColorProperty, int(color));
    SetPaletteColor(memo, QPalette::Text, ScreenColor(color, memo->palette().color(QPalette::Text)));
}

TColor BackColor(const QWidget* memo)
{
    const QVariant stored = memo->property(BackColorProperty);
    return stored.isValid() ? TColor(stored.toInt()) : QColorToColor(memo->palette().color(QPalette::Base));
}

void SetBackColor(QWidget* memo, TColor color)
{
    memo->setProperty(BackColorProperty, int(color));
    SetPaletteColor(memo, QPalette::Base, ScreenColor(color, memo->palette().color(QPalette::Base)));
}

void CopyFontSize(const QFont& from, QFont& to)
{
    if (from.pointSizeF() > 0)
        to.setPointSizeF(from.pointSizeF());
    else
        to.setPixelSize(from.pixelSize());
}

TTermLook TermLookOf(const QWidget* memo)
{
    return TTermLook{FontColor(memo), memo->font(), BackColor(memo)};
}

void SetTermLook(QWidget* to, const TTermLook& look, bool withStyle)
{
    SetFontColor(to, look.FontColor);
    QFont font = to->font();
    font.setFamily(look.Font.family());
    CopyFontSize(look.Font, font);
    if (withStyle) {
        // Weight and slant as they are: bold and italic flags would turn an oblique face
        // italic and a medium one regular.
        font.setWeight(look.Font.weight());
        font.setStyle(look.Font.style());
        font.setUnderline(look.Font.underline());
        font.setStrikeOut(look.Font.strikeOut());
    }
    to->setFont(font);
    SetBackColor(to, look.BackColor);
}

void CopyTermLook(const QWidget* from, QWidget* to, bool withStyle)
{
    SetTermLook(to, TermLookOf(from), withStyle);
}
