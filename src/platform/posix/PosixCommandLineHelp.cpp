/*
 * Returns the platform part of the command-line help as one fixed text; device numbers start at 0,
 * so /dev/ttyUSB0 is COM33 and /dev/ttyACM0 is COM65.
 */
#include "platform/CommandLineHelp.h"

QString SystemHelpText()
{
    return QStringLiteral(
        "Qt's own options work as in any Qt program, e.g. -platform offscreen,\n"
        "-style fusion, -display :1.\n"
        "\n"
        "Settings: $XDG_CONFIG_HOME/Wirlex.ini (default ~/.config/Wirlex.ini).\n"
        "Ports: /dev/ttyS<k> is COM<k+1>, /dev/ttyUSB<k> COM<k+33>, /dev/ttyACM<k>\n"
        "COM<k+65>; a link COM<n> in $XDG_CONFIG_HOME/Wirlex/ports/ (default\n"
        "~/.config/Wirlex/ports/) adds any other serial device.\n");
}
