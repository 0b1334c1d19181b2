// A commit cut short as a power loss cuts it: run in a child process that ends on the spot before
// a chosen change on the disk, leaving whatever it had done so far.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "oxeldj/system/installer/odj_installer.h"
#include "system/installer/odj_installer_internal.h"

namespace commit_cut {

inline int cut_before = -1;
inline constexpr int kCut = 77, kFinished = 78;

inline void end_here(int change) {
    if (change == cut_before) _exit(kCut);
}

}  // namespace commit_cut

// Commits the installer in a child that ends before the commit's change number `change` (from 0).
// True when the child was cut there; false when the commit ran to its end first (it makes fewer
// changes) or the child could not run.
inline bool odj_test_commit_cut_before(odj_installer_t *installer, int change) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        commit_cut::cut_before = change;
        odj_installer_set_commit_step_hook(commit_cut::end_here);
        (void)odj_installer_commit(installer);
        _exit(commit_cut::kFinished);
    }
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == commit_cut::kCut;
}
