/*
 * Makes one directory and accepts one that already exists: on EEXIST, stat, which follows symbolic
 * links, tells a directory from anything else.
 */
#include "oxeldj/gen1/system/odj_fs.h"

#include <sys/stat.h>

#include <cerrno>

namespace odj_gen1 {

int _odj_maybe_mkdir(const char *path, mode_t mode) {
    if (mkdir(path, mode) == 0) return 0;
    if (errno != EEXIST) return -1;
    struct stat st {};
    if (stat(path, &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    errno = 0;
    return 0;
}

}  // namespace odj_gen1
