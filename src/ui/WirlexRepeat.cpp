// Placeholder until this part of the window is built.
#include "ui/Wirlex.h"

#include "ui/Application.h"

void TWirlexForm::WireRepeat()
{}

void TWirlexForm::btnSendSeqClick(QObject* Sender)
{}

void TWirlexForm::btnSendQueueClick(QObject* Sender)
{}

void TWirlexForm::btnSendSeqMouseDown(QObject* Sender)
{}

void TWirlexForm::btnSendSeqMouseUp(QObject* Sender)
{}

void TWirlexForm::btnSendQueueMouseDown(QObject* Sender)
{}

void TWirlexForm::btnSendQueueMouseUp(QObject* Sender)
{}

void TWirlexForm::tmSendTimer(QObject* Sender)
{}

void TWirlexForm::seSendIntValChange(QObject* Sender)
{}

// Answers false without asking anything, so a caller that waits for a confirmation gets a refusal.
bool TWirlexForm::ConfirmVZL6()
{ return false; }
