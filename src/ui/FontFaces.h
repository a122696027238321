// The font faces the windows name. The names are the ones the window was designed with
// and the settings file stores; none of those faces exists here, so
// InstallFontSubstitutes tells Qt's font matching what to draw in their place while the
// names themselves stay as given (the settings file writes back the name it read).
//
// User-interface thread only (QFont); nothing here fails.
#pragma once

#include <QFont>
#include <QString>

// The terminal face the settings file falls back to when it names none.
inline const QString DefaultTermFontName = QStringLiteral("MS GOTHIC");
// The same face by its full-width name: the configuration dialog's standard terminal
// face and the face of its sample.
inline const QString StandardTermFontName = QStringLiteral("ＭＳ ゴシック");

// The main window's and the configuration dialog's design font ("MeiryoKe_PGothic",
// 12 pixels), also carried by the controls that have a font of their own (the code
// fields, the free-text area, the two blue labels and the code pane).
QFont DesignFont();

// Registers the stand-ins for the design face and the terminal faces above. Safe to
// call more than once.
void InstallFontSubstitutes();
