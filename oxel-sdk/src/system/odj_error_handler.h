// The crash handler itself (odj_error_state installs it).
#pragma once

// The SIGSEGV handler: prints "SIGSEGV during %s process." with the marker's name and a backtrace
// on standard output, then ends the process with status 11. Other signal numbers return at once.
// The crash log's reader knows its frames by this name (odj_process_latest_crash_log_file).
void _odj_error_sig(int signal);
