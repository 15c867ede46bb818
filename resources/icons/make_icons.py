#!/usr/bin/python3
"""Draws the program's icons (PNG, and the busy animation as GIF) into this folder.

Run it after changing a drawing; the pictures are committed beside it."""
import math
import os
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
BLUE = (23, 119, 226, 255)
GREEN = (8, 175, 98, 255)
RED = (247, 56, 56, 255)
ORANGE = (250, 140, 22, 255)
GREY = (80, 86, 98, 255)
WHITE = (255, 255, 255, 255)
S = 4  # supersampling


def canvas(size):
    img = Image.new("RGBA", (size * S, size * S), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def save(img, name, size):
    img.resize((size, size), Image.LANCZOS).save(os.path.join(HERE, name + ".png"))


def line(d, pts, color, w):
    d.line([(x * S, y * S) for x, y in pts], fill=color, width=int(w * S), joint="curve")


def circle_badge(name, color, mark, size=48):
    img, d = canvas(size)
    d.ellipse([2 * S, 2 * S, (size - 2) * S, (size - 2) * S], fill=color)
    if mark == "ok":
        line(d, [(14, 25), (21, 32), (34, 17)], WHITE, 4)
    elif mark == "fail":
        line(d, [(16, 16), (32, 32)], WHITE, 4)
        line(d, [(32, 16), (16, 32)], WHITE, 4)
    elif mark == "info":
        d.rectangle([22 * S, 20 * S, 26 * S, 35 * S], fill=WHITE)
        d.ellipse([21.5 * S, 11 * S, 26.5 * S, 16 * S], fill=WHITE)
    elif mark == "partial":
        d.rectangle([22 * S, 11 * S, 26 * S, 28 * S], fill=WHITE)
        d.ellipse([21.5 * S, 31 * S, 26.5 * S, 36 * S], fill=WHITE)
    elif mark == "help":
        d.arc([16 * S, 11 * S, 32 * S, 27 * S], 200, 90, fill=WHITE, width=4 * S)
        d.rectangle([22 * S, 26 * S, 26 * S, 31 * S], fill=WHITE)
        d.ellipse([21.5 * S, 34 * S, 26.5 * S, 39 * S], fill=WHITE)
    save(img, name, size)


def glyph(name, draw, size=32, color=GREY):
    img, d = canvas(size)
    draw(d, color)
    save(img, name, size)


def document(d, color, x0=10, y0=6, x1=38, y1=42):
    d.rounded_rectangle([x0 * S, y0 * S, x1 * S, y1 * S], radius=4 * S, fill=color)


def module_icon(name, color, label, picture):
    size = 64
    img, d = canvas(size)
    d.rounded_rectangle([4 * S, 4 * S, 60 * S, 60 * S], radius=14 * S, fill=color)
    if picture:
        d.rounded_rectangle([16 * S, 18 * S, 48 * S, 46 * S], radius=3 * S, outline=WHITE, width=3 * S)
        d.polygon([(19 * S, 43 * S), (29 * S, 30 * S), (36 * S, 38 * S), (40 * S, 33 * S), (45 * S, 43 * S)], fill=WHITE)
        d.ellipse([37 * S, 22 * S, 43 * S, 28 * S], fill=WHITE)
    else:
        d.polygon([(18 * S, 12 * S), (38 * S, 12 * S), (47 * S, 21 * S), (47 * S, 52 * S), (18 * S, 52 * S)], fill=WHITE)
        for i, y in enumerate((26, 33, 40)):
            d.rectangle([23 * S, y * S, (42 - 6 * (i == 2)) * S, (y + 3) * S], fill=color)
    if label == "arrow":
        line(d, [(44, 54), (56, 54)], WHITE, 3)
    elif label == "squeeze":
        line(d, [(10, 32), (16, 32)], WHITE, 3)
        line(d, [(48, 32), (54, 32)], WHITE, 3)
    save(img, name, size)


def main():
    circle_badge("tip_info", BLUE, "info", 40)
    circle_badge("result_ok", GREEN, "ok", 64)
    circle_badge("result_fail", RED, "fail", 64)
    circle_badge("result_partial", ORANGE, "partial", 64)
    circle_badge("toast_ok", GREEN, "ok", 40)
    circle_badge("toast_error", RED, "fail", 40)
    circle_badge("help", (160, 166, 178, 255), "help", 36)

    glyph("close", lambda d, c: (line(d, [(10, 10), (22, 22)], c, 2), line(d, [(22, 10), (10, 22)], c, 2)))
    glyph("min", lambda d, c: line(d, [(9, 16), (23, 16)], c, 2))
    glyph("max", lambda d, c: d.rectangle([9 * S, 9 * S, 23 * S, 23 * S], outline=c, width=2 * S))
    glyph("restore", lambda d, c: (d.rectangle([9 * S, 12 * S, 20 * S, 23 * S], outline=c, width=2 * S),
                                   line(d, [(12, 9), (23, 9), (23, 20)], c, 2)))
    glyph("menu", lambda d, c: [line(d, [(9, y), (23, y)], c, 2) for y in (10, 16, 22)])
    glyph("up", lambda d, c: line(d, [(10, 19), (16, 13), (22, 19)], c, 2))
    glyph("down", lambda d, c: line(d, [(10, 13), (16, 19), (22, 13)], c, 2))
    glyph("add_file", lambda d, c: (line(d, [(16, 8), (16, 24)], c, 2.5), line(d, [(8, 16), (24, 16)], c, 2.5)), color=WHITE)
    glyph("add_folder", lambda d, c: (d.polygon([(5 * S, 9 * S), (13 * S, 9 * S), (15 * S, 12 * S), (27 * S, 12 * S),
                                                 (27 * S, 25 * S), (5 * S, 25 * S)], outline=c, width=2 * S)))
    glyph("open_folder", lambda d, c: (d.polygon([(5 * S, 9 * S), (13 * S, 9 * S), (15 * S, 12 * S), (27 * S, 12 * S),
                                                  (27 * S, 25 * S), (5 * S, 25 * S)], outline=c, width=2 * S)))
    glyph("clear", lambda d, c: (d.rectangle([10 * S, 12 * S, 22 * S, 26 * S], outline=c, width=2 * S),
                                 line(d, [(7, 10), (25, 10)], c, 2), line(d, [(13, 6), (19, 6)], c, 2)))

    img, d = canvas(80)
    d.rounded_rectangle([16 * S, 20 * S, 64 * S, 60 * S], radius=6 * S, outline=BLUE, width=3 * S)
    line(d, [(40, 30), (40, 50)], BLUE, 3)
    line(d, [(30, 40), (50, 40)], BLUE, 3)
    save(img, "drop_add", 80)

    img, d = canvas(64)
    d.rounded_rectangle([4 * S, 4 * S, 60 * S, 60 * S], radius=14 * S, fill=BLUE)
    d.polygon([(20 * S, 14 * S), (38 * S, 14 * S), (46 * S, 22 * S), (46 * S, 50 * S), (20 * S, 50 * S)], fill=WHITE)
    line(d, [(26, 38), (32, 32), (38, 38)], BLUE, 3)
    line(d, [(32, 32), (32, 44)], BLUE, 3)
    save(img, "logo", 64)

    module_icon("mod_pdf2image", (233, 84, 84, 255), "arrow", False)
    module_icon("mod_image2pdf", (23, 119, 226, 255), "arrow", True)
    module_icon("mod_pdfcompress", (250, 140, 22, 255), "squeeze", False)
    module_icon("mod_imagecompress", (8, 175, 98, 255), "squeeze", True)
    module_icon("mod_videocompress", (134, 94, 224, 255), None, True)

    # The busy animation: a ring of dots, one of them bright, 12 frames.
    frames = []
    for f in range(12):
        img = Image.new("RGBA", (80 * S // 2, 80 * S // 2), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        for i in range(12):
            a = 2 * math.pi * i / 12
            cx, cy = 80 + 56 * math.cos(a), 80 + 56 * math.sin(a)
            alpha = 60 + 195 * (((i - f) % 12) == 0) + 60 * (((i - f) % 12) == 11)
            d.ellipse([cx - 10, cy - 10, cx + 10, cy + 10], fill=(255, 255, 255, min(alpha, 255)))
        frames.append(img.resize((80, 80), Image.LANCZOS))
    frames[0].save(os.path.join(HERE, "loading.gif"), save_all=True, append_images=frames[1:], duration=80, loop=0,
                   disposal=2, transparency=0)


if __name__ == "__main__":
    main()
