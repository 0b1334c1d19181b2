// Programs run one after another on one console's root, each a short run on the simulator in
// lockstep: for the tests of what one program leaves for the next (their stores).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "sim_test_program_run.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace sim_test {

class ProgramsOnOneConsole : public OdjRootTest {
protected:
    // A short run of the program on the test's root, ended by its script's end; its files (script,
    // output) under `files`.
    void run(const char *program, const std::string &files) {
        const ProgramRun r = ProgramRun::start(program, root(), "wait 2500\n", root() + "/" + files);
        EXPECT_GE(sim_test_wait(r.pid, std::chrono::seconds(300)), 0) << files << " ends";
    }
    // No store was ever set aside as damaged or as another generation's.
    void expect_nothing_set_aside() const {
        namespace fs = std::filesystem;
        for (const char *dir : {"/etc/oxel_data", "/media/internal/.system"}) {
            if (!fs::exists(rooted(dir))) continue;
            for (const auto &entry : fs::directory_iterator(rooted(dir)))
                EXPECT_EQ(entry.path().filename().string().find(".damaged"), std::string::npos) << entry.path();
        }
    }
};

}  // namespace sim_test
