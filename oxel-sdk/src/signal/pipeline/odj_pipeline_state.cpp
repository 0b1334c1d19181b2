/*
 * Holds the pipeline's process-wide state and test hooks as two static objects, handed out by
 * reference.
 */
#include "signal/pipeline/odj_pipeline_state.h"

#include <memory>

#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"

namespace {

// Constant-initialised before any thread runs.
constinit odj_pipeline_state_t g_state{};
constinit odj_pipeline_test_hooks_t g_test_hooks{};

}  // namespace

odj_pipeline_state_t &odj_pipeline_state() { return g_state; }

odj_pipeline_test_hooks_t &odj_pipeline_test_hooks() { return g_test_hooks; }

// Rebuilds both objects in place, so their addresses stay the same; no other thread may be using
// them meanwhile.
void odj_pipeline_reset_for_test() {
    std::destroy_at(&g_state);
    std::construct_at(&g_state);
    std::destroy_at(&g_test_hooks);
    std::construct_at(&g_test_hooks);
}
