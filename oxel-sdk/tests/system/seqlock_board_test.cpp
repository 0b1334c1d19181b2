#include "oxeldj/system/odj_seqlock_board.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Mixed sizes with padding between them, as the decks' records have. Every field of one
// publication comes from the same number, so a torn copy shows as fields that disagree.
struct record_t {
    bool odd;
    double a;
    int32_t b;
    double c;
    bool set;
};

record_t record_of(uint32_t k) { return {(k & 1u) != 0, k * 0.5, static_cast<int32_t>(k), k * 3.0, true}; }

bool is_whole(const record_t &r) {
    const auto k = static_cast<uint32_t>(r.b);
    return r.odd == ((k & 1u) != 0) && r.a == k * 0.5 && r.c == k * 3.0 && r.set;
}

TEST(SeqlockBoard, ReadsZerosBeforeTheFirstPublicationAndTheLastOneAfter) {
    odj_seqlock_board<record_t> board;
    record_t r = record_of(9);
    EXPECT_EQ(board.read(r), 0u);
    EXPECT_FALSE(r.set);
    EXPECT_EQ(r.a, 0.0);
    ASSERT_TRUE(board.try_publish(record_of(5)));
    ASSERT_TRUE(board.try_publish(record_of(6)));
    EXPECT_EQ(board.read(r), 2u);
    EXPECT_TRUE(is_whole(r));
    EXPECT_EQ(r.b, 6);
}

TEST(SeqlockBoard, APublicationUnderWayTurnsAnotherAwayAndLeavesTheRecordAlone) {
    odj_seqlock_board<record_t> board;
    ASSERT_TRUE(board.try_publish(record_of(1)));
    const uint64_t even = board.sequence.load();
    board.sequence.store(even + 1);  // another publisher is writing
    EXPECT_FALSE(board.try_publish(record_of(2)));
    EXPECT_EQ(board.sequence.load(), even + 1) << "left to the one under way";
    board.sequence.store(even);
    record_t r{};
    board.read(r);
    EXPECT_EQ(r.b, 1);
}

// Two publishers and two readers at once: no reader ever copies half of one publication and half
// of another, and every publication that reported success is counted.
TEST(SeqlockBoardThreads, ReadersTakeOnlyWholeCopiesWhileTwoThreadsPublish) {
    odj_seqlock_board<record_t> board;
    constexpr uint32_t kPerPublisher = 20'000;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> published{0};
    std::atomic<uint64_t> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&] {
            uint64_t last = 0;
            while (!done.load()) {
                record_t r{};
                const uint64_t count = board.read(r);
                if ((count > 0 && !is_whole(r)) || count < last) torn.fetch_add(1);
                last = count;
            }
        });
    }
    std::vector<std::thread> publishers;
    for (uint32_t p = 0; p < 2; ++p) {
        publishers.emplace_back([&, p] {
            for (uint32_t i = 0; i < kPerPublisher; ++i) {
                if (board.try_publish(record_of(p * kPerPublisher + i + 1))) published.fetch_add(1);
            }
        });
    }
    for (std::thread &t : publishers) t.join();
    done.store(true);
    for (std::thread &t : readers) t.join();
    EXPECT_EQ(torn.load(), 0u);
    record_t r{};
    EXPECT_EQ(board.read(r), published.load());
    EXPECT_TRUE(is_whole(r));
}

}  // namespace
