// Panel scripts: the gestures of a headless run, one command per line.
//
//   wait MS               let MS milliseconds pass (0 to 3600000; the display and audio go on)
//   turn NAME STEPS       turn an encoder by STEPS quadrature steps, signed (negative: to the
//                         left; at most 1000 either way); NAME is VOL, JOG, TONE1, TONE2 or TONE3
//   press NAME            hold an encoder's switch (VOL JOG TONE1 TONE2 TONE3) or a button
//   release NAME          (HOTCUE PLAY NAV FN1 FN2 FN3), or let it go
//   fader NAME VALUE      move CH1, CH2 or XF to VALUE, 0 to 255
//   snap NAME             write the current display as NAME.png in the frames folder: 128 x 64,
//                         one grey level per pixel as the M7 shows it (16 levels, 0 to 255).
//                         NAME is a plain file name (letters, digits, '-', '_', '.').
//   hold NAME             hold the run: write the empty file NAME.hold in the frames folder and
//                         go on once it is gone (a test reads what the run left so far, then
//                         removes it). NAME as for snap. Meanwhile a test may write NAME.step
//                         holding MS: the program's time passes MS, the run holds again and the
//                         step file goes (a test waiting on the program's own threads lets its
//                         frames run on this way, however slow the machine).
//   usb-status FILE       play the USB service: write FILE's bytes over the program's USB status
//                         file (/etc/oxel_data/usb_status under the root, made when missing) and go
//                         on once the program has read it. FILE is relative to the script's folder,
//                         or absolute.
//   usb-status-remove     play the USB service: remove the program's USB status file
//   usb-answer            play the USB service: once the program has written a whole mode request
//                         (/etc/oxel_data/usb_request), make the gadget's function folders match it,
//                         remove the request, write the status it asks for (switch done, no reboot)
//                         and go on once the program has read that, as usb-status does
//   quit                  end the run here
//
// Blank lines and lines starting with '#' are skipped; words are separated by blanks. When the
// script ends (or quits) the simulator ends the program; when the program ends first, the rest of
// the script is skipped.
//
// In lockstep (headless runs) every command goes in step with the program, and the program's time
// (see SimLockstep) passes only in the script's waits and while it waits for the program: each
// quadrature state of a turn is held until the program has completed a whole scan after it (and
// every TURN_STATES_PER_FRAME states the program draws a frame, so a 24-slot event ring read once
// per frame cannot overflow); a press, release or fader move is held SETTLE_SCANS scans, enough for
// the input state machines to report it (a release is reported a scan later and then debounced);
// the program's time passes meanwhile as its scans take it (800 us each). A program whose scans
// keep no time (a bring-up scan flat out) has its time stand still for them instead. A snap lets the program's time
// pass until it has drawn one more frame and writes that; a wait lets MS of the program's time pass (and the threads
// due at its end have their turn); a hold lets none pass, however long the marker stays; usb-status lets none pass
// while the program's own watcher reads the file (up to USB_READ_TIMEOUT_MS of wall time, after which the run ends and
// fails); usb-answer lets the program's time pass in short slices until the request is there (at most
// USB_ANSWER_WAIT_MS of it, after which the run ends and fails), then answers as usb-status. In real time the script
// runs on the wall clock: each quadrature state is held 12 ms, a wait is MS of wall time and the program runs on during
// a hold.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim_display.h"
#include "sim_lockstep.h"
#include "sim_panel.h"

struct SimCommand {
    enum Kind { WAIT, TURN, PRESS, RELEASE, FADER, SNAP, HOLD, USB_STATUS, USB_STATUS_REMOVE, USB_ANSWER, QUIT } kind;
    SimPanelInput input{SimPanelInput::ENCODER, 0};
    int value = 0;
    std::string name;  // snap, hold; usb-status: the file, resolved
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
    static constexpr int SETTLE_SCANS = 8;
    static constexpr int TURN_STATES_PER_FRAME = 8;
    static constexpr int USB_READ_TIMEOUT_MS = 30'000;
    static constexpr int USB_ANSWER_WAIT_MS = 5'000;
    static constexpr int USB_ANSWER_SLICE_MS = 20;
    // `lockstep` null: real time. In lockstep the script is a member of the program's clock from
    // here on: make it before the program starts, so that no time passes before its first step.
    SimScriptRunner(std::vector<SimCommand> commands, SimPanel &panel, SimDisplay &display, SimLockstep *lockstep,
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
    bool run_lockstep(const SimCommand &c);
    bool run_realtime(const SimCommand &c);
    bool snap(const std::string &name);
    // Writes the hold's marker and waits until it is removed, passing the steps asked for
    // meanwhile; false when stopped.
    bool hold(const std::string &name);
    // Writes the status and waits for the program's read; false when stopped or it failed.
    bool usb_status(const std::string &bytes);
    bool usb_status_file(const std::string &file);
    bool usb_status_remove();
    // Waits for the program's request and answers it; false when stopped or it failed.
    bool usb_answer();
    bool stopped();
    bool wait_ms(int ms);  // wall clock; false when stopped
    // Once the program scans the panel, makes the change and waits until the program has
    // completed `scans` scans after it; false when stopped or the program stopped answering.
    bool change_and_settle(const std::function<void()> &change, int scans);

    std::vector<SimCommand> commands_;
    SimPanel &panel_;
    SimDisplay &display_;
    SimLockstep *lockstep_;
    std::optional<SimLockstep::Member> member_;
    std::string frames_dir_;
    std::atomic<bool> done_{false}, ok_{true};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
