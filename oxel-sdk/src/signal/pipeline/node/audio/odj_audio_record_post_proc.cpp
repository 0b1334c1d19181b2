#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_post_proc.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_generation.h"
#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_node.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_log.h"
#include "signal/pipeline/node/audio/odj_audio_record_take.h"

namespace record_post_proc {
namespace {

constexpr std::array<odj_audio_record_tag_t, 2> kTags{{
    {"artist", "Oxel"},
    {"title", "Oxel Recording"},
}};

// The last thread launched. Written by the launch and the join, which one thread at a time calls;
// `launched` tells whether `handle` still needs joining.
pthread_t g_handle;
std::atomic<bool> g_launched{false};

void print_step(const char *step) {
    std::puts(step);
    std::fflush(stdout);
}

// The rooted path take `number` waits under in the tmp folder.
std::string tmp_take_path(int number) {
    char title[32];
    odj_audio_record_put_take_title(title, sizeof title, number);
    return odj_path(ODJ_RECORD_POST_PROC_TMP_FOLDER) + "/" + title + ".wav";
}

// A link counts, even one that leads nowhere.
bool name_taken(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Hands the takes to the thread; when it cannot start they wait in the tmp folder, whole, for the
// next start of the record node.
void copy_on_the_thread(std::vector<std::string> tmp_paths) {
    const std::string first = tmp_paths.front();
    auto *takes = new (std::nothrow) odj_record_post_proc_take_t{std::move(tmp_paths)};
    if (!takes || odj_thread_launch_record_post_proc_cycle(_odj_audio_record_processing_thread_main, takes) != 0) {
        delete takes;
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record post-processing not started for %s", first.c_str());
    }
}

constexpr const char *kTakePrefix = "recording_";
constexpr std::string_view kTakeSuffix = ".wav";

// A take of the tmp folder (a regular file the finish named, never a link) whose copy is not made.
void note_waiting_take(const char *path, void *waiting) {
    const std::string_view name = std::string_view(path).substr(std::string_view(path).rfind('/') + 1);
    struct stat st;
    if (!name.starts_with(kTakePrefix) || !name.ends_with(kTakeSuffix) || lstat(path, &st) != 0 ||
        !S_ISREG(st.st_mode) || name_taken(odj_record_post_proc_output_path(path)))
        return;
    static_cast<std::vector<std::string> *>(waiting)->emplace_back(path);
}

// The first number from `from` on whose name neither the recordings folder nor the tmp folder has:
// its copy needs it in the one, the take in the other.
int first_free_in_both(int from) {
    int number = odj_audio_record_first_free_take(from);
    while (number < INT_MAX && name_taken(tmp_take_path(number))) number = odj_audio_record_first_free_take(number + 1);
    return number;
}

}  // namespace
}  // namespace record_post_proc

int odj_thread_launch_record_post_proc_cycle(odj_thread_main thread_main, void *arg) {
    using namespace record_post_proc;
    odj_record_post_proc_join();
    pthread_t thread{};
    const int rc = pthread_create(&thread, nullptr, thread_main, arg);
    if (rc != 0) return rc;
    g_handle = thread;
    g_launched.store(true, std::memory_order_release);
    return 0;
}

void odj_record_post_proc_join() {
    using namespace record_post_proc;
    if (g_launched.exchange(false, std::memory_order_acq_rel)) pthread_join(g_handle, nullptr);
}

std::string odj_record_post_proc_output_path(const std::string &tmp_path) {
    const size_t slash = tmp_path.rfind('/');
    const std::string name = slash == std::string::npos ? tmp_path : tmp_path.substr(slash + 1);
    return odj_path(ODJ_AUDIO_RECORD_FOLDER) + "/" + name;
}

odj_audio_record_remux_result_t odj_record_post_proc_run(const std::string &tmp_path) {
    using namespace record_post_proc;
    print_step("_odj_audio_record_processing_thread_main");
    const odj_audio_record_remux_result_t result =
        odj_audio_record_remux(tmp_path.c_str(), odj_record_post_proc_output_path(tmp_path).c_str(), kTags, print_step);
    if (result == ODJ_AUDIO_RECORD_REMUX_OKAY) print_step("record_node done writing wav");
    return result;
}

void *_odj_audio_record_processing_thread_main(void *takes) {
    const std::unique_ptr<odj_record_post_proc_take_t> owned(static_cast<odj_record_post_proc_take_t *>(takes));
    if (owned)
        for (const std::string &tmp_path : owned->tmp_paths) (void)odj_record_post_proc_run(tmp_path);
    return nullptr;
}

bool odj_record_post_proc_finish_take(const char *cache_path, int *number) {
    using namespace record_post_proc;
    const std::string folder = odj_path(ODJ_RECORD_POST_PROC_TMP_FOLDER);
    if (odj_fs_mkdir_p(folder.c_str()) != 0) {
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record take not moved to %s: %s", folder.c_str(),
                std::strerror(errno));
        return false;
    }
    // A name taken in either folder (an earlier take still waiting there, a file that came while
    // this take ran) is never written over: the take moves on to the next number free in both.
    int next = *number;
    std::string tmp_path;
    int rc;
    for (;;) {
        next = first_free_in_both(next);
        tmp_path = tmp_take_path(next);
        rc = odj_fs_move_no_replace(cache_path, tmp_path.c_str());
        if (rc != EEXIST || next == INT_MAX) break;
        ++next;
    }
    if (rc != 0) {
        odj_log(ODJ_LOG_RECORDING, ODJ_LOG_ERROR, "Record take not moved to %s: %s", tmp_path.c_str(),
                std::strerror(rc));
        return false;
    }
    *number = next;
    odj_fs_sync_parent_folder(tmp_path.c_str());
    copy_on_the_thread({tmp_path});
    return true;
}

void odj_record_post_proc_resume() {
    using namespace record_post_proc;
    std::vector<std::string> waiting;
    odj_fs_scan_pattern_t takes{};
    std::snprintf(takes.substr, sizeof takes.substr, "%s", kTakePrefix);
    odj_fs_scan_dir(odj_path(ODJ_RECORD_POST_PROC_TMP_FOLDER).c_str(), false, &takes, note_waiting_take, &waiting);
    if (waiting.empty()) return;
    std::sort(waiting.begin(), waiting.end());
    odj_log(ODJ_LOG_RECORDING, ODJ_LOG_MSG, "Record takes waiting for their copy: %zu", waiting.size());
    copy_on_the_thread(std::move(waiting));
}

void odj_record_post_proc_register() {
    static constexpr odj_audio_record_generation_t kPostProc{odj_record_post_proc_finish_take,
                                                             odj_record_post_proc_join, odj_record_post_proc_resume};
    odj_audio_record_set_generation(&kPostProc);
}

void odj_record_post_proc_unregister() {
    odj_audio_record_set_generation(nullptr);
    odj_record_post_proc_join();
}
