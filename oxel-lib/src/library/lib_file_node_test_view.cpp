// The file-node test view: writes a short test tone with the file write node and reads it back
// through the file read node's small cache, whose window the tone 1 encoder moves.
#include <SDL2/SDL_render.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "app/lib_ui_state.h"
#include "library/lib_select_views.h"
#include "oxeldj/gen2/pipeline/odj_file_read_node.h"
#include "oxeldj/gen2/pipeline/odj_file_write_node.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

constexpr const char *kFileTestPath = "/etc/oxel_data/sine_test";
constexpr int kFileTestBytes = 100;
constexpr size_t kFileTestCacheLen = 5;

void file_test_draw(odj_view_t *, odj_view_clip_t *clip) {
    const SDL_Rect visible{int(clip->dst.x), int(clip->dst.y), int(clip->dst.w), int(clip->dst.h)};
    SDL_SetRenderDrawColor(odj_renderer(), 0, 0, 0, 0xFF);
    SDL_RenderFillRect(odj_renderer(), &visible);
}

void file_test_control(odj_view_t *, odj_control_event_t *event) {
    if (event->blocked || event->id != ODJ_UI_CONTROL_TONE_1_ADJUST_0) return;
    event->blocked = true;
    odj_pipeline_node_t *node = lib_test_view_read_node();
    if (!node) return;
    (void)node->move_window(node, double(event->i_val));  // always OKAY
    odj_pipeline_node_update_wait(node);
}

// Byte i is the integer part of sin(0.073 i) x 100, -100 to 100 as a signed byte.
void file_test_write(const std::string &path) {
    odj_pipeline_node_ptr node(odj_gen2::odj_new_file_write_node(path.c_str(), nullptr, 0));
    if (!node || node->open(node.get()) != ODJ_ERROR_OKAY) return;
    for (int i = 0; i < kFileTestBytes; ++i) {
        const auto byte = int8_t(std::sin(0.073 * i) * 100);
        (void)odj_gen2::odj_file_write_node_write(node.get(), &byte, 1);  // a failure shows at close
    }
    (void)node->close(node.get());
}

}  // namespace

void lib_file_node_closer::operator()(odj_pipeline_node_t *node) const {
    (void)node->close(node);  // always OKAY
    node->deinit(node);
}

void push_test_view() {
    if (!ui_state) return;
    odj_view_t *view = odj_new_view(odj_modal_rect());
    if (!view) return;
    view->frame.x = 0;
    view->frame.y = 0;
    view->draw = file_test_draw;
    view->handle_control_event = file_test_control;
    odj_push_subview(odj_root_view(), view, false);
    ui_state->file_test_view = view;

    const std::string path = odj_path(kFileTestPath);
    file_test_write(path);
    odj_pipeline_node_ptr reader(odj_gen2::odj_new_file_read_node(path.c_str(), kFileTestCacheLen, 1, 0));
    if (!reader || reader->open(reader.get()) != ODJ_ERROR_OKAY) return;
    (void)reader->reset_window(reader.get(), 0.0);  // always OKAY
    // The view's for the rest of the run: a node made by an earlier push goes.
    ui_state->file_test_read_node.reset(reader.release());
}

odj_pipeline_node_t *lib_test_view_read_node() { return ui_state ? ui_state->file_test_read_node.get() : nullptr; }
