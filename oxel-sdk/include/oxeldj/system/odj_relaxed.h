// A value that one thread writes and another reads while both run, where each value stands on its
// own (a gain, a knob, a link bitmap, a flag): an atomic with relaxed ordering that copies like a
// plain value, so records holding such values can still be cleared, copied and compared whole.
// Hand-overs that publish other memory use std::atomic with release/acquire instead.
#pragma once

#include <atomic>

template <typename T>
class odj_relaxed {
public:
    constexpr odj_relaxed() noexcept : value_(T{}) {}
    constexpr odj_relaxed(T value) noexcept : value_(value) {}  // NOLINT: converts like a plain T
    odj_relaxed(const odj_relaxed &other) noexcept : value_(other.load()) {}
    odj_relaxed &operator=(const odj_relaxed &other) noexcept {
        store(other.load());
        return *this;
    }
    odj_relaxed &operator=(T value) noexcept {
        store(value);
        return *this;
    }
    operator T() const noexcept { return load(); }  // NOLINT: reads like a plain T
    T load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void store(T value) noexcept { value_.store(value, std::memory_order_relaxed); }

private:
    std::atomic<T> value_;
    static_assert(std::atomic<T>::is_always_lock_free, "shared with real-time threads");
};
