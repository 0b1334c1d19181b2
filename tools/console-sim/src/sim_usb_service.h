// The outside USB service of the earlier generation, as scripts play it: it writes the status file
// the program's front end watches, and carries out the mode requests the program writes. The
// program's watcher publishes a new status before it closes the file it read, so the end of that
// read (a close without a write) tells the service its status is out.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "oxeldj/gen2/usb/odj_usb_frontend.h"

enum class SimUsbRead { READ, TIMED_OUT, STOPPED, FAILED };

// Writes `bytes` over the rooted status file (its folder made when missing) and waits until the
// program has read it: a read of the file ends. Watched before writing, so no read is missed. Gives
// up after `timeout_ms` of wall time, or when `stopped` says so.
SimUsbRead sim_usb_write_status(const std::string &bytes, int timeout_ms, const std::function<bool()> &stopped);
// Removes the rooted status file (nothing to do when it is not there); false when it stays.
bool sim_usb_remove_status();
// The program's request, once the rooted request file holds one whole; none before.
std::optional<odj_gen2::odj_usb_mode_request_t> sim_usb_read_request();
// Carries a request out: the gadget's function folders match its functions and the request file
// is gone. Returns the status the service then writes (switch done, no reboot needed).
odj_gen2::odj_usb_status_t sim_usb_carry_out(const odj_gen2::odj_usb_mode_request_t &request);
