#!/usr/bin/python3
"""Times our command line's PDF compression against the gs command with the same arguments.

Makes a PDF of photo-like JPEG pages, then compresses it at the three levels with both,
alternating, and prints per level the median wall and CPU times, their ratios (ours / gs;
bar <= 1.05) and the output-size ratio (bar: the same size; the files differ only in their
dates and IDs; where ours equals the source, gs's result was not smaller and the program
kept a copy of the source, as it must). On a busy machine the CPU-time ratio is the one to trust.

Usage: bench/pdfcompress/run_bench.py [--cli build/src/cli/pictavo-cli]
"""
import argparse
import io
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import img2pdf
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


def gs_arguments(output, preset, resolution, downsample):
    flag = "true" if downsample else "false"
    presets = {1: "/screen", 2: "/ebook", 3: "/printer", 4: "/prepress"}
    return ["-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.7",
            "-dPDFSETTINGS=" + presets.get(preset, "/default"), "-dCompressMode=3",
            "-dColorImageResolution=%d" % resolution, "-dNOPAUSE", "-dPreserveAnnots=false",
            "-dCompressPages=true", "-dCompressFonts=true", "-dDownsampleColorImages=" + flag,
            "-dDownsampleGrayImages=" + flag, "-dDownsampleMonoImages=" + flag,
            "-sOutputFile=" + output]


def timed(cmd, output):
    """(wall seconds, CPU seconds) of one run of `cmd`."""
    if os.path.isdir(output):
        shutil.rmtree(output)
    elif os.path.exists(output):
        os.remove(output)
    start = time.perf_counter()
    child = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise subprocess.CalledProcessError(child.returncode, cmd)
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--cli", default=os.path.join(root, "build/src/cli/pictavo-cli"), help="pictavo-cli")
    parser.add_argument("--pages", type=int, default=12)
    parser.add_argument("--size", default="1654x2339", help="picture pixels per page (A4 at 200 dpi)")
    parser.add_argument("--runs", type=int, default=5)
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
        print("worst time ratio: wall %.3f, cpu %.3f (bar 1.05)" % (worst_wall, worst_cpu))
    return 0


if __name__ == "__main__":
    sys.exit(main())
