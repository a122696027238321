/*
 * Checks which URL ShellOpen hands on for a target, through a hook that records the URL and
 * reports success. Each test starts with an existing manual/index.html and an empty record.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/Shell.h"
#include "support/TestEnvironment.h"

namespace {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShellOpenHook = [this](const QUrl& url) {
            Opened.append(url);
            return true;
        };
        // Relative targets are resolved against the working directory, which stays changed after
        // the test.
        QDir::setCurrent(TemporaryHome());
        QDir().mkpath("manual");
        QFile page("manual/index.html");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    // The hook captures this, so it must not outlive the fixture.
    void TearDown() override { ShellOpenHook = nullptr; }

    QList<QUrl> Opened;
};

TEST_F(ShellTest, OpensPagesAndRelativeFilesThroughTheHook)
{
    const QUrl page = QUrl::fromLocalFile(TemporaryHome() + "/manual/index.html");
    const struct {
        const char* target;
        QUrl url;
    } cases[] = {
        {".\\manual\\index.html", page},
        {"manual/index.html", page},
        {"https://example.com/wirlex/", QUrl("https://example.com/wirlex/")},
    };
    for (const auto& c : cases) {
        // Emptied so that each case must hand on exactly one URL.
        Opened.clear();
        EXPECT_TRUE(ShellOpen(QString::fromUtf8(c.target))) << c.target;
        EXPECT_EQ(Opened, QList<QUrl>{c.url}) << c.target;
    }
}

TEST_F(ShellTest, MissingFileIsAFailureAndNotHandedOn)
{
    EXPECT_FALSE(ShellOpen(".\\manual\\missing.html"));
    EXPECT_TRUE(Opened.isEmpty());
}

}  // namespace
