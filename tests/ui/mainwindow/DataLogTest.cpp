// Saving a receive pane as a data log: the file holds the bytes that arrived, byte for
// byte; the save dialog's set-up; files that cannot be written.
#include <sys/resource.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <csignal>
#include <vector>

#include "ConnectedWindowFixture.h"
#include "FindControl.h"
#include "PaneMenuSupport.h"
#include "support/FileContents.h"
#include "support/TestEnvironment.h"
#include "ui/widgets/CodePane.h"
#include "ui/widgets/ReceivePane.h"

namespace {

// The save dialog answers with `Answer` instead of showing itself; each call is kept.
class DataLog : public ConnectedWindowTest {
protected:
    // Copies of the dialog's settings at the moment it was asked for a file, so the checks can run
    // after the dialog is finished with. The hook fills it by position, so the order of the fields
    // has to match the list there.
    struct TDialogCall {
        QString Directory;
        QStringList ProposedFiles;
        QStringList NameFilters;
        QString DefaultSuffix;
        bool SaveMode;
        bool ConfirmsOverwrite;
    };

    void SetUp() override
    {
        ConnectedWindowTest::SetUp();
        ASSERT_TRUE(LogDir.isValid());
        Folder = LogDir.path();
        // The hook reads Answer when the dialog is asked, not when the hook is installed, so each
        // save can answer with a different path. An empty Answer stands for a cancelled dialog.
        SaveFileHook = [this](QFileDialog& dialog) {
            Calls.push_back({dialog.directory().absolutePath(), dialog.selectedFiles(), dialog.nameFilters(),
                             dialog.defaultSuffix(), dialog.acceptMode() == QFileDialog::AcceptSave,
                             !dialog.testOption(QFileDialog::DontConfirmOverwrite)});
            return Answer;
        };
        ShowForm();
        Memo1 = FindControl<TReceivePane>(*form, "Memo1");
        Memo2 = FindControl<TCodePane>(*form, "Memo2");
    }

    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it must be gone before the fixture is, or a
        // later save would call into a destroyed object.
        SaveFileHook = nullptr;
        ConnectedWindowTest::TearDown();
    }

    // Opens the pane menu on `pane` and chooses "save data log"; the dialog answers `path`.
    void SaveFrom(QAbstractScrollArea* pane, const QString& path)
    {
        // Set before the menu is used, because the choice itself brings up the dialog that reads
        // it.
        Answer = path;
        ChooseFromPaneMenu(*form, pane, "popMenuSave");
    }

    void ClickClear() { QTest::mouseClick(FindControl<QToolButton>(*form, "tbOutClear"), Qt::LeftButton); }

    TReceivePane* Memo1 = nullptr;
    TCodePane* Memo2 = nullptr;
    // A new folder for each test, removed with its contents when the fixture is destroyed. Tests
    // that list the folder rely on it starting empty.
    QTemporaryDir LogDir{TemporaryHome() + QStringLiteral("/logs-XXXXXX")};
    QString Folder;
    QString Answer;
    std::vector<TDialogCall> Calls;
};

struct TLogCase {
    const char* Name;
    std::vector<QByteArray> Bursts;  // each one waited for before the next is sent
};

// Each byte from 0x80 to 0xFF after a space: as a character, half of one, or a byte
// with no character, which the pane draws as a box.
QByteArray EveryHighByte()
{
    QByteArray bytes;
    // The counter is an int because a char could not count past 0xFF and end the loop. The space
    // keeps each high byte from pairing with the next one; the 128 values give 256 bytes in all.
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes += ' ' + QByteArray(1, char(b));
    return bytes;
}

// Where a burst ends matters as much as its bytes: one case ends a burst on CR and opens the next
// with LF, another parts 0x96 from 0x7b. The control bytes need the explicit length of 13, since
// they begin with a zero byte that would otherwise end the string at once.
const TLogCase LogCases[] = {
    {"CrLfLines", {"first line\r\nsecond", " line\r\n"}},
    {"LoneLfAndCrAndCrLfSplit", {"a\nb\rc\r", "\nd\n\n"}},
    {"DoubleByteSplitAcrossBursts", {"\x93\xfa\x96", "\x7b\x8c\xea"}},
    {"ControlBytes", {QByteArray("\x00\x01\x07\x08\t\x0b\x0c\x1b\x7f end", 13)}},
    {"BytesThatAreNoCharacter", {"\x80\xa0\xfd\xfe\xff", "x\x82"}},
    {"EveryHighByte", {EveryHighByte()}},
    {"LongLineThePaneWraps", {QByteArray(600, 'w') + "\r\n", "tail"}},
};

// GoogleTest finds this by its name and signature and prints the case name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const TLogCase& c, std::ostream* os) { *os << c.Name; }

class DataLogOfReceivedBytes : public DataLog, public ::testing::WithParamInterface<TLogCase> {};

}  // namespace

// With the arrival times shown beside the text or not: they are no part of it.
TEST_P(DataLogOfReceivedBytes, FileHoldsTheBytesThatArrived)
{
    Connect();
    for (const bool timesShown : {false, true}) {
        // Both passes share one connection and one window, so the pane is emptied for the second
        // pass to hold only its own bytes. The second save also replaces the file of the first.
        ClickClear();
        Memo1->SetArrivalTimesShown(timesShown);
        QByteArray sent;
        for (const QByteArray& burst : GetParam().Bursts) {
            Receive(burst);
            sent += burst;
        }
        const QString path = Folder + QStringLiteral("/received.log");
        SaveFrom(Memo1, path);
        // Compared as hex so that a failure shows zero and control bytes legibly.
        EXPECT_EQ(FileBytes(path).toHex(' '), sent.toHex(' ')) << "times shown " << timesShown;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DataLogOfReceivedBytes, ::testing::ValuesIn(LogCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DataLog, SavesTheCodePaneWhenTheMenuWasOpenedThere)
{
    Connect();
    FindControl<QCheckBox>(*form, "chbInsEnter")->setChecked(true);
    ChooseCodeMode(2);  // HEX
    Receive("\x01\xff");
    const QString path = Folder + QStringLiteral("/codes.log");
    SaveFrom(Memo2, path);
    // The file holds the codes as the pane writes them, not the bytes received: 01 FF becomes two
    // lines of six bytes each, counting CR and LF.
    EXPECT_EQ(FileBytes(path), "0x01\r\n0xFF\r\n");
}

TEST_F(DataLog, EmptyPaneGivesEmptyFileAndAnExistingFileIsReplaced)
{
    const QString fresh = Folder + QStringLiteral("/empty.log");
    SaveFrom(Memo1, fresh);
    // Checked apart from the contents, because an empty save must still create the file.
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_EQ(FileBytes(fresh), QByteArray());

    const QString existing = Folder + QStringLiteral("/old.log");
    // At 27 bytes this is longer than the three saved over it, so a file written over without
    // being cut short would show the leftover tail.
    ASSERT_TRUE(WriteFile(existing, "a much longer earlier log\r\n"));
    Memo1->SetBytes("new");
    SaveFrom(Memo1, existing);
    EXPECT_EQ(FileBytes(existing), "new");
}

TEST_F(DataLog, DialogStartsInDocumentsAndProposesTheNameChosenLast)
{
    const QString documents = form->GetUserDocumentFolder(true);
    const QString first = Folder + QStringLiteral("/first.log");
    SaveFrom(Memo1, first);
    SaveFrom(Memo1, QString());  // cancelled: nothing changes
    SaveFrom(Memo1, Folder + QStringLiteral("/second.log"));

    ASSERT_EQ(Calls.size(), 3u);
    EXPECT_EQ(Calls[0].Directory, QDir(documents).absolutePath());
    EXPECT_EQ(Calls[0].NameFilters.join('|').toStdString(), "データログ(*.log)");
    EXPECT_EQ(Calls[0].DefaultSuffix, "log");
    EXPECT_TRUE(Calls[0].SaveMode);
    EXPECT_TRUE(Calls[0].ConfirmsOverwrite);
    // Call 1 comes after the first save and call 2 after the cancelled one. Both propose
    // first.log, which shows that cancelling does not clear the remembered name.
    for (size_t call : {1u, 2u})
        EXPECT_EQ(Calls[call].ProposedFiles.join('|').toStdString(), first.toStdString()) << "call " << call;
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files).join(' ').toStdString(), "first.log second.log");
}

TEST_F(DataLog, FileThatCannotBeCreatedIsReportedAndNothingWritten)
{
    const QString missingFolder = Folder + QStringLiteral("/no/such/folder/x.log");
    const QString aFolder = Folder + QStringLiteral("/folder.log");
    ASSERT_TRUE(QDir().mkpath(aFolder));
    Memo1->SetBytes("data");
    // Two different reasons to fail: the parent folder does not exist, or the path itself is
    // already a folder.
    for (const QString& path : {missingFolder, aFolder}) {
        // Emptied for each path so that the count of one belongs to this save alone.
        ClearMessageBoxes();
        SaveFrom(Memo1, path);
        ASSERT_EQ(RecordedMessageBoxes().size(), 1u) << path.toStdString();
        const TMessageRecord& box = RecordedMessageBoxes().front();
        EXPECT_EQ(box.Kind, TMessageKind::Critical);
        EXPECT_EQ(box.Caption, "Wirlexon");
        EXPECT_EQ(box.Text, QStringLiteral("ファイル %1 を作成できません.").arg(path));
    }
    EXPECT_FALSE(QFile::exists(missingFolder));
    EXPECT_TRUE(QFileInfo(aFolder).isDir());
    EXPECT_EQ(Memo1->Bytes(), "data");
}

// The disk fills up part-way (a file-size limit stands in for it): the earlier log
// stays whole and no partial file is left behind.
TEST_F(DataLog, WriteFailingPartWayLeavesTheExistingLogIntact)
{
    const QString path = Folder + QStringLiteral("/kept.log");
    ASSERT_TRUE(WriteFile(path, "earlier log\r\n"));
    Memo1->SetBytes(QByteArray("a line of the log\r\n").repeated(1000));

    // The limit applies to the whole process, so the old values are kept to be put back. The pane
    // holds 19 bytes times 1000, or 19000, well past the 4096 allowed, so the write starts and
    // then fails.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error that the save can report, so it has to be set before the limit is
    // lowered.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; with the hard limit untouched, the process may raise it
    // again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    SaveFrom(Memo1, path);
    // Put back before the checks, since a failed ASSERT leaves the test at once and would carry
    // the limit into later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes().front().Text, QStringLiteral("ファイル %1 を作成できません.").arg(path));
    EXPECT_EQ(FileBytes(path), "earlier log\r\n");
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // be noticed.
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(), "kept.log");
}
