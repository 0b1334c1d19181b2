// What the programs' end-to-end tests share: a headless run of a program on the console simulator in
// lockstep, with the gestures its script is made of.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "sim_test_frames.h"
#include "sim_test_run.h"

namespace sim_test {

// A press and release of a button or an encoder's switch, long enough for the debouncing.
inline std::string tap(const std::string &key) { return "press " + key + "\nwait 50\nrelease " + key + "\nwait 100\n"; }

// A button or switch tapped with NAV held.
inline std::string with_nav(const std::string &key) {
    return "press NAV\nwait 50\npress " + key + "\nwait 50\nrelease " + key + "\nwait 50\nrelease NAV\nwait 100\n";
}

// The jog turned `rows` rows of a menu (negative: up), two detents (eight quadrature steps) at a
// time. A menu's scroll filter moves a little over a row a detent and its spring pulls it back to
// the nearest row while it settles; in longer turns at once the excess would add up.
inline std::string jog_rows(int rows) {
    std::string s;
    for (int left = std::abs(rows); left > 0; left -= 2)
        s += std::string("turn JOG ") + (rows < 0 ? "-" : "") + (left >= 2 ? "8" : "4") + "\nwait 100\n";
    return s;
}
// A turn past the end of a menu of a dozen rows: it stops on the last.
inline const std::string kJogToBottom = "turn JOG 60\nwait 300\n";
// Back one menu: NAV closes the whole browser, so a menu is left by its header's back row, above
// its first.
inline std::string back() { return "turn JOG -60\nwait 300\n" + tap("JOG") + "wait 400\n"; }

// The on-screen keyboard's rows of keys: 'a' to 'z' at 0 to 25, '1' to '9' and '0' at 26 to 35,
// then the symbols, space 46, shift 47, backspace 48, insert 49, Cancel 50 and Okay 51.
inline constexpr int kKeySpace = 46, kKeyBackspace = 48, kKeyCancel = 50, kKeyOkay = 51;
inline int keyboard_index(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= '1' && c <= '9') return 26 + (c - '1');
    if (c == '0') return 35;
    return kKeySpace;
}

// Typing on a text input that has just opened (its keyboard on the space key, the cursor at the
// text's end): the last `erase` characters erased, `word` (lower-case letters, digits and spaces)
// typed after what is left, then Okay, or Cancel with `okay` false.
inline std::string type_text(int erase, const std::string &word, bool okay = true) {
    std::string s;
    int at = kKeySpace;
    auto go = [&](int key) {
        s += jog_rows(key - at);
        at = key;
    };
    if (erase > 0) go(kKeyBackspace);
    for (int i = 0; i < erase; ++i) s += tap("JOG");
    for (char c : word) {
        go(keyboard_index(c));
        s += tap("JOG");
    }
    go(okay ? kKeyOkay : kKeyCancel);
    return s + tap("JOG") + "wait 400\n";
}

// A database as a run leaves it (`path` as the system names it), opened read-only while the run
// holds.
class DbReader {
public:
    explicit DbReader(const char *path) {
        if (sqlite3_open_v2(odj_path(path).c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            sqlite3_busy_timeout(db_, 5000);
    }
    ~DbReader() { sqlite3_close(db_); }
    DbReader(const DbReader &) = delete;
    DbReader &operator=(const DbReader &) = delete;

    // Each column of each row the query gives, as text.
    std::vector<std::vector<std::string>> rows(const std::string &sql) const {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const unsigned char *text = sqlite3_column_text(stmt, c);
                row.emplace_back(text ? reinterpret_cast<const char *>(text) : "");
            }
            out.push_back(row);
        }
        sqlite3_finalize(stmt);
        return out;
    }
    // The first column of the first row, or "" when the query gives none.
    std::string one(const std::string &sql) const {
        const auto r = rows(sql);
        return r.empty() || r[0].empty() ? "" : r[0][0];
    }

private:
    sqlite3 *db_ = nullptr;
};

// A headless run of a program on the simulator, its script given, under the test's root (the
// resources copied to where the console keeps them). The run's own files (its script, frames,
// sound and output) go into `files`, the root itself when not given: runs one after another on
// one root each keep theirs. With `audio_in` (a 16-bit stereo WAV) the inputs 1/2 play that file.
struct ProgramRun {
    std::string root, frames, script, out, err, log, out_2;  // out_2: output 2's sound
    pid_t pid = -1;

    static ProgramRun start(const std::string &program, const std::string &test_root, const std::string &gestures,
                            std::string files = "", const std::string &audio_in = "") {
        namespace fs = std::filesystem;
        if (files.empty()) files = test_root;
        fs::create_directories(files);
        ProgramRun r{test_root,           files + "/frames",     files + "/gestures.txt",
                     files + "/out.wav",  files + "/stderr.txt", files + "/stdout.txt",
                     files + "/out-2.wav"};
        fs::create_directories(test_root + "/root/res");
        fs::copy(ODJ_RES_DIR, test_root + "/root/res",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::ofstream(r.script) << gestures;
        const std::string cmd = std::string("exec '") + ODJ_CONSOLE_SIM_EXE + "' --root '" + test_root +
                                "' --headless --script '" + r.script + "' --frames '" + r.frames + "' --audio-out '" +
                                r.out + "' --audio-out-2 '" + r.out_2 + "'" +
                                (audio_in.empty() ? "" : " --audio-in '" + audio_in + "'") + " -- '" + program +
                                "' 2>'" + r.err + "' >'" + r.log + "'";
        r.pid = sim_test_start({"/bin/sh", "-c", cmd});
        return r;
    }

    bool running() const { return waitpid(pid, nullptr, WNOHANG) == 0; }

    // Waits for the script's `hold NAME`: true once the run stands still there, false when the
    // run ended first.
    bool reached(const std::string &hold) const {
        const std::string marker = frames + "/" + hold + ".hold";
        while (!std::filesystem::exists(marker))
            if (!running())
                return std::filesystem::exists(marker);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
    }
    // Lets the run go on from its hold.
    void go_on(const std::string &hold) const { std::filesystem::remove(frames + "/" + hold + ".hold"); }
    // Lets `ms` of the program's time pass while the run stands at `hold`, then holds again; false
    // when the run ended first, or the step was not over after `bound` of wall time.
    bool step(const std::string &hold, int ms, std::chrono::seconds bound = std::chrono::seconds(120)) const {
        const std::string file = frames + "/" + hold + ".step";
        std::ofstream(file + ".tmp") << ms;
        std::filesystem::rename(file + ".tmp", file);
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::filesystem::exists(file))
            if (!running() || std::chrono::steady_clock::now() > end)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }
    // At `hold`, waits for what the program's own threads do while its frames stand still; where
    // they also need a frame (a hand-over, a song to store), the program's time passes a step at a
    // time, so the wait ends however slow the machine. False once the run ended or `bound` of wall
    // time passed without `ready`.
    template <class Ready>
    bool step_until(const std::string &hold, Ready &&ready,
                    std::chrono::seconds bound = std::chrono::seconds(300)) const {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            for (int i = 0; i < 25; ++i) {
                if (ready()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (std::chrono::steady_clock::now() > end || !step(hold, STEP_MS)) return ready();
        }
    }
    static constexpr int STEP_MS = 100;
    // Waits for the hold, runs `check` while the run stands still there, then lets it go on.
    template <class Check>
    void at_hold(const std::string &hold, Check &&check) const {
        SCOPED_TRACE(hold);
        const bool held = reached(hold);
        EXPECT_TRUE(held) << "the run reaches the hold";
        if (!held) return;
        check();
        go_on(hold);
    }

    // What the program has printed so far.
    std::string printed() const {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    sim_test::Frame frame(const std::string &name) const { return sim_test::read_png(frames + "/" + name + ".png"); }
};

// The lit pixels of a snapped frame's rectangle [x0, x1) x [y0, y1); 0 (and a failure) when the run
// snapped no such frame.
inline int lit(const ProgramRun &run, const char *snap, int x0, int y0, int x1, int y1) {
    const Frame f = run.frame(snap);
    EXPECT_FALSE(f.grey.empty()) << snap;
    return f.grey.empty() ? 0 : lit_pixels(f, x0, y0, x1, y1);
}

}  // namespace sim_test
