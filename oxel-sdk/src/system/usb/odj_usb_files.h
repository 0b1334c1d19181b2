// The kernel's USB files as the manager and the driver steps read and write them: console paths,
// rooted here (odj_path).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The path exists (a link counts, whatever it points to).
bool odj_usb_file_exists(std::string_view abs_path);
// The file's text without its final newline; "" when it cannot be read.
std::string odj_usb_read_text(std::string_view abs_path);
// A name in the folder matches (false when the folder cannot be read).
bool odj_usb_folder_has(std::string_view abs_dir, bool (*match)(const char *name));
// Creates or truncates the file with `text`; false when the write fails.
bool odj_usb_write_text(std::string_view abs_path, const char *text);

// Calls fn(line) for each line of `text` (without its newline), cut to `max` characters; a last
// line without a newline counts too.
template <typename Fn>
void odj_usb_for_each_line(std::string_view text, size_t max, Fn &&fn) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        fn(text.substr(0, end).substr(0, max));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}
