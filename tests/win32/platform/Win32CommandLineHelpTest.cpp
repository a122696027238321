// --help on Windows names Windows's settings place and port list, and nothing of
// Linux: no XDG folders, no device files, no ports folder, no X display.
#include <gtest/gtest.h>

#include <QStringList>

#include "platform/CommandLineHelp.h"

namespace {

TEST(Win32CommandLineHelp, NamesWindowssSettingsPlaceAndPortListOnly)
{
    const QString text = SystemHelpText();
    const char* own[] = {
        "Settings: Wirlex.ini in the local application-data folder",
        "%LOCALAPPDATA%\\Wirlex.ini",
        "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM",
        "Device Manager",
        "-platform offscreen",
    };
    for (const char* phrase : own)
        EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase;
    for (const char* foreign : {"XDG", "/dev/", "~/", ".config", "ports/", "-display", "tty", "link"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(foreign))) << foreign;

    ASSERT_TRUE(text.endsWith(u'\n'));
    for (const QString& line : text.chopped(1).split(u'\n')) {
        EXPECT_LE(line.size(), 79) << line.toStdString();
        for (QChar c : line)
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << line.toStdString();
    }
}

}  // namespace
