// Received files on disk: partial names until the end, no existing file or link
// written through, nothing replaced without consent, nothing outside the folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/FileContents.h"
#include "transfer/LocalFiles.h"

using namespace transfer;

namespace {

// Exercises the life of a received file in a real temporary directory. Each test gets a fresh
// Root, with the receiving folder "in" one level below it, so anything that escapes the folder can
// be seen beside it. A test opens a LocalFolder, asks it for a sink by file name, writes to the
// sink and then commits or abandons it. Results are read back from disk, through the directory
// listing and the file bytes, as well as from the return values. The last test covers the sending
// side, where a LocalSource reads a file in pieces.
class LocalFolderTest : public ::testing::Test {
protected:
    QTemporaryDir Root;
    QString Dir() const { return Root.filePath(QStringLiteral("in")); }
    // A LocalFolder does not open on a missing directory, so this comes first; a fatal failure
    // here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(Dir())); }
    QStringList Entries() const
    {
        // Hidden brings in dot files, and System brings in links whose target is missing, so a
        // stray entry of either kind cannot go unnoticed. Sorting by name makes the list
        // comparable.
        return QDir(Dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(LocalFolderTest, FileIsPartialUntilCommitted)
{
    LocalFolder folder(Dir());
    ASSERT_TRUE(folder.IsOpen());
    QString error;
    auto sink = folder.Create(QStringLiteral("a.bin"), error);
    ASSERT_TRUE(sink) << error.toStdString();
    EXPECT_EQ(sink->PartialName(), QStringLiteral("a.bin.part"));
    ASSERT_TRUE(sink->Write("hello "));
    ASSERT_TRUE(sink->Write("world"));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("a.bin.part")});
    // The partial name counts as taken like any other entry, while the final name stays free until
    // the commit.
    EXPECT_TRUE(folder.Exists(QStringLiteral("a.bin.part")));
    EXPECT_FALSE(folder.Exists(QStringLiteral("a.bin")));
    // False withholds consent to replace, which is enough here because nothing holds the final
    // name.
    EXPECT_EQ(sink->Commit(false), TransferSink::CommitResult::Done);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("a.bin")});
    EXPECT_EQ(FileBytes(Dir() + "/a.bin"), QByteArray("hello world"));
}

TEST_F(LocalFolderTest, AbandonedFileStaysUnderItsPartialName)
{
    LocalFolder folder(Dir());
    QString error;
    auto sink = folder.Create(QStringLiteral("a.bin"), error);
    ASSERT_TRUE(sink);
    ASSERT_TRUE(sink->Write("half"));
    sink->Abandon();
    // Destroying the sink after Abandon must not remove the file either; the bytes received so far
    // stay on disk.
    sink.reset();
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("a.bin.part")});
    EXPECT_EQ(FileBytes(Dir() + "/a.bin.part"), QByteArray("half"));
    // A second try does not touch the first one's partial file.
    auto again = folder.Create(QStringLiteral("a.bin"), error);
    ASSERT_TRUE(again);
    // The counter goes before the .part suffix, and the first name tried after a.bin.part is
    // number 2.
    EXPECT_EQ(again->PartialName(), QStringLiteral("a.bin.2.part"));
}

TEST_F(LocalFolderTest, ExistingFileIsReplacedOnlyWithConsent)
{
    ASSERT_TRUE(WriteFile(Dir() + "/a.bin", "old"));
    LocalFolder folder(Dir());
    EXPECT_TRUE(folder.Exists(QStringLiteral("a.bin")));
    QString error;
    auto sink = folder.Create(QStringLiteral("a.bin"), error);
    ASSERT_TRUE(sink);
    ASSERT_TRUE(sink->Write("new"));
    // A refused commit changes neither file: the old one keeps its content and the received bytes
    // stay under the partial name.
    EXPECT_EQ(sink->Commit(false), TransferSink::CommitResult::NameTaken);
    EXPECT_EQ(FileBytes(Dir() + "/a.bin"), QByteArray("old"));
    EXPECT_EQ(FileBytes(Dir() + "/a.bin.part"), QByteArray("new")) << "nothing received is lost";

    auto second = folder.Create(QStringLiteral("a.bin"), error);
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->Write("newer"));
    // With consent the same clash succeeds, and "newer" takes the place of "old".
    EXPECT_EQ(second->Commit(true), TransferSink::CommitResult::Done);
    EXPECT_EQ(FileBytes(Dir() + "/a.bin"), QByteArray("newer"));
}

TEST_F(LocalFolderTest, LinksAreNeverWrittenThrough)
{
    // The target lies beside the receiving folder, so a write that followed a link would change a
    // file outside it.
    const QString outside = Root.filePath(QStringLiteral("outside.txt"));
    ASSERT_TRUE(WriteFile(outside, "precious"));
    // A link where the partial file would go, and one under the final name.
    ASSERT_EQ(::symlink(outside.toLocal8Bit().constData(), (Dir() + "/x.part").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink(outside.toLocal8Bit().constData(), (Dir() + "/y").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("/nonexistent/target", (Dir() + "/dangling").toLocal8Bit().constData()), 0);
    LocalFolder folder(Dir());
    EXPECT_TRUE(folder.Exists(QStringLiteral("y")));
    EXPECT_TRUE(folder.Exists(QStringLiteral("dangling"))) << "a dangling link is a taken name";

    QString error;
    auto sink = folder.Create(QStringLiteral("x"), error);
    ASSERT_TRUE(sink) << error.toStdString();
    // The link already holds x.part, so the sink moves on to the next number instead of opening
    // it.
    EXPECT_EQ(sink->PartialName(), QStringLiteral("x.2.part"));
    ASSERT_TRUE(sink->Write("evil"));
    EXPECT_EQ(sink->Commit(false), TransferSink::CommitResult::Done);

    auto onto = folder.Create(QStringLiteral("y"), error);
    ASSERT_TRUE(onto);
    ASSERT_TRUE(onto->Write("evil"));
    // The link itself makes the name taken, wherever it points, so a commit without consent is
    // refused.
    EXPECT_EQ(onto->Commit(false), TransferSink::CommitResult::NameTaken);
    // Checked after both attempts: a write through either link would have left "evil" here.
    EXPECT_EQ(FileBytes(outside), QByteArray("precious"));
}

TEST_F(LocalFolderTest, OnlySingleNamesAreCreated)
{
    LocalFolder folder(Dir());
    // Refused are the empty name, the two directory entries, and whatever contains a separator.
    // The backslash counts as one too, although Unix allows it in a file name.
    for (const char* name : {"", ".", "..", "../evil", "a/b", "/etc/x", "a\\b"}) {
        SCOPED_TRACE(name);
        // Declared inside the loop so that each refusal has to supply its own message and cannot
        // pass on an earlier one.
        QString error;
        EXPECT_FALSE(folder.Create(QString::fromUtf8(name), error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(Entries().isEmpty());
    // Root is listed as well, since "../evil" would land there and not in the folder.
    EXPECT_EQ(QDir(Root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("in")});
}

TEST_F(LocalFolderTest, AMissingFolderSaysSo)
{
    LocalFolder folder(Root.filePath(QStringLiteral("nope")));
    // A constructor returns nothing, so the failure is read from IsOpen and Error; Create may
    // still be called and yields no sink.
    EXPECT_FALSE(folder.IsOpen());
    EXPECT_FALSE(folder.Error().isEmpty());
    QString error;
    EXPECT_FALSE(folder.Create(QStringLiteral("a"), error));
}

TEST_F(LocalFolderTest, SourceReadsTheFileAndItsName)
{
    const QString path = Root.filePath(QStringLiteral("send.bin"));
    ASSERT_TRUE(WriteFile(path, "0123456789"));
    QString error;
    auto source = LocalSource::Open(path, error);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Name(), QStringLiteral("send.bin"));
    EXPECT_EQ(source->Size(), 10);
    // Read returns at most the count asked for and moves on: 4 of the 10 bytes, then the 6 that
    // remain although 100 were asked for, then an empty array at the end.
    EXPECT_EQ(source->Read(4), QByteArray("0123"));
    EXPECT_EQ(source->Read(100), QByteArray("456789"));
    EXPECT_EQ(source->Read(100), QByteArray());
    EXPECT_FALSE(LocalSource::Open(Root.filePath(QStringLiteral("missing")), error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
