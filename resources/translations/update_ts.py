#!/usr/bin/python3
"""Collects the program's Chinese texts into pictavo_en.ts (context "text").

Sources: every string literal with Chinese characters in the window code (src/app, its
dialogs, the panels) and the engine headers whose texts the windows show, plus every text
of the layouts (resources/layouts/*.ui). Existing English translations are kept; new texts
are added unfinished. Texts found nowhere stay unless --prune is given."""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TS = os.path.join(ROOT, "resources", "translations", "pictavo_en.ts")
CJK = re.compile(r"[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')

SOURCES = [
    "src/app/*.cpp", "src/app/*.h", "src/app/dialogs/*.cpp", "src/app/dialogs/*.h",
    "src/framework/*.h", "src/framework/S*.cpp", "src/framework/*Intake*.cpp", "src/framework/*Model*.cpp",
    "src/*/*Part*.cpp", "src/*/*Part*.h", "src/framework/PdfPanelCommon.cpp", "src/framework/*Delegate*.cpp",
    "src/*/SDlg*.cpp", "src/framework/PdfPanel*.cpp",
    "src/image/SPart*.cpp", "src/image/CiAdapterList.cpp", "src/image/CiListDelegate.cpp", "src/image/CiSettingsColumn.cpp",
    "src/image/SPartMoudleImage*.cpp", "src/image/CiBllMain.h", "src/image/FormatCatalog.cpp",
]
# Engine texts that never reach a window.
SKIP_FILES = {"src/app/SplashLink.cpp"}


def strip_comment(line):
    """The line without a trailing // comment (a // inside a string literal stays)."""
    quoted = False
    i = 0
    while i < len(line):
        c = line[i]
        if c == "\\" and quoted:
            i += 2
            continue
        if c == '"':
            quoted = not quoted
        elif not quoted and line.startswith("//", i):
            return line[:i]
        i += 1
    return line


def unescape(text):
    return bytes(text, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")


def collect():
    texts = []
    for pattern in SOURCES:
        for path in sorted(glob.glob(os.path.join(ROOT, pattern))):
            rel = os.path.relpath(path, ROOT)
            if rel in SKIP_FILES:
                continue
            with open(path, encoding="utf-8") as f:
                for line in f:
                    for m in LITERAL.finditer(strip_comment(line)):
                        t = unescape(m.group(1))
                        if CJK.search(t):
                            texts.append(t)
    for path in sorted(glob.glob(os.path.join(ROOT, "resources", "layouts", "*.ui"))):
        for el in ET.parse(path).iter("string"):
            if el.text and CJK.search(el.text):
                texts.append(el.text)
    seen, out = set(), []
    for t in texts:
        if t not in seen:
            seen.add(t)
            out.append(t)
    return out


def existing():
    """Every message of the table in order: source -> translation (None when unfinished)."""
    if not os.path.exists(TS):
        return {}
    found = {}
    for msg in ET.parse(TS).iter("message"):
        src = msg.findtext("source")
        tr = msg.find("translation")
        if src is None:
            continue
        done = tr is not None and tr.text and tr.get("type") != "unfinished"
        found[src] = tr.text if done else None
    return found


def xml_text(text):
    # A carriage return survives the table only as a character reference.
    return escape(text).replace("\r", "&#13;")


def main():
    known = existing()
    texts = collect()
    if "--prune" not in sys.argv:
        texts += [t for t in known if t not in set(texts)]
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>",
             '<TS version="2.1" language="en_US" sourcelanguage="zh_CN">', "<context>", "    <name>text</name>"]
    missing = 0
    for t in texts:
        lines.append("    <message>")
        lines.append("        <source>%s</source>" % xml_text(t))
        if known.get(t):
            lines.append("        <translation>%s</translation>" % xml_text(known[t]))
        else:
            missing += 1
            lines.append('        <translation type="unfinished"></translation>')
        lines.append("    </message>")
    lines += ["</context>", "</TS>", ""]
    with open(TS, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    print("%d texts, %d without translation" % (len(texts), missing))
    return 0


if __name__ == "__main__":
    sys.exit(main())
