#include "oxeldj/system/odj_battery.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_system_test_hooks.h"
#include "oxeldj/system/odj_thread.h"
#include "system/odj_system_state.h"

namespace {

constexpr const char *kCapacityPath = "/sys/class/power_supply/battery/capacity";
constexpr uint64_t kReadPeriodNs = 20'000'000'000ULL;

void *battery_thread_main(void *arg) {
    auto *state = static_cast<odj_battery_state_t *>(arg);
    do odj_battery_update_step(state);
    while (odj_thread_sleep_unless_stopped(kReadPeriodNs, odj_system_state().battery.stop));
    return nullptr;
}

}  // namespace

odj_battery_state_t *odj_battery_state() {
    odj_system_state_t::battery_t &battery = odj_system_state().battery;
    if (odj_battery_state_t *s = battery.state.load(std::memory_order_acquire)) return s;
    std::lock_guard<std::mutex> lock(battery.start_mutex);
    if (odj_battery_state_t *s = battery.state.load(std::memory_order_acquire)) return s;
    // The gauge sits on the first I2C bus at 0x36; its driver is a module. The earlier generations
    // only read what the system already set up.
    if (odj_generation_profile().system.battery_registers_gauge) {
        odj_sys_exec({"modprobe", "max17040_battery"});
        odj_sys_write_tunable("/sys/bus/i2c/devices/i2c-0/new_device", "max17040 0x36");
    }
    // Never freed: the UI reads it every frame for as long as the process lives.
    auto *s = new odj_battery_state_t{};
    s->fd.store(-1, std::memory_order_relaxed);
    battery.state.store(s, std::memory_order_release);
    s->update_thread.store(odj_system_test_hooks().battery_launcher.load()(battery_thread_main, s) == 0,
                           std::memory_order_relaxed);
    return s;
}

odj_battery_state_t *odj_battery_state_if_started() {
    return odj_system_state().battery.state.load(std::memory_order_acquire);
}

void odj_battery_update_step(odj_battery_state_t *state) {
    int fd = state->fd.load(std::memory_order_relaxed);
    if (fd < 0) {
        fd = ::open(odj_path(kCapacityPath).c_str(), O_RDONLY | O_CLOEXEC);
        state->fd.store(fd, std::memory_order_relaxed);
        if (fd < 0) return;
    }
    char buf[9] = {};
    if (::lseek(fd, 0, SEEK_SET) < 0) return;
    const ssize_t n = ::read(fd, buf, 8);
    if (n <= 0) return;
    buf[n] = '\0';  // the file holds no terminator of its own
    char *end = nullptr;
    errno = 0;
    const long val = std::strtol(buf, &end, 10);
    if (end == buf || errno != 0) return;
    state->charge_val.store(int(val), std::memory_order_relaxed);
    state->charge_pct.store(double(val) / 100.0, std::memory_order_relaxed);
    state->valid.store(true, std::memory_order_release);
}

void odj_battery_reset_for_test() {
    odj_system_state_t::battery_t &battery = odj_system_state().battery;
    std::lock_guard<std::mutex> lock(battery.start_mutex);
    // The update thread reads the record freed below.
    battery.stop.store(true, std::memory_order_release);
    (void)odj_thread_join_battery_cycle();  // 0 at once when no thread was launched
    battery.stop.store(false, std::memory_order_relaxed);
    odj_battery_state_t *s = battery.state.exchange(nullptr);
    if (!s) return;
    if (int fd = s->fd.load(); fd >= 0) ::close(fd);
    delete s;
}
