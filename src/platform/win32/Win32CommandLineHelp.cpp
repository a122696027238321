/*
 * Returns the help paragraphs that apply to Windows: where settings are kept and where the port
 * list comes from. The text is fixed; nothing is looked up at run time.
 */
#include "platform/CommandLineHelp.h"

QString SystemHelpText()
{
    return QStringLiteral(
        "Qt's own options work as in any Qt program, e.g. -platform offscreen,\n"
        "-style fusion.\n"
        "\n"
        "Settings: Wirlex.ini in the local application-data folder\n"
        "(%LOCALAPPDATA%\\Wirlex.ini, usually C:\\Users\\<user>\\AppData\\Local).\n"
        "Ports: the COM ports Windows has registered, as the Device Manager lists them\n"
        "under \"Ports (COM & LPT)\"; the registry key\n"
        "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM holds the list.\n");
}
