// Placeholder window: the controls come with the main window work.
#include "ui/Wirlex.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVariant>

TWirlexForm* WirlexForm = nullptr;
TConfigForm* ConfigForm = nullptr;
TVersionInfoForm* VersionInfoForm = nullptr;
int ReceiveTotal = 0;
int TransTotal = 0;
int DisplayBufSize = 0;
int TermLeftMargin = 0;
int TermRightMargin = 0;
int TermTopMargin = 0;
int TermBottomMargin = 0;

// A control that never had the property gives an invalid QVariant, which converts to 0, so an
// untagged control and one tagged 0 read the same.
int Tag(const QObject* control) { return control->property("Tag").toInt(); }
void SetTag(QObject* control, int value) { control->setProperty("Tag", value); }

TWirlexForm::TWirlexForm(QWidget* parent) : QMainWindow(parent)
{
    // Published first, so that code run by the steps below can already reach the window through
    // the global pointer.
    WirlexForm = this;
    ComPort = new TCommX(this);
    CreateControls();
    FormCreate(this);
}

TWirlexForm::~TWirlexForm()
{
    delete ComPort;
    // Cleared only while it still names this window: if a second window has registered itself
    // since, its pointer stays.
    if (WirlexForm == this)
        WirlexForm = nullptr;
}

// A panel whose label does not exist reads as an empty string; `panel` itself must be a valid
// index.
QString TWirlexForm::StatusText(int panel) const { return StatusPanels[panel] ? StatusPanels[panel]->text() : QString(); }
void TWirlexForm::SetStatusText(int panel, const QString& text) { if (StatusPanels[panel]) StatusPanels[panel]->setText(text); }
void TWirlexForm::CreateControls() { setWindowTitle(QStringLiteral("Wirlex")); }
void TWirlexForm::FormCreate(QObject*) {}
void TWirlexForm::FormClose(QObject*) { ComPort->Close(); }
void TWirlexForm::GetSystemFontMetric() {}
void TWirlexForm::closeEvent(QCloseEvent* event) { FormClose(this); event->accept(); }
