#pragma once

// Work of a test done in a child process: in a mount namespace of its own or as another user,
// so that neither the mounts nor the change of user reach the test or anyone else; what the
// child finds comes back to the test through a pipe.

#include <QByteArray>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace kalvor::testing {

// What a child process wrote, and whether it ended with exit code 0.
struct ChildReport {
    QByteArray said;
    bool exitedCleanly = false;
};

// Runs `work` in a child process and gives what it returned. The child ends by _exit, so that
// nothing of the test's own (exit handlers, buffered output, Qt's objects) runs in it twice.
inline ChildReport runInChild(const std::function<QByteArray()> &work) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {"no pipe to a child process\n", false};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return {"no child process\n", false};
    }
    if (child == 0) {
        ::close(ends[0]);
        const QByteArray said = work();
        for (qsizetype written = 0; written < said.size();) {
            const ssize_t n = ::write(ends[1], said.constData() + written, said.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ::_exit(1);
            written += n;
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    ChildReport report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        report.said.append(buffer, n);
    }
    ::close(ends[0]);
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    report.exitedCleanly = waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return report;
}

// In a child process: a mount namespace of its own, whose mounts no one else sees and which
// goes with the child; false without the privilege to make one.
inline bool ownMountNamespace() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// In a child process: the user "nobody" when the test runs as root, whom no permission stops;
// false when the change of user fails.
inline bool asNobodyWhenRoot() {
    return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
}

} // namespace kalvor::testing
