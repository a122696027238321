// --help on Linux names Linux's settings place and port rules, and nothing of Windows.
#include <gtest/gtest.h>

#include <QStringList>

#include "platform/CommandLineHelp.h"

namespace {

// Checks the help text for phrases it must hold, words it must not, and its layout: a final line
// break, lines of at most 79 characters, and printable ASCII only. Phrases are matched exactly, so
// those that contain a line break also fix where the text wraps.
TEST(PosixCommandLineHelp, NamesLinuxsSettingsPlaceAndPortRulesOnly)
{
    const QString text = SystemHelpText();
    const char* own[] = {
        "-display :1",
        "Settings: $XDG_CONFIG_HOME/Wirlex.ini (default ~/.config/Wirlex.ini)",
        "/dev/ttyS<k> is COM<k+1>",
        "/dev/ttyUSB<k> COM<k+33>",
        "/dev/ttyACM<k>\nCOM<k+65>",
        "a link COM<n> in $XDG_CONFIG_HOME/Wirlex/ports/ (default\n~/.config/Wirlex/ports/)",
    };
    for (const char* phrase : own)
        EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase;
    for (const char* foreign : {"LOCALAPPDATA", "AppData", "HKEY_", "Device Manager", "C:\\", "Windows"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(foreign))) << foreign;

    ASSERT_TRUE(text.endsWith(u'\n'));
    // The final break is cut off first, or the split would add an empty last line.
    for (const QString& line : text.chopped(1).split(u'\n')) {
        EXPECT_LE(line.size(), 79) << line.toStdString();
        for (QChar c : line)
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << line.toStdString();
    }
}

}  // namespace
