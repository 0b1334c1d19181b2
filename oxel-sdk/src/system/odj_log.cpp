/*
 * Filters log lines by level and by a per-subject bit mask, tags them, and passes them to an
 * optional sink and to standard output. The filter lives in the shared system state: odj_log_init
 * fills it from the settings before it opens the gate, and until then odj_log drops its lines
 * unless the generation prints plain ones. A second group works on numbered log files, taking the
 * number from a .count file in the subject's folder. The crash step uses that number to find a
 * backtrace and rewrites it in place with symbols from the remap table.
 */
#include "oxeldj/system/odj_log.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_rt_print.h"
#include "oxeldj/system/odj_settings.h"
#include "system/odj_system_state.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct subject_info_t {
    const char *tag;
    int setting;  // the setting that turns the subject's mask bit on
};

// Indexed by subject: the row number is also the subject's bit in the mask, so the rows must keep
// the order of the enum.
constexpr subject_info_t kSubjects[] = {
    {"[ANY]", ODJ_SETTING_LOG_CRASH}, {"[PLY]", ODJ_SETTING_LOG_PLAYBACK}, {"[UI]", ODJ_SETTING_LOG_UI},
    {"[USB]", ODJ_SETTING_LOG_USB},   {"[LIB]", ODJ_SETTING_LOG_LIBRARY},  {"[INI]", ODJ_SETTING_LOG_INIT},
    {"[FS]", ODJ_SETTING_LOG_FS},     {"[RCD]", ODJ_SETTING_LOG_RECORD},   {"[MIX]", ODJ_SETTING_LOG_MIXER},
};
static_assert(std::size(kSubjects) == ODJ_LOG_SUBJECT_COUNT);

// Longer lines are cut to one character less.
constexpr size_t kLineSize = 8196;

bool setting_bool(int id) {
    const odj_setting_ptr s(odj_setting_get(id));
    return s && s->b_val;
}

int setting_int(int id) {
    const odj_setting_ptr s(odj_setting_get(id));
    return s ? s->i_val : 0;
}

// The numbered-log folder of a subject; empty for subjects without one.
std::string log_dir(odj_log_subject_t subject) {
    switch (subject) {
    case ODJ_LOG_LIBRARY: return odj_path("/media/internal/logs/activity");
    case ODJ_LOG_USB: return odj_path("/media/internal/logs/usb");
    default: return {};
    }
}

// False means the file could not be opened; a file too short to hold the number still counts as
// present and reads as 0.
bool read_count(const std::string &dir, int32_t &value) {
    const odj_file_ptr f(std::fopen((dir + "/.count").c_str(), "rb"));
    if (!f) return false;
    value = 0;
    if (std::fread(&value, sizeof value, 1, f.get()) != 1) value = 0;
    return true;
}

// Reads one line even when dest is null, so the next call moves on. At end of file dest becomes an
// empty string; otherwise it keeps its newline. It must have room for 512 bytes.
void read_line(FILE *f, char *dest) {
    char line[512];
    if (!std::fgets(line, sizeof line, f)) line[0] = '\0';
    if (dest) std::strcpy(dest, line);
}

// A generation without the subject logger prints each message as its components would print a
// line of their own: as given, untagged and unfiltered, on standard output only.
__attribute__((format(printf, 1, 0))) void print_plain_line(const char *fmt, va_list ap) {
    char line[kLineSize];
    std::vsnprintf(line, sizeof line, fmt, ap);
    // From a real-time thread the line is printed by the writer thread (cut to one of its slots).
    odj_rt_puts(line);
}

}  // namespace

void odj_log_init() {
    // Lines logged from the real-time threads are printed by the writer.
    odj_rt_print_start();
    odj_log_refresh_settings();
    // The release pairs with the acquire in odj_log: a thread that sees the flag also sees the
    // filter values stored before it.
    odj_system_state().log.initialised.store(true, std::memory_order_release);
}

void odj_log_refresh_settings() {
    int masks = 0;
    // With only [PLY] and [USB] switched on, bits 1 and 3 are set and the mask is 10.
    for (int subject = 0; subject < ODJ_LOG_SUBJECT_COUNT; ++subject)
        if (setting_bool(kSubjects[subject].setting)) masks |= 1 << subject;
    odj_system_state_t::log_t &filter = odj_system_state().log;
    filter.log_level.store(setting_int(ODJ_SETTING_LOG_LEVEL), std::memory_order_relaxed);
    filter.log_printf.store(setting_bool(ODJ_SETTING_LOG_PRINTF), std::memory_order_relaxed);
    filter.subject_masks.store(masks, std::memory_order_relaxed);
}

void odj_log_set_line_sink(odj_log_line_sink_t sink) {
    odj_system_state().log.sink.store(sink, std::memory_order_release);
}

void odj_log(odj_log_subject_t subject, odj_log_level_t level, const char *fmt, ...) {
    if (odj_generation_profile().system.log_plain_lines) {
        va_list ap;
        va_start(ap, fmt);
        print_plain_line(fmt, ap);
        va_end(ap);
        return;
    }
    odj_system_state_t::log_t &filter = odj_system_state().log;
    if (!filter.initialised.load(std::memory_order_acquire)) return;
    if (subject < 0 || subject >= ODJ_LOG_SUBJECT_COUNT) return;
    // A level equal to the threshold passes; only lower ones are dropped.
    if (int(level) < filter.log_level.load(std::memory_order_relaxed)) return;
    if (!(filter.subject_masks.load(std::memory_order_relaxed) & (1 << subject))) return;
    // Per call: any thread may be logging at the same time.
    char line[kLineSize];
    // The message follows the tag in the same buffer: "[PLY] " takes 6 characters, which leaves
    // 8190 bytes for the text and its terminator.
    int prefix = std::snprintf(line, sizeof line, "%s ", kSubjects[subject].tag);
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line + prefix, sizeof line - size_t(prefix), fmt, ap);
    va_end(ap);
    // The sink runs on the logging thread whether or not printing is on. The line is on this stack
    // frame, so a sink that keeps it must copy it.
    if (odj_log_line_sink_t sink = filter.sink.load(std::memory_order_acquire)) sink(line);
    // From a real-time thread the line is printed by the writer thread (cut to one of its slots).
    if (filter.log_printf.load(std::memory_order_relaxed)) odj_rt_puts(line);
}

int odj_cur_log_num(odj_log_subject_t subject) {
    std::string dir = log_dir(subject);
    if (dir.empty()) return 0;
    odj_fs_mkdir_p(dir.c_str());
    int32_t value = 0;
    return read_count(dir, value) ? value : 0;
}

// Steps the stored number and returns the new one, so 7 becomes 8. The .count file must already
// exist; without it the result is 0 and nothing is written.
int odj_new_log_num(odj_log_subject_t subject) {
    std::string dir = log_dir(subject);
    if (dir.empty()) return 0;
    odj_fs_mkdir_p(dir.c_str());
    if (!odj_fs_path_is_dir(dir.c_str())) {
        std::printf("FAILED TO CREATE LOG DIR: %s\n", dir.c_str());
        return 0;
    }
    int32_t value = 0;
    if (!read_count(dir, value)) return 0;
    ++value;
    if (const odj_file_ptr f{std::fopen((dir + "/.count").c_str(), "wb")})
        std::fwrite(&value, sizeof value, 1, f.get());
    return value;
}

// The three buffers stay untouched when the subject has no log here or the file cannot be opened.
void odj_put_cur_log(odj_log_subject_t subject, char *line1, char *line2, char *line3) {
    char path[1024];
    int n = odj_cur_log_num(subject);
    if (subject == ODJ_LOG_LIBRARY)
        std::snprintf(path, sizeof path, "%s/lib_log_%03d.txt", odj_path("/media/internal/logs/crash").c_str(), n);
    else if (subject == ODJ_LOG_USB)
        std::snprintf(path, sizeof path, "%s/usb_log_%03d.txt", odj_path("/media/internal/logs/usb").c_str(), n);
    else
        return;
    const odj_file_ptr f(std::fopen(path, "r"));
    if (!f) return;
    std::printf("reading log: %s\n", path);
    read_line(f.get(), line1);
    read_line(f.get(), line2);
    read_line(f.get(), line3);
}

void odj_process_latest_crash_log_file() {
    char path[1024];
    std::snprintf(path, sizeof path, "%s/crash_log_%03d.txt", odj_path("/media/internal/logs/crash").c_str(),
                  odj_cur_log_num(ODJ_LOG_LIBRARY));
    std::printf("_process_latest_crash_log_file: %s\n", path);
    odj_file_ptr log(std::fopen(path, "r"));
    if (!log) {
        std::puts("FAILED TO OPEN CRASH LOG!!!");
        return;
    }
    // Opened before anything is written, so a missing table leaves the crash log as it was.
    const odj_file_ptr remap(std::fopen(odj_path("/usr/bin/oxel-dj/oxel-dj.remap").c_str(), "r"));
    if (!remap) {
        std::puts("FAILED TO OPEN REMAP!!!");
        return;
    }
    std::vector<unsigned long> offsets;
    char line[256];
    for (int i = 0; i < 10 && std::fgets(line, sizeof line, log.get()); ++i) {
        char hex[32];
        // Takes the hex offset from a frame such as "app(+0x1a2b)", giving 0x1a2b. A frame with a
        // name before the plus sign does not match and is skipped.
        if (std::sscanf(line, "%*[^(](%*[+]%31[^)])", hex) == 1) offsets.push_back(std::strtoul(hex, nullptr, 16));
    }
    log.reset();  // closed before the same path is rewritten below

    struct remap_entry_t {
        unsigned long start = 0;
        char object[256] = "";
        char symbol[256] = "";
    };
    std::vector<std::string> emitted;
    for (unsigned long offset : offsets) {
        // Each offset is searched from the top of the table, since the previous search left the
        // file position somewhere inside it.
        std::rewind(remap.get());
        remap_entry_t candidate, next;
        if (std::fscanf(remap.get(), "%lx %255s %255s", &candidate.start, candidate.object, candidate.symbol) != 3)
            break;
        // Two neighbouring entries bound a symbol, so the table must be sorted by ascending start.
        // Offset 0x1a2b between starts 0x1a00 and 0x1b00 belongs to the first and prints as 0x1a00
        // + 0x2b. The last entry serves only as an upper bound.
        while (std::fscanf(remap.get(), "%lx %255s %255s", &next.start, next.object, next.symbol) == 3) {
            // Frames inside the crash handler say nothing about the crash.
            if (candidate.start < offset && offset < next.start &&
                std::strncmp(candidate.symbol, "_odj_error_s", 12) != 0) {
                char out[1024];
                std::snprintf(out, sizeof out, "%s( )    [%s/0x%lx (0x%lx + 0x%lx)]", candidate.symbol,
                              candidate.object, offset, candidate.start, offset - candidate.start);
                std::puts(out);
                emitted.emplace_back(out);
                break;
            }
            candidate = next;
        }
    }
    // Opening for writing empties the file, so the resolved lines replace the raw frames, and no
    // resolved line means an empty log. The new lines no longer match the frame pattern, so a log
    // should go through this once.
    if (const odj_file_ptr out{std::fopen(path, "w")}) {
        for (const std::string &l : emitted) std::fprintf(out.get(), "%s\n", l.c_str());
    }
}
