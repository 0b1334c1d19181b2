// The kernel's USB files as the manager and the driver steps read and write them: console paths,
// rooted here (odj_path).
#pragma once

#include <string>
#include <string_view>

// The path exists (a link counts, whatever it points to).
bool odj_usb_file_exists(std::string_view abs_path);
// The file's text without its final newline; "" when it cannot be read.
std::string odj_usb_read_text(std::string_view abs_path);
// Creates or truncates the file with `text`; false when the write fails.
bool odj_usb_write_text(std::string_view abs_path, const char *text);
