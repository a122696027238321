// Placeholder until this part of the window is built.
#include "ui/Wirlex.h"

#include "ui/Application.h"

void TWirlexForm::WireFreeText()
{}

void TWirlexForm::memInKeyPress(QObject* Sender, QChar& Key)
{}

void TWirlexForm::btnClearTransMemoClick(QObject* Sender)
{}
