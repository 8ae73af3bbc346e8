#!/usr/bin/env python3
"""Writes an ICC colour profile of RGB data that is not sRGB: Adobe RGB's primaries (adapted to
D50), a gamma of 2.2, named "Wide test RGB". Usage: make_profile.py FILE"""
import struct
import sys


def fixed(value):
    return struct.pack(">i", round(value * 65536))


def xyz(x, y, z):
    return b"XYZ \0\0\0\0" + fixed(x) + fixed(y) + fixed(z)


def text_description(text):
    ascii_text = text.encode("ascii") + b"\0"
    return (b"desc\0\0\0\0" + struct.pack(">I", len(ascii_text)) + ascii_text +
            struct.pack(">II", 0, 0) + struct.pack(">HB", 0, 0) + bytes(67))


curve = b"curv\0\0\0\0" + struct.pack(">IH", 1, 0x0233) + b"\0\0"  # gamma 563/256
tags = [
    (b"desc", text_description("Wide test RGB")),
    (b"cprt", b"text\0\0\0\0No copyright\0"),
    (b"wtpt", xyz(0.9642, 1.0, 0.8249)),
    (b"rXYZ", xyz(0.6097, 0.3111, 0.0195)),
    (b"gXYZ", xyz(0.2053, 0.6257, 0.0609)),
    (b"bXYZ", xyz(0.1492, 0.0632, 0.7446)),
    (b"rTRC", curve),
    (b"gTRC", curve),
    (b"bTRC", curve),
]
table_end = 128 + 4 + 12 * len(tags)
entries, data = b"", b""
for signature, body in tags:
    while (table_end + len(data)) % 4:
        data += b"\0"
    entries += signature + struct.pack(">II", table_end + len(data), len(body))
    data += body
size = table_end + len(data)
header = (struct.pack(">I", size) + bytes(4) + struct.pack(">I", 0x02100000) + b"mntrRGB XYZ " +
          struct.pack(">6H", 2020, 1, 1, 0, 0, 0) + b"acsp" + bytes(24) + struct.pack(">I", 0) +
          fixed(0.9642) + fixed(1.0) + fixed(0.8249) + bytes(48))
assert len(header) == 128
with open(sys.argv[1], "wb") as out:
    out.write(header + struct.pack(">I", len(tags)) + entries + data)
