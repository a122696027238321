// Where the manual is looked for: below the current directory, beside the program, then
// in the installed documentation folder relative to the program; the first file wins.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ui/app/ManualFiles.h"

namespace {

// Each value is a bit of its own, so one case can fill several places: BesideProgram | Installed
// is 6. A new place needs the next free power of two.
enum Place { InCurrentDir = 1, BesideProgram = 2, Installed = 4, FolderInCurrentDir = 8 };

struct TManualCase {
    const char* Name;
    int Present;         // where a manual/index.html exists (a folder of that name for FolderInCurrentDir)
    Place Expected;      // 0: found nowhere
};

// Builds a throwaway tree with a current directory and a program folder that lie apart, so a page
// found in one cannot be mistaken for the other. The current directory belongs to the whole
// process, so TearDown puts it back, before Root is destroyed and its tree deleted.
class ManualLookup : public ::testing::TestWithParam<TManualCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Root.isValid());
        SavedDir = QDir::currentPath();
        ASSERT_TRUE(QDir().mkpath(CurrentDir()));
        ASSERT_TRUE(QDir().mkpath(ProgramDir()));
        ASSERT_TRUE(QDir::setCurrent(CurrentDir()));
    }
    void TearDown() override { QDir::setCurrent(SavedDir); }

    QString CurrentDir() const { return Root.filePath(QStringLiteral("somewhere")); }
    // An installation under a prefix of its own: <prefix>/bin/wirlexon.
    QString ProgramDir() const { return Root.filePath(QStringLiteral("prefix/bin")); }
    QString InstalledPage() const
    {
        // cleanPath folds the steps up out of bin, giving
        // <prefix>/share/doc/wirlex/manual/index.html, so the text can be compared with the path
        // the lookup returns.
        return QDir::cleanPath(ProgramDir() + u'/' + InstalledDocFolder() + QStringLiteral("/manual/index.html"));
    }

    static void PutPage(const QString& path)
    {
        // QFile does not create missing folders, so the page's parent is made first.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile page(path);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html></html>");
    }

    QTemporaryDir Root;
    QString SavedDir;
};

}  // namespace

TEST(ManualFiles, InstalledFolderLiesBesideTheProgramFolder)
{
    EXPECT_TRUE(QDir::isRelativePath(InstalledDocFolder()));
    EXPECT_EQ(QDir::cleanPath(QStringLiteral("/usr/bin/") + InstalledDocFolder()), "/usr/share/doc/wirlex");
}

TEST_P(ManualLookup, FirstPlaceHoldingTheFileWins)
{
    const TManualCase& c = GetParam();
    const QString relative = QStringLiteral("manual/index.html");
    if (c.Present & InCurrentDir)
        PutPage(CurrentDir() + u'/' + relative);
    if (c.Present & FolderInCurrentDir) {
        // Makes a folder at the very path of the page: something exists there, but the lookup must
        // pass over it and go on to the next place.
        ASSERT_TRUE(QDir().mkpath(CurrentDir() + u'/' + relative));
    }
    if (c.Present & BesideProgram)
        PutPage(ProgramDir() + u'/' + relative);
    if (c.Present & Installed)
        PutPage(InstalledPage());

    // Stays empty for Place(0), which is what the lookup has to return when no place holds the
    // page.
    QString expected;
    switch (c.Expected) {
    case InCurrentDir: expected = relative; break;  // left relative, as the described lookup opens it
    case BesideProgram: expected = ProgramDir() + u'/' + relative; break;
    case Installed: expected = InstalledPage(); break;
    default: break;
    }
    EXPECT_EQ(FindManualFile(relative, ProgramDir()), expected);
}

// The case names become part of the test names, where googletest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Places, ManualLookup,
    ::testing::Values(TManualCase{"Nowhere", 0, Place(0)},
                      TManualCase{"OnlyInstalled", Installed, Installed},
                      TManualCase{"OnlyBesideTheProgram", BesideProgram, BesideProgram},
                      TManualCase{"BesideBeforeInstalled", BesideProgram | Installed, BesideProgram},
                      TManualCase{"CurrentDirFirst", InCurrentDir | BesideProgram | Installed, InCurrentDir},
                      TManualCase{"AFolderIsNoPage", FolderInCurrentDir | Installed, Installed}),
    [](const auto& info) { return std::string(info.param.Name); });
