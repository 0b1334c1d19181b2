// File read node: a small cache that mirrors a window onto a file of raw elements, after a header
// of fixed size at the file's start. The node's window state says where the window stands:
// ext_ref_addr is the data position (in elements after the header) that cache index
// int_ref_addr_index stands for, and the valid indexes say which cached elements still hold what
// the window shows. update_wait refills the rest; move_window shifts the window and keeps what it
// can of the cache.
//
// Positions are counted in elements of cache_size bytes: the element at data position p lies at
// byte header_size + p x cache_size of the file. Elements before the data start read as zeros
// (never the header); elements past the end of the file read as zeros and mark the end reached.
//
// One thread drives a node (opens, moves, refills and closes it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

namespace odj_gen2 {

typedef struct {
    char filepath[256];
    std::FILE *fd;      // open stream, or none
    size_t cache_len;   // elements in the cache (the window's length)
    size_t cache_size;  // bytes per element
    uint8_t *cache;     // cache_len x cache_size bytes, zeroed at creation
    uint8_t *header;    // the file's first header_size bytes, read at open
    size_t header_size;
    bool at_eof;  // the last refill reached the end of the file
} odj_file_read_node_state_t;

// The node over `filepath` (used as given; longer than 255 characters is cut) with its operations
// deinit_state, update_wait, open, close, move_window and reset_window, and its window state of
// length `cache_len`. nullptr when out of memory or when cache_len or cache_size is 0 or the
// window would be longer than the window state can say.
[[nodiscard]] odj_pipeline_node_t *odj_new_file_read_node(const char *filepath, size_t cache_len, size_t cache_size,
                                                          size_t header_size);

// The node's state (nullptr for a null node).
inline odj_file_read_node_state_t *odj_file_read_node_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_file_read_node_state_t *>(node->state) : nullptr;
}

}  // namespace odj_gen2
