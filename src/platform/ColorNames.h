// Colours as the settings file and the form library know them: a 32-bit TColor,
// 0x00BBGGRR for a plain colour, 0xFF0000nn for system colour nn (resolved from the
// desktop palette when drawn), clDefault for "the control's own colour" and clNone for
// no colour. Text forms: the identifier name ("clRed") when the table has one, else "$"
// and eight upper-case hexadecimal digits. Pure functions; ColorToRGB without a palette
// reads the application's palette and belongs on the user-interface thread.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

class QPalette;

using TColor = int32_t;

constexpr TColor clBlack = 0x00000000;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clWindow = TColor(0xFF000005);
constexpr TColor clWindowText = TColor(0xFF000008);
constexpr TColor clBtnFace = TColor(0xFF00000F);
constexpr TColor clDefault = 0x20000000;
constexpr TColor clNone = 0x1FFFFFFF;

// The identifier of the colour when the table has one for exactly this value, else
// "$" + eight upper-case hexadecimal digits.
QString ColorToString(TColor color);

// An identifier (any letter case), else an integer text (ParseIntegerText: decimal
// with sign, "$" or "0x" hexadecimal). Raises EConvertError with
// NotAnIntegerMessage(text) for anything else.
TColor StringToColor(const QString& text);

// The identifier look-up alone; false when text names no colour.
bool IdentToColor(const QString& text, TColor& color);

// The colour to draw with. System colours come from the palette's matching role;
// clDefault gives defaultColor (invalid unless given), clNone gives transparent.
QColor ColorToRGB(TColor color, const QPalette& palette, const QColor& defaultColor = QColor());
// The same with the desktop's palette (the application's palette, or Qt's standard one
// when no GUI application exists).
QColor ColorToRGB(TColor color, const QColor& defaultColor = QColor());

// A drawn colour as a plain TColor (0x00BBGGRR); alpha is dropped.
TColor QColorToColor(const QColor& color);
