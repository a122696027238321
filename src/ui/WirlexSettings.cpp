// Placeholder until this part of the window is built.
#include "ui/Wirlex.h"

#include "ui/Application.h"

void TWirlexForm::LoadIniFile()
{}

void TWirlexForm::SaveIniFile()
{}

QString TWirlexForm::GetFolder(int Folder, bool Create)
{ return {}; }

QString TWirlexForm::GetLocalAppDataFolder(bool Create)
{ return {}; }

QString TWirlexForm::GetUserDocumentFolder(bool Create)
{ return {}; }

void TWirlexForm::GetVersionInfo(uint8_t Index, QString& Result)
{}
