// Placeholder until this part of the window is built.
#include "ui/Wirlex.h"

#include "ui/Application.h"

void TWirlexForm::WireSendList()
{}

// Enter in the CHR, BIN, DEC or HEX field ends here when the field holds text. The key filter has
// swallowed the key by then, so the field keeps its text.
void TWirlexForm::AddQueue()
{}

void TWirlexForm::DelQueue()
{}

void TWirlexForm::DelAllQueue()
{}

void TWirlexForm::btnAddQueueClick(QObject* Sender)
{}

void TWirlexForm::btnDelQueueClick(QObject* Sender)
{}

void TWirlexForm::btnDelAllQueueClick(QObject* Sender)
{}

void TWirlexForm::sgSendDataKeyPress(QObject* Sender, QChar& Key)
{}

void TWirlexForm::sgSendDataKeyUp(QObject* Sender, int Key)
{}

void TWirlexForm::sgSendDataGetEditText(QObject* Sender, int ACol, int ARow, QString& Value)
{}

void TWirlexForm::sgSendDataSetEditText(QObject* Sender, int ACol, int ARow, const QString& Value)
{}

// Both reference arguments go back as the caller set them.
void TWirlexForm::DoShowHint(QString& HintStr, bool& CanShow, const THintInfo& HintInfo)
{}
