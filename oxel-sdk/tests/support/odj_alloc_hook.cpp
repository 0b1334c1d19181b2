// The allocator and lock hooks of odj_alloc_hook.h: this file replaces the malloc family, free and
// pthread_mutex_lock for the whole test program that links it; they only count (or fail) on a
// thread that is between alloc_hook_begin and alloc_hook_end.
#include "support/odj_alloc_hook.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "support/odj_libc_alloc.h"

namespace {

struct hook_state_t {
    bool active = false;
    int fail_nth = 0;
    int seen = 0;  // allocation calls, the failed one included
    odj_test::AllocCounts counts{};
};
thread_local hook_state_t t_hook;

// Where FFmpeg's libraries lie in memory, found when counting begins.
struct code_range_t {
    uintptr_t start, end;
};
code_range_t g_ffmpeg_code[16];
int g_ffmpeg_code_count = 0;

bool is_ffmpeg_library(const char *name) {
    for (const char *lib : {"/libavcodec.so", "/libavformat.so", "/libavutil.so", "/libswresample.so"})
        if (name && std::strstr(name, lib)) return true;
    return false;
}

void find_ffmpeg_code() {
    g_ffmpeg_code_count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            if (!is_ffmpeg_library(info->dlpi_name)) return 0;
            for (int i = 0; i < info->dlpi_phnum && g_ffmpeg_code_count < 16; ++i) {
                const ElfW(Phdr) &ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
                const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                g_ffmpeg_code[g_ffmpeg_code_count++] = {start, start + ph.p_memsz};
            }
            return 0;
        },
        nullptr);
}

}  // namespace

namespace odj_test {

void alloc_hook_begin(int fail_nth) {
    find_ffmpeg_code();
    t_hook = hook_state_t{true, fail_nth, 0, {}};
}

AllocCounts alloc_hook_end() {
    t_hook.active = false;
    return t_hook.counts;
}

}  // namespace odj_test

#if ODJ_TEST_ALLOC_HOOKED
namespace {

bool from_ffmpeg(const void *caller) {
    const auto at = reinterpret_cast<uintptr_t>(caller);
    for (int i = 0; i < g_ffmpeg_code_count; ++i)
        if (at >= g_ffmpeg_code[i].start && at < g_ffmpeg_code[i].end) return true;
    return false;
}

// True when this allocation is the one to fail; a successful one is counted by note_result.
bool must_fail() {
    if (!t_hook.active) return false;
    if (++t_hook.seen != t_hook.fail_nth) return false;
    t_hook.counts.failed = true;
    errno = ENOMEM;
    return true;
}

void *note_result(void *p, const void *caller) {
    if (t_hook.active && p) ++(from_ffmpeg(caller) ? t_hook.counts.ffmpeg_allocs : t_hook.counts.allocs);
    return p;
}

void *aligned(size_t a, size_t n, const void *caller) {
    return must_fail() ? nullptr : note_result(__libc_memalign(a, n), caller);
}

void note_free(void *p) {
    if (t_hook.active && p) ++t_hook.counts.frees;
}

}  // namespace

extern "C" {
void *malloc(size_t n) { return must_fail() ? nullptr : note_result(__libc_malloc(n), __builtin_return_address(0)); }
void *calloc(size_t n, size_t m) {
    return must_fail() ? nullptr : note_result(__libc_calloc(n, m), __builtin_return_address(0));
}
void *realloc(void *p, size_t n) {
    if (!p) return must_fail() ? nullptr : note_result(__libc_malloc(n), __builtin_return_address(0));
    if (n == 0) {  // frees the block
        note_free(p);
        return __libc_realloc(p, 0);
    }
    if (must_fail()) return nullptr;
    // A moved block is still one block: neither an allocation nor a free.
    return __libc_realloc(p, n);
}
void *memalign(size_t a, size_t n) { return aligned(a, n, __builtin_return_address(0)); }
void *aligned_alloc(size_t a, size_t n) { return aligned(a, n, __builtin_return_address(0)); }
int posix_memalign(void **out, size_t a, size_t n) {
    void *p = aligned(a, n, __builtin_return_address(0));
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void *p) {
    note_free(p);
    __libc_free(p);
}
int pthread_mutex_lock(pthread_mutex_t *m) {
    using lock_fn = int (*)(pthread_mutex_t *);
    static lock_fn next = reinterpret_cast<lock_fn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (t_hook.active) ++(from_ffmpeg(__builtin_return_address(0)) ? t_hook.counts.ffmpeg_locks : t_hook.counts.locks);
    return next(m);
}
}
#endif
