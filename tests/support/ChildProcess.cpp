/*
 * Installs a modifier that runs in the child before its program starts.
 */
#include "support/ChildProcess.h"

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>

void EndWithThisProcess(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}
