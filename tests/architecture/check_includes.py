#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every #include under src/ points along an edge of the include table in
docs/architecture.md. The build cannot tell: all of src/ is on every
library's include path, so a header from a higher layer compiles anywhere.

Usage: check_includes.py ROOT   (exit 0 when clean, 1 with one line per fault)"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"Q[A-Z]\w*(/|$)|Qt\w*/")
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc", ".inc")

INCLUDE_TABLE_HEADING = "### Who may include what"
CODE_SPAN = re.compile(r"`([^`\n]+)`")


class MapError(Exception):
    pass


def include_table(doc_text):
    """Returns {layer: (allowed layers, allowed exact includes, qt allowed)}.

    A layer is a folder under src/ without the prefix ("platform/qt"); the
    table names it as `src/platform/qt/`."""
    lines = doc_text.splitlines()
    try:
        start = next(i for i, line in enumerate(lines) if line.strip() == INCLUDE_TABLE_HEADING)
    except StopIteration:
        raise MapError(f"no '{INCLUDE_TABLE_HEADING}' heading")
    rows = []
    for line in lines[start + 1:]:
        if line.startswith("#"):
            break
        if line.startswith("|"):
            rows.append([cell.strip() for cell in line.strip().strip("|").split("|")])
        elif rows:
            break
    if len(rows) < 3:
        raise MapError("the include table has no rows")
    table = {}
    for cells in rows[2:]:  # past the header and its rule
        if len(cells) != 3:
            raise MapError(f"a row of the include table has {len(cells)} cells, not 3: {cells}")
        layer = _layer_of_token(cells[0])
        layers, exact = set(), set()
        for token in CODE_SPAN.findall(cells[1]):
            if token.startswith("src/"):
                layers.add(_layer_of_token(f"`{token}`"))
            else:
                exact.add(token)
        qt = cells[2].lower()
        if qt not in ("yes", "no"):
            raise MapError(f"the Qt cell of {layer} says '{cells[2]}', not yes or no")
        if layer in table:
            raise MapError(f"{layer} has two rows in the include table")
        table[layer] = (layers, exact, qt == "yes")
    return table


def _layer_of_token(cell):
    tokens = CODE_SPAN.findall(cell)
    if len(tokens) != 1 or not re.fullmatch(r"src/[\w/]+/", tokens[0]):
        raise MapError(f"'{cell}' is not one folder as `src/name/`")
    return tokens[0][len("src/"):-1]


def layer_of(path, layers):
    """The longest layer that holds path (relative to src/, with '/'), or None."""
    best = None
    for layer in layers:
        if path.startswith(layer + "/") and (best is None or len(layer) > len(best)):
            best = layer
    return best


def faults(root):
    with open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8") as f:
        table = include_table(f.read())
    src = os.path.join(root, "src")
    found = []
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            shown = "src/" + rel
            layer = layer_of(rel, table)
            if layer is None:
                found.append(f"{shown}: its folder has no row in the include table")
                continue
            layers, exact, qt = table[layer]
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, target = m.groups()
                    where = f'{shown}:{number}: #include {kind}{target}{">" if kind == "<" else chr(34)}'
                    if kind == "<":
                        if QT_HEADER.match(target) and not qt:
                            found.append(f"{where}: Qt outside the layers the table allows it in ({layer}/)")
                        continue
                    if target in exact:
                        continue
                    if "/" not in target or target.startswith("."):
                        # Beside the file: resolve it and judge where it lands.
                        target = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
                    to = layer_of(target, table)
                    if to is None:
                        found.append(f"{where}: {target} lies in no layer of the include table")
                    elif to != layer and to not in layers:
                        found.append(f"{where}: {layer}/ may not include from {to}/")
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        found = faults(argv[1])
    except (MapError, OSError) as e:
        print(f"check_includes: docs/architecture.md: {e}", file=sys.stderr)
        return 1
    for line in found:
        print(line)
    if found:
        print(f"check_includes: {len(found)} include(s) outside the table's edges", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
