#pragma once

// A limit on the size of the files that the test process may write, for the saves that fail.

#include "SafeFile.h"

#include <sys/resource.h>

#include <csignal>

namespace filetest {

// Lowers the largest file size that this process may write while it lives: the system refuses
// a longer write with EFBIG ("File too large"), to root as well, whom permissions do not stop.
// The test process takes the limit as the program does, through the program's own start
// setting (takeFileSizeLimitAsWriteError); that the program makes it is seen from outside, in
// the program started under "ulimit -f" with the signal's default disposition.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        sigaction(SIGXFSZ, nullptr, &previous_);
        kalvor::takeFileSizeLimitAsWriteError();
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_{};
    struct sigaction previous_ {};
};

} // namespace filetest
