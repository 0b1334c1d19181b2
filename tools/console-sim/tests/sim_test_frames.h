// Reads the frames that the simulator snaps, for end-to-end tests of the programs.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sim_test {

constexpr int W = 128, H = 64;
constexpr uint8_t WHITE = 0xFF, GREY = 0x55, BLACK = 0x00;

struct Frame {
    std::vector<uint8_t> grey;  // W x H, empty when the file could not be read
    uint8_t at(int x, int y) const { return grey[size_t(y) * W + x]; }
};

inline uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Reads the simulator's 8-bit grey PNG (rows with filter type 0).
inline Frame read_png(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Frame f;
    if (d.size() < 8 || std::memcmp(d.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return f;
    std::vector<uint8_t> idat;
    for (size_t i = 8; i + 12 <= d.size();) {
        uint32_t n = be32(&d[i]);
        std::string type(reinterpret_cast<const char *>(&d[i + 4]), 4);
        if (type == "IHDR" && (be32(&d[i + 8]) != W || be32(&d[i + 12]) != H || d[i + 16] != 8 || d[i + 17] != 0))
            return f;
        if (type == "IDAT") idat.insert(idat.end(), &d[i + 8], &d[i + 8] + n);
        i += 12 + n;
    }
    std::vector<uint8_t> raw(size_t(H) * (W + 1));
    uLongf len = raw.size();
    if (uncompress(raw.data(), &len, idat.data(), uLong(idat.size())) != Z_OK || len != raw.size()) return f;
    for (int y = 0; y < H; ++y) {
        if (raw[size_t(y) * (W + 1)] != 0) return Frame{};
        f.grey.insert(f.grey.end(), &raw[size_t(y) * (W + 1) + 1], &raw[size_t(y + 1) * (W + 1)]);
    }
    return f;
}

// The frame as text, one line a row ('#' white, '+' any other lit level, '.' black), for a
// failure message: the frames of a failed run are gone with its root.
inline std::string as_text(const Frame &f) {
    if (f.grey.empty()) return "(no frame)\n";
    std::string text = "\n";
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) text += f.at(x, y) == WHITE ? '#' : f.at(x, y) == BLACK ? '.' : '+';
        text += '\n';
    }
    return text;
}

// How many pixels of a rectangle are not black.
inline int lit_pixels(const Frame &f, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += f.at(x, y) != BLACK;
    return n;
}

}  // namespace sim_test
