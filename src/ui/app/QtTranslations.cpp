/*
 * Finds Qt's base catalogue and installs the first one that loads, so a copy beside the program
 * wins over the one in Qt's own folder.
 */
#include "ui/app/QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "ui/app/UiLog.h"

QStringList QtTranslationFolders(const QString& programFolder)
{
    return {QDir(programFolder).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QTranslator* InstallQtTranslations(const QLocale& locale, const QString& programFolder)
{
    for (const QString& folder : QtTranslationFolders(programFolder)) {
        // Needs the application object, which becomes the parent and thus the owner.
        auto* translator = new QTranslator(QCoreApplication::instance());
        // Tries each of the locale's languages in turn, "qtbase_ja_JP" then "qtbase_ja".
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            qCDebug(lcUi, "Qt's texts from %s", qUtf8Printable(translator->filePath()));
            return translator;
        }
        // Without this, each failed attempt would stay a child of the application until it ends.
        delete translator;
    }
    return nullptr;
}
