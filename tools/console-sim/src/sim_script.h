// Panel scripts: the gestures of a headless run, one command per line.
//
//   wait MS               let MS milliseconds pass (0 to 3600000; the display and audio go on)
//   turn NAME STEPS       turn an encoder by STEPS quadrature steps, signed (negative: to the
//                         left; at most 1000 either way); NAME is VOL, JOG, TONE1, TONE2 or TONE3.
//                         Each step (one state
//                         of the quadrature phases) is held 12 ms, long enough for the 800 us
//                         control cycle to see it; the command returns when the last step has
//                         been held.
//   press NAME            hold an encoder's switch (VOL JOG TONE1 TONE2 TONE3) or a button
//   release NAME          (HOTCUE PLAY NAV FN1 FN2 FN3), or let it go
//   fader NAME VALUE      move CH1, CH2 or XF to VALUE, 0 to 255
//   snap NAME             write the current display as NAME.png in the frames folder: 128 x 64,
//                         one grey level per pixel as the M7 shows it (16 levels, 0 to 255).
//                         NAME is a plain file name (letters, digits, '-', '_', '.').
//   quit                  end the run here
//
// Blank lines and lines starting with '#' are skipped; words are separated by blanks. When the
// script ends (or quits) the simulator ends the program; when the program ends first, the rest of
// the script is skipped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim_display.h"
#include "sim_panel.h"

struct SimCommand {
    enum Kind { WAIT, TURN, PRESS, RELEASE, FADER, SNAP, QUIT } kind;
    SimPanelInput input{SimPanelInput::ENCODER, 0};
    int value = 0;
    std::string name;  // snap
    int line = 0;
};

// What a script may ask: no more than a panel can do in one gesture.
inline constexpr int SIM_SCRIPT_MAX_WAIT_MS = 3'600'000;
inline constexpr int SIM_SCRIPT_MAX_TURN_STEPS = 1000;

// Parses a script; on a mistake prints "FILE:LINE: ..." and returns false.
bool sim_script_parse(const std::string &path, const std::string &text, std::vector<SimCommand> &out);
// Reads and parses the script file at `path`: false (with a message) when it is not a readable
// regular file or has a mistake.
bool sim_script_load(const std::string &path, std::vector<SimCommand> &out);

class SimScriptRunner {
public:
    SimScriptRunner(std::vector<SimCommand> commands, SimPanel &panel, SimDisplay &display,
                    std::string frames_dir);
    ~SimScriptRunner();
    void start();
    // Cuts the run short (the program ended).
    void stop();
    bool done() const { return done_.load(); }
    // False when a command failed (a frame could not be written).
    bool ok() const { return ok_.load(); }

private:
    void run();
    bool wait_ms(int ms);  // false when stopped

    std::vector<SimCommand> commands_;
    SimPanel &panel_;
    SimDisplay &display_;
    std::string frames_dir_;
    std::atomic<bool> done_{false}, ok_{true};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
