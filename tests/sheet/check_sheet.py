#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The production sheet in a real browser (Debian's chromium, headless).

quorvel-cli builds the example image, a copy of it is given markup in its
notice and an RC text and a file name full of HTML's special characters, and
report --format html makes its sheet. Chromium then
  - reads the page (--dump-dom): no script, no event handler, no address; the
    hostile texts are text, character for character; the band plot holds a
    mark with a <title> for every frequency of the plan;
  - prints it (--print-to-pdf): one A4 page, as is the sheet of a worn
    image, every frequency of which has a note;
  - draws the plot's SVG (the very <svg> that quorvel-cli plot writes) as a
    document of its own (--screenshot, at its own size, so that a pixel is a
    unit of the SVG): ink where each mark is.
The same checks run on damaged copies of the sheet, each of which must fail
with its own complaint: a check that passes them tests nothing.

Usage: check_sheet.py QUORVEL_CLI EXAMPLES_DIR
Exit 0 when every row holds, 1 when one does not, 77 (skipped) without chromium.
"""

import html
import html.parser
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
CHROMIUM_SECONDS = 60  # one browser run; it is killed after that, never left hanging

# Where the notice and memory 7's RC text are in the image (the modem half's
# TableBlock at 0x2000; src/image/layout.hpp: kNoticeOffset, TextSlotOffset).
# The notice is checked to be there before it is replaced.
NOTICE_OFFSET = 0x2000 + 0x1900
NOTICE_SIZE = 0x100
RC7_OFFSET = 0x3A00 + 7 * 24 + 16
SLOT_SIZE = 8
# The eight 256-byte ChannelBlocks of each half (kChannelBlocksOffset at the
# TableBlock's start): zeroed, no frequency is made and every one is noted.
CHANNEL_BLOCKS = [half + 0x2000 + 256 * n for half in (0x0000, 0x4000) for n in range(8)]

HOSTILE_NOTICE = '<script>document.title="ran"</script><b>bold</b> & "quoted" \'text\' </p><img src=x onerror=alert(1)>'
HOSTILE_RC = "<u>35"
HOSTILE_NAME = "a&b<c>'d\".bin"

# Every frequency of the plan, as the plot's marks name them: each has a mark
# (the sound sheet's marks are then the ones every row must show).
MARK_NAMES = [f"memory {n} {side}" for n in range(8) for side in ("TX", "RX")] + [f"tune-up {n}" for n in range(8)]


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent, self.children, self.text = tag, dict(attrs), parent, [], ""

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def all_text(self):
        return self.text + "".join(c.all_text() + c.tail for c in self.children)


class Tree(html.parser.HTMLParser):
    """The DOM as chromium serialized it, as a tree of Nodes."""

    VOID = {"meta", "br", "img", "hr", "input", "link", "area", "base", "col", "embed", "source", "track", "wbr"}

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.root = Node("#root", [], None)
        self.root.tail = ""
        self.at = self.root
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.at)
        node.tail = ""
        self.at.children.append(node)
        if tag not in self.VOID:
            self.at = node

    def handle_startendtag(self, tag, attrs):
        node = Node(tag, attrs, self.at)
        node.tail = ""
        self.at.children.append(node)

    def handle_endtag(self, tag):
        node = self.at
        while node is not self.root and node.tag != tag:
            node = node.parent
        if node is not self.root:
            self.at = node.parent

    def handle_data(self, data):
        if self.at.children:
            self.at.children[-1].tail += data
        else:
            self.at.text += data


def run_chromium(chromium, profile, args, url):
    """One headless run of chromium, killed with its children after CHROMIUM_SECONDS."""
    command = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
               "--no-first-run", "--no-default-browser-check", "--disable-extensions", "--disable-sync",
               "--user-data-dir=" + profile] + args + [url]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = process.communicate(timeout=CHROMIUM_SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise RuntimeError(f"chromium {' '.join(args)} did not end within {CHROMIUM_SECONDS} s")
    if process.returncode != 0:
        raise RuntimeError(f"chromium {' '.join(args)} exited {process.returncode}: {err.decode(errors='replace')}")
    return out


def png_pixels(data):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG, as chromium writes its screenshots."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color not in (2, 6) or interlace:
                raise ValueError(f"a PNG of depth {depth}, colour type {color}, interlace {interlace}")
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 0xFF
            elif kind == 2:
                cur[i] = (cur[i] + b) & 0xFF
            elif kind == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(cur[x * channels:x * channels + 3]) for x in range(width)])
        previous = cur
    return width, height, rows


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def marks_of(svg_text):
    """The plot's marks: (name, x, y, colour) of each <g> whose <title> names a frequency, by its first shape."""
    marks = []
    for group in re.finditer(r"<g><title>([^<]*)</title>(.*?)</g>", svg_text, re.S):
        name = html.unescape(group.group(1)).split("\n")[0].split(",")[0]
        shape = re.search(r'<circle cx="([\d.]+)" cy="([\d.]+)" r="[\d.]+" fill="(#[0-9a-fA-F]{6})"', group.group(2))
        if shape:
            marks.append((name, float(shape.group(1)), float(shape.group(2)), hex_colour(shape.group(3))))
    return marks


def check_dom(dom, marks):
    problems = []
    tree = Tree(dom).root
    for node in tree.walk():
        if node.tag == "script":
            problems.append("a script element: " + node.all_text()[:60])
        for name, value in node.attrs.items():
            if name.startswith("on"):
                problems.append(f"an event handler: <{node.tag} {name}>")
            if name in ("src", "href", "xlink:href", "action", "srcset") and not (value or "").startswith("#"):
                problems.append(f"an address: <{node.tag} {name}={value!r}>")
    policy = [n for n in tree.walk() if n.tag == "meta" and n.attrs.get("http-equiv") == "Content-Security-Policy"]
    if not policy or "default-src 'none'" not in policy[0].attrs.get("content", ""):
        problems.append("no Content-Security-Policy forbidding everything by default")

    def texts(cls):
        return [n.all_text() for n in tree.walk() if cls in (n.attrs.get("class") or "").split()]

    if HOSTILE_NOTICE not in texts("notice"):
        problems.append(f"the notice is not the image's text: {texts('notice')!r}")
    if texts("file") != [HOSTILE_NAME]:
        problems.append(f"the file name is not the image's name: {texts('file')!r}")
    rc_cells = [n.all_text() for n in tree.walk() if n.tag == "td"]
    if HOSTILE_RC not in rc_cells:
        problems.append("memory 7's RC text is not in a cell as it stands")
    titles = [n for n in tree.walk() if n.tag == "title"]
    if not titles or titles[0].all_text() != "Production sheet: " + HOSTILE_NAME:
        problems.append(f"the page's title is {titles[0].all_text() if titles else None!r}")

    svgs = [n for n in tree.walk() if n.tag == "svg"]
    if len(svgs) != 1:
        problems.append(f"{len(svgs)} svg elements, not the band plot alone")
        return problems
    # Each mark of the sound sheet's plot, by its title and its place.
    found = set()
    for g in svgs[0].walk():
        title = next((c for c in g.children if c.tag == "title"), None) if g.tag == "g" else None
        if title is None:
            continue
        name = title.all_text().split("\n")[0].split(",")[0]
        for c in g.children:
            if c.tag == "circle":
                found.add((name, float(c.attrs.get("cx", "nan")), float(c.attrs.get("cy", "nan"))))
    for name, x, y, _ in marks:
        if (name, x, y) not in found:
            problems.append(f"no mark with a <title> for {name} at ({x:g}, {y:g})")
    return problems


def pdf_pages(pdf):
    return len(re.findall(rb"/Type\s*/Page(?![A-Za-z])", pdf))


def check_ink(chromium, profile, svg_path, marks):
    """The SVG drawn at its own size: each mark's colour at its centre."""
    svg = open(svg_path, encoding="utf-8").read()
    size = re.search(r'<svg[^>]*\swidth="(\d+)"[^>]*\sheight="(\d+)"', svg)
    width, height = int(size.group(1)), int(size.group(2))
    shot = os.path.join(os.path.dirname(svg_path), "shot-" + os.path.basename(svg_path) + ".png")
    run_chromium(chromium, profile, [f"--window-size={width},{height}", "--screenshot=" + shot],
                 "file://" + svg_path)
    w, h, rows = png_pixels(open(shot, "rb").read())
    problems = []
    for name, x, y, colour in marks:
        px, py = int(round(x)), int(round(y))
        if not (0 <= px < w and 0 <= py < h):
            problems.append(f"{name}'s mark at ({x}, {y}) is outside the {w}x{h} screenshot")
            continue
        near = [rows[yy][xx] for yy in range(max(0, py - 1), min(h, py + 2)) for xx in range(max(0, px - 1), min(w, px + 2))]
        if not any(max(abs(p[i] - colour[i]) for i in range(3)) <= 40 for p in near):
            problems.append(f"no ink of {name}'s mark at ({px}, {py}): {rows[py][px]} where {colour} was drawn")
    return problems


def check_sheet(chromium, work, sheet_text, marks, row_name):
    """Every problem chromium shows in the sheet: the DOM, the printed pages, the plot's ink."""
    folder = os.path.join(work, re.sub(r"\W+", "-", row_name))
    os.makedirs(folder)
    profile = os.path.join(folder, "profile")
    page = os.path.join(folder, "sheet.html")
    with open(page, "w", encoding="utf-8") as f:
        f.write(sheet_text)
    url = "file://" + page
    problems = check_dom(run_chromium(chromium, profile, ["--dump-dom"], url).decode("utf-8"), marks)
    pdf = os.path.join(folder, "sheet.pdf")
    run_chromium(chromium, profile, ["--no-pdf-header-footer", "--print-to-pdf=" + pdf], url)
    pages = pdf_pages(open(pdf, "rb").read())
    if pages != 1:
        problems.append(f"{pages} pages printed, not one")
    svg = re.search(r"<svg\b.*?</svg>", sheet_text, re.S)
    if svg:
        svg_path = os.path.join(folder, "band.svg")
        with open(svg_path, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n' + svg.group(0) + "\n")
        problems += check_ink(chromium, profile, svg_path, marks)
    return problems


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    cli, examples = os.path.abspath(sys.argv[1]), sys.argv[2]
    chromium = os.environ.get("CHROMIUM") or shutil.which("chromium")
    if not chromium:
        print("skipped: no chromium on PATH (Debian's chromium package; scripts/install-deps installs it)")
        return SKIP
    work = tempfile.mkdtemp(prefix="sheet-")
    try:
        for name in ("QUORVEL.ini", "modem.bin", "tuneup.bin", "plan.txt"):
            shutil.copy(os.path.join(examples, name), work)
        subprocess.run([cli, "build", "--plan", "plan.txt", "-o", "sample.bin"], cwd=work, check=True, timeout=60)
        image = bytearray(open(os.path.join(work, "sample.bin"), "rb").read())
        notice = bytes(image[NOTICE_OFFSET:NOTICE_OFFSET + NOTICE_SIZE]).split(b"\0")[0]
        if not notice.startswith(b"Quorvel") or image[RC7_OFFSET:RC7_OFFSET + 5] != b"  35\0":
            print(f"the notice or memory 7's RC text is not where this test looks: {notice[:40]!r}")
            return 1
        image[NOTICE_OFFSET:NOTICE_OFFSET + NOTICE_SIZE] = HOSTILE_NOTICE.encode().ljust(NOTICE_SIZE, b"\0")
        image[RC7_OFFSET:RC7_OFFSET + SLOT_SIZE] = HOSTILE_RC.encode().ljust(SLOT_SIZE, b"\0")
        with open(os.path.join(work, HOSTILE_NAME), "wb") as f:
            f.write(image)
        environment = dict(os.environ, SOURCE_DATE_EPOCH="1766620800")
        sheet = subprocess.run([cli, "report", HOSTILE_NAME, "--format", "html"], cwd=work, check=True,
                               capture_output=True, timeout=60, env=environment).stdout.decode("utf-8")
        svg = re.search(r"<svg\b.*?</svg>", sheet, re.S)
        marks = marks_of(svg.group(0)) if svg else []
        # The plot in the sheet is the one quorvel-cli plot draws, element for element.
        subprocess.run([cli, "plot", HOSTILE_NAME, "-o", "band.svg"], cwd=work, check=True, timeout=60)
        plotted = re.search(r"<svg\b.*?</svg>", open(os.path.join(work, "band.svg"), encoding="utf-8").read(), re.S)
        if not svg or not plotted or svg.group(0) != plotted.group(0):
            print("the sheet's plot is not the <svg> that quorvel-cli plot draws")
            return 1
        missing = [n for n in MARK_NAMES if n not in {m[0] for m in marks}]
        if missing:
            print(f"the sound sheet's plot has no mark for {', '.join(missing)}")
            return 1

        escaped_notice = html.escape(HOSTILE_NOTICE, quote=True).replace("&#x27;", "&#39;")
        drop_mark = re.compile(r"<g><title>memory 3 RX\b.*?</g>\n?", re.S)
        # (name, the sheet as the row has it, a complaint each damaged row must give)
        rows = [
            ("sound sheet", sheet, None),
            ("a mark missing", drop_mark.sub("", sheet, count=1), ["no mark with a <title> for memory 3 RX",
                                                                   "no ink of memory 3 RX's mark"]),
            ("the notice not escaped", sheet.replace(escaped_notice, HOSTILE_NOTICE), ["a script element",
                                                                                       "the notice is not"]),
            ("the file name not escaped", sheet.replace(html.escape(HOSTILE_NAME).replace("&#x27;", "&#39;"),
                                                        HOSTILE_NAME), ["the file name is not"]),
            ("an RC text not escaped", sheet.replace("&lt;u&gt;35", "<u>35"), ["memory 7's RC text"]),
            ("an event handler", sheet.replace("<body>", '<body onload="document.title=1">'), ["an event handler"]),
            ("a second page", sheet.replace("</footer>", "</footer>" + "<p>more</p>" * 80), ["pages printed, not one"]),
        ]
        failed = False
        # A worn image (its ChannelBlocks zeroed): a note for every frequency,
        # and the page still one.
        worn = bytearray(open(os.path.join(work, "sample.bin"), "rb").read())
        for block in CHANNEL_BLOCKS:
            worn[block:block + 256] = bytes(256)
        with open(os.path.join(work, "worn.bin"), "wb") as f:
            f.write(worn)
        worn_sheet = subprocess.run([cli, "report", "worn.bin", "--format", "html"], cwd=work, check=True,
                                    capture_output=True, timeout=60, env=environment).stdout.decode("utf-8")
        profile = os.path.join(work, "worn-profile")
        worn_page = os.path.join(work, "worn.html")
        with open(worn_page, "w", encoding="utf-8") as f:
            f.write(worn_sheet)
        worn_pdf = os.path.join(work, "worn.pdf")
        run_chromium(chromium, profile, ["--no-pdf-header-footer", "--print-to-pdf=" + worn_pdf], "file://" + worn_page)
        pages = pdf_pages(open(worn_pdf, "rb").read())
        notes = worn_sheet.count("<li>")
        ok = pages == 1 and notes == 16
        print(("ok   " if ok else "FAIL ") + f"a worn image's sheet: {notes} records noted, {pages} page(s) printed")
        failed = not ok
        for name, text, wanted in rows:
            if wanted and text == sheet:
                print(f"FAIL {name}: the damage did not apply (the sheet changed its form?)")
                failed = True
                continue
            problems = check_sheet(chromium, work, text, marks, name)
            if wanted is None:
                ok = not problems
            else:
                ok = all(any(w in p for p in problems) for w in wanted)
            print(("ok   " if ok else "FAIL ") + name + ("" if not problems else ": " + "; ".join(problems)))
            failed = failed or not ok
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
