#include "system/usb/odj_usb_files.h"

#include <sys/stat.h>

#include <cstdlib>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"

bool odj_usb_file_exists(std::string_view abs_path) {
    struct stat st;
    return ::lstat(odj_path(abs_path).c_str(), &st) == 0;
}

std::string odj_usb_read_text(std::string_view abs_path) {
    char *buf = odj_fs_read_buffer(odj_path(abs_path).c_str());
    if (!buf) return {};
    std::string text(buf);
    std::free(buf);
    return text;
}

bool odj_usb_write_text(std::string_view abs_path, const char *text) {
    return odj_fs_write_buffer(odj_path(abs_path).c_str(), text) >= 0;
}
