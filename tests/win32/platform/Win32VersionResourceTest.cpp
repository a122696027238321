// The version resource the build makes, read back through the system's version
// functions.
#include <windows.h>

#include <gtest/gtest.h>

#include <QFile>

#include "platform/VersionResource.h"
#include "support/TestEnvironment.h"

namespace {

QString Query(const QByteArray& block, const QString& path)
{
    TVersionValue value;
    return VerQueryValue(block, path, value) ? value.Text() : QStringLiteral("<none>");
}

TEST(Win32VersionResource, ProgramCarriesTheProjectVersion)
{
    const QString program = ProgramFilePath();
    ASSERT_GT(VersionInfoSize(program), 0u);
    const QByteArray block = VersionInfo(program);
    ASSERT_FALSE(block.isEmpty());

    TVersionValue translation;
    ASSERT_TRUE(VerQueryValue(block, "\\VarFileInfo\\Translation", translation));
    EXPECT_FALSE(translation.IsText);
    ASSERT_EQ(translation.Translations().size(), 1);
    // The low word is the language (0x0411) and the high word the code page (0x03A4 = 932). String
    // paths put the language first, hence 041103A4 in the lookups below.
    EXPECT_EQ(translation.Translations().first(), 0x03A40411u);  // Japanese, code page 932

    const struct {
        const char* key;
        QString expected;
    } strings[] = {
        {"FileVersion", "1.5.0.0"},
        {"ProductName", "Wirlex"},
        {"ProductVersion", "1.3.0.20090327"},
        {"OriginalFilename", "Wirlexon"},
        {"FileDescription", QStringLiteral("シリアル通信プログラム")},
        {"PrivateBuild", "<none>"},
    };
    for (const auto& s : strings)
        EXPECT_EQ(Query(block, QStringLiteral("\\StringFileInfo\\041103A4\\") + s.key), s.expected) << s.key;

    TVersionValue fixed;
    ASSERT_TRUE(VerQueryValue(block, "\\", fixed));
    // Must hold before the memcpy, which reads sizeof(info) bytes from the value whatever its real
    // length.
    ASSERT_EQ(fixed.Data.size(), qsizetype(sizeof(VS_FIXEDFILEINFO)));
    VS_FIXEDFILEINFO info{};
    memcpy(&info, fixed.Data.constData(), sizeof(info));
    EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
    // The high word is the major number and the low word the minor: 0x00010005 is 1.5, and with a
    // zero low half it matches the string 1.5.0.0.
    EXPECT_EQ(info.dwFileVersionMS, 0x00010005u);
    EXPECT_EQ(info.dwFileVersionLS, 0x00000000u);
    EXPECT_EQ(info.dwProductVersionMS, 0x00010005u);
    EXPECT_EQ(info.dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(info.dwFileOS, 4u);  // VOS__WINDOWS32
    EXPECT_EQ(info.dwFileType, 1u);  // an application
}

TEST(Win32VersionResource, FilesWithoutVersionInformationHaveNone)
{
    const QString text = TemporaryHome() + "/plain.txt";
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no version here");
    file.close();
    // Two ways to have no version: a file that exists without the resource, and a path where no
    // file is.
    for (const QString& path : {text, TemporaryHome() + "/missing.exe"}) {
        EXPECT_EQ(VersionInfoSize(path), 0u) << qPrintable(path);
        EXPECT_TRUE(VersionInfo(path).isEmpty()) << qPrintable(path);
    }
    TVersionValue value;
    // An empty block has not even a root entry, so the query has to report failure.
    EXPECT_FALSE(VerQueryValue(QByteArray(), "\\", value));
}

}  // namespace
