#include "app/platform/child_lifetime.h"

#include <QProcess>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace casoru {

void endWithThisProcess(QProcess& process)
{
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: system calls only.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before the request took hold.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

}  // namespace casoru
