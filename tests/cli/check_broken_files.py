#!/usr/bin/python3
"""Every module of pictavo-cli over a folder of broken and odd files, one class of input each.

Each file must get exactly one result line; files named good-* must succeed and files named
bad-* must not; the process must end by itself with 0 or 1; no source may change; no hidden or
half-written output may stay; every output must decode whole; nothing may be read or written
outside.
Usage: check_broken_files.py PICTAVO_CLI
       check_broken_files.py --make FOLDER   (only writes the files, for bench/robustness)
"""
import hashlib
import io
import json
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from PIL import Image, UnidentifiedImageError

Image.MAX_IMAGE_PIXELS = None  # outputs as large as the inputs that asked for them

MAKE_ONLY = len(sys.argv) == 3 and sys.argv[1] == "--make"
CLI = None if MAKE_ONLY else sys.argv[1]
WORK = os.path.abspath(sys.argv[2]) if MAKE_ONLY else tempfile.mkdtemp(prefix="pictavo-broken-")
PDFS = os.path.join(WORK, "pdf")
PICTURES = os.path.join(WORK, "img")
SPECIAL = os.path.join(WORK, "special")
ESCAPED = os.path.join(WORK, "escaped")  # what a file tries to write outside; must never appear
failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text)


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- PDFs ------------------------------------------------------------------------------------

def pdf(objs, xref=True, count_fix=None):
    b = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, o in enumerate(objs, 1):
        offsets.append(len(b))
        b += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    start = len(b)
    if xref:
        b += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
        for o in offsets:
            b += b"%010d 00000 n \n" % o
    b += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, start)
    return bytes(b)


def stream(extra, data):
    return b"<< /Length %d %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def one_page(content=b"0 0 1 rg 10 10 100 100 re f", media=b"[0 0 200 200]", resources=b"<<>>",
             page_extra=b"", more=(), pages_extra=b"/Count 1", catalog_extra=b""):
    return pdf([b"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + b">>",
                b"<< /Type /Pages /Kids [3 0 R] " + pages_extra + b" >>",
                b"<< /Type /Page /Parent 2 0 R /MediaBox " + media + b" /Resources " + resources +
                b" /Contents 4 0 R " + page_extra + b">>",
                stream(b"", content)] + list(more))


def image_page(width, height, extra, data):
    return one_page(content=b"q 200 0 0 200 0 0 cm /Im Do Q", resources=b"<< /XObject << /Im 5 0 R >> >>",
                    more=[stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d " % (width, height) + extra, data)])


def many_pages(n):
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(n))
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % n]
    objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents %d 0 R >>" % (3 + n)] * n
    return pdf(objs + [stream(b"", b"0 0 0 rg 0 0 10 10 re f")])


def progressive_jpeg_claiming(width, height):
    data = bytearray(encoded(Image.new("RGB", (64, 48), (20, 90, 200)), "JPEG", progressive=True))
    frame = data.find(b"\xff\xc2")
    struct.pack_into(">HH", data, frame + 5, height, width)
    return bytes(data)


def make_pdfs():
    good = one_page()
    postscript = ("%!PS\n(/etc/passwd) (r) file 100 string readstring pop print\n"
                  "/f (" + ESCAPED + ") (w) file def f (x) writestring f closefile showpage\n").encode()
    files = {
        "good.pdf": good,
        "good-200-pages.pdf": many_pages(200),
        "good-javascript.pdf": one_page(catalog_extra=b"/OpenAction << /S /JavaScript /JS (app.alert(1)) >>"),
        "-good-dash.pdf": good,
        "good new\nline.pdf": good,
        "good $(touch x);'\".pdf": good,
        "bad-empty.pdf": b"",
        "bad-header-only.pdf": b"%PDF-1.4\n",
        "bad-html.pdf": b"<html><body>not a pdf</body></html>\n",
        "bad-zero-pages.pdf": pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"]),
        "bad-user-password.pdf": None,  # made by qpdf below
        "bad-postscript.pdf": postscript,
        "odd-truncated.pdf": good[: len(good) // 2],
        "odd-no-xref.pdf": one_page(),
        "odd-lying-count.pdf": one_page(pages_extra=b"/Count 2000000000"),
        "odd-pages-loop.pdf": pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
                                   b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                   stream(b"", b"0 0 0 rg 0 0 50 50 re f")]),
        "odd-form-loop.pdf": one_page(content=b"/X1 Do", resources=b"<< /XObject << /X1 5 0 R >> >>",
                                      more=[stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                                                   b"/Resources << /XObject << /X1 5 0 R >> >>", b"/X1 Do")]),
        "odd-deep-arrays.pdf": one_page(content=b"[" * 20000 + b"]" * 20000),
        "odd-deep-states.pdf": one_page(content=b"q " * 30000 + b"0 0 0 rg 0 0 50 50 re f"),
        "odd-image-bomb.pdf": image_page(30000, 30000, b"/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                                         zlib.compress(b"\0" * (30000 * 100), 9)),
        "odd-progressive-bomb.pdf": image_page(30000, 30000, b"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                               progressive_jpeg_claiming(30000, 30000)),
        "odd-bad-jpeg-inside.pdf": image_page(100, 100, b"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                              b"\xff\xd8\xff\xe0garbage" * 10),
        "odd-font-bomb.pdf": one_page(content=b"BT /F1 24 Tf 20 100 Td (Hello) Tj ET",
                                      resources=b"<< /Font << /F1 5 0 R >> >>",
                                      more=[b"<< /Type /Font /Subtype /TrueType /BaseFont /Zeros /FontDescriptor 6 0 R >>",
                                            b"<< /Type /FontDescriptor /FontName /Zeros /Flags 32 /FontBBox [0 0 1000 1000] "
                                            b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
                                            stream(b"/Filter /FlateDecode", zlib.compress(b"\0" * (256 << 20), 9))]),
        "odd-rotate-45.pdf": one_page(page_extra=b"/Rotate 45"),
        "odd-rotate-huge.pdf": one_page(page_extra=b"/Rotate 2147483640"),
        "odd-absurd-box.pdf": one_page(media=b"[0 0 1e9 1e9]"),
        "odd-empty-box.pdf": one_page(media=b"[0 0 0 0]"),
        "odd-reversed-box.pdf": one_page(media=b"[200 200 0 0]"),
        "odd-word-in-box.pdf": one_page(media=b"[0 0 abc 200]"),
    }
    no_xref = files["odd-no-xref.pdf"]
    files["odd-no-xref.pdf"] = no_xref[: no_xref.index(b"xref\n")] + no_xref[no_xref.index(b"trailer"):]
    for name, data in files.items():
        if data is not None:
            write(PDFS, name, data)
    subprocess.run(["qpdf", "--encrypt", "user", "owner", "256", "--", os.path.join(PDFS, "good.pdf"),
                    os.path.join(PDFS, "bad-user-password.pdf")], check=True)
    subprocess.run(["qpdf", "--encrypt", "", "owner", "256", "--print=none", "--", os.path.join(PDFS, "good.pdf"),
                    os.path.join(PDFS, "good-owner-password.pdf")], check=True)


# --- pictures --------------------------------------------------------------------------------

def encoded(image, fmt, **options):
    b = io.BytesIO()
    image.save(b, fmt, **options)
    return b.getvalue()


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, idat, colour=0):
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)) +
            png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b""))


def make_pictures():
    rgb = Image.new("RGB", (64, 48), (200, 30, 30))
    jpg = encoded(rgb, "JPEG")
    good_png = encoded(rgb, "PNG")
    frames = [Image.new("RGB", (32, 32), (i * 5 % 256, 0, 0)) for i in range(50)]
    exif = rgb.getexif()
    exif[0x0112] = 6
    side = 8000  # 64 million pixels from 70 KB
    rows = zlib.compressobj(9)
    bomb = b"".join(rows.compress(b"\0" * (side + 1)) for _ in range(side)) + rows.flush()
    huge_sof = bytearray(jpg)
    sof = huge_sof.find(b"\xff\xc0")
    struct.pack_into(">HH", huge_sof, sof + 5, 65500, 65500)
    bmp = bytearray(encoded(rgb, "BMP"))
    struct.pack_into("<ii", bmp, 18, 1 << 30, -(1 << 30))
    bad_crc = bytearray(good_png)
    bad_crc[29] ^= 0xFF
    laughs = ('<?xml version="1.0"?><!DOCTYPE l [<!ENTITY l0 "lollollollollollol">' +
              "".join('<!ENTITY l%d "%s">' % (k, ("&l%d;" % (k - 1)) * 10) for k in range(1, 10)) +
              ']><svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><text>&l9;</text></svg>')
    files = {
        "good.jpg": jpg,
        "good.png": good_png,
        "good.bmp": encoded(rgb, "BMP"),
        "good.gif": encoded(rgb.convert("P"), "GIF"),
        "good-cmyk.jpg": encoded(Image.new("CMYK", (64, 48), (0, 100, 100, 0)), "JPEG"),
        "good-grey16.png": encoded(Image.new("I;16", (64, 48), 30000), "PNG"),
        "good-alpha.png": encoded(Image.new("RGBA", (64, 48), (0, 255, 0, 100)), "PNG"),
        "good-animated.gif": encoded(frames[0], "GIF", save_all=True, append_images=frames[1:]),
        "good-pages.tif": encoded(frames[0], "TIFF", save_all=True, append_images=frames[1:10]),
        "good-sideways.jpg": encoded(rgb, "JPEG", exif=exif.tobytes()),
        "-good-dash.png": good_png,
        "bad-empty.jpg": b"",
        "bad-text.png": b"hello, not a picture\n",
        "bad-postscript.png": ("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                               "/f (" + ESCAPED + ") (w) file def showpage\n").encode(),
        "bad-truncated.png": good_png[: len(good_png) // 2],
        "bad-header-only.png": png(0x7FFFFFFF, 0x7FFFFFFF, b""),
        "bad-laughs.svg": laughs.encode(),
        "bad-text-bomb.png": good_png[:33] + png_chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"\0" * (64 << 20), 9)) +
                             good_png[33:],
        "odd-truncated.jpg": jpg[: len(jpg) // 2],
        "odd-bad-crc.png": bytes(bad_crc),
        "odd-bomb.png": png(side, side, bomb),
        "odd-huge-header.jpg": bytes(huge_sof),
        "odd-huge.bmp": bytes(bmp),
        "odd-huge.svg": b'<svg xmlns="http://www.w3.org/2000/svg" width="2000000" height="2000000"><rect width="9" height="9"/></svg>',
        "odd-entity.svg": ('<?xml version="1.0"?><!DOCTYPE s [<!ENTITY x SYSTEM "file:///etc/passwd">]>'
                           '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><text y="20">&x;</text></svg>').encode(),
        "odd-remote.svg": (b'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" '
                           b'height="10"><image xlink:href="http://127.0.0.1:9/x.png" width="10" height="10"/></svg>'),
        "odd-icon.ico": b"\0\0\1\0\xff\xff" + b"\0" * 64,
        "odd-huge.tga": b"\0\0\2" + b"\0" * 9 + struct.pack("<HH", 65535, 65535) + b"\x20\0",
        "odd-huge.psd": b"8BPS\0\1" + b"\0" * 6 + struct.pack(">HIIHH", 56, 300000, 300000, 16, 3),
    }
    for name, data in files.items():
        write(PICTURES, name, data)


def make_special():
    os.makedirs(SPECIAL)
    os.mkfifo(os.path.join(SPECIAL, "fifo.pdf"))
    os.mkfifo(os.path.join(SPECIAL, "fifo.jpg"))
    os.symlink("/dev/zero", os.path.join(SPECIAL, "zero.pdf"))
    os.symlink("/dev/urandom", os.path.join(SPECIAL, "random.png"))
    os.makedirs(os.path.join(SPECIAL, "folder.pdf"))


# --- checks ----------------------------------------------------------------------------------

def digest(folder):
    out = {}
    for root, _, names in os.walk(folder):
        for n in names:
            p = os.path.join(root, n)
            if os.path.isfile(p) and not os.path.islink(p):
                with open(p, "rb") as f:
                    out[p] = hashlib.sha256(f.read()).hexdigest()
    return out


def opens(path, sources):
    if path.endswith(".pdf"):
        if subprocess.run(["qpdf", "--check", path], capture_output=True).returncode in (0, 3):
            return True
        # A PDF that cannot be made smaller is kept as a byte-identical copy of its source.
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest() in sources.values()
    # Every pixel of every frame decodes: a whole header over cut-off data is not a whole file.
    try:
        with Image.open(path) as image:
            for frame in range(getattr(image, "n_frames", 1)):
                image.seek(frame)
                image.load()
        return True
    except UnidentifiedImageError:
        pass
    except Exception:
        return False
    # A format Pillow does not know: ImageMagick decodes it, warnings counting as failures.
    return subprocess.run(["/usr/bin/convert", "-regard-warnings", path, "null:"], capture_output=True).returncode == 0


def run(label, module, options, folder, accepts):
    out = os.path.join(WORK, "out", label)
    os.makedirs(out)
    started = time.monotonic()
    try:
        proc = subprocess.run([CLI, module, "--json", "-q", "--yes", "--no-subfolder", "-o", out] + options + [folder],
                              capture_output=True, timeout=600, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        fail("%s: did not end within 10 minutes" % label)
        return
    if proc.returncode not in (0, 1):
        fail("%s: exit status %d\n%s" % (label, proc.returncode, proc.stderr.decode(errors="replace")[-2000:]))
    print("%s: %.1f s" % (label, time.monotonic() - started))
    lines = [json.loads(l) for l in proc.stdout.decode().splitlines() if l.strip()]
    results = {}
    for line in lines:
        if "source" in line:
            name = os.path.basename(line["source"])
            if name in results:
                fail("%s: two results for %r" % (label, name))
            results[name] = line
    for name in sorted(os.listdir(folder)):
        if not name.endswith(accepts):
            continue
        line = results.get(name)
        if line is None:
            fail("%s: no result for %r" % (label, name))
            continue
        succeeded = line["result"] == "succeeded"
        if name.lstrip("-").startswith("good") and not succeeded:
            fail("%s: %r %s: %s" % (label, name, line["result"], line["error"]))
        if name.lstrip("-").startswith("bad") and succeeded:
            fail("%s: %r succeeded" % (label, name))
        if not succeeded and line["outputs"]:
            fail("%s: %r did not succeed but names outputs" % (label, name))
    for root, dirs, names in os.walk(out):
        for n in names + dirs:
            if n.startswith("."):
                fail("%s: hidden leftover %s" % (label, os.path.join(root, n)))
        for n in names:
            p = os.path.join(root, n)
            if not n.startswith(".") and not opens(p, SOURCES):
                fail("%s: output does not open: %s" % (label, p))


def run_special():
    for module, name in [("pdf2image", "fifo.pdf"), ("compresspdf", "zero.pdf"), ("compressimage", "fifo.jpg"),
                         ("image2pdf", "random.png"), ("pdf2image", "folder.pdf")]:
        path = os.path.join(SPECIAL, name)
        try:
            proc = subprocess.run([CLI, module, "--json", "-q", "--yes", "-o", os.path.join(WORK, "out", "special"), path],
                                  capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            fail("%s %s: hangs" % (module, name))
            continue
        if proc.returncode not in (0, 1) or b"nothing to convert" not in proc.stderr:
            fail("%s %s: exit %d, %s" % (module, name, proc.returncode, proc.stderr.decode(errors="replace")))


os.environ["PICTAVO_DATA_DIR"] = os.path.join(WORK, "data")
os.environ["HOME"] = os.path.join(WORK, "home")
os.makedirs(os.environ["HOME"])
make_pdfs()
make_pictures()
make_special()
if MAKE_ONLY:
    sys.exit(0)
SOURCES = digest(WORK)
pictures = (".jpg", ".png", ".bmp", ".gif", ".tif", ".svg", ".ico", ".tga", ".psd")
run("pages", "pdf2image", ["--dpi", "48"], PDFS, ".pdf")
run("long", "pdf2image", ["--long", "--format", "png", "--dpi", "48"], PDFS, ".pdf")
run("compress", "compresspdf", [], PDFS, ".pdf")
run("keep", "compressimage", ["--format", "keep"], PICTURES, pictures)
run("size", "compressimage", ["--format", "jpg", "--size", "2K"], PICTURES, pictures)
run("topdf", "image2pdf", [], PICTURES, (".jpg", ".png", ".bmp", ".gif", ".tif"))
run_special()
if digest(os.path.join(WORK, "pdf")) != {k: v for k, v in SOURCES.items() if k.startswith(PDFS)} or \
        digest(PICTURES) != {k: v for k, v in SOURCES.items() if k.startswith(PICTURES)}:
    fail("a source file changed")
if os.path.exists(ESCAPED):
    fail("a file wrote outside: " + ESCAPED)
temp = os.path.join(WORK, "data", "temp")
if os.path.isdir(temp) and os.listdir(temp):
    fail("temporary files left: %s" % os.listdir(temp))
if failures:
    print("%d failures; the files are in %s" % (len(failures), WORK))
    sys.exit(1)
subprocess.run(["rm", "-rf", WORK])
print("all broken and odd files handled")
