// Qt's own texts (standard buttons, file and message dialogs) in the user's language,
// as any Qt program shows them. Wirlex's own texts are not translations and stay as
// they are. User-interface thread, once the application object exists.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QTranslator;

// Where Qt's catalogue is looked for, in order: the folder "translations" beside the
// program (where the Windows archive ships it), then Qt's own translations folder.
QStringList QtTranslationFolders(const QString& programFolder);

// Loads Qt's base catalogue for `locale` from the first folder that has one and
// installs it in the application, which owns the translator. Returns it, or nullptr
// when no folder holds a catalogue for that locale (Qt's English texts stay, as they
// do for an English or C locale).
QTranslator* InstallQtTranslations(const QLocale& locale, const QString& programFolder);
