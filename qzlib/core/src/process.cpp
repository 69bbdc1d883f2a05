/*
 * Makes a QProcess child keep only descriptors 0 to 2 across exec by marking every higher
 * descriptor close-on-exec in the child just before exec.
 */
#include "qzlib/process.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qz {

void InheritOnlyStandardChannels(QProcess& process) {
#ifdef Q_OS_UNIX
    // Runs between fork and exec: system calls only, no allocation.
    process.setChildProcessModifier([] {
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
        // One call marks the whole range from descriptor 3 upward; only if it fails does the loop
        // below walk the descriptors one by one.
        if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
        rlimit limit{};
        // The loop's bound is the soft descriptor limit, or 65536 when the limit cannot be read or
        // is unlimited.
        const long last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                              ? long(limit.rlim_cur)
                              : 65536L;
        for (long fd = 3; fd < last; ++fd) {
            const int flags = fcntl(int(fd), F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
        }
    });
#else
    Q_UNUSED(process);
#endif
}

} // namespace qz
