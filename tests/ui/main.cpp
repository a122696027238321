// Window tests run offscreen on real widgets, in a process of their own with a fresh
// HOME, and record message boxes instead of blocking on them.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "support/TestEnvironment.h"
#include "ui/app/Application.h"

int main(int argc, char** argv)
{
    UseTemporaryHome();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Wirlexon"));
    app.SetHelpFile(QStringLiteral("WIRLEX.HLP"));
    RecordMessageBoxes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
