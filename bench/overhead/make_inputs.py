"""Makes the inputs of the overhead benchmark: PICTURES small 64 x 64 PNGs (a seeded gradient
with a little noise each, so none is flat) and PDFS one-page US-letter PDFs with a line of text.

  make_inputs.py PICTURE_DIR PICTURES PDF_DIR PDFS
"""
import os
import random
import sys
import zlib

from PIL import Image


def picture(path, seed):
    rng = random.Random(seed)
    r0, g0, b0 = rng.randrange(256), rng.randrange(256), rng.randrange(256)
    img = Image.new("RGB", (64, 64))
    img.putdata([((r0 + 3 * x + rng.randrange(8)) % 256, (g0 + 3 * y) % 256, (b0 + x + y) % 256)
                 for y in range(64) for x in range(64)])
    img.save(path, "PNG")


def pdf(path, n):
    text = b"BT /F1 24 Tf 72 700 Td (Listing test file %d) Tj ET" % n
    data = zlib.compress(text)
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
            b" /Resources << /Font << /F1 5 0 R >> >> >>",
            b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream",
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out, offsets = bytearray(b"%PDF-1.4\n"), []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def main(picture_dir, pictures, pdf_dir, pdfs):
    os.makedirs(picture_dir, exist_ok=True)
    os.makedirs(pdf_dir, exist_ok=True)
    for i in range(int(pictures)):
        picture(os.path.join(picture_dir, "small_%04d.png" % i), i)
    for i in range(int(pdfs)):
        pdf(os.path.join(pdf_dir, "file_%04d.pdf" % i), i)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
