// The USB manager: the shared record, start-up, the request hand-over and the manager's thread,
// which once a second carries out a requested switch or watches the port in its current mode.
#include "oxeldj/system/usb/odj_usb.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_thread.h"
#include "oxeldj/system/usb/odj_usb_test_hooks.h"
#include "system/usb/odj_usb_area_state.h"
#include "system/usb/odj_usb_files.h"

namespace {

// The first byte of this file says whether the stored previous mode may be relied on; odj_usb_init
// checks it before the manager's thread starts.
constexpr const char *kUsbStatusFile = "/media/internal/.system/usb_status";
constexpr unsigned char kStoredModeUsable = 0xAA;
constexpr uint64_t kPassPeriodNs = 1000000000ull;
constexpr uint64_t kAfterGadgetTeardownNs = 100000000ull;

// fgetc gives the byte as 0 to 255, or a negative EOF, so the constant is unsigned to compare as
// 170. A missing or empty file therefore counts as not usable.
bool stored_mode_usable() {
    odj_file_ptr f(std::fopen(odj_path(kUsbStatusFile).c_str(), "rb"));
    return f && std::fgetc(f.get()) == kStoredModeUsable;
}

// Keeps the mode for choose_boot_mode to read at a later start. A failed write is only logged,
// because the switch itself has already happened.
void store_last_mode(odj_usb_mode_t mode) {
    if (odj_setting_set_int(ODJ_SETTING_USB_PREV_MODE, mode) != ODJ_ERROR_OKAY)
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "Failed to store USB mode");
}

// A setting that cannot be fetched reads as 0, so callers cannot tell it from a stored 0.
int setting_int(int id) {
    odj_setting_ptr s(odj_setting_get(id));
    return s ? s->i_val : 0;
}

// take_request lets a port in one of these modes go only to offline.
bool is_error_mode(odj_usb_mode_t mode) {
    return mode == ODJ_USB_MODE_INIT_ERROR || mode == ODJ_USB_MODE_CONFIG_ERROR || mode == ODJ_USB_MODE_SWITCH_ERROR;
}

// Posts through the same hand-over as any other caller. If a request is already pending, this one
// is refused and dropped, so the earlier one wins.
void request_offline(odj_usb_state_t *state) {
    odj_usb_mode_state_t request{};
    odj_usb_put_offline_mode(&request);
    odj_usb_request_mode(state, &request);
}

void request_shell_gadget(odj_usb_state_t *state) {
    odj_usb_mode_state_t request{};
    odj_usb_put_empty_gadget_mode(&request);
    request.gadget_config.shell = true;
    odj_usb_request_mode(state, &request);
}

// The boot preference (setting 700), taken while the mode is still INIT.
void choose_boot_mode(odj_usb_state_t *state) {
    // The cases that post a request do not switch anything here: odj_usb_state_thread_step looks
    // for a request right after this returns and carries it out in the same pass.
    switch (setting_int(ODJ_SETTING_USB_INIT_OPTION)) {
    case ODJ_SETTING_USB_INIT_OFFLINE:
        odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Init prefs: [Offline]");
        request_offline(state);
        break;
    case ODJ_SETTING_USB_INIT_HOST: {
        odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Init prefs: [Host]");
        odj_usb_mode_state_t request{};
        odj_usb_put_host_mode(&request);
        odj_usb_request_mode(state, &request);
        break;
    }
    case ODJ_SETTING_USB_INIT_GADGET:
        odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Init prefs: [Gadget]");
        request_shell_gadget(state);
        break;
    case ODJ_SETTING_USB_INIT_PREVIOUS:
        // An application started after another one finds the port as it was left and adopts it;
        // after a reboot the stored mode (usable only when usb_status said so) is requested again.
        if (odj_usb_update_gadget_driver_health(state)) {
            // Adopting writes mode_state directly instead of posting a request, so the running
            // gadget is not torn down and rebuilt.
            odj_usb_put_current_gadget_mode(&state->mode_state);
            odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Init prefs: Previous - Relaunch > [Gadget]");
        } else if (odj_usb_update_host_driver_health(state)) {
            odj_usb_put_host_mode(&state->mode_state);
            odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Init prefs: Previous - Relaunch > [Host]");
        } else if (setting_int(ODJ_SETTING_USB_PREV_MODE) == ODJ_USB_MODE_GADGET) {
            odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Init prefs: Previous - Reboot > [Gadget]");
            request_shell_gadget(state);
        } else {
            // Reached for any stored mode other than gadget, so a stored host mode also comes up
            // offline when no host driver was found running.
            odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Init prefs: Previous - Reboot > [Offline]");
            request_offline(state);
        }
        break;
    default:
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "Init State Error");
        // An unrecognised option ends in an error mode rather than staying in INIT, where the
        // choice would be repeated on each pass.
        odj_usb_put_error_mode(&state->mode_state, ODJ_USB_MODE_INIT_ERROR);
        break;
    }
}

// Tears the old mode down and stands the requested one up; false (with switch_ctx.error) at the
// first step that fails.
bool switch_mode(odj_usb_state_t *state, odj_usb_mode_t current) {
    // A reference, not a copy: the shell flag set below must land in the state that the stand-up
    // functions are given.
    odj_usb_mode_state_t &request = state->switch_ctx.request;
    // Decided by what is mounted, not by the recorded mode, so a gadget to gadget request also
    // takes the old gadget down before its functions are built again.
    if (odj_usb_detect_gadgetfs()) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Teardown Gadget");
        if (!odj_usb_teardown_gadget(state)) return false;
        odj_sleep_ns(kAfterGadgetTeardownNs);
    }
    // Drivers are unloaded only when host or gadget gives way to a different mode. Host to gadget
    // unloads them; gadget to gadget keeps them, and offline to host has none to unload.
    if (request.mode != current && (current == ODJ_USB_MODE_HOST || current == ODJ_USB_MODE_GADGET)) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Teardown Drivers");
        if (!odj_usb_teardown_driver_mods(state)) return false;
    }
    switch (request.mode.load()) {
    case ODJ_USB_MODE_GADGET:
        request.gadget_config.shell = true;
        odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Standup Gadget");
        // From gadget to gadget the mode is already up, so only the functions are stood up again.
        if (current != ODJ_USB_MODE_GADGET && !odj_usb_standup_gadget_mode(state)) return false;
        odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Standup Gadget Functions");
        return odj_usb_standup_gadget_functions(state);
    case ODJ_USB_MODE_HOST:
        odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Standup Host");
        return odj_usb_standup_host_mode(state);
    case ODJ_USB_MODE_OFFLINE:
        odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "Offline Mode");
        // The teardown steps above have done the work on the port, so only the record is left to
        // change.
        odj_usb_put_offline_mode(&state->mode_state);
        return true;
    // Other modes need no stand-up and count as success; take_request then reads the resulting
    // mode back from sysfs.
    default: return true;
    }
}

// Carries out the pending request. The requester set `busy` when it posted it; it stays set
// until the switch is over and has_update is raised.
void take_request(odj_usb_state_t *state) {
    odj_usb_mode_switch_context_t &ctx = state->switch_ctx;
    // Relaxed is enough: the step's acquire load has already made the request visible, and `busy`
    // keeps anyone from posting another until the end of this function.
    ctx.has_request.store(false, std::memory_order_relaxed);
    const odj_usb_mode_t requested = ctx.request.mode;
    odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Switch: [%s] -> [%s]", odj_usb_mode_name(state->mode_state.mode),
            odj_usb_mode_name(requested));
    // Refreshed first so that the error check and the teardown choices rest on the port's present
    // state, not on what the last pass recorded.
    odj_usb_update_mode_from_sysfs(&state->mode_state);
    const odj_usb_mode_t current = state->mode_state.mode;
    // A refused request still reaches the two stores at the end, so the requester is released and
    // the next request can be posted.
    if (is_error_mode(current) && requested != ODJ_USB_MODE_OFFLINE) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "[%s] has error. Can't switch to [%s]", odj_usb_mode_name(current),
                odj_usb_mode_name(requested));
    } else {
        ctx.error = ODJ_USB_SWITCH_ERR_NONE;
        if (switch_mode(state, current)) {
            // The mode is read back after the switch, so what is logged and stored is what the
            // port reports, not what was asked for. A failed switch stores nothing and leaves the
            // earlier setting in place.
            odj_usb_update_mode_from_sysfs(&state->mode_state);
            odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Mode: [%s]", odj_usb_mode_name(state->mode_state.mode));
            store_last_mode(state->mode_state.mode);
        } else {
            odj_usb_put_error_mode(&state->mode_state, ODJ_USB_MODE_SWITCH_ERROR);
            odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "USB Error at: [%s]", odj_usb_mode_switch_err_name(ctx.error));
        }
    }
    ctx.has_update.store(true, std::memory_order_relaxed);
    // Must come last. The release pairs with the exchange in odj_usb_request_mode, so the next
    // requester sees this switch finished before it overwrites ctx.request.
    ctx.busy.store(false, std::memory_order_release);
}

void watch_gadget(odj_usb_state_t *state) {
    // Without the Type-C directory there is no port to watch. The error mode also ends the
    // watching, since the step calls this only in gadget mode.
    if (!odj_usb_file_exists(ODJ_USB_TYPEC_DIR)) {
        odj_usb_put_error_mode(&state->mode_state, ODJ_USB_MODE_CONFIG_ERROR);
        return;
    }
    odj_usb_gadget_status_t &status = state->gadget_status;
    // Compares this pass with the last one, so the update flag is raised only on a change: absent
    // then present logs a connect, present twice does nothing. This function never lowers the
    // flag.
    const bool partner = odj_usb_port_has_partner();
    const bool had_partner = status.has_port_partner.load(std::memory_order_relaxed);
    if (partner && !had_partner) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Port Connect");
        status.has_port_partner_update.store(true, std::memory_order_relaxed);
    } else if (!partner && had_partner) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Port Disconnect");
        status.has_port_partner_update.store(true, std::memory_order_relaxed);
    }
    // Stored only after the comparison above, which needs the previous pass's value.
    status.has_port_partner.store(partner, std::memory_order_relaxed);

    // The computer holds the drive while the lun shows the partition, and has ejected it once the
    // lun is empty again.
    const std::string lun = std::string(ODJ_USB_GADGET_DIR) + "/functions/mass_storage.0/lun.0/file";
    if (!odj_usb_file_exists(lun)) return;
    const bool shows_volume = std::string_view(odj_usb_read_text(lun)).starts_with(ODJ_USB_MSD_VOLUME);
    // The mounted flag is a latch that makes order matter. Over passes reading empty, volume,
    // empty, the first does nothing, the second records the mount and the third the ejection, so a
    // lun not yet filled is not taken for an ejected one.
    if (!status.msd_has_been_mounted.load(std::memory_order_relaxed)) {
        if (shows_volume) {
            odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Host mounted MSD");
            status.msd_has_been_mounted.store(true, std::memory_order_relaxed);
        }
    } else if (!shows_volume) {
        odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Host ejected MSD");
        status.msd_has_been_unmounted_by_host.store(true, std::memory_order_relaxed);
    }
}

void watch_host(odj_usb_state_t *state) {
    odj_usb_host_status_t &status = state->host_status;
    std::string list;
    odj_usb_read_devices_list(list);  // unreadable: no lines, no devices
    int count = 0;
    odj_usb_for_each_line(list, std::string_view::npos, [&](std::string_view) { ++count; });
    // The line count stands in for the device list, so the full device update is skipped on passes
    // where it has not moved.
    if (count == status.devices_line_count) return;
    odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Attached device update");
    odj_usb_update_attached_devices(state, list);
    status.devices_line_count = count;
    // Raised after the device update, with release, so a reader that acquires its flag also sees
    // the updated devices. Each consumer has its own flag and can clear it without hiding the
    // change from the others.
    for (std::atomic<bool> *flag :
         {&status.has_browser_panel_update, &status.has_file_browser_update, &status.has_usb_panel_update,
          &status.has_soundcard_update, &status.has_control_update})
        flag->store(true, std::memory_order_release);
}

// The thread's body: CPU 0, then passes forever while run_state_thread is set.
void *thread_main(void *arg) {
    auto *state = static_cast<odj_usb_state_t *>(arg);
    odj_sched_set_current(ODJ_SCHED_OTHER, 0, 0, "usb manager");
    // Tested once per pass, so clearing the flag lets the current step and its sleep finish before
    // the thread ends.
    while (state->run_state_thread.load(std::memory_order_acquire)) {
        odj_usb_state_thread_step(state);
        // The sleep follows the work, so the real period is one second plus however long the step
        // took; a mode switch stretches it.
        odj_sleep_ns(kPassPeriodNs);
    }
    return nullptr;
}

// Plain relaxed stores will do because this runs before the new thread is launched.
void clear_status_flags(odj_usb_state_t *state) {
    odj_usb_host_status_t &host = state->host_status;
    for (std::atomic<bool> *flag : {&host.has_update, &host.has_port_partner, &host.has_port_partner_update,
                                    &host.has_browser_panel_update, &host.has_file_browser_update,
                                    &host.has_usb_panel_update, &host.has_soundcard_update, &host.has_control_update})
        flag->store(false, std::memory_order_relaxed);
    odj_usb_gadget_status_t &gadget = state->gadget_status;
    for (std::atomic<bool> *flag :
         {&gadget.has_update, &gadget.has_port_partner, &gadget.has_port_partner_update, &gadget.msd_has_been_mounted,
          &gadget.msd_has_been_hot_unplugged, &gadget.msd_has_been_unmounted_by_host, &gadget.should_show_lib_rescan})
        flag->store(false, std::memory_order_relaxed);
}

}  // namespace

odj_error_type_t odj_usb_init() {
    odj_log(ODJ_LOG_USB, ODJ_LOG_DEBUG, "odj_usb_init");
    // Has to precede the thread launch: the thread's first step may read the stored mode in
    // choose_boot_mode, and after this reset it finds offline.
    if (!stored_mode_usable()) odj_usb_reset_status();
    if (!odj_usb_file_exists(ODJ_USB_DEVICE_DB_PATH) || odj_usb_devices_db_needs_init()) odj_usb_reset_devices_db();
    {
        odj_usb_area_state_t &area = odj_usb_area_state();
        std::lock_guard<std::mutex> lock(area.records_lock);
        // Each call adds a new record and keeps the earlier ones. They are held by pointer, so
        // growing the vector does not move a record that a thread is using.
        area.records.push_back(std::make_unique<odj_usb_state_t>());
        area.published.store(area.records.back().get(), std::memory_order_release);
    }
    odj_usb_launch_state_thread();
    return ODJ_ERROR_OKAY;
}

void odj_usb_launch_state_thread() {
    odj_usb_state_t *state = odj_usb_state().load(std::memory_order_acquire);
    if (!state) return;
    // Set before the launch, since thread_main tests it first and would otherwise return without
    // making a pass.
    state->run_state_thread.store(true, std::memory_order_release);
    clear_status_flags(state);
    // The launcher comes from the hook record, so it can be replaced; when it is null no thread
    // starts and no error is logged.
    odj_usb_thread_launcher_t launch = odj_usb_test_hooks().thread_launcher.load();
    if (launch && launch(thread_main, state) != 0)
        odj_log(ODJ_LOG_USB, ODJ_LOG_ERROR, "USB manager thread failed to start");
}

// Changes only the stored setting; the live mode and the port stay as they are.
void odj_usb_reset_status() {
    odj_log(ODJ_LOG_USB, ODJ_LOG_MSG, "Clearing Stored State");
    store_last_mode(ODJ_USB_MODE_OFFLINE);
}

void odj_usb_disable() {}

bool odj_usb_request_mode(odj_usb_state_t *state, const odj_usb_mode_state_t *request) {
    if (!state || !request) return false;
    bool idle = false;
    // Claims the single request slot. Of two callers arriving together one turns `busy` from false
    // to true and the other gets false, so ctx.request has one writer at a time.
    if (!state->switch_ctx.busy.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) return false;
    state->switch_ctx.request = *request;
    // The release publishes the request written above to the manager's thread. Returning true
    // means posted, not carried out; has_update tells when the switch is over.
    state->switch_ctx.has_request.store(true, std::memory_order_release);
    return true;
}

// One pass, in an order that matters: the boot choice may post a request, the request may change
// the mode, and the watch then follows the mode that results. Offline and error modes are not
// watched.
void odj_usb_state_thread_step(odj_usb_state_t *state) {
    if (state->mode_state.mode == ODJ_USB_MODE_INIT) choose_boot_mode(state);
    if (state->switch_ctx.has_request.load(std::memory_order_acquire)) take_request(state);
    switch (state->mode_state.mode.load()) {
    case ODJ_USB_MODE_GADGET: watch_gadget(state); break;
    case ODJ_USB_MODE_HOST: watch_host(state); break;
    default: break;
    }
}

int odj_usb_state_thread_start(void *(*fn)(void *), void *arg) { return odj_thread_launch_usb_manager_cycle(fn, arg); }
