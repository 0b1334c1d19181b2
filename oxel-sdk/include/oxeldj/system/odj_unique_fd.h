// A file descriptor owned by one scope: closed when its owner goes, unless handed on.
#pragma once

#include <unistd.h>

class odj_unique_fd {
public:
    explicit odj_unique_fd(int fd = -1) : fd_(fd) {}
    odj_unique_fd(const odj_unique_fd &) = delete;
    odj_unique_fd &operator=(const odj_unique_fd &) = delete;
    ~odj_unique_fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor on: the owner no longer closes it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes it now; false when the close fails (a write the disk refused may only show here).
    bool close() {
        const int fd = release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};
