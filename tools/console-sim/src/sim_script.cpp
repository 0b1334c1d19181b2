#include "sim_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "sim_usb_service.h"

namespace {

// A whole decimal number; a signed one may carry its '+' ("turn VOL +3").
bool to_int(const std::string &s, int &v) {
    const char *first = s.data(), *last = s.data() + s.size();
    if (s.size() > 1 && s[0] == '+' && s[1] != '-') ++first;
    auto [p, ec] = std::from_chars(first, last, v);
    return ec == std::errc() && p == last;
}

// A snap name becomes a file in the frames folder: never a path that leaves it.
bool plain_file_name(const std::string &s) {
    if (s.empty() || s == "." || s == "..") return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
    return true;
}

}  // namespace

bool sim_script_parse(const std::string &path, const std::string &text, std::vector<SimCommand> &out) {
    std::istringstream in(text);
    std::string line_text;
    int line = 0;
    bool ok = true;
    auto fail = [&](const std::string &why) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, why.c_str());
        ok = false;
    };
    while (std::getline(in, line_text)) {
        ++line;
        std::istringstream words(line_text);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty() || w[0][0] == '#') continue;
        SimCommand c{SimCommand::QUIT};
        c.line = line;
        const std::string &verb = w[0];
        auto want_args = [&](size_t n) {
            if (w.size() == n + 1) return true;
            fail(verb + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s"));
            return false;
        };
        auto want_input = [&](const std::string &name, std::initializer_list<SimPanelInput::Kind> kinds) {
            auto in = sim_panel_find(name);
            for (auto k : kinds)
                if (in && in->kind == k) {
                    c.input = *in;
                    return true;
                }
            fail("no such input for " + verb + ": " + name);
            return false;
        };
        if (verb == "wait") {
            if (!want_args(1)) continue;
            c.kind = SimCommand::WAIT;
            if (!to_int(w[1], c.value) || c.value < 0 || c.value > SIM_SCRIPT_MAX_WAIT_MS)
                fail("wait needs 0 to " + std::to_string(SIM_SCRIPT_MAX_WAIT_MS) + " milliseconds: " + w[1]);
        } else if (verb == "turn") {
            if (!want_args(2) || !want_input(w[1], {SimPanelInput::ENCODER})) continue;
            c.kind = SimCommand::TURN;
            if (!to_int(w[2], c.value) || c.value < -SIM_SCRIPT_MAX_TURN_STEPS || c.value > SIM_SCRIPT_MAX_TURN_STEPS)
                fail("turn needs signed steps, at most " + std::to_string(SIM_SCRIPT_MAX_TURN_STEPS) +
                     " either way: " + w[2]);
        } else if (verb == "press" || verb == "release") {
            if (!want_args(1) || !want_input(w[1], {SimPanelInput::ENCODER, SimPanelInput::BUTTON})) continue;
            c.kind = verb == "press" ? SimCommand::PRESS : SimCommand::RELEASE;
        } else if (verb == "fader") {
            if (!want_args(2) || !want_input(w[1], {SimPanelInput::FADER})) continue;
            c.kind = SimCommand::FADER;
            if (!to_int(w[2], c.value) || c.value < 0 || c.value > 255) fail("fader needs 0 to 255: " + w[2]);
        } else if (verb == "snap") {
            if (!want_args(1)) continue;
            c.kind = SimCommand::SNAP;
            c.name = w[1];
            if (!plain_file_name(c.name)) fail("snap needs a plain file name: " + c.name);
        } else if (verb == "hold") {
            if (!want_args(1)) continue;
            c.kind = SimCommand::HOLD;
            c.name = w[1];
            if (!plain_file_name(c.name)) fail("hold needs a plain file name: " + c.name);
        } else if (verb == "usb-status") {
            if (!want_args(1)) continue;
            c.kind = SimCommand::USB_STATUS;
            namespace fs = std::filesystem;
            const fs::path file(w[1]);
            c.name = (file.is_absolute() ? file : fs::path(path).parent_path() / file).string();
            std::error_code ec;
            if (!fs::is_regular_file(c.name, ec)) fail("usb-status needs a file: " + c.name);
        } else if (verb == "usb-status-remove") {
            if (!want_args(0)) continue;
            c.kind = SimCommand::USB_STATUS_REMOVE;
        } else if (verb == "usb-answer") {
            if (!want_args(0)) continue;
            c.kind = SimCommand::USB_ANSWER;
        } else if (verb == "quit") {
            if (!want_args(0)) continue;
        } else {
            fail("unknown command: " + verb);
            continue;
        }
        out.push_back(c);
    }
    return ok;
}

bool sim_script_load(const std::string &path, std::vector<SimCommand> &out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        std::fprintf(stderr, "console-sim: the script %s is not a file\n", path.c_str());
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    if (!(in && text << in.rdbuf())) {
        std::fprintf(stderr, "console-sim: cannot read %s\n", path.c_str());
        return false;
    }
    return sim_script_parse(path, text.str(), out);
}

SimScriptRunner::SimScriptRunner(std::vector<SimCommand> commands, SimPanel &panel, SimDisplay &display,
                                 SimLockstep *lockstep, std::string frames_dir)
    : commands_(std::move(commands)),
      panel_(panel),
      display_(display),
      lockstep_(lockstep),
      frames_dir_(std::move(frames_dir)) {
    if (lockstep_) member_.emplace(*lockstep_);
}

SimScriptRunner::~SimScriptRunner() { stop(); }

void SimScriptRunner::start() {
    thread_ = std::thread([this] { run(); });
}

void SimScriptRunner::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    if (lockstep_) lockstep_->stop();
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool SimScriptRunner::stopped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
}

bool SimScriptRunner::usb_status(const std::string &bytes) {
    switch (sim_usb_write_status(bytes, USB_READ_TIMEOUT_MS, [this] { return stopped(); })) {
    case SimUsbRead::READ: return true;
    case SimUsbRead::STOPPED: return false;
    case SimUsbRead::TIMED_OUT:
        std::fprintf(stderr, "console-sim: the program did not read the USB status within %d ms\n",
                     USB_READ_TIMEOUT_MS);
        break;
    case SimUsbRead::FAILED: break;  // said already
    }
    ok_ = false;
    return false;
}

bool SimScriptRunner::usb_status_file(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        std::fprintf(stderr, "console-sim: cannot read %s\n", file.c_str());
        ok_ = false;
        return false;
    }
    return usb_status(bytes);
}

bool SimScriptRunner::usb_answer() {
    std::optional<odj_gen2::odj_usb_mode_request_t> request = sim_usb_read_request();
    for (int waited = 0; !request; waited += USB_ANSWER_SLICE_MS) {
        if (waited >= USB_ANSWER_WAIT_MS) {
            std::fprintf(stderr, "console-sim: the program wrote no USB request within %d ms of its time\n",
                         USB_ANSWER_WAIT_MS);
            ok_ = false;
            return false;
        }
        // The program's time passes in short slices: it answers a gesture in its next frames.
        const bool went_on =
            lockstep_ ? lockstep_->pass_ms(*member_, USB_ANSWER_SLICE_MS) : wait_ms(USB_ANSWER_SLICE_MS);
        if (!went_on) return false;
        request = sim_usb_read_request();
    }
    uint8_t image[odj_gen2::ODJ_USB_STATUS_IMAGE_SIZE];
    odj_gen2::odj_usb_status_to_image(sim_usb_carry_out(*request), image);
    return usb_status(std::string(reinterpret_cast<const char *>(image), sizeof image));
}

bool SimScriptRunner::usb_status_remove() {
    if (sim_usb_remove_status()) return true;
    std::fprintf(stderr, "console-sim: cannot remove the USB status file\n");
    ok_ = false;
    return true;  // the run goes on; its status tells
}

bool SimScriptRunner::wait_ms(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
}

bool SimScriptRunner::change_and_settle(const std::function<void()> &change, int scans) {
    // A program that has not scanned yet takes the panel's first state as its starting point (a
    // phase seen in its first scan would be no step, or one the wrong way).
    if (!lockstep_->wait_scans(*member_, 0, 1)) return false;
    change();
    // The scans are counted from after the change: counted from before it, a scan the program made
    // between the count and the change would pass for one that saw it, and the next change would
    // follow before the program read this one (a turn then loses a quadrature state and reads two
    // steps as none). The fence keeps the change ahead of the count.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return lockstep_->wait_scans(*member_, lockstep_->scans(), uint32_t(scans));
}

bool SimScriptRunner::snap(const std::string &name) {
    std::string file = frames_dir_ + "/" + name + ".png";
    if (display_.snap_png(file)) return true;
    std::fprintf(stderr, "console-sim: cannot write %s\n", file.c_str());
    ok_ = false;
    return true;  // the run goes on; its status tells
}

bool SimScriptRunner::hold(const std::string &name) {
    const std::string file = frames_dir_ + "/" + name + ".hold", step = frames_dir_ + "/" + name + ".step";
    if (!std::ofstream(file)) {
        std::fprintf(stderr, "console-sim: cannot write %s\n", file.c_str());
        ok_ = false;
        return true;  // nobody could remove it: the run goes on, and its status tells
    }
    std::error_code ec;
    while (std::filesystem::exists(file, ec)) {
        // A step asked for while held: the program's time passes that long, then the run stands
        // still again. The file goes once the step is over, which is how the test knows.
        int ms = -1;
        if (std::ifstream in(step); in && in >> ms) {
            ms = std::clamp(ms, 0, SIM_SCRIPT_MAX_WAIT_MS);
            if (!(lockstep_ ? lockstep_->pass_ms(*member_, ms) : wait_ms(ms))) return false;
            std::filesystem::remove(step, ec);
            continue;
        }
        if (!wait_ms(5)) return false;
    }
    return true;
}

bool SimScriptRunner::run_lockstep(const SimCommand &c) {
    SimLockstep &l = *lockstep_;
    switch (c.kind) {
    case SimCommand::WAIT: return l.pass_ms(*member_, c.value);
    case SimCommand::TURN: {
        const int dir = c.value > 0 ? +1 : -1;
        for (int k = 0; k < std::abs(c.value); ++k) {
            // A program that draws frames reads its events once per frame: let it draw one now and
            // then, so its event ring never overflows.
            if (k > 0 && k % TURN_STATES_PER_FRAME == 0 && l.draws_frames() && !l.draw_frame(*member_)) return false;
            // The scan under way may have read the row already; the next whole one sees the state.
            if (!change_and_settle([&] { panel_.step(c.input.index, dir); }, 2)) return false;
        }
        return true;
    }
    case SimCommand::PRESS:
    case SimCommand::RELEASE:
    case SimCommand::FADER:
        return change_and_settle(
            [&] {
                if (c.kind == SimCommand::FADER)
                    panel_.set_fader(c.input.index, c.value);
                else
                    panel_.set_pressed(c.input, c.kind == SimCommand::PRESS);
            },
            SETTLE_SCANS);
    case SimCommand::SNAP: return l.draw_frame(*member_) && snap(c.name);
    // Nothing grants the program time meanwhile: it stands still where the last command left it.
    case SimCommand::HOLD: return hold(c.name);
    // The program's watcher is a thread of its own: it reads while the program's time stands still.
    case SimCommand::USB_STATUS: return usb_status_file(c.name);
    case SimCommand::USB_STATUS_REMOVE: return usb_status_remove();
    case SimCommand::USB_ANSWER: return usb_answer();
    case SimCommand::QUIT: return false;
    }
    return false;
}

bool SimScriptRunner::run_realtime(const SimCommand &c) {
    switch (c.kind) {
    case SimCommand::WAIT: return wait_ms(c.value);
    case SimCommand::TURN:
        panel_.turn(c.input.index, c.value);
        while (panel_.pending(c.input.index) != 0)
            if (!wait_ms(1)) return false;
        // The last state stays on the lines for a whole step, as every other one did.
        return wait_ms(SimPanel::STEP_MS);
    case SimCommand::PRESS:
    case SimCommand::RELEASE: panel_.set_pressed(c.input, c.kind == SimCommand::PRESS); return true;
    case SimCommand::FADER: panel_.set_fader(c.input.index, c.value); return true;
    case SimCommand::SNAP: display_.poll(); return snap(c.name);
    case SimCommand::HOLD: return hold(c.name);
    case SimCommand::USB_STATUS: return usb_status_file(c.name);
    case SimCommand::USB_STATUS_REMOVE: return usb_status_remove();
    case SimCommand::USB_ANSWER: return usb_answer();
    case SimCommand::QUIT: return false;
    }
    return false;
}

void SimScriptRunner::run() {
    for (const SimCommand &c : commands_) {
        bool go_on = lockstep_ ? run_lockstep(c) : run_realtime(c);
        if (!go_on) break;
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) break;
    }
    done_ = true;
}
