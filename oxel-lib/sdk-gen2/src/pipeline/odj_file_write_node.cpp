#include "oxeldj/gen2/pipeline/odj_file_write_node.h"

#include <sys/types.h>

#include <cerrno>

namespace odj_gen2 {
namespace file_write_node {
namespace {

odj_file_write_node_state_t *state_of(odj_pipeline_node_t *node) { return odj_file_write_node_state(node); }

// What a failed write, seek, flush or close says, read from errno at once.
odj_error_type_t failure() { return errno == ENOSPC ? ODJ_ERROR_NO_SPACE : ODJ_ERROR_SYS_ERROR; }

bool has_header(const odj_file_write_node_state_t *s) { return s->header && s->header_size != 0; }

odj_error_type_t open(odj_pipeline_node_t *node) {
    odj_file_write_node_state_t *s = state_of(node);
    if (s->fd) std::fclose(s->fd);
    s->fd = std::fopen(s->filepath, "wb");
    if (!s->fd) {
        std::printf("failed to open: %s\n", s->filepath);
        return ODJ_ERROR_MISSING;
    }
    if (has_header(s) && std::fwrite(s->header, s->header_size, 1, s->fd) != 1) return failure();
    return ODJ_ERROR_OKAY;
}

// The header as the caller has it now goes over the one written at open. The first failure is the
// result; the stream is closed whatever fails.
odj_error_type_t close(odj_pipeline_node_t *node) {
    odj_file_write_node_state_t *s = state_of(node);
    if (!s->fd) return ODJ_ERROR_OKAY;
    odj_error_type_t rc = ODJ_ERROR_OKAY;
    auto note = [&rc](bool ok) {
        if (!ok && rc == ODJ_ERROR_OKAY) rc = failure();
    };
    if (has_header(s)) {
        // The seek flushes the data first; should that fail the header is not written at some
        // other place.
        const bool at_start = fseeko(s->fd, 0, SEEK_SET) == 0;
        note(at_start);
        if (at_start) note(std::fwrite(s->header, s->header_size, 1, s->fd) == 1);
    }
    note(std::fflush(s->fd) == 0);
    note(std::fclose(s->fd) == 0);
    s->fd = nullptr;
    return rc;
}

void release(odj_file_write_node_state_t *s) {
    if (s->fd) std::fclose(s->fd);
}

}  // namespace
}  // namespace file_write_node

odj_pipeline_node_t *odj_new_file_write_node(const char *filepath, const uint8_t *header, size_t header_size) {
    using namespace file_write_node;
    if (!filepath) return nullptr;
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_file_write_node_state_t, release>();
    if (!node) return nullptr;
    odj_file_write_node_state_t *s = state_of(node);
    std::snprintf(s->filepath, sizeof s->filepath, "%s", filepath);
    s->header = header;
    s->header_size = header_size;
    node->update_wait = [](odj_pipeline_node_t *) {};
    node->open = open;
    node->close = close;
    return node;
}

odj_error_type_t odj_file_write_node_write(odj_pipeline_node_t *node, const void *data, size_t len) {
    odj_file_write_node_state_t *s = odj_file_write_node_state(node);
    if (!s || !s->fd) return ODJ_ERROR_NOT_INITIALIZED;
    if (len == 0) return ODJ_ERROR_OKAY;
    return std::fwrite(data, 1, len, s->fd) == len ? ODJ_ERROR_OKAY : file_write_node::failure();
}

}  // namespace odj_gen2
