/*
 * Turns console paths into rooted ones with odj_path before each file-system call, and reports
 * failure as false or empty text rather than as an error code.
 */
#include "system/usb/odj_usb_files.h"

#include <dirent.h>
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
    // The copy ends at the first zero byte; the buffer belongs to this function and is freed once
    // copied.
    std::string text(buf);
    std::free(buf);
    return text;
}

bool odj_usb_write_text(std::string_view abs_path, const char *text) {
    return odj_fs_write_buffer(odj_path(abs_path).c_str(), text) >= 0;
}

bool odj_usb_folder_has(std::string_view abs_dir, bool (*match)(const char *name)) {
    DIR *dir = ::opendir(odj_path(abs_dir).c_str());
    if (!dir) return false;
    bool found = false;
    // Stops at the first match, so the folder is still closed on one path.
    while (const dirent *entry = ::readdir(dir))
        if ((found = match(entry->d_name))) break;
    ::closedir(dir);
    return found;
}
