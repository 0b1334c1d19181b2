/*
 * Builds the whole PNG in memory, the signature followed by the IHDR, IDAT and IEND chunks, and
 * writes it in one call. A failed compression returns before the file is opened, so an existing
 * one stays untouched.
 */
#include "sim_png.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Most significant byte first, as PNG requires: 640 becomes 00 00 02 80.
void put_be32(std::vector<uint8_t> &v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

void put_chunk(std::vector<uint8_t> &out, std::string_view type, const std::vector<uint8_t> &data) {
    put_be32(out, uint32_t(data.size()));
    // Taken after the length field, because the CRC covers the chunk's type and data but not its
    // length.
    size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

}  // namespace

bool sim_png_write_grey(const std::string &path, int width, int height, const uint8_t *pixels) {
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, uint32_t(width));
    put_be32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8-bit grey, deflate, no filter choice, no interlace

    std::vector<uint8_t> raw;  // each row starts with filter type 0
    raw.reserve(size_t(height) * (width + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels + size_t(y) * width, pixels + size_t(y + 1) * width);
    }
    uLongf packed_len = compressBound(uLong(raw.size()));
    std::vector<uint8_t> idat(packed_len);
    // packed_len goes in as the buffer's capacity and comes back as the bytes used, hence the
    // resize below.
    if (compress2(idat.data(), &packed_len, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK) return false;
    idat.resize(packed_len);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", idat);
    put_chunk(png, "IEND", {});

    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    return f && std::fwrite(png.data(), 1, png.size(), f.get()) == png.size();
}
