// Placeholder until this part of the window is built.
#include "ui/Wirlex.h"

#include "ui/Application.h"

void TWirlexForm::WireHelp()
{}

void TWirlexForm::showHelpClick(QObject* Sender)
{}

void TWirlexForm::tbtnAboutClick(QObject* Sender)
{}

void TWirlexForm::showVersionClick(QObject* Sender)
{}
