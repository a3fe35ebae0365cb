#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""docs/architecture.md names only what exists: every path in backticks
(under src/, tests/, scripts/, cmake/, data/, docs/, bench/, fuzz/, or a bare
source file's name) is in the tree, every identifier in backticks occurs in
the tree's sources, and "`Name` in `file`" holds: Name occurs in that file.

Its "What uses what" block is what the target_link_libraries lines under src/
state: "folder -> uses; privately uses" for the targets each folder's
CMakeLists.txt makes, and "program = folder + folder or folder + folder" for a
program named on a line of its own. A use is another folder under src/ (one
of its targets) or an outside library (`Qt6::Widgets`, `ZLIB::ZLIB` as zlib,
`PkgConfig::NETTLE` as nettle); "nothing" is none, and (remarks) are no uses.
Every folder that makes a target has its line.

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


def cmake_calls(text, command):
    """The argument lists of every call of command, comments left out."""
    text = re.sub(r"#[^\n]*", "", text)
    return [m.group(1).split() for m in re.finditer(rf"\b{command}\s*\(([^)]*)\)", text)]


def use_name(target):
    """How the block names an outside library: Qt6::Widgets as it is, CLI11::CLI11
    as CLI11, PkgConfig::NETTLE as nettle; compared in any case."""
    if "::" in target:
        space, name = target.split("::", 1)
        if space == "PkgConfig" or space.lower() == name.lower():
            return (name if space == "PkgConfig" else space).lower()
    return target.lower()


def link_faults(root, files, text):
    """The "What uses what" block against the CMakeLists.txt files under src/."""
    block = re.search(r"What uses what.*?\n```[^\n]*\n(.*?)```", text, re.S)
    if block is None:
        return [f"{DOC}: no \"What uses what\" block of the links"]
    start = text.count("\n", 0, block.start(1)) + 1
    folder_of, targets, programs = {}, {}, set()
    for p in files:
        if p.startswith("src/") and p.endswith("/CMakeLists.txt"):
            folder = p[len("src/"):-len("/CMakeLists.txt")]
            with open(os.path.join(root, p), encoding="utf-8", errors="replace") as f:
                cmake = f.read()
            for command in ("add_library", "add_executable"):
                for args in cmake_calls(cmake, command):
                    if args and "IMPORTED" not in args:
                        folder_of[args[0]] = folder
                        targets.setdefault(folder, set()).add(args[0])
                        if command == "add_executable":
                            programs.add(args[0])
    # What each target links, as the block names it: (public, private) sets.
    links = {}
    for p in files:
        if p.startswith("src/") and p.endswith("/CMakeLists.txt"):
            with open(os.path.join(root, p), encoding="utf-8", errors="replace") as f:
                cmake = f.read()
            for args in cmake_calls(cmake, "target_link_libraries"):
                if not args:
                    continue
                public, private = links.setdefault(args[0], (set(), set()))
                into = public
                for a in args[1:]:
                    if a in ("PUBLIC", "INTERFACE"):
                        into = public
                    elif a == "PRIVATE":
                        # A program's links are simply what it uses.
                        into = public if args[0] in programs else private
                    else:
                        into.add(folder_of[a] if a in folder_of else use_name(a))

    def names(words):
        words = re.sub(r"\([^)]*\)", " ", words)
        return {use_name(w) if "/" not in w else w for w in re.split(r",|\+|\bor\b|\band\b|\s+", words)
                if w and w != "nothing"}

    lines = block.group(1).splitlines()
    # A program on a line of its own is not one of its folder's uses.
    own_lines = {m.group(1) for m in (re.match(r"\s*([\w-]+)\s*=", line) for line in lines) if m}
    found, stated = [], set()
    for offset, line in enumerate(lines):
        where = f"{DOC}:{start + offset}"
        program = re.fullmatch(r"\s*([\w-]+)\s*=\s*(.+)", line)
        uses = re.fullmatch(r"\s*([\w/]+)\s*->\s*(.+)", line)
        if program:
            name = program.group(1)
            if name not in programs:
                found.append(f"{where}: {name} is no program a CMakeLists.txt under src/ makes")
                continue
            stated.add(name)
            want, got = names(program.group(2)), links.get(name, (set(), set()))[0]
            got = got | {folder_of[name]} if folder_of[name] in want else got
            for n in sorted(want - got):
                found.append(f"{where}: {name} is said to link {n}, which it does not")
            for n in sorted(got - want):
                found.append(f"{where}: {name} links {n}, which the line does not name")
        elif uses:
            folder = uses.group(1)
            if folder not in targets:
                found.append(f"{where}: src/{folder}/ makes no target")
                continue
            stated.add(folder)
            public_words, _, private_words = re.sub(r"\([^)]*\)", " ", uses.group(2)).partition(";")
            private_words = re.sub(r"^\s*privately\b", "", private_words)
            want_public, want_private = names(public_words), names(private_words)
            got_public, got_private = set(), set()
            for t in targets[folder] - own_lines:
                public, private = links.get(t, (set(), set()))
                got_public |= public - {folder}
                got_private |= private - {folder}
            got_private -= got_public
            for n in sorted(want_public - got_public):
                how = "privately" if n in got_private else "not at all"
                found.append(f"{where}: {folder} is said to use {n}, which it links {how}")
            for n in sorted(want_private - got_private):
                found.append(f"{where}: {folder} is said to use {n} privately, which it does not")
            for n in sorted((got_public | got_private) - want_public - want_private):
                found.append(f"{where}: {folder} links {n}, which the line does not name")
        elif line.strip():
            found.append(f"{where}: neither \"folder -> uses\" nor \"program = folders\"")
    for folder in sorted(set(targets) - stated):
        found.append(f"{DOC}:{start}: src/{folder}/ makes {', '.join(sorted(targets[folder]))} but has no line in the block")
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        found = faults(argv[1])
        with open(os.path.join(argv[1], DOC), encoding="utf-8") as f:
            found += link_faults(argv[1], tree_files(argv[1]), f.read())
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
