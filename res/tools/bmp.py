"""32-bit BMP writer with an explicit alpha mask (BITMAPV4HEADER, BI_BITFIELDS), so SDL_LoadBMP
gives an ARGB surface whose transparent pixels stay transparent."""

import struct


def write_bmp32(image, path):
    """Writes an RGBA PIL image as a bottom-up 32-bit BMP."""
    image = image.convert('RGBA')
    w, h = image.size
    header_size = 108  # BITMAPV4HEADER
    pixel_bytes = w * h * 4
    offset = 14 + header_size
    px = image.load()
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b, a = px[x, y]
            row += bytes((b, g, r, a))  # little-endian 0xAARRGGBB
        rows.append(bytes(row))
    file_header = struct.pack('<2sIHHI', b'BM', offset + pixel_bytes, 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', header_size, w, h, 1, 32, 3, pixel_bytes, 2835, 2835, 0, 0)
    masks = struct.pack('<IIII', 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    cs_type = struct.pack('<I', 0x73524742)  # 'sRGB'
    endpoints_gamma = bytes(36 + 12)
    v4 = info + masks + cs_type + endpoints_gamma
    assert len(v4) == header_size
    with open(path, 'wb') as f:
        f.write(file_header + v4 + b''.join(rows))
