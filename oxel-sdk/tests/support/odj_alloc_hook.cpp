// The allocator and lock hooks of odj_alloc_hook.h: this file replaces the malloc family, free and
// pthread_mutex_lock for the whole test program that links it; they only count (or fail) on a
// thread that is between alloc_hook_begin and alloc_hook_end.
#include "support/odj_alloc_hook.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>

#include "support/odj_libc_alloc.h"

namespace {

struct hook_state_t {
    bool active = false;
    int fail_nth = 0;
    int seen = 0;  // allocation calls, the failed one included
    odj_test::AllocCounts counts{};
};
thread_local hook_state_t t_hook;

}  // namespace

namespace odj_test {

void alloc_hook_begin(int fail_nth) { t_hook = hook_state_t{true, fail_nth, 0, {}}; }

AllocCounts alloc_hook_end() {
    t_hook.active = false;
    return t_hook.counts;
}

}  // namespace odj_test

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// True when this allocation is the one to fail; a successful one is counted by note_result.
bool must_fail() {
    if (!t_hook.active) return false;
    if (++t_hook.seen != t_hook.fail_nth) return false;
    t_hook.counts.failed = true;
    errno = ENOMEM;
    return true;
}

void *note_result(void *p) {
    if (t_hook.active && p) ++t_hook.counts.allocs;
    return p;
}

void note_free(void *p) {
    if (t_hook.active && p) ++t_hook.counts.frees;
}

}  // namespace

extern "C" {
void *malloc(size_t n) { return must_fail() ? nullptr : note_result(__libc_malloc(n)); }
void *calloc(size_t n, size_t m) { return must_fail() ? nullptr : note_result(__libc_calloc(n, m)); }
void *realloc(void *p, size_t n) {
    if (!p) return malloc(n);
    if (n == 0) {  // frees the block
        note_free(p);
        return __libc_realloc(p, 0);
    }
    if (must_fail()) return nullptr;
    // A moved block is still one block: neither an allocation nor a free.
    return __libc_realloc(p, n);
}
void *memalign(size_t a, size_t n) { return must_fail() ? nullptr : note_result(__libc_memalign(a, n)); }
void *aligned_alloc(size_t a, size_t n) { return memalign(a, n); }
int posix_memalign(void **out, size_t a, size_t n) {
    void *p = memalign(a, n);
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
    if (t_hook.active) ++t_hook.counts.locks;
    return next(m);
}
}
#endif
