// Work handed to the UI thread: every posted task runs once, on the thread that runs the frame,
// in the order each poster posted; a full queue refuses instead of blocking or overwriting.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "oxeldj/ui/odj_ui_task.h"

namespace {

struct tally {
    std::vector<int> runs;       // per task number, how often it ran
    std::vector<int> last_seen;  // per poster, the last sequence number run
    bool in_order = true;
    std::thread::id runner;
    bool wrong_thread = false;
};
tally *current;

struct task_arg {
    int poster;
    int seq;
    int number;
};

void run_task(void *p) {
    auto *a = static_cast<task_arg *>(p);
    current->runs[size_t(a->number)]++;
    if (a->seq <= current->last_seen[size_t(a->poster)]) current->in_order = false;
    current->last_seen[size_t(a->poster)] = a->seq;
    if (std::this_thread::get_id() != current->runner) current->wrong_thread = true;
}

void drain() {
    while (odj_ui_task_run_pending() > 0) {
    }
}

}  // namespace

TEST(OdjUiTaskTest, TasksFromManyThreadsRunOnceInEachPostersOrder) {
    drain();
    constexpr int kPosters = 4, kEach = 2000;
    tally t;
    t.runs.assign(kPosters * kEach, 0);
    t.last_seen.assign(kPosters, -1);
    t.runner = std::this_thread::get_id();
    current = &t;
    std::vector<task_arg> args(kPosters * kEach);
    std::atomic<int> posters_done{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                task_arg &a = args[size_t(p * kEach + i)];
                a = {p, i, p * kEach + i};
                while (!odj_ui_task_post(run_task, &a)) std::this_thread::yield();  // full: the UI catches up
            }
            posters_done++;
        });
    while (posters_done.load() < kPosters) odj_ui_task_run_pending();
    for (auto &th : posters) th.join();
    drain();
    for (int n : t.runs) ASSERT_EQ(n, 1);
    EXPECT_TRUE(t.in_order);
    EXPECT_FALSE(t.wrong_thread);
}

TEST(OdjUiTaskTest, AFullQueueRefusesAndATaskPostedByATaskWaitsForTheNextFrame) {
    drain();
    static int count;
    count = 0;
    auto bump = [](void *) { ++count; };
    size_t accepted = 0;
    while (odj_ui_task_post(bump, nullptr)) ++accepted;
    EXPECT_EQ(accepted, ODJ_UI_TASK_CAPACITY);
    EXPECT_FALSE(odj_ui_task_post(nullptr, nullptr));
    EXPECT_EQ(odj_ui_task_run_pending(), int(ODJ_UI_TASK_CAPACITY));
    EXPECT_EQ(count, int(ODJ_UI_TASK_CAPACITY));

    auto repost = [](void *) {
        ++count;
        odj_ui_task_post([](void *) { count += 100; }, nullptr);
    };
    count = 0;
    ASSERT_TRUE(odj_ui_task_post(repost, nullptr));
    EXPECT_EQ(odj_ui_task_run_pending(), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(odj_ui_task_run_pending(), 1);
    EXPECT_EQ(count, 101);
}
