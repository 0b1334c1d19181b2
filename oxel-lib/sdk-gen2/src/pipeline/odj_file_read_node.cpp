#include "oxeldj/gen2/pipeline/odj_file_read_node.h"

#include <sys/types.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace odj_gen2 {
namespace file_read_node {
namespace {

odj_file_read_node_state_t *state_of(odj_pipeline_node_t *node) { return odj_file_read_node_state(node); }

uint8_t *element(odj_file_read_node_state_t *s, int64_t index) {
    return s->cache + static_cast<size_t>(index) * s->cache_size;
}

// Reads `count` elements from data position `pos` into the cache at `index`. Elements before the
// data start are zeros (what lies there is the header, not data), and so is whatever the file does
// not hold. Returns the elements that are not past the end of the file.
int64_t read_elements(odj_file_read_node_state_t *s, int64_t index, int64_t pos, int64_t count) {
    if (count <= 0) return 0;
    const int64_t before_start = std::clamp<int64_t>(-pos, 0, count);
    std::memset(element(s, index), 0, static_cast<size_t>(before_start) * s->cache_size);
    const int64_t wanted = count - before_start;
    int64_t got = 0;
    const off_t at = static_cast<off_t>(s->header_size) + static_cast<off_t>(pos + before_start) * s->cache_size;
    if (wanted > 0 && fseeko(s->fd, at, SEEK_SET) == 0)
        got = static_cast<int64_t>(
            std::fread(element(s, index + before_start), s->cache_size, static_cast<size_t>(wanted), s->fd));
    std::memset(element(s, index + before_start + got), 0, static_cast<size_t>(wanted - got) * s->cache_size);
    return before_start + got;
}

// The refill: the back part (the cache before the reference index, or before the first valid
// element) and the forward part (from the last valid element, or from the reference index on).
void update(odj_pipeline_node_t *node) {
    odj_file_read_node_state_t *s = state_of(node);
    odj_pipeline_window_state_t *ws = node->window_state;
    if (!s->fd) return;
    const int64_t len = static_cast<int64_t>(s->cache_len);
    const int64_t ref = std::min<int64_t>(ws->int_ref_addr_index, len);
    const int64_t ext = static_cast<int64_t>(std::min<uint64_t>(ws->ext_ref_addr, INT64_MAX / 2));

    const int64_t back = ws->back_valid_index > 0 && ws->back_valid_index < len ? ws->back_valid_index : ref;
    (void)read_elements(s, 0, ext - ref, back);
    ws->back_valid_index = 0;

    const bool keeps_forward = ws->fwd_valid_index > 0 && ws->fwd_valid_index < len;
    const int64_t start = keeps_forward ? ws->fwd_valid_index : ref;
    const int64_t pos = keeps_forward ? ext + ws->fwd_valid_index - ref : ext;
    const int64_t wanted = len - start;
    s->at_eof = read_elements(s, start, pos, wanted) < wanted;
    ws->fwd_valid_index = static_cast<int32_t>(len - 1);
}

odj_error_type_t move(odj_pipeline_node_t *node, double offset) {
    odj_file_read_node_state_t *s = state_of(node);
    odj_pipeline_window_state_t *ws = node->window_state;
    if (!std::isfinite(offset)) return ODJ_ERROR_OKAY;
    const double rounded = std::round(std::clamp(offset, double(INT32_MIN), double(INT32_MAX)));
    int64_t a = static_cast<int64_t>(rounded);
    // The end of the file was reached: there is nothing further on to show.
    if (a > 0 && s->at_eof) return ODJ_ERROR_OKAY;
    // The window stops at the data start.
    if (a < 0 && static_cast<uint64_t>(-a) > ws->ext_ref_addr) a = -static_cast<int64_t>(ws->ext_ref_addr);
    ws->ext_ref_addr += static_cast<uint64_t>(a);
    (void)odj_pipeline_window_state_move(ws, static_cast<int32_t>(a));
    // What stays valid moves with the window: the element now at index i was at i + a.
    odj_pipeline_window_state_valid_data_t valid;
    if (a == 0 || !odj_pipeline_window_state_get_valid_indexes(ws, &valid)) return ODJ_ERROR_OKAY;
    const int64_t len = static_cast<int64_t>(s->cache_len);
    const int64_t from = valid.data_start + a;
    const int64_t to = valid.data_end + a;
    if (valid.data_start <= valid.data_end && from >= 0 && to < len)
        std::memmove(element(s, valid.data_start), element(s, from),
                     static_cast<size_t>(valid.data_end - valid.data_start + 1) * s->cache_size);
    return ODJ_ERROR_OKAY;
}

odj_error_type_t reset(odj_pipeline_node_t *node, double coord) {
    return odj_pipeline_window_state_reset(node->window_state, coord);
}

odj_error_type_t open(odj_pipeline_node_t *node) {
    odj_file_read_node_state_t *s = state_of(node);
    if (s->fd) std::fclose(s->fd);
    s->fd = std::fopen(s->filepath, "rb");
    if (!s->fd) {
        std::printf("failed to open: %s\n", s->filepath);
        return ODJ_ERROR_MISSING;
    }
    // A file shorter than its header leaves the rest of the header zero.
    if (s->header_size != 0) (void)std::fread(s->header, 1, s->header_size, s->fd);
    return ODJ_ERROR_OKAY;
}

odj_error_type_t close(odj_pipeline_node_t *node) {
    odj_file_read_node_state_t *s = state_of(node);
    if (!s->fd) return ODJ_ERROR_OKAY;
    const int rc = std::fclose(s->fd);
    s->fd = nullptr;
    return rc == 0 ? ODJ_ERROR_OKAY : ODJ_ERROR_SYS_ERROR;
}

void release(odj_file_read_node_state_t *s) {
    if (s->fd) std::fclose(s->fd);
    std::free(s->cache);
    std::free(s->header);
}

}  // namespace
}  // namespace file_read_node

odj_pipeline_node_t *odj_new_file_read_node(const char *filepath, size_t cache_len, size_t cache_size,
                                            size_t header_size) {
    using namespace file_read_node;
    if (!filepath || cache_len == 0 || cache_size == 0 || cache_len > size_t(INT32_MAX) - 1 ||
        cache_len > SIZE_MAX / cache_size)
        return nullptr;
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_file_read_node_state_t, release>();
    if (!node) return nullptr;
    odj_file_read_node_state_t *s = state_of(node);
    std::snprintf(s->filepath, sizeof s->filepath, "%s", filepath);
    s->cache_len = cache_len;
    s->cache_size = cache_size;
    s->header_size = header_size;
    s->cache = static_cast<uint8_t *>(std::calloc(cache_len, cache_size));
    s->header = static_cast<uint8_t *>(std::calloc(header_size ? header_size : 1, 1));
    if (!s->cache || !s->header) {
        node->deinit(node);
        return nullptr;
    }
    node->window_state->len = static_cast<int32_t>(cache_len);
    node->update_wait = update;
    node->move_window = move;
    node->reset_window = reset;
    node->open = open;
    node->close = close;
    return node;
}

}  // namespace odj_gen2
