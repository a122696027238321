// Settings at start-up and at quit. Until the settings file is read, the load applies
// the values a first start without a file gets.
#include "ui/Wirlex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "ui/Application.h"
#include "ui/ComComboBox.h"
#include "ui/ReceivePane.h"

namespace {

// Everything the load gives the window, the component and the unit-level settings,
// with the values of a start without a settings file.
struct TStartSettings {
    // Serial
    int Port = 0;
    QString Baudrate = QStringLiteral("ボーレート");
    int Parity = 0;
    int CharSize = 8;
    TCommStopBits StopBit = csb1;
    TCommFlowCtrls FlowCtrl = cfcNone;
    int BufLenTrans = 2048;
    int BufLenReceive = 2048;
    int TimeOutReceive = 3000;
    int TimeOutTrans = 3000;
    int TransMethod = 0;
    bool ShowASCII = true;
    int ShowCode = 0;
    bool InsertEnterToCodes = true;
    // Form
    int Height = 660;
    int Width = 660;
    QString FontName = QStringLiteral("MS GOTHIC");
    int FontSize = 9;
    QColor FontColor = Qt::black;
    QColor TermColor = Qt::white;
    int ScrollBuffer = 100;
    int LeftMargin = 0;
    int RightMargin = 0;
    int TopMargin = 0;
    int BottomMargin = 0;
    int RepeatInterval = 0;
};

// The terminal look of one text area: font colour, face, size, background.
void ApplyTerminalLook(QPlainTextEdit* target, const QFont& font, const QColor& text, const QColor& background)
{
    QPalette palette = target->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, background);
    target->setPalette(palette);
    QFont targetFont = target->font();
    targetFont.setFamily(font.family());
    targetFont.setPointSize(font.pointSize());
    // A face that is not installed falls back to a fixed-pitch one.
    targetFont.setStyleHint(QFont::TypeWriter);
    target->setFont(targetFont);
}

// Applies the settings in the order the settings file gives them.
void ApplyStartSettings(TWirlexForm& form, const TStartSettings& s)
{
    TCommX& port = *form.ComPort;
    form.cbxPort->SetPortNo(s.Port);
    form.cbxBaudRate->setEditText(s.Baudrate);
    form.cbxBaudRate->lineEdit()->setCursorPosition(0);
    form.cbxParity->setCurrentIndex(s.Parity >= 0 && s.Parity < form.cbxParity->count() ? s.Parity : -1);
    port.SetCharSize(s.CharSize);
    port.SetStopBit(s.StopBit);
    port.SetFlowCtrl(s.FlowCtrl);
    port.SetBufLenTrans(s.BufLenTrans);
    port.SetBufLenReceive(s.BufLenReceive);
    port.SetTimeOutReceive(s.TimeOutReceive);
    port.SetTimeOutTrans(s.TimeOutTrans);
    (s.TransMethod == 0 ? form.rbSelSeq : form.rbSelEnter)->setChecked(true);
    form.chbShowASCII->setChecked(s.ShowASCII);
    form.cbxShowCode->setCurrentIndex(s.ShowCode >= 0 && s.ShowCode < form.cbxShowCode->count() ? s.ShowCode : -1);
    form.chbInsEnter->setChecked(s.InsertEnterToCodes);

    form.resize(s.Width, s.Height);
    QFont terminalFont(s.FontName);
    terminalFont.setPointSize(s.FontSize);
    ApplyTerminalLook(form.Memo1, terminalFont, s.FontColor, s.TermColor);
    DisplayBufSize = s.ScrollBuffer;
    TermLeftMargin = s.LeftMargin;
    TermRightMargin = s.RightMargin;
    TermTopMargin = s.TopMargin;
    TermBottomMargin = s.BottomMargin;
    form.seSendIntVal->setValue(s.RepeatInterval);

    // The code pane and the free-text area look like the text pane.
    const QPalette look = form.Memo1->palette();
    for (QPlainTextEdit* other : {static_cast<QPlainTextEdit*>(form.Memo2), form.memIn})
        ApplyTerminalLook(other, form.Memo1->font(), look.color(QPalette::Text), look.color(QPalette::Base));
}

}  // namespace

void TWirlexForm::LoadIniFile()
{
    ApplyStartSettings(*this, TStartSettings{});
}

// Nothing is written until the settings file exists.
void TWirlexForm::SaveIniFile()
{}

QString TWirlexForm::GetFolder(int, bool)
{ return {}; }

QString TWirlexForm::GetLocalAppDataFolder(bool)
{ return {}; }

QString TWirlexForm::GetUserDocumentFolder(bool)
{ return {}; }

void TWirlexForm::GetVersionInfo(uint8_t, QString&)
{}
