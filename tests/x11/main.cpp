// Tests of what only a real window system shows: captions as the window manager reads
// them, and window sizes with a frame around them. Each test process starts its own X
// server and window manager (XServer.h) and runs the program's windows on it.
#include <gtest/gtest.h>

#include <cstdio>

#include "XServer.h"
#include "support/TestEnvironment.h"
#include "ui/Application.h"

// Under LeakSanitizer: the X11 platform plugin talks to the desktop bus, and the bus
// library keeps a buffer to the end of the process on purpose. Nothing of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();  // listing needs no display

    UseTemporaryHome();
    TXServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "No X display for the window-system tests: %s\n", server.Error().c_str());
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(server.Display()));
    qputenv("QT_QPA_PLATFORM", "xcb");  // over the offscreen default of the other window tests
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Wirlexon"));
    app.SetHelpFile(QStringLiteral("WIRLEX.HLP"));
    return RUN_ALL_TESTS();
}
