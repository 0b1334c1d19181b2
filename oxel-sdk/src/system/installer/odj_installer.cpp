// Opening a package, the space test, and letting go of it.
#include "oxeldj/system/installer/odj_installer.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "system/installer/odj_installer_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

namespace {

// Reads exactly `size` bytes at `offset`; a file that ends early is an error, never padding.
bool read_exactly(int fd, void *out, size_t size, off_t offset) {
    auto *bytes = static_cast<unsigned char *>(out);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, bytes + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The health of a freshly read package: what its header and record say, before anything is
// extracted.
odj_health_status_t check_package(odj_installer_t *installer, int64_t file_size) {
    const odj_installer_offsets_t &o = installer->data_offsets;
    if (!odj_installer_area_inside(o.manifest_offset, o.manifest_length, file_size) ||
        !odj_installer_area_inside(o.binary_offset, o.binary_length, file_size)) {
        return ODJ_HEALTH_STATUS_BAD_FILESIZE;
    }
    // The record names the registry file it is written to and the folder every file goes to.
    if (!odj_registry_name_is_valid(installer->install.registry_name) ||
        !odj_registry_path_is_inside(ODJ_INSTALL_ROOT, installer->install.bin_dir)) {
        return ODJ_HEALTH_STATUS_BAD_REG_RECORD;
    }
    if (!odj_installer_size_check(installer)) return ODJ_HEALTH_STATUS_NO_SPACE;
    return ODJ_HEALTH_STATUS_UNKNOWN;
}

}  // namespace

void odj_installer_fail(odj_installer_t *installer, odj_health_status_t status) {
    installer->valid = false;
    installer->status = status;
}

bool odj_installer_area_inside(int64_t offset, int64_t length, int64_t limit) {
    return offset >= 0 && length >= 0 && offset <= limit && length <= limit - offset;
}

bool odj_installer_dest_is_allowed(const odj_installer_t *installer, const char *dest) {
    return odj_registry_path_is_inside(installer->install.bin_dir, dest);
}

bool odj_installer_ready(odj_installer_t *installer) {
    if (installer->valid && (installer->fd < 0 || !installer->manifest_db)) {
        odj_installer_fail(installer, ODJ_HEALTH_STATUS_SYS_ERROR);
    }
    return installer->valid;
}

odj_installer_t *odj_installer_for_filepath(const char *path) {
    const int fd = path ? open(odj_path(path).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    struct stat st;
    odj_installer_package_header_t header;
    odj_installer_t *installer = nullptr;
    if (fd >= 0 && std::strlen(path) < sizeof installer->path && fstat(fd, &st) == 0 &&
        int64_t(st.st_size) >= ODJ_PACKAGE_MIN_SIZE &&
        read_exactly(fd, &header, sizeof header, off_t(ODJ_PACKAGE_INSTALL_OFFSET))) {
        installer = new (std::nothrow) odj_installer_t{};
    }
    if (!installer) {
        std::puts("Failed to open installer binary.");
        if (fd >= 0) close(fd);
        return nullptr;
    }
    installer->install = header.install;
    odj_registry_sanitize_record(&installer->install);
    installer->data_offsets = header.data_offsets;
    std::snprintf(installer->path, sizeof installer->path, "%s", path);
    installer->fd = fd;
    installer->valid = true;  // the rest starts cleared: no manifest, no status, no rollback, no links
    const odj_health_status_t health = check_package(installer, int64_t(st.st_size));
    if (health != ODJ_HEALTH_STATUS_UNKNOWN) odj_installer_fail(installer, health);
    return installer;
}

bool odj_installer_space_suffices(uint64_t free_bytes, const odj_installer_offsets_t &offsets) {
    if (offsets.binary_length < 0 || offsets.manifest_length < 0) return false;
    // At most 3 x (2^31 - 1) + 2^31 - 1: no overflow in 64 bits.
    const uint64_t needed = 3 * uint64_t(offsets.binary_length) + uint64_t(offsets.manifest_length);
    return free_bytes >= needed;
}

bool odj_installer_size_check(odj_installer_t *installer) {
    return installer && odj_installer_space_suffices(odj_fs_sys_space(), installer->data_offsets);
}

void odj_installer_close_manifest(odj_installer_t *installer) {
    if (!installer->manifest_db) return;
    (void)odj_sql_close(installer->manifest_db);  // read only: a failure is printed, nothing is lost
    installer->manifest_db = nullptr;
}

namespace {

void close_package(odj_installer_t *installer) {
    if (installer->fd < 0) return;
    close(installer->fd);
    installer->fd = -1;
}

}  // namespace

void odj_installer_free(odj_installer_t *installer) {
    if (!installer) return;
    odj_installer_close_manifest(installer);
    close_package(installer);
    delete installer;
}

void odj_installer_cleanup(odj_installer_t *installer) {
    if (!installer) return;
    odj_installer_close_manifest(installer);
    odj_fs_remove_dir(odj_path(ODJ_INSTALLER_STAGING_DIR).c_str());
    // A commit takes away its own originals when it no longer needs them: what is left in the
    // rollback folder are originals a failed rollback could not put back, the only copy of an old
    // application, and the plan of a commit cut short. Only the folders that hold nothing go.
    const std::string rollback = odj_path(ODJ_INSTALLER_ROLLBACK_DIR);
    std::error_code ec;
    for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(rollback, ec)) {
        rmdir(entry.path().c_str());
    }
    rmdir(rollback.c_str());
    close_package(installer);
}
