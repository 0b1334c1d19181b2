// File write node: writes raw data into a file and, when a header is given, writes that header at
// the file's start when it opens and again, with whatever the caller has filled in meanwhile
// (lengths, counts), when it closes. The header stays the caller's: it is neither copied nor freed
// and must outlive the node's close.
//
// One thread drives a node (opens, writes and closes it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/system/odj_error.h"

namespace odj_gen2 {

typedef struct {
    char filepath[256];
    std::FILE *fd;          // open stream, or none
    const uint8_t *header;  // the caller's header, or none
    size_t header_size;
    uint64_t bytes_written;  // kept at 0
} odj_file_write_node_state_t;

// The node over `filepath` (used as given; longer than 255 characters is cut) with deinit_state
// and update_wait (both do nothing beyond freeing the state), open and close. open truncates the
// file and writes the header; close writes the header again at offset 0 and closes the stream.
// open: MISSING ("failed to open: %s") when the file cannot be opened. open and close: NO_SPACE
// when the disk is full, SYS_ERROR when another write, seek, flush or close fails; close closes the
// stream whatever fails. nullptr when out of memory.
[[nodiscard]] odj_pipeline_node_t *odj_new_file_write_node(const char *filepath, const uint8_t *header,
                                                           size_t header_size);

// Writes `len` bytes of `data` to the open stream in one write: OKAY; NOT_INITIALIZED when the
// node is not open; NO_SPACE or SYS_ERROR when the write fails (a write the stream only buffers
// fails at close).
[[nodiscard]] odj_error_type_t odj_file_write_node_write(odj_pipeline_node_t *node, const void *data, size_t len);

// The node's state (nullptr for a null node).
inline odj_file_write_node_state_t *odj_file_write_node_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_file_write_node_state_t *>(node->state) : nullptr;
}

}  // namespace odj_gen2
