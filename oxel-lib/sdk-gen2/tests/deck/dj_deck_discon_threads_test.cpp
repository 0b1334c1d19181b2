// The earlier generation's skip and needle-drop requests from two threads at once, and while the
// pipeline thread runs its cycles: exactly one request is made, and it carries its own requester's
// parameters.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <utility>
#include <vector>

#include "deck/gen2_deck_test_support.h"

namespace odj_gen2 {
namespace deck_test {
namespace discon_threads {
namespace {

constexpr int kRounds = 3000;

struct Requester {
    double offset;
    odj_deck_skip_type_t type;
};
constexpr Requester kFirst = {1000.0, ODJ_DECK_SKIP_TYPE_QUANT};
constexpr Requester kSecond = {2000.0, ODJ_DECK_SKIP_TYPE_SCRUB};

bool is_one_of_the_requests(double offset, odj_deck_skip_type_t type) {
    return (offset == kFirst.offset && type == kFirst.type) || (offset == kSecond.offset && type == kSecond.type);
}

// Two requesters released together each round; between rounds the test checks how many were
// taken and puts the phase back. Returns the rounds in which other than one request was taken.
template <typename Request, typename Check>
int race(int rounds, Request request, Check check_and_clear) {
    std::barrier start(3), done(3);
    std::atomic<int> taken{0};
    auto requester = [&](const Requester &r) {
        for (int i = 0; i < rounds; ++i) {
            start.arrive_and_wait();
            if (request(r)) taken.fetch_add(1);
            done.arrive_and_wait();
        }
    };
    std::thread a(requester, kFirst), b(requester, kSecond);
    int not_one = 0;
    for (int i = 0; i < rounds; ++i) {
        start.arrive_and_wait();
        done.arrive_and_wait();
        if (taken.exchange(0) != 1) ++not_one;
        check_and_clear();
    }
    a.join();
    b.join();
    return not_one;
}

using Gen2DisconThreads = Gen2DeckTest;

TEST_F(Gen2DisconThreads, TwoSkipsAtOnceMakeOneRequestWithItsOwnParameters) {
    odj_deck_t *deck = gen2_deck();
    ASSERT_NE(deck, nullptr);
    cycle(deck);
    ASSERT_TRUE(ext(deck).decode_has_one_layer.load());
    odj_deck_skip_state_t &skip = controls(deck).skip_state;
    int mixed = 0, missing = 0;
    const int not_one = race(
        kRounds, [&](const Requester &r) { return odj_deck_new_skip(deck, r.offset, r.type); },
        [&] {
            if (skip.phase.load() != ODJ_DECK_SKIP_PHASE_ACTIVATE) ++missing;
            if (!is_one_of_the_requests(skip.skip_req_len, skip.skip_req_type)) ++mixed;
            skip.skip_req_len = 0.0;
            skip.skip_req_type = ODJ_DECK_SKIP_TYPE_UNQUANT;
            skip.phase.store(ODJ_DECK_SKIP_PHASE_INACTIVE);
        });
    EXPECT_EQ(not_one, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(mixed, 0);
}

TEST_F(Gen2DisconThreads, TwoNeedleDropsAtOnceMakeOneRequestWithItsOwnTarget) {
    odj_deck_t *deck = gen2_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_needledrop_state_t &drop = controls(deck).needledrop_state;
    int wrong = 0;
    const int not_one = race(
        kRounds, [&](const Requester &r) { return odj_deck_new_needledrop(deck, r.offset); },
        [&] {
            if (drop.phase.load() != ODJ_DECK_SKIP_PHASE_ACTIVATE) ++wrong;
            if (drop.origin_coord != kFirst.offset && drop.origin_coord != kSecond.offset) ++wrong;
            drop.origin_coord = 0.0;
            drop.phase.store(ODJ_DECK_SKIP_PHASE_INACTIVE);
        });
    EXPECT_EQ(not_one, 0);
    EXPECT_EQ(wrong, 0);
}

// The pipeline thread stages each skip while two requesters keep asking: every skip it stages
// carries one requester's parameters whole, and the requesters never read the layer list.
TEST_F(Gen2DisconThreads, SkipsRequestedWhileThePipelineRunsAreStagedWhole) {
    odj_deck_t *deck = gen2_deck();
    ASSERT_NE(deck, nullptr);
    cycle(deck);
    static std::vector<std::pair<double, odj_deck_skip_type_t>> staged;
    staged.clear();
    staged.reserve(4096);
    static odj_decode_discon_ops_t table{};
    table.add_skip_discon = [](odj_pipeline_node_t *, odj_deck_control_state_t *c) {
        staged.emplace_back(c->skip_state.skip_req_len, c->skip_state.skip_req_type);
    };
    ext(deck).discon_ops_source = [](odj_pipeline_node_t *) { return &table; };

    std::atomic<bool> stop{false};
    auto requester = [&](Requester r) {
        while (!stop.load()) odj_deck_new_skip(deck, r.offset, r.type);
    };
    std::thread a(requester, kFirst), b(requester, kSecond);
    // Each round waits for a request to be published, however slowly the requesters come round,
    // then stages it and runs its four updates, after which the phase is free again.
    constexpr size_t kSkips = 200;
    odj_deck_skip_state_t &skip = controls(deck).skip_state;
    for (size_t i = 0; i < kSkips; ++i) {
        while (skip.phase.load(std::memory_order_acquire) != ODJ_DECK_SKIP_PHASE_ACTIVATE) std::this_thread::yield();
        for (int k = 0; k < 5; ++k) pipeline_step(deck);
    }
    stop = true;
    a.join();
    b.join();
    ASSERT_EQ(staged.size(), kSkips);
    int mixed = 0;
    for (const auto &[offset, type] : staged)
        if (!is_one_of_the_requests(offset, type)) ++mixed;
    EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace discon_threads
}  // namespace deck_test
}  // namespace odj_gen2
