// A record one thread publishes whole and any thread reads whole, without a lock or an allocation
// on either side: a sequence count around the record's bytes, held in relaxed atomic words.
//
// A publisher takes the count from even to odd with a compare-and-swap (acquire: its stores land
// after the last publisher's, and two publishers never interleave), a release fence orders the odd
// count before its stores, and the even count is stored with release after them. A reader loads the
// count with acquire, copies the words, and an acquire fence orders those loads before its second
// look at the count: two equal even counts mean one whole copy; otherwise it tries again. A
// publisher holds the count odd for a handful of stores only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
struct odj_seqlock_board {
    static_assert(std::is_trivially_copyable_v<T>, "copied word by word");
    static constexpr size_t kWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

    // Even while the record stands whole; twice the number of publications so far.
    std::atomic<uint64_t> sequence{0};
    std::atomic<uint64_t> words[kWords]{};

    // Any thread: publishes `values`. False, with nothing written, while another publication is
    // under way (the caller's next turn publishes again).
    bool try_publish(const T &values) {
        uint64_t seq = sequence.load(std::memory_order_relaxed);
        if ((seq & 1u) || !sequence.compare_exchange_strong(seq, seq + 1, std::memory_order_acquire)) return false;
        std::atomic_thread_fence(std::memory_order_release);
        uint64_t copy[kWords] = {};
        std::memcpy(copy, &values, sizeof(T));
        for (size_t i = 0; i < kWords; ++i) words[i].store(copy[i], std::memory_order_relaxed);
        sequence.store(seq + 2, std::memory_order_release);
        return true;
    }

    // Any thread: the record as last published (all zero before the first), and how many
    // publications there have been.
    uint64_t read(T &out) const {
        for (;;) {
            const uint64_t before = sequence.load(std::memory_order_acquire);
            if (before & 1u) continue;
            uint64_t copy[kWords];
            for (size_t i = 0; i < kWords; ++i) copy[i] = words[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == before) {
                std::memcpy(&out, copy, sizeof(T));
                return before / 2;
            }
        }
    }
};
