// The configuration dialog: data bits, stop bits, flow control, driver buffer sizes,
// time-outs, and the terminal look (font, background colour, margins, scroll-back),
// previewed on a sample text and written to the main window's port, text areas and
// unit-level settings on Apply or OK. It never touches the settings file. Its
// controls are in FormControls.h, its font and colour dialogs in FontColorDialogs.h;
// the terminal look (TermLook.h) and the index tables (ConfigIndexTables.h) it shares
// with the settings file code.
//
// Everything runs on the user-interface thread. The dialog is modeless and owned by the
// main window that opens it (destroyed with it); closing only hides it. Its controls
// and its font and colour dialog components are its children. Handlers may raise
// (conversion errors, ECommError from a live port); the button wiring hands what leaves
// a handler to the default error report, direct calls see the exception.
#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TClampingSpinEdit;
class TColorDialog;
class TFontDialog;
class TLabeledEdit;
class TRadioGroup;
class TReceivePane;
class TStepOnlySpinEdit;
class TWirlexForm;

class TConfigForm : public QWidget {
    Q_OBJECT

public:
    // Creates the controls and runs FormCreate, which reads the owner's current settings.
    explicit TConfigForm(TWirlexForm* owner);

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
    // Applies the four margin spin edits to the preview.
    void SetMargin();

    // The main window that owns the dialog.
    TWirlexForm* Owner() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void CreateLineGroups();
    void CreateTerminalGroup();
    void CreateButtons();
    void Wire();
};
