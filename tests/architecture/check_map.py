#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""docs/architecture.md names only what exists: every path in backticks
(under src/, tests/, scripts/, cmake/, data/, docs/, bench/, fuzz/, or a bare
source file's name) is in the tree, every identifier in backticks occurs in
the tree's sources, and "`Name` in `file`" holds: Name occurs in that file.

Usage: check_map.py ROOT   (exit 0 when clean, 1 with one line per fault)"""
import fnmatch
import os
import re
import sys

ROOTS = ("src/", "tests/", "scripts/", "cmake/", "data/", "docs/", "bench/", "fuzz/")
DOC = "docs/architecture.md"
CODE_SPAN = re.compile(r"`([^`\n]+)`")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*(::~?[A-Za-z_]\w*)*")
BARE_FILE = re.compile(r"[\w.+-]+\.(cpp|hpp|h|py|sh|cmake|in)")
# One or more symbols, then " in `file`": each of them is in that file.
SYMBOL = r"`[A-Za-z_][\w:]*`"
CLAIM = re.compile(rf"((?:{SYMBOL}(?:,? and |, | or |/))*{SYMBOL}) in `([^`]+)`")
TEXT_LIMIT = 2 * 1024 * 1024


def tree_files(root):
    """Every file of the tree but git's and the build folders', relative, with '/'."""
    out = []
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel == ".":
            dirs[:] = [d for d in dirs if d != ".git" and not d.startswith("build")]
        dirs.sort()
        for name in sorted(files):
            out.append(os.path.normpath(os.path.join(rel, name)).replace(os.sep, "/"))
    return out


def words_of(path):
    try:
        if os.path.getsize(path) > TEXT_LIMIT:
            return set()
        with open(path, encoding="utf-8", errors="replace") as f:
            return set(re.findall(r"\w+", f.read()))
    except OSError:
        return set()


def blank_fences(text):
    """The text with fenced blocks blanked (lengths and line breaks kept)."""
    out, fenced = [], False
    for line in text.splitlines(keepends=True):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            out.append(re.sub(r"[^\n]", " ", line))
        else:
            out.append(re.sub(r"[^\n]", " ", line) if fenced else line)
    return "".join(out)


def faults(root):
    with open(os.path.join(root, DOC), encoding="utf-8") as f:
        text = blank_fences(f.read())
    files = tree_files(root)
    file_set = set(files)
    folders = {"/".join(p.split("/")[:i]) for p in files for i in range(1, p.count("/") + 1)}
    by_name = {}
    for p in files:
        by_name.setdefault(p.rsplit("/", 1)[-1], []).append(p)
    source_words = set()
    for p in files:
        if not p.startswith("docs/") and not p.endswith(".md"):
            source_words |= words_of(os.path.join(root, p))
    # Names CMake makes in a loop (replay_${name}) stand for every name they make.
    made = set()
    for p in files:
        if p.endswith(("CMakeLists.txt", ".cmake")):
            with open(os.path.join(root, p), encoding="utf-8", errors="replace") as f:
                # Only with a fixed part: a bare ${name} would stand for anything.
                for t in re.findall(r"\w+\$\{\w+\}\w*|\$\{\w+\}\w+", f.read()):
                    made.add(re.compile(re.sub(r"\\\$\\\{\w+\\\}", r"\\w+", re.escape(t))))

    def occurs(word):
        if word in source_words or any(r.fullmatch(word) for r in made):
            return True
        # A suffix the text names on its own (the `_posix` half of a file).
        return word.startswith("_") and any(w.endswith(word) or word + "_" in w for w in source_words)

    def line_of(offset):
        return text.count("\n", 0, offset) + 1

    def resolve(path):
        """The tree's files that path names, [] when none."""
        path = path.rstrip("/")
        path = re.sub(r"<\w+>", "*", path)  # a placeholder: any one name
        if any(c in path for c in "*?["):
            return [p for p in files if fnmatch.fnmatchcase(p, path)]
        if path in file_set or path in folders:
            return [path]
        if "/" not in path:
            return by_name.get(path, [])
        return []

    found = []
    for m in CODE_SPAN.finditer(text):
        span, where = m.group(1), f"{DOC}:{line_of(m.start())}: `{m.group(1)}`"
        if span.startswith(ROOTS):
            if not resolve(span):
                found.append(f"{where}: no such path in the tree")
        elif BARE_FILE.fullmatch(span):
            if not resolve(span):
                found.append(f"{where}: no file of that name in the tree")
        elif IDENTIFIER.fullmatch(span):
            missing = [part for part in span.split("::") if not occurs(part.lstrip("~"))]
            if missing:
                found.append(f"{where}: {', '.join(missing)} occurs nowhere in the sources")

    flat = text.replace("\n", " ")  # a claim may break across lines
    for m in CLAIM.finditer(flat):
        path = m.group(2)
        if not (path.startswith(ROOTS) or BARE_FILE.fullmatch(path)):
            continue
        targets = resolve(path)
        if not targets:
            continue  # already reported above
        words = set()
        for t in targets:
            words |= words_of(os.path.join(root, t)) if t in file_set else set()
        for symbol in CODE_SPAN.findall(m.group(1)):
            last = symbol.split("::")[-1].lstrip("~")
            if last not in words:
                found.append(f"{DOC}:{line_of(m.start())}: `{symbol}` is said to be in `{path}`, which does not name it")
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        found = faults(argv[1])
    except OSError as e:
        print(f"check_map: {e}", file=sys.stderr)
        return 1
    for line in found:
        print(line)
    if found:
        print(f"check_map: {len(found)} name(s) in {DOC} that the tree does not bear out", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
