// The program under test: started as a child with ODJ_ROOT set to the simulator's root, so both
// map the same window files; ended by the simulator when its run is over.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class SimProgram {
public:
    // Starts argv[0] (looked up on PATH) with the arguments; false when it cannot be started.
    // Call it from the main thread: the program gets SIGTERM when that thread (the simulator) dies.
    bool start(const std::vector<std::string> &argv, const std::string &root);
    // True once the program has ended; `status` then holds its exit status (128 + signal when a
    // signal ended it, as a shell reports it).
    bool exited(int &status);
    // Asks the program to end (SIGTERM), insists after a grace period (SIGKILL), and returns its
    // status. Ending on that SIGTERM is the end the run asked for and counts as status 0; a program
    // that had to be killed reports 137 (it hung), one that crashed on the way out 128 + signal.
    int terminate();

private:
    pid_t pid_ = -1;
    bool done_ = false;
    int status_ = 0;
};
