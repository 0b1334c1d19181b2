// A bounded queue that any number of threads post to and one thread takes from, without locks and
// without allocating: the real-time threads may post. Each cell carries a sequence number: a poster
// claims a position with one compare-exchange, fills the cell and publishes it by advancing the
// cell's sequence (release); the taker uses a cell only once its sequence says it is filled
// (acquire). A post finding the queue full is refused.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

template <typename T, size_t N>
class odj_mpsc_ring {
    static_assert(N > 0 && (N & (N - 1)) == 0, "the capacity is a power of two");
    static_assert(std::is_trivially_copyable_v<T>, "items are copied in and out whole");

public:
    odj_mpsc_ring() {
        for (size_t i = 0; i < N; ++i) cells_[i].seq.store(i, std::memory_order_relaxed);
    }

    // Any thread: claims a cell, lets `fill(T &)` write it and publishes it. False when full (the
    // taker has not yet taken the item a lap ago); `fill` is then not called.
    template <typename Fill>
    bool post(Fill &&fill) {
        size_t pos = enqueue_pos_.load(std::memory_order_relaxed);
        cell *c;
        for (;;) {
            c = &cells_[pos & (N - 1)];
            const intptr_t lag = intptr_t(c->seq.load(std::memory_order_acquire)) - intptr_t(pos);
            if (lag == 0) {
                if (enqueue_pos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
            } else if (lag < 0) {
                return false;
            } else {
                pos = enqueue_pos_.load(std::memory_order_relaxed);
            }
        }
        fill(c->item);
        c->seq.store(pos + 1, std::memory_order_release);
        return true;
    }

    // The taking thread: hands every item posted before the call to `f`, oldest first, each copied
    // out and its cell freed before `f` runs (so `f` may post). A cell claimed but not yet filled
    // stops the walk; it and those after it come with the next call. Returns how many were taken.
    template <typename F>
    int take(F &&f) {
        const size_t limit = enqueue_pos_.load(std::memory_order_acquire);
        int taken = 0;
        while (dequeue_pos_ != limit) {
            cell *c = &cells_[dequeue_pos_ & (N - 1)];
            if (c->seq.load(std::memory_order_acquire) != dequeue_pos_ + 1) break;
            const T item = c->item;
            c->seq.store(dequeue_pos_ + N, std::memory_order_release);
            ++dequeue_pos_;
            f(item);
            ++taken;
        }
        return taken;
    }

private:
    struct cell {
        std::atomic<size_t> seq;
        T item;
    };
    cell cells_[N];
    std::atomic<size_t> enqueue_pos_{0};
    size_t dequeue_pos_ = 0;  // the taking thread's alone
};
