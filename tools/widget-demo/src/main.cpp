// widget-demo: the widget layer at work over one screen. The mixer runs, so turning VOL slides the
// main-volume meter in from the right edge. NAV held with FN 1 opens the live log; a jog press asks
// a worker thread to log a line and to show a notification, both from outside the UI thread. VOL
// released with NAV held saves a screenshot (a BMP file under the developer folder), which a
// notification names. What happened is printed on standard output.
// Runs until it is ended (SIGTERM or SIGINT), or for as many frames as its first argument says.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "demo_frame_loop.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/odj_screencap.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "oxeldj/ui/widget/odj_notify_widget.h"
#include "oxeldj/ui/widget/odj_widget.h"

namespace {

void say(const char *line) {
    std::printf("widget-demo: %s\n", line);
    std::fflush(stdout);
}

// A thread of its own that logs and notifies when asked, and says when it is done, so the UI
// thread's next frame already holds what it sent.
class worker {
public:
    worker() : thread_([this] { run(); }) { thread_.detach(); }

    // UI thread: one round of work, waited for.
    void ask() {
        std::unique_lock lock(mutex_);
        ++asked_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return done_ == asked_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return asked_ != done_; });
            const int round = done_ + 1;
            odj_log(ODJ_LOG_UI, ODJ_LOG_MSG, "worker line %d", round);
            odj_show_notify_widget("From the worker", nullptr, nullptr);
            done_ = round;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int asked_ = 0;
    int done_ = 0;
    std::thread thread_;
};

worker *g_worker = nullptr;

void on_screen_event(odj_view_t *, odj_control_event_t *event) {
    if (event->blocked || event->id != ODJ_UI_CONTROL_JOG_RELEASE_0) return;
    event->blocked = true;
    g_worker->ask();
    say("the worker logged a line and sent a notification");
}

void on_capture(odj_control_event_t *) {
    odj_capture_screen();
    say("screenshot armed");
}

// A screen with something on it, so a screenshot shows more than black.
odj_view_t *build_screen() {
    odj_view_t *screen = odj_new_view(odj_screen_rect());
    screen->handle_control_event = on_screen_event;
    screen->map = ODJ_CONTROL_MAP_MENU_BASE;  // the jog, VOL and the widget toggles
    if (odj_view_t *title = odj_new_label_view("Widgets", ODJ_FONT_6, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF)) {
        title->frame.x = 4;
        title->frame.y = 4;
        odj_add_subview(screen, title);
    }
    if (odj_view_t *hint = odj_new_label_view("Jog: worker", ODJ_FONT_6, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF)) {
        hint->frame.x = 4;
        hint->frame.y = 16;
        odj_add_subview(screen, hint);
    }
    if (odj_view_t *hatch = odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_SM_HATCH_TEX], nullptr, {0, 30})) {
        hatch->frame.w = 100;
        hatch->frame.h = 12;
        odj_add_subview(screen, hatch);
    }
    return screen;
}

}  // namespace

int main(int argc, char **argv) {
    demo_frame_loop loop(argc, argv);

    if (odj_settings_init() != ODJ_ERROR_OKAY) say("settings database unusable: defaults in use");
    // The worker's lines are UI lines: let them through to the log widget.
    if (odj_setting_set_bool(ODJ_SETTING_LOG_UI, true) != ODJ_ERROR_OKAY ||
        odj_setting_set_int(ODJ_SETTING_LOG_LEVEL, ODJ_LOG_DEBUG) != ODJ_ERROR_OKAY)
        say("log settings not stored");
    odj_log_init();

    odj_ui_widget_install_hooks();
    odj_ui_set_refresh_hz(62);
    odj_ui_init();
    (void)odj_controls_init();
    odj_deck_manager_init();
    if (odj_soundcard_init(nullptr) != ODJ_ERROR_OKAY) say("the mixer did not start");

    static worker w;
    g_worker = &w;
    odj_push_subview(odj_root_view(), build_screen(), false);
    if (odj_register_special_control_handler(0, ODJ_UI_CONTROL_OUT_RELEASE_1, on_capture) != ODJ_ERROR_OKAY)
        say("no screenshot gesture");
    say("ready: VOL shows the volume, NAV+FN1 the log, jog the worker, NAV+VOL a screenshot");

    loop.run();
    // Threads still run: leave without running the static destructors under them.
    std::fflush(stdout);
    std::_Exit(0);
}
