// Control bytes as the user reads them. The display codec shows a control byte as its
// control picture (U+2400 block); most fonts draw those as two or three tiny letters
// stacked on a slant, which cannot be read at terminal sizes. The receive panes draw a
// boxed short name instead; single-character fields keep the picture as their text and
// show it in a font that spells the name out in one row.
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

// A font that shows every control picture as its name in one row, legible at the
// height of a code field (22 pixels); `base` when no such font is installed.
QFont LegibleFont(const QFont& base);

// From now on `edit` shows a text that is one control picture in LegibleFont and any
// other text in the font it has now. Only the font changes, never the text.
void ShowLegibly(QLineEdit* edit);

}  // namespace ControlPictures
