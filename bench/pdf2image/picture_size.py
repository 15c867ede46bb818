"""Prints the raw RGB size (width x height x 3 bytes) of the largest PNG/JPEG/BMP given,
read from the file headers (ImageMagick's policy refuses pictures this long)."""
import struct
import sys


def dimensions(path):
    with open(path, "rb") as f:
        head = f.read(32)
        if head.startswith(b"\x89PNG"):
            return struct.unpack(">II", head[16:24])
        if head.startswith(b"BM"):
            w, h = struct.unpack("<ii", head[18:26])
            return w, abs(h)
        f.seek(2)
        while True:  # JPEG: walk the markers up to the frame header
            marker, length = struct.unpack(">HH", f.read(4))
            if 0xFFC0 <= marker <= 0xFFCF and marker not in (0xFFC4, 0xFFC8, 0xFFCC):
                h, w = struct.unpack(">xHH", f.read(5))
                return w, h
            f.seek(length - 2, 1)


print(max(w * h * 3 for w, h in map(dimensions, sys.argv[1:])))
