// Control bytes as the user reads them. The display codec shows a control byte as its
// control picture (U+2400 block); most fonts draw those as two or three tiny letters
// stacked on a slant, which cannot be read at terminal sizes. The receive panes draw a
// boxed short name instead; single-character fields keep the picture as their text and
// show it in a font that spells the name out in one row.
// A byte that is no character by itself the codec shows as a private-use character,
// which no font draws; the receive panes draw it as a box too, with the byte's two
// hexadecimal digits.
// User-interface thread (the fonts need the application).
#pragma once

#include <QFont>
#include <QString>

class QLineEdit;

namespace ControlPictures {

// True for the control picture of a control byte (U+2400-U+241F, and U+2421 for 0x7F).
bool IsPicture(QChar c);
// True when `text` is exactly one control picture.
bool IsSinglePicture(const QString& text);
// The byte's short name: "NUL", "SOH", ... "US", and "DEL" for 0x7F. `c` must be a picture.
QString Name(QChar picture);

// The characters the receive panes draw as boxes: the control pictures and the
// characters that stand for a byte with no character (CodePage932::RawByteOf), kBoxCount
// in all, numbered by BoxIndex from 0.
constexpr int kBoxCount = 33 + 128;
bool IsBoxed(QChar c);
// True for the box of a byte with no character. Its digits can read like a control
// name ("FF" is also form feed's), so the panes draw it filled, the digits cut out.
bool IsByteBox(QChar c);
// 0 to kBoxCount - 1; `c` must be boxed.
int BoxIndex(QChar c);
// The character of box number `index`.
QChar BoxedCharacter(int index);
// What the box shows: the control byte's short name, or the byte's two upper-case
// hexadecimal digits ("FF" for byte 0xFF). `c` must be boxed.
QString BoxLabel(QChar c);

// Text taken from a receive pane as other programs read it: a TAB's picture is a TAB
// again and a byte with no character is U+FFFD, never a private-use character. The
// other control pictures stay (a raw NUL or ESC would cut short or act on whatever the
// text is pasted into); the line ends are whatever `text` holds.
QString Readable(QString text);

// A font that shows every control picture as its name in one row, legible at the
// height of a code field (22 pixels); `base` when no such font is installed.
QFont LegibleFont(const QFont& base);

// From now on `edit` shows a text that is one control picture in LegibleFont and any
// other text in the font it has now. Only the font changes, never the text.
void ShowLegibly(QLineEdit* edit);

}  // namespace ControlPictures
