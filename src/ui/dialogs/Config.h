// The configuration dialog: data bits, stop bits, flow control, driver buffer sizes,
// time-outs, and the terminal look (font, background colour, margins, scroll-back),
// previewed on a sample text. It knows no main window: it is given a copy of the values
// in force when it opens (TConfigValues), edits that copy, and on Apply or OK hands it
// back through the hooks it was given (TConfigTarget). It never touches the settings
// file. Its controls are in FormControls.h, its font and colour dialogs in
// FontColorDialogs.h; the terminal look (TermLook.h) and the index tables
// (ConfigIndexTables.h) it shares with the settings file code.
//
// Everything runs on the user-interface thread. The dialog is modeless and owned by the
// window that opens it (destroyed with it); closing only hides it. Its controls and its
// font and colour dialog components are its children. Handlers may raise (conversion
// errors, what a hook raises, such as ECommError from a live port); the button wiring
// hands what leaves a handler to the default error report, direct calls see the
// exception.
#pragma once

#include <QWidget>
#include <functional>

#include "ui/app/LineSettings.h"
#include "ui/app/WindowSettings.h"
#include "ui/text/TermLook.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class TClampingSpinEdit;
class TColorDialog;
class TFontDialog;
class TLabeledEdit;
class TRadioGroup;
class TReceivePane;
class TStepOnlySpinEdit;

// What the dialog shows and edits.
struct TConfigValues {
    TLineSettings Line;
    TTermLook Look;  // of the text areas; the preview starts with it
    TWindowSettings Window;
};

// Where Apply puts what the dialog edited, step by step in this order: each line setting
// in TLineSetting's order (one call each), the look (for every text area), then the
// window settings. Each hook puts its step in force at once. A hook that raises stops
// Apply there: the steps before it stay in force, the dialog stays open. Every hook must
// be set.
struct TConfigTarget {
    std::function<void(const TLineSettings& edited, TLineSetting which)> ApplyLineSetting;
    std::function<void(const TTermLook& edited)> ApplyTermLook;
    std::function<void(const TWindowSettings& edited)> ApplySettings;
    // "リモートポート...": opens the remote ports' editor over `dialog`, which saves on its
    // own (not a step of Apply). Unset: the button is off.
    std::function<void(QWidget* dialog)> EditRemotePorts;
};

class TConfigForm : public QWidget {
    Q_OBJECT

public:
    // Creates the controls and runs FormCreate, which shows `current`: the values in
    // force as the dialog opens. `owner` owns the dialog; the dialog opens centred on it.
    TConfigForm(QWidget* owner, const TConfigValues& current, TConfigTarget target);

    TRadioGroup* rgBitLength = nullptr;
    TRadioGroup* rgStopBits = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    TRadioGroup* rgFlowControl = nullptr;
    QPushButton* btnApply = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    TLabeledEdit* leSendBufSize = nullptr;
    TLabeledEdit* leRecvBufSize = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    TLabeledEdit* leRecvTimeout = nullptr;
    TLabeledEdit* leSendTimeout = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QPushButton* btnTermFont = nullptr;
    QPushButton* btnTermBGColor = nullptr;
    TReceivePane* memTerm = nullptr;
    TClampingSpinEdit* seDisplayBufSize = nullptr;
    QLabel* Label1 = nullptr;
    TStepOnlySpinEdit* seTopMargin = nullptr;
    TStepOnlySpinEdit* seBottomMargin = nullptr;
    TStepOnlySpinEdit* seLeftMargin = nullptr;
    TStepOnlySpinEdit* seRightMargin = nullptr;
    TFontDialog* FontDialog = nullptr;
    TColorDialog* ColorDialog = nullptr;
    QPushButton* btnCfgReset = nullptr;
    // Reopen the port when a lost device comes back (AutoReconnect); off unless the
    // user turns it on. Sits in the free spot of the button row.
    QCheckBox* chkAutoReconnect = nullptr;
    QCheckBox* chbShowTimestamps = nullptr;  // each line's arrival time beside the text pane
    QCheckBox* chbHoldView = nullptr;        // both panes keep the view while the user reads
    // Beside the auto-reconnect box, in the last free spot of the button row: a menu of
    // the settings beyond the design's, each in a dialog of its own. 転送... edits the file
    // transfer options (TransferOptionsDialog.h), which go out with the rest on 適用 or OK;
    // リモートポート... opens the remote ports' editor (TConfigTarget::EditRemotePorts).
    QPushButton* btnMoreSettings = nullptr;
    QMenu* popMoreSettings = nullptr;
    QAction* actTransferOptions = nullptr;
    QAction* actRemotePorts = nullptr;

    void FormCreate(QObject* Sender);
    void btnCancelClick(QObject* Sender);
    void btnApplyClick(QObject* Sender);
    void btnOKClick(QObject* Sender);
    void btnTermFontClick(QObject* Sender);
    void btnTermBGColorClick(QObject* Sender);
    void seTopMarginChange(QObject* Sender);
    void seLeftMarginChange(QObject* Sender);
    void seRightMarginChange(QObject* Sender);
    void seBottomMarginChange(QObject* Sender);
    void btnCfgResetClick(QObject* Sender);
    // Edits the transfer options of the dialog's copy in a small modal dialog.
    void actTransferOptionsClick(QObject* Sender);
    // Applies the four margin spin edits to the preview.
    void SetMargin();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The copy the dialog edits: what it was opened with, then what Apply handed back.
    TConfigValues FValues;
    TConfigTarget FTarget;

    void ApplyLineSettings();
    void CreateControls();
    void CreateLineGroups();
    void CreateTerminalGroup();
    void CreateButtons();
    void CreateRemotePortsButton();
    void Wire();
};
