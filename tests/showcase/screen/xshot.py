"""Screen captures of an X display, read from xwd's dump, and PNG files."""

import struct
import subprocess
import zlib


class Image:
    """Pixels as rows of (r, g, b) bytes."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb  # bytes, 3 per pixel, row after row

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, left, top, right, bottom):
        left, top = max(0, left), max(0, top)
        right, bottom = min(self.width, right), min(self.height, bottom)
        rows = [self.rgb[(y * self.width + left) * 3:(y * self.width + right) * 3] for y in range(top, bottom)]
        return Image(right - left, bottom - top, b"".join(rows))


def capture(display, window="root"):
    """The whole screen (or one window by id) as the X server shows it."""
    args = ["xwd", "-silent", "-display", display] + (["-root"] if window == "root" else ["-id", str(window)])
    return parse_xwd(subprocess.run(args, check=True, capture_output=True).stdout)


def parse_xwd(data):
    """XWD: 25 big-endian header words, the window name, the colour map, then
    the pixels; only the 24- and 32-bit true-colour layouts Xvfb uses."""
    fields = struct.unpack(">25I", data[:100])
    header_size, bits, bytes_per_line = fields[0], fields[11], fields[12]
    width, height, byte_order, ncolors = fields[4], fields[5], fields[7], fields[19]
    if bits not in (24, 32):
        raise ValueError("unsupported xwd depth %d" % bits)
    offset = header_size + ncolors * 12
    step = bits // 8
    out = bytearray(width * height * 3)
    for y in range(height):
        row = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        if byte_order == 0:  # least significant byte first: b, g, r
            out[y * width * 3 + 0:(y + 1) * width * 3:3] = row[2::step]
            out[y * width * 3 + 1:(y + 1) * width * 3:3] = row[1::step]
            out[y * width * 3 + 2:(y + 1) * width * 3:3] = row[0::step]
        else:
            base = step - 3
            out[y * width * 3 + 0:(y + 1) * width * 3:3] = row[base + 0::step]
            out[y * width * 3 + 1:(y + 1) * width * 3:3] = row[base + 1::step]
            out[y * width * 3 + 2:(y + 1) * width * 3:3] = row[base + 2::step]
    return Image(width, height, bytes(out))


def write_png(image, path):
    """An 8-bit RGB PNG; rows filtered with 'up', which suits flat UI areas."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    stride = image.width * 3
    raw = bytearray()
    previous = bytes(stride)
    for y in range(image.height):
        row = image.rgb[y * stride:(y + 1) * stride]
        raw.append(2)
        raw.extend(bytes((a - b) & 0xFF for a, b in zip(row, previous)))
        previous = row
    header = struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
                chunk(b"IEND", b""))
