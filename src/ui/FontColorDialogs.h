// The font and colour dialog components of the configuration dialog, with their test
// hooks, and the list of font families the font dialog offers.
//
// User-interface thread only. A component is a QObject owned by the object given to
// its constructor; Execute shows a modal window owned by the call (gone when it
// returns) and raises nothing of its own, only what a test hook raises.
#pragma once

#include <QFont>
#include <QObject>
#include <QStringList>
#include <functional>

#include "platform/ColorNames.h"

class QWidget;

// The fixed-pitch families that can draw Japanese: half-width Latin letters of one
// advance and kana twice as wide, as a terminal line needs them.
QStringList JapaneseFixedPitchFamilies();

// The font dialog component: preset Font and FontColor, Execute, read them back.
// It offers the Japanese fixed-pitch families and the family that really draws Font
// (a stand-in name such as "MS GOTHIC" resolves to the font drawn in its place), starts
// on Font's own family, style and size, and offers colour, underline and strike-out.
// Only what the user changes is changed: confirming at once gives Font back as it was,
// its family name included.
class TFontDialog : public QObject {
    Q_OBJECT

public:
    explicit TFontDialog(QObject* owner) : QObject(owner) {}
    QFont Font;
    TColor FontColor = 0;
    // True when the user confirmed; Font and FontColor then hold the choice.
    bool Execute(QWidget* parent);
};

// The colour dialog component: it keeps its own last colour (black the first time).
class TColorDialog : public QObject {
    Q_OBJECT

public:
    explicit TColorDialog(QObject* owner) : QObject(owner) {}
    TColor Color = 0;
    bool Execute(QWidget* parent);
};

// When set, Execute calls these instead of showing a dialog; they return whether the
// user confirmed and may change the dialog's values.
extern std::function<bool(TFontDialog& dialog)> FontDialogHook;
extern std::function<bool(TColorDialog& dialog)> ColorDialogHook;
