// A minimal PNG writer: one 8-bit grey channel, deflated with zlib.
#pragma once

#include <cstdint>
#include <string>

// Writes `width` x `height` grey pixels (row-major) to `path`; false when the file cannot be made.
bool sim_png_write_grey(const std::string &path, int width, int height, const uint8_t *pixels);
