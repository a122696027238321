// The window's version lookup on Windows: the running program's VERSIONINFO resource,
// a file without one, and a copy of the program whose resource lost its translation
// entry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <memory>

#include "platform/Errors.h"
#include "support/TestEnvironment.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

// The size counts UTF-16 units, so "Wirlex" gives 12 bytes, without a terminator. The bytes are
// copied and outlive `text`.
QByteArray Utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// A copy of the running program with `from` replaced by `to` (same length) in its
// resources, where names are UTF-16.
QString CopyOfProgram(const QString& name, const QString& from, const QString& to)
{
    QFile program(QCoreApplication::applicationFilePath());
    EXPECT_TRUE(program.open(QIODevice::ReadOnly));
    QByteArray image = program.readAll();
    // Just the last match is replaced; earlier ones in the image stay as they are.
    const qsizetype at = image.lastIndexOf(Utf16(from));
    EXPECT_GE(at, 0) << qPrintable(from);
    // EXPECT_GE does not end the function, so a missing name must be kept away from replace().
    // Equal lengths keep every later offset in the image valid: "Translation" and "Translatiox"
    // both take 22 bytes.
    if (at >= 0)
        image.replace(at, from.size() * 2, Utf16(to));
    const QString path = TemporaryHome() + QLatin1Char('/') + name + QStringLiteral(".exe");
    // The destructor closes the file on return, so the caller finds the whole image on disk.
    QFile copy(path);
    EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(image);
    return path;
}

class Win32VersionLookup : public ::testing::Test {
protected:
    std::unique_ptr<TWirlexForm> form = std::make_unique<TWirlexForm>();
};

TEST_F(Win32VersionLookup, ReadsStringsOfTheRunningProgram)
{
    const struct {
        uint8_t index;
        QString expected;
    } cases[] = {{3, "1.5.0.0"}, {9, "Wirlex"}, {2, QStringLiteral("シリアル通信プログラム")}, {8, ""}, {12, ""}};
    for (const auto& c : cases) {
        QString result;
        form->GetVersionInfo(c.index, result);
        EXPECT_EQ(result, c.expected) << int(c.index);
    }
    // The empty results above start out empty, so they cannot tell an untouched string from a
    // cleared one. Index 8 is asked again with text already in the result.
    QString kept = QStringLiteral("kept");
    form->GetVersionInfo(8, kept);
    EXPECT_EQ(kept, "kept");
}

TEST_F(Win32VersionLookup, FileWithoutVersionInformationLeavesTheResult)
{
    // The text holds a version number, which must not be picked up: the lookup reads resources,
    // not file contents.
    const QString path = TemporaryHome() + QStringLiteral("/plain.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[System]\r\nVersion=1.5.0.0\r\n");
    // Closing writes out the buffered text before the lookup opens the file by its path.
    file.close();
    QString result;
    form->GetVersionInfo(3, result, path);
    EXPECT_EQ(result, "");
}

TEST_F(Win32VersionLookup, MissingTranslationRaisesTheLookupError)
{
    const QString path = CopyOfProgram("notranslation", "Translation", "Translatiox");
    QString result;
    try {
        form->GetVersionInfo(3, result, path);
        FAIL() << "no error";
    } catch (const EWirlexError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("情報の取得に失敗しました"));
    }
    EXPECT_EQ(result, "");
    QString unchanged;
    // The counter-check: a copy made the same way with nothing altered still answers, so the error
    // above comes from the renamed entry and not from copying.
    form->GetVersionInfo(9, unchanged, CopyOfProgram("unchanged", "Translation", "Translation"));
    EXPECT_EQ(unchanged, "Wirlex");
}

}  // namespace
