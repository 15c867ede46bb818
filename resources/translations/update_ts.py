#!/usr/bin/python3
"""Collects the program's Chinese texts into pictavo_en.ts (context "text"), or checks that
every one of them has a finished English entry (--check, exit status 1 when one has none).

Sources: every string literal with Chinese characters in src/ (C++ and the helper's templates)
and every text of the layouts (resources/layouts/*.ui), but for the few in ALLOWED, which no
user reads in a window, a menu or a terminal. A literal may be composed with what it is about,
as the engine composes its errors and the translation functions take them apart again: "lead："
or "lead（" before a detail, "text（detail）", "lead：detail"; each Chinese piece needs its entry.
Existing English translations are kept; new texts are added unfinished. Texts found nowhere stay
unless --prune is given."""
import glob
import os
import re
import sys
import warnings
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TS = os.path.join(ROOT, "resources", "translations", "pictavo_en.ts")
CJK = re.compile(r"[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")
IDEOGRAPH = re.compile(r"[\u4e00-\u9fff]")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
COLON, OPEN, CLOSE = "\uff1a", "\uff08", "\uff09"

SOURCES = ["src/**/*.cpp", "src/**/*.h", "src/**/*.in"]
# Chinese literals that are not shown to users, with why.
ALLOWED = {
    "等待启动动画退出": "debug log",
    "动画退出成功": "debug log",
    "线程取消： id ": "debug log",
    "call JNVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key": "internal exception, never shown",
    "_合并": "part of an output file name",
}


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
    """The literal's text; None for byte sequences that are not UTF-8 (file signatures)."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # C++ escapes such as "\\." in patterns
            return bytes(text, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
    except UnicodeDecodeError:
        return None


def is_text(t):
    """Chinese words, or a pattern that joins texts with Chinese punctuation ("%1：%2")."""
    return bool(IDEOGRAPH.search(t) or (CJK.search(t) and "%1" in t))


def literals():
    """(text, where) of every Chinese literal in the sources and the layouts."""
    found = []
    for pattern in SOURCES:
        for path in sorted(glob.glob(os.path.join(ROOT, pattern), recursive=True)):
            rel = os.path.relpath(path, ROOT)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    for m in LITERAL.finditer(strip_comment(line)):
                        t = unescape(m.group(1))
                        if t and is_text(t) and t not in ALLOWED:
                            found.append((t, "%s:%d" % (rel, number)))
    for path in sorted(glob.glob(os.path.join(ROOT, "resources", "layouts", "*.ui"))):
        rel = os.path.relpath(path, ROOT)
        for el in ET.parse(path).iter("string"):
            if el.text and IDEOGRAPH.search(el.text):
                found.append((el.text, rel))
    return found


def lead_covered(lead, known):
    """A lead before "：" is translated whole or not at all."""
    return not IDEOGRAPH.search(lead) or bool(known.get(lead))


def covered(text, known):
    """True when every Chinese piece of `text` has a finished entry."""
    if not is_text(text) or known.get(text):
        return True
    if text.endswith(COLON):
        return lead_covered(text[:-1], known)
    if text.endswith(OPEN):
        return covered(text[:-1], known)
    at = text.find(COLON)
    if at > 0 and lead_covered(text[:at], known) and covered(text[at + 1:], known):
        return True
    at = text.find(OPEN)
    if at > 0 and text.endswith(CLOSE):
        return covered(text[:at], known) and covered(text[at + 1:-1], known)
    return False


def key_of(text):
    """The table's key for a literal that needs an entry: without its composition marks."""
    while text.endswith(COLON) or text.endswith(OPEN):
        text = text[:-1]
    at = text.find(OPEN)
    if at > 0 and text.endswith(CLOSE) and not IDEOGRAPH.search(text[at + 1:-1]):
        text = text[:at]
    return text


def collect(known):
    texts, seen = [], set()
    for t, _ in literals():
        if t not in known:
            if covered(t, known):
                continue
            t = key_of(t)
        if t not in seen:
            seen.add(t)
            texts.append(t)
    return texts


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


def check():
    known = existing()
    missing = [(t, where) for t, where in literals() if not covered(t, known)]
    for t, where in missing:
        print("%s: no English entry for %r" % (where, t))
    if missing:
        print("Run resources/translations/update_ts.py and translate the new entries.")
    return 1 if missing else 0


def main():
    if "--check" in sys.argv:
        return check()
    known = existing()
    found = collect(known)
    # The table keeps its order; new texts come at its end.
    kept = [t for t in known if "--prune" not in sys.argv or t in set(found)]
    texts = kept + [t for t in found if t not in known]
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
