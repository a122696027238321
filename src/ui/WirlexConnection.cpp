// Placeholder until this part of the window is built.
#include "ui/Wirlex.h"

#include "ui/Application.h"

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

void TWirlexForm::tbtnConfigClick(QObject* Sender)
{}
