#!/usr/bin/env python3
"""Derives the wide font from the proportional one by doubling every column.

    tools/widen-font.py examples/fonts/normal.zed > examples/fonts/wide.zed

The input must hold only line comments, empty lines and glyph definitions
(a DEFINE line, the header line of "#", eight row lines), which is how the
bundled fonts are written. Doubling columns, not smearing them, keeps the
one-pixel gaps of letters such as m, w and M open, so the result stays
legible with strokes two pixels thick.
"""
import re
import sys

ROWS = 8
BLANKS = " \t\v\f"
HEADER = """\
// Wide font for the 8-pixel band: the proportional font normal.zed with
// every column doubled, so vertical strokes are two pixels thick and each
// character twice as wide. Made by tools/widen-font.py; change normal.zed
// and run the script again rather than editing this file.
//
// Same characters, rows and baseline as normal.zed: every code page 437
// code from 1 to 255, the German letters at 132, 148, 129, 142, 153, 154
// and 225. SPACING 2 suits it.
//
// Use:  INCLUDE "fonts/wide.zed"   from a source beside this fonts/ folder,
// or from anywhere once installed (share/zedrapin/fonts/) or with the
// folder above fonts/ in ZEDRAPIN_PATH.
"""
COMPANION_HEADER = """\
// Typography for the wide font wide.zed, which includes this file at its
// end: normal-utf8.zed with every column doubled. Made by
// tools/widen-font.py; change normal-utf8.zed and run the script again
// rather than editing this file.
//
// UTF-8 with the byte order mark: each glyph is named by its character.
"""
BOM = "\xef\xbb\xbf"  # read as Latin-1, the three bytes of the UTF-8 byte order mark


def widenRow(row, width):
    cells = row[:width].ljust(width)
    return "".join("  " if c in BLANKS else c + c for c in cells).rstrip()


def widen(lines):
    companion = bool(lines) and lines[0].startswith(BOM)
    if companion:
        lines[0] = lines[0][len(BOM):]
    out = [BOM + COMPANION_HEADER] if companion else [HEADER]
    i = 0
    while i < len(lines):
        line = lines[i]
        if re.match(r"\s*DEFINE\b", line, re.IGNORECASE):
            header = lines[i + 1] if i + 1 < len(lines) else ""
            width = len(re.match(r"#*", header).group(0))
            if width == 0 or i + 1 + ROWS >= len(lines) + 1:
                sys.exit("line %d: glyph without header or rows" % (i + 1))
            out.append(line + "\n")
            out.append("#" * (2 * width) + "\n")
            for r in range(ROWS):
                row = lines[i + 2 + r] if i + 2 + r < len(lines) else ""
                out.append(widenRow(row, width) + "\n")
            i += 2 + ROWS
        elif re.match(r'\s*INCLUDE\s+"normal', line, re.IGNORECASE):
            out.append(line.replace('"normal', '"wide', 1) + "\n")  # the wide font's own companion
            i += 1
        elif line.strip() == "" or line.lstrip().startswith("//"):
            i += 1  # the input's own remarks give way to the header above
        else:
            sys.exit("line %d: neither a comment nor a glyph" % (i + 1))
    return "".join(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: widen-font.py FONT.zed > WIDE.zed")
    with open(sys.argv[1], encoding="latin-1", newline="") as f:
        text = f.read().replace("\r", "")
    sys.stdout.buffer.write(widen(text.split("\n")).encode("latin-1"))


if __name__ == "__main__":
    main()
