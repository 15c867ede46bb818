#!/usr/bin/python3
"""Times our command line's PDF compression against the gs command with the same arguments,
and how fast Ctrl-C stops a compression inside a slow page.

Makes a PDF of photo-like JPEG pages, then compresses it at the three levels with both,
alternating, and prints per level the median wall and CPU times, their ratios (ours / gs)
and the output-size ratio (bar <= 1; where ours equals the source, neither gs's result nor a
rewrite was smaller and the program kept a copy of the source, as it must). Time bar <= 1.3 at
"high", where gs resamples the pictures. At "medium" and "low" gs only copies the JPEG pages
(a few hundredths of a second each) and its result is not smaller than the source, so the
lossless pass optimises every JPEG of both, in two threads: several times gs's short time for
files about 13 % smaller; printed, not a bar (the bar on real documents: real_pdfs.py beside
this file). On a busy machine the CPU-time ratio is the one to trust. Our CPU time includes
the Ghostscript child's and both threads of the pass.

Then it starts our command line on a one-page PDF that keeps Ghostscript busy for many
seconds, sends SIGINT a second after Ghostscript has started, and prints the time until the
program has ended (bar <= 1 s), checking that it exited with 130 and left no output, no
temporary file and no Ghostscript process.

Usage: bench/pdfcompress/run_bench.py [--cli build/src/cli/pictavo-cli]
"""
import argparse
import io
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

import img2pdf
from gscompare import gs_arguments, timed
from PIL import Image, ImageDraw, ImageFilter

# (name, preset, colour image resolution, downsample): the quick levels.
LEVELS = [("high", 1, 40, True), ("medium", 1, 72, False), ("low", 1, 150, False)]


def photo(index, width, height):
    """A smooth picture with some grain: compresses like a photo, not like flat colour."""
    img = Image.radial_gradient("L").resize((width, height))
    img = Image.merge("RGB", (img, img.rotate(90 + index * 30), img.transpose(Image.FLIP_LEFT_RIGHT)))
    draw = ImageDraw.Draw(img)
    for k in range(12):
        x, y = (k * 137 + index * 61) % width, (k * 251 + index * 97) % height
        draw.ellipse((x, y, x + width // 4, y + height // 5), fill=((k * 40) % 256, (index * 50) % 256, 120))
    img = img.filter(ImageFilter.GaussianBlur(3))
    noise = Image.effect_noise((width, height), 24).convert("RGB")
    return Image.blend(img, noise, 0.15)


def make_pdf(path, pages, width, height):
    jpegs = []
    for i in range(pages):
        buf = io.BytesIO()
        photo(i, width, height).save(buf, "JPEG", quality=90)
        jpegs.append(buf.getvalue())
    layout = img2pdf.get_layout_fun((img2pdf.mm_to_pt(210), img2pdf.mm_to_pt(297)))
    with open(path, "wb") as f:
        f.write(img2pdf.convert(jpegs, layout_fun=layout))


def make_slow_pdf(path, segments):
    """One page stroking `segments` short lines: Ghostscript takes about 3 s of CPU a million."""
    block = b"".join(b"%d %d m %d %d l S\n" % ((i * 37) % 500 + 50, (i * 91) % 700 + 50,
                     (i * 37) % 500 + 53, (i * 91) % 700 + 52) for i in range(1000))
    data = zlib.compress(b"0.1 w\n" + block * (segments // 1000), 6)
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
            b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"]
    pdf, offsets = bytearray(b"%PDF-1.4\n"), []
    for i, o in enumerate(objs):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(pdf)
    pdf += b"xref\n0 5\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offsets)
    pdf += b"trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    with open(path, "wb") as f:
        f.write(pdf)


def gs_children(pid):
    """Process ids of the `gs` processes whose parent is `pid`."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.find("(") + 1:stat.rfind(")")]
        if comm == "gs" and int(stat[stat.rfind(")") + 2:].split()[1]) == pid:
            found.append(int(name))
    return found


def cancel_once(cli, source, tmp):
    """Seconds from SIGINT to the end of our program, inside the slow page; raises on leftovers."""
    out, temp = os.path.join(tmp, "cancel-out"), os.path.join(tmp, "cancel-temp")
    for d in (out, temp):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    env = dict(os.environ, TMPDIR=temp)
    child = subprocess.Popen([cli, "compresspdf", "-q", "--no-subfolder", "-o", out, source],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, env=env)
    deadline = time.monotonic() + 60
    gs = []
    while not gs and time.monotonic() < deadline:
        gs = gs_children(child.pid)
        time.sleep(0.01)
    if not gs:
        child.kill()
        raise RuntimeError("gs never started")
    time.sleep(1.0)  # well inside the page
    start = time.perf_counter()
    child.send_signal(signal.SIGINT)
    status = child.wait()
    latency = time.perf_counter() - start
    if status != 130:
        raise RuntimeError("exit status %d, not 130" % status)
    if os.path.exists("/proc/%d" % gs[0]):
        time.sleep(0.5)  # a child of a dead parent is reaped by init
        if os.path.exists("/proc/%d" % gs[0]):
            raise RuntimeError("gs %d still runs" % gs[0])
    left = os.listdir(out) + os.listdir(temp)
    if left:
        raise RuntimeError("left behind: %s" % left)
    return latency


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--cli", default=os.path.join(root, "build/src/cli/pictavo-cli"), help="pictavo-cli")
    parser.add_argument("--pages", type=int, default=12)
    parser.add_argument("--size", default="1654x2339", help="picture pixels per page (A4 at 200 dpi)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cancels", type=int, default=5, help="Ctrl-C measurements")
    parser.add_argument("--segments", type=int, default=3000000, help="line segments of the slow page")
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.split("x"))

    with tempfile.TemporaryDirectory(prefix="pictavo-bench-") as tmp:
        os.environ["PICTAVO_DATA_DIR"] = os.path.join(tmp, "data")
        source = os.path.join(tmp, "photos.pdf")
        make_pdf(source, args.pages, width, height)
        print("source: %d pages, %d bytes" % (args.pages, os.path.getsize(source)))
        print("%-7s %8s %8s %7s %8s %8s %7s %11s %11s %8s" % (
            "level", "ours s", "gs s", "wall", "ours cpu", "gs cpu", "cpu", "ours B", "gs B", "size"))
        worst_wall = worst_cpu = 0.0
        for name, preset, resolution, downsample in LEVELS:
            ours_dir, gs_out = os.path.join(tmp, "ours"), os.path.join(tmp, "gs.pdf")
            ours_out = os.path.join(ours_dir, "photos.pdf")
            ours_cmd = [args.cli, "compresspdf", "-q", "--no-subfolder", "--level", name, "-o", ours_dir, source]
            gs_cmd = ["gs", "-dBATCH"] + gs_arguments(gs_out, preset, resolution, downsample) + [source]
            ours_t, gs_t = [], []
            timed(gs_cmd, gs_out)  # warm the file cache and the fonts
            for _ in range(args.runs):
                ours_t.append(timed(ours_cmd, ours_dir))
                gs_t.append(timed(gs_cmd, gs_out))
            o = statistics.median(t[0] for t in ours_t)
            g = statistics.median(t[0] for t in gs_t)
            oc = statistics.median(t[1] for t in ours_t)
            gc = statistics.median(t[1] for t in gs_t)
            os_, gs_ = os.path.getsize(ours_out), os.path.getsize(gs_out)
            worst_wall, worst_cpu = max(worst_wall, o / g), max(worst_cpu, oc / gc)
            print("%-7s %8.3f %8.3f %6.3fx %8.3f %8.3f %6.3fx %11d %11d %7.4fx" % (
                name, o, g, o / g, oc, gc, oc / gc, os_, gs_, os_ / gs_))
        print("worst time ratio: wall %.3f, cpu %.3f (bar 1.3)" % (worst_wall, worst_cpu))

        if args.cancels <= 0:
            return 0
        slow = os.path.join(tmp, "slow.pdf")
        make_slow_pdf(slow, args.segments)
        latencies = [cancel_once(args.cli, slow, tmp) for _ in range(args.cancels)]
        print("Ctrl-C inside a slow page (%d segments): median %.3f s, worst %.3f s over %d runs (bar 1 s);"
              " exit 130, nothing left" % (args.segments, statistics.median(latencies), max(latencies),
                                           len(latencies)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
