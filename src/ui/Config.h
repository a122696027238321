// The configuration dialog: data bits, stop bits, flow control, driver buffer sizes,
// time-outs, and the terminal look (font, background colour, margins, scroll-back),
// previewed on a sample text and written to the main window's port, text areas and
// unit-level settings on Apply or OK. It never touches the settings file.
//
// Also here: the terminal look of a text area (font and TColor colours, shared with the
// settings file code) and the font and colour dialogs with their test hooks.
//
// Everything runs on the user-interface thread. The dialog is modeless and owned by the
// main window that opens it (destroyed with it); closing only hides it. Handlers may
// raise (conversion errors, ECommError from a live port); the button wiring hands what
// leaves a handler to the default error report, direct calls see the exception.
#pragma once

#include <QFont>
#include <QGroupBox>
#include <QLineEdit>
#include <QObject>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "platform/ColorNames.h"
#include "serial/CommX.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TReceivePane;
class TWirlexForm;

// ---- Terminal look of a text area (Memo1, Memo2, memIn, memTerm)
//
// The colours are kept as the TColor the user chose (a dynamic property of the widget)
// and shown through ColorToRGB in the palette, so system colours such as clWindowText
// survive a trip through the settings file. A widget never given a colour reports the
// plain colour of its palette.
TColor FontColor(const QWidget* memo);
void SetFontColor(QWidget* memo, TColor color);
TColor BackColor(const QWidget* memo);
void SetBackColor(QWidget* memo, TColor color);
// The size of `from` in points, or in pixels when it was given in pixels.
void CopyFontSize(const QFont& from, QFont& to);
// Font colour, name, size, style (weight, slant, underline and strike-out; only when
// `withStyle`), then background colour.
void CopyTermLook(const QWidget* from, QWidget* to, bool withStyle);

// ---- Small controls of the dialog

// A group box of radio buttons, laid out down the columns. ItemIndex -1: none selected.
class TRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);
    int ItemIndex() const;
    void SetItemIndex(int index);  // -1 or an index outside the items clears the choice
    QRadioButton* Button(int index) const { return FButtons.value(index); }
    int Count() const { return int(FButtons.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceButtons();
    QList<QRadioButton*> FButtons;
    int FColumns;
};

// A one-line edit with a caption label to its left, `spacing` pixels apart.
class TLabeledEdit : public QLineEdit {
    Q_OBJECT

public:
    TLabeledEdit(const QString& caption, QWidget* parent, int spacing = 8);
    QLabel* EditLabel() const { return FLabel; }
    void PlaceLabel();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* FLabel;
    int FSpacing;
};

// A spin edit whose text cannot be typed into: only the spin buttons and the up and
// down arrow keys step the value; other keys are refused with a beep.
class TStepOnlySpinEdit : public QSpinBox {
    Q_OBJECT

public:
    explicit TStepOnlySpinEdit(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A spin edit that takes any typed whole number and brings it to the nearer limit of
// its range: at once for value(), and in its text when editing ends.
class TClampingSpinEdit : public QSpinBox {
    Q_OBJECT

public:
    explicit TClampingSpinEdit(QWidget* parent) : QSpinBox(parent) {}

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
};

// ---- Font and colour dialogs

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

// ---- The dialog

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

// Index tables shared by the settings file and the dialog's radio groups: the index of
// a property value, or -1 when the value has none; the value of an index, false when
// the index is outside the table.
int CharSizeIndex(int charSize);
bool CharSizeOfIndex(int index, int& charSize);
int StopBitIndex(TCommStopBits stopBit);
bool StopBitOfIndex(int index, TCommStopBits& stopBit);
int FlowCtrlIndex(TCommFlowCtrls flowCtrl);
bool FlowCtrlOfIndex(int index, TCommFlowCtrls& flowCtrl);
