// Qt's own texts follow the user's language: a Japanese desktop gets Japanese standard
// buttons and file dialogs, an English or C locale keeps Qt's English.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <memory>

#include "support/TestEnvironment.h"
#include "ui/app/QtTranslations.h"

namespace {

// Takes the installed catalogue out again, so later tests see Qt's English.
struct InstalledTranslations {
    explicit InstalledTranslations(QTranslator* t) : translator(t) {}
    ~InstalledTranslations()
    {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    QTranslator* translator;
};

struct QtTexts {
    QString cancel;
    QString yes;
    QString lookIn;  // the file dialog's folder label
};

QtTexts ShownTexts()
{
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    return {buttons.button(QDialogButtonBox::Cancel)->text(), buttons.button(QDialogButtonBox::Yes)->text(),
            lookIn ? lookIn->text() : QStringLiteral("(no label)")};
}

// Where the program looks first: translations/ beside it. A Linux test program has none
// there and falls back to Qt's folder; the Windows one has the catalogue the zip carries.
QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

// Japanese catalogue to copy: the one beside the program, else Qt's own.
QString JapaneseCatalogue()
{
    const QString beside = ProgramFolder() + QStringLiteral("/translations/qtbase_ja.qm");
    if (QFile::exists(beside))
        return beside;
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
}

struct LocaleCase {
    const char* name;
    QLocale locale;
    bool translated;
};

void PrintTo(const LocaleCase& c, std::ostream* out)
{
    *out << c.name;
}

class QtTranslationsByLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(QtTranslationsByLocale, StandardButtonsAndFileDialogSpeakTheLocalesLanguage)
{
    const QtTexts english = ShownTexts();
    ASSERT_EQ(english.lookIn, QStringLiteral("Look in:"));

    const InstalledTranslations installed(InstallQtTranslations(GetParam().locale, ProgramFolder()));
    const QtTexts shown = ShownTexts();
    if (GetParam().translated) {
        ASSERT_NE(installed.translator, nullptr) << "no catalogue in " << QtTranslationFolders(ProgramFolder())
                                                                             .join(u' ')
                                                                             .toStdString();
        EXPECT_EQ(shown.cancel, QStringLiteral("キャンセル"));
        EXPECT_EQ(shown.yes, QStringLiteral("はい(&Y)"));
        EXPECT_EQ(shown.lookIn, QStringLiteral("アドレス:"));
    } else {
        // Qt's English catalogue may be found and installed; its texts are Qt's own.
        EXPECT_EQ(shown.cancel, english.cancel);
        EXPECT_EQ(shown.yes, english.yes);
        EXPECT_EQ(shown.lookIn, english.lookIn);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, QtTranslationsByLocale,
                         ::testing::Values(LocaleCase{"Japanese", QLocale(QLocale::Japanese, QLocale::Japan), true},
                                           LocaleCase{"C", QLocale::c(), false},
                                           LocaleCase{"English", QLocale(QLocale::English, QLocale::UnitedStates),
                                                      false}),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

// The Windows archive carries the catalogue in translations/ beside the program; that
// copy wins over Qt's own folder.
TEST(QtTranslations, CatalogueBesideTheProgramComesFirst)
{
    const QString shipped = JapaneseCatalogue();
    ASSERT_TRUE(QFile::exists(shipped)) << shipped.toStdString();
    QTemporaryDir program(TemporaryHome() + QStringLiteral("/program-XXXXXX"));
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("translations")));
    const QString beside = program.filePath(QStringLiteral("translations/qtbase_ja.qm"));
    ASSERT_TRUE(QFile::copy(shipped, beside));

    const InstalledTranslations installed(InstallQtTranslations(QLocale(QLocale::Japanese, QLocale::Japan), program.path()));
    ASSERT_NE(installed.translator, nullptr);
    EXPECT_EQ(QFileInfo(installed.translator->filePath()).canonicalFilePath(), QFileInfo(beside).canonicalFilePath());
    EXPECT_EQ(ShownTexts().cancel, QStringLiteral("キャンセル"));
}

}  // namespace
