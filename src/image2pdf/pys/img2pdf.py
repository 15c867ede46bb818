#!/usr/bin/python3 -I
"""Writes the pictures of a list file into one PDF, one page per picture, in list order.

Usage: img2pdf.py CImages2Pdf LIST_FILE OUTPUT_PDF [--uniform-width=N]

LIST_FILE is UTF-8, one picture path per line. Only JPEG, PNG, BMP, TIFF and GIF pictures are
opened, whatever their names say. OUTPUT_PDF is a path (a link there is not followed) or
/dev/fd/N, a descriptor the caller opened for the PDF. Each page has its picture's natural size
(its pixels at its resolution); with --uniform-width=N every page is as wide as picture N's
(counted from 1), each keeping its picture's aspect. After each picture the script prints
"Current image[n/m]". Exit status: 0 written, 2 usage, 3 a picture could not be read,
4 the PDF could not be written.

Run it isolated (python3 -I): the script's own folder must not come first on the module path,
or this file, named img2pdf.py, would import itself instead of the img2pdf module.
"""
import io
import os
import re
import stat
import sys
from collections import namedtuple
from concurrent.futures import ThreadPoolExecutor

# This file shares its name with the module it uses: never import ourselves.
_here = os.path.dirname(os.path.abspath(__file__))
sys.path[:] = [p for p in sys.path if os.path.abspath(p or os.curdir) != _here]

import img2pdf  # noqa: E402
from PIL import Image, ImageOps  # noqa: E402

# The formats the module accepts, by Pillow's names: nothing else is ever opened (Pillow would
# hand an EPS picture to Ghostscript, whatever the file is called). A JPEG that holds several
# pictures opens as MPO.
_OPEN_FORMATS = ("JPEG", "PNG", "BMP", "TIFF", "GIF")
_CONTENT_FORMATS = {"JPEG", "MPO", "PNG", "BMP", "TIFF", "GIF"}

# img2pdf embeds these JPEG modes byte for byte.
_JPEG_MODES = {"L", "RGB", "CMYK"}
# img2pdf copies the compressed data of these simple PNGs.
_PNG_MODES = {"L", "RGB"}
# img2pdf shows a JPEG's EXIF orientation by turning its page; it refuses the mirrored ones and
# invalid values (phones write 0), which are turned here instead.
_PAGE_TURNS = {None: 0, 1: 0, 3: 180, 6: 90, 8: 270}
_SIDEWAYS = {5, 6, 7, 8}

# What img2pdf gets for one picture: bytes it embeds, and whether it turns the page a quarter
# (it lays the page out with the picture's stored sides, then turns it).
_Source = namedtuple("_Source", "data quarter")


class PictureError(Exception):
    pass


def _check_decodes(im):
    """Decodes the whole picture; a file cut short raises."""
    if im.format == "JPEG":
        # Scaled decoding still reads every entropy-coded byte, at a fraction of the cost.
        im.draft(im.mode, (max(1, im.width // 8), max(1, im.height // 8)))
    im.load()


def _scan_start(data):
    """Offset of the first scan (SOS) of a JPEG, walking the header's segments; -1 if none."""
    pos = 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            return -1
        marker = data[pos + 1]
        if marker == 0xFF:  # fill byte
            pos += 1
            continue
        if marker == 0xDA:
            return pos
        if 0xD0 <= marker <= 0xD9 or marker == 0x01:
            pos += 2
            continue
        pos += 2 + int.from_bytes(data[pos + 2:pos + 4], "big")
    return -1


def _check_jpeg_complete(data, path):
    """A JPEG handed over as it is must hold all its coded data: an end-of-image marker after
    the first scan. Coded data cannot contain that marker, so a file cut short has none (a
    thumbnail's marker lies in the header, before the scan; data after the end is allowed).
    This looks at the bytes once instead of decoding every block."""
    start = _scan_start(data)
    if start < 0 or data.rfind(b"\xff\xd9") < start:
        raise PictureError(f"{path}: image file is truncated")


def _read(path):
    """The whole file, read once: what is checked is what img2pdf gets."""
    with open(path, "rb") as f:
        if not stat.S_ISREG(os.fstat(f.fileno()).st_mode):
            raise PictureError(f"{path}: not a regular file")
        return f.read()


def _open(data, path):
    """The picture in `data`, opened only as one of the accepted formats."""
    try:
        im = Image.open(io.BytesIO(data), formats=_OPEN_FORMATS)
    except Image.UnidentifiedImageError:
        raise PictureError(f"{path}: not a JPEG, PNG, BMP, TIFF or GIF picture") from None
    if im.format not in _CONTENT_FORMATS:
        im.close()
        raise PictureError(f"{path}: not a picture this module takes ({im.format})")
    return im


def _has_alpha(im):
    return im.mode in ("RGBA", "LA", "PA", "RGBa", "La") or "transparency" in im.info


def _resolution(im):
    """The picture's own resolution, or None when it states none."""
    dpi = im.info.get("dpi")
    if not dpi or min(dpi) <= 0:
        return None
    # Pillow gives a TIFF without resolution tags 1 dpi: pages of metres.
    if im.format == "TIFF" and 282 not in getattr(im, "tag_v2", {}):
        return None
    return dpi


def _orientation(im):
    return im.getexif().get(0x0112)


def _upright(im):
    """The picture as it is shown, and whether that turned it on its side. A JPEG follows its
    EXIF orientation. Pillow's TIFF loader turns a TIFF itself: turning it once more showed it
    upside down or on its side. A PNG's EXIF orientation is not followed, as ImageMagick and the
    picture list do not follow it."""
    if im.format in ("JPEG", "MPO"):
        return ImageOps.exif_transpose(im), _orientation(im) in _SIDEWAYS
    if im.format == "TIFF":
        sideways = im.tag_v2.get(0x0112) in _SIDEWAYS
        im.load()
        return im, sideways
    return im, False


def _gray8(im, sixteen_bit):
    """Deep grey scaled to 8 bits (a plain conversion clips everything above 255 to white)."""
    if im.mode != "F":
        im = im.convert("I")
    top = 65535.0 if sixteen_bit else max(255.0, float(im.getextrema()[1]))
    return im.point(lambda v: v * (255.0 / top)).convert("L")


def _flattened(im):
    """The first frame, upright, without alpha, as PNG bytes (lossless)."""
    im.seek(0)
    dpi = _resolution(im)
    # Pillow reads 16-bit grey PNGs as "I".
    sixteen_bit = im.mode.startswith("I;16") or (im.mode == "I" and im.format == "PNG")
    im, sideways = _upright(im)
    if dpi and sideways:
        dpi = (dpi[1], dpi[0])
    if _has_alpha(im):
        rgba = im.convert("RGBA")
        white = Image.new("RGB", rgba.size, (255, 255, 255))
        white.paste(rgba, mask=rgba.getchannel("A"))
        im = white
    elif im.mode in ("I", "F") or im.mode.startswith("I;16"):
        im = _gray8(im, sixteen_bit)
    elif im.mode not in ("L", "RGB"):
        im = im.convert("L" if im.mode == "1" else "RGB")
    out = io.BytesIO()
    im.save(out, format="PNG", compress_level=1, **({"dpi": dpi} if dpi else {}))
    return out.getvalue()


def _source_for(path):
    """What img2pdf gets for one picture: the file's bytes when it can embed them as they are,
    else the picture as PNG bytes."""
    try:
        data = _read(path)
        with _open(data, path) as im:
            frames = getattr(im, "n_frames", 1)
            if frames == 1 and im.format == "JPEG" and im.mode in _JPEG_MODES and _orientation(im) in _PAGE_TURNS:
                _check_jpeg_complete(data, path)
                return _Source(data, _PAGE_TURNS[_orientation(im)] in (90, 270))
            _check_decodes(im)
            if (frames == 1 and im.format == "PNG" and im.mode in _PNG_MODES and not _has_alpha(im)
                    and not im.info.get("interlace") and _orientation(im) in (None, 1)):
                return _Source(data, False)
        with _open(data, path) as again:
            return _Source(_flattened(again), False)
    except PictureError:
        raise
    except (OSError, ValueError, SyntaxError, Image.DecompressionBombError) as e:
        raise PictureError(f"{path}: {e}") from e


# PDF pages must be 3 units on each side; a picture smaller than that at its resolution
# (an icon of a few pixels) gets a page scaled up just enough, the others their natural size.
_MIN_PAGE = 3.0


def _natural(width_px, height_px, dpi):
    """A picture's size in points at its resolution (img2pdf's 96 dpi where it states none)."""
    return tuple(px * 72.0 / (d if d > 0 else img2pdf.default_dpi) for px, d in zip((width_px, height_px), dpi))


class _Layout:
    """The page of each picture, asked for by img2pdf picture by picture in list order, in the
    picture's stored sides. Pages have their picture's natural size or, given a page width, that
    width as shown and their picture's aspect."""

    def __init__(self, sources, page_width=None):
        self._quarters = iter([source.quarter for source in sources])
        self._page_width = page_width

    def __call__(self, width_px, height_px, dpi):
        width, height = _natural(width_px, height_px, dpi)
        quarter = next(self._quarters, False)
        if self._page_width is None:
            scale = max(1.0, _MIN_PAGE / min(width, height))
            return width * scale, height * scale, width * scale, height * scale
        if quarter:
            width, height = height, width
        scale = self._page_width / width
        page = (self._page_width, max(_MIN_PAGE, height * scale))
        image = (width * scale, height * scale)
        if quarter:
            page, image = page[::-1], image[::-1]
        return page + image


def _write(pictures, out, layout):
    img2pdf.convert([p.data for p in pictures], layout_fun=layout, engine=img2pdf.Engine.internal,
                    outputstream=out)


def _shown_width(source):
    """The width of a picture's natural page as shown, by img2pdf's own reading of it alone.
    Raises what img2pdf raises for the picture."""
    sizes = []

    def record(width_px, height_px, dpi):
        sizes.append(_natural(width_px, height_px, dpi))
        return (_MIN_PAGE,) * 4

    _write([source], io.BytesIO(), record)
    width, height = sizes[0]
    return height if source.quarter else width


def _convert(sources, paths, out, reference=None):
    """Writes the PDF into `out`; with `reference` (an index), every page is as wide as that
    picture's. img2pdf's own writer streams the pictures straight out; the pikepdf one copies
    each into qpdf first and takes twice as long."""
    def write(pictures):
        page_width = None if reference is None else max(_MIN_PAGE, _shown_width(pictures[reference]))
        out.seek(0)
        out.truncate()
        _write(pictures, out, _Layout(pictures, page_width))

    try:
        write(sources)
    except Exception:
        # img2pdf refused a picture it was given as it stands: that one goes as PNG, the others
        # stay as they are.
        refused = [i for i, source in enumerate(sources) if not _accepted(source)]
        if not refused:
            raise
        sources = list(sources)
        for i in refused:
            with _open(sources[i].data, paths[i]) as im:
                sources[i] = _Source(_flattened(im), False)
        write(sources)


def _accepted(source):
    try:
        _shown_width(source)
        return True
    except Exception:  # img2pdf raises several kinds
        return False


_FD_PATH = re.compile(r"/dev/fd/([0-9]+)")


def _open_output(target):
    """A descriptor for the PDF: for /dev/fd/N a copy of the caller's descriptor N; otherwise
    the path, opened without following a link there. Either must be a regular file."""
    match = _FD_PATH.fullmatch(target)
    if match:
        fd = os.dup(int(match.group(1)))
    else:
        fd = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC, 0o666)
    if not stat.S_ISREG(os.fstat(fd).st_mode):
        os.close(fd)
        raise OSError(f"{target} is not a regular file")
    return fd


def images_to_pdf(list_file, output, reference=None):
    with open(list_file, encoding="utf-8", newline="\n") as f:
        paths = [line.rstrip("\r\n") for line in f if line.strip()]
    if not paths:
        print("no pictures in the list", file=sys.stderr)
        return 3
    if reference is not None and reference >= len(paths):
        print(f"--uniform-width: there is no picture {reference + 1}", file=sys.stderr)
        return 2
    sources = []
    # Checking that every picture decodes is most of the work: Pillow decodes without the
    # interpreter lock, so the pictures are checked side by side and reported in order.
    workers = max(1, min(len(paths), len(os.sched_getaffinity(0))))
    with ThreadPoolExecutor(max_workers=workers) as pool:
        try:
            for n, source in enumerate(pool.map(_source_for, paths), 1):
                sources.append(source)
                print(f"Current image[{n}/{len(paths)}]", flush=True)
        except PictureError as e:
            pool.shutdown(cancel_futures=True)
            print(e, file=sys.stderr)
            return 3
    # The caller made the file (under a reserved name, or without a name) and removes it when
    # the job fails; a side file would be left behind when the process is killed while writing.
    try:
        with os.fdopen(_open_output(output), "wb") as out:
            _convert(sources, paths, out, reference)
    except Exception as e:  # img2pdf raises several kinds
        print(f"writing {output}: {e}", file=sys.stderr)
        return 4
    return 0


_UNIFORM_WIDTH = re.compile(r"--uniform-width=([1-9][0-9]{0,8})")


def main(argv):
    uniform = _UNIFORM_WIDTH.fullmatch(argv[4]) if len(argv) == 5 else None
    if len(argv) not in (4, 5) or argv[1] != "CImages2Pdf" or (len(argv) == 5 and not uniform):
        print(__doc__, file=sys.stderr)
        return 2
    return images_to_pdf(argv[2], argv[3], int(uniform.group(1)) - 1 if uniform else None)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
