// The main window's controls, each found by its object name (FindControl.h): what a
// test, a benchmark or the screenshot tool drives, as the user would, without reaching
// into the window's members. The names are the ones the window gives its controls.
//
//     Controls(*form).tbtnConnect()->click();
//
// User-interface thread only. Each call looks the control up again; a name that is
// missing or not unique throws (see FindControl.h).
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include "FindControl.h"
#include "serial/CommX.h"
#include "ui/mainwindow/Connection.h"
#include "ui/mainwindow/StatusTexts.h"
#include "ui/mainwindow/SendTimer.h"
#include "ui/widgets/ComComboBox.h"
#include "ui/widgets/CodePane.h"
#include "ui/widgets/ReceivePane.h"

// Turns control names into typed pointers by searching the window's child tree, so a renamed or
// retyped control shows up when its accessor is called and not at compile time. The accessors hold
// no state beyond a reference to the window, and each passes its own name to FindControl together
// with the type it expects. The port and the status throttle are not looked up themselves: their
// accessors find the part that owns them and ask it. Returned pointers belong to the window and
// dangle once it is destroyed, so fetch them again after a test makes a new one.
class WindowControls {
public:
    // Binds by reference and searches nothing yet, so a wrong window is noticed only at the first
    // accessor call.
    explicit WindowControls(const QObject& window) : FWindow(window) {}

    QToolBar* ToolBar1() const { return FindControl<QToolBar>(FWindow, "ToolBar1"); }
    QToolButton* tbtnConnect() const { return FindControl<QToolButton>(FWindow, "tbtnConnect"); }
    // The search ignores visibility and enabled state, so getting a pointer does not mean the user
    // could press the button now; click() on a disabled button does nothing.
    QToolButton* tbtnDisconnect() const { return FindControl<QToolButton>(FWindow, "tbtnDisconnect"); }
    // Asking for QWidget matches a widget of any derived class with this name, so the panel's real
    // class can change without touching this line.
    QWidget* Panel6() const { return FindControl<QWidget>(FWindow, "Panel6"); }
    QComboBox* cbxBaudRate() const { return FindControl<QComboBox>(FWindow, "cbxBaudRate"); }
    // Selecting an entry from code does not raise activated, which Qt sends only for a user's
    // pick; a test that imitates a pick has to emit it afterwards, as ChoosePort() does.
    TComComboBox* cbxPort() const { return FindControl<TComComboBox>(FWindow, "cbxPort"); }
    QComboBox* cbxParity() const { return FindControl<QComboBox>(FWindow, "cbxParity"); }
    QToolButton* tbtnConfig() const { return FindControl<QToolButton>(FWindow, "tbtnConfig"); }
    QToolButton* tbtnAbout() const { return FindControl<QToolButton>(FWindow, "tbtnAbout"); }
    QToolButton* tbtnQuit() const { return FindControl<QToolButton>(FWindow, "tbtnQuit"); }
    QWidget* Panel7() const { return FindControl<QWidget>(FWindow, "Panel7"); }
    QWidget* Panel1() const { return FindControl<QWidget>(FWindow, "Panel1"); }
    QWidget* Panel8() const { return FindControl<QWidget>(FWindow, "Panel8"); }
    QLabel* Label6() const { return FindControl<QLabel>(FWindow, "Label6"); }
    QLabel* Label1() const { return FindControl<QLabel>(FWindow, "Label1"); }
    QLabel* Label2() const { return FindControl<QLabel>(FWindow, "Label2"); }
    QLabel* Label3() const { return FindControl<QLabel>(FWindow, "Label3"); }
    QLabel* Label4() const { return FindControl<QLabel>(FWindow, "Label4"); }
    QLineEdit* edChr() const { return FindControl<QLineEdit>(FWindow, "edChr"); }
    QLineEdit* edBin() const { return FindControl<QLineEdit>(FWindow, "edBin"); }
    QLineEdit* edDec() const { return FindControl<QLineEdit>(FWindow, "edDec"); }
    QLineEdit* edHex() const { return FindControl<QLineEdit>(FWindow, "edHex"); }
    QCheckBox* chkConfirmVZL6() const { return FindControl<QCheckBox>(FWindow, "chkConfirmVZL6"); }
    // Entries of the send list run along the columns and their codes down the rows. The column
    // count need not equal the number of entries, so take that from SendGrid::ListLength().
    QTableWidget* sgSendData() const { return FindControl<QTableWidget>(FWindow, "sgSendData"); }
    QLabel* Label5() const { return FindControl<QLabel>(FWindow, "Label5"); }
    QRadioButton* rbSelSeq() const { return FindControl<QRadioButton>(FWindow, "rbSelSeq"); }
    QRadioButton* rbSelEnter() const { return FindControl<QRadioButton>(FWindow, "rbSelEnter"); }
    QPlainTextEdit* memIn() const { return FindControl<QPlainTextEdit>(FWindow, "memIn"); }
    QPushButton* btnAddQueue() const { return FindControl<QPushButton>(FWindow, "btnAddQueue"); }
    QPushButton* btnDelQueue() const { return FindControl<QPushButton>(FWindow, "btnDelQueue"); }
    QPushButton* btnDelAllQueue() const { return FindControl<QPushButton>(FWindow, "btnDelAllQueue"); }
    QPushButton* btnSendSeq() const { return FindControl<QPushButton>(FWindow, "btnSendSeq"); }
    QPushButton* btnSendQueue() const { return FindControl<QPushButton>(FWindow, "btnSendQueue"); }
    QLabel* Label8() const { return FindControl<QLabel>(FWindow, "Label8"); }
    QSpinBox* seSendIntVal() const { return FindControl<QSpinBox>(FWindow, "seSendIntVal"); }
    QPushButton* btnClearTransMemo() const { return FindControl<QPushButton>(FWindow, "btnClearTransMemo"); }
    QWidget* Panel5() const { return FindControl<QWidget>(FWindow, "Panel5"); }
    QWidget* Panel4() const { return FindControl<QWidget>(FWindow, "Panel4"); }
    QSplitter* Splitter1() const { return FindControl<QSplitter>(FWindow, "Splitter1"); }
    QWidget* Panel3() const { return FindControl<QWidget>(FWindow, "Panel3"); }
    QWidget* Panel2() const { return FindControl<QWidget>(FWindow, "Panel2"); }
    QToolBar* ToolBar3() const { return FindControl<QToolBar>(FWindow, "ToolBar3"); }
    QToolButton* tbOutClear() const { return FindControl<QToolButton>(FWindow, "tbOutClear"); }
    QCheckBox* chbShowASCII() const { return FindControl<QCheckBox>(FWindow, "chbShowASCII"); }
    QCheckBox* chbInsEnter() const { return FindControl<QCheckBox>(FWindow, "chbInsEnter"); }
    // Received text can wait here for the next display frame; call FlushPending() before reading
    // the pane straight after a receive, as Receive() does.
    TReceivePane* Memo1() const { return FindControl<TReceivePane>(FWindow, "Memo1"); }
    QLabel* Label7() const { return FindControl<QLabel>(FWindow, "Label7"); }
    // Setting the index the box already has changes nothing and raises no change signal, so start
    // from another index to test a switch.
    QComboBox* cbxShowCode() const { return FindControl<QComboBox>(FWindow, "cbxShowCode"); }
    TCodePane* Memo2() const { return FindControl<TCodePane>(FWindow, "Memo2"); }
    QStatusBar* StatusBar() const { return FindControl<QStatusBar>(FWindow, "StatusBar"); }
    // A menu is a window of its own to Qt, yet its actions are still found, because InWindowOf()
    // lets popups pass when it walks up the parents.
    QMenu* popHelp() const { return FindControl<QMenu>(FWindow, "popHelp"); }
    QAction* showHelp() const { return FindControl<QAction>(FWindow, "showHelp"); }
    QAction* showVersion() const { return FindControl<QAction>(FWindow, "showVersion"); }
    QMenu* popMenu() const { return FindControl<QMenu>(FWindow, "popMenu"); }
    QAction* popMenuCopy() const { return FindControl<QAction>(FWindow, "popMenuCopy"); }
    QAction* popMenuPaste() const { return FindControl<QAction>(FWindow, "popMenuPaste"); }
    QAction* popMenuCut() const { return FindControl<QAction>(FWindow, "popMenuCut"); }
    QAction* popMenuSelectAll() const { return FindControl<QAction>(FWindow, "popMenuSelectAll"); }
    QAction* N1() const { return FindControl<QAction>(FWindow, "N1"); }
    QAction* popMenuSave() const { return FindControl<QAction>(FWindow, "popMenuSave"); }
    // Not limited to widgets: the search covers any named QObject below the window.
    TSendTimer* tmSend() const { return FindControl<TSendTimer>(FWindow, "tmSend"); }
    QLabel* StatusNotice() const { return FindControl<QLabel>(FWindow, "StatusNotice"); }

    // Status panel 0 (port state), 1 ("RX: n") or 2 ("TX: n").
    QLabel* StatusPanels(int panel) const
    {
        // The number becomes part of the name, so 1 looks for "StatusPanel1", and a number without
        // a panel throws. The temporary string lives until the call returns, which is long enough
        // because FindControl copies the name.
        return FindControl<QLabel>(FWindow, ("StatusPanel" + std::to_string(panel)).c_str());
    }
    // The port, owned by the window's connection part.
    TCommX* ComPort() const { return &FindControl<TConnection>(FWindow, "Connection")->Port(); }
    // The status panels' texts as drawn once a frame.
    TStatusThrottle& StatusThrottle() const { return FindControl<TStatusTexts>(FWindow, "StatusTexts")->Throttle(); }

private:
    // Not owned: the window must outlive this object. Being const does not stop callers from
    // changing the controls, since findChildren() hands out non-const pointers.
    const QObject& FWindow;
};

// The result is cheap to make and can be a temporary within one expression, as the pointers it
// returns do not depend on it.
inline WindowControls Controls(const QObject& window)
{
    return WindowControls(window);
}
