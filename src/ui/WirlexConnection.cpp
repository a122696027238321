// Placeholder until this part of the window is built.
#include "ui/Wirlex.h"

#include "ui/Application.h"
#include "ui/Config.h"

void TWirlexForm::WireConnection()
{}

void TWirlexForm::cbxPortnameChange(QObject* Sender)
{}

void TWirlexForm::cbxBaudRateChange(QObject* Sender)
{}

void TWirlexForm::cbxParityChange(QObject* Sender)
{}

void TWirlexForm::tbtnConnectClick(QObject* Sender)
{}

void TWirlexForm::tbtnDisconnectClick(QObject* Sender)
{}

void TWirlexForm::tbtnQuitClick(QObject* Sender)
{}

// Every click opens one more modeless dialog; each lives until the window is destroyed.
void TWirlexForm::tbtnConfigClick(QObject*)
{
    ConfigForm = new TConfigForm(this);
    ConfigForm->show();
    ConfigForm->repaint();
}
