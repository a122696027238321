/*
 * Checks how ProfileFile reads and writes the settings file, and how ProfileText edits its text in
 * memory. Most tests put raw bytes at one shared path, call ProfileFile and compare the value, or
 * the whole file byte for byte. That path is cleared before and after each fixture test, so no
 * test may count on what another one left there. Tables of named cases hold the parsing and
 * writing rules, and separate tests cover refused writes, unreadable files and random content.
 * Expected text outside ASCII is built with CodePage932, the encoding of the file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>
#include <random>

#include "platform/CodePage932.h"
#include "platform/Errors.h"
#include "platform/KnownFolders.h"
#include "platform/ProfileFile.h"

namespace {

QString SettingsPath() { return KnownFolders::GetLocalAppDataFolder(false) + "/Wirlex.ini"; }

// Opened without the Text flag, so CR and LF reach the disk as given. The QFile closes when the
// function returns, so the bytes are written out before the caller reads them. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void WriteRaw(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A missing file comes back as a marker, not as empty bytes, so a comparison can tell it from a
// file of length zero.
QByteArray ReadRaw(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// Shows line breaks, so a failed comparison shows where CR LF went missing.
std::string Visible(const QByteArray& content)
{
    QByteArray shown = content;
    // A real line break follows each visible \n, so a failure message still shows the file line by
    // line: "A=1\r\n" prints as A=1\r\n and then starts a new line.
    shown.replace("\r", "\\r").replace("\n", "\\n\n");
    return shown.toStdString();
}

class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder must be there first, because writing does not create it: a write into a
        // missing folder is refused.
        QDir().mkpath(KnownFolders::GetLocalAppDataFolder(false));
        QFile::remove(SettingsPath());
    }
    void TearDown() override
    {
        // The refused-write test leaves the file without write permission. It is given back first,
        // since some systems will not delete a read-only file.
        QFile::setPermissions(SettingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(SettingsPath());
    }
};

struct ReadCase {
    const char* name;
    // Built from a plain literal, a QByteArray ends at the first NUL. The NUL case therefore
    // passes its length: 5 bytes for the header line, 6 for A with two NULs, 5 for K=3, together
    // 16.
    QByteArray content;
    QString section;
    QString key;
    QString expected;  // "<default>" when the default must come back
};

// Two rules are easy to break here. Only the first section of a name is searched, so a K in a
// second [s] still gives the default. Only one matching pair of quotes is taken off, so ""x""
// reads as "x" with its quotes.
TEST_F(ProfileFileTest, ReadsStringsByTheProfileRules)
{
    // A text that no case stores as a value, so a key that is missing is told apart from one that
    // is there but empty.
    const QString def = QStringLiteral("<default>");
    const ReadCase cases[] = {
        {"exact", "[Serial]\r\nBaudrate=9600\r\n", "Serial", "Baudrate", "9600"},
        {"names ignore case and blanks", "  [ sERIAL ]  \r\n\t BAUDRATE \t= 9600 \t\r\n", "Serial", "baudrate", "9600"},
        {"caller's names are trimmed too", "[Serial]\r\nPort=1\r\n", " Serial ", "\tPort ", "1"},
        {"double quotes", "[S]\r\nK= \"a b\" \r\n", "S", "K", "a b"},
        {"single quotes", "[S]\r\nK='x'\r\n", "S", "K", "x"},
        {"only one pair of quotes", "[S]\r\nK=\"\"x\"\"\r\n", "S", "K", "\"x\""},
        {"unmatched quotes stay", "[S]\r\nK=\"x'\r\n", "S", "K", "\"x'"},
        {"a single quote character stays", "[S]\r\nK=\"\r\n", "S", "K", "\""},
        {"empty value", "[S]\r\nK=\r\n", "S", "K", ""},
        {"empty quotes", "[S]\r\nK=\"\"\r\n", "S", "K", ""},
        {"equals signs in the value", "[S]\r\nK=a=b\r\n", "S", "K", "a=b"},
        {"no inline comments", "[S]\r\nK=1 ; one\r\n", "S", "K", "1 ; one"},
        {"missing key", "[S]\r\nK=1\r\n", "S", "L", def},
        {"missing section", "[S]\r\nK=1\r\n", "T", "K", def},
        {"key of another section", "[S]\r\n[T]\r\nK=1\r\n", "S", "K", def},
        {"keys before any section", "K=1\r\n[S]\r\n", "S", "K", def},
        {"first key wins", "[S]\r\nK=1\r\nk=2\r\n", "S", "K", "1"},
        {"first section wins", "[S]\r\nA=1\r\n[T]\r\n[s]\r\nK=2\r\n", "S", "K", def},
        {"comment is no key", "[S]\r\n;K=1\r\nK=2\r\n", "S", "K", "2"},
        {"line without equals is no key", "[S]\r\nK\r\nK=2\r\n", "S", "K", "2"},
        {"LF line ends", "[S]\nA=1\nK=2\n", "S", "K", "2"},
        {"lone CR line ends", "[S]\rA=1\rK=2", "S", "K", "2"},
        {"header text after the bracket", "[S] junk\r\nK=1\r\n", "S", "K", "1"},
        {"no final line break", "[S]\r\nK=1", "S", "K", "1"},
        {"code page 932 value", "[Serial]\r\nBaudrate=" + CodePage932::FromUnicode("ボーレート") + "\r\n", "Serial",
         "Baudrate", "ボーレート"},
        {"code page 932 names", "[" + CodePage932::FromUnicode("設定") + "]\r\n" + CodePage932::FromUnicode("値") + "=1\r\n",
         "設定", "値", "1"},
        {"NUL bytes do not end the file", QByteArray("[S]\r\nA=\0\0\r\nK=3\r\n", 16), "S", "K", "3"},
    };
    for (const ReadCase& c : cases) {
        // All cases fail at the same line of the loop, so the trace is what names the one that
        // broke.
        SCOPED_TRACE(c.name);
        WriteRaw(SettingsPath(), c.content);
        EXPECT_EQ(ProfileFile(SettingsPath()).ReadString(c.section, c.key, def), c.expected);
    }
}

TEST_F(ProfileFileTest, ReadsNoFileAsDefaults)
{
    ProfileFile file(SettingsPath());
    EXPECT_EQ(file.ReadString("Serial", "Baudrate", "ボーレート"), "ボーレート");
    EXPECT_EQ(file.ReadInteger("Form", "Height", 660), 660);
    EXPECT_TRUE(file.ReadBool("Serial", "ShowASCII", true));
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(QFile::exists(SettingsPath()));
}

// The limit counts bytes in the file's encoding, not characters. Split holds 2046 one-byte letters
// and then two-byte characters, so byte 2047 is the first half of a character. That half is
// dropped and 2046 letters remain.
TEST_F(ProfileFileTest, ReadsAtMost2047BytesOfAValue)
{
    const QByteArray longValue(3000, 'a');
    // A cut through a double-byte character drops its half.
    const QByteArray splitCharacter = QByteArray(2046, 'b') + CodePage932::FromUnicode("あい");
    WriteRaw(SettingsPath(), "[S]\r\nLong=" + longValue + "\r\nSplit=" + splitCharacter + "\r\n");
    ProfileFile file(SettingsPath());
    EXPECT_EQ(file.ReadString("S", "Long", ""), QString(2047, 'a'));
    EXPECT_EQ(file.ReadString("S", "Split", ""), QString(2046, 'b'));
}

TEST_F(ProfileFileTest, ReadsIntegersAndBooleans)
{
    WriteRaw(SettingsPath(),
             "[S]\r\nHex=0x0C\r\nBad=abc\r\nShowASCII=5\r\nZero=0\r\nQuoted=\"12\"\r\nNegative= -3 \r\n");
    ProfileFile file(SettingsPath());
    EXPECT_EQ(file.ReadInteger("S", "Hex", 9), 12);
    EXPECT_EQ(file.ReadInteger("S", "Bad", 9), 9);
    // The number is parsed after the string rules have taken off quotes and outer blanks, so "12"
    // in quotes is 12 and " -3 " is -3.
    EXPECT_EQ(file.ReadInteger("S", "Quoted", 9), 12);
    EXPECT_EQ(file.ReadInteger("S", "Negative", 9), -3);
    EXPECT_EQ(file.ReadInteger("S", "Missing", 9), 9);
    // Any number other than zero counts as true, here 5.
    EXPECT_TRUE(file.ReadBool("S", "ShowASCII", false));
    // Asked with both defaults, which shows that text that is no number gives back the caller's
    // default and not a fixed answer.
    EXPECT_TRUE(file.ReadBool("S", "Bad", true));
    EXPECT_FALSE(file.ReadBool("S", "Bad", false));
    EXPECT_FALSE(file.ReadBool("S", "Zero", true));
}

// Decimal text must fit a signed 32-bit int, while hex may fill all 32 bits and wraps: 2147483648
// gives the default, but $FFFFFFFF is -1. $100000000 needs 33 bits and gives the default. Blanks
// are allowed before the number, not after it, and a sign may stand before the hex prefix but not
// behind it.
TEST(ProfileInteger, ParsesTheProfileAndFormLibraryForms)
{
    const struct {
        const char* text;
        int expected;  // -999 is the default
    } cases[] = {
        {"12", 12},          {"+7", 7},          {"-5", -5},           {"0x0C", 12},
        {"0X1f", 31},        {"$10", 16},        {"-$10", -16},        {"0x", -999},
        {"0x-1", -999},      {"0xg", -999},      {"abc", -999},        {"", -999},
        {"1.5", -999},       {"12 ", -999},      {" 12", 12},          {"$", -999},
        {"-", -999},         {"2147483647", 2147483647},               {"2147483648", -999},
        {"-2147483648", INT32_MIN},              {"-2147483649", -999}, {"$FFFFFFFF", -1},
        {"0xFFFFFFFF", -1},  {"$100000000", -999},                     {"0x7FFFFFFF", INT32_MAX},
        {"00012", 12},       {"-0x10", -16},     {"1e3", -999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfileFile::ParseProfileInteger(QString::fromUtf8(c.text), -999), c.expected) << c.text;
}

struct WriteCase {
    const char* name;
    QByteArray before;  // "<no file>" for none
    QString section;
    QString key;
    QString value;
    // The whole file as it must be afterwards, so a change to any other line fails the case too.
    QByteArray after;
};

// A new key goes behind the last line of its section that is not blank, comments included, so z=3
// lands after "; note" and before the empty line. A written line ends in CR LF even in an LF file,
// while the other lines keep their ends. Each CR or LF inside a value becomes one blank, so
// "1\r\n[B]" is stored as "1  [B]" and cannot open a section.
TEST_F(ProfileFileTest, WritesKeysByTheProfileRules)
{
    const WriteCase cases[] = {
        {"new file", "<no file>", "System", "Version", "1.5.0.0", "[System]\r\nVersion=1.5.0.0\r\n"},
        {"replace in place", "; keep\r\n[Serial]\r\nPort=1\r\nX=2\r\n[Form]\r\nPort=9\r\n", "serial", "PORT", "3",
         "; keep\r\n[Serial]\r\nPort=3\r\nX=2\r\n[Form]\r\nPort=9\r\n"},
        {"replaced line loses its padding", "[S]\r\n  K =  1 \r\n", "S", "K", "2", "[S]\r\nK=2\r\n"},
        {"new key after the last entry", "[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n", "A", "z", "3",
         "[A]\r\nx=1\r\n; note\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"new key in an empty section", "[A]\r\n[B]\r\n", "a", "x", "1", "[A]\r\nx=1\r\n[B]\r\n"},
        {"new section at the end", "[A]\r\nx=1\r\n\r\n", "B", "y", "2", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
        {"new section without blank line", "[A]\r\nx=1\r\n", "B", "y", "2", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        {"no final line break, new key", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        {"no final line break, new section", "[A]\r\nx=1", "B", "y", "2", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        {"first of two sections", "[A]\r\nx=1\r\n[A]\r\ny=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n[A]\r\ny=1\r\n"},
        {"LF file keeps its other lines", "[A]\nx=1\ny=2\n", "A", "x", "5", "[A]\nx=5\r\ny=2\n"},
        {"empty file", "", "A", "x", "1", "[A]\r\nx=1\r\n"},
        {"empty value", "[A]\r\nx=1\r\n", "A", "x", "", "[A]\r\nx=\r\n"},
        {"line breaks in a value stay on one line", "", "A", "x", "1\r\n[B]\nz=2", "[A]\r\nx=1  [B] z=2\r\n"},
        {"code page 932 value", "", "Serial", "Baudrate", "ボーレート",
         "[Serial]\r\nBaudrate=" + CodePage932::FromUnicode("ボーレート") + "\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing, or the result of the case before would be its input. An
        // empty file and no file are separate cases.
        QFile::remove(SettingsPath());
        if (c.before != "<no file>")
            WriteRaw(SettingsPath(), c.before);
        ProfileFile file(SettingsPath());
        file.WriteString(c.section, c.key, c.value);
        EXPECT_EQ(Visible(ReadRaw(SettingsPath())), Visible(c.after));
    }
}

TEST_F(ProfileFileTest, KeysWrittenOneByOneBuildTheFileInWriteOrder)
{
    ProfileFile file(SettingsPath());
    file.WriteString("System", "SoftwareName", "Wirlex");
    file.WriteInteger("Serial", "Port", 3);
    // System already has Serial behind it, so this key must be inserted in the middle of the file,
    // not appended.
    file.WriteString("System", "Version", "1.5.0.0");
    file.WriteInteger("Serial", "Parity", -1);
    file.WriteBool("Serial", "ShowASCII", true);
    file.WriteBool("Serial", "InsertEnterToCodes", false);
    // Port exists by now: its line changes from 3 to 4 where it stands, ahead of Parity.
    file.WriteInteger("Serial", "Port", 4);
    EXPECT_EQ(Visible(ReadRaw(SettingsPath())),
              Visible("[System]\r\nSoftwareName=Wirlex\r\nVersion=1.5.0.0\r\n"
                      "[Serial]\r\nPort=4\r\nParity=-1\r\nShowASCII=1\r\nInsertEnterToCodes=0\r\n"));
    EXPECT_EQ(file.ReadInteger("Serial", "Parity", 0), -1);
    // The rename leaves no temporary file behind.
    EXPECT_EQ(QDir(KnownFolders::GetLocalAppDataFolder(false)).entryList(QDir::Files), QStringList{"Wirlex.ini"});
}

TEST_F(ProfileFileTest, RefusedWritesRaiseTheWriteErrorAndKeepEarlierKeys)
{
    ProfileFile file(SettingsPath());
    file.WriteString("System", "SoftwareName", "Wirlex");
    const QByteArray written = ReadRaw(SettingsPath());
    // Only the file loses its write permission; the folder keeps its own. On POSIX a rename needs
    // just the folder's, so the refusal has to come from the file's permissions. Reading stays
    // allowed for the comparison below.
    ASSERT_TRUE(QFile::setPermissions(SettingsPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));

    EXPECT_FALSE(file.TryWriteString("System", "Version", "1.5.0.0"));
    try {
        file.WriteString("System", "Version", "1.5.0.0");
        ADD_FAILURE() << "no error raised";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), QDir::toNativeSeparators(SettingsPath()) + " に書き込めません");
    }
    EXPECT_EQ(ReadRaw(SettingsPath()), written);
    // The write permission must still be off: a refused write may not switch it on to get through.
    EXPECT_EQ(QFile::permissions(SettingsPath()) & QFileDevice::WriteOwner, 0);
}

// The same refusal has two forms: TryWriteString answers false, WriteString throws
// EIniFileException. Neither may create the missing folder.
TEST_F(ProfileFileTest, RefusesMissingFolderAndFolderInPlaceOfTheFile)
{
    const QString inMissingFolder = KnownFolders::GetLocalAppDataFolder(false) + "/missing/Wirlex.ini";
    EXPECT_FALSE(ProfileFile(inMissingFolder).TryWriteString("S", "K", "1"));
    EXPECT_THROW(ProfileFile(inMissingFolder).WriteString("S", "K", "1"), EIniFileException);
    EXPECT_FALSE(QDir(KnownFolders::GetLocalAppDataFolder(false) + "/missing").exists());

    ASSERT_TRUE(QDir().mkpath(SettingsPath()));
    EXPECT_FALSE(ProfileFile(SettingsPath()).TryWriteString("S", "K", "1"));
    EXPECT_EQ(ProfileFile(SettingsPath()).ReadString("S", "K", "def"), "def");
    // The fixture clears the path with QFile::remove, which does not delete folders, so this one
    // has to go here.
    QDir(SettingsPath()).removeRecursively();
}

TEST_F(ProfileFileTest, WriteKeepsTheFilePermissions)
{
    WriteRaw(SettingsPath(), "[S]\r\nK=1\r\n");
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(SettingsPath(), permissions));
    ProfileFile(SettingsPath()).WriteString("S", "K", "2");
    // The mask leaves out Qt's User bits (0x0700), which describe the current user's access and
    // are not part of the value set. Owner read and write plus group read make 0x6040, and that
    // must come back.
    EXPECT_EQ(QFile::permissions(SettingsPath()) & 0x7077, permissions & 0x7077);
}

// The 100 KiB value is cut to the limit. The equally long line of opening brackets has no closing
// one, so it starts no section and L behind it still belongs to S.
TEST_F(ProfileFileTest, HostileFilesReadInBoundedTime)
{
    QByteArray hugeLine = "[S]\r\nK=" + QByteArray(100 * 1024, 'x') + "\r\n" + QByteArray(100 * 1024, '[') + "\r\nL=2\r\n";
    WriteRaw(SettingsPath(), hugeLine);
    ProfileFile file(SettingsPath());
    EXPECT_EQ(file.ReadString("S", "K", "").size(), ProfileFile::kMaxValueLength);
    EXPECT_EQ(file.ReadString("S", "L", ""), "2");
    file.WriteString("S", "L", "3");
    EXPECT_EQ(file.ReadString("S", "L", ""), "3");
}

// A settings file that is there but cannot be read is told apart from no file (which
// is no fault) and named with the reason; either way every key reads as its default.
struct UnreadableCase {
    const char* name;
    // Puts the case's file or folder at the given path, which SetUp has just cleared.
    std::function<void(const QString& path)> make;
    QString failure;  // empty: readable, or not there
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as
// UnreadableCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class ProfileReadFailure : public ProfileFileTest, public ::testing::WithParamInterface<UnreadableCase> {
protected:
    void TearDown() override
    {
        // Must run before the base class: its QFile::remove cannot delete a folder, and the
        // permissions it sets would take away the right to enter one, so an ordinary user could no
        // longer delete what is inside. When the path is a plain file or empty, this does nothing.
        QDir(SettingsPath()).removeRecursively();
        ProfileFileTest::TearDown();
    }
};

TEST_P(ProfileReadFailure, NamesWhyAFileThatIsThereCannotBeRead)
{
    GetParam().make(SettingsPath());
    const ProfileFile file(SettingsPath());
    EXPECT_EQ(file.ReadFailure(), GetParam().failure);
    // An empty failure also covers the readable file, which holds Height=3, so defaults can be
    // expected only when a reason is given.
    if (!GetParam().failure.isEmpty()) {
        EXPECT_EQ(file.ReadString("Serial", "Baudrate", "def"), "def");
        EXPECT_EQ(file.ReadInteger("Form", "Height", 660), 660);
    }
}

// The last argument turns each case name into part of the test's name, so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ProfileReadFailure,
    ::testing::Values(
        UnreadableCase{"NoFile", [](const QString&) {}, QString()},
        UnreadableCase{"PlainFile", [](const QString& path) { WriteRaw(path, "[Form]\r\nHeight=3\r\n"); }, QString()},
        UnreadableCase{"EmptyFile", [](const QString& path) { WriteRaw(path, ""); }, QString()},
        UnreadableCase{"Folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path + "/inner")); },
                       QStringLiteral("it is a folder")}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

// Whatever a file holds, a key written can be read back, and only its own line changes.
TEST(ProfileText, WrittenKeyReadsBackOnAnyContent)
{
    // Mostly characters with a meaning in the format, so short random texts often form headers,
    // keys and broken line ends. 0x82 is the first byte of a two-byte character in code page 932
    // and often stands without its second half.
    const char alphabet[] = {'[', ']', '=', '\r', '\n', ' ', '\t', 'S', 's', 'K', 'k', '"', ';', '\0', char(0x82), 'x'};
    // The fixed seed gives the same 5000 texts on each run, so a failure can be repeated. The
    // lengths run from 0 to 39.
    std::mt19937 random(2047);
    for (int round = 0; round < 5000; ++round) {
        QByteArray content;
        const int length = int(random() % 40);
        for (int i = 0; i < length; ++i)
            content += alphabet[random() % sizeof(alphabet)];
        const QByteArray updated = ProfileText::WithValue(content, "s", "K", "v1");
        ASSERT_EQ(ProfileText::FindValue(updated, "S", "k"), QByteArray("v1")) << Visible(content);
        // Section and key change case between the calls, so this write must find the line made by
        // the first one.
        const QByteArray again = ProfileText::WithValue(updated, "S", "k", "v2");
        ASSERT_EQ(ProfileText::FindValue(again, "s", "K"), QByteArray("v2")) << Visible(content);
        // v1 and v2 are equally long, so a replaced line keeps the size. A second line such as
        // "k=v2\r\n" would add 6 bytes.
        ASSERT_EQ(again.size(), updated.size()) << Visible(content);
    }
}

}  // namespace
