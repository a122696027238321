// The terminal look of a text area (Memo1, Memo2, memIn, memTerm): font colour, font
// and background colour, shared by the configuration dialog and the settings file code.
//
// The colours are kept as the TColor the user chose (a dynamic property of the widget)
// and shown through ColorToRGB in the palette, so system colours such as clWindowText
// survive a trip through the settings file. A widget never given a colour reports the
// plain colour of its palette.
//
// User-interface thread only. The functions neither keep nor take ownership of the
// widgets they are given, and do not fail.
#pragma once

#include <QFont>

#include "platform/ColorNames.h"

class QWidget;

TColor FontColor(const QWidget* memo);
void SetFontColor(QWidget* memo, TColor color);
TColor BackColor(const QWidget* memo);
void SetBackColor(QWidget* memo, TColor color);
// The size of `from` in points, or in pixels when it was given in pixels.
void CopyFontSize(const QFont& from, QFont& to);

// The look of one text area as a value: what CopyTermLook carries from one area to
// another. A plain value; copy it freely.
struct TTermLook {
    TColor FontColor = clBlack;
    QFont Font;  // its family, size and style are what counts
    TColor BackColor = clWhite;
};

TTermLook TermLookOf(const QWidget* memo);
// Font colour, name, size, style (weight, slant, underline and strike-out; only when
// `withStyle`), then background colour. The rest of `to`'s font stays.
void SetTermLook(QWidget* to, const TTermLook& look, bool withStyle);
// SetTermLook(to, TermLookOf(from), withStyle).
void CopyTermLook(const QWidget* from, QWidget* to, bool withStyle);
