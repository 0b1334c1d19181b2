#include "oxeldj/system/odj_thread.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_rt_print.h"
#include "system/odj_system_state.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// How often a sleeping thread looks whether it is told to end.
constexpr uint64_t kStopSliceNs = 20'000'000;

enum thread_kind_t {
    THREAD_CONTROL,
    THREAD_UI,
    THREAD_AUDIO_BUF,
    THREAD_DECK_MANAGER,
    THREAD_DECK_STATION_1,
    THREAD_DECK_STATION_2,
    THREAD_DECK_STATION_EXT,
    THREAD_USB_MANAGER,
    THREAD_USB_AUDIO_ADMIN,
    THREAD_RECORD,
    THREAD_BATTERY,
    THREAD_KIND_COUNT,
};

constexpr const char *kThreadNames[] = {
    "control cycle",    "ui cycle",    "audio buffer cycle", "deck manager", "deck station 1", "deck station 2",
    "deck station ext", "usb manager", "usb audio admin",    "record",       "battery",
};
static_assert(std::size(kThreadNames) == THREAD_KIND_COUNT);

static_assert(odj_system_state_t::kThreadKinds == THREAD_KIND_COUNT);

// The kinds that step on sleeps of their own, and so keep the program's time; the deck stations
// are stepped by the audio cycle instead.
constexpr bool keeps_time(thread_kind_t kind) {
    return kind != THREAD_DECK_STATION_1 && kind != THREAD_DECK_STATION_2 && kind != THREAD_DECK_STATION_EXT;
}

struct start_t {
    odj_thread_main fn;
    void *arg;
    int time_place;  // the thread's place in the program's clock (odj_platform_reserve_time_place)
};

// Every system thread gets its own alternate signal stack first, so the crash handler can still
// report a fault that overflowed the thread's stack.
void *thread_start(void *p) {
    start_t start = *static_cast<start_t *>(p);
    delete static_cast<start_t *>(p);
    odj_platform_take_time_place(start.time_place);
    odj_error_thread_init();
    return start.fn(start.arg);
}

int launch(thread_kind_t kind, odj_thread_main fn, void *arg) {
    // Before the thread exists: a real-time one prints through the writer from its first line.
    odj_rt_print_start();
    const int time_place = keeps_time(kind) ? odj_platform_reserve_time_place() : -1;
    auto *start = new (std::nothrow) start_t{fn, arg, time_place};
    int rc = start ? 0 : ENOMEM;
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, nullptr, thread_start, start);
    if (rc != 0) {
        odj_platform_cancel_time_place(time_place);
        delete start;
        std::printf("failed to start the %s thread: %s\n", kThreadNames[kind], std::strerror(rc));
        std::fflush(stdout);
        return rc;
    }
    odj_system_state().threads[kind].store(thread, std::memory_order_relaxed);
    return 0;
}

// The slot is emptied first, so a thread is joined once.
int join(thread_kind_t kind) {
    const pthread_t thread = odj_system_state().threads[kind].exchange(pthread_t{}, std::memory_order_relaxed);
    return thread == pthread_t{} ? 0 : pthread_join(thread, nullptr);
}

}  // namespace

void odj_thread_launch_control_cycle(odj_thread_main fn, void *arg) { launch(THREAD_CONTROL, fn, arg); }

int odj_thread_launch_ui_cycle(odj_thread_main fn, void *arg) { return launch(THREAD_UI, fn, arg); }

int odj_thread_launch_audio_buf_cycle(odj_thread_main fn, void *arg) { return launch(THREAD_AUDIO_BUF, fn, arg); }

int odj_thread_launch_deck_manager_cycle(odj_thread_main fn, void *arg) { return launch(THREAD_DECK_MANAGER, fn, arg); }

int odj_thread_launch_deck_station_1_cycle(odj_thread_main fn, void *arg) {
    return launch(THREAD_DECK_STATION_1, fn, arg);
}

int odj_thread_launch_deck_station_2_cycle(odj_thread_main fn, void *arg) {
    return launch(THREAD_DECK_STATION_2, fn, arg);
}

int odj_thread_launch_deck_station_ext_cycle(odj_thread_main fn, void *arg) {
    return launch(THREAD_DECK_STATION_EXT, fn, arg);
}

int odj_thread_launch_usb_manager_cycle(odj_thread_main fn, void *arg) { return launch(THREAD_USB_MANAGER, fn, arg); }

int odj_thread_launch_usb_audio_admin_cycle(odj_thread_main fn, void *arg) {
    return launch(THREAD_USB_AUDIO_ADMIN, fn, arg);
}

int odj_thread_launch_record_cycle(odj_thread_main fn, void *arg) { return launch(THREAD_RECORD, fn, arg); }

int odj_thread_launch_battery_cycle(odj_thread_main fn, void *arg) { return launch(THREAD_BATTERY, fn, arg); }

int odj_thread_join_control_cycle() { return join(THREAD_CONTROL); }

int odj_thread_join_deck_manager_cycle() { return join(THREAD_DECK_MANAGER); }

int odj_thread_join_usb_audio_admin_cycle() { return join(THREAD_USB_AUDIO_ADMIN); }

int odj_thread_join_battery_cycle() { return join(THREAD_BATTERY); }

bool odj_thread_sleep_unless_stopped(uint64_t ns, const std::atomic<bool> &stop) {
    while (ns > 0) {
        if (stop.load(std::memory_order_acquire)) return false;
        const uint64_t slice = ns < kStopSliceNs ? ns : kStopSliceNs;
        odj_sleep_ns(slice);
        ns -= slice;
    }
    return !stop.load(std::memory_order_acquire);
}
