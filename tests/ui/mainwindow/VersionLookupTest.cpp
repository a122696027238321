// The window's version lookup on the running program's own version block and on
// program files that lack one or lack its translation entry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <memory>

#include "platform/Errors.h"
#include "support/TestEnvironment.h"
#include "ui/mainwindow/Wirlex.h"

namespace {

QString CopyOfProgram(const QString& name, const QByteArray& from, const QByteArray& to)
{
    QFile program(QCoreApplication::applicationFilePath());
    EXPECT_TRUE(program.open(QIODevice::ReadOnly));
    QByteArray image = program.readAll();
    // Patch the path inside the version block: the occurrence behind an entry header
    // whose path length is the path's (the program's code holds the same text).
    for (qsizetype at = image.indexOf(from); !from.isEmpty() && at >= 0; at = image.indexOf(from, at + 1)) {
        if (at >= 8 && uint8_t(image[at - 8]) == from.size() && image[at - 7] == 0) {
            image.replace(at, to.size(), to);
            break;
        }
    }
    const QString path = TemporaryHome() + QLatin1Char('/') + name;
    QFile copy(path);
    EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(image);
    return path;
}

class VersionLookup : public ::testing::Test {
protected:
    std::unique_ptr<TWirlexForm> form = std::make_unique<TWirlexForm>();
};

TEST_F(VersionLookup, ReadsStringsOfTheRunningProgram)
{
    const struct {
        uint8_t index;
        const char* expected;
    } cases[] = {{3, "1.5.0.0"}, {9, "Wirlex"}, {8, ""}, {12, ""}};
    for (const auto& c : cases) {
        QString result;
        form->GetVersionInfo(c.index, result);
        EXPECT_EQ(result, QString::fromUtf8(c.expected)) << int(c.index);
    }
    QString kept = QStringLiteral("kept");
    form->GetVersionInfo(8, kept);
    EXPECT_EQ(kept, "kept");
}

TEST_F(VersionLookup, FileWithoutVersionInformationLeavesTheResult)
{
    const QString path = TemporaryHome() + QStringLiteral("/plain.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[System]\r\nVersion=1.5.0.0\r\n");
    file.close();
    QString result = QStringLiteral("kept");
    form->GetVersionInfo(3, result, path);
    EXPECT_EQ(result, "kept");
}

TEST_F(VersionLookup, BlockWithoutTranslationRaises)
{
    const QString path = CopyOfProgram("notranslation", "\\VarFileInfo\\Translation", "\\VarFileInfo\\Translatiox");
    QString result;
    try {
        form->GetVersionInfo(3, result, path);
        FAIL() << "no error";
    } catch (const EWirlexError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("情報の取得に失敗しました"));
    }
    EXPECT_EQ(result, "");
    // The unchanged copy answers like the program itself.
    form->GetVersionInfo(9, result, CopyOfProgram("unchanged", {}, {}));
    EXPECT_EQ(result, "Wirlex");
}

}  // namespace
