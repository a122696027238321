/*
 * Checks that the two known folders resolve to paths below the temporary home, and that asking for
 * a path creates the folder only when told to.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "platform/KnownFolders.h"
#include "support/TestEnvironment.h"

namespace {

TEST(KnownFolders, FoldersFollowTheUsersXdgFoldersAndAreCreatedOnlyOnRequest)
{
    const struct {
        KnownFolders::TKnownFolder folder;
        QString expected;
    } cases[] = {
        {KnownFolders::TKnownFolder::LocalAppData, TemporaryHome() + "/.config"},
        {KnownFolders::TKnownFolder::Documents, TemporaryHome() + "/Documents"},
    };
    for (const auto& c : cases) {
        // Clears what an earlier test may have left, or the check that nothing was created would
        // fail. The deletion is recursive, so these paths must stay below the temporary home.
        QDir(c.expected).removeRecursively();
        EXPECT_EQ(KnownFolders::GetFolder(c.folder, false), c.expected);
        EXPECT_FALSE(QDir(c.expected).exists());
        EXPECT_EQ(KnownFolders::GetFolder(c.folder, true), c.expected);
        EXPECT_TRUE(QDir(c.expected).exists());
    }
    EXPECT_EQ(KnownFolders::GetLocalAppDataFolder(false), cases[0].expected);
    EXPECT_EQ(KnownFolders::GetUserDocumentFolder(false), cases[1].expected);
}

}  // namespace
