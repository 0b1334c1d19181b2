// The README's commands that run something from the build folder (the simulator's example, the
// starter songs, the demos), run word for word on roots that start empty, and the build command
// the README gives for them on a fresh clone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo_readme_run.h"
#include "sim_test_frames.h"
#include "support/odj_test_root.h"

namespace fs = std::filesystem;

namespace {

struct readme_block {
    std::string section;  // the "## " heading it stands under
    std::string text;     // the commands, with their indent taken off
};

// The README's command blocks (lines indented by four spaces) that name something in `build/`.
std::vector<readme_block> readme_build_blocks() {
    std::ifstream in(odj_test_source_dir() + "/README.md");
    std::vector<readme_block> out;
    std::string section, line;
    readme_block block;
    auto close = [&] {
        if (block.text.find("build/") != std::string::npos) out.push_back(block);
        block = {section, ""};
    };
    while (std::getline(in, line)) {
        if (line.rfind("    ", 0) == 0) {
            block.text += line.substr(4) + "\n";
            continue;
        }
        if (line.empty() && !block.text.empty()) continue;  // a blank line inside a block
        close();
        if (line.rfind("## ", 0) == 0) section = line.substr(3);
        block.section = section;
    }
    close();
    return out;
}

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// A checkout as a fresh clone has it once the build has run: its scripts, and its build folder (this
// build's). The README's commands are run from there.
std::string make_checkout(const std::string &dir) {
    fs::create_directories(dir);
    fs::create_directory_symlink(odj_test_source_dir() + "/scripts", dir + "/scripts");
    fs::create_directory_symlink(fs::path(ODJ_RES_DIR).parent_path(), dir + "/build");
    return dir;
}

class ReadmeCommands : public OdjRootTest {};

// Each block on a root of its own under this test's root: "/tmp/..." is taken as below it. A run
// the README shows in a window runs headless with a script that lets three seconds pass (the
// waveform demo draws once its deck has loaded the song, as its own test waits for) and snaps the
// display (but for the deck demo, which draws nothing); the README's own headless example keeps its
// script.
TEST_F(ReadmeCommands, EveryBuildCommandRunsOnAFreshRoot) {
    const std::string checkout = make_checkout(root() + "/checkout");
    const std::vector<readme_block> blocks = readme_build_blocks();
    std::set<std::string> sections;
    for (const readme_block &b : blocks) sections.insert(b.section);
    for (const char *s : {"Console simulator", "UI demo", "Menu demo", "Deck demo", "Waveform demo", "Widget demo"})
        EXPECT_TRUE(sections.count(s)) << "no command of the README's \"" << s << "\" was found";
    int n = 0;
    for (const readme_block &b : blocks) {
        SCOPED_TRACE(b.section + ":\n" + b.text);
        const std::string run = root() + "/run" + std::to_string(n++);
        const std::string frames = run + "/frames", script = run + "/look.txt";
        fs::create_directories(frames);
        const bool draws = b.section != "Deck demo";
        std::ofstream(script) << (draws ? "wait 3000\nsnap look\n" : "wait 3000\n");
        std::string commands = replace_all(b.text, "/tmp/", run + "/tmp/");
        const bool windowed = commands.find("console-sim/console-sim") != std::string::npos &&
                              commands.find("--headless") == std::string::npos;
        if (windowed)
            commands =
                replace_all(commands, "console-sim/console-sim ",
                            "console-sim/console-sim --headless --script " + script + " --frames " + frames + " ");
        const std::string file = run + "/commands.sh";
        std::ofstream(file) << "set -euo pipefail\ncd " << checkout << "\n" << commands;
        const demo_readme_run_result r = demo_readme_run_logged({"/bin/bash", file}, {}, run + "/output.txt");
        ASSERT_EQ(r.status, 0) << r.output;
        if (windowed && draws) {
            EXPECT_GT(sim_test::lit_pixels(sim_test::read_png(frames + "/look.png"), 0, 0, 128, 64), 100) << r.output;
        }
    }
}

// On a fresh clone nothing is built yet: the README's build command must build every program it
// runs from `build/`. A stand-in for cmake notes what it is asked to build (and the package check
// finds everything installed), so the command runs in a moment; its folders are this test's.
TEST_F(ReadmeCommands, TheBuildCommandBuildsEveryProgramTheyRun) {
    const std::string bin = root() + "/bin", asked = root() + "/cmake-calls.txt";
    fs::create_directories(bin);
    auto stand_in = [&](const std::string &name, const std::string &body) {
        std::ofstream(bin + "/" + name) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(bin + "/" + name, fs::perms::owner_all);
    };
    stand_in("cmake", "echo \"$*\" >> '" + asked + "'");
    stand_in("dpkg-query", "printf 'install ok installed'");
    stand_in("apt-get", "echo 'the test asked for no package' >&2; exit 1");
    stand_in("sudo", "echo 'the test asked for no package' >&2; exit 1");

    std::ifstream readme_in(odj_test_source_dir() + "/README.md");
    std::stringstream readme;
    readme << readme_in.rdbuf();
    const std::string text = readme.str();
    ASSERT_NE(text.find("scripts/run-console.sh --build"), std::string::npos) << "the README gives no build command";

    const demo_readme_run_result r =
        demo_readme_run_logged({"/bin/bash", odj_test_source_dir() + "/scripts/run-console.sh", "--build"},
                               {"PATH=" + bin + ":/usr/bin:/bin", "ODJ_BUILD_DIR=" + root() + "/build",
                                "ODJ_RUN_ROOT=" + root() + "/run-root"},
                               root() + "/output.txt");
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream calls_in(asked);
    std::stringstream calls;
    calls << calls_in.rdbuf();
    std::set<std::string> built;
    for (std::string line; std::getline(calls, line);) {
        std::istringstream words(line);
        bool targets = false;
        for (std::string w; words >> w;) {
            if (w.rfind("--", 0) == 0) targets = w == "--target";
            if (targets && w != "--target") built.insert(w);
        }
    }
    EXPECT_TRUE(built.count("odj-res")) << calls.str();
    const std::regex program(R"(build/((tools/)?[a-z0-9-]+)/([a-z0-9-]+))");
    int named = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), program); it != std::sregex_iterator(); ++it) {
        ++named;
        EXPECT_TRUE(built.count((*it)[3].str())) << (*it)[0].str() << " is not built by the build command:\n"
                                                 << calls.str();
    }
    EXPECT_GT(named, 5);
}

// `scripts/run-console.sh --install` on a fresh root, as the README's "Launcher and installer" tells
// it: "Bad Installer" at once (no install request), and choosing it finds no `oxel-config` to hand
// back to; the lines it prints are the ones the README quotes, and the run ends with status 0.
TEST_F(ReadmeCommands, TheInstallerOnAFreshRootDoesWhatTheReadmeSays) {
    const std::string run = root() + "/install", frames = run + "/frames", script = run + "/gestures.txt";
    fs::create_directories(frames);
    std::ofstream(script) << "wait 1000\npress JOG\nwait 50\nrelease JOG\nwait 1000\n";
    const demo_readme_run_result prepared =
        demo_readme_run_logged({"/bin/bash", odj_test_source_dir() + "/scripts/prepare-root.sh", run + "/root"},
                               {"ODJ_BUILD_DIR=" + fs::path(ODJ_RES_DIR).parent_path().string()}, run + "/prepare.txt");
    ASSERT_EQ(prepared.status, 0) << prepared.output;
    const demo_readme_run_result r =
        demo_readme_run_logged({ODJ_CONSOLE_SIM_EXE, "--root", run + "/root", "--headless", "--script", script,
                                "--frames", frames, "--", ODJ_OXEL_INSTALL_EXE},
                               {}, run + "/output.txt");
    EXPECT_EQ(r.status, 0) << r.output;
    std::ifstream readme_in(odj_test_source_dir() + "/README.md");
    std::stringstream readme;
    readme << readme_in.rdbuf();
    // The README wraps its lines: it is read with its line breaks as spaces.
    const std::string text = replace_all(readme.str(), "\n", " ");
    for (const char *line : {"odj_registry_create_launch_req: no application named oxel-config",
                             "ODJ Registry failed to write launch request.", "This is a brick-able error."}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " is not printed:\n" << r.output;
        EXPECT_NE(text.find(std::string("\"") + line + "\""), std::string::npos) << line << " is not in the README";
    }
    EXPECT_FALSE(fs::exists(run + "/root/etc/registry/launch-req/new_launch_req")) << "no request is written";
}

}  // namespace
