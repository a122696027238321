// Placeholder until this part of the window is built.
#include "ui/Wirlex.h"

#include "ui/Application.h"

void TWirlexForm::WireReceive()
{}

void TWirlexForm::ComPortReceive(TCustomCommX* Sender, int ReceiveSize)
{}

void TWirlexForm::cbxShowCodeChange(QObject* Sender)
{}

void TWirlexForm::tbOutClearClick(QObject* Sender)
{}

void TWirlexForm::SetMargin()
{}
