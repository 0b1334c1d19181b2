// console-sim: the PC's stand-in for the console's M7 co-processor and front panel.
//
//   console-sim --root DIR [--headless] [--realtime] [--answer-timeout MS] [--time-limit S]
//               [--script FILE] [--frames DIR] [--audio-out FILE.wav] [--audio-out-2 FILE.wav]
//               [--audio-in FILE.wav] -- PROGRAM [ARGS...]
//
// It maps the M7's windows under DIR (the same files the program maps), starts PROGRAM with
// ODJ_ROOT=DIR, and then plays the M7 and the panel: it shows every pushed frame (scaled up in a
// window, unless headless), runs the audio cycle (sound output, or a WAV file, or nothing; output 2
// to a WAV file of its own when asked), turns
// keys (or the script's gestures, see sim_script.h) into encoder steps, presses and fader moves.
// A headless run goes in lockstep with the program (see sim_lockstep.h) unless --realtime asks for
// the wall clock, which a windowed run always keeps.
// The run ends when the program ends, when the script ends or quits (the program is then ended),
// when the time limit has passed, when the window is closed, or when the simulator is asked to end
// (SIGINT or SIGTERM, taken as a closed window); the simulator exits with the program's status.
// Bad arguments, a bad script or windows that cannot be mapped exit with status 2 before the
// program starts; a program that stops answering in lockstep is ended and the run exits with 124,
// as does a run whose time limit cuts its script short.
#include <SDL.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim_audio.h"
#include "sim_display.h"
#include "sim_keys.h"
#include "sim_lockstep.h"
#include "sim_panel.h"
#include "sim_program.h"
#include "sim_script.h"
#include "sim_windows.h"

namespace fs = std::filesystem;

namespace {

// A run whose time limit passed in the middle of its script did not do all it was asked: it says
// so as timeout(1) does, like a program that stopped answering. Without a script the time limit
// is the run's planned end.
constexpr int STATUS_CUT_SHORT = SimLockstep::STATUS_NOT_ANSWERING;

// Asked to end (Ctrl-C, or SIGTERM from whoever started the run): the run ends as when the window
// is closed, so that the program is ended in turn and the WAV file gets its final header.
std::atomic<bool> asked_to_end{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void on_end_signal(int) { asked_to_end.store(true, std::memory_order_relaxed); }

void handle_end_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

struct Options {
    std::string root, script, frames = ".", audio_out, audio_out_2, audio_in;
    int answer_timeout_ms = SimLockstep::ANSWER_TIMEOUT_MS;
    long time_limit_s = 0;  // 0: none
    bool headless = false, realtime = false;
    std::vector<std::string> program;
};

void usage() {
    std::fprintf(stderr,
                 "usage: console-sim --root DIR [--headless] [--realtime] [--answer-timeout MS]\n"
                 "                   [--time-limit S] [--script FILE] [--frames DIR]\n"
                 "                   [--audio-out FILE.wav] [--audio-out-2 FILE.wav] [--audio-in FILE.wav]\n"
                 "                   -- PROGRAM [ARGS...]\n");
}

bool parse_args(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string &dst) {
            if (i + 1 >= argc) return false;
            dst = argv[++i];
            return true;
        };
        if (a == "--") {
            o.program.assign(argv + i + 1, argv + argc);
            break;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--realtime") {
            o.realtime = true;
        } else if (a == "--answer-timeout" || a == "--time-limit") {
            std::string text;
            char *end = nullptr;
            if (!value(text)) return false;
            long v = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end || v < 1 || v > 3'600'000) return false;
            if (a == "--time-limit")
                o.time_limit_s = v;
            else
                o.answer_timeout_ms = int(v);
        } else if (!((a == "--root" && value(o.root)) || (a == "--script" && value(o.script)) ||
                     (a == "--frames" && value(o.frames)) || (a == "--audio-out" && value(o.audio_out)) ||
                     (a == "--audio-out-2" && value(o.audio_out_2)) || (a == "--audio-in" && value(o.audio_in)))) {
            return false;
        }
    }
    return !o.root.empty() && !o.program.empty();
}

// ---- The window ---------------------------------------------------------------------------------
constexpr int SCALE = 6;

struct SdlScreen {
    std::unique_ptr<SDL_Window, void (*)(SDL_Window *)> window{nullptr, SDL_DestroyWindow};
    std::unique_ptr<SDL_Renderer, void (*)(SDL_Renderer *)> renderer{nullptr, SDL_DestroyRenderer};
    std::unique_ptr<SDL_Texture, void (*)(SDL_Texture *)> texture{nullptr, SDL_DestroyTexture};

    bool open() {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // sharp pixels
        window.reset(SDL_CreateWindow("oxel console", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      ODJ_DISPLAY_WIDTH * SCALE, ODJ_DISPLAY_HEIGHT * SCALE, SDL_WINDOW_RESIZABLE));
        if (!window) return false;
        renderer.reset(SDL_CreateRenderer(window.get(), -1, 0));
        if (!renderer) return false;
        SDL_RenderSetLogicalSize(renderer.get(), ODJ_DISPLAY_WIDTH, ODJ_DISPLAY_HEIGHT);
        texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        ODJ_DISPLAY_WIDTH, ODJ_DISPLAY_HEIGHT));
        return texture != nullptr;
    }

    void show(const std::array<uint8_t, ODJ_DISPLAY_PIXELS> &grey) {
        uint32_t argb[ODJ_DISPLAY_PIXELS];
        for (int i = 0; i < ODJ_DISPLAY_PIXELS; ++i) argb[i] = 0xFF000000u | uint32_t(grey[i]) * 0x010101u;
        SDL_UpdateTexture(texture.get(), nullptr, argb, ODJ_DISPLAY_WIDTH * 4);
        SDL_RenderClear(renderer.get());
        SDL_RenderCopy(renderer.get(), texture.get(), nullptr, nullptr);
        SDL_RenderPresent(renderer.get());
    }
};

}  // namespace

int main(int argc, char **argv) {
    Options o;
    if (!parse_args(argc, argv, o)) {
        usage();
        return 2;
    }
    std::vector<SimCommand> commands;
    if (!o.script.empty() && !sim_script_load(o.script, commands)) return 2;
    std::error_code ec;
    fs::create_directories(o.root, ec);
    std::string root = fs::absolute(o.root).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (!o.script.empty()) fs::create_directories(o.frames, ec);

    odj_platform_set_root(root);
    SimWindows windows;
    if (!sim_windows_map(windows)) return 2;

    if (o.headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "console-sim: SDL: %s\n", SDL_GetError());
        return 2;
    }
    handle_end_signals();  // after SDL's start-up, which would put in handlers of its own
    // Keys are pressed by a person on the wall clock; a headless run goes in step with the program.
    std::unique_ptr<SimLockstep> lockstep;
    if (o.headless && !o.realtime) lockstep = std::make_unique<SimLockstep>(windows, o.answer_timeout_ms);
    SimPanel panel(windows);
    SimDisplay display(windows, lockstep.get());
    SimAudio audio(windows, lockstep.get());
    if ((!o.audio_in.empty() && !audio.set_input(o.audio_in)) ||
        (!o.audio_out.empty() && !audio.set_output_file(o.audio_out)) ||
        (!o.audio_out_2.empty() && !audio.set_output_2_file(o.audio_out_2))) {
        SDL_Quit();
        return 2;
    }
    SdlScreen screen;
    if (!o.headless && !screen.open()) {
        std::fprintf(stderr, "console-sim: no window (%s); try --headless\n", SDL_GetError());
        SDL_Quit();
        return 2;
    }

    // The script is a member of the program's clock before the program starts (as the M7 is), so
    // that no time passes before its first step; without a script the time follows the wall clock.
    std::unique_ptr<SimScriptRunner> script;
    if (!o.script.empty())
        script = std::make_unique<SimScriptRunner>(std::move(commands), panel, display, lockstep.get(), o.frames);
    else if (lockstep)
        lockstep->follow_wall_clock();
    display.start();
    SimProgram program;
    if (!program.start(o.program, root)) {
        SDL_Quit();
        return 2;
    }
    if (!lockstep) panel.start();
    audio.start(!o.headless);
    if (script) script->start();

    int status = 0;
    bool leave = false, redraw = !o.headless, cut_short = false;
    const auto started = std::chrono::steady_clock::now();
    auto out_of_time = [&] {
        return o.time_limit_s > 0 && std::chrono::steady_clock::now() - started >= std::chrono::seconds(o.time_limit_s);
    };
    while (!program.exited(status)) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            leave = sim_keys_handle(ev, panel) || leave;
            redraw = redraw || (ev.type == SDL_WINDOWEVENT && !o.headless);
        }
        leave = leave || asked_to_end.load(std::memory_order_relaxed);
        const bool script_over = script && script->done(), late = out_of_time();
        if (leave || script_over || late) {
            cut_short = late && script && !script_over && !leave;
            if (cut_short)
                std::fprintf(stderr, "console-sim: the time limit of %ld s passed in the middle of the script\n",
                             o.time_limit_s);
            audio.end_counting();
            if (lockstep) lockstep->release();
            status = program.terminate();
            break;
        }
        if ((display.poll() || redraw) && !o.headless) screen.show(display.frame());
        redraw = false;
        SDL_Delay(1);
    }
    audio.end_counting();
    if (lockstep) lockstep->release();
    bool script_ok = !script || script->ok();
    if (script) script->stop();
    display.stop();
    audio.stop();
    panel.stop();
    SDL_Quit();
    if (audio.cycles() > 0)
        std::fprintf(stderr, "console-sim: the program missed %llu of %llu audio cycles\n",
                     (unsigned long long)audio.missed(), (unsigned long long)audio.cycles());
    if (lockstep && lockstep->not_answering()) return SimLockstep::STATUS_NOT_ANSWERING;
    if (cut_short) return STATUS_CUT_SHORT;
    if (!script_ok && status == 0) status = 1;  // a frame that was asked for is missing
    return status;
}
