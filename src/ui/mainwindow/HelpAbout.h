// Help and the about box: the help tool button and its menu (show the manual, show the
// version). The manual opens with the desktop's handler; the about box is a modal
// TVersionInfoForm made anew by each command, so it reads the version afresh.
//
// User-interface thread only. The part is a child of the main window, which creates it
// after its controls and hands it the controls it works on and a hook for the program's
// version; it wires those controls' signals to its handlers. Each about box is a child
// of the window (destroyed with it, kept hidden until then). The handlers may raise
// (the version lookup); the wiring hands what leaves a handler to the default error
// report, direct calls see the exception, and a box made before the version lookup
// raised stays, never shown.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QToolButton;
class QWidget;
class TVersionInfoForm;

// The controls the part works on; they belong to the main window.
struct THelpAboutControls {
    QToolButton* tbtnAbout = nullptr;  // its own click shows the manual; its arrow opens the menu
    QAction* showHelp = nullptr;
    QAction* showVersion = nullptr;
};

class THelpAbout : public QObject {
    Q_OBJECT

public:
    // The program's version string (empty when the program file has none); raises
    // when the version block cannot be read.
    using TVersionLookup = std::function<QString()>;

    // `window` parents the part, its message boxes and its about boxes, and gives the
    // about box its font.
    THelpAbout(QWidget& window, const THelpAboutControls& controls, TVersionLookup programVersion);

    // Opens the manual's first page; without one, an error box says so. Whether the
    // desktop managed to open the page is not examined.
    void showHelpClick(QObject* Sender);
    // The help button itself: as showHelpClick.
    void tbtnAboutClick(QObject* Sender);
    // A new about box with the version, shown modally.
    void showVersionClick(QObject* Sender);

    // The about box made last; null before the first and once the window is gone.
    TVersionInfoForm* VersionInfoForm() const;

private:
    void Wire(const THelpAboutControls& controls);

    QWidget& FWindow;
    TVersionLookup FProgramVersion;
    QPointer<TVersionInfoForm> FVersionInfoForm;
};
