#!/usr/bin/python3
"""Our PDF compression against the gs command with the same arguments on real PDFs: manuals
from Debian's documentation packages (r-doc-pdf where it is installed; the others are fetched
with `apt-get download` and unpacked into a temporary folder, which is removed at the end).

Per file it prints the pages, the bytes of the source, of gs's result and of ours, what ours
is (gs's result after the lossless pass, the source's rewrite, or a copy of the source), the
lossless pass's gain (against gs's result where gs made the file smaller, else against the
source), the best-of-N wall times and their ratio, and ocrmypdf -O3's bytes and time beside
(`--skip-text --output-type pdf`; said so when ocrmypdf is missing or fails).

Every page of every output is rendered by pdftoppm and compared pixel for pixel with gs's
result, or with the source where ours is the source or its rewrite.

Bars: on the files gs makes smaller, our total bytes <= 0.85 x gs's and no file larger than
gs's; on the others never larger than the source; every page the same pixels; total time
<= 1.3 x gs's (wall; CPU printed beside, the figure to trust on a busy machine). A run that
fails stops the benchmark: it never counts. Exit status 1 when a bar is missed.

Usage: bench/pdfcompress/real_pdfs.py [--cli build/src/cli/pictavo-cli] [--runs 5] [--dpi 72]
                                      [--no-ocrmypdf]
"""
import argparse
import glob
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import time

from gscompare import gs_arguments, timed

# (package, path inside it): manuals of text, figures, screenshots and photos.
DOCUMENTS = [
    ("r-doc-pdf", "usr/share/R/doc/manual/R-FAQ.pdf"),
    ("r-doc-pdf", "usr/share/R/doc/manual/R-data.pdf"),
    ("r-doc-pdf", "usr/share/R/doc/manual/R-intro.pdf"),
    ("r-doc-pdf", "usr/share/R/doc/manual/R-lang.pdf"),
    ("live-manual-pdf", "usr/share/doc/live-manual/pdf/live-manual.portrait.en.a4.pdf.gz"),
    ("ubuntu-packaging-guide-pdf", "usr/share/doc/ubuntu-packaging-guide-pdf/ubuntu-packaging-guide.pdf.gz"),
    ("siscone-doc-pdf", "usr/share/doc/siscone-doc-pdf/pdf/refman.pdf.gz"),
    ("why3-doc-pdf", "usr/share/doc/why3-doc-pdf/manual.pdf"),
    ("python-reportlab-doc", "usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf"),
    ("xfig-doc", "usr/share/doc/xfig/xfig_ref_en.pdf"),
    ("xfig-doc", "usr/share/doc/xfig/xfig-howto.pdf"),
    ("freefem-doc", "usr/share/doc/freefem-doc/freefem.pdf"),
    ("asymptote-doc", "usr/share/doc/asymptote/CAD.pdf"),
    ("asymptote-doc", "usr/share/doc/asymptote/asymptote.pdf"),
    ("gnuplot-doc", "usr/share/doc/gnuplot/gnuplot.pdf"),
    ("docbook-xsl-doc-pdf", "usr/share/doc/docbook-xsl-doc-pdf/doc/reference.pdf.gz"),
    ("gri-pdf-doc", "usr/share/doc/gri/gri.pdf.gz"),
]

# The level the program starts with ("medium"): /screen, 72 dpi, no downsampling.
LEVEL = ("medium", 1, 72, False)
SIZE_BAR = 0.85
TIME_BAR = 1.3
RENDER_CHUNK = 25  # pages rendered at a time, to keep the scratch folder small
OCRMYPDF_TIMEOUT = 600


def fetch(tmp):
    """Paths of the documents, unpacked into `tmp`; raises when a package cannot be had."""
    debs, root = os.path.join(tmp, "debs"), os.path.join(tmp, "root")
    os.makedirs(debs)
    packages = sorted({p for p, path in DOCUMENTS if not os.path.exists("/" + path)})
    if packages:
        subprocess.run(["apt-get", "download", "-q"] + packages, cwd=debs, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for deb in glob.glob(os.path.join(debs, "*.deb")):
            subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    sources = os.path.join(tmp, "sources")
    os.makedirs(sources)
    found = []
    for package, path in DOCUMENTS:
        origin = "/" + path if os.path.exists("/" + path) else os.path.join(root, path)
        name = "%s-%s" % (package.replace("-pdf", "").replace("-doc", ""),
                          os.path.basename(path).replace(".gz", ""))
        target = os.path.join(sources, name)
        opener = gzip.open if origin.endswith(".gz") else open
        with opener(origin, "rb") as f, open(target, "wb") as out:
            shutil.copyfileobj(f, out)
        found.append(target)
    shutil.rmtree(root, ignore_errors=True)
    return found


def pages_of(pdf):
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    return int(next(line.split()[1] for line in out.splitlines() if line.startswith("Pages:")))


def render(pdf, first, last, dpi, prefix):
    subprocess.run(["pdftoppm", "-r", str(dpi), "-f", str(first), "-l", str(last), pdf, prefix],
                   check=True, stderr=subprocess.DEVNULL)
    folder = os.path.dirname(prefix)
    names = sorted(n for n in os.listdir(folder) if n.startswith(os.path.basename(prefix) + "-"))
    pages = []
    for n in names:
        with open(os.path.join(folder, n), "rb") as f:
            pages.append(f.read())
        os.remove(os.path.join(folder, n))
    return pages


def same_pixels(a, b, pages, dpi, scratch):
    """0 when every page of `a` renders like `b`'s, else the first page that differs."""
    if pages_of(b) != pages:
        return 1
    os.makedirs(scratch, exist_ok=True)
    for first in range(1, pages + 1, RENDER_CHUNK):
        last = min(pages, first + RENDER_CHUNK - 1)
        ra = render(a, first, last, dpi, os.path.join(scratch, "a"))
        rb = render(b, first, last, dpi, os.path.join(scratch, "b"))
        if len(ra) != last - first + 1 or len(ra) != len(rb):
            return first
        for i, (x, y) in enumerate(zip(ra, rb)):
            if x != y:
                return first + i
    return 0


def best_times(ours_cmd, ours_out, gs_cmd, gs_out, runs):
    """Best wall and CPU seconds of each, run alternately after a warm-up of gs."""
    timed(gs_cmd, gs_out)
    ours, gs = [], []
    for _ in range(runs):
        ours.append(timed(ours_cmd, ours_out))
        gs.append(timed(gs_cmd, gs_out))
    return (min(t[0] for t in ours), min(t[1] for t in ours), min(t[0] for t in gs), min(t[1] for t in gs))


def ocrmypdf(source, out):
    """(bytes, seconds) of ocrmypdf -O3, or a text saying why there are none."""
    if not shutil.which("ocrmypdf"):
        return "not installed"
    start = time.perf_counter()
    try:
        proc = subprocess.run(["ocrmypdf", "-q", "-O3", "--skip-text", "--output-type", "pdf", source, out],
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=OCRMYPDF_TIMEOUT)
    except subprocess.TimeoutExpired:
        return "over %d s" % OCRMYPDF_TIMEOUT
    if proc.returncode != 0 or not os.path.exists(out):
        return "failed (%d)" % proc.returncode
    return os.path.getsize(out), time.perf_counter() - start


def compare(row, source, ours, gs_out, scratch, dpi):
    """What ours is, checked by its pixels: 'gs+pass', 'source rewrite', 'source copy' or a failure."""
    with open(ours, "rb") as f, open(source, "rb") as g:
        if f.read() == g.read():
            return "source copy"
    pages = row["pages"]
    if row["gs"] < row["source"]:
        bad = same_pixels(ours, gs_out, pages, dpi, scratch)
        return "gs+pass" if bad == 0 else "PIXELS DIFFER from gs, page %d" % bad
    if same_pixels(ours, source, pages, dpi, scratch) == 0:
        return "source rewrite"
    bad = same_pixels(ours, gs_out, pages, dpi, scratch)
    return "gs+pass" if bad == 0 else "PIXELS DIFFER from source and gs, page %d" % bad


def measure(cli, source, tmp, args):
    name = os.path.basename(source)
    ours_dir, gs_out = os.path.join(tmp, "ours"), os.path.join(tmp, "gs.pdf")
    ours = os.path.join(ours_dir, name)
    level, preset, resolution, downsample = LEVEL
    ours_cmd = [cli, "compresspdf", "-q", "--no-subfolder", "--level", level, "-o", ours_dir, source]
    gs_cmd = ["gs", "-dBATCH"] + gs_arguments(gs_out, preset, resolution, downsample) + [source]
    ow, oc, gw, gc = best_times(ours_cmd, ours_dir, gs_cmd, gs_out, args.runs)
    row = {"name": name, "pages": pages_of(source), "source": os.path.getsize(source),
           "gs": os.path.getsize(gs_out), "ours": os.path.getsize(ours),
           "ours_s": ow, "ours_cpu": oc, "gs_s": gw, "gs_cpu": gc}
    row["kind"] = compare(row, source, ours, gs_out, os.path.join(tmp, "render"), args.dpi)
    row["ocr"] = ocrmypdf(source, os.path.join(tmp, "ocr.pdf")) if args.ocrmypdf else "not run"
    return row


def print_row(r):
    shrinks = r["gs"] < r["source"]
    gain = 1 - r["ours"] / (r["gs"] if shrinks else r["source"])
    ocr = r["ocr"] if isinstance(r["ocr"], str) else "%d B %.1f s" % r["ocr"]
    print("%-38s %5d %9d %9d %9d %6.3f %6.1f%% %7.2f %7.2f %6.3f %6.3f  %-16s %s" % (
        r["name"], r["pages"], r["source"], r["gs"], r["ours"], r["ours"] / r["gs"], 100 * gain,
        r["gs_s"], r["ours_s"], r["ours_s"] / r["gs_s"], r["ours_cpu"] / r["gs_cpu"], r["kind"], ocr))


def verdicts(rows):
    """Prints the bars; True when all are met."""
    shrunk = [r for r in rows if r["gs"] < r["source"]]
    others = [r for r in rows if r["gs"] >= r["source"]]
    ok = True

    def bar(met, text):
        nonlocal ok
        ok = ok and met
        print("%s %s" % ("met   " if met else "MISSED", text))

    ours, gs = sum(r["ours"] for r in shrunk), sum(r["gs"] for r in shrunk)
    bar(shrunk and ours <= SIZE_BAR * gs, "%d files gs makes smaller: ours %d B / gs %d B = %.3f (bar %.2f)"
        % (len(shrunk), ours, gs, ours / gs if gs else 0, SIZE_BAR))
    larger = [r["name"] for r in shrunk if r["ours"] > r["gs"]]
    bar(not larger, "no file larger than gs's%s" % (": " + ", ".join(larger) if larger else ""))
    larger = [r["name"] for r in others if r["ours"] > r["source"]]
    gain = 1 - sum(r["ours"] for r in others) / max(1, sum(r["source"] for r in others))
    bar(not larger, "%d files gs does not make smaller: never larger than the source; the pass saves %.1f %%"
        % (len(others), 100 * gain))
    bad = [r["name"] for r in rows if r["kind"].startswith("PIXELS")]
    bar(not bad, "every page renders like gs's result or the source%s" % (": " + ", ".join(bad) if bad else ""))
    ow, gw = sum(r["ours_s"] for r in rows), sum(r["gs_s"] for r in rows)
    oc, gc = sum(r["ours_cpu"] for r in rows), sum(r["gs_cpu"] for r in rows)
    bar(ow <= TIME_BAR * gw, "time: ours %.1f s / gs %.1f s = %.3f wall, %.3f CPU (bar %.1f)"
        % (ow, gw, ow / gw, oc / gc, TIME_BAR))
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--cli", default=os.path.join(root, "build/src/cli/pictavo-cli"), help="pictavo-cli")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each, the best counts")
    parser.add_argument("--dpi", type=int, default=72, help="resolution of the pixel comparison")
    parser.add_argument("--no-ocrmypdf", dest="ocrmypdf", action="store_false", help="skip the ocrmypdf column")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="pictavo-bench-") as tmp:
        os.environ["PICTAVO_DATA_DIR"] = os.path.join(tmp, "data")
        sources = fetch(tmp)
        if not shutil.which("ocrmypdf"):
            print("ocrmypdf is not installed: its column stays empty")
        print("level %s (gs -dPDFSETTINGS=/screen, 72 dpi, no downsampling); best of %d runs; pixels at %d dpi"
              % (LEVEL[0], args.runs, args.dpi))
        print("%-38s %5s %9s %9s %9s %6s %7s %7s %7s %6s %6s  %-16s %s" % (
            "file", "pages", "source B", "gs B", "ours B", "ours/gs", "gain", "gs s", "ours s", "wall", "cpu",
            "ours is", "ocrmypdf -O3"))
        rows = []
        for source in sources:
            row = measure(args.cli, source, tmp, args)
            print_row(row)
            sys.stdout.flush()
            rows.append(row)
        return 0 if verdicts(rows) else 1


if __name__ == "__main__":
    sys.exit(main())
