// Placeholder until this part of the window is built.
#include "ui/Wirlex.h"

#include <QWheelEvent>
#include "ui/Application.h"

void TWirlexForm::WireCodeFields()
{}

void TWirlexForm::edChrChange(QObject* Sender)
{}

void TWirlexForm::edBinChange(QObject* Sender)
{}

void TWirlexForm::edDecChange(QObject* Sender)
{}

void TWirlexForm::edHexChange(QObject* Sender)
{}

void TWirlexForm::edChrKeyPress(QObject* Sender, QChar& Key)
{}

void TWirlexForm::edBinKeyPress(QObject* Sender, QChar& Key)
{}

void TWirlexForm::edDecKeyPress(QObject* Sender, QChar& Key)
{}

void TWirlexForm::edHexKeyPress(QObject* Sender, QChar& Key)
{}

void TWirlexForm::WMMousewheel(int WheelDelta)
{}

void TWirlexForm::wheelEvent(QWheelEvent* event)
{}
