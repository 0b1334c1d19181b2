#include "sim_program.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int shell_status(int w) {
    if (WIFEXITED(w)) return WEXITSTATUS(w);
    if (WIFSIGNALED(w)) return 128 + WTERMSIG(w);
    return 1;
}

}  // namespace

bool SimProgram::start(const std::vector<std::string> &argv, const std::string &root) {
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // The environment is made before the fork: the child of a threaded process may only exec.
    // The program's screen is the display window: it never needs a window or a sound card of the
    // PC, so SDL inside it runs on its dummy drivers unless the caller chose otherwise.
    std::vector<std::string> env_text = {"ODJ_ROOT=" + root};
    if (!std::getenv("SDL_VIDEODRIVER")) env_text.push_back("SDL_VIDEODRIVER=dummy");
    if (!std::getenv("SDL_AUDIODRIVER")) env_text.push_back("SDL_AUDIODRIVER=dummy");
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "ODJ_ROOT=", 9) != 0) env_text.push_back(*e);
    std::vector<char *> env;
    for (auto &e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t simulator = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        std::perror("console-sim: fork");
        return false;
    }
    if (pid_ == 0) {
        // A simulator that is killed (a test's timeout) must not leave the program behind: oxel-dev
        // scans flat out and would spin for ever. Asked of the kernel before exec, so it holds for
        // the program; a simulator already gone by then is seen through getppid.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != simulator) _exit(127);
        execvpe(args[0], args.data(), env.data());
        static const char msg[] = "console-sim: cannot start the program\n";
        ssize_t ignored = write(2, msg, sizeof msg - 1);
        (void)ignored;
        _exit(127);
    }
    return true;
}

bool SimProgram::exited(int &status) {
    if (!done_ && pid_ > 0) {
        int w = 0;
        if (waitpid(pid_, &w, WNOHANG) == pid_) {
            done_ = true;
            status_ = shell_status(w);
        }
    }
    status = status_;
    return done_ || pid_ <= 0;
}

int SimProgram::terminate() {
    int status = 0;
    if (exited(status)) return status;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {  // three seconds to tidy up
        if (exited(status)) return status == 128 + SIGTERM ? 0 : status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    int w = 0;
    waitpid(pid_, &w, 0);
    done_ = true;
    status_ = shell_status(w);
    return status_;
}
