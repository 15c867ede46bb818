"""Pixel sizes of PNG, JPEG and BMP pictures, read from the file headers (ImageMagick's policy
refuses pictures this long).

  pictures.py shape DIR      "N pictures: WxH*k ..." for the pictures anywhere below DIR,
                             sizes sorted: two folders holding the same work print the same line
  pictures.py largest FILE...  the raw RGB size (width x height x 3 bytes) of the largest one
"""
import collections
import os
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
        if not head.startswith(b"\xff\xd8"):
            raise ValueError("%s: not a PNG, JPEG or BMP" % path)
        f.seek(2)
        while True:  # JPEG: walk the markers up to the frame header
            marker, length = struct.unpack(">HH", f.read(4))
            if 0xFFC0 <= marker <= 0xFFCF and marker not in (0xFFC4, 0xFFC8, 0xFFCC):
                h, w = struct.unpack(">xHH", f.read(5))
                return w, h
            f.seek(length - 2, 1)


def shape(folder):
    files = [os.path.join(d, n) for d, _, names in os.walk(folder) for n in names]
    sizes = collections.Counter("%dx%d" % dimensions(f) for f in files)
    return "%d pictures: %s" % (len(files), " ".join("%s*%d" % (s, k) for s, k in sorted(sizes.items())))


def main(mode, *args):
    if mode == "shape":
        print(shape(args[0]))
    elif mode == "largest":
        print(max(w * h * 3 for w, h in map(dimensions, args)))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(*sys.argv[1:])
