// Test hooks on the C allocator (the malloc family, which operator new and FFmpeg
// reach as well) and on pthread_mutex_lock, for the calling thread only: count the calls of a piece
// of work, or make its Nth allocation fail as on a machine out of memory. The plain build only: in
// the sanitizer builds the sanitizer owns the allocator (ThreadSanitizer the mutexes too) and
// `odj_test::kAllocHooked` is false.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ODJ_TEST_ALLOC_HOOKED 0
#else
#define ODJ_TEST_ALLOC_HOOKED 1
#endif

namespace odj_test {

inline constexpr bool kAllocHooked = ODJ_TEST_ALLOC_HOOKED;

struct AllocCounts {
    int allocs;   // successful allocations
    int frees;    // frees of a non-null pointer
    int locks;    // mutex locks
    bool failed;  // the allocation armed by fail_nth failed
    // Made by FFmpeg's own code (its demuxers and decoders allocate packets and frames, and lock
    // their frame pools, on whichever thread decodes), counted apart from `allocs` and `locks`.
    int ffmpeg_allocs;
    int ffmpeg_locks;
    // Every allocation, whoever made it: what a leak check sets against `frees`.
    int all_allocs() const { return allocs + ffmpeg_allocs; }
};

// Starts counting on this thread; `fail_nth` > 0 makes the allocation of that number (1 = the
// next one) fail, and only that one.
void alloc_hook_begin(int fail_nth = 0);
// Stops counting and returns what was seen since alloc_hook_begin.
AllocCounts alloc_hook_end();

template <typename F>
AllocCounts count_calls(F &&work, int fail_nth = 0) {
    alloc_hook_begin(fail_nth);
    work();
    return alloc_hook_end();
}

}  // namespace odj_test
