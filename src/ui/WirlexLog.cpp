// Placeholder until this part of the window is built.
#include "ui/Wirlex.h"

#include "ui/Application.h"

void TWirlexForm::WirePaneMenu()
{}

void TWirlexForm::popMenuCopyClick(QObject* Sender)
{}

void TWirlexForm::popMenuPasteClick(QObject* Sender)
{}

void TWirlexForm::popMenuCutClick(QObject* Sender)
{}

void TWirlexForm::popMenuSelectAllClick(QObject* Sender)
{}

void TWirlexForm::popMenuSaveClick(QObject* Sender)
{}
