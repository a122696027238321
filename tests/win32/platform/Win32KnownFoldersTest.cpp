// The known folders come from the shell, without a trailing separator; the test
// processes' own folders (support/Win32TestEnvironment.cpp) are what it reports.
#include <gtest/gtest.h>

#include <QDir>

#include "platform/KnownFolders.h"
#include "support/TestEnvironment.h"

namespace {

TEST(Win32KnownFolders, FoldersAreTheShellsWithoutTrailingSeparator)
{
    const struct {
        KnownFolders::TKnownFolder folder;
        QString expected;
    } cases[] = {
        {KnownFolders::TKnownFolder::LocalAppData, TemporaryHome() + "/AppData/Local"},
        {KnownFolders::TKnownFolder::Documents, TemporaryHome() + "/Documents"},
    };
    for (const auto& c : cases) {
        const QString path = KnownFolders::GetFolder(c.folder, false);
        EXPECT_EQ(QDir::fromNativeSeparators(path).toCaseFolded(), c.expected.toCaseFolded());
        EXPECT_FALSE(path.endsWith(u'\\'));
        EXPECT_TRUE(QDir(path).exists());
    }
    EXPECT_EQ(KnownFolders::GetLocalAppDataFolder(false), KnownFolders::GetFolder(KnownFolders::TKnownFolder::LocalAppData, false));
    EXPECT_EQ(KnownFolders::GetUserDocumentFolder(false), KnownFolders::GetFolder(KnownFolders::TKnownFolder::Documents, false));
}

}  // namespace
